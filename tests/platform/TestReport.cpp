// Reports: banded layout, label sheets, barcodes, pictures, exports and the preview.
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Progress.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Report;

namespace {

// One register row: its class is the group key, its price feeds the sums.
struct Row
{
    QString cls;
    QString title;
    int price;
};

// Runs of blanks as one, so that the layout of pdftotext does not matter.
QString squash(const QString &s)
{
    // Tabs and spaces only; newlines and the form feeds between pages are kept.
    static const QRegularExpression blanks(u"[ \\t]+"_s);
    return QString(s).replace(blanks, u" "_s);
}

QStringList pdfPages(const QString &pdf)
{
    // pdftotext ends each page with a form feed, so the text after the last one is empty and is
    // dropped below, leaving one entry per page.
    QStringList pages = squash(pdfText(pdf)).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Searches the laid-out items, not a PDF; returns the first text item equal to the text, or null.
const Item *findText(const Page &page, const QString &text)
{
    for (const Item &it : page.items)
        if (it.kind == Item::Text && it.text == text)
            return &it;
    return nullptr;
}

QString unzipped(const QString &zip, const QString &member)
{
    QProcess p;
    // "unzip -p" writes the member to standard output; if it fails the result is empty, and
    // callers see the cells as missing.
    p.start(u"unzip"_s, {u"-p"_s, zip, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A register-like report: title, page header, groups with footers, summary, "x of y" footer.
struct Register
{
    // The band callbacks read rows[i]; i is moved by rowsOf through the pointer given at layout,
    // so they are meaningful only while layout runs.
    QVector<Row> rows;
    int i = -1;
    ReportDocument doc{PageSetup::a4().withMargins(20, 10, 19, 10)};

    explicit Register(const QVector<Row> &r) : rows(r)
    {
        const Style framed = Style().withFrame();
        doc.setName(u"図書台帳"_s);
        // The title band prints on the first page only, as
        // bandedReportPrintsHeadersGroupsAndPageNumbers checks.
        doc.setTitle(15, [](Band &b) {
            b.text({0, 0, b.width(), 8}, u"図書台帳"_s,
                   Style().withFont(font(u"ＭＳ 明朝"_s, 14)).withAlign(Qt::AlignHCenter));
            b.text({0, 8, 60, 6}, u"市立図書館"_s);
        });
        doc.setPageHeader(10, [framed](Band &b) {
            b.text({0, 0, 20, 10}, u"登録番号"_s, framed);
            b.text({20, 0, 80, 10}, u"書　　名"_s, framed);
            b.text({100, 0, 30, 10}, u"価　　格"_s, framed);
        });
        // The "price" sum is fed from each row; a group footer reads its group's total, the
        // summary the grand total.
        doc.addSum(u"price"_s, [this] { return rows[i].price; });
        // The group key is the row's class; the 8 mm header shows it, the 8 mm footer gives the
        // group's count and sum.
        doc.addGroup([this] { return rows[i].cls; }, 8,
                     [](Band &b) { b.text({0, 0, 100, 8}, u"分類 "_s + b.groupKey().toString()); }, 8,
                     [](Band &b) {
                         b.text({0, 0, 130, 8}, u"合計 %1 冊 %2 円"_s.arg(b.count()).arg(b.sum(u"price"_s)));
                     });
        doc.setDetail(7, [this, framed](Band &b) {
            // Growing cells make their row taller when the text does not fit, as
            // growingCellsStretchTheirRow checks.
            const Style grow = Style(framed).growing();
            // The row number is i + 1, so rows count from 1; the tests find a row by this number.
            b.text({0, 0, 20, 7}, QString::number(i + 1), Style(grow).withAlign(Qt::AlignRight));
            b.text({20, 0, 80, 7}, rows[i].title, grow);
            b.text({100, 0, 30, 7}, QString::number(rows[i].price), Style(grow).withAlign(Qt::AlignRight));
        });
        doc.setSummary(10, [](Band &b) {
            b.line({0, 1}, {130, 1});
            b.text({0, 2, 130, 8}, u"総合計 %1 冊 %2 円"_s.arg(b.count()).arg(b.sum(u"price"_s)));
        });
        doc.setPageFooter(8, [](Band &b) {
            // pageText carries the placeholders that become the page number and the page count.
            b.pageText({0, 0, b.width(), 8}, u"[PAGE#] of [TOTALPAGES#]"_s, Style().withAlign(Qt::AlignHCenter));
        });
        // Layout runs in the constructor, so pages and page counts are ready once a Register
        // exists.
        doc.layout(rowsOf(int(rows.size()), &i));
    }
};

QVector<Row> registerRows()
{
    QVector<Row> rows;
    // 40 + 45 + 10 = 95 rows; prices are 100 × k, so the class sums are 100 × 820 = 82000, 100 ×
    // 1035 = 103500 and 100 × 55 = 5500, 191000 in all.
    const QList<QPair<QString, int>> groups{{u"文学"_s, 40}, {u"歴史"_s, 45}, {u"科学"_s, 10}};
    for (const auto &[cls, n] : groups)
        for (int k = 1; k <= n; ++k)
            rows.append({cls, u"%1の本%2"_s.arg(cls).arg(k, 2, 10, QChar(u'0')), 100 * k});
    return rows;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void windowsFontsMapToNoto_data()
    {
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("family");
        QTest::newRow("Meiryo") << u"メイリオ"_s << u"Noto Sans CJK JP"_s;
        // The "@" of a vertical font name is dropped, so it maps to the same family.
        QTest::newRow("vertical Meiryo") << u"@メイリオ"_s << u"Noto Sans CJK JP"_s;
        QTest::newRow("MS Mincho, full width") << u"ＭＳ 明朝"_s << u"Noto Serif CJK JP"_s;
        QTest::newRow("MS PMincho") << u"ＭＳ Ｐ明朝"_s << u"Noto Serif CJK JP"_s;
        QTest::newRow("MS Mincho, Latin") << u"MS Mincho"_s << u"Noto Serif CJK JP"_s;
        QTest::newRow("MS Gothic") << u"ＭＳ ゴシック"_s << u"Noto Sans CJK JP"_s;
        QTest::newRow("MS Gothic, Latin") << u"MS Gothic"_s << u"Noto Sans CJK JP"_s;
        QTest::newRow("other") << u"DejaVu Sans"_s << u"DejaVu Sans"_s;
    }

    void windowsFontsMapToNoto()
    {
        QFETCH(QString, windows);
        QFETCH(QString, family);
        // Names that are not mapped come back unchanged.
        QCOMPARE(fontFamily(windows), family);
        if (family.startsWith(u"Noto"_s)) {
            // The Noto CJK fonts must be installed on the machine running the test.
            QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family + u" is not installed"_s));
            QCOMPARE(QFontInfo(font(windows, 10)).family(), family);
        }
        // A font made elsewhere with the Windows name is mapped when it is placed.
        int i = -1;
        ReportDocument doc;
        doc.setDetail(10, [&windows](Band &b) { b.text({0, 0, 10, 10}, u"x"_s, Style().withFont(QFont(windows))); });
        doc.layout(rowsOf(1, &i));
        // The family is mapped when the item is placed, not only when the font comes from font().
        QCOMPARE(doc.pages().first().items.first().style.font.family(), family);
    }

    void pdfPagesHaveTheReportsPaperSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("A4") << 210.0 << 297.0;
        QTest::newRow("A4 landscape") << 297.0 << 210.0;
        QTest::newRow("A5") << 148.0 << 210.0;
        QTest::newRow("business card") << 91.0 << 55.0;
    }

    void pdfPagesHaveTheReportsPaperSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        Fixture fx(false);
        int i = -1;
        ReportDocument doc(PageSetup::custom(width, height));
        doc.setDetail(10, [](Band &b) { b.text({0, 0, 30, 10}, u"用紙"_s); });
        doc.layout(rowsOf(1, &i));
        const QString pdf = fx.root() + u"/size.pdf"_s;
        QVERIFY(doc.exportPdf(pdf));
        QProcess info;
        info.start(u"pdfinfo"_s, {pdf});
        QVERIFY(info.waitForFinished(30000));
        static const QRegularExpression size(u"Page size:\\s+([\\d.]+) x ([\\d.]+) pts"_s);
        const auto m = size.match(QString::fromUtf8(info.readAllStandardOutput()));
        QVERIFY(m.hasMatch());
        // pdfinfo gives points: mm × 72 / 25.4, so A4's 210 mm is about 595.3 pt; each side must
        // be within 1 pt.
        QVERIFY(std::abs(m.captured(1).toDouble() - width * 72 / 25.4) < 1);
        QVERIFY(std::abs(m.captured(2).toDouble() - height * 72 / 25.4) < 1);
    }

    void reportsGetTheLibraryNameOnly()
    {
        Fixture fx;
        fx.openDatabases();
        DM->FDConnectionHM.exec(u"UPDATE head SET meisyou = ?, PathName3 = ?, PathName4 = ?"_s,
                                {u"市立図書館"_s, u"user01"_s, u"secret"_s});
        // The library name must be there both before and after Head is opened.
        QCOMPARE(DM->frxHead().meisyou, u"市立図書館"_s);
        DM->Head->open();
        QCOMPARE(DM->frxHead().meisyou, u"市立図書館"_s);
        DM->Head->close();
    }

    void bandedReportPrintsHeadersGroupsAndPageNumbers()
    {
        Fixture fx(false);
        Register reg(registerRows());
        const int pages = reg.doc.pageCount();
        // 95 rows with their group bands need at least three pages.
        QVERIFY(pages >= 3);
        const QString pdf = fx.root() + u"/register.pdf"_s;
        QVERIFY(reg.doc.exportPdf(pdf));

        const QStringList text = pdfPages(pdf);
        // One PDF page for each laid-out page.
        QCOMPARE(text.size(), pages);
        for (int p = 0; p < pages; ++p) {
            QVERIFY2(text[p].contains(u"登録番号"_s), qPrintable(u"no page header on page %1"_s.arg(p + 1)));
            QVERIFY(text[p].contains(u"%1 of %2"_s.arg(p + 1).arg(pages)));
            // The title is printed on the first page only.
            QCOMPARE(text[p].contains(u"図書台帳"_s), p == 0);
        }
        const QString all = text.join(u'\n');
        QVERIFY(all.contains(u"市立図書館"_s));
        QVERIFY(all.contains(u"分類 文学"_s));
        QVERIFY(all.contains(u"合計 40 冊 82000 円"_s));
        QVERIFY(all.contains(u"合計 45 冊 103500 円"_s));
        QVERIFY(all.contains(u"合計 10 冊 5500 円"_s));
        QVERIFY(text.last().contains(u"総合計 95 冊 191000 円"_s));
        // Rows in their order, each group's footer after its last row and before the next header.
        const QStringList inOrder{u"文学の本01"_s, u"文学の本40"_s, u"合計 40 冊"_s, u"分類 歴史"_s,
                                  u"歴史の本01"_s, u"歴史の本45"_s, u"合計 45 冊"_s, u"科学の本10"_s,
                                  u"総合計 95 冊"_s};
        // Starting at -1 makes the first search begin at 0; each string must be found after the
        // one before it.
        qsizetype at = -1;
        for (const QString &s : inOrder) {
            const qsizetype found = all.indexOf(s, at + 1);
            QVERIFY2(found > at, qPrintable(s));
            at = found;
        }
    }

    void pageFooterCountsTheRowsOfItsPage()
    {
        QVector<int> perPage;
        int i = -1;
        ReportDocument doc(PageSetup::a5().withMargins(10, 10, 10, 10));
        doc.setPageHeader(10, [](Band &) {});
        doc.setDetail(19, [](Band &) {});
        // In a page footer count() gives the rows of that page only, not a running total.
        doc.setPageFooter(10, [&perPage](Band &b) { perPage << b.count(); });
        doc.layout(rowsOf(25, &i));
        // A5 body: 210 - 20 margins - 10 header - 10 footer = 170 mm: eight rows of 19 mm.
        QCOMPARE(perPage, (QVector<int>{8, 8, 8, 1}));
    }

    void growingCellsStretchTheirRow()
    {
        const QString longTitle = u"とても長い書名が一行には収まらないので次の行へ折り返して表示される例"_s;
        // Three rows of one group, the middle one with a title too long for one line.
        Register reg({{u"文学"_s, u"短い書名"_s, 100}, {u"文学"_s, longTitle, 200}, {u"文学"_s, u"次の本"_s, 300}});
        const Page &page = reg.doc.pages().first();
        // Rows are found by their number cell: "1", "2" and "3".
        const Item *shortRow = findText(page, u"1"_s);
        const Item *number = findText(page, u"2"_s);
        const Item *next = findText(page, u"3"_s);
        QVERIFY(shortRow && number && next);
        QCOMPARE(shortRow->rect.height(), 7.0);
        QVERIFY2(number->rect.height() > 7.0, "the long title makes its row taller");
        // Every framed cell of the row takes the row's height, and the next row starts below it.
        const Item *price = findText(page, u"200"_s);
        QVERIFY(price);
        QCOMPARE(price->rect.height(), number->rect.height());
        // The row after the taller one starts exactly where it ends.
        QCOMPARE(next->rect.top(), number->rect.bottom());
    }

    void reportWithoutRowsStillPrintsItsHeadings()
    {
        // With no rows the layout still gives one page with the title, the page header and a
        // summary of zeros.
        Register reg({});
        QCOMPARE(reg.doc.pageCount(), 1);
        const Page &page = reg.doc.pages().first();
        QVERIFY(findText(page, u"図書台帳"_s));
        QVERIFY(findText(page, u"登録番号"_s));
        QVERIFY(findText(page, u"総合計 0 冊 0 円"_s));
    }

    void rowsComeFromADataSet()
    {
        Fixture fx(false);
        Db::Connection db(u"rows"_s);
        db.setDatabase(fx.root() + u"/rows.db3"_s);
        db.exec(u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20))"_s);
        // A real SQLite file under the fixture's root.
        db.exec(u"INSERT INTO t VALUES (1, '青木'), (2, '井上'), (3, '上田')"_s);
        DataSet ds(&db, u"t"_s);
        // Ordered by id, so the printed order is the insertion order here.
        ds.setIndexFieldNames(u"id"_s);
        ds.open();
        ReportDocument doc;
        doc.setDetail(6, [&ds](Band &b) { b.text({0, 0, 40, 6}, ds.fieldByName(u"name"_s).asString()); });
        // rowsOf(ds) steps through the records; the detail band reads the current one through ds.
        doc.layout(rowsOf(ds));
        QStringList printed;
        // The document has only a detail band, so every item on page one is a name.
        for (const Item &it : doc.pages().first().items)
            printed << it.text;
        QCOMPARE(printed, (QStringList{u"青木"_s, u"井上"_s, u"上田"_s}));
        ds.close();
    }

    void pageColumnsFillOneAfterTheOther()
    {
        int i = -1;
        PageSetup setup = PageSetup::a4().withMargins(10, 10, 10, 17);
        // Two columns, 0 and 95 mm from the left margin, each 90 mm wide.
        setup.columns = {0, 95};
        setup.columnWidth = 90;
        ReportDocument doc(setup);
        doc.setColumnHeader(10, [](Band &b) { b.text({0, 0, b.width(), 10}, u"見出し"_s); });
        // The detail prints i itself, so the first row reads "0".
        doc.setDetail(10, [&i](Band &b) { b.text({0, 0, b.width(), 10}, QString::number(i)); });
        doc.layout(rowsOf(60, &i));
        // 270 mm of body: a heading and 26 rows per column.
        QCOMPARE(doc.pageCount(), 2);
        const Page &first = doc.pages().first();
        // Row 25 is the last of the first column: 10 + 10 + 25 × 10 = 270 mm down.
        QCOMPARE(findText(first, u"25"_s)->rect.topLeft(), QPointF(10, 270));
        // Row 26 opens the second column, 10 + 95 = 105 mm from the left, below that column's own
        // heading.
        QCOMPARE(findText(first, u"26"_s)->rect.topLeft(), QPointF(105, 20));
        // 52 = 2 × 26 rows fill page one, so row 52 opens page two in the first column.
        QCOMPARE(findText(doc.pages().at(1), u"52"_s)->rect.topLeft(), QPointF(10, 20));
        int headings = 0;
        for (const Item &it : first.items)
            headings += it.text == u"見出し"_s;
        // Each column gets its own heading, so page one has two.
        QCOMPARE(headings, 2);
    }

    void labelSheetFillsColumnByColumn_data()
    {
        QTest::addColumn<QVector<double>>("lefts");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<QMarginsF>("margins");
        QTest::addColumn<int>("skip");
        QTest::newRow("3 x 10, skip 4") << QVector<double>{0, 57.33, 114.67} << 57.33 << 10 << 25.4
                                        << QMarginsF(19, 21.5, 19, 5) << 4;
        QTest::newRow("4 x 11") << QVector<double>{0, 48.3, 96.6, 144.9} << 48.3 << 11 << 25.4
                                << QMarginsF(8.4, 8.8, 8.4, 5) << 0;
        QTest::newRow("5 x 13, wider pitch, skip 14") << QVector<double>{0, 41, 82, 123, 164} << 41.0 << 13 << 21.7
                                                      << QMarginsF(4.75, 10.9, 0, 0) << 14;
    }

    void labelSheetFillsColumnByColumn()
    {
        QFETCH(QVector<double>, lefts);
        QFETCH(double, width);
        QFETCH(int, rows);
        QFETCH(double, pitch);
        QFETCH(QMarginsF, margins);
        QFETCH(int, skip);

        // A sheet holds columns × rows labels, for example 3 × 10 = 30.
        const int perSheet = int(lefts.size()) * rows;
        QVector<int> numbers;
        // Skipped positions get negative numbers (-11, -12, …), so the detail leaves them blank
        // while they still take a position.
        for (int k = 1; k <= skip; ++k)
            numbers << -10 - k;
        for (int k = 1; k <= perSheet + 3; ++k) // over a sheet: the last three go on a second sheet
            numbers << k;
        int i = -1;
        ReportDocument doc(PageSetup::labels(lefts, width, rows, margins));
        doc.setDetail(pitch, [&](Band &b) {
            if (numbers[i] < 0)
                return; // a skipped position stays blank
            b.text({0, 2, b.width(), 5}, u"No.%1"_s.arg(numbers[i]));
        });
        doc.layout(rowsOf(int(numbers.size()), &i));

        // In every row skip + perSheet + 3 is more than one sheet and at most two: 37 of 60, 47 of
        // 88, 82 of 130.
        QCOMPARE(doc.pageCount(), 2);
        for (int p = 0; p < numbers.size(); ++p) {
            const Page &page = doc.pages().at(p / perSheet);
            // Positions go down a column first: on a 3 × 10 sheet position 13 is column 1, row 3.
            const int col = (p % perSheet) / rows;
            const int row = p % rows;
            // The 2 is the text's own offset within its band.
            const QPointF at(margins.left() + lefts[col], margins.top() + row * pitch + 2);
            if (numbers[p] < 0) {
                for (const Item &it : page.items)
                    QVERIFY2(!QRectF(at, QSizeF(width - 1, pitch - 3)).contains(it.rect.topLeft()),
                             qPrintable(u"position %1 is not blank"_s.arg(p)));
                continue;
            }
            const Item *label = findText(page, u"No.%1"_s.arg(numbers[p]));
            QVERIFY2(label, qPrintable(u"label %1 missing"_s.arg(numbers[p])));
            QCOMPARE(label->rect.topLeft(), at);
        }
    }

    void code39BarcodesScanFromThePdf_data()
    {
        QTest::addColumn<double>("narrowBar");
        QTest::newRow("scale 1") << 0.26;
        // The narrow bar is given in mm; the second row narrows it by a tenth.
        QTest::newRow("scale 0.9") << 0.26 * 0.9;
    }

    void code39BarcodesScanFromThePdf()
    {
        QFETCH(double, narrowBar);
        Fixture fx(false);
        // Digits, capitals and a minus sign, all within Code 39's character set.
        const QStringList codes{u"0001234"_s, u"0000005"_s, u"123456789"_s, u"LENDING"_s, u"-11"_s};
        int i = -1;
        ReportDocument doc(PageSetup::labels({0, 57.33, 114.67}, 57.33, 10, QMarginsF(19, 21.5, 19, 5)));
        doc.setDetail(25.4, [&](Band &b) {
            b.barcode({5, 8, 50, 15}, codes[i], narrowBar, Style().withFont(font(u"メイリオ"_s, 9)));
        });
        doc.layout(rowsOf(int(codes.size()), &i));
        const QString pdf = fx.root() + u"/labels.pdf"_s;
        QVERIFY(doc.exportPdf(pdf));

        QStringList read = decodeBarcodes(pdf, 1);
        // Both lists are sorted, so the order in which the scan finds codes does not matter.
        read.sort();
        QStringList want = codes;
        want.sort();
        QCOMPARE(read, want);
        const QString text = pdfText(pdf);
        // Each code must also appear as text under its bars.
        for (const QString &c : codes)
            QVERIFY2(text.contains(c), qPrintable(c + u" is not printed under its bars"_s));
    }

    void barcodeIsCentredWhenAskedTo()
    {
        int i = -1;
        ReportDocument doc(PageSetup::custom(91, 55).withMargins(0, 0, 0, 0));
        doc.setDetail(55, [](Band &b) {
            b.barcode({0, 20, 91, 16}, u"100001"_s, 0.26, Style().withAlign(Qt::AlignHCenter));
        });
        doc.layout(rowsOf(1, &i));
        Fixture fx(false);
        const QString pdf = fx.root() + u"/card.pdf"_s;
        QVERIFY(doc.exportPdf(pdf));
        // 8 characters of 13 narrow-bar units less the last gap: 103 units, 26.78 mm.
        const QImage page = pdfPage(pdf, 1, 254); // 10 pixels per mm
        int left = -1, right = -1;
        for (int x = 0; x < page.width(); ++x) {
            // A pixel darker than mid grey counts as a bar. Pixel row 250 is 25 mm down, inside
            // the bars' box from 20 to 36 mm.
            if (qGray(page.pixel(x, 250)) < 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        QVERIFY(left > 0);
        // At 10 pixels per mm the 91 mm card is 910 pixels wide, so the bars' centre must lie
        // within 3 pixels of 455.
        QVERIFY2(std::abs((left + right) / 2.0 - 455) <= 3, qPrintable(u"%1..%2"_s.arg(left).arg(right)));
        // 26.78 mm is 267.8 pixels; the bars' width must be within 3 pixels of it.
        QVERIFY2(std::abs(right - left + 1 - 267.8) <= 3, qPrintable(u"%1..%2"_s.arg(left).arg(right)));
    }

    void pictureIsScaledIntoItsBox_data()
    {
        QTest::addColumn<bool>("keepAspect");
        QTest::newRow("stretched") << false;
        QTest::newRow("aspect kept") << true;
    }

    void pictureIsScaledIntoItsBox()
    {
        QFETCH(bool, keepAspect);
        Fixture fx(false);
        // The picture is saved and read back as PNG, so the image placed has been through a file.
        QImage logo(200, 100, QImage::Format_RGB32); // twice as wide as high
        logo.fill(Qt::red);
        const QString png = fx.root() + u"/logo.png"_s;
        QVERIFY(logo.save(png));
        const QImage loaded(png);
        QVERIFY(!loaded.isNull());

        int i = -1;
        ReportDocument doc(PageSetup::custom(91, 55).withMargins(0, 0, 0, 0));
        // The box spans 10 to 30 mm on both axes.
        doc.setDetail(55, [&](Band &b) { b.picture({10, 10, 20, 20}, loaded, keepAspect); });
        doc.layout(rowsOf(1, &i));
        const QString pdf = fx.root() + u"/card.pdf"_s;
        QVERIFY(doc.exportPdf(pdf));

        const QImage page = pdfPage(pdf, 1, 254); // 10 pixels per mm
        auto isRed = [&page](double xMm, double yMm) {
            const QColor c = page.pixelColor(int(xMm * 10), int(yMm * 10));
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        };
        QVERIFY(isRed(20, 20));       // the box's centre
        QVERIFY(!isRed(5, 5));        // outside the box
        // 31 mm is just right of the box.
        QVERIFY(!isRed(31, 20));
        QCOMPARE(isRed(20, 11), !keepAspect); // kept aspect: 20 x 10 mm, centred, from 15 to 25 mm
        // Near the left edge at 16 mm down: red in both modes, since a 20 × 10 mm picture still
        // spans the box's full width.
        QVERIFY(isRed(11, 16));
    }

    void xlsxExportHoldsTheTextCellsAsRows()
    {
        Fixture fx(false);
        int i = -1;
        ReportDocument doc(PageSetup::a4());
        doc.setName(u"一覧"_s);
        doc.setPageHeader(8, [](Band &b) {
            b.text({0, 0, 20, 8}, u"番号"_s);
            b.text({20, 0, 60, 8}, u"書名"_s);
        });
        doc.setDetail(6, [&i](Band &b) {
            b.text({0, 0, 20, 6}, QString::number(i + 1));
            b.text({20, 0, 60, 6}, u"本%1"_s.arg(i + 1));
        });
        // On the single page this becomes "1 of 1" in the sheet.
        doc.setPageFooter(6, [](Band &b) { b.pageText({0, 0, 80, 6}, u"[PAGE#] of [TOTALPAGES#]"_s); });
        doc.layout(rowsOf(3, &i));
        const QString xlsx = fx.root() + u"/list.xlsx"_s;
        QVERIFY(doc.exportXlsx(xlsx));
        QVERIFY(QFileInfo(xlsx).size() > 0);

        if (QStandardPaths::findExecutable(u"unzip"_s).isEmpty())
            QSKIP("unzip is not installed: the workbook was written, its cells are not read back");
        const QString sheet = unzipped(xlsx, u"xl/worksheets/sheet1.xml"_s);
        for (const QString &s : {u"番号"_s, u"書名"_s, u"本1"_s, u"本3"_s, u"1 of 1"_s})
            QVERIFY2(sheet.contains(u">"_s + s + u"<"_s), qPrintable(s));
        // One sheet row for each band printed.
        QCOMPARE(sheet.count(u"<row "_s), 5); // heading, three rows, footer
        // Row 4 is the third detail row; its two text cells fill columns A and B, and nothing
        // reaches column C.
        QVERIFY(sheet.contains(u"r=\"B4\""_s));
        QVERIFY(!sheet.contains(u"r=\"C4\""_s));
    }

    void thousandPagesPreviewDrawsOnlyWhatIsSeen()
    {
        Fixture fx(false);
        int i = -1;
        ReportDocument doc(PageSetup::a4().withMargins(20, 10, 19, 5));
        doc.setName(u"図書台帳"_s);
        const Style cell = Style().withFrame().growing();
        doc.setPageHeader(15, [](Band &b) { b.text({0, 0, b.width(), 15}, u"図　書　台　帳"_s); });
        doc.setDetail(8.4, [&i, cell](Band &b) {
            b.text({0, 0, 20, 8.4}, QString::number(i + 1), cell);
            b.text({20, 0, 55, 8.4}, u"書名の例その%1"_s.arg(i), cell);
            b.text({75, 0, 35, 8.4}, u"著者名"_s, cell);
            b.text({110, 0, 20, 8.4}, u"文学"_s, cell);
            b.text({130, 0, 20, 8.4}, u"1,200円"_s, cell);
            b.text({150, 0, 21, 8.4}, u"913.6-ア"_s, cell);
        });
        doc.setPageFooter(8, [](Band &b) { b.pageText({0, 0, b.width(), 8}, u"[PAGE#] of [TOTALPAGES#]"_s); });

        doc.layout(rowsOf(30000, &i));
        // 1000 pages for 30000 rows means 30 rows of 8.4 mm to a page.
        QCOMPARE(doc.pageCount(), 1000);

        // What the preview showed, step by step: pages drawn, current page, spin box.
        struct Seen
        {
            int drawn;
            int current;
            int spin;
        };
        QVector<Seen> seen;
        // The handler runs when the preview is shown modally; its return value becomes the
        // dialog's result, as preview() returning Accepted checks.
        fx.dialogs.onModal(u"Report::ReportPreview"_s, [&](QDialog *dlg) {
            auto *pv = qobject_cast<ReportPreview *>(dlg);
            auto *spin = pv->findChild<QSpinBox *>(u"pageSpin"_s);
            auto look = [&] {
                // grab() paints the preview offscreen, so pagesDrawn counts what a painted view
                // draws.
                pv->grab();
                seen.append({pv->pagesDrawn(), pv->currentPage(), spin->value()});
            };
            look();
            // Jumping to the last page: currentPage counts from 0 (999) while the spin box shows
            // 1000.
            pv->findChild<QAction *>(u"actLast"_s)->trigger();
            look();
            // Page 500 in the spin box is page index 499.
            spin->setValue(500);
            look();
            // Zooming keeps the current page.
            pv->setZoom(2.0);
            look();
            return int(QDialog::Accepted);
        });
        QCOMPARE(doc.preview(), int(QDialog::Accepted));
        QCOMPARE(seen.size(), 4);
        // Only the one to three pages in view are drawn, not all 1000.
        QVERIFY(seen[0].drawn >= 1 && seen[0].drawn <= 3);
        QCOMPARE(seen[0].current, 0);
        QCOMPARE(seen[1].current, 999);
        QCOMPARE(seen[1].spin, 1000);
        QCOMPARE(seen[2].current, 499);
        QCOMPARE(seen[3].current, 499);
        QCOMPARE(seen[3].spin, 500);
        // Even at twice the zoom no more than 12 of the 1000 pages are drawn.
        QVERIFY2(seen[3].drawn <= 12, qPrintable(u"%1 pages drawn"_s.arg(seen[3].drawn)));
    }

    void cancelledPdfExportLeavesNoFile()
    {
        // Cancels when the third page is reached.
        struct CancelAtThree : Progress
        {
            int last = -1;
            int total = 0;
            // total receives the page count; step receives the index of the page reached.
            void start(int t, const QString &) override { total = t; }
            void step(int done) override { last = done; }
            bool wasCanceled() const override { return last >= 2; }
            void finish() override {}
        } progress;
        Fixture fx(false);
        Register reg(registerRows());
        const QString pdf = fx.root() + u"/cancelled.pdf"_s;
        // A cancelled export returns false and leaves no file at the path, partial or whole.
        QVERIFY(!reg.doc.exportPdf(pdf, &progress));
        QCOMPARE(progress.total, reg.doc.pageCount());
        // No page is stepped after the cancel at index 2.
        QCOMPARE(progress.last, 2);
        QVERIFY(!QFile::exists(pdf));
    }

    void previewPrintsAndExports()
    {
        Fixture fx(false);
        Register reg(registerRows());
        const int pages = reg.doc.pageCount();
        const QString pdf = fx.root() + u"/out.pdf"_s;
        const QString printed = fx.root() + u"/printed.pdf"_s;
        const QString xlsx = fx.root() + u"/out.xlsx"_s;
        // File answers are used in order: the first PDF export gets a name without a suffix and is
        // written as out.pdf, the Excel export gets xlsx, the second PDF export a folder that does
        // not exist.
        fx.dialogs.answerFile(fx.root() + u"/out"_s); // the suffix is added
        fx.dialogs.answerFile(xlsx);
        fx.dialogs.answerFile(u"/nonexistent/folder/x.pdf"_s);
        // The print dialog's printer writes pages 2 to 3 to a PDF file instead of a device.
        fx.dialogs.onModal(u"QPrintDialog"_s, [&](QDialog *dlg) {
            QPrinter *printer = static_cast<QPrintDialog *>(dlg)->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed);
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(2, 3);
            return int(QDialog::Accepted);
        });
        fx.dialogs.onModal(u"Report::ReportPreview"_s, [](QDialog *dlg) {
            // PDF, Excel, print, then PDF again, which fails on the missing folder.
            for (const char *name : {"actPdf", "actXlsx", "actPrint", "actPdf"})
                dlg->findChild<QAction *>(QString::fromLatin1(name))->trigger();
            return int(QDialog::Accepted);
        });
        reg.doc.preview();

        QCOMPARE(pdfPages(pdf).size(), pages);
        QVERIFY(QFileInfo(xlsx).size() > 0);
        const QStringList printedPages = pdfPages(printed);
        QCOMPARE(printedPages.size(), 2);
        // The first printed page is the report's page 2.
        QVERIFY(printedPages.first().contains(u"2 of %1"_s.arg(pages)));
        // The three file dialogs' titles in order, then the write error naming the path that
        // failed.
        QCOMPARE(fx.dialogs.texts(), (QStringList{u"PDF出力"_s, u"Excel出力"_s, u"PDF出力"_s,
                                                  u"ファイルを書き込めませんでした。\n/nonexistent/folder/x.pdf"_s}));
    }
};

LBX_TEST(TestReport);
#include "TestReport.moc"
