// A box shown inside its window (a desk where a scanner types on): keys it does not take stop in
// it, codes typed into it are kept whole, the window under it waits for it, and a window that goes
// away under it ends it cleanly.
#include "Fixture.h"
#include "ModalBoxes.h"
#include "TestRunner.h"

#include "platform/Dialogs.h"
#include "platform/HeldScans.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window with a field and a button, as a desk has.
struct Host : QWidget
{
    QLineEdit *edit = new QLineEdit(this);
    QPushButton *button = new QPushButton(u"&Save"_s, this);
    int clicked = 0;
    int saved = 0; // the window's own shortcut
    Host()
    {
        connect(new QShortcut(QKeySequence(u"Ctrl+S"_s), this), &QShortcut::activated, this, [this] { ++saved; });
        auto *column = new QVBoxLayout(this);
        column->addWidget(edit);
        column->addWidget(button);
        column->addStretch();
        connect(button, &QPushButton::clicked, this, [this] { ++clicked; });
        resize(560, 400);
    }
    bool up()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }
};

// A confirmation that a scan's Enter closes, as the counter's is.
class Confirmation : public QDialog
{
public:
    explicit Confirmation(QWidget *parent = nullptr) : QDialog(parent)
    {
        auto *yes = new QPushButton(u"はい"_s, this);
        yes->setDefault(true);
        (new QVBoxLayout(this))->addWidget(yes);
        connect(yes, &QPushButton::clicked, this, &QDialog::accept);
        keeper = new ScanKeeper(this, ScanKeeper::EnterAfterCode::AlsoActs);
    }
    ScanKeeper *keeper;
};

enum class BoxKind { Message, Question, Confirmation };

std::unique_ptr<QDialog> makeBox(BoxKind kind, QWidget *parent)
{
    if (kind == BoxKind::Confirmation)
        return std::make_unique<Confirmation>(parent);
    return std::make_unique<HoldingMessageBox>(
        parent, kind == BoxKind::Question ? Dialogs::Kind::Confirm : Dialogs::Kind::Error, u"読み込めません。"_s);
}

QStringList takeScans(QDialog *box)
{
    if (auto *m = qobject_cast<HoldingMessageBox *>(box))
        return m->takeScans();
    return box->findChild<ScanKeeper *>()->take();
}

QWidget *keyboard(QWidget *fallback)
{
    QWidget *w = QApplication::focusWidget();
    return w ? w : fallback;
}

// A code as a scanner sends it: capitals with Shift held, then Enter.
void scanInCapitals(QWidget *fallback, const char *code)
{
    QTest::keyPress(keyboard(fallback), Qt::Key_Shift, Qt::ShiftModifier);
    for (const char *c = code; *c; ++c)
        QTest::keyClick(keyboard(fallback), *c, Qt::ShiftModifier);
    QTest::keyRelease(keyboard(fallback), Qt::Key_Shift);
    QTest::keyClick(keyboard(fallback), Qt::Key_Return);
}

// Runs box in host's window; step runs once it is up with the keyboard. A box still up after a
// while is closed, so that a test fails rather than hangs.
int runWith(QWidget *host, QDialog *box, const std::function<void()> &step)
{
    QTimer::singleShot(0, box, step);
    QPointer<QDialog> alive = box;
    QTimer::singleShot(10000, box, [alive] {
        if (alive && alive->isVisible())
            alive->done(-1);
    });
    return runInWindow(host, box);
}

} // namespace

Q_DECLARE_METATYPE(BoxKind)

class TestBoxInWindow : public QObject
{
    Q_OBJECT
private slots:
    // Every key a box does not take stops in it (none goes back and forth between the box and what
    // it stands on), and a code typed in capitals with Shift after it is kept whole.
    void keysTheBoxDoesNotTake_data()
    {
        QTest::addColumn<BoxKind>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const struct
        {
            const char *name;
            int key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {
            {"Shift", Qt::Key_Shift, Qt::ShiftModifier},
            {"Ctrl", Qt::Key_Control, Qt::ControlModifier},
            {"Alt", Qt::Key_Alt, Qt::AltModifier},
            {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier},
            {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
            {"Delete", Qt::Key_Delete, Qt::NoModifier},
            {"Home", Qt::Key_Home, Qt::NoModifier},
            {"Menu", Qt::Key_Menu, Qt::NoModifier},
            {"Shift+F1", Qt::Key_F1, Qt::ShiftModifier},
            {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier},
            {"Alt+F4", Qt::Key_F4, Qt::AltModifier},
            {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        };
        const std::pair<const char *, BoxKind> boxes[] = {
            {"message", BoxKind::Message}, {"question", BoxKind::Question}, {"confirmation", BoxKind::Confirmation}};
        for (const auto &[boxName, kind] : boxes)
            for (const auto &k : keys)
                QTest::addRow("%s, %s", boxName, k.name) << kind << k.key << k.modifiers;
    }
    void keysTheBoxDoesNotTake()
    {
        QFETCH(BoxKind, box);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Fixture fx(false);
        Host host;
        QVERIFY(host.up());
        const std::unique_ptr<QDialog> b = makeBox(box, &host);
        bool upAfterTheKey = false;
        runWith(&host, b.get(), [&] {
            QTest::keyClick(keyboard(&host), Qt::Key(key), modifiers);
            upAfterTheKey = b->isVisible();
            scanInCapitals(&host, "ACTION");
            if (b->isVisible())
                QTest::keyClick(keyboard(&host), Qt::Key_Escape);
        });
        QVERIFY(upAfterTheKey);
        QCOMPARE(takeScans(b.get()), QStringList{u"ACTION"_s});
        QCOMPARE(host.edit->text(), QString());
        QCOMPARE(host.clicked, 0);
    }

    // Space answers a box, but not while a code is being typed: the scanner's characters are kept.
    void spaceWhileACodeIsTyped()
    {
        Fixture fx(false);
        Host host;
        QVERIFY(host.up());
        HoldingMessageBox box(&host, Dialogs::Kind::Information, u"貸出数がオーバーしています。"_s);
        bool upAfterSpace = false;
        runWith(&host, &box, [&] {
            QTest::keyClicks(keyboard(&host), u"12"_s);
            QTest::keyClick(keyboard(&host), Qt::Key_Space);
            upAfterSpace = box.isVisible();
            QTest::keyClick(keyboard(&host), Qt::Key_Return);
            QTest::keyClick(keyboard(&host), Qt::Key_Space); // nothing typed since: the answer
        });
        QVERIFY(upAfterSpace);
        QCOMPARE(box.takeScans(), QStringList{u"12"_s});
    }

    // While the box is up, the window under it takes no key, no shortcut and no keyboard: a key
    // that reaches one of its widgets goes to the box, and a program moving the keyboard to one of
    // them sees it go back to the box.
    void theWindowUnderTheBoxWaits()
    {
        Fixture fx(false);
        Host host;
        QVERIFY(host.up());
        HoldingMessageBox box(&host, Dialogs::Kind::Information, u"該当する人はいません。"_s);
        bool focusBack = false;
        runWith(&host, &box, [&] {
            host.edit->setFocus();
            focusBack = QTest::qWaitFor([&] { return box.isAncestorOf(QApplication::focusWidget()); }, 2000);
            QTest::keyClick(host.edit, Qt::Key_7);
            QTest::keyClick(host.edit, Qt::Key_Return);
            QTest::keyClick(keyboard(&host), Qt::Key_S, Qt::AltModifier);
            QTest::keyClick(keyboard(&host), Qt::Key_S, Qt::ControlModifier);
            QTest::keyClick(keyboard(&host), Qt::Key_Escape);
        });
        QVERIFY(focusBack);
        QCOMPARE(box.takeScans(), QStringList{u"7"_s});
        QCOMPARE(host.edit->text(), QString());
        QCOMPARE(host.clicked, 0);
        QCOMPARE(host.saved, 0);
    }

    // A click on the window and a close asked of it while the box is up are done once the box has
    // been answered, in that order.
    void clickAndCloseWaitForTheBox()
    {
        Fixture fx(false);
        Host host;
        QVERIFY(host.up());
        HoldingMessageBox box(&host, Dialogs::Kind::Information, u"該当する人はいません。"_s);
        bool stillOpen = false;
        int clickedMeanwhile = -1;
        runWith(&host, &box, [&] {
            const QPoint at = host.button->geometry().center();
            QWidget *top = host.childAt(at);
            QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&host, at));
            host.close();
            QCoreApplication::processEvents();
            stillOpen = host.isVisible() && box.isVisible();
            clickedMeanwhile = host.clicked;
            QTest::keyClick(keyboard(&host), Qt::Key_Return);
        });
        QVERIFY(stillOpen);
        QCOMPARE(clickedMeanwhile, 0);
        QTRY_COMPARE(host.clicked, 1);
        QTRY_VERIFY(!host.isVisible());
    }

    // The window deleted (at once or later) or hidden under a box: the box's loop ends, the box
    // lives on with whoever holds it (a box shared by several windows is used again), and the codes
    // it kept are told instead of run.
    void windowGoneUnderABox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("shared");
        for (const char *how : {"deleted", "deleteLater", "hidden"})
            for (bool shared : {false, true})
                QTest::addRow("%s, %s box", how, shared ? "shared" : "its own") << QString::fromLatin1(how) << shared;
    }
    void windowGoneUnderABox()
    {
        QFETCH(QString, how);
        QFETCH(bool, shared);
        Fixture fx(false);
        QWidget owner; // holds a shared box, as the main window holds the counter's confirmation
        QPointer<Host> host = new Host;
        QVERIFY(host->up());
        QPointer<Confirmation> box = new Confirmation(shared ? &owner : host.data());
        const auto gone = [&] {
            QTest::keyClicks(keyboard(host), u"123"_s);
            QTest::keyClick(keyboard(host), Qt::Key_Tab);
            if (how == u"deleted"_s)
                delete host.data();
            else if (how == u"deleteLater"_s)
                host->deleteLater();
            else
                host->hide();
        };
        if (how == u"hidden"_s) {
            QCOMPARE(runWith(host, box, gone), int(QDialog::Rejected));
            QVERIFY(host);
        } else {
            QVERIFY_THROWS_EXCEPTION(BoxHostGone, runWith(host, box, gone));
            QVERIFY(!host);
        }
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), shared ? &owner : host.data());
        QCOMPARE(fx.dialogs.messages(),
                 QStringList{u"画面が閉じられたため、読み取った次のコードは処理していません。もう一度読み取ってください。\n\n123"_s});
        QCOMPARE(box->keeper->take(), QStringList());

        // The box serves the next window.
        Host next;
        QVERIFY(next.up());
        QCOMPARE(runWith(&next, box, [&] { QTest::keyClick(keyboard(&next), Qt::Key_Return); }), int(QDialog::Accepted));
        if (!shared && host)
            delete host.data(); // with its box
        else
            delete box.data();
    }

    // A long text scrolls inside the box; its button stays inside the window.
    void longTextScrolls()
    {
        Fixture fx(false);
        Host host;
        host.resize(480, 320);
        QVERIFY(host.up());
        QStringList lines;
        for (int i = 1; i <= 80; ++i)
            lines << QString::number(1000000 + i);
        HoldingMessageBox box(&host, Dialogs::Kind::Information, lines.join(u'\n'));
        QRect button;
        bool scrolls = false;
        runWith(&host, &box, [&] {
            QTest::qWait(50); // laid out
            button = QRect(box.okButton()->mapTo(&host, QPoint(0, 0)), box.okButton()->size());
            scrolls = box.findChild<QScrollArea *>()->verticalScrollBar()->isVisible();
            QTest::keyClick(keyboard(&host), Qt::Key_Return);
        });
        QVERIFY2(host.rect().contains(button), qPrintable(u"%1,%2 %3x%4"_s.arg(button.x()).arg(button.y())
                                                              .arg(button.width()).arg(button.height())));
        QVERIFY(scrolls);
    }

    // An error told over a desk by something else than the desk's own work shows in the desk's
    // window: a scan's Enter does not close it, and the code goes to the desk once it is closed.
    void errorOverADeskKeepsCodes_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("runGuarded") << u"runGuarded"_s;
        QTest::newRow("last catch") << u"last catch"_s;
    }
    void errorOverADeskKeepsCodes()
    {
        QFETCH(QString, source);
        Fixture fx(false);
        ModalBoxes boxes(fx.dialogs);
        boxes.leaveBoxesOpen();
        Host desk;
        QStringList ran;
        setScanDesk(&desk, [&ran](const QStringList &codes) { ran += codes; });
        QVERIFY(desk.up());
        desk.edit->setFocus();
        if (source == u"runGuarded"_s)
            QTimer::singleShot(0, desk.edit, [&desk] {
                runGuarded(desk.edit, [] { throw std::runtime_error("disk I/O error"); });
            });
        else
            QTimer::singleShot(0, desk.edit, [] { throw std::runtime_error("disk I/O error"); });
        // The box runs its own loop: the librarian's keys come from a timer inside it.
        bool upAfterTheScan = false;
        QString note;
        QTimer librarian;
        connect(&librarian, &QTimer::timeout, &desk, [&] {
            if (auto *own = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                own->accept(); // a box of its own, which a scan's Enter would close: the codes are lost
                return;
            }
            auto *box = qobject_cast<HoldingMessageBox *>(boxInWindow(&desk));
            if (!box || !box->isAncestorOf(QApplication::focusWidget()))
                return;
            librarian.stop();
            QTest::keyClicks(keyboard(&desk), u"123"_s);
            QTest::keyClick(keyboard(&desk), Qt::Key_Return);
            upAfterTheScan = box->isVisible();
            note = box->waitingNote();
            QTest::keyClick(keyboard(&desk), Qt::Key_Return);
        });
        librarian.start(10);
        QTRY_VERIFY(!librarian.isActive());
        QVERIFY(upAfterTheScan);
        QCOMPARE(note, ScanKeeper::waitingText(1));
        QTRY_COMPARE(ran, QStringList{u"123"_s});
        QCOMPARE(fx.dialogs.messages().size(), 1);
        QVERIFY(fx.dialogs.messages().first().contains(u"disk I/O error"_s));
    }
};

LBX_TEST(TestBoxInWindow);
#include "TestBoxInWindow.moc"
