// Every box in the counter's window, whoever raised it, under one rule: what is typed while it is
// up goes to it or is kept, nothing kept runs before the last box is answered, and every code kept
// is run or told. A click under a box is done after it as the librarian's own; the name search and
// the date range keep what is plainly a scan. Keys and clicks go through a real X server with a
// window manager (x11.TestCounterBoxRule), at 1 and 8 ms a key. Copies 1000101 to 1000103 have
// copies 101 to 103 beside them, on loan, so that a code cut short shows.
#include "CirculationRows.h"
#include "BoxSteps.h"
#include "CounterScreen.h"
#include "TestRunner.h"
#include "XKeys.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_SetRenge1.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/HeldScans.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kNotOnLoan = u"この図書は貸出中のものではありません。"_s;
const QString kBusy = u"現在、他の場所で貸出処理をしていますので、お待ちください。"_s;
const QString kNotRun = u"画面が閉じられたため、読み取った次のコードは処理していません。もう一度読み取ってください。\n\n"_s;

struct RuleDesk : CounterScreen
{
    XKeys keys;

    RuleDesk() : CounterScreen(kToday)
    {
        addUser(u"100001"_s, u"10101"_s, u"AOKI"_s, 0);
        addUser(u"100002"_s, u"10102"_s, u"ITO"_s, 0);
        addUser(u"100004"_s, u"10104"_s, u"UENO"_s, 0);
        addBook(500, u"本500"_s);
        for (int id : {101, 102, 103}) {
            addBook(id, u"本%1"_s.arg(id));
            addCountedLoan(id, u"100004"_s, kToday.addDays(-14), kToday.addDays(7));
        }
        for (int id : {1000101, 1000102, 1000103})
            addBook(id, u"本%1"_s.arg(id));
        boxes = std::make_unique<ModalBoxes>(fx.dialogs);
        boxes->leaveBoxesOpen();
        // The real windows, left to the keys and clicks.
        for (const QString &form : {u"Tkakunin"_s, u"TName_Search"_s, u"TSetRenge1"_s, u"Report::ReportPreview"_s})
            boxes->runModal(form, [](QDialog *) {});
    }
    static void lent(qint64 bookId, const QString &nameId)
    {
        addCountedLoan(bookId, nameId, kToday.addDays(-14), kToday.addDays(7));
    }
    QDialog *box() const { return f ? boxInWindow(f.get()) : nullptr; }
    bool boxHasTheKeyboard() const
    {
        QDialog *b = box();
        return b && b->isVisible() && b->isAncestorOf(QApplication::focusWidget());
    }
    static QString note(QDialog *box)
    {
        auto *b = qobject_cast<HoldingMessageBox *>(box);
        return b ? b->waitingNote() : QString();
    }
    // Runs the event loop until all that was sent has reached the X server and the counter has
    // had time to handle it.
    void settle(int ms = 300)
    {
        QVERIFY(keys.waitSent());
        QTest::qWait(ms);
    }
    // The librarian, from now on: once the keys have gone, Enter for each message box that comes
    // up in the counter after this one. Driven by a timer, which runs inside the boxes' own loops.
    void answerMessages()
    {
        m_answered = m_shown; // the box up now is answered by the keys sent with it
        m_librarian.callOnTimeout([this] {
            auto *up = qobject_cast<HoldingMessageBox *>(box());
            if (!keys.sent() || !up || !boxHasTheKeyboard() || m_shown == m_answered)
                return;
            m_answered = m_shown;
            keys.send(XKeys::key(u"Return"_s));
        });
        m_librarian.start(50);
    }
    // RETURN scanned: the counter is on the return tab with the keyboard in its field. Else it says
    // whether the code came late (not all its keys reached the counter) or was cut (they did, and
    // the user field shows what was typed into it), and what was told.
    void toReturns(int delay)
    {
        const int before = m_seen.keys;
        keys.send(XKeys::type(u"RETURN\n"_s, delay));
        QVERIFY(keys.waitSent());
        const int sent = 7; // R E T U R N Enter, Shift aside
        const bool arrived = QTest::qWaitFor([&] { return m_seen.keys - before >= sent; }, 30000);
        const bool there = arrived && QTest::qWaitFor([&] { return QApplication::focusWidget() == f->Edit5; }, 30000);
        if (there)
            return;
        QWidget *focus = QApplication::focusWidget();
        const QString state = u"tab %1, keyboard on %2, 利用者番号 「%3」, told: %4"_s.arg(
            QString::number(f->PageControl1->currentIndex()), focus ? focus->objectName() : u"nothing"_s,
            f->Edit3->text(), fx.dialogs.messages().join(u" + "_s));
        QFAIL(qPrintable(arrived ? u"RETURN was cut: all its keys reached the counter, which is left on "_s + state
                                 : u"RETURN came late: %1 of its %2 keys reached the counter in 30 s; "_s.arg(
                                       QString::number(m_seen.keys - before), QString::number(sent)) + state));
    }

private:
    int m_shown = 0;
    int m_answered = 0;
    BoxShows m_shows{m_shown};
    InputSeen m_seen;
    QTimer m_librarian;
};

// A click where the librarian clicks a widget: a choice on its round mark, anything else in its
// middle.
QStringList clickOn(QWidget *widget)
{
    if (!qobject_cast<QRadioButton *>(widget))
        return XKeys::click(widget);
    const QPoint at = widget->mapToGlobal(QPoint(8, widget->height() / 2));
    return {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s};
}

void delays()
{
    QTest::addColumn<int>("delay");
}

} // namespace

class TestCounterBoxRule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QSKIP("needs an X server with a window manager: runs as x11.TestCounterBoxRule");
    }

    // A click under the box that says a copy is not on loan, then the box answered and a copy
    // scanned: the field clicked takes the keyboard (the copy is checked, not returned), the mode
    // clicked is chosen (the copy's loan is cancelled), the button clicked is pressed.
    void clickUnderABox_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("onLoan");
        QTest::addColumn<QString>("records"); // of copy 1000101: its lending records, those returned
        QTest::addColumn<QStringList>("messages");
        const QString checked = u"この本の書名は  本1000101  で、 10101AOKI さんに貸出中です。"_s;
        for (int delay : {1, 8}) {
            QTest::addRow("check field, %d ms", delay)
                << u"Edit20"_s << delay << u"101 102 103 1000101 / 101 102 103 1000101"_s << u"1 0"_s
                << QStringList{kNotOnLoan, checked};
            QTest::addRow("貸出取消, %d ms", delay)
                << u"RadioGroup2_1"_s << delay << u"101 102 103 / 101 102 103"_s << u"0 0"_s
                << QStringList{kNotOnLoan};
            QTest::addRow("返却確認 あり, %d ms", delay)
                << u"RadioGroup7_0"_s << delay << u"101 102 103 / 101 102 103"_s << u"1 1"_s
                << QStringList{kNotOnLoan};
        }
    }
    void clickUnderABox()
    {
        QFETCH(QString, clicked);
        QFETCH(int, delay);
        QFETCH(QString, onLoan);
        QFETCH(QString, records);
        QFETCH(QStringList, messages);
        RuleDesk d;
        RuleDesk::lent(1000101, u"100001"_s);
        TFgyoumu1 &f = d.open();
        f.setConfirmReturn(false);
        d.toReturns(delay);
        if (QTest::currentTestFailed())
            return;
        QWidget *target = f.findChild<QWidget *>(clicked);
        QVERIFY(target);
        bool confirmationAsked = false;
        d.boxes->runModal(u"Tkakunin"_s, [&confirmationAsked](QDialog *dialog) {
            confirmationAsked = true;
            dialog->accept();
        });
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::type(u"500\n"_s, delay)); })
            .waitFor(u"the box"_s, [&] { return d.keys.sent() && d.boxHasTheKeyboard(); })
            .then([&] {
                d.keys.send(clickOn(target) + XKeys::key(u"Return"_s) + XKeys::type(u"1000101\n"_s, delay));
                d.answerMessages();
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done() && d.keys.sent(), 30000);
        QCOMPARE(steps.failure, QString());
        QTRY_COMPARE(d.box(), nullptr);
        QTRY_COMPARE(d.fx.dialogs.messages(), messages);
        QTest::qWait(300);
        QCOMPARE(copiesOnLoan(), onLoan);
        QCOMPARE(one(u"SELECT count(*) || ' ' || count(henkyakubi) FROM kashibo WHERE BOOK_ID = 1000101"_s).toString(),
                 records);
        QCOMPARE(confirmationAsked, clicked == u"RadioGroup7_0"_s);
    }

    // Codes kept by a box and answered run one by one; a fault told over the counter meanwhile
    // (by the last catch, or a list that could not be read) holds the rest until it is answered,
    // and keeps the keyboard. The counter deleted under it tells the codes still kept.
    void faultHoldsTheCodesKept_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("delay");
        for (int delay : {1, 8}) {
            QTest::addRow("last catch, %d ms", delay) << u"last catch"_s << false << delay;
            QTest::addRow("list not read, %d ms", delay) << u"grid"_s << false << delay;
            QTest::addRow("last catch, counter deleted, %d ms", delay) << u"last catch"_s << true << delay;
            QTest::addRow("list not read, counter deleted, %d ms", delay) << u"grid"_s << true << delay;
        }
    }
    void faultHoldsTheCodesKept()
    {
        QFETCH(QString, fault);
        QFETCH(bool, deleted);
        QFETCH(int, delay);
        RuleDesk d;
        for (int id : {1000101, 1000102, 1000103})
            RuleDesk::lent(id, u"100001"_s);
        TFgyoumu1 &f = d.open();
        f.setConfirmReturn(false);
        d.toReturns(delay);
        if (QTest::currentTestFailed())
            return;
        // The first code kept that runs opens the borrower's loans: the fault comes right after.
        bool faulted = false;
        DataSet *loans = f.Query2;
        QPointer<DataGrid> grid = f.DBGrid1;
        QObject::connect(loans, &DataSet::stateChanged, &f, [&] {
            if (faulted || !loans->isActive())
                return;
            faulted = true;
            QTimer::singleShot(0, qApp, [fault, grid] {
                if (fault == u"last catch"_s)
                    throw std::runtime_error("disk I/O error");
                if (grid)
                    emit static_cast<DataSetModel *>(grid->model())->readFailed(u"disk I/O error"_s);
            });
        });
        QTimer reader; // the librarian reads what is told with the counter gone, and closes it
        connect(&reader, &QTimer::timeout, this, [] {
            if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                m->accept();
        });
        reader.start(50);
        QString onLoanAtTheFault, onLoanUnderTheFault;
        bool faultKeptTheKeyboard = false;
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::type(u"500\n"_s, delay)); })
            .waitFor(u"the box"_s, [&] { return d.keys.sent() && d.boxHasTheKeyboard(); })
            .then([&] { d.keys.send(XKeys::type(u"1000101\n1000102\n1000103\n"_s, delay) + XKeys::key(u"Return"_s)); })
            .waitFor(u"the fault"_s, [&] {
                return d.keys.sent() && faulted && d.boxHasTheKeyboard()
                    && d.fx.dialogs.messages().constLast().contains(u"disk I/O error"_s);
            })
            .then([&] { onLoanAtTheFault = copiesOnLoan(); })
            .pause(500)
            .then([&] {
                onLoanUnderTheFault = copiesOnLoan();
                faultKeptTheKeyboard = d.boxHasTheKeyboard();
                if (deleted)
                    d.f.reset();
                else
                    d.keys.send(XKeys::key(u"Return"_s));
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 30000);
        QCOMPARE(steps.failure, QString());
        // The copy whose return raised the fault is back; what was kept after it waits.
        QVERIFY2(onLoanAtTheFault.startsWith(u"101 102 103 1000102 1000103"_s)
                     || onLoanAtTheFault.startsWith(u"101 102 103 1000103"_s),
                 qPrintable(onLoanAtTheFault));
        QCOMPARE(onLoanUnderTheFault, onLoanAtTheFault);
        QVERIFY(faultKeptTheKeyboard);
        if (deleted) {
            const QString kept = onLoanAtTheFault.section(u" / "_s, 0, 0).mid(12);
            QTRY_COMPARE(d.fx.dialogs.messages().size(), 3);
            QCOMPARE(d.fx.dialogs.messages().constLast(), kNotRun + QString(kept).replace(u' ', u'\n'));
            QCOMPARE(copiesOnLoan(), onLoanUnderTheFault);
        } else {
            QTRY_COMPARE(copiesOnLoan(), u"101 102 103 / 101 102 103"_s);
            QCOMPARE(d.fx.dialogs.messages().size(), 2);
        }
    }

    // 閉じる while another program holds the local settings file: the box that says so keeps the
    // code scanned into it and says it runs once the box is closed; it does, then the counter
    // closes.
    void codeScannedIntoTheClosesFailure_data() { delays(); QTest::newRow("1 ms") << 1; QTest::newRow("8 ms") << 8; }
    void codeScannedIntoTheClosesFailure()
    {
        QFETCH(int, delay);
        RuleDesk d;
        RuleDesk::lent(1000101, u"100001"_s);
        TFgyoumu1 &f = d.open();
        f.setConfirmReturn(false);
        d.toReturns(delay);
        if (QTest::currentTestFailed())
            return;
        DM->FDConnectionHM.setBusyTimeout(100);
        Db::Connection other(u"other program"_s);
        other.setDatabase(d.fx.hmPath());
        other.exec(u"BEGIN EXCLUSIVE"_s);
        QString note;
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::click(f.findChild<QWidget *>(u"CloseButton"_s))); })
            .waitFor(u"the failure"_s, [&] { return d.keys.sent() && d.boxHasTheKeyboard(); })
            .then([&] { d.keys.send(XKeys::type(u"1000101\n"_s, delay)); })
            .waitFor(u"the code"_s, [&] { return d.keys.sent(); })
            .pause(300)
            .then([&] {
                note = RuleDesk::note(d.box());
                d.keys.send(XKeys::key(u"Return"_s));
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 30000);
        QCOMPARE(steps.failure, QString());
        QTRY_VERIFY(!f.isVisible());
        other.exec(u"ROLLBACK"_s);
        QCOMPARE(note, ScanKeeper::waitingText(1));
        QCOMPARE(copiesOnLoan(), u"101 102 103 / 101 102 103"_s);
        QCOMPARE(d.fx.dialogs.messages(), QStringList{kBusy});
    }

    // The name search over the counter, user 100002 entered before it: キャンセル chooses nobody;
    // a card or codes scanned into it are kept and run once it has gone, also those scanned the
    // moment it is answered; a name typed by hand is still searched.
    void nameSearch_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("typed");  // into the search, by hand (a name) or scanned, then ...
        QTest::addColumn<QString>("answer"); // Escape, or a click on OK
        QTest::addColumn<QString>("after");  // typed at once after the answer
        QTest::addColumn<QString>("before"); // the user entered before the search
        QTest::addColumn<QString>("records"); // copy:user of the loans made
        for (int delay : {1, 8}) {
            // A name typed by hand, a key every 200 ms; the codes after it at the scanner's pace.
            QTest::addRow("search then キャンセル, %d ms", delay)
                << delay << u"o\n"_s << u"Escape"_s << u"1000101\nACTION\n"_s << u"100002"_s << u"1000101:100002"_s;
            QTest::addRow("search then OK, %d ms", delay)
                << delay << u"ito\n"_s << u"OK"_s << u"1000101\nACTION\n"_s << u"100002"_s << u"1000101:100002"_s;
            QTest::addRow("card scanned, %d ms", delay)
                << delay << u"100001\n"_s << u"Escape"_s << u"1000101\nACTION\n"_s << QString() << u"1000101:100001"_s;
            QTest::addRow("codes at once, %d ms", delay)
                << delay << u"100004\n1000103\nACTION\n"_s << u"Escape"_s << QString() << QString() << u"1000103:100004"_s;
            QTest::addRow("search, OK and codes at once, %d ms", delay)
                << delay << u"aoki\n"_s << u"OK"_s << u"1000102\nACTION\n"_s << QString() << u"1000102:100001"_s;
        }
    }
    void nameSearch()
    {
        QFETCH(int, delay);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        QFETCH(QString, before);
        QFETCH(QString, records);
        const bool name = !typed.at(0).isDigit();
        RuleDesk d;
        TFgyoumu1 &f = d.open();
        f.setConfirmLending(false);
        if (!before.isEmpty()) {
            d.keys.send(XKeys::type(before + u'\n', delay));
            d.settle();
            QTRY_COMPARE(f.Edit3->text(), before);
        }
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::click(f.Button7)); })
            .waitFor(u"the search"_s, [&] { return d.keys.sent() && qobject_cast<TName_Search *>(d.box()) && Name_Search->Edit1->hasFocus(); })
            .then([&] { d.keys.send(XKeys::type(typed, name ? 200 : delay)); })
            .waitFor(u"the typing"_s, [&] {
                // A name is searched; a code is kept, and the search shows nobody.
                return d.keys.sent() && (!name || Name_Search->DBGrid1->model()->rowCount() > 0);
            })
            .pause(400)
            .then([&] {
                // A key that answers it is typed with the codes after it, as one stream.
                QStringList keys = answer == u"OK"_s
                    ? XKeys::click(Name_Search->findChild<QWidget *>(u"Button1"_s)) + XKeys::type(after, delay)
                    : XKeys::type(after, delay).mid(0, 3) + QStringList{answer} + XKeys::type(after, delay).mid(3);
                d.keys.send(keys);
                d.answerMessages(); // none should come
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done() && d.keys.sent(), 30000);
        QCOMPARE(steps.failure, QString());
        QTRY_COMPARE_WITH_TIMEOUT(one(u"SELECT group_concat(BOOK_ID || ':' || NAME_ID, ' ') FROM kashibo"
                                      " WHERE kashiFlg = '1' AND BOOK_ID > 1000"_s).toString(),
                                  records, 10000);
        QTest::qWait(300);
        QCOMPARE(copiesOnLoan(), u"101 102 103 "_s + records.section(u':', 0, 0) + u" / 101 102 103 "_s
                                     + records.section(u':', 0, 0));
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
    }

    // The date range of 貸出日報印刷: codes scanned into it are kept, not typed into its dates; after
    // キャンセル they run, after 実行 they run once the preview is closed too.
    void codesScannedIntoTheDateRange_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("answer");
        for (int delay : {1, 8}) {
            QTest::addRow("キャンセル, %d ms", delay) << delay << u"CancelButton"_s;
            QTest::addRow("実行, %d ms", delay) << delay << u"Button1"_s;
        }
    }
    void codesScannedIntoTheDateRange()
    {
        QFETCH(int, delay);
        QFETCH(QString, answer);
        RuleDesk d;
        TFgyoumu1 &f = d.open();
        f.setConfirmLending(false);
        QDate from, to;
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::click(f.Button3)); })
            .waitFor(u"the date range"_s, [&] { return d.keys.sent() && qobject_cast<TSetRenge1 *>(d.box()); })
            .then([&] { d.keys.send(XKeys::type(u"100001\n1000102\nACTION\n"_s, delay)); })
            .waitFor(u"the codes"_s, [&] { return d.keys.sent(); })
            .pause(400)
            .then([&] {
                from = SetRenge1->DateEdit1->date();
                to = SetRenge1->DateEdit2->date();
                d.keys.send(XKeys::click(SetRenge1->findChild<QWidget *>(answer)));
            });
        if (answer == u"Button1"_s)
            steps.waitFor(u"the preview"_s, [&] { return d.keys.sent() && d.fx.dialogs.modalsShown.contains(u"Report::ReportPreview"_s) && d.box(); })
                .pause(200)
                .then([&] { d.keys.send(XKeys::key(u"Escape"_s)); });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done() && d.keys.sent(), 30000);
        QCOMPARE(steps.failure, QString());
        QCOMPARE(from, kToday);
        QCOMPARE(to, kToday);
        QTRY_COMPARE(copiesOnLoan(), u"101 102 103 1000102 / 101 102 103 1000102"_s);
        QCOMPARE(one(u"SELECT NAME_ID FROM kashibo WHERE BOOK_ID = 1000102"_s).toString(), u"100001"_s);
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
    }

    // On 予約状況 with no search chosen no field takes a code: the box that lists the codes scanned
    // says nothing of them waiting; a code scanned into it is said to be told once it is closed,
    // and is.
    void noFieldOnTheStatusTab_data() { delays(); QTest::newRow("1 ms") << 1; QTest::newRow("8 ms") << 8; }
    void noFieldOnTheStatusTab()
    {
        QFETCH(int, delay);
        RuleDesk d;
        TFgyoumu1 &f = d.open();
        QTabBar *tabs = f.PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TFgyoumu1::StatusPage).center());
        QTRY_COMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::StatusPage));
        const QString unplaced = u"読み取ったコードは、読み取る欄が表示されていないため処理しませんでした。"
                                 "もう一度読み取ってください。\n\n"_s;
        QStringList notes;
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::type(u"1000101\n"_s, delay)); })
            .waitFor(u"the box"_s, [&] { return d.keys.sent() && d.boxHasTheKeyboard(); })
            .pause(300)
            .then([&] {
                notes << RuleDesk::note(d.box());
                d.keys.send(XKeys::type(u"1000102\n"_s, delay));
            })
            .waitFor(u"the code"_s, [&] { return d.keys.sent(); })
            .pause(300)
            .then([&] {
                notes << RuleDesk::note(d.box());
                d.keys.send(XKeys::key(u"Return"_s));
            })
            .waitFor(u"the second box"_s, [&] { return d.keys.sent() && d.fx.dialogs.messages().size() == 2 && d.boxHasTheKeyboard(); })
            .pause(300)
            .then([&] {
                notes << RuleDesk::note(d.box());
                d.keys.send(XKeys::key(u"Return"_s));
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done() && d.keys.sent(), 30000);
        QCOMPARE(steps.failure, QString());
        QTRY_COMPARE(d.box(), nullptr);
        QCOMPARE(d.fx.dialogs.messages(),
                 (QStringList{unplaced + u"1000101"_s, unplaced + u"1000102"_s}));
        QCOMPARE(notes.size(), 3);
        QCOMPARE(notes.at(0), QString()); // it lists the codes itself
        QVERIFY(notes.at(1).contains(u"1 件"_s) && notes.at(1).contains(u"閉じた後にお知らせします"_s));
        QCOMPARE(notes.at(2), QString());
    }
};

LBX_TEST(TestCounterBoxRule);
#include "TestCounterBoxRule.moc"
