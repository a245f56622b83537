#pragma once
// What the benchmarks share: the main database of a large school made in SQLite itself, the
// program's memory, and the sqlite3 shell timed on the same file.
#include "core/U_DM.h"
#include "core/U_MakeTable.h"
#include "platform/Db.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace Bench {

using namespace Qt::StringLiterals;

// Copies "書名その<n>" by "著者<n % 5000>" from publisher "出版社<n % 99>" (so "出版社98" names
// 1,010 of 100k copies), each with a line of contents; users 100001… with pupil numbers
// 10001…; lending records spread over the copies and users, the last 200 still open, each
// holding its user's pupil number as the counter writes it; a few reservations.
inline void fillLibrary(Db::Connection &c, int copies, int users, int lendings)
{
    Db::Transaction tr(c);
    c.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
           " INSERT INTO Book (BOOK_ID, tourokubi, syomei1, syomei2, cyosya1, syuppansya, syuppannen, kakaku, seikyu,"
           " kenmei1, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF, yoyakuF, kintaiF, haikiF, key1, key2, ISBN,"
           " yobi1_ID)"
           " SELECT i, date('2015-04-01', '+' || (i % 3000) || ' days'), 'シリーズ' || (i % 400), '書名その' || i,"
           " '著者' || (i % 5000), '出版社' || (i % 99), '20' || printf('%02d', i % 25), 1200 + i % 800,"
           " ((i % 99) * 10) || '-ｱ', '学校図書館の蔵書を紹介する文章、その' || i, (i % 99) * 10, 1 + i % 3, 1 + i % 3,"
           " 1 + i % 3, 0, 0, 0, 0, 'ｼｮﾒｲｿﾉ' || i, 'ﾁｮｼｬ' || (i % 5000), '978456' || printf('%06d', i % 1000000),"
           " (i % 99) / 10 FROM n"_s,
           {copies});
    c.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
           " INSERT INTO Name (NAME_ID, seito_No, sex, NAME, mihenkyakuSU)"
           " SELECT printf('%06d', 100000 + i), printf('%05d', 10000 + i), 1 + i % 2, '利用者' || i, 0 FROM n"_s,
           {users});
    c.exec(u"WITH RECURSIVE p(L, C, U) AS (SELECT ?, ?, ?),"
           " n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n, p WHERE i < L)"
           " INSERT INTO kashibo (BOOK_ID, NAME_ID, henkyakuyotei, kashiFlg, seitoNo, kashidashibi, henkyakubi, ISBN_ID)"
           " SELECT 1 + (i * 7919) % C, printf('%06d', 100001 + i % U),"
           " date('2015-04-08', '+' || (i * 3300 / L) || ' days'), CASE WHEN i > L - 200 THEN '1' ELSE '' END,"
           " printf('%05d', 10001 + i % U), date('2015-04-01', '+' || (i * 3300 / L) || ' days'),"
           " CASE WHEN i > L - 200 THEN NULL ELSE date('2015-04-06', '+' || (i * 3300 / L) || ' days') END,"
           " '978456' || printf('%06d', (1 + (i * 7919) % C) % 1000000) FROM n, p"_s,
           {lendings, copies, users});
    c.exec(u"UPDATE Book SET kashidashiF = 1 WHERE BOOK_ID IN (SELECT BOOK_ID FROM kashibo WHERE kashiFlg = '1')"_s);
    c.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
           " INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, yoyakubi, yoyakuDTime)"
           " SELECT i * 7, 1, printf('%06d', 100000 + i), '2015-04-01', '2015-04-01 10:00:00.000' FROM n"_s);
    tr.commit();
}

// A main database in `folder` (a temporary one when empty) with its schema, for the data module.
struct MainFile
{
    QTemporaryDir tmp;
    QString folder;
    QString file;
    bool reused = false; // the file of an earlier run, kept
    // With `keep`, a file left in the folder by an earlier run is used as it stands (the slow
    // generation is done once); the schema step still runs on it, as at every start.
    explicit MainFile(const QString &where, bool keep = false)
    {
        folder = Paths::withSeparator(where.isEmpty() ? tmp.path() : where);
        QDir().mkpath(folder);
        file = folder + u"LbxNData.db3"_s;
        reused = keep && !where.isEmpty() && QFile::exists(file);
        if (!reused)
            QFile::remove(file);
        DM = new TDM;
        ProgFolder = folder;
        DataFolder = folder;
        UserNoMode = 5;
        DM->FDConnectionMain.setDatabase(file);
        TMakeTable mt;
        mt.MakeTBL();
    }
    ~MainFile()
    {
        delete DM;
        DM = nullptr;
    }
};

inline double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// The resident memory of this process in MB.
inline double residentMb()
{
    QFile f(u"/proc/self/statm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toDouble() * 4096 / 1048576.0 : 0;
}

// The sqlite3 shell running `sql` on the file, its output thrown away; the best of `runs`, in
// seconds, and the number of output lines of the last run.
inline double shellSeconds(const QString &file, const QStringList &commands, int runs = 3, qsizetype *lines = nullptr)
{
    double best = -1;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(u"sqlite3"_s, QStringList{file} << commands);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
            return -1;
        }
        const double s = seconds(t);
        if (lines)
            *lines = p.readAllStandardOutput().count('\n');
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

// Runs this program again with `args` and returns its standard output: a pass timed in a
// process of its own, as a librarian meets it after starting the program.
inline QByteArray runSelf(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace Bench
