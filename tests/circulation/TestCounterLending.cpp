// The counter's lending tab driven as a librarian does: scan a user, scan books, lend.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kIsbn = u"978400000001"_s;
const QString kLendFailed = u"貸出処理が正常に出来なかったので、もう一度実行してください。"_s;

// Counter is the screen fixture with two users and two copies already in the database, fixed to
// kToday, and short helpers for scanning and for reading back what a lend wrote.
struct Counter : CounterScreen
{
    // User 000001 starts with nothing on loan and 000002 with 4. Copy 42 carries kIsbn so that
    // reservations can match it by title, while copy 7 has no ISBN.
    Counter() : CounterScreen(kToday)
    {
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 0);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s, 4);
        addBook(42, u"ふたつめのほん"_s, kIsbn);
        addBook(7, u"ななばんのほん"_s);
    }
    // Scans go into the field by name, whatever field has focus, so a test can feed a code to the
    // field that is not awaiting it.
    void user(const QString &text) { scan(f->Edit3, text); }
    void book(const QString &text) { scan(f->Edit4, text); }
    // Returns one space-separated entry per kashibo row, with fields joined by colons in the order
    // book, user, pupil number, lent date, due date, flag and ISBN. A null ISBN shows as '-', so a
    // copy without a title code still keeps seven fields.
    QString loans()
    {
        return one(u"SELECT group_concat(BOOK_ID || ':' || NAME_ID || ':' || seitoNo || ':' || kashidashibi || ':' ||"
                   " henkyakuyotei || ':' || kashiFlg || ':' || ifnull(ISBN_ID, '-'), ' ') FROM kashibo"_s)
            .toString();
    }
    // Returned as a QVariant rather than an int, so a test could tell a NULL count apart from
    // zero.
    QVariant count(const QString &nameId)
    {
        return one(u"SELECT mihenkyakuSU FROM Name WHERE NAME_ID = ?"_s, {nameId});
    }
};

} // namespace

// Every test slot builds a fresh Counter, so no slot depends on rows or settings left by another;
// the _data slots only feed rows to the slot of the same name.
class TestCounterLending : public QObject
{
    Q_OBJECT
private slots:
    void openingReadsTheSettings()
    {
        Counter c;
        // Settings are written before open(), because the test expects the window to read them
        // while it opens: PM1 sets the loan period, kashisuu the loan limit and Reg N1 the embargo
        // days.
        DM->SetHeadValue(u"PM1"_s, 14);
        DM->SetHeadValue(u"kashisuu"_s, 3);
        DM->FDConnectionMain.exec(u"UPDATE Reg SET N1 = 7 WHERE ID = 2"_s);
        DM->OpenRegist(50);
        DM->RegistTB->edit();
        DM->RegistTB->setValue(u"P2"_s, 1);
        DM->RegistTB->post();
        DM->RegistTB->close();
        // A WK01 table with a row for copy 42 stands for a pending list left in the local file by
        // an earlier session.
        DM->FDConnectionHM.exec(u"CREATE TABLE WK01(BOOK_ID INTEGER Primary key Not null, syomei VARChar(30))"_s);
        DM->FDConnectionHM.exec(u"INSERT INTO WK01 VALUES (42, 'のこり')"_s);

        TFgyoumu1 &f = c.open();
        QCOMPARE(f.windowTitle(), u"貸出・返却"_s);
        QCOMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::LendPage));
        QCOMPARE(f.DateEdit1->date(), kToday);
        // The due date defaults to kToday plus the PM1 value of 14 days.
        QCOMPARE(f.DateEdit2->date(), kToday.addDays(14));
        QCOMPARE(f.loanLimit(), 3);
        QCOMPARE(f.embargoDays(), 7);
        QVERIFY(!f.confirmLending());
        QVERIFY(f.Edit3->hasFocus());
        QCOMPARE(c.listed(), QString()); // a list left from before is dropped

        f.setConfirmLending(true);
        // Closing is expected to write the window's flags back into Regist row 50. With
        // confirmLending turned on, P1 reads 1, and the P2 set to 1 before opening comes back as
        // 0, giving the string "1000".
        c.close();
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT P1 || P2 || P3 || P4 FROM Regist WHERE ID = 50"_s).toString(),
                 u"1000"_s);
    }

    void userEntry_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("user number") << u"000002"_s << u"000002"_s << u"いとう"_s << QString();
        QTest::newRow("pupil number") << u"10102"_s << u"000002"_s << u"いとう"_s << QString();
        // The test expects a 13-digit card code to resolve to the same user as the six-digit
        // number.
        QTest::newRow("13-digit card") << u"2000000000002"_s << u"000002"_s << u"いとう"_s << QString();
        QTest::newRow("unknown") << u"000009"_s << QString() << QString() << u"該当する人はいません。"_s;
        // Four digits are left in the field without a look-up and without a message;
        // lendWithoutUserOrList relies on this.
        QTest::newRow("4 digits shown, not looked up") << u"1234"_s << u"1234"_s << QString() << QString();
        // No user number has 7 digits: a copy's number, scanned before any user.
        QTest::newRow("7 digits told") << u"1234567"_s << QString() << QString() << u"利用者がいないので、この処理は出来ません。"_s;
        // Input without digits is dropped silently: the field ends empty and no dialog is shown.
        QTest::newRow("no digits") << u"abc"_s << QString() << QString() << QString();
    }
    void userEntry()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Counter c;
        // User 000002 gets two kashibo rows, but only the one with kashiFlg '1' is expected in the
        // grid.
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, henkyakuyotei) VALUES"
                                  " (7, '000002', '1', '2025-05-25'), (42, '000002', '', '2025-05-01')"_s);
        TFgyoumu1 &f = c.open();
        c.user(scanned);
        QCOMPARE(f.Edit3->text(), field);
        QCOMPARE(f.Edit6->text(), name);
        QCOMPARE(c.fx.dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!name.isEmpty()) {
            QVERIFY(f.Edit4->hasFocus());
            // onLoan reads 4 from the stored count given by addUser, not the two kashibo rows
            // inserted above.
            QCOMPARE(f.onLoan(), 4);
            // The user's open loans only.
            QAbstractItemModel *m = f.DBGrid3->model();
            QCOMPARE(m->rowCount(), 1);
            QCOMPARE(m->index(0, 1).data().toString(), u"ななばんのほん"_s);
            // The due date in the grid is expected with slashes, not in the dash form stored in
            // kashibo.
            QCOMPARE(m->index(0, 2).data().toString(), u"2025/05/25"_s);
        }
    }

    void userFieldShowsCapitals()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        // The keys are typed with a delay of 150 ms each, and QTRY_COMPARE retries until its
        // timeout, so the capitals may appear after the key events rather than at once.
        QTest::keyClicks(f.Edit3, u"abc"_s, Qt::NoModifier, 150); // typed by hand
        QTRY_COMPARE(f.Edit3->text(), u"ABC"_s);
    }

    void bookNumbers_data() { CounterScreen::bookScanRows(); }
    void bookNumbers()
    {
        QFETCH(QString, scanned);
        QFETCH(qint64, copy);
        Counter c;
        // A seven-digit copy number is added on top of the fixture, so rows from bookScanRows can
        // expect a long copy number as well as the short ones.
        addBook(1123456, u"じゅうにけた"_s);
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        c.book(scanned);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(c.listed(), QString::number(copy));
        QCOMPARE(f.DBGrid1->model()->index(0, 0).data().toLongLong(), copy);
        QVERIFY(f.Edit4->text().isEmpty());
        QVERIFY(f.Edit4->hasFocus());
        // A listed copy already counts in onLoan, which goes from 0 to 1 before anything is lent.
        QCOMPARE(f.onLoan(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("setup"); // SQL run before the scan
        QTest::addColumn<QString>("message");
        QTest::newRow("not registered") << QString() << u"この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"_s;
        QTest::newRow("new book") << u"UPDATE Book SET tourokubi = '2025-05-14' WHERE BOOK_ID = 42"_s
                                  << u"この本は新刊図書ですので、まだ貸出が出来ません。"_s;
        QTest::newRow("not for loan") << u"UPDATE Book SET kintaiF = 1 WHERE BOOK_ID = 42"_s
                                      << u"この本は「貸出禁止図書」です。"_s;
        QTest::newRow("discarded") << u"UPDATE Book SET haikiF = 1 WHERE BOOK_ID = 42"_s
                                   << u"この本は「廃棄図書」です。"_s;
        QTest::newRow("on loan") << u"UPDATE Book SET kashidashiF = 1 WHERE BOOK_ID = 42"_s
                                 << u"この本は現在、貸出中です。"_s;
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        Counter c;
        // The embargo is set to 7 days for every row, so the "new book" row, registered 6 days
        // before kToday, falls inside it.
        DM->FDConnectionMain.exec(u"UPDATE Reg SET N1 = 7 WHERE ID = 2"_s);
        if (!setup.isEmpty())
            DM->FDConnectionMain.exec(setup);
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        // Copy 99 is never added, so the row with no setup scans an unknown copy.
        c.book(setup.isEmpty() ? u"99"_s : u"42"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{message});
        QCOMPARE(c.listed(), QString());
        QVERIFY(f.Edit4->text().isEmpty());
        // A refused copy is not listed and is not counted, and the book field is cleared for the
        // next scan.
        QCOMPARE(f.onLoan(), 0);
    }

    void sameCopyTwiceAndNoUser()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        // The book field is entered before any user is given, so the scan has to be rejected by
        // the user test; focus then returns to the user field.
        CounterScreen::click(f.Edit4);
        c.book(u"42"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"利用者がいないので、この処理は出来ません。"_s});
        QVERIFY(f.Edit3->hasFocus());
        c.user(u"000001"_s);
        c.book(u"42"_s);
        // The same copy with leading zeros is expected to be recognised as a duplicate, not listed
        // a second time.
        c.book(u"0000042"_s);
        QCOMPARE(c.fx.dialogs.lastText(), u"既に選択しています。"_s);
        QCOMPARE(c.listed(), u"42"_s);
        QCOMPARE(f.onLoan(), 1);
    }

    void loanLimitAndGroupLending()
    {
        Counter c;
        addBook(8, u"はちばん"_s);
        TFgyoumu1 &f = c.open();
        // The limit of 5 comes from the fixture default, since this test does not set kashisuu.
        QCOMPARE(f.loanLimit(), 5);
        c.user(u"000002"_s); // holds 4 books
        c.book(u"42"_s);
        // Worked: 4 on loan plus 42 listed makes 5, equal to the limit, so copy 7 would make 6 and
        // is refused.
        c.book(u"7"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"貸出数がオーバーしています。"_s});
        QCOMPARE(c.listed(), u"42"_s);
        QVERIFY(f.Edit4->hasFocus());
        c.book(u"ACTION"_s); // the lend still runs
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM kashibo"_s).toString(), u"42"_s);
        // The lend goes through despite the refusal: 4 plus the one lent copy gives a stored count
        // of 5.
        QCOMPARE(c.count(u"000002"_s).toInt(), 5);

        // With group lending on, the same user, already at the limit of 5, can list two more;
        // onLoan shows 5 + 2 = 7, so the limit is not applied.
        f.setGroupLending(true);
        c.user(u"000002"_s);
        c.book(u"7"_s);
        c.book(u"8"_s);
        QCOMPARE(c.listed(), u"7 8"_s);
        QCOMPARE(f.onLoan(), 7);
    }

    void lendWritesEveryListedCopyAtOnce()
    {
        Counter c;
        // The borrower holds a reservation on copy 42, three days before kToday, and the copy is
        // flagged reserved.
        addReservation(42, 1, u"000001"_s, kIsbn, QDateTime(kToday.addDays(-3), QTime(9, 0)));
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID = 42"_s);
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = 1 WHERE NAME_ID = '000001'"_s);
        TFgyoumu1 &f = c.open();
        f.DateEdit2->setDate(kToday.addDays(10));
        c.user(u"10101"_s);
        c.book(u"7"_s);
        c.book(u"42"_s); // reserved by the borrower: no pop-up
        // An empty modal list means the reservation dialog TFgyoumu1_W2 was not shown for a copy
        // reserved by the borrower.
        QCOMPARE(c.fx.dialogs.modalsShown, QStringList());
        QCOMPARE(c.listed(), u"7 42"_s);
        QTest::keyClick(f.Edit4, Qt::Key_F1);

        QCOMPARE(c.loans(), u"7:000001:10101:2025-05-20:2025-05-30:1:- 42:000001:10101:2025-05-20:2025-05-30:1:978400000001"_s);
        // Both copies are expected to end lent (kashidashiF 1) with the reserved flag of copy 42
        // cleared (yoyakuF 0).
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || kashidashiF || yoyakuF, ' ') FROM Book"_s).toString(),
                 u"7:10 42:10"_s);
        // Worked: the stored count of 1 plus two lent copies gives 3.
        QCOMPARE(c.count(u"000001"_s).toInt(), 3);
        QCOMPARE(one(u"SELECT count(*) FROM yoyaku"_s).toInt(), 0);
        // The lend writes "A" to A1 of Reg row 1; lendWithoutUserOrList checks that A1 stays empty
        // when nothing is lent.
        QCOMPARE(one(u"SELECT A1 FROM Reg WHERE ID = 1"_s).toString(), u"A"_s);
        QCOMPARE(c.confirmations, QStringList{u"貸出確認　\n返却日は2025/05/30です。"_s});
        QCOMPARE(c.confirmColour, QColor(128, 255, 128));
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        // Ready for the next user.
        QVERIFY(f.Edit3->text().isEmpty());
        QVERIFY(f.Edit6->text().isEmpty());
        QVERIFY(f.Edit3->hasFocus());
        QCOMPARE(c.listed(), QString());
        // Query2 is expected closed once the lend has finished and the screen is reset.
        QVERIFY(!f.Query2->isActive());
    }

    void lendAndCancelCommands_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("lends");
        QTest::newRow("F1") << u"F1"_s << true;
        QTest::newRow("ACTION") << u"ACTION"_s << true;
        QTest::newRow("action in small letters") << u"action"_s << true;
        QTest::newRow("button 貸出実行") << u"Button1"_s << true;
        QTest::newRow("F2") << u"F2"_s << false;
        QTest::newRow("CANCEL") << u"CANCEL"_s << false;
        QTest::newRow("button 取消") << u"Button2"_s << false;
    }
    void lendAndCancelCommands()
    {
        QFETCH(QString, how);
        QFETCH(bool, lends);
        Counter c;
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        c.user(u"000001"_s);
        c.book(u"42"_s);
        // F1 and F2 are keys on the book field, the buttons are found by object name, and the
        // words are scanned into the book field like a barcode.
        if (how == u"F1"_s)
            QTest::keyClick(f.Edit4, Qt::Key_F1);
        else if (how == u"F2"_s)
            QTest::keyClick(f.Edit4, Qt::Key_F2);
        else if (how.startsWith(u"Button"_s))
            QTest::mouseClick(f.findChild<QPushButton *>(how), Qt::LeftButton);
        else
            c.book(how);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), lends ? 1 : 0);
        QCOMPARE(one(u"SELECT kashidashiF FROM Book WHERE BOOK_ID = 42"_s).toInt(), lends ? 1 : 0);
        // Only the cancelling commands show a message; a lend with confirmation off shows nothing.
        QCOMPARE(c.fx.dialogs.texts(), lends ? QStringList() : QStringList{u"貸出をキャンセルしました。"_s});
        QVERIFY(c.confirmations.isEmpty());
        QVERIFY(f.Edit3->text().isEmpty());
        QVERIFY(f.Edit4->text().isEmpty());
        QVERIFY(f.Edit3->hasFocus());
        QCOMPARE(c.listed(), QString());
    }

    void lendWithoutUserOrList()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        c.user(u"1234"_s); // shown, found nowhere: a book scan passes the user test
        CounterScreen::click(f.Edit4);
        c.book(u"42"_s);
        QCOMPARE(c.listed(), u"42"_s);
        // The list holds a copy but the user is unknown, so F1 is expected to ask for a user
        // number and not to lend.
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        QCOMPARE(c.fx.dialogs.lastText(), u"利用者番号を入れてエンターキーを押して下さい。"_s);
        CounterScreen::click(f.Edit3); // entering the user field drops the list
        c.user(u"000001"_s);
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        QCOMPARE(c.fx.dialogs.lastText(), u"貸出図書のリストがありません。"_s);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 0);
        // ifnull makes a NULL A1 and an empty one compare alike, both as an empty string.
        QCOMPARE(one(u"SELECT ifnull(A1, '') FROM Reg WHERE ID = 1"_s).toString(), QString());
    }

    // Codes scanned one at a time into the field that awaits them, though they are meant for the
    // other: a user's card where a book is awaited is the next user (the books after it are hers),
    // a copy where a user is awaited is a book with no user. "F1" is the key.
    void codesInTheOtherField_data()
    {
        // codes are fed in order, and told holds every message shown, in order.
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("told");
        const QString switched = u"図書番号の欄で利用者カードを読み取りました。利用者を「000002 いとう」に切り替えます。"_s;
        const QString noUser = u"利用者がいないので、この処理は出来ません。"_s;
        // After F1 with nothing listed, focus is expected to stay in the book field, so the next
        // card is scanned there and switches the user.
        QTest::newRow("next card after a refused lend")
            << QStringList{u"000001"_s, u"F1"_s, u"000002"_s, u"42"_s, u"F1"_s}
            << QStringList{u"貸出図書のリストがありません。"_s, switched};
        // Copy 7, listed for the first user, is not lent: kashibo ends with only 42 for user
        // 000002.
        QTest::newRow("next card with books listed")
            << QStringList{u"000001"_s, u"7"_s, u"10102"_s, u"42"_s, u"F1"_s}
            << QStringList{switched + u"\n前の利用者の図書リストの本は貸出していません。"_s};
        QTest::newRow("13-digit card") << QStringList{u"000001"_s, u"2000000000002"_s, u"42"_s, u"F1"_s}
                                       << QStringList{switched};
        // Scans made while no user is known are refused: the two copies each give the no-user
        // message, and only the later card and copy 42 lend.
        QTest::newRow("copies after an unknown card")
            << QStringList{u"199999"_s, u"0000042"_s, u"7"_s, u"F1"_s, u"10102"_s, u"42"_s, u"F1"_s}
            << QStringList{u"該当する人はいません。"_s, noUser, noUser};
    }
    void codesInTheOtherField()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, told);
        Counter c;
        // A limit of 5 lets user 000002, who holds 4, borrow the one copy each row lends.
        DM->SetHeadValue(u"kashisuu"_s, 5);
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        for (const QString &code : codes) {
            // Each code goes to whatever widget has focus at that moment, so the route a code
            // takes depends on the focus moves the window makes after the code before it.
            QWidget *w = QApplication::focusWidget();
            if (code == u"F1"_s) {
                QTest::keyClick(w, Qt::Key_F1);
                continue;
            }
            QTest::keyClicks(w, code);
            QTest::keyClick(w, Qt::Key_Return);
        }
        // QTRY_COMPARE waits until copiesOnLoan reports the expected text.
        QTRY_COMPARE(copiesOnLoan(), u"42 / 42"_s);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || NAME_ID, ' ') FROM kashibo"_s).toString(), u"42:000002"_s);
        QCOMPARE(c.fx.dialogs.messages(), told);
    }

    void copyReservedFirstByAnother_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("貸出する") << 1;
        QTest::newRow("closed") << int(QDialog::Rejected);
    }
    void copyReservedFirstByAnother()
    {
        QFETCH(int, answer);
        Counter c;
        addBook(43, u"ふたつめのほん"_s, kIsbn);
        // Another user reserved the title first, on another copy; the borrower came later.
        addReservation(43, 1, u"000002"_s, kIsbn, QDateTime(kToday.addDays(-5), QTime(9, 0)));
        addReservation(42, 1, u"000001"_s, kIsbn, QDateTime(kToday.addDays(-1), QTime(9, 0)));
        bool lendShown = false;
        int rows = 0;
        // The handler records what the dialog offers and answers it without a user: 1 takes the
        // path expected to lend, Rejected takes the path expected to refuse.
        c.fx.dialogs.onModal(u"TFgyoumu1_W2"_s, [&](QDialog *d) {
            auto *w = static_cast<TFgyoumu1_W2 *>(d);
            lendShown = w->Button1->isVisible();
            rows = w->LibxGrid1->model()->rowCount();
            return answer;
        });
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        c.user(u"000001"_s);
        c.book(u"42"_s);
        QCOMPARE(c.fx.dialogs.modalsShown, QStringList{u"TFgyoumu1_W2"_s});
        QVERIFY(lendShown);
        // Both reservations of the title are expected in the dialog's grid, not only the one for
        // copy 42.
        QCOMPARE(rows, 2);
        if (answer != 1) {
            QCOMPARE(c.listed(), QString());
            // A refused copy stays in the book field unlisted, so it can be scanned again.
            QCOMPARE(f.Edit4->text(), u"42"_s);
            return;
        }
        QCOMPARE(c.listed(), u"42"_s);
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        // The borrower's reservation of the title is gone; the other user's stays.
        QCOMPARE(one(u"SELECT group_concat(Book_ID || ':' || Name_ID) FROM yoyaku"_s).toString(), u"43:000002"_s);
    }

    void reservedFlagAfterTheLend_data()
    {
        QTest::addColumn<QString>("reserver");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("flags");
        // Copy 42 is the only one of three copies of its title marked reserved: the lend clears the
        // title's marks, then marks the lent copy again while a reservation of it remains.
        QTest::newRow("the borrower's reservation") << u"000001"_s << 0 << u"42:0 43:0 44:0"_s;
        // The answer column doubles as the expected number of TFgyoumu1_W2 pop-ups: none for the
        // borrower's own reservation, one for another user's.
        QTest::newRow("another user's reservation") << u"000002"_s << 1 << u"42:1 43:0 44:0"_s;
    }
    void reservedFlagAfterTheLend()
    {
        QFETCH(QString, reserver);
        QFETCH(int, answer);
        QFETCH(QString, flags);
        Counter c;
        // Copy 7 is deleted so that the Book table holds only the three copies of one title when
        // the flags are read.
        DM->FDConnectionMain.exec(u"DELETE FROM Book WHERE BOOK_ID = 7"_s);
        addBook(43, u"ふたつめのほん"_s, kIsbn);
        addBook(44, u"ふたつめのほん"_s, kIsbn);
        // The reservation is made with an empty ISBN.
        addReservation(42, 1, reserver, QString(), QDateTime(kToday.addDays(-2), QTime(9, 0)));
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID = 42"_s);
        // The handler always answers 1, so both rows go on to lend.
        c.fx.dialogs.onModal(u"TFgyoumu1_W2"_s, [](QDialog *) { return 1; });
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        c.book(u"42"_s);
        QCOMPARE(c.fx.dialogs.modalsShown.count(u"TFgyoumu1_W2"_s), answer);
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || yoyakuF, ' ') FROM Book"_s).toString(), flags);
    }

    void emptyCountCountsAsZero()
    {
        Counter c;
        // A NULL stored count must act as zero for both the on-loan figure and the update after
        // the lend.
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = NULL WHERE NAME_ID = '000001'"_s);
        DM->SetHeadValue(u"kashisuu"_s, 1);
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        QCOMPARE(f.onLoan(), 0);
        c.book(u"42"_s);
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 1);
        QCOMPARE(c.count(u"000001"_s).toInt(), 1);
        // The loan limit of 1 now stops the user.
        c.user(u"000001"_s);
        c.book(u"7"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"貸出数がオーバーしています。"_s});
    }

    void lockedDatabaseLendsNothingAndCanBeRepeated()
    {
        Counter c;
        // A busy timeout of 100 ms makes the blocked write fail quickly instead of waiting.
        DM->FDConnectionMain.setBusyTimeout(100);
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        c.book(u"42"_s);
        c.book(u"7"_s);
        Db::Connection other(u"another PC"_s);
        other.setDatabase(c.fx.mainPath());
        // A second connection to the main file holds an open transaction while F1 is pressed.
        other.begin();
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kLendFailed});
        // After the failure the user, the list and the on-loan figure are all kept, so the
        // librarian can press F1 again.
        QCOMPARE(f.Edit3->text(), u"000001"_s);
        QCOMPARE(c.listed(), u"7 42"_s);
        QCOMPARE(f.onLoan(), 2);
        other.rollback();
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 0);

        QTest::keyClick(f.Edit4, Qt::Key_F1);
        // group_concat with no separator joins with commas, hence "7,42".
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM kashibo"_s).toString(), u"7,42"_s);
        QCOMPARE(c.count(u"000001"_s).toInt(), 2);
        // The successful retry adds no message, so the only text is still the earlier failure.
        QCOMPARE(c.fx.dialogs.texts(), QStringList{kLendFailed});
    }

    void failureInsideTheLendRollsEverythingBack()
    {
        Counter c;
        addReservation(42, 1, u"000001"_s, kIsbn, QDateTime(kToday.addDays(-3), QTime(9, 0)));
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID = 42"_s);
        // The trigger aborts only the kashibo insert for copy 42, after copy 7 may already have
        // been written in the same lend.
        DM->FDConnectionMain.exec(u"CREATE TRIGGER refuse BEFORE INSERT ON kashibo WHEN NEW.BOOK_ID = 42"
                                  " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        c.book(u"7"_s);
        c.book(u"42"_s);
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        // Not another PC's lock: told by its cause, SQLite's text as the detail.
        QCOMPARE(c.fx.dialogs.texts().size(), 1);
        QVERIFY2(c.fx.dialogs.texts().constFirst() != kLendFailed
                     && c.fx.dialogs.texts().constFirst().endsWith(u"詳細: disk I/O error"_s),
                 qPrintable(c.fx.dialogs.texts().constFirst()));
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 0);
        // Every change is undone: copy 7 is not marked lent, copy 42 keeps its reserved flag, and
        // the count and the reservation are kept.
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || kashidashiF || yoyakuF, ' ') FROM Book"_s).toString(),
                 u"7:00 42:01"_s);
        QCOMPARE(c.count(u"000001"_s).toInt(), 0);
        QCOMPARE(one(u"SELECT count(*) FROM yoyaku"_s).toInt(), 1);
        QCOMPARE(c.listed(), u"7 42"_s);
        QVERIFY(c.confirmations.isEmpty());
    }

    void listedCopyVanished()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        c.book(u"7"_s);
        c.book(u"42"_s);
        // The copy is removed after it was listed, so it is found missing only during the lend.
        DM->FDConnectionMain.exec(u"DELETE FROM Book WHERE BOOK_ID = 42"_s);
        QTest::keyClick(f.Edit4, Qt::Key_F1);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"図書データが見つからないので貸出処理が出来ません。"_s});
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 0);
        // Copy 7 is not lent either: the missing copy stops the whole lend before anything is
        // written.
        QCOMPARE(one(u"SELECT kashidashiF FROM Book WHERE BOOK_ID = 7"_s).toInt(), 0);
        QCOMPARE(f.Edit3->text(), u"000001"_s);
        QCOMPARE(c.listed(), u"7 42"_s);
    }

    // The pending list is the window's own: another program holding the local file does not stop
    // the user look-up; another PC holding the main file does, in the counter's words.
    void userLookUpWhileAFileIsLocked_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");
        QTest::newRow("local file") << true << QString() << u"あおき"_s;
        QTest::newRow("main file") << false << u"現在、他の場所で貸出処理をしていますので、お待ちください。"_s << QString();
    }
    void userLookUpWhileAFileIsLocked()
    {
        QFETCH(bool, local);
        QFETCH(QString, message);
        QFETCH(QString, name);
        Counter c;
        TFgyoumu1 &f = c.open();
        DM->FDConnectionHM.setBusyTimeout(100);
        DM->FDConnectionMain.setBusyTimeout(100);
        // The other connection takes an exclusive lock for the duration of the user scan only; it
        // is rolled back before the checks.
        Db::Connection other(u"other program"_s);
        other.setDatabase(local ? c.fx.hmPath() : c.fx.mainPath());
        other.exec(u"BEGIN EXCLUSIVE"_s);
        c.user(u"000001"_s);
        other.exec(u"ROLLBACK"_s);
        // In the "local file" row the look-up is expected to succeed silently.
        QCOMPARE(c.fx.dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(f.Edit6->text(), name);
    }

    void enteringTheUserFieldDropsTheList()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        c.user(u"000001"_s);
        c.book(u"42"_s);
        QCOMPARE(c.listed(), u"42"_s);
        // A real mouse click is used, so the test exercises entering the field and not only focus
        // set from code.
        QTest::mouseClick(f.Edit3, Qt::LeftButton);
        QVERIFY(f.Edit3->hasFocus());
        QVERIFY(f.Edit3->text().isEmpty());
        QCOMPARE(c.listed(), QString());
    }

    void noOtherTabWhileAUserIsEntered()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        f.PageControl1->setTabEnabled(TFgyoumu1::ReturnPage, true); // as it will be once built
        c.user(u"000001"_s);
        // The switch is expected to be refused with a message, and to put focus back in the book
        // field with the user kept.
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        QCOMPARE(c.fx.dialogs.texts(),
                 QStringList{u"現在貸出処理を行っていますので、他の処理を行うことは出来ません。"_s});
        QCOMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::LendPage));
        QVERIFY(f.Edit4->hasFocus());
        QCOMPARE(f.Edit3->text(), u"000001"_s);

        QTest::mouseClick(f.Edit3, Qt::LeftButton); // empties the user field
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        QCOMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::ReturnPage));
        // Button3 is expected only on the lend tab and Button4 only on the return tab, so each
        // switch changes which one is shown.
        QVERIFY(f.Button3->isHidden());
        QVERIFY(!f.Button4->isHidden());
        f.PageControl1->setCurrentIndex(TFgyoumu1::LendPage);
        QVERIFY(!f.Button3->isHidden());
        QVERIFY(f.Button4->isHidden());
        QVERIFY(f.Edit3->hasFocus());

        c.user(u"RETURN"_s); // the control barcode switches to the return tab
        QCOMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::ReturnPage));
        QVERIFY(f.Edit3->text().isEmpty());
        // The count stays at 1, so the control barcode adds no message of its own.
        QCOMPARE(c.fx.dialogs.texts().size(), 1);
    }

    void nameSearchEntersTheChosenUser()
    {
        Counter c;
        addUser(u"000003"_s, u"10103"_s, u"あおやま"_s);
        QStringList hits, heads;
        c.fx.dialogs.onModal(u"TName_Search"_s, [&](QDialog *d) {
            auto *s = static_cast<TName_Search *>(d);
            // "x" is typed first and then replaced by the part of the name, so a key event reaches
            // the field before the set text.
            QTest::keyClicks(s->Edit1, u"x"_s);
            s->Edit1->setText(u"あお"_s); // a part of the name, as the input method gives it
            QTest::keyClick(s->Edit1, Qt::Key_Return);
            QAbstractItemModel *m = s->DBGrid1->model();
            for (int col = 0; col < m->columnCount(); ++col)
                heads << m->headerData(col, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r)
                hits << m->index(r, 0).data().toString() + u' ' + m->index(r, 1).data().toString();
            // The second hit is chosen, so the test can tell the chosen row from the first one.
            s->DBGrid1->setCurrentIndex(m->index(1, 0));
            s->findChild<QPushButton *>(u"Button1"_s)->click();
            // The dialog's own result is returned after Button1 closes it, so the window sees
            // whatever that button set.
            return s->result();
        });
        TFgyoumu1 &f = c.open();
        QTest::mouseClick(f.Button7, Qt::LeftButton);
        QCOMPARE(heads, (QStringList{u"利用者番号"_s, u"利用者名"_s, u"電話"_s}));
        QCOMPARE(hits, (QStringList{u"000001 あおき"_s, u"000003 あおやま"_s}));
        QCOMPARE(f.Edit3->text(), u"000003"_s);
        QCOMPARE(f.Edit6->text(), u"あおやま"_s);
        QVERIFY(f.Edit4->hasFocus());

        // Shown again, the dialog starts without the last hits: OK then chooses nobody.
        c.fx.dialogs.onModal(u"TName_Search"_s, [](QDialog *d) {
            // The answer is accepted only if the grid starts empty; with no row chosen, the user
            // field is expected to end empty.
            return d->findChild<DataGrid *>()->model()->rowCount() == 0 ? 1 : 0;
        });
        QTest::mouseClick(f.Button7, Qt::LeftButton);
        QVERIFY(f.Edit3->text().isEmpty());
    }
};

LBX_TEST(TestCounterLending);
#include "TestCounterLending.moc"
