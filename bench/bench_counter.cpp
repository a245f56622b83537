// Times the counter's lend (F1 with one listed copy) or return (one scan in the return field) on
// the main database of a large library, 100k copies and 500k lending records, beside the bare
// work on the same file: one transaction of one INSERT and two UPDATEs (the lend) or three
// UPDATEs (the return), with statements prepared once, as a program doing nothing else would.
//
//   bench_counter_lend   [folder] [copies] [lendings] [runs]
//   bench_counter_return [folder] [copies] [lendings] [runs]
//
// The two alternate run by run on copies of the same kind (not lent, not reserved). The last line
// is the ratio of the medians.
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_SetRenge1.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "core/U_MakeTable.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Messages go to the terminal instead of waiting for a click: the bench lends only copies that
// can be lent, so any message is a fault to see.
class QuietDialogs : public Dialogs
{
public:
    // Each message is printed to standard error and counted in `said`, which main prints after the
    // runs, so a count above zero shows that the counter stopped on something.
    void information(QWidget *, const QString &t, const QString &) override { say(t); }
    void warning(QWidget *, const QString &t, const QString &) override { say(t); }
    void error(QWidget *, const QString &t, const QString &) override { say(t); }
    // Any question is answered No, and any input is cancelled at 340, so a step that asks goes no
    // further; the question is still printed and counted.
    bool confirm(QWidget *, const QString &t, const QString &) override { say(t); return false; }
    bool input(QWidget *, const QString &, const QString &t, QString &) override { say(t); return false; }
    // The dialog is never shown: its title is printed and Rejected returned at once, so no modal
    // loop blocks a timed run.
    int exec(QDialog *d) override { say(d->windowTitle()); return QDialog::Rejected; }
    int said = 0;

protected:
    // The file and folder choosers return an empty string, as a cancelled choice would.
    QString chooseOpenFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }

private:
    void say(const QString &t)
    {
        ++said;
        std::fprintf(stderr, "message: %s\n", qPrintable(t));
    }
};

// Fills Book, Name, kashibo and yoyaku through prepared statements inside one transaction,
// committed at 389. `copies` must be at least 2, because the lending loop divides by copies / 2.
void fill(Db::Connection &c, int copies, int lendings)
{
    const QDate base(2015, 4, 1);
    Db::Transaction tr(c);
    QSqlQuery book = c.prepare(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei2, cyosya1, syuppansya, kakaku,"
                               " seikyu, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF, yoyakuF, kintaiF,"
                               " haikiF, heikaF, tenkenF, key1, key2, ISBN) VALUES (?,?,?,?,?,?,?,?,?,?,?,0,0,0,0,0,0,?,?,?)"_s);
    for (int i = 1; i <= copies; ++i) {
        const int ndc = (i % 99) * 10;
        // The ISBN is 978456 and i % 1000000 padded to six digits: i = 42 gives 978456000042.
        // NDC_ID is (i % 99) * 10 and seikyu is built from it: i = 250 gives 520 and "520-ｱ".
        Db::execPrepared(book, {i, Db::dateText(base.addDays(i % 3000)), u"書名その%1"_s.arg(i),
                                u"著者%1"_s.arg(i % 5000), u"出版社%1"_s.arg(i % 300), 1200 + i % 800,
                                u"%1-ｱ"_s.arg(ndc), double(ndc), 1 + i % 3, 1 + i % 3, 1 + i % 3,
                                u"ｼｮﾒｲ%1"_s.arg(i), u"ﾁｮｼｬ%1"_s.arg(i % 5000),
                                u"978456%1"_s.arg(i % 1000000, 6, 10, QChar(u'0'))});
    }
    QSqlQuery name = c.prepare(u"INSERT INTO Name (NAME_ID, seito_No, sex, NAME, mihenkyakuSU) VALUES (?,?,?,?,0)"_s);
    // 1000 users, with NAME_ID 000001 to 001000 and seito_No 10001 to 11000; the counter loop's
    // users fall in the same range.
    for (int i = 1; i <= 1000; ++i)
        Db::execPrepared(name, {u"%1"_s.arg(i, 6, 10, QChar(u'0')), u"%1"_s.arg(10000 + i), 1 + i % 2,
                                u"利用者%1"_s.arg(i)});
    // Finished lendings of the first half of the copies; the second half is free to lend.
    QSqlQuery lend = c.prepare(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, henkyakuyotei, kashiFlg, seitoNo,"
                               " kashidashibi, henkyakubi, ISBN_ID) VALUES (?,?,?,'',?,?,?,?)"_s);
    // Every record has an empty kashiFlg, so it is finished, with a due date 7 days after lending
    // and a return date 5 days after. BOOK_ID is 1 + i % (copies / 2); with 100000 copies, i =
    // 50000 gives book 1, so only the first half is ever touched.
    for (int i = 1; i <= lendings; ++i) {
        const QDate lent = base.addDays(i % 3300);
        Db::execPrepared(lend, {1 + i % (copies / 2), u"%1"_s.arg(1 + i % 1000, 6, 10, QChar(u'0')),
                                Db::dateText(lent.addDays(7)), u"%1"_s.arg(10001 + i % 1000), Db::dateText(lent),
                                Db::dateText(lent.addDays(5)), u"978456%1"_s.arg(i % 1000000, 6, 10, QChar(u'0'))});
    }
    QSqlQuery res = c.prepare(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, yoyakubi, yoyakuDTime) VALUES (?,1,?,?,?)"_s);
    // Reservations go on books 7, 14, …, 2100, for users 000001 to 000300. With the default size,
    // all of them lie in the lent half, below the copies the loops use.
    for (int i = 1; i <= 300; ++i)
        Db::execPrepared(res, {i * 7, u"%1"_s.arg(i, 6, 10, QChar(u'0')), Db::dateText(base),
                               QString(Db::dateText(base) + u" 10:00:00.000"_s)});
    tr.commit();
}

// The bare work through SQLite itself, on a connection of its own.
class Bare
{
public:
    // A raw sqlite3 connection of its own on the same file. The 5 s busy timeout lets it wait for
    // a lock held by the program's connection instead of failing at once. All statements are
    // prepared here once and reused in every run.
    explicit Bare(const QString &file)
    {
        sqlite3_open(file.toUtf8().constData(), &m_db);
        sqlite3_busy_timeout(m_db, 5000);
        // BEGIN IMMEDIATE takes the write lock when the transaction starts, not at its first
        // write.
        m_begin = prepare("BEGIN IMMEDIATE");
        m_commit = prepare("COMMIT");
        // The dates and the open flag '1' are written into the statement; only the book, the user
        // and the pupil number are bound.
        m_insert = prepare("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, henkyakuyotei, kashidashibi, kashiFlg,"
                           " ISBN_ID) VALUES (?1, ?2, ?3, '2025-06-03', '2025-05-20', '1', '')");
        m_bookLent = prepare("UPDATE Book SET kashidashiF = ?2 WHERE BOOK_ID = ?1");
        m_userUp = prepare("UPDATE Name SET mihenkyakuSU = mihenkyakuSU + 1 WHERE NAME_ID = ?1");
        m_userDown = prepare("UPDATE Name SET mihenkyakuSU = mihenkyakuSU - 1 WHERE NAME_ID = ?1");
        // This closes only the book's open record, the one whose kashiFlg is '1'; finished records
        // of the same copy stay as they are.
        m_close = prepare("UPDATE kashibo SET kashiFlg = '', henkyakubi = '2025-05-20' WHERE BOOK_ID = ?1"
                          " AND kashiFlg = '1'");
    }
    // Statements are finalized before the connection is closed, because sqlite3_close refuses a
    // connection that still has unfinalized statements.
    ~Bare()
    {
        for (sqlite3_stmt *s : {m_begin, m_commit, m_insert, m_bookLent, m_userUp, m_userDown, m_close})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    // One transaction: it inserts the open record, sets kashidashiF to 1 and raises the user's
    // mihenkyakuSU by one. The pupil number is always "10001".
    void lend(qint64 book, const QByteArray &user)
    {
        step(m_begin);
        sqlite3_bind_int64(m_insert, 1, book);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the caller's QByteArray is a
        // temporary. The literal at 421 lives for the whole program, so SQLITE_STATIC is enough
        // for it.
        sqlite3_bind_text(m_insert, 2, user.constData(), int(user.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 3, "10001", -1, SQLITE_STATIC);
        step(m_insert);
        sqlite3_bind_int64(m_bookLent, 1, book);
        sqlite3_bind_int(m_bookLent, 2, 1);
        step(m_bookLent);
        sqlite3_bind_text(m_userUp, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
        step(m_userUp);
        step(m_commit);
    }
    // The reverse of lend in three UPDATEs: close the open record, lower the user's count, clear
    // kashidashiF.
    void giveBack(qint64 book, const QByteArray &user)
    {
        step(m_begin);
        sqlite3_bind_int64(m_close, 1, book);
        step(m_close);
        sqlite3_bind_text(m_userDown, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
        step(m_userDown);
        sqlite3_bind_int64(m_bookLent, 1, book);
        sqlite3_bind_int(m_bookLent, 2, 0);
        step(m_bookLent);
        step(m_commit);
    }

private:
    // On failure the error is printed and a null statement is returned; no exception is thrown.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(m_db));
        return s;
    }
    // None of these statements returns rows, so any result but SQLITE_DONE is reported. The reset
    // lets the statement run again on the next call; its bindings stay in place until they are
    // bound again.
    void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(m_db));
        sqlite3_reset(s);
    }
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_begin, *m_commit, *m_insert, *m_bookLent, *m_userUp, *m_userDown, *m_close;
};

// Needs at least one value. For an even count it takes the upper middle: with 200 runs it takes
// index 100, the 101st smallest.
double median(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

// The list is taken by value, so sorting it leaves the caller's list in its run order.
void report(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s min %7.2f ms  median %7.2f ms  max %7.2f ms  (%lld runs)\n", what, ms.first(),
                ms.at(ms.size() / 2), ms.last(), qlonglong(ms.size()));
}

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char *argv[])
{
    // offscreen is set only when no platform is given, so the counter form can still be watched on
    // a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir tmp;
    // An empty first argument falls back to the temporary folder, like a missing one.
    const QString folder = Paths::withSeparator(args.size() > 1 && !args.at(1).isEmpty() ? args.at(1) : tmp.path());
    const int copies = args.size() > 2 ? args.at(2).toInt() : 100000;
    const int lendings = args.size() > 3 ? args.at(3).toInt() : 500000;
    const int runs = args.size() > 4 ? args.at(4).toInt() : 200;
    // BENCH_COUNTER_PATH is fixed when the program is built, so one source makes both
    // bench_counter_lend and bench_counter_return.
    const bool returnPath = QStringLiteral(BENCH_COUNTER_PATH) == u"return"_s;
    QDir().mkpath(folder);
    const QString file = folder + u"LbxNData.db3"_s;
    // The main file is removed, so the schema and the fill always start from nothing. HM.db3 is
    // replaced by the copy of the shipped file and made readable and writable by its owner.
    QFile::remove(file);
    QFile::remove(folder + u"HM.db3"_s);
    QFile::copy(QStringLiteral(LBX_SHIPPED_HM), folder + u"HM.db3"_s);
    QFile::setPermissions(folder + u"HM.db3"_s, QFile::ReadOwner | QFile::WriteOwner);
    QList<double> program, plain;

    QuietDialogs dialogs;
    // Installed before any form exists, so every message from the forms goes through QuietDialogs.
    Dialogs::install(&dialogs);
    DM = new TDM;
    ProgFolder = folder;
    DataFolder = folder;
    UserNoMode = 5;
    ISBNLength = 12;
    DM->FDConnectionHM.setDatabase(folder + u"HM.db3"_s);
    DM->FDConnectionMain.setDatabase(file);
    kakunin = new Tkakunin;
    Fgyoumu1_W2 = new TFgyoumu1_W2;
    Name_Search = new TName_Search;
    SetRenge1 = new TSetRenge1;

    try {
        {
            // MakeHead and MakeTBL run in a block of their own, so the table maker is gone before
            // the fill.
            TMakeTable mt;
            mt.MakeHead();
            mt.MakeTBL();
        }
        QElapsedTimer t;
        t.start();
        fill(DM->FDConnectionMain, copies, lendings);
        std::printf("file: %s\n%d copies, %d lending records, filled in %.1f s\n", qPrintable(file), copies, lendings,
                    t.nsecsElapsed() / 1e9);

        // The counter is shown so that its widgets behave as on screen. Confirmations are turned
        // off because QuietDialogs would answer No and stop every lend and return.
        auto *counter = new TFgyoumu1;
        counter->show();
        counter->setConfirmLending(false);
        counter->setConfirmReturn(false);
        counter->setGroupLending(true);
        Bare bare(file);
        // The program lends copies from the middle of the free half, the bare work the ones after.
        const qint64 first = copies / 2 + 1000;
        for (int i = 0; i < runs; ++i) {
            // Users cycle through 000001 to 001000. Both sides of one run use the same user.
            const QString user = QString::asprintf("%06d", 1 + i % 1000);
            const qint64 ours = first + 2 * i, theirs = first + 2 * i + 1;
            // The user and the copy are entered through their fields' key handlers before the
            // timer starts; only the lend itself (Button1Click) is timed.
            counter->Edit3->setText(user);
            counter->Edit3KeyPress();
            counter->Edit4->setText(QString::number(ours));
            counter->Edit4KeyPress();
            t.restart();
            counter->Button1Click();
            const double lendMs = msSince(t);
            t.restart();
            bare.lend(theirs, user.toLatin1());
            const double bareMs = msSince(t);
            // In the return build this loop still lends, so that each copy has an open record for
            // the second loop; its times are thrown away.
            if (!returnPath) {
                program << lendMs;
                plain << bareMs;
            }
        }
        if (returnPath) {
            counter->PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
            for (int i = 0; i < runs; ++i) {
                const QString user = QString::asprintf("%06d", 1 + i % 1000);
                const qint64 ours = first + 2 * i, theirs = first + 2 * i + 1;
                // The number is set before the timer starts; the timed key handler does the whole
                // return.
                counter->Edit5->setText(QString::number(ours));
                t.restart();
                counter->Edit5KeyPress();
                program << msSince(t);
                t.restart();
                // The bare side returns the copy it lent in the first loop, with the same user, so
                // its count goes back down.
                bare.giveBack(theirs, user.toLatin1());
                plain << msSince(t);
            }
        }
        // After a lend build this should be 2 × runs (400 by default); after a return build it
        // should be 0.
        const int lent = DM->FDConnectionMain
                             .scalar(u"SELECT count(*) FROM kashibo WHERE kashiFlg = '1' AND BOOK_ID >= ?"_s, {first})
                             .toInt();
        std::printf("open lending records after the runs: %d, messages: %d\n", lent, dialogs.said);
        if (returnPath) {
            report("counter return (one scan)", program);
            report("bare: 3 UPDATEs in one commit", plain);
        } else {
            report("counter lend (F1, one copy)", program);
            report("bare: INSERT + 2 UPDATEs in one commit", plain);
        }
        delete counter;
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    // The medians of the two lists. For example, 3.0 ms against 2.0 ms prints 1.50.
    std::printf("ratio %.2f (goal 1.5)\n", median(program) / median(plain));
    return 0;
}
