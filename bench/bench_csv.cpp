// Times the CSV passes over a catalogue of generated copies and the sqlite3 shell doing the
// same storage work on the same file.
//   bench_csv [rows] [folder] [pass]   (defaults: 100000, a temporary folder, every pass)
// The book CSV import ("CSV入力" of the tools page) and the shell's .import each run in a process
// of their own, so that the peak memory of each (the child's own high-water mark) is the pass's alone; its
// figures end the output, the last line being the ratio of the two times.
#include "catalogue/U_FBOOK_Tools.h"
#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment handed to posix_spawnp at 723, so each child runs with this process's
// environment.
extern char **environ;

using namespace Qt::StringLiterals;

namespace {

// The Book schema, with BOOK_ID as the primary key and indexes on key1, key2 and ISBN. It is run
// into bench.db3, other.db3 and import_prog.db3, and importPass gives the shell's table the same
// three indexes.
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
    // Every question is answered Yes, so a pass never stops on one; input is cancelled and any
    // dialog returns 0 without being shown.
    bool confirm(QWidget *, const QString &, const QString &) override { return true; }
    bool input(QWidget *, const QString &, const QString &, QString &) override { return false; }
    int exec(QDialog *) override { return 0; }

protected:
    QString chooseOpenFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }

private:
    static void say(const QString &t) { std::fprintf(stderr, "message: %s\n", qPrintable(t)); }
};

// The Book table is created first, so main removes an earlier file before calling this. Rows are
// inserted by one prepared statement in a single transaction. The title holds a comma and double
// quotes and kenmei1 holds a CRLF, so the CSV passes must quote. For i = 7: tourokubi 2020-04-08,
// ISBN 9784000000007; every 50th row has haikiF set.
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

// Passes whose name lacks the filter text are skipped.
QString g_only; // runs only the passes whose name holds this text (and what they need)

// A skipped pass returns 0 without running. Passes marked `needed` always run, since they make the
// database or CSV files that later passes read. stdout is flushed so each line appears before the
// output of any child.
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

// The commands go in on standard input, so that dot-commands such as .import and .once work. The
// wait has no time limit; a failure is only printed.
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

// `ok` stays false unless the child ran and exited normally with status 0.
struct ChildRun
{
    double seconds = 0;
    double peakMiB = 0; // the child's own high-water mark (VmHWM), read while it runs
    bool ok = false;
};

// Runs a program with input on its standard input; its wall time and peak resident memory.
ChildRun runChild(const QStringList &args, const QByteArray &input)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end of the pipe becomes the child's standard input, and the child closes its copy
    // of the write end. Once the parent closes its own copy at 736, the child reads end of input.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // `bytes` owns the argument strings until the spawn, because argv holds only pointers into
    // them; argv ends with a null pointer.
    QList<QByteArray> bytes;
    for (const QString &a : args)
        bytes << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up in PATH, which finds sqlite3; this program's own absolute path
    // is used as it is.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return run;
    }
    // write may take only part of the input, so the loop goes on from the last byte written; it
    // stops on an error. The program's child gets empty input, so nothing is written for it.
    for (qsizetype done = 0; done < input.size();) {
        const ssize_t n = write(fds[1], input.constData() + done, size_t(input.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    close(fds[1]);
    // getrusage's peak of a child counts the parent's memory at the spawn as well (an exec keeps
    // it): the child's own mark is read from /proc while it runs. It only grows, so the last
    // reading, a millisecond before the end, is the peak but for that millisecond.
    const QString statusFile = u"/proc/%1/status"_s.arg(pid);
    qint64 peakKiB = 0;
    int status = 0;
    // The status file is polled every millisecond until the child has exited. The line reads like
    // "VmHWM:    12345 kB": mid(6) and trimming leave "12345 kB", and its first word is kept.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        QFile f(statusFile);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peakKiB = std::max(peakKiB, line.mid(6).trimmed().split(' ').value(0).toLongLong());
        usleep(1000);
    }
    // The time includes writing the input and the polling, from the spawn to the child's exit.
    run.seconds = t.nsecsElapsed() / 1e9;
    // The figure in the file is in kB: 61440 gives 60.0 MiB.
    run.peakMiB = peakKiB / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The child of the import pass: the tools page's "CSV入力" into the file's Book table.
int importChild(const QString &db, const QString &csv)
{
    // Runs inside the child process, with its own dialogs and data module, on the file the parent
    // prepared.
    LoudDialogs dialogs;
    Dialogs::install(&dialogs);
    DM = new TDM;
    Db::Connection &c = DM->FDConnectionMain;
    c.setDatabase(db);
    DataSet table(&c, u"BOOK"_s);
    table.setIndexFieldNames(u"BOOK_ID"_s);
    table.setFieldDefs(TFBOOK_Tools::BookCsvFields(true));
    const MySQLite::CsvImportResult r = MySQLite::CsvToTableCached(csv, table, MySQLite::ByKey1);
    std::printf("  added %d, updated %d, refused %d, rows %lld\n", r.added, r.updated, r.refused, count(c));
    // The child's own high-water mark at its very end.
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                std::printf("  the import process's own peak: %s\n", line.mid(6).trimmed().constData());
    c.close();
    delete DM;
    Dialogs::install(nullptr);
    // The exit status is 0 only when the import reports done, and runChild reads that status as
    // `ok`.
    return r.done ? 0 : 1;
}

// The tools page's book CSV (all its columns, UTF-8 with byte-order mark) imported into an empty
// catalogue by the program, and by the shell's .import into a table of the file's columns with
// the same indexes.
void importPass(Db::Connection &c, const QString &dir, const QString &self)
{
    const QString csv = dir + u"/Book_tools.CSV"_s;
    DataSet q(&c, {});
    // The key range 0 to 2^40 takes in every BOOK_ID, so the whole table is written out.
    q.setSql(u"Select * From BOOK Where BOOK_ID>=? and BOOK_ID<=? Order By Book_ID"_s, {0, 1LL << 40});
    q.setFieldDefs(TFBOOK_Tools::BookCsvFields(true));
    // Marked as needed: this file is the input of the import even when only this pass is chosen.
    timed("QueryToCsvUtf8 (the tools page's Book.CSV)", [&] { MySQLite::QueryToCsvUtf8(q, csv); }, true);
    std::printf("  file %.1f MiB\n", QFileInfo(csv).size() / 1048576.0);

    const QString progDb = dir + u"/import_prog.db3"_s;
    const QString shellDb = dir + u"/import_shell.db3"_s;
    QFile::remove(progDb);
    QFile::remove(shellDb);
    {
        // The program's target gets the kBook schema on a connection of its own, closed before the
        // child opens the file.
        Db::Connection empty(u"bench_import"_s);
        empty.setDatabase(progDb);
        empty.runScript(kBook);
        empty.close();
    }
    // The shell's table takes the CSV's columns in their order, because .import places values by
    // position. Field types map to the column types of kBook; any other type becomes TEXT.
    QStringList cols;
    for (const FieldDef &d : TFBOOK_Tools::BookCsvFields(true)) {
        QString type = u"TEXT"_s;
        if (d.type == FieldType::Integer)
            type = u"INTEGER"_s;
        else if (d.type == FieldType::Float)
            type = u"real"_s;
        else if (d.type == FieldType::Boolean)
            type = u"BOOLEAN"_s;
        else if (d.type == FieldType::DateTime)
            type = u"DateTime"_s;
        else if (d.type == FieldType::String)
            type = u"VARChar(%1)"_s.arg(d.size);
        cols << u"\"%1\" %2"_s.arg(d.name, type);
    }
    const QString shellSchema = u"CREATE TABLE \"Book\" ("_s + cols.join(u", "_s)
                                + u", PRIMARY KEY (\"BOOK_ID\"));\nCREATE INDEX \"key1\" ON \"Book\" (\"key1\");\n"
                                  "CREATE INDEX \"key2\" ON \"Book\" (\"key2\");\n"
                                  "CREATE INDEX \"ISBN\" ON \"Book\" (\"ISBN\");\n"_s;
    shell(shellDb, shellSchema);

    // The program's import runs in a process of its own, so the peak memory read is the import's
    // alone.
    const ChildRun prog = runChild({self, u"--import-child"_s, progDb, csv}, {});
    std::printf("%-52s %8.3f s, peak %.1f MiB%s\n", "book CSV import, CSV入力 (program)", prog.seconds, prog.peakMiB,
                prog.ok ? "" : " FAILED");
    // The shell reads its commands on standard input: one transaction, with --skip 1 passing over
    // the header line.
    const ChildRun bare = runChild(
        {u"sqlite3"_s, shellDb},
        u"BEGIN;\n.import --csv --skip 1 '%1' Book\nCOMMIT;\n"_s.arg(csv).toUtf8());
    std::printf("%-52s %8.3f s, peak %.1f MiB%s\n", "sqlite3 shell: .import --csv --skip 1, same indexes",
                bare.seconds, bare.peakMiB, bare.ok ? "" : " FAILED");
    {
        // The shell file's row count is printed for comparison with the program child's count.
        Db::Connection check(u"bench_check"_s);
        check.setDatabase(shellDb);
        std::printf("  shell rows %lld\n", check.scalar(u"SELECT count(*) FROM Book"_s).toLongLong());
        check.close();
    }
    std::printf("peak memory %.1f MiB (goal 60)\n", prog.peakMiB);
    // When the shell time is 0 (the spawn failed), the ratio prints as 0.
    std::printf("ratio %.2f (goal 1.5)\n", bare.seconds > 0 ? prog.seconds / bare.seconds : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode is checked first, before any benchmark setup, and only with exactly three
    // arguments.
    if (argc == 4 && qstrcmp(argv[1], "--import-child") == 0)
        return importChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir tmp;
    // An empty second argument falls back to the temporary folder.
    const QString dir = argc > 2 && argv[2][0] ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    g_only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    LoudDialogs dialogs;
    Dialogs::install(&dialogs);
    DM = new TDM;

    const QString main = dir + u"/bench.db3"_s;
    const QString other = dir + u"/other.db3"_s;
    // Both files are removed, because the schema scripts at 865 and 899 create their tables anew.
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

    // The UTF-8 and CP932 files are the inputs of the import passes below, so both always run.
    timed("TableToCsvUtf8 (all fields of DM.BOOK)", [&] { MySQLite::TableToCsvUtf8(book, utf8); }, true);
    timed("TableToCsvText (CP932)", [&] { MySQLite::TableToCsvText(book, cp932); }, true);
    DataSet q(&c, {});
    // BOOK_ID from 1 to rows takes in every generated copy.
    q.setSql(u"Select * From BOOK Where BOOK_ID>=? and BOOK_ID<=? Order By Book_ID"_s, {1, rows});
    timed("QueryToCsvUtf8 (streamed query)", [&] { MySQLite::QueryToCsvUtf8(q, query); });
    c.close();
    timed("sqlite3 shell: .mode csv, .once, select *", [&] {
        shell(main, u".headers on\n.mode csv\n.once '%1'\nSELECT * FROM Book ORDER BY BOOK_ID;\n"_s.arg(shellCsv));
    }, true);

    MySQLite::CsvImportResult r;
    // The file from 874 holds every row of the table, so each of these passes meets the keys
    // already stored.
    timed("CsvToTableCached, mode 1 (every row updated)", [&] { r = MySQLite::CsvToTableCached(utf8, book, 1); });
    std::printf("  added %d, updated %d, refused %d\n", r.added, r.updated, r.refused);
    timed("CsvToTableCached, mode 0 (replace)", [&] { r = MySQLite::CsvToTableCached(utf8, book, 0); });
    std::printf("  added %d, refused %d, rows %lld\n", r.added, r.refused, count(c));
    timed("CsvToTable, mode 0 (CP932, replace)", [&] { r = MySQLite::CsvToTable(cp932, book, 0); });
    std::printf("  added %d, refused %d, rows %lld\n", r.added, r.refused, count(c));
    c.close();
    timed("sqlite3 shell: delete, .import --csv --skip 1", [&] {
        // The shell deletes the rows and reimports its own export in one transaction; its header
        // line (.headers on at 881) is what --skip 1 passes over.
        shell(main, u"BEGIN;\nDELETE FROM Book;\n.import --csv --skip 1 '%1' Book\nCOMMIT;\n"_s.arg(shellCsv));
    });

    // The merge of another main database: first into an empty one, then over it.
    Db::Connection &o = DM->FDConnection1;
    // The second file gets the same schema on the data module's other connection.
    o.setDatabase(other);
    o.runScript(kBook);
    DataSet target(&o, u"Book"_s);
    target.setIndexFieldNames(u"BOOK_ID"_s);
    DataSet source(&c, u"Book"_s);
    source.setIndexFieldNames(u"BOOK_ID"_s);
    MySQLite::CopyResult cr;
    // CopyNewRecords first runs into the empty table; MergeRecords then runs over a target that
    // already holds every key.
    timed("CopyNewRecords into an empty table", [&] { cr = MySQLite::CopyNewRecords(source, target); });
    std::printf("  added %d, kept %d, refused %lld %s\n", cr.added, cr.kept, qint64(cr.refusedKeys.size()),
                qPrintable(cr.error));
    timed("MergeRecords over every row", [&] { cr = MySQLite::MergeRecords(source, target); });
    std::printf("  updated %d, refused %lld %s\n", cr.updated, qint64(cr.refusedKeys.size()), qPrintable(cr.error));
    o.close();
    timed("sqlite3 shell: INSERT OR REPLACE from an attached file", [&] {
        // SELECT * places columns by position, which works because both files were made from
        // kBook.
        shell(other, u"ATTACH '%1' AS m;\nINSERT OR REPLACE INTO Book SELECT * FROM m.Book;\n"_s.arg(main));
    });

    // The import pass runs with no filter, with a filter that is part of "book CSV import", or
    // with exactly "import".
    if (g_only.isEmpty() || QStringLiteral("book CSV import").contains(g_only) || g_only == u"import"_s)
        importPass(c, dir, QCoreApplication::applicationFilePath());

    c.close();
    // The data module is deleted and the dialogs uninstalled before the local dialogs object goes
    // out of scope.
    delete DM;
    Dialogs::install(nullptr);
    return 0;
}
