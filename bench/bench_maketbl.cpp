// Times the start-up schema step on a main database of a large library: 100k copies,
// 2M lending records. With nothing to upgrade the step must only read.
//
//   bench_maketbl [folder] [copies] [lendings]
//
// Builds LbxNData.db3 in the folder (a temporary one by default), then reports the time of
// the first run on the new file, the fill, the runs with nothing to do, a run that has to cut
// the time of day from every lending date, one after the sqlite3 shell wrote a few times of
// day, and the sqlite3 shell reading the same file.
#include "LargeLibrary.h"
#include "core/U_DM.h"
#include "core/U_MakeTable.h"
#include "platform/Db.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

quint32 changeCounter(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(28);
    return quint32(quint8(h[24])) << 24 | quint32(quint8(h[25])) << 16 | quint32(quint8(h[26])) << 8 | quint8(h[27]);
}

double runMakeTbl()
{
    QElapsedTimer t;
    t.start();
    TMakeTable mt;
    mt.MakeTBL();
    return t.nsecsElapsed() / 1e6;
}

void report(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s min %8.1f ms  median %8.1f ms  max %8.1f ms  (%lld runs)\n", what, ms.first(),
                ms.at(ms.size() / 2), ms.last(), qlonglong(ms.size()));
}

// The reads the step makes when nothing is missing, done by the sqlite3 shell on the same file.
double shellReads(const QString &file)
{
    const QString script = u"SELECT name FROM sqlite_master;"
                           "SELECT EXISTS(SELECT 1 FROM kashibo WHERE time(kashidashibi) OR time(henkyakuyotei)"
                           " OR time(henkyakubi));"
                           "SELECT ID, N1, N3 FROM Reg WHERE ID BETWEEN 1 AND 10;"
                           "SELECT EXISTS(SELECT 1 FROM Book);SELECT EXISTS(SELECT 1 FROM NDC);"
                           "SELECT EXISTS(SELECT 1 FROM HKN);SELECT EXISTS(SELECT 1 FROM UKEIRE);"
                           "SELECT EXISTS(SELECT 1 FROM ZAIGEN);"_s;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(u"sqlite3"_s, {file, script});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir tmp;
    const QString folder = Paths::withSeparator(args.size() > 1 ? args.at(1) : tmp.path());
    const int copies = args.size() > 2 ? args.at(2).toInt() : 100000;
    const int lendings = args.size() > 3 ? args.at(3).toInt() : 2000000;
    QDir().mkpath(folder);
    const QString file = folder + u"LbxNData.db3"_s;
    QFile::remove(file);

    DM = new TDM;
    ProgFolder = folder;
    DataFolder = folder;
    UserNoMode = 5;
    DM->FDConnectionMain.setDatabase(file);

    try {
        std::printf("file: %s\n", qPrintable(file));
        std::printf("%-44s %8.1f ms\n", "first run on a new file", runMakeTbl());

        QElapsedTimer t;
        t.start();
        Bench::fillLibrary(DM->FDConnectionMain, copies, 1000, lendings);
        std::printf("%-44s %8.1f ms  (%d copies, %d lendings)\n", "fill, in one transaction",
                    t.nsecsElapsed() / 1e6, copies, lendings);
        std::printf("%-44s %8.1f MB\n", "file size", QFileInfo(file).size() / 1048576.0);

        // Reopened, as at a start.
        DM->FDConnectionMain.close();
        std::printf("%-44s %8.1f ms\n", "first start after the fill", runMakeTbl());

        const quint32 before = changeCounter(file);
        QList<double> runs;
        for (int i = 0; i < 10; ++i) {
            DM->FDConnectionMain.close();
            runs << runMakeTbl();
        }
        report("start with nothing to upgrade", runs);
        std::printf("%-44s %s\n", "writes in those runs", changeCounter(file) == before ? "none" : "SOME");

        QList<double> shell;
        for (int i = 0; i < 5; ++i)
            shell << shellReads(file);
        report("sqlite3 shell, the same reads", shell);

        // Another program writes a few return dates with a time of day.
        DM->FDConnectionMain.close();
        Bench::shellSeconds(file, {u"UPDATE kashibo SET henkyakubi = henkyakubi || ' 13:05:00' WHERE AutoID % 100000 = 7"_s}, 1);
        std::printf("%-44s %8.1f ms\n", "start after another program wrote times", runMakeTbl());
        std::printf("%-44s %lld\n", "times left after it",
                    DM->FDConnectionMain.scalar(u"SELECT count(*) FROM kashibo WHERE time(henkyakubi)"_s).toLongLong());

        DM->FDConnectionMain.exec(u"UPDATE kashibo SET kashidashibi = kashidashibi || ' 10:15:00.000'"_s);
        DM->FDConnectionMain.close();
        std::printf("%-44s %8.1f ms\n", "start cutting the time from every lending", runMakeTbl());
        DM->FDConnectionMain.close();
        std::printf("%-44s %8.1f ms\n", "the start after it", runMakeTbl());
        std::printf("time %.3f s (goal 0.1 s)\n", Bench::median(runs) / 1000);
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    delete DM;
    return 0;
}
