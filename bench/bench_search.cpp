// Times the book search with a free word that all 100k copies hold, to its first screen of
// rows, and the memory that takes; beside the sqlite3 shell running the same statement.
//
//   bench_search [copies] [lendings] [folder]   (defaults: 100000, 500000, a temporary folder)
#include "SearchScreen.h"

int main(int argc, char *argv[])
{
    using namespace Bench;
    // The platform plugin is read when QApplication is built, so it is set first, and always to
    // offscreen, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int copies = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int lendings = args.size() > 2 ? args.at(2).toInt() : 500000;
    try {
        MainFile main(args.value(3));
        fillLibrary(DM->FDConnectionMain, copies, 1000, lendings);
        std::printf("file: %s (%d copies, %d lendings)\n", qPrintable(main.file), copies, lendings);

        double first = 0, grown = 0;
        {
            SearchScreen screen;
            // Taken after the screen is built, so only the search's growth in resident memory is
            // counted.
            const double before = residentMb();
            QElapsedTimer t;
            t.start();
            screen.search(kEveryCopy);
            first = seconds(t);
            grown = residentMb() - before;
            std::printf("%-48s %8.3f s  +%.1f MB  (%d rows, footer %s)\n", "program: search to its first screen", first,
                        grown, screen.form.Query1->recordCount(), qPrintable(screen.form.DBGrid1->footerText()));
            t.restart();
            DataSet *q = screen.form.Query1;
            // Reads column 0 of every row, from 0 to recordCount() minus 1; memory is measured
            // from the same baseline, so it includes the first search.
            for (int pos = 0; pos < q->recordCount(); ++pos)
                q->valueAt(pos, 0);
            std::printf("%-48s %8.3f s  +%.1f MB\n", "program: then every row read, as by scrolling", seconds(t),
                        residentMb() - before);
        }

        DM->FDConnectionMain.close();
        qsizetype lines = 0;
        // Output goes to /dev/null so the time is not spent printing rows.
        const double all = shellSeconds(main.file, {u".output /dev/null"_s, freeWordSelect()}, 3);
        const double screenful = shellSeconds(main.file, {freeWordSelect() + u" LIMIT 40"_s}, 3, &lines);
        std::printf("%-48s %8.3f s\n", "sqlite3 shell: the same statement, every row", all);
        std::printf("%-48s %8.3f s  (%lld rows)\n", "sqlite3 shell: the same statement, a screenful", screenful,
                    qlonglong(lines));
        // Both goals are checked against the first search alone, not the full read.
        std::printf("memory %.1f MB (goal 30 MB)\n", grown);
        std::printf("time %.3f s (goal 0.3 s)\n", first);
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
