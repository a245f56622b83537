// The counter used with a scanner alone: every scan lands in the field that has the focus, on top
// of whatever that field still shows from the scan before, and must replace it.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"

#include <QDateEdit>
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
