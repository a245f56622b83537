// A code stays one code, whatever comes between its keys: a click on a choice or on a display in
// the middle of it, a click between its last digit and its Enter, a number typed by hand with a
// pause while a held code's box comes and goes. Keys and clicks go through the X server as a
// scanner and a mouse send them (x11.TestCounterOneCode). The copies whose numbers a cut code
// would name are on loan to another user, so that a cut code shows.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"
#include "XKeys.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"
#include "platform/HeldScans.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kNotOnLoan = u"この図書は貸出中のものではありません。"_s;

// Counts the boxes shown in a window (the counter's), each once.
class BoxCount : public QObject
{
public:
    BoxCount() { qApp->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched)
            && !static_cast<QWidget *>(watched)->isWindow())
            ++shown;
        return false;
    }
};

// Two users: 100001 holds 1000011 to 1000014 and 1000024, five loans, the loan limit; 100002
// holds 1 to 4. 1000001 to 1000003 wait on the shelf.
struct Desk : CounterScreen
{
    XKeys keys;    // the scanner, the mouse and the librarian's typing
    XKeys answers; // the librarian's Enter on a box
    BoxCount boxCount;

    Desk() : CounterScreen(kToday)
    {
        DM->SetHeadValue(u"kashisuu"_s, 5);
        addUser(u"100001"_s, u"10101"_s, u"あおき"_s, 0);
        addUser(u"100002"_s, u"10102"_s, u"いとう"_s, 0);
        for (qint64 id : {1, 2, 3, 4})
            lend(id, u"100002"_s);
        for (qint64 id : {1000011, 1000012, 1000013, 1000014, 1000024})
            lend(id, u"100001"_s);
        for (qint64 id : {1000001, 1000002, 1000003})
            addBook(id, u"本%1"_s.arg(id));
        boxes = std::make_unique<ModalBoxes>(fx.dialogs);
        boxes->leaveBoxesOpen();
    }
    static void lend(qint64 id, const QString &nameId)
    {
        addBook(id, u"本%1"_s.arg(id));
        addCountedLoan(id, nameId, kToday.addDays(-14), kToday.addDays(7));
    }
    TFgyoumu1 &openQuiet()
    {
        TFgyoumu1 &f = open();
        f.setConfirmLending(false);
        f.setConfirmReturn(false);
        return f;
    }
    // A click as the librarian makes it: on a choice's round button, elsewhere in the middle.
    static QStringList click(QWidget *w)
    {
        const QPoint at = w->mapToGlobal(qobject_cast<QRadioButton *>(w) ? QPoint(8, w->height() / 2)
                                                                          : w->rect().center());
        return {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s};
    }
    // What the librarian does, as one stream: text typed delayMs a key apart ("\n" is Enter),
    // and between two "|" the object name of a widget clicked.
    QStringList script(const QString &steps, int delayMs) const
    {
        QStringList out;
        const QStringList parts = steps.split(u'|');
        for (int i = 0; i < parts.size(); ++i) {
            if (i % 2 == 1) {
                auto *w = f->findChild<QWidget *>(parts.at(i));
                if (!w)
                    qWarning("no widget %s", qPrintable(parts.at(i)));
                else
                    out += click(w);
            } else if (!parts.at(i).isEmpty()) {
                out += XKeys::type(parts.at(i), delayMs);
            }
        }
        return out;
    }
    QDialog *box() const { return boxInWindow(f.get()); }
    int waiting() const { return f->property(ScanKeeper::kWaitingProperty).toInt(); }
    // The librarian once the keys have gone: answers each box that comes up with Enter, until no
    // box is up and no code waits. Driven by a timer, which runs inside the boxes' own loops; the
    // librarian's own steps come first, each time the timer fires, until they answer true.
    void answerEveryBox(const std::function<bool()> &stepsFirst = {})
    {
        QTimer librarian;
        QElapsedTimer quiet;
        quiet.start();
        int answered = 0;
        bool settled = false;
        QObject::connect(&librarian, &QTimer::timeout, [&] {
            if (!keys.sent() || !answers.sent() || (stepsFirst && !stepsFirst())) {
                quiet.restart();
                return;
            }
            if (box() && boxCount.shown != answered) {
                answered = boxCount.shown;
                answers.send(XKeys::key(u"Return"_s));
                quiet.restart();
            } else if (box() || waiting() > 0) {
                quiet.restart();
            } else if (quiet.elapsed() > 2000) {
                settled = true;
                librarian.stop();
            }
        });
        librarian.start(30);
        QTRY_VERIFY_WITH_TIMEOUT(settled, 60000);
    }
    // What the keys did: the loans returned and cancelled, the new loans, the messages told and
    // what is left in the field given.
    QString outcome(QLineEdit *field) const
    {
        const auto orDash = [](const QString &s) { return s.isEmpty() ? u"-"_s : s; };
        const QString returned = one(u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM kashibo"
                                     " WHERE ifnull(kashiFlg, '') <> '1' ORDER BY BOOK_ID)"_s)
                                     .toString();
        QStringList cancelled;
        for (qint64 id : {1, 2, 3, 4, 1000011, 1000012, 1000013, 1000014, 1000024})
            if (one(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = ?"_s, {id}).toInt() == 0)
                cancelled << QString::number(id);
        const QString lent = one(u"SELECT group_concat(BOOK_ID || ':' || NAME_ID, ' ') FROM (SELECT * FROM"
                                 " kashibo WHERE BOOK_ID IN (1000001, 1000002, 1000003) ORDER BY BOOK_ID)"_s)
                                 .toString();
        return u"returned %1 / cancelled %2 / lent %3 / told %4 / field %5"_s.arg(
            orDash(returned), orDash(cancelled.join(u' ')), orDash(lent),
            orDash(fx.dialogs.messages().join(u" + "_s)), orDash(field->text()));
    }
};

} // namespace

class TestCounterOneCode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QSKIP("needs an X server with a window manager: runs as x11.TestCounterOneCode");
    }

    // A click in the middle of a code, or between its last digit and its Enter, at a scanner's
    // speed: the code runs whole, and in the choice in force when its Enter came (貸出取消 cancels
    // it, 団体貸出 lends it past the loan limit).
    void clickBetweenACodesKeys_data()
    {
        QTest::addColumn<bool>("lending");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("seen");
        const auto add = [](const char *name, bool lending, const QString &steps, const QString &seen) {
            for (int delayMs : {8, 1})
                QTest::addRow("%s, %d ms", name, delayMs) << lending << steps << delayMs << seen;
        };
        add("貸出取消 mid-code", false, u"100002|RadioGroup2_1|4\n"_s,
            u"returned - / cancelled 1000024 / lent - / told - / field -"_s);
        add("返却 mid-code", false, u"100001|RadioGroup2_0|1\n"_s,
            u"returned 1000011 / cancelled - / lent - / told - / field -"_s);
        add("返却確認 なし mid-code", false, u"100001|RadioGroup7_1|2\n"_s,
            u"returned 1000012 / cancelled - / lent - / told - / field -"_s);
        add("図書番号 display mid-code", false, u"100001|Edit16|3\n"_s,
            u"returned 1000013 / cancelled - / lent - / told - / field -"_s);
        add("返却確認 なし before Enter", false, u"1000014|RadioGroup7_1|\n"_s,
            u"returned 1000014 / cancelled - / lent - / told - / field -"_s);
        add("貸出取消 before Enter", false, u"1000024|RadioGroup2_1|\n"_s,
            u"returned - / cancelled 1000024 / lent - / told - / field -"_s);
        add("団体貸出 mid-code", true, u"100001\n100000|RadioGroup1_1|1\nACTION\n"_s,
            u"returned - / cancelled - / lent 1000001:100001 / told - / field -"_s);
        add("団体貸出 before Enter", true, u"100001\n1000002|RadioGroup1_1|\nACTION\n"_s,
            u"returned - / cancelled - / lent 1000002:100001 / told - / field -"_s);
        add("団体貸出 mid-user", true, u"1000|RadioGroup1_1|01\n1000003\nACTION\n"_s,
            u"returned - / cancelled - / lent 1000003:100001 / told - / field -"_s);
    }
    void clickBetweenACodesKeys()
    {
        QFETCH(bool, lending);
        QFETCH(QString, steps);
        QFETCH(int, delayMs);
        QFETCH(QString, seen);
        Desk d;
        TFgyoumu1 &f = d.openQuiet();
        QLineEdit *field = lending ? f.Edit4 : f.Edit5;
        if (!lending) {
            d.keys.send(XKeys::type(u"RETURN\n"_s));
            QVERIFY(d.keys.waitSent());
            QTRY_COMPARE(QApplication::focusWidget(), f.Edit5);
        }
        d.keys.send(d.script(steps, delayMs));
        d.answerEveryBox();
        QCOMPARE(d.outcome(field), seen);
        QCOMPARE(QApplication::focusWidget(), lending ? f.Edit3 : f.Edit5);
    }

    // On 返却 a code kept by a box waits to run; the librarian has typed 12 by hand into the box
    // and clicked its OK, and pauses longer than a scanner would; then types 34 and Enter, and
    // answers each box with Enter. The number is one code, 1234: no held code runs while half of
    // it stands in the field, so no box takes its last keys.
    void numberTypedByHandAroundAHeldCode_data()
    {
        QTest::addColumn<int>("delayMs"); // the scanner's
        QTest::newRow("8 ms") << 8;
        QTest::newRow("1 ms") << 1;
    }
    void numberTypedByHandAroundAHeldCode()
    {
        QFETCH(int, delayMs);
        Desk d;
        addBook(500, u"本500"_s);
        addBook(999, u"本999"_s);
        Desk::lend(1234, u"100001"_s);
        Desk::lend(34, u"100002"_s);
        TFgyoumu1 &f = d.openQuiet();
        int step = 0;
        QElapsedTimer paused;
        const auto librarian = [&] {
            auto *up = qobject_cast<HoldingMessageBox *>(d.box());
            switch (step) {
            case 0:
                // 500 is not on loan: its box keeps 999, also not on loan, and the librarian's 12.
                if (up) {
                    d.keys.send(XKeys::type(u"999\n"_s, delayMs) + XKeys::type(u"12"_s, 250));
                    step = 1;
                }
                return false;
            case 1:
                // The box says that a code waits; the librarian clicks its OK.
                if (up && !up->waitingNote().isEmpty()) {
                    d.keys.send(Desk::click(up->okButton()));
                    step = 2;
                }
                return false;
            case 2:
                if (!up) {
                    paused.start(); // the librarian looks at the book
                    step = 3;
                }
                return false;
            case 3:
                if (paused.elapsed() < 2500)
                    return false;
                d.keys.send(XKeys::type(u"34\n"_s, 250));
                step = 4;
                return false;
            default:
                return true;
            }
        };
        d.keys.send(XKeys::type(u"RETURN\n500\n"_s, delayMs));
        d.answerEveryBox(librarian);
        QCOMPARE(d.outcome(f.Edit5), u"returned 1234 / cancelled - / lent - / told %1 + %1 / field -"_s.arg(kNotOnLoan));
    }
};

LBX_TEST(TestCounterOneCode);
#include "TestCounterOneCode.moc"
