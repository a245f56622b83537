// The counter's boxes and the keys a desk sends them: keys a box does not take, codes in capitals,
// Alt+F4, a code split between two boxes, errors told over the counter, the counter deleted under
// a box. Run under a real X server with a window manager (x11.TestCounterBoxKeys).
#include "CirculationRows.h"
#include "BoxSteps.h"
#include "CounterScreen.h"
#include "TestRunner.h"
#include "XKeys.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/Dialogs.h"
#include "platform/HeldScans.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kNotRegistered = u"この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"_s;
const QString kNotOnLoan = u"この図書は貸出中のものではありません。"_s;

struct KeyDesk : CounterScreen
{
    XKeys keys; // the scanner, and the librarian's keys

    KeyDesk() : CounterScreen(kToday)
    {
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 0);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s, 0);
        for (int id : {1, 100, 101, 200, 300, 500})
            addBook(id, u"本%1"_s.arg(id));
        boxes = std::make_unique<ModalBoxes>(fx.dialogs);
        boxes->leaveBoxesOpen();
        // The real confirmation and reservation list, left to the keys as every box.
        boxes->runModal(u"Tkakunin"_s, [](QDialog *) {});
        boxes->runModal(u"TFgyoumu1_W2"_s, [](QDialog *) {});
    }
    static void lent(qint64 bookId, const QString &nameId)
    {
        addCountedLoan(bookId, nameId, kToday.addDays(-14), kToday.addDays(7));
    }
    static void reserved(qint64 bookId, const QString &nameId)
    {
        addReservation(bookId, 1, nameId, QString(), QDateTime(kToday.addDays(-3), QTime(9, 0)));
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID = ?"_s, {bookId});
    }
    QDialog *box() const { return boxInWindow(f.get()); }
    bool boxHasTheKeyboard() const
    {
        QDialog *b = box();
        return b && b->isAncestorOf(QApplication::focusWidget());
    }
    static QString note(QDialog *box)
    {
        auto *n = box ? box->findChild<QLabel *>(u"HeldScansNote"_s) : nullptr;
        return n && n->isVisible() ? n->text() : QString();
    }
    void type(const QStringList &commands)
    {
        keys.send(commands);
        QVERIFY(keys.waitSent());
    }
    // The librarian, from now on: once the scanner has stopped, Enter for each box that comes up
    // (Escape for the reservation list, leaving the copy), until no box is up and no code waits.
    // Driven by a timer, which runs inside the boxes' own loops.
    bool settled = false;
    void answerEveryBox()
    {
        m_librarian.callOnTimeout([this] {
            if (!keys.sent()) {
                m_quiet.restart();
                return;
            }
            if (boxHasTheKeyboard() && m_shown != m_answered) {
                m_answered = m_shown;
                keys.send(XKeys::key(qobject_cast<TFgyoumu1_W2 *>(box()) ? u"Escape"_s : u"Return"_s));
                m_quiet.restart();
            } else if (box() || f->property(ScanKeeper::kWaitingProperty).toInt() > 0) {
                m_quiet.restart();
            } else if (m_quiet.elapsed() > 500) {
                settled = true;
                m_librarian.stop();
            }
        });
        m_quiet.start();
        m_librarian.start(30);
    }

private:
    int m_shown = 0;
    int m_answered = 0;
    BoxShows m_shows{m_shown};
    QTimer m_librarian;
    QElapsedTimer m_quiet;
};

} // namespace

class TestCounterBoxKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QSKIP("needs an X server with a window manager: runs as x11.TestCounterBoxKeys");
    }

    // A key the box does not take, then a copy and the ACTION code typed in capitals with Shift as
    // a scanner sends them: the box stays up, keeps both codes whole, and they lend once it closes.
    void keysIntoACounterBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("key");
        const QStringList all{u"Shift_L"_s, u"Control_L"_s, u"Alt_L"_s, u"Caps_Lock Caps_Lock"_s, u"BackSpace"_s,
                              u"Delete"_s, u"Home"_s, u"Menu"_s, u"shift+F1"_s, u"alt+Tab"_s};
        const QStringList some{u"Shift_L"_s, u"Menu"_s, u"alt+Tab"_s};
        for (const QString &box : {u"message"_s, u"confirmation"_s, u"reservation list"_s})
            for (const QString &key : box == u"message"_s ? all : some)
                QTest::addRow("%s, %s", qPrintable(box), qPrintable(key))
                    << box << (QStringList{u"key"_s} + key.split(u' '));
    }
    void keysIntoACounterBox()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, key);
        KeyDesk d;
        TFgyoumu1 &f = d.open();
        QString first; // what raises the box
        QString codes = u"100\nACTION\n"_s;
        QString lentAfter = u"100 / 100"_s;
        if (box == u"message"_s) {
            f.setConfirmLending(false);
            first = u"000001\n999\n"_s;
        } else if (box == u"confirmation"_s) {
            f.setConfirmLending(true);
            first = u"000001\n200\nACTION\n"_s;
            codes = u"000002\n"_s + codes; // its Enter closes the confirmation, as ever
            lentAfter = u"100 200 / 100 200"_s;
        } else {
            f.setConfirmLending(false);
            KeyDesk::reserved(300, u"000002"_s);
            first = u"000001\n300\n"_s;
        }
        QDialog *up = nullptr;
        bool upAfterTheKey = false;
        QString noteAfterTheCodes;
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::type(first)); })
            .waitFor(u"the box"_s, [&] { return d.keys.sent() && d.boxHasTheKeyboard(); })
            .then([&] {
                up = d.box();
                d.keys.send(key);
            })
            .waitFor(u"the key"_s, [&] { return d.keys.sent(); })
            .pause(100)
            .then([&] {
                upAfterTheKey = d.box() == up && up->isVisible();
                d.keys.send(XKeys::type(codes));
            })
            .waitFor(u"the codes"_s, [&] { return d.keys.sent(); })
            .pause(200)
            .then([&] {
                noteAfterTheCodes = KeyDesk::note(d.box());
                d.answerEveryBox();
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done() && d.settled, 60000);
        QCOMPARE(steps.failure, QString());
        QVERIFY(upAfterTheKey);
        if (box != u"confirmation"_s)
            QCOMPARE(noteAfterTheCodes, ScanKeeper::waitingText(2));
        QCOMPARE(copiesOnLoan(), lentAfter);
        QCOMPARE(d.fx.dialogs.messages(), box == u"message"_s ? QStringList{kNotRegistered} : QStringList());
    }

    // Alt+F4 while an error box keeps a code: the box stays up; once it is closed the code runs,
    // then the counter closes.
    void altF4WithABoxUp()
    {
        KeyDesk d;
        KeyDesk::lent(101, u"000001"_s);
        TFgyoumu1 &f = d.open();
        f.setConfirmReturn(false);
        bool stillUp = false;
        QString onLoanMeanwhile;
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::type(u"RETURN\n500\n"_s)); })
            .waitFor(u"the box"_s, [&] { return d.keys.sent() && d.boxHasTheKeyboard(); })
            .then([&] { d.keys.send(XKeys::type(u"101\n"_s) + XKeys::key(u"alt+F4"_s)); })
            .waitFor(u"Alt+F4"_s, [&] { return d.keys.sent(); })
            .pause(300)
            .then([&] {
                stillUp = f.isVisible() && d.boxHasTheKeyboard();
                onLoanMeanwhile = copiesOnLoan();
                d.keys.send(XKeys::key(u"Return"_s));
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 30000);
        QCOMPARE(steps.failure, QString());
        QVERIFY(stillUp);
        QCOMPARE(onLoanMeanwhile, u"101 / 101"_s);
        QTRY_COMPARE(copiesOnLoan(), u" / "_s);
        QTRY_VERIFY(!f.isVisible());
        QCOMPARE(d.fx.dialogs.messages(), QStringList{kNotOnLoan});
    }

    // The program closing the counter while a box is up (the window's close asked meanwhile comes
    // this way): the box and the counter stay up until the box is answered, then the counter closes.
    void closedWhileABoxIsUp()
    {
        KeyDesk d;
        TFgyoumu1 &f = d.open();
        f.setConfirmLending(false);
        bool stillUp = false;
        BoxSteps steps;
        steps.then([&] { d.keys.send(XKeys::type(u"000001\n999\n"_s)); })
            .waitFor(u"the box"_s, [&] { return d.keys.sent() && d.boxHasTheKeyboard(); })
            .then([&] { f.reject(); })
            .pause(100)
            .then([&] {
                stillUp = f.isVisible() && d.boxHasTheKeyboard();
                d.keys.send(XKeys::key(u"Return"_s));
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 30000);
        QCOMPARE(steps.failure, QString());
        QVERIFY(stillUp);
        QTRY_VERIFY(!f.isVisible());
        QCOMPARE(d.fx.dialogs.messages(), QStringList{kNotRegistered});
    }

    // A reserved copy returned with the confirmation on: the next code's first keys come as the
    // confirmation goes, its last keys into the reservation list the same return raises. One code
    // runs: copy 101 comes back, copy 1 (what "1" alone would name) stays on loan.
    void codeSplitBetweenConfirmationAndReservationList()
    {
        KeyDesk d;
        KeyDesk::lent(1, u"000002"_s);
        KeyDesk::lent(100, u"000001"_s);
        KeyDesk::lent(101, u"000001"_s);
        KeyDesk::reserved(100, u"000002"_s);
        int confirmations = 0;
        d.boxes->runModal(u"Tkakunin"_s, [&confirmations](QDialog *) {
            QWidget *yes = QApplication::focusWidget();
            QTest::keyClick(yes, Qt::Key_Return);
            if (++confirmations == 1)
                QTest::keyClicks(yes, u"10"_s); // the next code's first keys, as the box goes
        });
        d.boxes->runModal(u"TFgyoumu1_W2"_s, [](QDialog *) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        TFgyoumu1 &f = d.open();
        CounterScreen::scan(f.Edit3, u"RETURN"_s);
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit5);
        CounterScreen::scan(f.Edit5, u"100"_s);
        QTRY_COMPARE(copiesOnLoan(), u"1 / 1"_s);
        QTRY_COMPARE(confirmations, 2);
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
        QCOMPARE(d.fx.dialogs.modalsShown.count(u"TFgyoumu1_W2"_s), 1);
    }

    // An error told over the counter by the last catch, runGuarded or a list that could not be
    // read: a card scanned into it is kept (its Enter does not close it) and runs once it closes.
    void scanIntoAnErrorOverTheCounter_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("last catch") << u"last catch"_s;
        QTest::newRow("runGuarded") << u"runGuarded"_s;
        QTest::newRow("grid read failure") << u"grid"_s;
    }
    void scanIntoAnErrorOverTheCounter()
    {
        QFETCH(QString, source);
        KeyDesk d;
        TFgyoumu1 &f = d.open();
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit3);
        QTimer::singleShot(0, &f, [&f, source] {
            if (source == u"last catch"_s)
                throw std::runtime_error("disk I/O error");
            if (source == u"runGuarded"_s)
                runGuarded(f.Edit3, [] { throw std::runtime_error("disk I/O error"); });
            else
                emit static_cast<DataSetModel *>(f.DBGrid1->model())->readFailed(u"disk I/O error"_s);
        });
        QDialog *up = nullptr;
        bool upAfterTheScan = false;
        QString note;
        BoxSteps steps;
        steps.waitFor(u"the error"_s, [&] { return d.boxHasTheKeyboard(); })
            .then([&] {
                up = d.box();
                d.keys.send(XKeys::type(u"000001\n"_s));
            })
            .waitFor(u"the card"_s, [&] { return d.keys.sent(); })
            .pause(200)
            .then([&] {
                upAfterTheScan = d.box() == up && up->isVisible();
                note = KeyDesk::note(up);
                d.keys.send(XKeys::key(u"Return"_s));
            });
        steps.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 30000);
        QCOMPARE(steps.failure, QString());
        QVERIFY(upAfterTheScan);
        QCOMPARE(note, ScanKeeper::waitingText(1));
        QTRY_COMPARE(f.Edit6->text(), u"あおき"_s);
        QCOMPARE(d.fx.dialogs.messages().size(), 1);
        QVERIFY(d.fx.dialogs.messages().constFirst().contains(u"disk I/O error"_s));
    }

    // The counter deleted while its confirmation is up with a code kept: the confirmation's loop
    // ends, the shared confirmation lives on for the next counter, and the code is told.
    void counterDeletedUnderItsConfirmation()
    {
        KeyDesk d;
        KeyDesk::lent(100, u"000001"_s);
        d.boxes->runModal(u"Tkakunin"_s, [&d](QDialog *) {
            QTest::keyClicks(QApplication::focusWidget(), u"101"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            d.f.reset();
        });
        // The librarian reads what is told with the counter gone, and closes it.
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [] {
            if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                m->accept();
        });
        reader.start(20);
        TFgyoumu1 &f = d.open();
        f.setConfirmReturn(true);
        d.type(XKeys::type(u"RETURN\n100\n"_s));
        QTRY_VERIFY(!d.f);
        QVERIFY(kakunin);
        QCOMPARE(kakunin->parentWidget(), nullptr);
        QCOMPARE(copiesOnLoan(), u" / "_s);
        QCOMPARE(d.fx.dialogs.messages(),
                 QStringList{u"画面が閉じられたため、読み取った次のコードは処理していません。もう一度読み取ってください。\n\n101"_s});

        // The next counter confirms with it.
        KeyDesk::lent(101, u"000001"_s);
        d.boxes->runModal(u"Tkakunin"_s, [](QDialog *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
        TFgyoumu1 &next = d.open();
        CounterScreen::scan(next.Edit3, u"RETURN"_s);
        QTRY_COMPARE(QApplication::focusWidget(), next.Edit5);
        CounterScreen::scan(next.Edit5, u"101"_s);
        QTRY_COMPARE(copiesOnLoan(), u" / "_s);
    }
};

LBX_TEST(TestCounterBoxKeys);
#include "TestCounterBoxKeys.moc"
