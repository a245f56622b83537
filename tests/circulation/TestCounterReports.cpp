// The counter's printouts and settings: the daily lending and returns reports over a chosen
// period, the control barcode sheet, and the window mode kept per PC.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "circulation/ScanRules.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_Return.h"
#include "circulation/U_SetRenge1.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"

#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);

// A counter screen set on a fixed today, with three pupils and five copies; 42 alone gets a
// classification number, so the lending report has one NDC value to look for.
struct Counter : CounterScreen
{
    // Filled by answerRange's handler as the dialog opens, before it changes the dates;
    // dailyReports checks it to show that the dialog first offers today for both ends.
    QStringList rangeShown; // the dates the range dialog offered when it opened

    Counter() : CounterScreen(kToday)
    {
        // The school name is printed in every report's header, and dailyReports looks for it
        // there.
        DM->SetHeadValue(u"meisyou"_s, u"さくら小学校"_s);
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s);
        addUser(u"000003"_s, u"10103"_s, u"うえだ"_s);
        for (qint64 id : {7, 8, 9, 10})
            addBook(id, u"ほん"_s + QString::number(id));
        addBook(42, u"ハリーのぼうけん"_s);
        // Only 42 is given NDC 933, so only its expected lending row has 933 between the title and
        // the lending date.
        DM->FDConnectionMain.exec(u"UPDATE Book SET NDC_ID = 933 WHERE BOOK_ID = 42"_s);
    }
    // Lent, returned and cancelled at the counter.
    static void counterDay()
    {
        // 000001 borrows 42 and 7 today, 000002 borrows 8 a day earlier, and 000003 borrows 9 and
        // 10 today. Then 10 is cancelled and 7 and 8 are returned. So the one-day lending report
        // lists 42, 7 and 9 for two pupils, the two-day report adds 8 for three, and the returns
        // report lists 7 and 8.
        lend(u"000001"_s, {42, 7}, kToday);
        lend(u"000002"_s, {8}, kToday.addDays(-1));
        lend(u"000003"_s, {9, 10}, kToday);
        ReturnedCopy seen;
        // One ReturnedCopy is reused for all three calls. Cancel removes the loan, so 10 appears
        // in no report. Return keeps the loan with a return date, so 7 and 8 still count as lent.
        QVERIFY(ReturnOnce(10, ReturnMode::Cancel, kToday, seen));
        QVERIFY(ReturnOnce(7, ReturnMode::Return, kToday, seen));
        QVERIFY(ReturnOnce(8, ReturnMode::Return, kToday, seen));
    }
    static void lend(const QString &nameId, const QVector<qint64> &books, const QDate &day)
    {
        // The due date is five days after the day lent. nameId must be a user added in the
        // constructor, because the lookup's result is dereferenced without a check.
        LendBooks(*FindUserById(nameId), books, day, day.addDays(5));
    }
    // The range dialog answered with these dates through its own buttons.
    void answerRange(const QDate &from, const QDate &to, const QString &button = u"Button1"_s)
    {
        // The handler takes over the next TSetRenge1 modal; the dialog opens later, inside the
        // report button's click. from and to are captured by value, so they outlive this call. It
        // records the offered dates, sets the new ones, presses the named button (Button1, or
        // CancelButton), and returns the dialog's result.
        fx.dialogs.onModal(u"TSetRenge1"_s, [=, this](QDialog *d) {
            auto *r = static_cast<TSetRenge1 *>(d);
            rangeShown = {r->DateEdit1->date().toString(Qt::ISODate), r->DateEdit2->date().toString(Qt::ISODate)};
            r->DateEdit1->setDate(from);
            r->DateEdit2->setDate(to);
            // findChild's result is used directly, so the button name must match a child of the
            // dialog.
            r->findChild<QPushButton *>(button)->click();
            return r->result();
        });
    }
};

} // namespace

class TestCounterReports : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the report button, how many days the period covers up to today, the period
    // line, the rows in print order, the book numbers that must not appear, and the count line. An
    // expected row is its cells run together in column order.
    void dailyReports_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("days"); // the period ends today
        QTest::addColumn<QString>("period");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("counts");
        // Loans returned since still count as lent; the cancelled loan is gone.
        QTest::newRow("lending, today") << u"Button3"_s << 1 << u"貸出期日2025/05/20～2025/05/20"_s
                                        << QStringList{u"10101あおき0000042ハリーのぼうけん9332025/05/202025/05/25"_s,
                                                       u"10101あおき0000007ほん72025/05/202025/05/252025/05/20"_s,
                                                       u"10103うえだ0000009ほん92025/05/202025/05/25"_s}
                                        << QStringList{u"0000008"_s, u"0000010"_s} << u"件数3利用者人数2"_s;
        // With yesterday included, 8 joins the list. Its row ends with today's return date, and a
        // third pupil is counted.
        QTest::newRow("lending, two days") << u"Button3"_s << 2 << u"貸出期日2025/05/19～2025/05/20"_s
                                           << QStringList{u"0000042"_s, u"0000007"_s,
                                                          u"10102いとう0000008ほん82025/05/192025/05/242025/05/20"_s,
                                                          u"0000009"_s}
                                           << QStringList{u"0000010"_s} << u"件数4利用者人数3"_s;
        // Only the returned copies 7 and 8 are listed. 42 and 9 are still out, and 10 was
        // cancelled.
        QTest::newRow("returns, today") << u"Button4"_s << 1 << u"返却期日2025/05/20～2025/05/20"_s
                                        << QStringList{u"10101あおき0000007"_s, u"10102いとう0000008"_s}
                                        << QStringList{u"0000042"_s, u"0000009"_s, u"0000010"_s}
                                        << u"件数2利用者人数2"_s;
    }
    void dailyReports()
    {
        QFETCH(QString, button);
        QFETCH(int, days);
        QFETCH(QString, period);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, absent);
        QFETCH(QString, counts);
        Counter c;
        Counter::counterDay();
        TFgyoumu1 &f = c.open();
        // Button4 is shown only on the return tab (see reportButtonsFollowTheTab), so that tab
        // must be current before isVisible is checked.
        if (button == u"Button4"_s)
            f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        auto *b = f.findChild<QPushButton *>(button);
        QVERIFY(b->isVisible());
        // The answer is registered before the click because the dialog runs modally inside it. 1 -
        // days gives today when days is 1, and the day before when days is 2.
        c.answerRange(kToday.addDays(1 - days), kToday);
        const QString pdf = c.previewedPdf([b] { QTest::mouseClick(b, Qt::LeftButton); });
        QVERIFY2(!pdf.isEmpty(), "no preview");
        QCOMPARE(c.rangeShown, (QStringList{u"2025-05-20"_s, u"2025-05-20"_s})); // it opens on today
        // RengeFrom and RengeTo hold the chosen ends as yyyy/MM/dd text after the dialog closes.
        QCOMPARE(RengeFrom, kToday.addDays(1 - days).toString(u"yyyy/MM/dd"_s));
        QCOMPARE(RengeTo, u"2025/05/20"_s);

        const QString text = pdfText(pdf);
        const QString title = button == u"Button3"_s ? u"貸出図書一覧表"_s : u"返却図書一覧表"_s;
        for (const QString &s : {title, u"さくら小学校"_s, period, u"氏名書名NDC貸出日返済予定日返済日"_s, counts})
            QVERIFY2(printed(text, s), qPrintable(s + u"\n"_s + text));
        // last starts at -1, so the first row may sit at offset 0; each later row must be found
        // strictly further on, which checks the order.
        qsizetype last = -1;
        for (const QString &row : std::as_const(rows)) { // by pupil number, open loans first
            const qsizetype at = printedAt(text, row);
            QVERIFY2(at > last, qPrintable(row + u"\n"_s + text));
            last = at;
        }
        for (const QString &s : std::as_const(absent))
            QVERIFY2(!printed(text, s), qPrintable(s));
        // The report's query must be closed again once the preview is done.
        QVERIFY(!f.kashidashiQry->isActive());
    }

    void cancellingTheRangePrintsNothing()
    {
        Counter c;
        Counter::counterDay();
        TFgyoumu1 &f = c.open();
        c.answerRange(kToday, kToday, u"CancelButton"_s);
        // With Cancel, no PDF is previewed and the range dialog is the only modal shown.
        QCOMPARE(c.previewedPdf([&f] { QTest::mouseClick(f.Button3, Qt::LeftButton); }), QString());
        QCOMPARE(c.fx.dialogs.modalsShown, QStringList{u"TSetRenge1"_s});
        QCOMPARE(RengeFrom, u"2025/05/20"_s); // handed on however the dialog closes
    }

    void controlBarcodeSheet()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        QVERIFY(f.Button6->isEnabled());
        const QString pdf = c.previewedPdf([&f] { QTest::mouseClick(f.Button6, Qt::LeftButton); });
        QVERIFY2(!pdf.isEmpty(), "no preview");
        const QString text = pdfText(pdf);
        // There must be exactly one form feed in the text, which is one page.
        QCOMPARE(text.count(u'\f'), 1);
        for (const QString &s : {u"画面切替(がめんきりかえ)"_s, u"貸出画面"_s, u"(かしだしがめん)"_s, u"返却画面"_s,
                                 u"(へんきゃくがめん)"_s, u"貸出処理(かしだししょり)"_s, u"(かしだし)"_s, u"取消"_s,
                                 u"(とりけし)"_s})
            QVERIFY2(printed(text, s), qPrintable(s + u"\n"_s + text));
        // The barcodes are read from page 1 and sorted, so their order on the page does not
        // matter.
        QStringList codes = decodeBarcodes(pdf, 1);
        codes.sort();
        QCOMPARE(codes, (QStringList{u"ACTION"_s, u"CANCEL"_s, u"LENDING"_s, u"RETURN"_s}));
        // The screen switches sit in a blue frame, the lend commands in a red one.
        const QImage page = pdfPage(pdf, 1, 100);
        const auto frameColourAt = [&page](double topMm) {
            // The probe column is 100 mm from the left: 100 / 25.4 * 100 ≈ 393 px.
            const int x = int(100 / 25.4 * 100);
            // The scan covers 1 mm either side of topMm, plus a 10 mm offset. For topMm 38 it runs
            // from int(47 / 25.4 * 100) = 185 to int(49 / 25.4 * 100) = 192.
            for (int y = int((10 + topMm - 1) / 25.4 * 100); y <= int((10 + topMm + 1) / 25.4 * 100); ++y) {
                const QColor p = page.pixelColor(x, y);
                // The first clearly blue or clearly red pixel decides; an empty string means the
                // band has neither.
                if (p.blue() > 150 && p.red() < 100 && p.green() < 100)
                    return u"blue"_s;
                if (p.red() > 150 && p.blue() < 100 && p.green() < 100)
                    return u"red"_s;
            }
            return QString();
        };
        QCOMPARE(frameColourAt(38), u"blue"_s);
        QCOMPARE(frameColourAt(182), u"red"_s);
    }

    void windowModeIsKeptPerPc()
    {
        Counter c;
        // Regist row 50 is given P4 = 1 before the form opens; the form then opens maximized with
        // RadioGroup9_1 checked.
        DM->OpenRegist(50);
        DM->RegistTB->edit();
        DM->RegistTB->setValue(u"P4"_s, 1);
        DM->RegistTB->post();
        DM->RegistTB->close();
        TFgyoumu1 &f = c.open();
        QVERIFY(f.windowState() & Qt::WindowMaximized);
        QVERIFY(f.findChild<QRadioButton *>(u"RadioGroup9_1"_s)->isChecked());
        auto *normal = f.findChild<QRadioButton *>(u"RadioGroup9_0"_s);
        // The click lands 6 px in, on the choice's round button, and not on its label.
        QTest::mouseClick(normal, Qt::LeftButton, {}, QPoint(6, normal->height() / 2));
        QVERIFY(!(f.windowState() & Qt::WindowMaximized));
        // 1080×795 where the screen has room for it; the test screen is smaller: it fits that.
        const QSize room = f.screen()->availableGeometry().size();
        // boundedTo takes the smaller value in each dimension. A 1024×768 room gives 1024×768, and
        // a 1280×1024 room gives 1080×795.
        QCOMPARE(f.frameGeometry().size(), QSize(1080, 795).boundedTo(room));
        c.close();
        // Closing the form writes the normal mode back as 0, and the next open reads it from
        // there.
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT P4 FROM Regist WHERE ID = 50"_s).toInt(), 0);
        QVERIFY(!(c.open().windowState() & Qt::WindowMaximized));
    }

    void reportButtonsFollowTheTab()
    {
        Counter c;
        TFgyoumu1 &f = c.open();
        // "3-" means only Button3 is shown, "-4" only Button4, and "--" neither.
        const auto shown = [&f] {
            return QString((f.Button3->isHidden() ? u"-"_s : u"3"_s) + (f.Button4->isHidden() ? u"-"_s : u"4"_s));
        };
        QCOMPARE(shown(), u"3-"_s);
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        QCOMPARE(shown(), u"-4"_s);
        f.PageControl1->setCurrentIndex(TFgyoumu1::StatusPage); // leaves them as they were
        QCOMPARE(shown(), u"-4"_s);
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReservePage);
        QCOMPARE(shown(), u"--"_s);
        f.PageControl1->setCurrentIndex(TFgyoumu1::LendPage);
        QCOMPARE(shown(), u"3-"_s);
    }
};

LBX_TEST(TestCounterReports);
#include "TestCounterReports.moc"
