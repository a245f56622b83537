// Times the filter row of the book search: after a free word that all 100k copies hold, the
// publisher typed into the filter row narrows the list to 1,010 copies; timed to the first
// screen of them. Beside the sqlite3 shell reading the same 1,010 rows.
//
//   bench_filter [copies] [lendings] [folder]   (defaults: 100000, 500000, a temporary folder)
#include "SearchScreen.h"
#include "platform/GridFilterRow.h"

int main(int argc, char *argv[])
{
    using namespace Bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int copies = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int lendings = args.size() > 2 ? args.at(2).toInt() : 500000;
    const QString publisher = u"出版社98"_s;
    try {
        MainFile main(args.value(3));
        fillLibrary(DM->FDConnectionMain, copies, 1000, lendings);
        std::printf("file: %s (%d copies, %d lendings)\n", qPrintable(main.file), copies, lendings);

        QList<double> runs;
        {
            SearchScreen screen;
            screen.search(kEveryCopy);
            auto *row = screen.form.findChild<GridFilterRow *>();
            QLineEdit *entry = row ? row->entry(u"syuppansya"_s) : nullptr;
            if (!entry) {
                std::fprintf(stderr, "no filter entry for the publisher\n");
                return 1;
            }
            for (int i = 0; i < 5; ++i) {
                // As typed: the row takes the text, and the apply that follows a pause is timed.
                entry->setText(publisher);
                emit entry->textEdited(publisher);
                QElapsedTimer t;
                t.start();
                row->apply();
                screen.paint();
                runs << seconds(t);
                if (i == 0)
                    std::printf("%-48s %8.3f s  (%d rows)\n", "program: filter row to its first screen", runs.last(),
                                screen.form.Query1->recordCount());
                entry->setText(QString());
                emit entry->textEdited(QString());
                row->apply();
            }
        }
        std::printf("%-48s %8.3f s  (5 runs)\n", "program: median", median(runs));

        DM->FDConnectionMain.close();
        qsizetype lines = 0;
        const QString narrowed = u"SELECT * FROM ("_s + freeWordSelect() + u") WHERE (\"syuppansya\" LIKE '%"_s + publisher
            + u"%' ESCAPE '\\')"_s;
        const double bare = shellSeconds(main.file, {narrowed}, 5, &lines);
        std::printf("%-48s %8.3f s  (%lld rows)\n", "sqlite3 shell: the same narrowed statement", bare, qlonglong(lines));
        std::printf("time %.3f s (goal 0.2 s)\n", median(runs));
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
