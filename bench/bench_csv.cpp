// Times the CSV passes over a catalogue of generated copies and the sqlite3 shell doing the
// same storage work on the same file.
//   bench_csv [rows] [folder] [pass]   (defaults: 100000, a temporary folder, every pass)
#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kBook = uR"(CREATE TABLE "Book" ("BOOK_ID" INTEGER Not null, "tourokubi" DateTime, "syomei1" VARChar(60),
 "syomei2" VARChar(60), "syomei3" VARChar(60), "cyosya1" VARChar(30), "cyosya2" VARChar(30), "cyosya3" VARChar(30),
 "cyosya4" VARChar(30), "syuppansya" VARChar(30), "syuppannen" VARChar(14), "ookisa" VARChar(15),
 "pageSuu" VARChar(10), "kakaku" real, "seikyu" VARChar(20), "biko" VARChar(10), "kenmei1" TEXT, "NDC_ID" real,
 "HKN_ID" INTEGER, "ZAIGEN_ID" INTEGER, "UKEIRE_ID" INTEGER, "kashidashiF" BOOLEAN, "yoyakuF" BOOLEAN,
 "kintaiF" BOOLEAN, "heikaF" BOOLEAN, "tenkenF" BOOLEAN, "haikiF" BOOLEAN, "key1" VARChar(30), "key2" VARChar(30),
 "ISBN" VARChar(15), "yobi1_ID" INTEGER, "yobi2_ID" INTEGER, "yobi3_ID" INTEGER, "yobi4_ID" INTEGER,
 "yobi5_ID" INTEGER, "haiki_date" DateTime, "URL" VARChar(100), "sakujoF" BOOLEAN, "count" INTEGER,
 PRIMARY KEY ("BOOK_ID"));
CREATE INDEX "key1" ON "Book" ("key1");
CREATE INDEX "key2" ON "Book" ("key2");
CREATE INDEX "ISBN" ON "Book" ("ISBN"))"_s;

// Answers Yes, prints every message: a benchmark that shows one has gone wrong.
class LoudDialogs : public Dialogs
{
public:
    void information(QWidget *, const QString &t, const QString &) override { say(t); }
    void warning(QWidget *, const QString &t, const QString &) override { say(t); }
    void error(QWidget *, const QString &t, const QString &) override { say(t); }
    bool confirm(QWidget *, const QString &, const QString &) override { return true; }
    bool input(QWidget *, const QString &, const QString &, QString &) override { return false; }
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString folder(QWidget *, const QString &, const QString &) override { return {}; }
    int exec(QDialog *) override { return 0; }

private:
    static void say(const QString &t) { std::fprintf(stderr, "message: %s\n", qPrintable(t)); }
};

void fill(Db::Connection &c, int rows)
{
    c.runScript(kBook);
    Db::Transaction tr(c);
    QSqlQuery q = c.prepare(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei1, syomei2, cyosya1, syuppansya, syuppannen,"
                            " kakaku, seikyu, kenmei1, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF, yoyakuF,"
                            " kintaiF, heikaF, tenkenF, haikiF, key1, key2, ISBN)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?, ?, ?, ?)"_s);
    for (int i = 1; i <= rows; ++i) {
        Db::execPrepared(q, {i, u"2020-04-%1"_s.arg(1 + i % 28, 2, 10, QChar(u'0')), u"シリーズ%1"_s.arg(i % 500),
                             u"書名 その%1, \"副\""_s.arg(i), u"著者%1"_s.arg(i % 3000), u"出版社%1"_s.arg(i % 200),
                             u"2019"_s, 1200.0 + i % 7, u"913-ア-%1"_s.arg(i % 9), u"内容の紹介。\r\n二行目 %1"_s.arg(i),
                             double(i % 100 * 10), 1 + i % 3, 1 + i % 3, 1 + i % 3, i % 50 == 0, u"ｼｮﾒｲ%1"_s.arg(i),
                             u"ﾁｮｼｬ%1"_s.arg(i % 3000), u"978400%1"_s.arg(i, 7, 10, QChar(u'0'))});
    }
    tr.commit();
}

QString g_only; // runs only the passes whose name holds this text (and what they need)

double timed(const char *what, const std::function<void()> &pass, bool needed = false)
{
    if (!needed && !g_only.isEmpty() && !QString::fromUtf8(what).contains(g_only))
        return 0;
    QElapsedTimer t;
    t.start();
    pass();
    double s = t.nsecsElapsed() / 1e9;
    std::printf("%-52s %8.3f s\n", what, s);
    std::fflush(stdout);
    return s;
}

void shell(const QString &db, const QString &commands)
{
    QProcess p;
    p.start(u"sqlite3"_s, {db});
    p.waitForStarted();
    p.write(commands.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
}

qint64 count(Db::Connection &c) { return c.scalar(u"SELECT count(*) FROM Book"_s).toLongLong(); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir tmp;
    const QString dir = argc > 2 && argv[2][0] ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    g_only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    LoudDialogs dialogs;
    Dialogs::install(&dialogs);
    DM = new TDM;

    const QString main = dir + u"/bench.db3"_s;
    const QString other = dir + u"/other.db3"_s;
    QFile::remove(main);
    QFile::remove(other);
    Db::Connection &c = DM->FDConnectionMain;
    c.setDatabase(main);
    timed("generate the catalogue", [&] { fill(c, rows); }, true);
    std::printf("%d copies\n", rows);

    const QString utf8 = dir + u"/Book.CSV"_s;
    const QString cp932 = dir + u"/Book_cp932.CSV"_s;
    const QString query = dir + u"/Book_query.CSV"_s;
    const QString shellCsv = dir + u"/Book_shell.CSV"_s;
    DataSet &book = *DM->BOOK;

    timed("TableToCsvUtf8 (all fields of DM.BOOK)", [&] { MySQLite::TableToCsvUtf8(book, utf8); }, true);
    timed("TableToCsvText (CP932)", [&] { MySQLite::TableToCsvText(book, cp932); }, true);
    DataSet q(&c, {});
    q.setSql(u"Select * From BOOK Where BOOK_ID>=? and BOOK_ID<=? Order By Book_ID"_s, {1, rows});
    timed("QueryToCsvUtf8 (streamed query)", [&] { MySQLite::QueryToCsvUtf8(q, query); });
    c.close();
    timed("sqlite3 shell: .mode csv, .once, select *", [&] {
        shell(main, u".headers on\n.mode csv\n.once '%1'\nSELECT * FROM Book ORDER BY BOOK_ID;\n"_s.arg(shellCsv));
    }, true);

    MySQLite::CsvImportResult r;
    timed("CsvToTableCached, mode 1 (every row updated)", [&] { r = MySQLite::CsvToTableCached(utf8, book, 1); });
    std::printf("  added %d, updated %d, refused %d\n", r.added, r.updated, r.refused);
    timed("CsvToTableCached, mode 0 (replace)", [&] { r = MySQLite::CsvToTableCached(utf8, book, 0); });
    std::printf("  added %d, refused %d, rows %lld\n", r.added, r.refused, count(c));
    timed("CsvToTable, mode 0 (CP932, replace)", [&] { r = MySQLite::CsvToTable(cp932, book, 0); });
    std::printf("  added %d, refused %d, rows %lld\n", r.added, r.refused, count(c));
    c.close();
    timed("sqlite3 shell: delete, .import --csv --skip 1", [&] {
        shell(main, u"BEGIN;\nDELETE FROM Book;\n.import --csv --skip 1 '%1' Book\nCOMMIT;\n"_s.arg(shellCsv));
    });

    // The merge of another main database: first into an empty one, then over it.
    Db::Connection &o = DM->FDConnection1;
    o.setDatabase(other);
    o.runScript(kBook);
    DataSet target(&o, u"Book"_s);
    target.setIndexFieldNames(u"BOOK_ID"_s);
    DataSet source(&c, u"Book"_s);
    source.setIndexFieldNames(u"BOOK_ID"_s);
    MySQLite::CopyResult cr;
    timed("CopyNewRecords into an empty table", [&] { cr = MySQLite::CopyNewRecords(source, target); });
    std::printf("  added %d, kept %d, refused %lld %s\n", cr.added, cr.kept, qint64(cr.refusedKeys.size()),
                qPrintable(cr.error));
    timed("MergeRecords over every row", [&] { cr = MySQLite::MergeRecords(source, target); });
    std::printf("  updated %d, refused %lld %s\n", cr.updated, qint64(cr.refusedKeys.size()), qPrintable(cr.error));
    o.close();
    timed("sqlite3 shell: INSERT OR REPLACE from an attached file", [&] {
        shell(other, u"ATTACH '%1' AS m;\nINSERT OR REPLACE INTO Book SELECT * FROM m.Book;\n"_s.arg(main));
    });

    c.close();
    delete DM;
    Dialogs::install(nullptr);
    return 0;
}
