// An exception that no catch of the work met reaches the application object on its way to Qt's
// event loop: it is told in Japanese, its own text as the detail, and the program goes on.
#include "Fixture.h"
#include "OverScript.h"
#include "TestRunner.h"

#include "platform/Db.h"

#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <sqlite3.h>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Fault = std::function<void()>;

// A window whose next paint fails with the fault given.
class FailingWindow : public QWidget
{
public:
    Fault fault;
    bool everyPaint = false; // the fault stays

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (fault)
            (everyPaint ? fault : std::exchange(fault, {}))();
    }
};

// The error box of the first fault, up while a second, different fault and the first again are
// raised.
class FaultsMeanwhile : public OverScript
{
public:
    using OverScript::OverScript;
    QList<Fault> meanwhile;
    void error(QWidget *p, const QString &t, const QString &c) override
    {
        m_script.error(p, t, c);
        const QList<Fault> faults = std::exchange(meanwhile, {});
        for (const Fault &f : faults)
            QTimer::singleShot(0, qApp, f);
        if (!faults.isEmpty())
            QTest::qWait(50); // the box's own loop, in which they are raised
    }
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestEventLoopErrors : public QObject
{
    Q_OBJECT
private slots:
    void toldAndTheProgramGoesOn_data()
    {
        QTest::addColumn<bool>("inPaint"); // else from a timer
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("said");

        const Fault damaged = [] {
            throw Db::Error(u"database disk image is malformed"_s, false, SQLITE_CORRUPT);
        };
        const QString damagedSaid = u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                                    "\n\n詳細: database disk image is malformed"_s;
        const Fault outOfRange = [] { throw std::out_of_range("vector::_M_range_check"); };
        const QString outOfRangeSaid = u"予期しないエラーが起きたため、処理を中断しました。"
                                       "\n\n詳細: vector::_M_range_check"_s;
        const Fault odd = [] { throw 42; };
        const QString oddSaid = u"予期しないエラーが起きたため、処理を中断しました。"_s;
        QTest::newRow("timer: database") << false << damaged << damagedSaid;
        QTest::newRow("timer: other") << false << outOfRange << outOfRangeSaid;
        QTest::newRow("timer: not even an exception class") << false << odd << oddSaid;
        QTest::newRow("paint: database") << true << damaged << damagedSaid;
        QTest::newRow("paint: other") << true << outOfRange << outOfRangeSaid;
    }
    void toldAndTheProgramGoesOn()
    {
        QFETCH(bool, inPaint);
        QFETCH(Fault, fault);
        QFETCH(QString, said);
        Fixture fx(false);
        FailingWindow w;
        w.resize(200, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        if (inPaint) {
            w.fault = fault;
            w.update();
        } else {
            QTimer::singleShot(0, &w, fault);
        }
        QTRY_COMPARE(fx.dialogs.shown.size(), 1);
        QCOMPARE(fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(fx.dialogs.shown.first().text, said);

        // The loop goes on: later events arrive, the window paints and closes.
        bool later = false;
        QTimer::singleShot(0, &w, [&] { later = true; });
        QTRY_VERIFY(later);
        w.update();
        QTest::qWait(20);
        QVERIFY(w.close());
        QCOMPARE(fx.dialogs.shown.size(), 1);
    }

    // A second, different fault raised while the first is told is told after it; the first again
    // meanwhile is the same fault.
    void faultsMeanwhileToldAfter()
    {
        Fixture fx(false);
        FaultsMeanwhile boxes(fx.dialogs);
        const Fault first = [] { throw std::out_of_range("first"); };
        boxes.meanwhile = {first, [] { throw std::length_error("second"); }};
        QTimer::singleShot(0, qApp, first);
        QTRY_COMPARE(fx.dialogs.messages().size(), 2);
        QTest::qWait(50);
        const QString unexpected = u"予期しないエラーが起きたため、処理を中断しました。\n\n詳細: "_s;
        QCOMPARE(fx.dialogs.messages(), (QStringList{unexpected + u"first"_s, unexpected + u"second"_s}));
    }

    // A paint that fails every time is told once, and again only once its window has been closed
    // and shown again.
    void failingPaintToldOncePerShowing()
    {
        Fixture fx(false);
        FailingWindow w;
        w.resize(200, 100);
        w.everyPaint = true;
        w.fault = [] { throw std::out_of_range("paint"); };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(fx.dialogs.shown.size(), 1);
        for (int i = 0; i < 3; ++i) {
            w.repaint();
            QCoreApplication::processEvents();
        }
        QCOMPARE(fx.dialogs.shown.size(), 1);
        w.hide();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.repaint();
        QTRY_COMPARE(fx.dialogs.shown.size(), 2);
        w.fault = {};
    }
};

LBX_TEST(TestEventLoopErrors);
#include "TestEventLoopErrors.moc"
