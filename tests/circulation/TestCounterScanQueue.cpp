// The order in which the counter runs the scans its boxes kept: one by one from the event loop
// once the box has gone, in the order scanned, with a scan into the field meanwhile behind them.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "ModalBoxes.h"
#include "OverScript.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"
#include "platform/HeldScans.h"

#include <QQueue>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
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

    // A click on a choice of the return tab while codes kept by a box still wait: the codes run
    // as they were scanned, and the click applies to the code scanned after it.
    void clickWhileCodesWait_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("records"); // copy:returned (R) or still on loan (L); cancelled ones are gone
        QTest::addColumn<int>("confirmations");
        QTest::newRow("貸出取消") << u"RadioGroup2_1"_s << u"101:R 102:R"_s << 3;
        QTest::newRow("返却確認の表示 なし") << u"RadioGroup7_1"_s << u"101:R 102:R 103:R"_s << 2;
    }
    void clickWhileCodesWait()
    {
        QFETCH(QString, clicked);
        QFETCH(QString, records);
        QFETCH(int, confirmations);
        CounterScreen c(kToday);
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 3);
        for (int id : {101, 102, 103, 999})
            addBook(id, u"本%1"_s.arg(id));
        for (int id : {101, 102, 103})
            addLoan(id, u"000001"_s, kToday.addDays(-14), kToday);
        TFgyoumu1 &f = c.open();
        f.setConfirmReturn(true);
        ScannedIntoBoxes boxes(c.fx.dialogs);
        boxes.scans.enqueue({u"101"_s, u"102"_s});
        scanned(u"RETURN"_s);
        scanned(u"999"_s);
        // The two codes have not run yet: the click comes before them, the scan of 103 after.
        QTest::mouseClick(f.findChild<QRadioButton *>(clicked), Qt::LeftButton);
        scanned(u"103"_s);
        QTRY_COMPARE(one(u"SELECT count(*) FROM kashibo WHERE kashiFlg = '1'"_s).toInt(), 0);
        QTRY_VERIFY(!f.property(ScanKeeper::kWaitingProperty).toInt());
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || CASE WHEN kashiFlg = '1' THEN 'L' ELSE 'R' END, ' ')"
                     " FROM (SELECT * FROM kashibo ORDER BY BOOK_ID)"_s)
                     .toString(),
                 records);
        QCOMPARE(c.confirmations.size(), confirmations);
        QCOMPARE(c.fx.dialogs.messages(), QStringList{kNotOnLoan});
    }

    // A code scanned into the question of 予約削除 is kept by it, and its note says what becomes of
    // it: run once the question has gone where the status tab shows a search field, else told.
    void codesScannedIntoTheDeleteQuestion_data()
    {
        QTest::addColumn<QString>("search"); // the search chosen before, if any
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("told");
        QTest::newRow("図書で検索") << u"RadioGroup3_1"_s << ScanKeeper::waitingText(1)
                                    << u"この図書は予約者がいません"_s;
        QTest::newRow("no search") << QString()
                                   << u"読み取ったコードが 1 件あります。この画面では処理できないため、閉じた後に"
                                      "お知らせします。"_s
                                   << u"読み取ったコードは、読み取る欄が表示されていないため処理しませんでした。"
                                      "もう一度読み取ってください。\n\n777"_s;
    }
    void codesScannedIntoTheDeleteQuestion()
    {
        QFETCH(QString, search);
        QFETCH(QString, note);
        QFETCH(QString, told);
        CounterScreen c(kToday);
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 0);
        addBook(100, u"本"_s);
        addReservation(100, 1, u"000001"_s, QString(), QDateTime(kToday, QTime(9, 0)));
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(TFgyoumu1::StatusPage);
        if (!search.isEmpty())
            QTest::mouseClick(f.findChild<QRadioButton *>(search), Qt::LeftButton);
        ModalBoxes boxes(c.fx.dialogs);
        boxes.leaveBoxesOpen();
        const QString question = u"ポインタ行の貸出予約を解消してもいいですか。"_s;
        // The librarian: scans 777 into the question, reads its note and answers いいえ; closes
        // any other box with OK, and a question that came up as a window of its own unanswered.
        QString noteSeen = u"no question in the counter"_s;
        QTimer librarian;
        QObject::connect(&librarian, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<HoldingMessageBox *>(boxInWindow(&f))) {
                if (box->text() != question) {
                    box->okButton()->click();
                } else if (box->waitingNote().isEmpty()) {
                    QTest::keyClicks(QApplication::focusWidget(), u"777"_s);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                } else {
                    noteSeen = box->waitingNote();
                    box->noButton()->click();
                }
            } else if (QWidget *w = QApplication::activeModalWidget(); w && w != &f) {
                static_cast<QDialog *>(w)->reject();
            }
        });
        librarian.start(20);
        QTest::mouseClick(f.Button5, Qt::LeftButton);
        QTRY_COMPARE(c.fx.dialogs.messages(), (QStringList{question, told}));
        QCOMPARE(noteSeen, note);
        QCOMPARE(one(u"SELECT count(*) FROM yoyaku"_s).toInt(), 1);
    }

    // Codes scanned on the status tab with no search chosen, no box up: told, none dropped.
    void codesWhereNoFieldTakesThem()
    {
        CounterScreen c(kToday);
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(TFgyoumu1::StatusPage);
        for (const QString &code : {u"1000777"_s, u"1000778"_s}) {
            QTest::keyClicks(f.XDBGrid1, code);
            QTest::keyClick(f.XDBGrid1, Qt::Key_Return);
        }
        QTRY_COMPARE(c.fx.dialogs.messages(),
                     QStringList{u"読み取ったコードは、読み取る欄が表示されていないため処理しませんでした。"
                                 "もう一度読み取ってください。\n\n1000777\n1000778"_s});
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
