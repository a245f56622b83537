// Times the opening of the lending-record file over 1M lending records, to its first screen
// of rows, and checks that screen's order against the users' pupil numbers; beside the
// sqlite3 shell sorting the same records.
//
//   bench_kashibo [lendings] [folder]   (defaults: 1000000, a temporary folder)
#include "LargeLibrary.h"
#include "circulation/U_kashibo.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    using namespace Bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lendings = args.size() > 1 ? args.at(1).toInt() : 1000000;
    // By the users' numbers, as the file listed its records before the records' own copy of
    // the number served the order.
    const QString byUsers = u"Select kashibo.autoID From kashibo Left join Book On kashibo.Book_ID=Book.Book_ID"
                            " Left join name On kashibo.name_ID=name.name_ID Order By Name.Seito_No, kashibo.autoID"_s;
    try {
        MainFile main(args.value(2));
        fillLibrary(DM->FDConnectionMain, 100000, 1000, lendings);
        std::printf("file: %s (100000 copies, 1000 users, %d lendings)\n", qPrintable(main.file), lendings);

        QList<double> runs;
        QStringList firstScreen;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            Tkashibo form;
            form.resize(1280, 900);
            form.show(); // the list is loaded as the form opens
            form.DBGrid1->viewport()->grab();
            runs << seconds(t);
            if (i == 0) {
                const int rows = form.Query1->recordCount();
                std::printf("%-48s %8.3f s  (%d rows, footer %s)\n", "program: opening to its first screen", runs.last(),
                            rows, qPrintable(form.DBGrid1->footerText()));
                const int key = form.Query1->findField(u"autoID"_s);
                for (int pos = 0; pos < 200 && pos < rows; ++pos)
                    firstScreen << form.Query1->valueAt(pos, key).toString();
            }
            form.reject();
        }
        std::printf("%-48s %8.3f s  (5 runs)\n", "program: median", median(runs));

        DM->FDConnectionMain.close();
        QProcess p;
        p.start(u"sqlite3"_s, {main.file, byUsers + u" LIMIT 200"_s});
        p.waitForFinished(600000);
        const QStringList shellOrder = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        std::printf("%-48s %s\n", "first 200 records as ordered by the users", shellOrder == firstScreen ? "same" : "DIFFERENT");
        const double sorted = shellSeconds(main.file, {u".output /dev/null"_s, byUsers}, 3);
        std::printf("%-48s %8.3f s\n", "sqlite3 shell: every record sorted by the users", sorted);
        std::printf("time %.3f s (goal 0.3 s)\n", median(runs));
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
