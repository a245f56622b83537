// Every window fits a 1366×768 screen: the screens the main window opens, and windows larger
// than the screen, which open at its size, centred, with their content scrolling.
#include "Fixture.h"
#include "TestRunner.h"

#include "core/U_DM.h"
#include "app/U_Main.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The available size that initTestCase requires of the primary screen; every geometry check below
// measures against a screen of this size.
const QSize kSchoolScreen(1366, 768);

// Builds the failure message: class name, frame width and height, frame position, and the larger
// of minimumSizeHint and minimumSize. The minimum is printed because a window can sit inside the
// screen yet still ask for more room than it has.
QString describe(QWidget *w)
{
    const QRect g = w->frameGeometry();
    return u"%1 %2x%3+%4+%5 min %6x%7"_s.arg(QString::fromLatin1(w->metaObject()->className()))
        .arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y())
        .arg(w->minimumSizeHint().expandedTo(w->minimumSize()).width())
        .arg(w->minimumSizeHint().expandedTo(w->minimumSize()).height());
}

// The whole window on the screen, and nothing in it asking for more room than the screen has.
bool fits(QWidget *w)
{
    // Uses the available geometry, not the full screen, and compares the frame geometry so the
    // title bar and borders count as well. The window fails if either the frame leaves that area
    // or its effective minimum is wider or taller than it.
    const QRect avail = w->screen()->availableGeometry();
    const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
    return avail.contains(w->frameGeometry()) && minimum.width() <= avail.width() && minimum.height() <= avail.height();
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Skips the whole class rather than failing when another screen size is in use, since
        // every expected size here assumes 1366×768.
        if (QGuiApplication::primaryScreen()->availableGeometry().size() != kSchoolScreen)
            QSKIP("runs on the 1366x768 offscreen screen that CTest gives it");
    }

    void everyScreenOfTheMainWindowFits()
    {
        Fixture fx;
        fx.openDatabases();
        // A book lent twice, so that the lending-record check has a list to show.
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, '本')"_s);
        DM->FDConnectionMain.exec(
            u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (1, '000001', '1'), (1, '000002', '1')"_s);
        TMain main;
        // The main window is fitted before it is shown, so the check that follows measures the
        // fitted geometry.
        FitToScreen(&main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY2(fits(&main), qPrintable(describe(&main)));

        QStringList opened, misfits;
        // The handler runs for each modal dialog that a click opens. processEvents lets the layout
        // settle before it is measured. Returning Rejected closes the dialog, so the click loop
        // below goes on to the next button.
        fx.dialogs.onAnyModal([&](QDialog *d) {
            QCoreApplication::processEvents();
            opened << QString::fromLatin1(d->metaObject()->className());
            if (!fits(d))
                misfits << describe(d);
            return int(QDialog::Rejected);
        });
        // Commands without a screen of their own, and the conversion that is not available.
        const QStringList noScreen{u"VersionUpButton"_s, u"RemoteButton"_s, u"HomePageButton"_s, u"CloseButton1"_s,
                                   u"CloseButton2"_s, u"RepairButton"_s, u"ConvDBISAMButton"_s};
        // Clicks every push button of the main window except those listed, so each screen the main
        // window can open passes through the handler above.
        for (QPushButton *b : main.findChildren<QPushButton *>()) {
            if (noScreen.contains(b->objectName()))
                continue;
            b->click();
            QCoreApplication::processEvents();
        }
        // Both lists are sorted, so the order in which findChildren returns the buttons does not
        // matter. A dialog class that opened twice would appear twice in opened and fail the
        // comparison.
        opened.sort();
        QStringList expected{u"TCyosei"_s, u"TDaicyo_HKN"_s, u"TDaicyo_NDC"_s, u"TDaicyo_NewBooks"_s,
                             u"TDaicyo_Prt"_s, u"TDaicyo_ZGN"_s, u"TDaicyo_haiki"_s, u"TFBOOK"_s,
                             u"TFHKN"_s, u"TFNAME"_s, u"TFNDC"_s, u"TFUKEIRE"_s, u"TFZAIGEN"_s,
                             u"TFgyoumu1"_s, u"TFkashidashiShiryo2"_s, u"TFkensaku"_s, u"TFmihen"_s,
                             u"THead1"_s, u"TNDL_Search"_s, u"TSyukei04"_s, u"TSyukei04B"_s, u"TSyukei05"_s,
                             u"TSyukei05B"_s, u"TdataBackUpB"_s, u"Tkashibo"_s, u"Tkashibo_chk"_s,
                             u"Tkoushin3"_s, u"Tmihen2"_s, u"Tsyukei01"_s};
        expected.sort();
        QVERIFY2(opened == expected, qPrintable(opened.join(u' ')));
        QCOMPARE(misfits, QStringList());
    }

    void largerWindowOpensAtTheScreenSizeCentredAndScrolls_data()
    {
        QTest::addColumn<bool>("laidOut"); // controls in a layout, else placed by position
        QTest::newRow("layout") << true;
        QTest::newRow("positions") << false;
    }

    void largerWindowOpensAtTheScreenSizeCentredAndScrolls()
    {
        QFETCH(bool, laidOut);
        Fixture fx;
        QDialog d;
        // 795 is taller than the screen's 768, so the dialog has to be shrunk and its content made
        // to scroll.
        d.resize(1080, 795);
        auto *top = new QPushButton(u"上"_s, &d);
        auto *bottom = new QPushButton(u"下"_s, &d);
        if (laidOut) {
            auto *l = new QVBoxLayout(&d);
            // Minimum heights of 400 + 380, plus the layout's spacing and margins, exceed the
            // screen height, so the layout cannot squeeze the buttons to fit.
            top->setMinimumHeight(400);
            bottom->setMinimumHeight(380);
            l->addWidget(top);
            l->addWidget(bottom);
        } else {
            // Without a layout, the bottom button spans y 750–780, which reaches past a 768-high
            // screen.
            top->setGeometry(10, 10, 100, 30);
            bottom->setGeometry(10, 750, 100, 30);
        }
        bool shown = false;
        fx.dialogs.onAnyModal([&](QDialog *dlg) {
            QCoreApplication::processEvents();
            shown = true;
            const QRect avail = dlg->screen()->availableGeometry();
            const QRect frame = dlg->frameGeometry();
            // The checks run inside a void lambda because a failing QVERIFY expands to a plain
            // return, and the handler itself has to return an int.
            [&] {
                QVERIFY2(avail.contains(frame), qPrintable(describe(dlg)));
                // Centred on the screen, as far as the frame is known before the window is shown.
                QVERIFY(qAbs(frame.center().x() - avail.center().x()) <= 20);
                QVERIFY(qAbs(frame.center().y() - avail.center().y()) <= 20);
                QVERIFY(frame.height() >= avail.height() - 40); // the screen's height, less room for a title bar
                // The bottom button is still there to scroll to.
                auto *scroll = dlg->findChild<QScrollArea *>();
                QVERIFY(scroll);
                QVERIFY(scroll->widget()->isAncestorOf(bottom));
                QVERIFY(bottom->isVisibleTo(dlg));
                // Retried until the layout has settled. A maximum above 0 means the scrolled
                // content is taller than the viewport; the message gives both heights.
                QTRY_VERIFY2(scroll->verticalScrollBar()->maximum() > 0,
                             qPrintable(u"%1 in %2"_s.arg(scroll->widget()->height()).arg(scroll->viewport()->height())));
                // Scrolls the bottom button into view. A non-empty visible region then shows it
                // can actually be reached.
                scroll->ensureWidgetVisible(bottom);
                QCoreApplication::processEvents();
                QVERIFY(bottom->visibleRegion().boundingRect().height() > 0);
            }();
            return int(QDialog::Accepted);
        });
        // The handler has to have run inside this call, because shown is checked straight after it
        // returns.
        QCOMPARE(execModal(&d), int(QDialog::Accepted));
        QVERIFY(shown);
    }

    void windowThatFitsIsLeftAlone()
    {
        Fixture fx;
        QDialog d;
        // At 640×480 the dialog already fits, so it must keep exactly this size and gain no scroll
        // area.
        d.resize(640, 480);
        auto *l = new QVBoxLayout(&d);
        l->addWidget(new QLabel(u"小さい画面"_s));
        QSize size;
        fx.dialogs.onAnyModal([&](QDialog *dlg) {
            size = dlg->size();
            return int(QDialog::Accepted);
        });
        execModal(&d);
        QCOMPARE(size, QSize(640, 480));
        QVERIFY(!d.findChild<QScrollArea *>());
    }
};

LBX_TEST(TestScreenFit);

#include "TestScreenFit.moc"
