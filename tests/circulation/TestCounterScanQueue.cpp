// The order in which the counter runs the scans its boxes kept: one by one from the event loop
// once the box has gone, in the order scanned, with a scan into the field meanwhile behind them.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "OverScript.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"

#include <QQueue>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kNotOnLoan = u"この図書は貸出中のものではありません。"_s;

// The scripted dialogs, with the codes scanned into each of the counter's boxes in turn.
class ScannedIntoBoxes : public OverScript
{
public:
    explicit ScannedIntoBoxes(ScriptedDialogs &script) : OverScript(script) {}

    QQueue<QStringList> scans; // for the next boxes, in turn

    QStringList messageHoldingScans(QWidget *p, Kind kind, const QString &t, const QString &c) override
    {
        m_script.messageHoldingScans(p, kind, t, c);
        return scans.isEmpty() ? QStringList() : scans.dequeue();
    }
};

void scanned(const QString &text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

class TestCounterScanQueue : public QObject
{
    Q_OBJECT
private slots:
    // Two copies scanned into the box of a copy not on loan, and a third scanned into the return
    // field before they ran: returned in the order scanned.
    void scanIntoTheFieldWaitsBehindTheHeldOnes()
    {
        CounterScreen c(kToday);
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 3);
        for (int id : {101, 102, 103, 999})
            addBook(id, u"本%1"_s.arg(id));
        for (int id : {101, 102, 103})
            addLoan(id, u"000001"_s, kToday.addDays(-14), kToday);
        TFgyoumu1 &f = c.open();
        QStringList returned; // the copy each confirmation shows, in turn
        c.fx.dialogs.onModal(u"Tkakunin"_s, [&](QDialog *) {
            returned << f.Edit16->text();
            return int(QDialog::Accepted);
        });
        ScannedIntoBoxes boxes(c.fx.dialogs);
        boxes.scans.enqueue({u"101"_s, u"102"_s});
        scanned(u"RETURN"_s);
        scanned(u"999"_s);
        // The box has gone; the codes it kept have not run yet.
        QCOMPARE(returned, QStringList());
        scanned(u"103"_s);
        QCOMPARE(returned, QStringList());
        QTRY_COMPARE(returned, (QStringList{u"0000101"_s, u"0000102"_s, u"0000103"_s}));
        QCOMPARE(c.fx.dialogs.messages(), QStringList{kNotOnLoan});
        QCOMPARE(one(u"SELECT count(*) FROM kashibo WHERE kashiFlg = '1'"_s).toInt(), 0);
    }

    // Codes kept by a box while the librarian turns to the status tab: they were scanned for
    // returns and run as returns first; the tab changes once they have.
    void heldCodesRunBeforeTheTabChanges()
    {
        CounterScreen c(kToday);
        addBook(999, u"本"_s);
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        ScannedIntoBoxes boxes(c.fx.dialogs);
        boxes.scans.enqueue({u"101"_s, u"102"_s});
        scanned(u"999"_s);
        f.PageControl1->setCurrentIndex(TFgyoumu1::StatusPage);
        QCOMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::ReturnPage));
        QTRY_COMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::StatusPage));
        QCOMPARE(c.fx.dialogs.messages(), QStringList(3, u"この図書は貸出中のものではありません。"_s));
    }

    // A pile of 500 copies, each scanned into the box of the copy before it: every box is shown, one
    // after the other from the event loop, none from inside the call of the one before.
    void pileOf500DoesNotNest()
    {
        CounterScreen c(kToday);
        {
            Db::Transaction tr(DM->FDConnectionMain);
            for (int id = 2000; id <= 2499; ++id)
                addBook(id, u"ほん"_s);
            tr.commit();
        }
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        ScannedIntoBoxes boxes(c.fx.dialogs);
        for (int id = 2001; id <= 2499; ++id)
            boxes.scans.enqueue({QString::number(id)});
        scanned(u"2000"_s);
        QCOMPARE(c.fx.dialogs.messages().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(c.fx.dialogs.messages().size(), 500, 60000);
        QCOMPARE(c.fx.dialogs.messages(), QStringList(500, kNotOnLoan));
        QVERIFY(f.Edit5->text().isEmpty());
    }
};

LBX_TEST(TestCounterScanQueue);
#include "TestCounterScanQueue.moc"
