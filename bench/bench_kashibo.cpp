// Times the opening of the lending-record file over 1M lending records, to its first screen
// of rows, each time in a new process (the first opening after the program starts), and checks
// that screen's order against the users' pupil numbers; beside the sqlite3 shell reading the
// same first screen in the same order, and sorting every record.
//
//   bench_kashibo [lendings] [folder]   (defaults: 1000000, a temporary folder; a folder that
//                                        holds the file of an earlier run is used as it stands)
#include "LargeLibrary.h"
#include "circulation/U_kashibo.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"

#include <QApplication>

namespace {

using namespace Bench;

// The child: the form opened once on the file, its time, row count, footer and first screen.
int openOnce(const QString &file)
{
    DM = new TDM;
    DM->FDConnectionMain.setDatabase(file);
    QElapsedTimer t;
    t.start();
    Tkashibo form;
    form.resize(1280, 900);
    form.show(); // the list is loaded as the form opens
    form.DBGrid1->viewport()->grab();
    const double s = seconds(t);
    const int rows = form.Query1->recordCount();
    std::printf("%.4f %d %s\n", s, rows, qPrintable(form.DBGrid1->footerText()));
    const int key = form.Query1->findField(u"autoID"_s);
    for (int pos = 0; pos < 200 && pos < rows; ++pos)
        std::printf("%s\n", qPrintable(form.Query1->valueAt(pos, key).toString()));
    form.reject();
    DM->FDConnectionMain.close();
    delete DM;
    DM = nullptr;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == u"--open-once"_s)
        return openOnce(args.at(2));
    const int lendings = args.size() > 1 ? args.at(1).toInt() : 1000000;
    // The file's order: by the users' current numbers, then the records' own order.
    const QString byUsers = u"Select kashibo.autoID From kashibo Left join Book On kashibo.Book_ID=Book.Book_ID"
                            " Left join name On kashibo.name_ID=name.name_ID Order By Name.Seito_No, kashibo.autoID"_s;
    try {
        MainFile main(args.value(2), true);
        if (!main.reused)
            fillLibrary(DM->FDConnectionMain, 100000, 1000, lendings);
        const qint64 records = DM->FDConnectionMain.scalar(u"SELECT count(*) FROM kashibo"_s).toLongLong();
        std::printf("file: %s (100000 copies, 1000 users, %lld lendings%s)\n", qPrintable(main.file), records,
                    main.reused ? ", kept from an earlier run" : "");
        DM->FDConnectionMain.close();

        QList<double> runs;
        QStringList firstScreen;
        for (int i = 0; i < 3; ++i) {
            QStringList lines = QString::fromUtf8(runSelf({u"--open-once"_s, main.file})).split(u'\n', Qt::SkipEmptyParts);
            if (lines.isEmpty()) {
                std::fprintf(stderr, "error: the opening failed\n");
                return 1;
            }
            const QStringList head = lines.takeFirst().split(u' ');
            runs << head.value(0).toDouble();
            std::printf("%-52s %8.3f s  (%s rows, footer %s)\n",
                        qPrintable(u"program: first opening in a new process (%1)"_s.arg(i + 1)), runs.last(),
                        qPrintable(head.value(1)), qPrintable(head.value(2)));
            if (i == 0)
                firstScreen = lines;
        }

        QProcess p;
        p.start(u"sqlite3"_s, {main.file, byUsers + u" LIMIT 200"_s});
        p.waitForFinished(600000);
        const QStringList shellOrder = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        std::printf("%-52s %s\n", "first 200 records as ordered by the users", shellOrder == firstScreen ? "same" : "DIFFERENT");
        const double screen = shellSeconds(main.file, {u".output /dev/null"_s, u"Select count(*) From kashibo"_s,
                                                       byUsers + u" LIMIT 256"_s}, 1);
        std::printf("%-52s %8.3f s\n", "sqlite3 shell: count and first 256 in that order", screen);
        const double sorted = shellSeconds(main.file, {u".output /dev/null"_s, byUsers}, 1);
        std::printf("%-52s %8.3f s\n", "sqlite3 shell: every record in that order", sorted);
        std::printf("time %.3f s (goal 0.3 s)\n", median(runs));
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
