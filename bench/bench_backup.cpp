// Times the backup of a data folder whose main database holds 100k copies and 500k lending
// records: the whole backup as the form runs it (the data file's quick check, the copy, the
// copy's full check), the backup without the checks (the copy alone), and each check; beside the
// sqlite3 shell copying the same file with VACUUM INTO.
//
//   bench_backup [copies] [lendings] [folder]   (defaults: 100000, 500000, a temporary folder; a
//                                                folder that holds the file of an earlier run is
//                                                used as it stands)
#include "LargeLibrary.h"
#include "core/DataFileCheck.h"
#include "core/U_DataBackupB.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    using namespace Bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int copies = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int lendings = args.size() > 2 ? args.at(2).toInt() : 500000;
    try {
        MainFile main(args.value(3), true);
        if (!main.reused)
            fillLibrary(DM->FDConnectionMain, copies, 1000, lendings);
        DM->FDConnectionMain.close();
        std::printf("file: %s (%d copies, %d lendings%s, %.1f MB)\n", qPrintable(main.file), copies, lendings,
                    main.reused ? ", kept from an earlier run" : "", QFileInfo(main.file).size() / 1048576.0);
        QTemporaryDir out;
        const QString source = main.folder.chopped(Paths::separator().size());

        // The whole backup, run after run, each into a folder of its own.
        QList<double> runs;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            if (!BackupDataFolder(nullptr, source, out.filePath(u"run%1"_s.arg(i)))) {
                std::fprintf(stderr, "error: the backup failed\n");
                return 1;
            }
            runs << seconds(t);
            std::printf("%-56s %8.3f s\n", qPrintable(u"program: backup with the checks (%1)"_s.arg(i + 1)), runs.last());
        }

        // Its parts one by one.
        QElapsedTimer t;
        t.start();
        const QString sourceFound = DamageFound(main.file, CheckDepth::Quick);
        const double quick = seconds(t);
        const QString copy = out.filePath(u"copy.db3"_s);
        t.restart();
        {
            Db::Connection c(u"BenchCopy"_s);
            c.setDatabase(main.file);
            c.exec(u"VACUUM INTO ?"_s, {copy});
            c.close();
        }
        const double bare = seconds(t);
        t.restart();
        const QString copyFound = DamageFound(copy, CheckDepth::Thorough);
        const double full = seconds(t);
        t.restart();
        DamageFound(copy, CheckDepth::Quick);
        const double copyQuick = seconds(t);
        std::printf("%-56s %8.3f s  (%s)\n", "program: quick check of the data file", quick,
                    sourceFound.isEmpty() ? "ok" : qPrintable(sourceFound));
        std::printf("%-56s %8.3f s\n", "program: backup without the checks (VACUUM INTO alone)", bare);
        std::printf("%-56s %8.3f s  (%s)\n", "program: full check of the copy", full,
                    copyFound.isEmpty() ? "ok" : qPrintable(copyFound));
        std::printf("%-56s %8.3f s\n", "program: quick check of the copy, for comparison", copyQuick);

        const double shell = shellSeconds(main.file, {u"VACUUM INTO '%1'"_s.arg(out.filePath(u"shell.db3"_s))}, 1);
        std::printf("%-56s %8.3f s\n", "sqlite3 shell: VACUUM INTO", shell);
        const double shellQuick = shellSeconds(main.file, {u"PRAGMA quick_check"_s}, 1);
        std::printf("%-56s %8.3f s\n", "sqlite3 shell: quick check of the data file", shellQuick);
        const double shellFull = shellSeconds(copy, {u"PRAGMA integrity_check"_s}, 1);
        std::printf("%-56s %8.3f s\n", "sqlite3 shell: full check of the copy", shellFull);
        std::printf("%-56s %8.3f s  (%.1f times the copy alone)\n", "backup with the checks (median)", median(runs),
                    median(runs) / bare);
        std::printf("time %.3f s (goal 4 s)\n", median(runs));
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
