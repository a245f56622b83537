// The counter's return tab driven as a librarian does: scan a lent copy back, or cancel its lending.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

// Fixed day the screen is built with, so every expected date follows from it: a lending made by
// lend() starts on 2025-05-06 (14 days back), and a due date five days on is 2025-05-25, as
// returnShowsTheLendingAndTheBorrowersOtherLoans expects.
const QDate kToday(2025, 5, 20);
const QString kIsbn = u"978400000001"_s;
// Texts compared against what the dialogs and the confirmation showed: kReturned after a return,
// kNotOnLoan for a copy with no open lending, kFailed when the write could not be made.
const QString kReturned = u"返却が正常に出来ました。"_s;
const QString kNotOnLoan = u"この図書は貸出中のものではありません。"_s;
const QString kFailed = u"返却処理が正常に出来ませんでした。もう一度実行してください。"_s;

// A screen built at kToday with two users and copies 42 and 7, both lent to user 000001, plus a
// record of each reservation pop-up the counter raised.
struct Counter : CounterScreen
{
    QStringList popups; // what the reservation pop-up showed: rows, and whether "貸出する" was offered

    Counter() : CounterScreen(kToday)
    {
        // User 000001 starts with 2 unreturned, matching the two lendings made below, so one
        // return leaves 1; user 000002 starts at 0.
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 2);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s, 0);
        // Stack 9 gives copy 42 a stack name, which display() then shows beside its class mark.
        DM->FDConnectionMain.exec(u"INSERT INTO HKN (HKN_ID, HKN) VALUES (9, '第二書庫')"_s);
        addBook(42, u"ふたつめのほん"_s, kIsbn);
        DM->FDConnectionMain.exec(u"UPDATE Book SET seikyu = '913/ア', HKN_ID = 9 WHERE BOOK_ID = 42"_s);
        addBook(7, u"ななばんのほん"_s);
        // Copy 42 is due in five days and copy 7 was due yesterday; copy 7 stays on loan and is
        // the borrower's other loan listed after 42 comes back.
        lend(42, u"000001"_s, kToday.addDays(5));
        lend(7, u"000001"_s, kToday.addDays(-1));
        // Every TFgyoumu1_W2 pop-up is caught here, noted as its row count plus whether Button1 is
        // visible, and rejected so the test never blocks; one row without Button1 reads "1 list
        // only".
        fx.dialogs.onModal(u"TFgyoumu1_W2"_s, [this](QDialog *d) {
            auto *w = static_cast<TFgyoumu1_W2 *>(d);
            popups << QString::number(w->LibxGrid1->model()->rowCount())
                          + (w->Button1->isVisibleTo(w) ? u" with lend"_s : u" list only"_s);
            return int(QDialog::Rejected);
        });
    }
    // An open lending record of the copy, made two weeks before today.
    static void lend(qint64 bookId, const QString &nameId, const QDate &due)
    {
        addLoan(bookId, nameId, kToday.addDays(-14), due);
    }
    // Tests expect Edit5 to hold the focus once this returns.
    TFgyoumu1 &openReturnTab()
    {
        open();
        f->PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        return *f;
    }
    void back(const QString &text) { scan(f->Edit5, text); }
    // Each lending record of the copy as "flag:return date", in the order they were made.
    static QString records(qint64 bookId)
    {
        // The subquery orders by AutoID so records are joined in creation order. quote() shows an
        // empty flag as '' and an open one as '1', and a missing return date shows as '-'. An open
        // lending reads "'1':-", one returned today "'':2025-05-20".
        return one(u"SELECT group_concat(quote(kashiFlg) || ':' || ifnull(henkyakubi, '-'), ' ') FROM"
                   " (SELECT * FROM kashibo WHERE BOOK_ID = ? ORDER BY AutoID)"_s,
                   {bookId})
            .toString();
    }
    // Kept as QVariant so countNeverGoesBelowZero can tell a NULL count from 0.
    static QVariant count(const QString &nameId)
    {
        return one(u"SELECT mihenkyakuSU FROM Name WHERE NAME_ID = ?"_s, {nameId});
    }
    // Reads 1 while the copy is lent and 0 once it is returned, as the tests compare.
    static int lent(qint64 bookId) { return one(u"SELECT kashidashiF FROM Book WHERE BOOK_ID = ?"_s, {bookId}).toInt(); }
    QStringList display() const
    {
        QStringList out;
        // Fixed order: name, user number, title, copy number, class mark, stack, lend date, due
        // date; lendingBarcodeGoesBackToTheLendingTab compares against eight empty strings.
        for (QLineEdit *e : {f->Edit2, f->Edit19, f->Edit9, f->Edit16, f->Edit17, f->Edit18, f->Edit21, f->Edit22})
            out << e->text();
        return out;
    }
    QStringList loansListed() const
    {
        QStringList out;
        // First two columns of each row, joined by a space, e.g. "7 ななばんのほん".
        QAbstractItemModel *m = f->DBGrid4->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + u' ' + m->index(r, 1).data().toString();
        return out;
    }
};

// Another PC holding the shared file's write lock for a while. It runs on a thread of its own so
// that it lets go while the counter, on this thread, waits between its tries.
class LockHolder
{
public:
    // Blocks until the thread reports whether BEGIN IMMEDIATE succeeded, so the test scans only
    // once the lock is held. The thread then keeps it for ms milliseconds, rolls back and closes.
    LockHolder(const QString &file, int ms)
    {
        std::promise<bool> locked;
        std::future<bool> taken = locked.get_future();
        // The path is copied into a std::string for the thread, and the promise is moved in;
        // mutable lets the lambda call set_value on its own copy.
        m_thread = std::thread([path = file.toStdString(), ms, p = std::move(locked)]() mutable {
            sqlite3 *db = nullptr;
            // If opening fails, the && skips BEGIN IMMEDIATE and ok is false.
            const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK
                && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            // Set before the sleep, so the constructor returns as soon as the lock is taken, not
            // after ms.
            p.set_value(ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        m_locked = taken.get();
    }
    // Waits until the other connection has rolled back and closed.
    ~LockHolder() { m_thread.join(); }
    bool locked() const { return m_locked; }

private:
    std::thread m_thread;
    bool m_locked = false;
};

} // namespace

class TestCounterReturn : public QObject
{
    Q_OBJECT
private slots:
    // Rows come from CounterScreen::bookScanRows, giving the text scanned and the copy it must
    // name.
    void returnByEveryScanLength_data() { CounterScreen::bookScanRows(); }
    void returnByEveryScanLength()
    {
        QFETCH(QString, scanned);
        QFETCH(qint64, copy);
        Counter c;
        // Copy 1123456 is lent too, so a row whose copy is 1123456 finds an open lending just as
        // rows naming 42 do.
        addBook(1123456, u"じゅうにけた"_s);
        Counter::lend(1123456, u"000001"_s, kToday.addDays(5));
        TFgyoumu1 &f = c.openReturnTab();
        QVERIFY(f.Edit5->hasFocus());
        c.back(scanned);

        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(Counter::records(copy), u"'':2025-05-20"_s);
        QCOMPARE(Counter::lent(copy), 0);
        QCOMPARE(Counter::count(u"000001"_s).toInt(), 1);
        // The copy number is zero-padded to seven digits: 42 shows as 0000042, while 1123456 is
        // unchanged.
        QCOMPARE(f.Edit16->text(), QString::asprintf("%.7lld", copy));
        QCOMPARE(c.confirmations, QStringList{kReturned});
        QCOMPARE(c.confirmColour, QColor(Qt::yellow));
        QVERIFY(f.Edit5->text().isEmpty());
    }

    void returnShowsTheLendingAndTheBorrowersOtherLoans()
    {
        Counter c;
        TFgyoumu1 &f = c.openReturnTab();
        c.back(u"42"_s);
        QCOMPARE(f.Label31->text(), u"返却図書の確認"_s);
        QCOMPARE(c.display(), (QStringList{u"あおき"_s, u"000001"_s, u"ふたつめのほん"_s, u"0000042"_s, u"913/ア"_s,
                                           u"第二書庫"_s, u"2025/05/06"_s, u"2025/05/25"_s}));
        QCOMPARE(c.loansListed(), QStringList{u"7 ななばんのほん"_s});
        QCOMPARE(Counter::count(u"000001"_s).toInt(), 1);
        // The lending record stays, closed, for the returns report.
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 2);
        QCOMPARE(c.popups, QStringList());
    }

    void dueDateColour_data()
    {
        QTest::addColumn<int>("dueIn");
        QTest::addColumn<QColor>("colour");
        // Due today counts as red like an overdue copy; only a later due date is blue.
        QTest::newRow("overdue") << -1 << QColor(Qt::red);
        QTest::newRow("due today") << 0 << QColor(Qt::red);
        QTest::newRow("due tomorrow") << 1 << QColor(Qt::blue);
    }
    void dueDateColour()
    {
        QFETCH(int, dueIn);
        QFETCH(QColor, colour);
        Counter c;
        DM->FDConnectionMain.exec(u"UPDATE kashibo SET henkyakuyotei = ? WHERE BOOK_ID = 42"_s, {kToday.addDays(dueIn)});
        TFgyoumu1 &f = c.openReturnTab();
        c.back(u"42"_s);
        QCOMPARE(f.Edit22->text(), kToday.addDays(dueIn).toString(u"yyyy/MM/dd"_s));
        QCOMPARE(f.Edit22->palette().color(QPalette::Base), colour);
    }

    void cancellationDeletesTheLending()
    {
        Counter c;
        // Copy 42 now has two open records for user 000001.
        Counter::lend(42, u"000001"_s, kToday.addDays(5)); // a second open record of the same copy
        addReservation(42, 1, u"000002"_s, kIsbn, QDateTime(kToday.addDays(-3), QTime(9, 0)));
        TFgyoumu1 &f = c.openReturnTab();
        auto *cancel = f.findChild<QRadioButton *>(u"RadioGroup2_1"_s);
        // x = 6 puts the click on the radio indicator, not on its label.
        QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(6, cancel->height() / 2)); // on its round button
        QCOMPARE(f.returnMode(), ReturnMode::Cancel);
        QVERIFY(f.Edit5->hasFocus());
        c.back(u"42"_s);

        // The first open record of the copy only: the second is a lending of its own, so the copy
        // stays lent.
        QCOMPARE(Counter::records(42), u"'1':-"_s);
        // Copy 7's lending is untouched by the cancellation of 42.
        QCOMPARE(Counter::records(7), u"'1':-"_s);
        QCOMPARE(Counter::lent(42), 1);
        // The count drops from 2 to 1 even though copy 42 stays lent through its second record.
        QCOMPARE(Counter::count(u"000001"_s).toInt(), 1);
        QCOMPARE(f.Label31->text(), u"貸出後取消図書の確認"_s);
        QCOMPARE(f.Edit9->text(), u"ふたつめのほん"_s);
        QCOMPARE(c.confirmations, QStringList{u"貸出取消をしました。"_s});
        QCOMPARE(c.popups, QStringList()); // a cancelled lending shows no queue
        QCOMPARE(c.loansListed(), QStringList());
        QCOMPARE(f.returnMode(), ReturnMode::Return); // the next scan returns again
    }

    void returnClosesOnlyTheFirstOfTwoOpenRecords()
    {
        Counter c;
        // The second open record belongs to user 000002, so the result shows whose record was
        // closed.
        Counter::lend(42, u"000002"_s, kToday.addDays(5));
        c.openReturnTab();
        c.back(u"42"_s);
        QCOMPARE(Counter::records(42), u"'':2025-05-20 '1':-"_s);
        // Only 000001, owner of the first record, loses one, and the display shows that borrower.
        QCOMPARE(Counter::count(u"000001"_s).toInt(), 1);
        QCOMPARE(c.display().first(), u"あおき"_s);
    }

    void countNeverGoesBelowZero_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<int>("after");
        // The count drops by one and stops at zero: 0 stays 0, NULL becomes 0, 3 becomes 2.
        QTest::newRow("zero") << QVariant(0) << 0;
        QTest::newRow("empty") << QVariant() << 0;
        QTest::newRow("three") << QVariant(3) << 2;
    }
    void countNeverGoesBelowZero()
    {
        QFETCH(QVariant, before);
        QFETCH(int, after);
        Counter c;
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = ? WHERE NAME_ID = '000001'"_s, {before});
        c.openReturnTab();
        c.back(u"42"_s);
        QCOMPARE(Counter::count(u"000001"_s), QVariant(after));
        QCOMPARE(Counter::records(42), u"'':2025-05-20"_s);
    }

    void copyNotOnLoan_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::newRow("not registered") << u"99"_s;
        QTest::newRow("returned before") << u"42"_s;
    }
    void copyNotOnLoan()
    {
        QFETCH(QString, scanned);
        Counter c;
        DM->FDConnectionMain.exec(u"UPDATE kashibo SET kashiFlg = '', henkyakubi = '2025-05-19' WHERE BOOK_ID = 42"_s);
        TFgyoumu1 &f = c.openReturnTab();
        // Cancel mode, so the message is the same whether a return or a cancellation finds no open
        // lending.
        f.setReturnMode(ReturnMode::Cancel);
        c.back(scanned);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kNotOnLoan});
        QCOMPARE(Counter::records(42), u"'':2025-05-19"_s);
        QCOMPARE(Counter::count(u"000001"_s).toInt(), 2);
        QVERIFY(f.Edit5->text().isEmpty());
        QCOMPARE(f.returnMode(), ReturnMode::Cancel); // the chosen mode stays for the next scan
        QVERIFY(c.confirmations.isEmpty());
    }

    void confirmationCanBeSwitchedOff()
    {
        Counter c;
        TFgyoumu1 &f = c.openReturnTab();
        // Confirmation is on by default.
        QVERIFY(f.confirmReturn());
        f.setConfirmReturn(false);
        c.back(u"42"_s);
        QVERIFY(c.confirmations.isEmpty());
        QCOMPARE(Counter::records(42), u"'':2025-05-20"_s);
        c.close();
        // After close() the switched-off setting is stored in Regist, and a reopened screen starts
        // with it off.
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT P3 FROM Regist WHERE ID = 50"_s).toInt(), 1);
        QVERIFY(!c.open().confirmReturn());
    }

    void returnedCopyWithReservationsShowsTheQueue()
    {
        Counter c;
        // Copy 43 shares copy 42's ISBN, and the reservation is on 43, so returning 42 brings a
        // one-row pop-up with no lend button, while copy 7 brings none.
        addBook(43, u"ふたつめのほん"_s, kIsbn);
        addReservation(43, 1, u"000002"_s, kIsbn, QDateTime(kToday.addDays(-3), QTime(9, 0)));
        c.openReturnTab();
        c.back(u"42"_s); // reserved through its ISBN on another copy
        c.back(u"7"_s);  // reserved by no one
        QCOMPARE(c.popups, QStringList{u"1 list only"_s});
        QCOMPARE(Counter::records(42), u"'':2025-05-20"_s);
    }

    void lendingBarcodeGoesBackToTheLendingTab()
    {
        Counter c;
        TFgyoumu1 &f = c.openReturnTab();
        c.back(u"42"_s);
        QVERIFY(!f.Edit9->text().isEmpty());
        // This code is taken as a tab switch rather than a copy, and it clears the return field
        // and all eight display fields.
        c.back(u"lending"_s);
        QCOMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::LendPage));
        QVERIFY(f.Edit3->hasFocus());
        QVERIFY(f.Edit5->text().isEmpty());
        QCOMPARE(c.display(), QStringList(8));
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
    }

    void lockReleasedWithinTheRetries()
    {
        Counter c;
        TFgyoumu1 &f = c.openReturnTab();
        // No confirmation, so nothing blocks the scan while the lock is held.
        f.setConfirmReturn(false);
        // Each try gives up after 100 ms, well before the other holder's 1000 ms, so the return
        // succeeds only if the counter keeps retrying.
        DM->FDConnectionMain.setBusyTimeout(100);
        QElapsedTimer t;
        t.start();
        {
            LockHolder other(c.fx.mainPath(), 1000);
            QVERIFY(other.locked());
            c.back(u"42"_s);
        }
        QVERIFY(t.elapsed() >= 1000); // it waited for the other PC instead of failing
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(Counter::records(42), u"'':2025-05-20"_s);
        QCOMPARE(Counter::count(u"000001"_s).toInt(), 1);
        QCOMPARE(Counter::lent(42), 0);
        QCOMPARE(f.Edit9->text(), u"ふたつめのほん"_s);
    }

    void lockHeldThroughoutWritesNothing()
    {
        Counter c;
        TFgyoumu1 &f = c.openReturnTab();
        // Each try gives up after 20 ms, while the other connection keeps its transaction open
        // across the whole scan.
        DM->FDConnectionMain.setBusyTimeout(20);
        Db::Connection other(u"another PC"_s);
        other.setDatabase(c.fx.mainPath());
        other.begin();
        QElapsedTimer t;
        t.start();
        c.back(u"42"_s);
        const qint64 waited = t.elapsed();
        // Measured before the rollback, so waited covers only the counter's own tries.
        other.rollback();
        // Every retry must have run with its full wait before kFailed was shown.
        QVERIFY2(waited >= kReturnRetries * kReturnRetryWaitMs, qPrintable(QString::number(waited)));
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kFailed});
        // Nothing was written: the record is still open, the copy lent and the count still 2.
        QCOMPARE(Counter::records(42), u"'1':-"_s);
        QCOMPARE(Counter::lent(42), 1);
        QCOMPARE(Counter::count(u"000001"_s).toInt(), 2);
        QVERIFY(f.Edit2->text().isEmpty());
        QVERIFY(f.Edit9->text().isEmpty());
        QVERIFY(c.confirmations.isEmpty());
        QVERIFY(f.Edit5->text().isEmpty());
    }

    void onLoanCheck_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("message");
        // Leading zeros are accepted ("0000042" names copy 42); text without digits is told as
        // unregistered, like 99.
        QTest::newRow("on loan") << u"0000042"_s << u"この本の書名は  ふたつめのほん  で、 10101あおき さんに貸出中です。"_s;
        QTest::newRow("not on loan") << u"43"_s << u"この本の書名は  みっつめのほん  で貸出中ではありません。"_s;
        QTest::newRow("not registered") << u"99"_s << u"この本は登録されていません。"_s;
        QTest::newRow("no digits") << u"abc"_s << u"この本は登録されていません。"_s;
    }
    void onLoanCheck()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, message);
        Counter c;
        addBook(43, u"みっつめのほん"_s);
        TFgyoumu1 &f = c.openReturnTab();
        // The click puts the focus in Edit20 so the scan lands there rather than in Edit5.
        CounterScreen::click(f.Edit20);
        CounterScreen::scan(f.Edit20, scanned);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{message});
        QVERIFY(f.Edit20->text().isEmpty());
        // The check only tells; copy 42's lending stays open.
        QCOMPARE(Counter::records(42), u"'1':-"_s);
        QCOMPARE(Counter::lent(42), 1);
        QVERIFY(c.confirmations.isEmpty());
    }
};

LBX_TEST(TestCounterReturn);
#include "TestCounterReturn.moc"
