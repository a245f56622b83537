// The reader of a desk's keyboard tells a scanner's codes from the librarian's typing by the times
// stamped on the keys: a scanner's code goes whole to the desk wherever it was typed; the
// librarian's keys reach their widget, in order, and are never joined to a scan.
#include "Fixture.h"
#include "TestRunner.h"

#include "platform/ScanReader.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A desk: a field and a button that Enter presses when it has the focus.
struct Desk : QWidget
{
    QLineEdit *field = new QLineEdit(this);
    QPushButton *button = new QPushButton(u"印刷"_s, this);
    QStringList codes; // "code>widget it landed in"
    int pressed = 0;
    int entered = 0; // Enter reaching the field
    quint64 stamp = 100000;

    Desk()
    {
        field->setObjectName(u"field"_s);
        button->setObjectName(u"button"_s);
        button->setAutoDefault(true);
        auto *column = new QVBoxLayout(this);
        column->addWidget(field);
        column->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++pressed; });
        connect(field, &QLineEdit::returnPressed, this, [this] { ++entered; });
        new ScanReader(this, [this](const QString &code, QWidget *landedIn, bool, const QString &typedBefore) {
            codes << (typedBefore.isEmpty() ? QString() : typedBefore + u'?') + code + u'>'
                    + (landedIn ? landedIn->objectName() : u"-"_s);
        });
    }

    // Shown, with the keyboard in the field.
    bool up()
    {
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        field->setFocus();
        return true;
    }
    // A key pressed and released; or repeated as the keyboard repeats a key held down: a release and
    // a press at the same time, the press marked as repeated when Qt has read both (marked).
    enum class Stroke { Typed, Repeated, RepeatedUnmarked };
    void key(int key, Qt::KeyboardModifiers modifiers, const QString &text, Stroke stroke = Stroke::Typed)
    {
        QWidget *to = QApplication::focusWidget();
        QVERIFY(to);
        if (stroke != Stroke::Typed) {
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, true);
            release.setTimestamp(stamp);
            QApplication::sendEvent(to, &release);
        }
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, stroke == Stroke::Repeated);
        press.setTimestamp(stamp);
        QApplication::sendEvent(to, &press);
        if (stroke != Stroke::Typed)
            return;
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        release.setTimestamp(stamp);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
    // Steps between "|": text typed a key every N ms ("12\n@250"; "\n" Enter, "\t" Tab, capitals with
    // Shift; "*888@40", a key held down, which the keyboard repeats, "^888@40" the same repeats that
    // Qt has not marked), a pause ("+3000"), or the focus put on the field or the button.
    void type(const QString &steps)
    {
        for (const QString &step : steps.split(u'|')) {
            if (step == u"field"_s || step == u"button"_s) {
                (step == u"field"_s ? static_cast<QWidget *>(field) : button)->setFocus();
                continue;
            }
            if (step.startsWith(u'+')) {
                stamp += step.mid(1).toULongLong();
                continue;
            }
            const Stroke stroke = step.startsWith(u'*') ? Stroke::Repeated
                                : step.startsWith(u'^') ? Stroke::RepeatedUnmarked
                                                        : Stroke::Typed;
            const QString text = step.section(u'@', 0, 0).mid(stroke == Stroke::Typed ? 0 : 1);
            const quint64 pace = step.section(u'@', 1).toULongLong();
            for (const QChar c : text) {
                if (stroke != Stroke::Typed)
                    key(Qt::Key_0 + (c.unicode() - u'0'), Qt::NoModifier, c, stroke);
                else if (c == u'\n')
                    key(Qt::Key_Return, Qt::NoModifier, u"\r"_s);
                else if (c == u'\t')
                    key(Qt::Key_Tab, Qt::NoModifier, u"\t"_s);
                else if (c.isUpper()) {
                    key(Qt::Key_Shift, Qt::ShiftModifier, {});
                    key(Qt::Key_A + (c.unicode() - u'A'), Qt::ShiftModifier, c);
                } else
                    key(c.isDigit() ? Qt::Key_0 + (c.unicode() - u'0') : Qt::Key_A + (c.unicode() - u'a'),
                        Qt::NoModifier, c);
                stamp += pace;
            }
        }
    }
};

} // namespace

class TestScanReader : public QObject
{
    Q_OBJECT
private slots:
    void keysToldApartByTheirPace_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("entered");
        QTest::addColumn<int>("pressed");
        QTest::newRow("a scan") << u"1000011\n@5"_s << u"1000011>field"_s << u""_s << 0 << 0;
        QTest::newRow("a slow wireless scanner") << u"1000011\n@40"_s << u"1000011>field"_s << u""_s << 0 << 0;
        QTest::newRow("a scan ended by Tab") << u"1000011\t@3"_s << u"1000011>field"_s << u""_s << 0 << 0;
        QTest::newRow("a control code with Shift") << u"ACTION\n@4"_s << u"ACTION>field"_s << u""_s << 0 << 0;
        QTest::newRow("a number typed by hand") << u"12\n@200"_s << u""_s << u"12"_s << 1 << 0;
        QTest::newRow("a fast pair typed by hand") << u"12@20|+200|3\n@200"_s << u""_s << u"123"_s << 1 << 0;
        QTest::newRow("digits typed by hand, then a scan")
            << u"12345@250|+3000|1000011\n@5"_s << u"1000011>field"_s << u"12345"_s << 0 << 0;
        QTest::newRow("a scan, then digits typed by hand")
            << u"1000011\n@5|+500|34@200"_s << u"1000011>field"_s << u"34"_s << 0 << 0;
        // A key 150 ms or less before a code may be the scanner's, sent late, or the librarian's:
        // the code is handed over with it, uncertain.
        QTest::newRow("a scanner's first keys sent late")
            << u"10@5|+100|00123\n@5"_s << u"10?00123>field"_s << u"10"_s << 0 << 0;
        QTest::newRow("a key typed by hand just before a scan")
            << u"5@100|1000011\n@5"_s << u"5?1000011>field"_s << u"5"_s << 0 << 0;
        QTest::newRow("a scanner's first keys stalled")
            << u"10@5|+300|00011\n@5"_s << u"10?00011>field"_s << u"10"_s << 0 << 0;
        QTest::newRow("a key typed by hand, then a scan after a pause")
            << u"5@250|1000011\n@5"_s << u"1000011>field"_s << u"5"_s << 0 << 0;
        // Fewer keys than a code, however fast, are the librarian's: a roll at the end of a number or
        // a name typed by hand is part of it, and the librarian's Enter runs it whole.
        QTest::newRow("a roll at the end of a number")
            << u"1000@200|045\n@35"_s << u""_s << u"1000045"_s << 1 << 0;
        QTest::newRow("a roll of two and Enter") << u"10000@200|46\n@35"_s << u""_s << u"1000046"_s << 1 << 0;
        QTest::newRow("a name rolled at its end") << u"sat@100|ou\n@35"_s << u""_s << u"satou"_s << 1 << 0;
        QTest::newRow("a roll, Enter after a pause")
            << u"sa@100|tou@40|+260|\n@40"_s << u""_s << u"satou"_s << 1 << 0;
        QTest::newRow("four keys at a scanner's pace") << u"1234\n@5"_s << u""_s << u"1234"_s << 1 << 0;
        QTest::newRow("a key held down")
            << u"100004@200|8@700|*88@40|\n@40"_s << u""_s << u"100004888"_s << 1 << 0;
        QTest::newRow("a key held down, its repeats unmarked")
            << u"100004@200|8@700|^88888@40|\n@40"_s << u""_s << u"100004888888"_s << 1 << 0;
        QTest::newRow("a scanner's same key twice within a millisecond")
            << u"10@1|^0@1|0011\n@1"_s << u"1000011>field"_s << u""_s << 0 << 0;
        QTest::newRow("Tab typed by hand moves on") << u"1000047@200|\t@200"_s << u""_s << u"1000047"_s << 0 << 0;
        QTest::newRow("a code broken after three keys") << u"100@5|+400|0021\n@5"_s << u"1000021>field"_s << u""_s << 0 << 0;
        QTest::newRow("a scan typed on a button") << u"button|1000011\n@5"_s << u"1000011>button"_s << u""_s << 0 << 0;
        QTest::newRow("Enter typed by hand on a button")
            << u"12@200|button|+400|\n@200"_s << u""_s << u"12"_s << 0 << 1;
    }
    void keysToldApartByTheirPace()
    {
        QFETCH(QString, steps);
        QFETCH(QString, codes);
        QFETCH(QString, field);
        QFETCH(int, entered);
        QFETCH(int, pressed);
        Fixture fx(false);
        Desk desk;
        QVERIFY(desk.up());
        desk.type(steps);
        // The librarian's last keys go on once no scanner's key can follow them.
        QTRY_COMPARE(desk.field->text(), field);
        QTest::qWait(2 * ScanReader::kScanKeyMs);
        QCOMPARE(desk.codes.join(u' '), codes);
        QCOMPARE(desk.field->text(), field);
        QCOMPARE(desk.entered, entered);
        QCOMPARE(desk.pressed, pressed);
    }

    // Three keys at a scanner's pace are a code begun: it waits for its end across a break, and
    // keys left longer than that were typed by hand.
    void codeBegunAndLeft()
    {
        Fixture fx(false);
        Desk desk;
        QVERIFY(desk.up());
        desk.type(u"100@5"_s);
        QTest::qWait(ScanReader::kRestOfCodeMs / 2);
        QCOMPARE(desk.field->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(desk.field->text(), u"100"_s, 3 * ScanReader::kRestOfCodeMs);
        QCOMPARE(desk.codes, QStringList());
    }
};

LBX_TEST(TestScanReader);
#include "TestScanReader.moc"
