// The counter on a main database shared with other PCs: another process lending the same
// copies, holding the file's lock with the sqlite3 shell, and three processes working at once.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Name_Search.h"
#include "core/U_DM.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kOnLoan = u"この本は現在、貸出中です。"_s;
const QString kLendFailed = u"貸出処理が正常に出来なかったので、もう一度実行してください。"_s;
const QString kReturnFailed = u"返却処理が正常に出来ませんでした。もう一度実行してください。"_s;
const QString kBusy = u"現在、他の場所で貸出処理をしていますので、お待ちください。"_s;
const QString kLoansNotShown = u"未返図書の一覧を表示出来ませんでした。"_s;
const QString kQueueNotShown = u"予約者の一覧を表示出来ませんでした。"_s;

// Another PC running the counter's lend or return: a process of its own on the same file.
QString otherPc(const QStringList &args, int msecs = 30000)
{
    QProcess p;
    p.start(QStringLiteral(LBX_COUNTER_PC), args);
    if (!p.waitForFinished(msecs)) {
        p.kill();
        p.waitForFinished();
        return u"did not finish"_s;
    }
    const QByteArray err = p.readAllStandardError();
    if (p.exitCode() != 0)
        qWarning("the other PC: %s", err.constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Whether some other connection's lock refuses this begin at once.
bool refused(const QString &file, const char *begin)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const int rc = sqlite3_exec(db, begin, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY;
}

// Whether some other connection holds a lock that keeps this one from writing.
bool writeLocked(const QString &file) { return refused(file, "BEGIN IMMEDIATE"); }

// Whether some other connection still reads the file: another PC could not commit meanwhile.
bool readLocked(const QString &file) { return refused(file, "BEGIN EXCLUSIVE"); }

// The sqlite3 shell in a process of its own holding a transaction on the file until released.
class ShellLock
{
public:
    ShellLock(const QString &file, const QByteArray &begin)
    {
        m_shell.start(u"sqlite3"_s, {file});
        m_shell.waitForStarted();
        // The shell waits for the lock itself: a probe below taking the file at the same moment
        // must not make its begin fail.
        m_shell.write(".timeout 5000\n" + begin + ";\n");
        QElapsedTimer t;
        t.start();
        while (!(m_locked = writeLocked(file)) && t.elapsed() < 5000)
            QTest::qWait(20);
    }
    ~ShellLock() { release(); }
    bool locked() const { return m_locked; }
    void release()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.write("ROLLBACK;\n.quit\n");
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(5000))
            m_shell.kill();
    }

private:
    QProcess m_shell;
    bool m_locked = false;
};

struct Counter : TwoUsersCounter
{
    Counter() : TwoUsersCounter(kToday) {}
    // Copies 10 to 12 registered; this window lists 10 and 11 for 000001, lending without asking.
    TFgyoumu1 &openListingTwoCopies()
    {
        for (int b = 10; b <= 12; ++b)
            addBook(b, u"本%1"_s.arg(b));
        TFgyoumu1 &a = open();
        a.setConfirmLending(false);
        user(u"000001"_s);
        book(u"10"_s);
        book(u"11"_s);
        return a;
    }
    static QString openLoans()
    {
        return one(u"SELECT group_concat(v, ' ') FROM (SELECT BOOK_ID || ':' || NAME_ID AS v FROM kashibo"
                   " WHERE kashiFlg = '1' ORDER BY AutoID)"_s)
            .toString();
    }
    static QString counts()
    {
        return one(u"SELECT group_concat(v, ' ') FROM (SELECT NAME_ID || ':' || ifnull(mihenkyakuSU, '-') AS v"
                   " FROM Name ORDER BY NAME_ID)"_s)
            .toString();
    }
    static QString lentFlags()
    {
        return one(u"SELECT group_concat(v, ' ') FROM (SELECT BOOK_ID || ':' || kashidashiF AS v FROM Book"
                   " ORDER BY BOOK_ID)"_s)
            .toString();
    }
};

} // namespace

class TestCounterSharedFile : public QObject
{
    Q_OBJECT
private slots:
    void copyLentMeanwhileOnAnotherPc()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        c.user(u"000001"_s);
        c.book(u"42"_s);
        c.book(u"7"_s);
        QCOMPARE(c.listed(), u"7 42"_s);

        QCOMPARE(otherPc({u"lend"_s, c.fx.dataDir, u"000002"_s, u"42"_s}), u"lent 1 refused 0"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);

        // The copy the other PC lent is refused; the rest of the list is lent.
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kOnLoan});
        QCOMPARE(Counter::openLoans(), u"42:000002 7:000001"_s);
        QCOMPARE(Counter::counts(), u"000001:1 000002:1"_s);
        QCOMPARE(Counter::lentFlags(), u"7:1 42:1"_s);
        QCOMPARE(c.listed(), QString());
        QVERIFY(f.Edit3->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), f.Edit3);

        // Lending it again from the other PC is refused as well.
        QCOMPARE(otherPc({u"lend"_s, c.fx.dataDir, u"000002"_s, u"42"_s}), u"lent 0 refused 1"_s);
        QCOMPARE(Counter::openLoans(), u"42:000002 7:000001"_s);
    }

    // The counter keeps its statements prepared from scan to scan; none may keep reading the file.
    void scansLeaveNoLockBehind()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        f.setConfirmReturn(false);
        const QString file = c.fx.mainPath();
        c.user(u"000001"_s);
        c.book(u"42"_s);
        c.book(u"7"_s);
        QCOMPARE(otherPc({u"lend"_s, c.fx.dataDir, u"000002"_s, u"42"_s}), u"lent 1 refused 0"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kOnLoan});
        QVERIFY(!readLocked(file));

        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        c.back(u"7"_s);
        QVERIFY(!readLocked(file));
        c.back(u"7"_s); // no longer on loan
        QVERIFY(!readLocked(file));
        f.setReturnMode(ReturnMode::Cancel);
        c.back(u"42"_s);
        QVERIFY(!readLocked(file));
        QCOMPARE(Counter::openLoans(), QString());
        QCOMPARE(Counter::counts(), u"000001:0 000002:0"_s);
        QCOMPARE(otherPc({u"lend"_s, c.fx.dataDir, u"000002"_s, u"7"_s}), u"lent 1 refused 0"_s);
    }

    void cancellingOneOfTwoOpenLendings()
    {
        Counter c;
        // Copy 42 lent twice, as the lend could do before it tested the copy under the lock.
        for (const QString &user : {u"000001"_s, u"000002"_s})
            DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei,"
                                      " kashiFlg) VALUES (42, ?, '', '2025-05-10', '2025-05-24', '1')"_s,
                                      {user});
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = 1"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET kashidashiF = 1 WHERE BOOK_ID = 42"_s);
        TFgyoumu1 &f = c.open();
        f.setConfirmReturn(false);
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        f.setReturnMode(ReturnMode::Cancel);
        c.back(u"42"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        // Only the cancelled lending goes, and only its borrower's count comes down.
        QCOMPARE(Counter::openLoans(), u"42:000002"_s);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 1);
        QCOMPARE(Counter::counts(), u"000001:0 000002:1"_s);
        QCOMPARE(Counter::lentFlags(), u"7:0 42:1"_s);
    }

    void returnUnderAnotherProcesssLock_data()
    {
        QTest::addColumn<QByteArray>("begin");
        QTest::newRow("BEGIN IMMEDIATE") << QByteArray("BEGIN IMMEDIATE");
        QTest::newRow("BEGIN EXCLUSIVE") << QByteArray("BEGIN EXCLUSIVE");
    }
    void returnUnderAnotherProcesssLock()
    {
        QFETCH(QByteArray, begin);
        Counter c;
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (42, '000001', '1')"_s);
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = 1 WHERE NAME_ID = '000001'"_s);
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        QCOMPARE(DM->FDConnectionMain.busyTimeout(), 5000); // the connection's own time-out
        // Set long, so that waiting it out stands far apart from the return's own short tries.
        constexpr int kLongBusy = 60000;
        DM->FDConnectionMain.setBusyTimeout(kLongBusy);
        f.setReturnMode(ReturnMode::Cancel);
        ShellLock other(c.fx.mainPath(), begin);
        QVERIFY(other.locked());
        QElapsedTimer t;
        t.start();
        c.back(u"42"_s);
        const qint64 waited = t.elapsed();
        other.release();
        QVERIFY2(waited < kLongBusy / 2, qPrintable(QString::number(waited)));
        QVERIFY2(waited >= 2500, qPrintable(QString::number(waited))); // five waits between six tries
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kReturnFailed});
        QVERIFY(f.Edit5->text().isEmpty());
        QCOMPARE(f.returnMode(), ReturnMode::Return);
        QCOMPARE(DM->FDConnectionMain.busyTimeout(), kLongBusy);
        QCOMPARE(Counter::openLoans(), u"42:000001"_s);
        QCOMPARE(Counter::counts(), u"000001:1 000002:0"_s);

        // Released, the next scan goes through.
        f.setConfirmReturn(false);
        c.back(u"42"_s);
        QCOMPARE(Counter::openLoans(), QString());
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kReturnFailed});
    }

    void lendUnderAnotherProcesssLock_data() { returnUnderAnotherProcesssLock_data(); }
    void lendUnderAnotherProcesssLock()
    {
        QFETCH(QByteArray, begin);
        Counter c;
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        c.user(u"000001"_s);
        c.book(u"42"_s);
        c.book(u"7"_s);
        {
            ShellLock other(c.fx.mainPath(), begin);
            QVERIFY(other.locked());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        }
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kLendFailed});
        QCOMPARE(f.Edit3->text(), u"000001"_s);
        QCOMPARE(c.listed(), u"7 42"_s);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 0);
        QCOMPARE(one(u"SELECT ifnull(A1, '') FROM Reg WHERE ID = 1"_s).toString(), QString());

        QCOMPARE(QApplication::focusWidget(), f.Edit4);
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        QCOMPARE(Counter::openLoans(), u"7:000001 42:000001"_s);
        QCOMPARE(Counter::counts(), u"000001:2 000002:0"_s);
    }

    void bookScanUnderAnExclusiveLock()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        {
            ShellLock other(c.fx.mainPath(), "BEGIN EXCLUSIVE");
            QVERIFY(other.locked());
            c.book(u"42"_s);
        }
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kBusy});
        QVERIFY(f.Edit4->text().isEmpty());
        QCOMPARE(f.Edit3->text(), u"000001"_s);
        c.book(u"42"_s);
        QCOMPARE(c.listed(), u"42"_s);
    }

    // Another PC takes the file as the reservation pop-up opens: the pop-up says, in Japanese, that
    // its list could not be shown.
    void reservationPopUpUnderAnExclusiveLock()
    {
        Counter c;
        addReservation(42, 1, u"000002"_s, QString(), QDateTime(kToday.addDays(-3), QTime(9, 0)));
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        std::unique_ptr<ShellLock> other;
        c.fx.dialogs.beforeModal(u"TFgyoumu1_W2"_s, [&](QDialog *) {
            other = std::make_unique<ShellLock>(c.fx.mainPath(), "BEGIN EXCLUSIVE");
        });
        QStringList saidInPopUp;
        c.fx.dialogs.onModal(u"TFgyoumu1_W2"_s, [&](QDialog *) {
            saidInPopUp = c.fx.dialogs.texts();
            return int(QDialog::Rejected);
        });
        c.book(u"42"_s);
        QVERIFY(other && other->locked());
        other->release();
        QCOMPARE(saidInPopUp, QStringList{kQueueNotShown});
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kQueueNotShown});
        QCOMPARE(c.listed(), QString());
        QCOMPARE(f.Edit3->text(), u"000001"_s);
    }

    // Look-ups at the counter that meet another PC's exclusive lock answer in the counter's words.
    void lookUpsUnderAnExclusiveLock_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("name search") << u"name search"_s;
        QTest::newRow("reservation status") << u"reservation status"_s;
    }
    void lookUpsUnderAnExclusiveLock()
    {
        QFETCH(QString, command);
        Counter c;
        TFgyoumu1 &f = c.open();
        DM->FDConnectionMain.setBusyTimeout(200);
        c.fx.dialogs.onModal(u"TName_Search"_s, [](QDialog *d) {
            auto *s = static_cast<TName_Search *>(d);
            s->Edit1->setText(u"あお"_s);
            QTest::keyClick(s->Edit1, Qt::Key_Return);
            return int(QDialog::Rejected);
        });
        {
            ShellLock other(c.fx.mainPath(), "BEGIN EXCLUSIVE");
            QVERIFY(other.locked());
            if (command == u"name search"_s)
                QTest::mouseClick(f.Button7, Qt::LeftButton);
            else
                f.PageControl1->setCurrentIndex(TFgyoumu1::StatusPage);
        }
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kBusy});
    }

    // The borrower's list after a return meets another PC's lock: the return stands and is
    // reported as done; only the list is said to be missing.
    void listAfterAReturnUnderAnExclusiveLock()
    {
        Counter c;
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (42, '000001', '1')"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (7, '000001', '1')"_s);
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = 2 WHERE NAME_ID = '000001'"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET kashidashiF = 1"_s);
        TFgyoumu1 &f = c.open();
        f.setConfirmReturn(true);
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        // The confirmation is shown after the commit and before the list is read.
        std::unique_ptr<ShellLock> other;
        c.fx.dialogs.beforeModal(u"Tkakunin"_s, [&](QDialog *) {
            other = std::make_unique<ShellLock>(c.fx.mainPath(), "BEGIN EXCLUSIVE");
        });
        c.back(u"42"_s);
        QVERIFY(other && other->locked());
        other->release();
        QCOMPARE(c.confirmations, QStringList{u"返却が正常に出来ました。"_s});
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kLoansNotShown});
        QCOMPARE(f.Edit2->text(), u"あおき"_s);
        QCOMPARE(Counter::openLoans(), u"7:000001"_s);
        QCOMPARE(Counter::counts(), u"000001:1 000002:0"_s);
        QCOMPARE(one(u"SELECT henkyakubi FROM kashibo WHERE BOOK_ID = 42"_s).toString(), u"2025-05-20"_s);
    }

    // Two counter windows of one program: each lends what it listed, whatever the other lists.
    void twoWindowsKeepTheirOwnLists()
    {
        Counter c;
        TFgyoumu1 &a = c.openListingTwoCopies();

        TFgyoumu1 b;
        b.show();
        b.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b));
        b.setConfirmLending(false);
        Counter::scan(b.Edit3, u"000002"_s);
        Counter::scan(b.Edit4, u"12"_s);
        QCOMPARE(Counter::listed(b), u"12"_s);
        QCOMPARE(Counter::listed(a), u"10 11"_s);

        a.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&a));
        QCOMPARE(QApplication::focusWidget(), a.Edit4);
        QTest::keyClick(a.Edit4, Qt::Key_F1);
        QCOMPARE(Counter::openLoans(), u"10:000001 11:000001"_s);
        QCOMPARE(Counter::listed(b), u"12"_s);

        b.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b));
        QCOMPARE(QApplication::focusWidget(), b.Edit4);
        QTest::keyClick(b.Edit4, Qt::Key_F1);
        QCOMPARE(Counter::openLoans(), u"10:000001 11:000001 12:000002"_s);
        QCOMPARE(Counter::counts(), u"000001:2 000002:1"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        b.accept();
    }

    // A second program started from the same folder, with its own counter window.
    void anotherProgramKeepsItsOwnList()
    {
        Counter c;
        TFgyoumu1 &a = c.openListingTwoCopies();

        const QString go = c.fx.root() + u"/go"_s;
        QProcess other;
        other.start(QStringLiteral(LBX_COUNTER_PC),
                    {u"window"_s, c.fx.progDir, c.fx.dataDir, go, u"000002"_s, u"12"_s});
        while (!other.canReadLine() && other.waitForReadyRead(30000)) {
        }
        QCOMPARE(other.readLine().trimmed(), QByteArray("listed 12"));
        QCOMPARE(c.listed(), u"10 11"_s);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(Counter::openLoans(), u"10:000001 11:000001"_s);

        Fixture::writeFile(go, {});
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        // Its list was lent whole and emptied, with no message.
        QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), u"listed"_s);
        QCOMPARE(Counter::openLoans(), u"10:000001 11:000001 12:000002"_s);
        QCOMPARE(Counter::counts(), u"000001:2 000002:1"_s);
    }

    void threePcsLendAndReturnSharedCopies()
    {
        Fixture fx;
        fx.openDatabases();
        const int users = 5, copies = 4;
        for (int u = 1; u <= users; ++u)
            addUser(QString::asprintf("%06d", u), QString::asprintf("%05d", 10100 + u), u"利用者%1"_s.arg(u), 0);
        for (int b = 1; b <= copies; ++b)
            addBook(b, u"本%1"_s.arg(b));

        // Each process opens the file, says it is ready and waits for the go file: they start together.
        const QString go = fx.root() + u"/go"_s;
        QList<QProcess *> pcs;
        for (int seed = 1; seed <= 3; ++seed) {
            auto *p = new QProcess(this);
            p->start(QStringLiteral(LBX_COUNTER_PC), {u"stress"_s, fx.dataDir, u"3000"_s, QString::number(seed),
                                                      QString::number(users), QString::number(copies), go});
            pcs << p;
        }
        for (QProcess *p : std::as_const(pcs)) {
            while (!p->canReadLine() && p->waitForReadyRead(30000)) {
            }
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        Fixture::writeFile(go, {});
        int lent = 0, refused = 0, returned = 0, cancelled = 0, doubled = 0;
        for (QProcess *p : std::as_const(pcs)) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            qInfo("%s", qPrintable(out));
            const QStringList done = out.split(u' ');
            // Every PC lent: the three of them really worked on the file at the same time.
            QVERIFY2(done.value(1).toInt() > 0, qPrintable(out));
            lent += done.value(1).toInt();
            refused += done.value(3).toInt();
            returned += done.value(5).toInt();
            cancelled += done.value(7).toInt();
            doubled += done.value(11).toInt();
            delete p;
        }
        // The PCs met on one copy: a lend found it lent meanwhile and left it out.
        QVERIFY(refused > 0);
        QVERIFY(lent > 10);
        // No lend left a copy with two open records, not even for a moment.
        QCOMPARE(doubled, 0);
        // The records are what the PCs say they did: a cancellation deletes its record, a return
        // closes it.
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), lent - cancelled);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo WHERE kashiFlg = '1'"_s).toInt(), lent - returned - cancelled);
        // No copy lent twice; every count and flag agrees with the open lending records.
        QCOMPARE(one(u"SELECT count(*) FROM (SELECT BOOK_ID FROM kashibo WHERE kashiFlg = '1' GROUP BY BOOK_ID"
                     " HAVING count(*) > 1)"_s)
                     .toInt(),
                 0);
        QCOMPARE(one(u"SELECT count(*) FROM Name WHERE ifnull(mihenkyakuSU, 0) <> (SELECT count(*) FROM kashibo"
                     " WHERE kashibo.NAME_ID = Name.NAME_ID AND kashiFlg = '1')"_s)
                     .toInt(),
                 0);
        QCOMPARE(one(u"SELECT count(*) FROM Book WHERE kashidashiF <> EXISTS(SELECT 1 FROM kashibo"
                     " WHERE kashibo.BOOK_ID = Book.BOOK_ID AND kashiFlg = '1')"_s)
                     .toInt(),
                 0);
    }
};

LBX_TEST(TestCounterSharedFile);
#include "TestCounterSharedFile.moc"
