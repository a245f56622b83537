// The counter's keyboard as a desk meets it: codes sent through the X server at a scanner's speed,
// with no wait for any box, while boxes come and go in the counter's window. Run under a real X
// server with a window manager (x11.TestCounterKeyboard).
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "ReadingPc.h"
#include "TestRunner.h"
#include "XKeys.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "platform/HeldScans.h"

#include <QElapsedTimer>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <optional>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kReturned = u"返却が正常に出来ました。"_s;
const QString kNotOnLoan = u"この図書は貸出中のものではありません。"_s;
const QString kReturnFailed = u"返却処理が正常に出来ませんでした。もう一度実行してください。"_s;

// The texts the confirmation showed, each as it came up (a scan's Enter may close it at once),
// and how many boxes have come up in the counter's window.
class BoxesSeen : public QObject
{
public:
    explicit BoxesSeen(QStringList &texts) : m_texts(texts) { qApp->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !qobject_cast<QDialog *>(watched))
            return false;
        if (watched == kakunin)
            m_texts << kakunin->Label1->text();
        if (!static_cast<QWidget *>(watched)->isWindow())
            ++shown;
        return false;
    }

private:
    QStringList &m_texts;
};

struct XDesk : CounterScreen
{
    XKeys keys;    // the scanner
    XKeys answers; // the librarian's Enter
    QStringList boxesRead; // each box as the librarian read it before answering it
    BoxesSeen seen{confirmations};

    XDesk() : CounterScreen(kToday)
    {
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 0);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s, 0);
        boxes = std::make_unique<ModalBoxes>(fx.dialogs);
        boxes->leaveBoxesOpen();
        // The real confirmation, left to the keys as every box.
        boxes->runModal(u"Tkakunin"_s, [](QDialog *) {});
    }
    static void lent(qint64 bookId, const QString &nameId)
    {
        addCountedLoan(bookId, nameId, kToday.addDays(-14), kToday.addDays(7));
    }
    static QString onLoan() { return copiesOnLoan(); }
    // The return tab's codes: copy 500, not on loan, then 101 to last, on loan to the first pupil;
    // the counter opened with the return's confirmation off.
    QString returnsBehindAnError(int last)
    {
        addBook(500, u"本500"_s);
        QString codes = u"RETURN\n500\n"_s;
        for (int id = 101; id <= last; ++id) {
            addBook(id, u"本%1"_s.arg(id));
            lent(id, u"000001"_s);
            codes += QString::number(id) + u'\n';
        }
        open().setConfirmReturn(false);
        return codes;
    }
    static QString ids(const QList<int> &list)
    {
        QStringList out;
        for (int id : list)
            out << QString::number(id);
        return out.join(u' ');
    }
    // The box up now: in the counter's window, or a window of its own.
    QDialog *box() const
    {
        if (QDialog *in = boxInWindow(f.get()))
            return in;
        return qobject_cast<QDialog *>(QApplication::activeModalWidget());
    }
    int waiting() const { return f->property(ScanKeeper::kWaitingProperty).toInt(); }
    static QString read(QDialog *box)
    {
        if (auto *b = qobject_cast<HoldingMessageBox *>(box))
            return b->waitingNote().isEmpty() ? b->text() : b->text() + u" | "_s + b->waitingNote();
        if (auto *k = qobject_cast<Tkakunin *>(box))
            return k->Label1->text();
        return QString::fromLatin1(box->metaObject()->className());
    }
    // The librarian once the scanner has stopped: reads each box left up and closes it with Enter,
    // one Enter for each box that came up, until no box is up and no code waits. Driven by a timer,
    // which runs inside the boxes' own loops.
    void answerEveryBox(bool readConfirmations = false)
    {
        QTimer librarian;
        QElapsedTimer quiet;
        quiet.start();
        int answered = -1;
        bool settled = false;
        QObject::connect(&librarian, &QTimer::timeout, [&] {
            if (!keys.sent() || !answers.sent()) {
                quiet.restart();
                return;
            }
            QDialog *up = box();
            if (up && seen.shown != answered) {
                answered = seen.shown;
                if (readConfirmations || !qobject_cast<Tkakunin *>(up))
                    boxesRead << read(up);
                // The reservation list is closed with Escape: Enter there is no answer.
                answers.send(XKeys::key(qobject_cast<TFgyoumu1_W2 *>(up) ? u"Escape"_s : u"Return"_s));
                quiet.restart();
            } else if (up || waiting() > 0) {
                quiet.restart();
            } else if (quiet.elapsed() > 500) {
                settled = true;
                librarian.stop();
            }
        });
        librarian.start(30);
        QTRY_VERIFY_WITH_TIMEOUT(settled, 150000);
    }
};

// A pile of returns as the scanner empties its memory: 201 to 300, on loan to the first pupil
// but for 213, 240 and 283, and the copies 1 to 99 on loan to the second, whose numbers a code
// that lost its first characters would name.
struct Pile : XDesk
{
    QList<int> pile, notOnLoan{213, 240, 283}, others;
    Pile()
    {
        for (int id = 1; id <= 99; ++id) {
            addBook(id, u"本%1"_s.arg(id));
            lent(id, u"000002"_s);
            others << id;
        }
        for (int id = 201; id <= 300; ++id) {
            addBook(id, u"本%1"_s.arg(id));
            if (!notOnLoan.contains(id))
                lent(id, u"000001"_s);
            pile << id;
        }
    }
    QString codes() const
    {
        QString s = u"RETURN\n"_s;
        for (int id : pile)
            s += QString::number(id) + u'\n';
        return s;
    }
};

// A morning at the lending desk and then at the returns, as one stream of codes: users, books, an
// unregistered copy, a user at the loan limit, an unknown card with a copy after it, F1 and F2,
// the control codes (in lower case, as a scanner may send them), a copy not on loan and a copy
// someone has reserved.
struct Morning : XDesk
{
    struct Outcome
    {
        QString records;
        QStringList messages;
        QStringList confirmations;
        int reservationLists = 0;
    };

    Morning()
    {
        DM->SetHeadValue(u"kashisuu"_s, 3);
        addUser(u"000003"_s, u"10103"_s, u"うえだ"_s, 0);
        for (int id : {100, 101, 102, 103, 104, 105, 110, 111, 112})
            addBook(id, u"本%1"_s.arg(id));
        for (int id : {110, 111, 112})
            lent(id, u"000003"_s);
        lent(104, u"000002"_s);
        addReservation(104, 1, u"000001"_s, QString(), QDateTime(kToday.addDays(-2), QTime(9, 0)));
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID = 104"_s);
        // The reservation list raised by a return, left to the librarian's keys.
        boxes->runModal(u"TFgyoumu1_W2"_s, [](QDialog *) {});
    }
    static QStringList codes()
    {
        return {u"000001"_s, u"100"_s, u"999"_s, u"101"_s, u"F1"_s,          // lent, one unregistered
                u"000003"_s, u"102"_s, u"F2"_s,                                // at the limit, cancelled
                u"199999"_s, u"105"_s, u"10102"_s, u"103"_s, u"action"_s,     // unknown card, then a pupil
                u"000001"_s, u"cancel"_s, u"return"_s,                         // to the returns
                u"100"_s, u"102"_s, u"104"_s, u"101"_s, u"lending"_s};         // not on loan, reserved
    }
    // The codes as a scanner types them, every key delayMs after the one before.
    static QStringList typed(const QStringList &codes, int delayMs)
    {
        QStringList out;
        for (const QString &code : codes)
            out += code.startsWith(u'F') ? QStringList{u"key"_s, u"--delay"_s, QString::number(delayMs), code}
                                         : XKeys::type(code + u'\n', delayMs);
        return out;
    }
    Outcome outcome() const
    {
        return {one(u"SELECT group_concat(BOOK_ID || ':' || NAME_ID || ':' || ifnull(kashiFlg, '') || ':'"
                    " || ifnull(henkyakubi, ''), ' ') FROM (SELECT * FROM kashibo ORDER BY BOOK_ID)"_s)
                        .toString()
                    + u" | "_s + copiesOnLoan() + u" | "_s
                    + one(u"SELECT group_concat(NAME_ID || ':' || mihenkyakuSU, ' ') FROM (SELECT * FROM Name"
                          " ORDER BY NAME_ID)"_s)
                          .toString(),
                fx.dialogs.messages(), confirmations, int(fx.dialogs.modalsShown.count(u"TFgyoumu1_W2"_s))};
    }
};

} // namespace

class TestCounterKeyboard : public QObject
{
    Q_OBJECT
    std::optional<Morning::Outcome> m_oneAtATime; // the morning typed one code at a time

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QSKIP("needs an X server with a window manager: runs as x11.TestCounterKeyboard");
    }

    // With the confirmation on, each code arrives while the box of the one before comes up: every
    // copy on loan comes back, no other copy changes, and each copy not on loan is told, at a
    // scanner's usual speed and at the fastest.
    void pileOfReturnsInOneStream_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("8 ms") << 8;
        QTest::newRow("1 ms") << 1;
    }
    void pileOfReturnsInOneStream()
    {
        QFETCH(int, delayMs);
        Pile d;
        d.open();
        d.keys.send(XKeys::type(d.codes(), delayMs));
        d.answerEveryBox();

        QCOMPARE(Pile::onLoan(), Pile::ids(d.others) + u" / "_s + Pile::ids(d.others));
        QCOMPARE(d.fx.dialogs.messages(), QStringList(3, kNotOnLoan));
        QCOMPARE(d.confirmations, QStringList(97, kReturned));
        QCOMPARE(one(u"SELECT count(*) FROM kashibo WHERE henkyakubi IS NOT NULL"_s).toInt(), 97);
        QCOMPARE(one(u"SELECT mihenkyakuSU FROM Name WHERE NAME_ID = '000001'"_s).toInt(), 0);
        // The first error box held every code after it, and said so.
        QVERIFY2(d.boxesRead.value(0).startsWith(kNotOnLoan + u" | 読み取ったコードが 87 件"_s),
                 qPrintable(d.boxesRead.value(0)));
    }

    // The same pile while another PC reads the file for the first three seconds: a copy whose
    // return could not be written is told, every other copy on loan comes back.
    void pileWhileAnotherPcHoldsTheFile()
    {
        Pile d;
        d.open();
        ReadingPc other(d.fx.mainPath(), u"Book"_s, 3000);
        QVERIFY(other.reading());
        d.keys.send(XKeys::type(d.codes()));
        d.answerEveryBox();
        other.release();

        QList<int> stillOut;
        for (int id : d.pile)
            if (!d.notOnLoan.contains(id)
                && one(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = ? AND kashiFlg = '1'"_s, {id}).toInt() > 0)
                stillOut << id;
        const QStringList failures = d.fx.dialogs.messages().filter(kReturnFailed);
        QVERIFY2(failures.size() == stillOut.size(),
                 qPrintable(Pile::ids(stillOut) + u" still on loan; told: "_s + d.fx.dialogs.messages().join(u" / "_s)));
        QVERIFY2(stillOut.size() <= 2, qPrintable(Pile::ids(stillOut)));
        QCOMPARE(d.fx.dialogs.messages().count(kNotOnLoan), 3);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo WHERE BOOK_ID < 100 AND kashiFlg = '1'"_s).toInt(), 99);
        QCOMPARE(d.confirmations.size(), 97 - stillOut.size());
    }

    // The speed of the scanner changes nothing: the morning typed in one stream at 8, 3 and 1 ms a
    // key stores and tells what it does typed one code at a time, each box answered before the
    // next code.
    void sameStreamAtAnySpeed_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("8 ms") << 8;
        QTest::newRow("3 ms") << 3;
        QTest::newRow("1 ms") << 1;
    }
    void sameStreamAtAnySpeed()
    {
        QFETCH(int, delayMs);
        if (!m_oneAtATime) {
            Morning d;
            d.open();
            for (const QString &code : Morning::codes()) {
                d.keys.send(Morning::typed({code}, 8));
                d.answerEveryBox();
            }
            m_oneAtATime = d.outcome();
            // What one code at a time does, to begin with.
            QCOMPARE(m_oneAtATime->messages,
                     (QStringList{u"この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"_s,
                                  u"貸出数がオーバーしています。"_s, u"貸出をキャンセルしました。"_s,
                                  u"該当する人はいません。"_s, u"利用者がいないので、この処理は出来ません。"_s,
                                  u"貸出をキャンセルしました。"_s, kNotOnLoan}));
            QCOMPARE(m_oneAtATime->confirmations.size(), 5);
            QCOMPARE(m_oneAtATime->reservationLists, 1);
            QVERIFY2(m_oneAtATime->records.contains(u" | 103 110 111 112 / 103 110 111 112 | "_s),
                     qPrintable(m_oneAtATime->records));
        }
        Morning d;
        d.open();
        d.keys.send(Morning::typed(Morning::codes(), delayMs));
        d.answerEveryBox();
        const Morning::Outcome fast = d.outcome();
        QCOMPARE(fast.records, m_oneAtATime->records);
        QCOMPARE(fast.messages, m_oneAtATime->messages);
        QCOMPARE(fast.confirmations, m_oneAtATime->confirmations);
        QCOMPARE(fast.reservationLists, m_oneAtATime->reservationLists);
    }

    // A preview opened by a click comes up in the counter, and the codes scanned as it opens are
    // kept for the counter: they run once it is closed.
    void codesScannedIntoAPreview()
    {
        XDesk d;
        addBook(100, u"本100"_s);
        d.boxes->runModal(u"Report::ReportPreview"_s, [](QDialog *) {}); // closed by the keys
        TFgyoumu1 &f = d.open();
        d.keys.send(XKeys::click(f.Button6) + XKeys::type(u"000001\n100\n"_s) + XKeys::key(u"Escape"_s));
        QVERIFY(d.keys.waitSent());
        QTRY_COMPARE_WITH_TIMEOUT(d.listed(), u"100"_s, 20000);
        QCOMPARE(f.Edit6->text(), u"あおき"_s);
        QCOMPARE(d.fx.dialogs.modalsShown, QStringList{u"Report::ReportPreview"_s});
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
    }

    // The reservation list raised by a return, and its list printed: the codes scanned into the
    // preview join the list's and are returned once both are closed.
    void codesScannedIntoTheReservationListsPreview()
    {
        XDesk d;
        for (int id : {100, 101, 102, 103}) {
            addBook(id, u"本%1"_s.arg(id));
            XDesk::lent(id, u"000001"_s);
        }
        addReservation(100, 1, u"000002"_s, QString(), QDateTime(kToday.addDays(-2), QTime(9, 0)));
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID = 100"_s);
        d.boxes->runModal(u"TFgyoumu1_W2"_s, [](QDialog *) {});
        d.boxes->runModal(u"Report::ReportPreview"_s, [](QDialog *) {});
        TFgyoumu1 &f = d.open();
        f.setConfirmReturn(false);
        // The librarian, from inside the list's loop: prints the list as the scanner goes on, and
        // closes the list once the preview has gone.
        int step = 0;
        QTimer librarian;
        QObject::connect(&librarian, &QTimer::timeout, [&] {
            auto *list = qobject_cast<TFgyoumu1_W2 *>(d.box());
            if (!list || !d.keys.sent())
                return;
            if (step == 0) {
                step = 1;
                d.keys.send(XKeys::click(list->findChild<QWidget *>(u"Button2"_s)) + XKeys::type(u"101\n102\n103\n"_s)
                            + XKeys::key(u"Escape"_s));
            } else if (step == 1 && d.fx.dialogs.modalsShown.contains(u"Report::ReportPreview"_s)) {
                step = 2;
                d.keys.send(XKeys::key(u"Escape"_s));
            }
        });
        librarian.start(50);
        d.keys.send(XKeys::type(u"return\n100\n"_s));
        QTRY_COMPARE_WITH_TIMEOUT(XDesk::onLoan(), u" / "_s, 20000);
        QCOMPARE(d.fx.dialogs.modalsShown, (QStringList{u"TFgyoumu1_W2"_s, u"Report::ReportPreview"_s}));
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
    }

    // Codes kept by an error box, and the counter closed (or Escape pressed) the moment the box
    // is: the codes still run, and the close waits for them.
    void closingWhileCodesWait_data()
    {
        QTest::addColumn<QStringList>("close");
        QTest::addColumn<bool>("closes");
        QTest::newRow("閉じる") << QStringList() << true;
        QTest::newRow("Escape") << XKeys::key(u"Escape"_s) << false;
    }
    void closingWhileCodesWait()
    {
        QFETCH(QStringList, close);
        QFETCH(bool, closes);
        XDesk d;
        const QString codes = d.returnsBehindAnError(110);
        TFgyoumu1 &f = *d.f;
        if (close.isEmpty())
            close = XKeys::click(f.findChild<QWidget *>(u"CloseButton"_s));
        d.keys.send(XKeys::type(codes) + XKeys::key(u"Return"_s) + close);
        QVERIFY(d.keys.waitSent());
        QTRY_COMPARE_WITH_TIMEOUT(XDesk::onLoan(), u" / "_s, 20000);
        QCOMPARE(d.fx.dialogs.messages(), QStringList{kNotOnLoan});
        QTRY_COMPARE(f.isVisible(), !closes);
    }

    // A click on the lending tab while kept return codes wait: they run as returns first, then the
    // lending tab is shown, with nothing in its fields.
    void tabClickWhileCodesWait()
    {
        XDesk d;
        const QString codes = d.returnsBehindAnError(117);
        TFgyoumu1 &f = *d.f;
        QTabBar *tabs = f.PageControl1->tabBar();
        const QPoint lendTab = tabs->mapToGlobal(tabs->tabRect(TFgyoumu1::LendPage).center());
        d.keys.send(XKeys::type(codes) + XKeys::key(u"Return"_s)
                    + QStringList{u"mousemove"_s, QString::number(lendTab.x()), QString::number(lendTab.y()),
                                  u"click"_s, u"1"_s});
        QVERIFY(d.keys.waitSent());
        QTRY_COMPARE_WITH_TIMEOUT(XDesk::onLoan(), u" / "_s, 20000);
        QTRY_COMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::LendPage));
        QCOMPARE(f.Edit3->text(), QString());
        QCOMPARE(d.fx.dialogs.messages(), QStringList{kNotOnLoan});
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit3);
    }

    // After a click on a control that takes no text, the next code reaches the scan field of the
    // tab shown; a code ended by Tab runs as one ended by Enter.
    void codeAfterAClickOrEndedByTab_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("codes");
        QTest::newRow("返却確認の表示 なし") << u"RadioGroup7_1"_s << u"1000101\n"_s;
        QTest::newRow("返却 mode") << u"RadioGroup2_0"_s << u"1000101\n"_s;
        QTest::newRow("返却日報印刷 button stays") << u""_s << u"1000101\t1000102\t"_s;
    }
    void codeAfterAClickOrEndedByTab()
    {
        QFETCH(QString, clicked);
        QFETCH(QString, codes);
        XDesk d;
        for (int id : {1000101, 1000102}) {
            addBook(id, u"本%1"_s.arg(id));
            XDesk::lent(id, u"000001"_s);
        }
        TFgyoumu1 &f = d.open();
        f.setConfirmReturn(false);
        d.keys.send(XKeys::type(u"RETURN\n"_s));
        QVERIFY(d.keys.waitSent());
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit5);
        QStringList sent;
        if (!clicked.isEmpty())
            sent = XKeys::click(f.findChild<QWidget *>(clicked));
        d.keys.send(sent + XKeys::type(codes));
        QVERIFY(d.keys.waitSent());
        const QString expected = codes.contains(u"1000102"_s) ? u" / "_s : u"1000102 / 1000102"_s;
        QTRY_COMPARE(XDesk::onLoan(), expected);
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit5);
    }

    // The lending tab, a pupil and two books listed: Escape leaves the counter and its list as
    // they are, F1 pressed while a box is up lends once the box is closed, and the box raised by
    // a kept code says how many codes still wait behind it.
    void escapeF1AndWhatStillWaits()
    {
        XDesk d;
        for (int id : {100, 101, 102})
            addBook(id, u"本%1"_s.arg(id));
        TFgyoumu1 &f = d.open();
        d.keys.send(XKeys::type(u"000001\n100\n101\n"_s) + XKeys::key(u"Escape"_s));
        QVERIFY(d.keys.waitSent());
        QTRY_COMPARE(d.listed(), u"100 101"_s);
        QVERIFY(f.isVisible());

        // 999 and 998 are not registered: the first box keeps 998, 102 and F1.
        f.setConfirmLending(false);
        d.keys.send(XKeys::type(u"999\n998\n102\n"_s) + XKeys::key(u"F1"_s));
        d.answerEveryBox();
        const QString notRegistered = u"この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"_s;
        QCOMPARE(d.boxesRead, (QStringList{notRegistered + u" | "_s + ScanKeeper::waitingText(3),
                                           notRegistered + u" | "_s + ScanKeeper::waitingText(2)}));
        QCOMPARE(XDesk::onLoan(), u"100 101 102 / 100 101 102"_s);
        QCOMPARE(d.fx.dialogs.messages(), QStringList(2, notRegistered));
    }
};

LBX_TEST(TestCounterKeyboard);
#include "TestCounterKeyboard.moc"
