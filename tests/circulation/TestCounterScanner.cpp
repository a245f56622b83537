// The counter used with a scanner alone: every scan lands in the field that has the focus, on top
// of whatever that field still shows from the scan before, and must replace it.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QDateTime kAt(QDate(2025, 5, 1), QTime(9, 0));

struct Counter : CounterScreen
{
    Counter() : CounterScreen(kToday)
    {
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 0);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s, 0);
        for (int id : {100, 101, 102, 110})
            addBook(id, u"本%1"_s.arg(id));
    }
    // The next scan, into whatever has the focus.
    static void scanned(const QString &text)
    {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    }
    static QString reservations()
    {
        return one(u"SELECT group_concat(v, ' ') FROM (SELECT Book_ID || ':' || Name_ID AS v FROM yoyaku"
                   " ORDER BY Book_ID, yoyaku_No)"_s)
            .toString();
    }
    // The copies on loan as the file holds them: open lending records and the copies' flags.
    static QString onLoan()
    {
        return one(u"SELECT group_concat(v, ' ') FROM (SELECT BOOK_ID || ':' || NAME_ID AS v FROM kashibo"
                   " WHERE kashiFlg = '1' ORDER BY BOOK_ID)"_s)
                   .toString()
            + u" / "_s
            + one(u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM Book WHERE kashidashiF = 1"
                  " ORDER BY BOOK_ID)"_s)
                  .toString();
    }
    // A copy lent to a user two weeks ago.
    static void lent(qint64 bookId, const QString &nameId)
    {
        addLoan(bookId, nameId, kToday.addDays(-14), kToday);
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = mihenkyakuSU + 1 WHERE NAME_ID = ?"_s, {nameId});
    }
};

} // namespace

class TestCounterScanner : public QObject
{
    Q_OBJECT
private slots:
    void userCopiesAndTheLendCommand()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        Counter::scanned(u"000001"_s);
        Counter::scanned(u"100"_s);
        Counter::scanned(u"101"_s);
        Counter::scanned(u"ACTION"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || NAME_ID, ' ') FROM kashibo"_s).toString(),
                 u"100:000001 101:000001"_s);
        // The next borrower at once.
        Counter::scanned(u"000002"_s);
        QCOMPARE(f.Edit6->text(), u"いとう"_s);
        Counter::scanned(u"102"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(one(u"SELECT NAME_ID FROM kashibo WHERE BOOK_ID = 102"_s).toString(), u"000002"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
    }

    void reservationTabTwiceInARow()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReservePage);
        Counter::scanned(u"100"_s);
        QCOMPARE(f.Edit11->text(), u"0000100"_s);
        Counter::scanned(u"000001"_s);
        // The book field holds "0000100" again, with the focus: the next copy replaces it.
        QCOMPARE(QApplication::focusWidget(), f.Edit11);
        Counter::scanned(u"101"_s);
        QCOMPARE(f.Edit11->text(), u"0000101"_s);
        QCOMPARE(f.Edit15->text(), u"本101"_s);
        Counter::scanned(u"000002"_s);
        QCOMPARE(c.fx.dialogs.texts(), (QStringList{u"予約が完了しました。"_s, u"予約が完了しました。"_s}));
        QCOMPARE(Counter::reservations(), u"100:000001 101:000002"_s);
    }

    void popUpDeclinedThenTheNextScan()
    {
        Counter c;
        addReservation(110, 1, u"000002"_s, QString(), kAt);
        c.fx.dialogs.onModal(u"TFgyoumu1_W2"_s, [](QDialog *) { return int(QDialog::Rejected); });
        TFgyoumu1 &f = c.open();
        Counter::scanned(u"000001"_s);
        Counter::scanned(u"110"_s);
        QCOMPARE(c.fx.dialogs.modalsShown, QStringList{u"TFgyoumu1_W2"_s});
        QCOMPARE(f.Edit4->text(), u"110"_s); // kept, as declined
        Counter::scanned(u"102"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(c.listed(), u"102"_s);
        QVERIFY(f.Edit4->text().isEmpty());
    }

    // A queue at the return: the next copy is scanned while the confirmation of the one before is
    // still open. Its Enter closes the box, and the copy is returned all the same.
    void nextCopyScannedWhileTheReturnIsConfirmed()
    {
        Counter c;
        Counter::lent(100, u"000001"_s);
        Counter::lent(101, u"000001"_s);
        TFgyoumu1 &f = c.open();
        Counter::scanned(u"RETURN"_s);
        QCOMPARE(QApplication::focusWidget(), f.Edit5);
        c.scanWhileConfirming({u"101"_s});
        Counter::scanned(u"100"_s);

        // The scan kept by the box runs once the box has gone.
        QTRY_COMPARE(Counter::onLoan(), u" / "_s);
        QCOMPARE(c.boxes->boxesWithoutFocus, 0);
        QCOMPARE(c.confirmations, (QStringList{u"返却が正常に出来ました。"_s, u"返却が正常に出来ました。"_s}));
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || henkyakubi, ' ') FROM kashibo"_s).toString(),
                 u"100:2025-05-20 101:2025-05-20"_s);
        QCOMPARE(one(u"SELECT mihenkyakuSU FROM Name WHERE NAME_ID = '000001'"_s).toInt(), 0);
        QCOMPARE(f.Edit16->text(), u"0000101"_s);
        QCOMPARE(f.Edit9->text(), u"本101"_s);
        QCOMPARE(f.Edit2->text(), u"あおき"_s);
        QCOMPARE(f.DBGrid4->model()->rowCount(), 0);
        // Ready for the scan after it.
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit5);
        QVERIFY(f.Edit5->text().isEmpty());
    }

    // The next pupil's card is scanned while the lend to the one before is confirmed.
    void nextUserScannedWhileTheLendIsConfirmed()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        c.scanWhileConfirming({u"000002"_s});
        Counter::scanned(u"000001"_s);
        Counter::scanned(u"100"_s);
        Counter::scanned(u"ACTION"_s);

        QTRY_COMPARE(f.Edit6->text(), u"いとう"_s);
        QCOMPARE(c.boxes->boxesWithoutFocus, 0);
        const QString lentUntil = u"貸出確認　\n返却日は"_s + f.DateEdit2->date().toString(u"yyyy/MM/dd"_s) + u"です。"_s;
        QCOMPARE(c.confirmations, QStringList{lentUntil});
        QCOMPARE(f.Edit3->text(), u"000002"_s);
        QCOMPARE(f.Edit6->text(), u"いとう"_s);
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit4);
        Counter::scanned(u"101"_s);
        QCOMPARE(c.listed(), u"101"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);

        QCOMPARE(c.confirmations, (QStringList{lentUntil, lentUntil}));
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(Counter::onLoan(), u"100:000001 101:000002 / 100 101"_s);
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit3);
        QVERIFY(f.Edit3->text().isEmpty());
    }

    // 標準 / 全画面 clicked with the mouse, then the next scan: it lands in the field the tab
    // waits on, not on the choice the click took the focus to.
    void scanAfterTheWindowModeIsClicked_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("before"); // scans on that tab before the click
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("seen");
        QTest::newRow("lending, no user, full screen")
            << int(TFgyoumu1::LendPage) << QStringList() << 1 << u"000001"_s
            << u"user あおき, listed -, copy -, on loan 110:000002 / 110, reserved -"_s;
        QTest::newRow("lending, user entered, normal")
            << int(TFgyoumu1::LendPage) << QStringList{u"000001"_s} << 0 << u"100"_s
            << u"user あおき, listed 100, copy -, on loan 110:000002 / 110, reserved -"_s;
        QTest::newRow("return, full screen")
            << int(TFgyoumu1::ReturnPage) << QStringList() << 1 << u"110"_s
            << u"user -, listed -, copy -, on loan  / , reserved -"_s;
        QTest::newRow("reservation, normal")
            << int(TFgyoumu1::ReservePage) << QStringList() << 0 << u"101"_s
            << u"user -, listed -, copy 本101, on loan 110:000002 / 110, reserved -"_s;
        QTest::newRow("reservation, a copy shown, full screen")
            << int(TFgyoumu1::ReservePage) << QStringList{u"100"_s} << 1 << u"000002"_s
            << u"user -, listed -, copy 本100, on loan 110:000002 / 110, reserved 100:000002"_s;
    }
    void scanAfterTheWindowModeIsClicked()
    {
        QFETCH(int, page);
        QFETCH(QStringList, before);
        QFETCH(int, mode);
        QFETCH(QString, scan);
        QFETCH(QString, seen);
        Counter c;
        Counter::lent(110, u"000002"_s);
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(page);
        for (const QString &s : std::as_const(before))
            Counter::scanned(s);
        auto *radio = f.findChild<QRadioButton *>(u"RadioGroup9_%1"_s.arg(mode));
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2)); // on its round button
        QTRY_COMPARE(f.isMaximized(), mode == 1);
        Counter::scanned(scan);

        const auto orDash = [](const QString &t) { return t.isEmpty() ? u"-"_s : t; };
        QCOMPARE(u"user %1, listed %2, copy %3, on loan %4, reserved %5"_s.arg(
                     orDash(f.Edit6->text()), orDash(c.listed()), orDash(f.Edit15->text()), Counter::onLoan(),
                     orDash(Counter::reservations())),
                 seen);
        QCOMPARE(f.PageControl1->currentIndex(), page);
    }

    void typedAfterAClickGoesWhereClicked()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        Counter::scanned(u"000001"_s);
        f.Edit4->setText(u"10"_s);
        f.DateEdit1->setFocus(); // elsewhere first
        // A click places the caret at the end of the text: typing extends it.
        QTest::mouseClick(f.Edit4, Qt::LeftButton, {}, QPoint(f.Edit4->width() - 4, f.Edit4->height() / 2));
        QCOMPARE(QApplication::focusWidget(), f.Edit4);
        QVERIFY(!f.Edit4->hasSelectedText());
    }
};

LBX_TEST(TestCounterScanner);
#include "TestCounterScanner.moc"
