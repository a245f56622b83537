// Book barcode labels: the numbers of the three selections, skipped positions, the three sheets
// as the PDF shows them (barcodes read back at each label's place), and the kept settings; the
// book form's labels page opening each label screen.
#include "Fixture.h"
#include "LabelSheets.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Labels.h"
#include "catalogue/U_FBOOK_WK1.h"
#include "core/U_DM.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The school name every printed label carries; the tests count it in the PDF's text to tell how
// many labels were printed.
const QString kLibrary = u"すいすい小学校図書館"_s;
// One resolution for both rasterizing pages and converting millimetres to pixels; the two must
// match for a label's rectangle to land on its own pixels.
constexpr int kDpi = 300;

struct Labels
{
    Fixture fx;
    std::unique_ptr<TFBOOK_WK1> w;

    Labels()
    {
        fx.openDatabases();
        SchoolName = kLibrary;
    }
    // Each call makes a new screen and destroys any earlier one, so a test can reopen it to see
    // what was kept.
    TFBOOK_WK1 &open()
    {
        w = std::make_unique<TFBOOK_WK1>();
        showScreen(*w);
        return *w;
    }
    // The screen is accepted before it is destroyed; settingsAreKeptForTheNextTime expects values
    // set before this call to come back on the next open.
    void close()
    {
        w->accept();
        w.reset();
    }
    // Prints and returns the PDF the preview exported; empty when no preview was shown.
    QString print() { return printToPdf(fx, w->Button1, fx.root() + u"/labels.pdf"_s); }
    // Types into a number field and leaves it.
    void type(QLineEdit *e, const QString &text)
    {
        // The text is set without key events; moving the focus on to Button1 with a tab reason is
        // what makes the field's leaving take effect.
        e->setFocus();
        e->setText(text);
        w->Button1->setFocus(Qt::TabFocusReason);
    }
    void list(const QStringList &cells)
    {
        // Row r of the grid's first column gets cells[r]; rows past the list keep whatever they
        // held.
        for (int r = 0; r < cells.size(); ++r)
            w->StringGrid1->setItem(r, 0, new QTableWidgetItem(cells[r]));
    }
};

// Reads the numbers the last print stored, in ascending order; skipped positions appear as
// negatives below every book number, so they sort first: four skipped are -14 to -11, one skipped
// is -11.
QList<qint64> storedRows()
{
    QList<qint64> out;
    QSqlQuery q = DM->FDConnectionHM.exec(u"SELECT SNo FROM booklabel_1 ORDER BY SNo"_s);
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// Fixes the resolution at kDpi so every conversion here matches the pages pdfPage renders.
QRectF mmToPx(const QRectF &mm) { return ::mmToPx(mm, kDpi); }

// The three sheets in the millimetres they are sold by: column left edges from the left
// margin, column width, label pitch, base left and top margins, rows; and the bars' height.
struct PaperSheet
{
    QVector<double> lefts;
    double width;
    double pitch;
    double left;
    double top;
    int rows;
    double barHeight;
    // Columns times rows: 3 × 10 = 30, 4 × 11 = 44, 5 × 13 = 65.
    int perSheet() const { return int(lefts.size()) * rows; }
    // Position p, filled column by column, on a sheet moved by the adjustments.
    QRectF position(int p, double topAdjust, double leftAdjust) const
    {
        // Column p / rows, row p % rows: on the 3×10 sheet with no adjustment, position 13 is
        // column 1, row 3, so its left is 19 + 57.33 = 76.33 mm and its top 21.5 + 3 × 25.4 = 97.7
        // mm; each label is one pitch high.
        return {left + leftAdjust + lefts[p / rows], top + topAdjust + (p % rows) * pitch, width, pitch};
    }
};

// Indexed by the same sheet number setSheetIndex takes; adjustedSheetsKeepEveryPosition checks the
// printed page against these figures rather than against the screen's own LabelSheet.
const PaperSheet kPaperSheets[] = {
    {{0, 57.33, 114.67}, 57.33, 25.4, 19, 21.5, 10, 15},
    {{0, 48.3, 96.6, 144.9}, 48.3, 25.4, 8.4, 8.8, 11, 15},
    {{0, 41, 82, 123, 164}, 41, 21.2, 4.75, 10.9, 13, 10.8},
};

} // namespace

class TestBookLabels : public QObject
{
    Q_OBJECT
private slots:
    void sheetsShowEachNumberAtItsPlace_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QStringList>("inputs"); // start and pages, start and end, or the list
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("nameBelow");
        QTest::addColumn<QString>("rowGap");
        QTest::addColumn<QList<qint64>>("rows");
        QTest::addColumn<double>("barLeft");

        // One page of 30 labels: the four skipped numbers, then books 1 to 26 fill the rest.
        QList<qint64> firstSheet{-14, -13, -12, -11}; // read in number order: the skipped come first
        for (int n = 1; n <= 26; ++n)
            firstSheet << n;
        QTest::newRow("3×10, one page from 1, four skipped")
            << 0 << 0 << QStringList{u"1"_s, u"1"_s} << 4 << false << u"0"_s << firstSheet << 13.3;
        QList<qint64> range;
        // Thirteen numbers, 12345678 to 12345690, all within one 44-label page.
        for (qint64 n = 12345678; n <= 12345690; ++n)
            range << n;
        QTest::newRow("4×11, 8-digit range, name below")
            << 1 << 1 << QStringList{u"12345678"_s, u"12345690"_s} << 0 << true << u"0"_s << range << 5.4;
        // The list is stored sorted, with the single skipped position first: -11, 5, 20, 30,
        // 123456789.
        QTest::newRow("5×13, list sorted, wider pitch")
            << 2 << 2 << QStringList{u"30"_s, u"123456789"_s, u"5"_s, u"20"_s} << 1 << false << u"0.5"_s
            << QList<qint64>{-11, 5, 20, 30, 123456789} << 6.5;
    }

    void sheetsShowEachNumberAtItsPlace()
    {
        QFETCH(int, sheet);
        QFETCH(int, selection);
        QFETCH(QStringList, inputs);
        QFETCH(int, skip);
        QFETCH(bool, nameBelow);
        QFETCH(QString, rowGap);
        QFETCH(QList<qint64>, rows);
        QFETCH(double, barLeft);

        Labels t;
        TFBOOK_WK1 &w = t.open();
        w.setSheetIndex(sheet);
        w.setSelection(selection);
        w.setNamePosition(nameBelow ? 1 : 0);
        w.REdit3->setText(QString::number(skip));
        w.Edit3->setText(rowGap);
        if (selection == 0) {
            w.REdit1->setText(inputs[0]);
            w.REdit2->setText(inputs[1]);
        } else if (selection == 1) {
            w.REdit1->setText(inputs[0]); // the start field decides where the barcode starts
            w.Edit1->setText(inputs[0]);
            w.Edit2->setText(inputs[1]);
        } else {
            t.list(inputs);
        }
        const QString pdf = t.print();
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(storedRows(), rows);

        // The screen's own geometry with the typed row gap; labelRect on it gives each position's
        // rectangle in millimetres.
        const TFBOOK_WK1::Sheet s = TFBOOK_WK1::LabelSheet(sheet, rowGap.toDouble());
        const QImage page = pdfPage(pdf, 1, kDpi);
        QVERIFY(!page.isNull());
        QStringList read;
        int firstNumbered = -1;
        for (int p = 0; p < s.perSheet(); ++p) {
            const QRectF label = labelRect(s, p);
            // A little inside the label, so that a neighbour's edge cannot be read with it.
            const QImage part = page.copy(mmToPx(label.adjusted(0.5, 0.5, -0.5, -0.5)).toRect());
            // rows is in position order because skipped numbers sort first, so position p holds
            // rows[p]; positions past the stored rows, and skipped ones, must carry no ink.
            if (p >= rows.size() || rows[p] < 0) {
                QVERIFY2(!hasInk(part), qPrintable(u"position %1 is not blank"_s.arg(p)));
                continue;
            }
            if (firstNumbered < 0)
                firstNumbered = p;
            // Padded to at least seven digits: 5 reads as "0000005", while 12345678 and 123456789
            // keep all their digits.
            const QString code = QString::asprintf("%.7lld", rows[p]);
            QCOMPARE(decodeBarcodes(part), QStringList{code});
            read << code;
        }
        // The first barcode's bars begin where the sheet puts them.
        const double barTop = nameBelow ? 2 : 8;
        // The bars begin 8 mm below the label's top, or 2 mm when the name goes below; the probe
        // runs 1 mm lower than that, and 0.3 mm of difference is allowed.
        const double at = firstInk(page, labelRect(s, firstNumbered), barTop + 1, kDpi);
        QVERIFY2(std::abs(at - barLeft) < 0.3, qPrintable(u"bars begin at %1 mm"_s.arg(at)));

        const QString text = pdfText(pdf);
        for (const QString &code : std::as_const(read))
            QVERIFY2(text.contains(code), qPrintable(code + u" is not printed under its bars"_s));
        // Both sides are compacted before counting; there is one library name per numbered label
        // and none on skipped or empty positions.
        QCOMPARE(pdfCompact(text).count(pdfCompact(kLibrary)), int(read.size()));
        // The name line lies above or below the bars.
        const QRectF first = labelRect(s, firstNumbered);
        // The 5 mm band searched for the name line starts 2 mm down when the name is above, and 18
        // mm down when it is below, 12.9 mm on the 5×13 sheet.
        const double nameTop = nameBelow ? (sheet == 2 ? 12.9 : 18.0) : 2.0;
        QVERIFY(hasInk(page.copy(mmToPx(QRectF(first.left(), first.top() + nameTop, first.width(), 5)).toRect())));
    }

    void adjustedSheetsKeepEveryPosition_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("offPaper"); // labels the question names; 0: no question
        QTest::addColumn<bool>("answer");
        // The fifth column ends at 4.75 + 1 + 164 + 41 = 210.75 mm, past the paper's edge, but what
        // it prints ends before it: the name line 40 mm wide, the bars from 6.5 mm.
        QTest::newRow("5×13, 左端 1") << 2 << 0 << 1 << 0 << true;
        // The eleventh row ends at 8.8 + 4 + 11 × 25.4 = 292.2 mm, below the sheet's bottom margin.
        QTest::newRow("4×11, 上端 4") << 1 << 4 << 0 << 0 << true;
        // The tenth row starts at 21.5 + 40 + 9 × 25.4 = 290.1 mm: its name line (292.1–297.1 mm)
        // and its bars (from 298.1 mm) run off the 297 mm paper, on all three columns.
        QTest::newRow("3×10, 上端 40, printed anyway") << 0 << 40 << 0 << 3 << true;
        QTest::newRow("3×10, 上端 40, stopped") << 0 << 40 << 0 << 3 << false;
    }

    void adjustedSheetsKeepEveryPosition()
    {
        QFETCH(int, sheet);
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(int, offPaper);
        QFETCH(bool, answer);

        Labels t;
        TFBOOK_WK1 &w = t.open();
        w.setSheetIndex(sheet);
        w.REdit1->setText(u"1"_s);
        w.REdit2->setText(u"1"_s);
        w.REdit4->setText(QString::number(top));
        w.REdit5->setText(QString::number(left));
        // A confirmation answer is queued only for rows that expect the question; the others must
        // raise none, as the compare below checks.
        if (offPaper > 0)
            t.fx.dialogs.answerConfirm(answer);
        const QString pdf = t.print();
        // The question names how many labels run off the paper: 3 for the three columns of the
        // tenth row.
        const QStringList asked =
            offPaper > 0 ? QStringList{u"余白調整により、%1 面で印刷内容の一部が用紙の外に出ます。\r\n"
                                       "このまま印刷しますか？"_s.arg(offPaper)}
                         : QStringList{};
        QCOMPARE(t.fx.dialogs.messages(), asked);
        // Answering No stops the print, so no PDF is written.
        if (!answer) {
            QVERIFY(pdf.isEmpty());
            return;
        }
        QVERIFY(!pdf.isEmpty());

        // One sheet, every number at its own position: the sheet's millimetres moved by the
        // adjustment. A label whose bars are off the paper shows the top of its name line.
        const PaperSheet &s = kPaperSheets[sheet];
        // A one-page range of numbers from 1 fills exactly one sheet.
        QCOMPARE(pdfTextPages(pdfText(pdf)).size(), 1);
        const QImage page = pdfPage(pdf, 1, kDpi);
        for (int p = 0; p < s.perSheet(); ++p) {
            const QRectF label = s.position(p, top, left);
            // Bars start 8 mm below the label's top and run barHeight: on the 3×10 sheet moved 40
            // mm down, row 8 starts at 21.5 + 40 + 8 × 25.4 = 264.7 mm and its bars end at 287.7
            // mm, so it is decoded, while row 9 at 290.1 mm ends at 313.1 mm and only its name is
            // checked.
            const double barsEnd = label.top() + 8 + s.barHeight;
            if (barsEnd <= 297) {
                // Clipped to the 210 × 297 mm paper, so the copied part never reaches past the
                // page image.
                const QRectF inside = label.adjusted(0.5, 0.5, -0.5, -0.5).intersected(QRectF(0, 0, 210, 297));
                QCOMPARE(decodeBarcodes(page.copy(mmToPx(inside).toRect())),
                         QStringList{QString::asprintf("%.7d", p + 1)});
            } else {
                // From 2.5 mm below the label's top to 0.2 mm above the paper's edge: for a top at
                // 290.1 mm the strip is 4.2 mm high.
                const QRectF name(label.left(), label.top() + 2.5, label.width(), 297 - label.top() - 2.7);
                QVERIFY2(hasInk(page.copy(mmToPx(name).toRect())), qPrintable(u"position %1"_s.arg(p)));
            }
        }
    }

    // Searching or copying the PDF gives the characters printed: the name line is read back as it
    // stands, without folding the radicals the fonts share with kanji back into them.
    void pdfTextGivesBackWhatIsPrinted()
    {
        Labels t;
        TFBOOK_WK1 &w = t.open();
        w.setSheetIndex(0);
        w.REdit1->setText(u"1"_s);
        w.REdit2->setText(u"1"_s);
        const QString pdf = t.fx.root() + u"/labels.pdf"_s;
        QStringList missing;
        // Set up before the click that shows the preview; what it records as missing from the text
        // is checked last, after the file's existence and the count.
        exportPreviewsCheckingText(t.fx.dialogs, pdf, &missing);
        w.Button1->click();
        QVERIFY(QFile::exists(pdf));
        // The 3×10 sheet holds 30 labels, so the name must appear 30 times in the raw text exactly
        // as written.
        QCOMPARE(pdfRawText(pdf).count(kLibrary), 30);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    void longRangeAsksFirst_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("rows");
        // 4×11: 44 labels a sheet; 100 sheets are 4,400 labels.
        QTest::newRow("100 sheets: no question") << u"4400"_s << true << false << 4400;
        QTest::newRow("101 sheets, answered No") << u"4401"_s << false << true << 3; // the last print's rows stay
        // An end of 999999999 comes to (999999999 + 43) / 44 = 22727273 sheets and is asked about
        // the same way.
        QTest::newRow("a mistyped end, answered No") << u"999999999"_s << false << true << 3;
        QTest::newRow("101 sheets, answered Yes") << u"4401"_s << true << true << 4401;
    }

    void longRangeAsksFirst()
    {
        QFETCH(QString, end);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(int, rows);
        Labels t;
        TFBOOK_WK1 &w = t.open();
        // A first print of 1 to 3, with the preview accepted, leaves three stored rows; clearing
        // the dialogs afterwards leaves only the new question to compare.
        w.setSelection(1);
        w.Edit1->setText(u"1"_s);
        w.Edit2->setText(u"3"_s);
        t.fx.dialogs.onModal(u"Report::ReportPreview"_s, [](QDialog *) { return int(QDialog::Accepted); });
        w.Button1->click();
        t.fx.dialogs.clear();
        w.Edit2->setText(end);
        t.fx.dialogs.answerConfirm(answer);
        w.Button1->click();
        if (asked) {
            // Sheets are rounded up: 4401 gives (4401 + 43) / 44 = 101, above the 100 that pass
            // without a question; 4400 gives exactly 100.
            const qint64 sheets = (end.toLongLong() + 43) / 44;
            QCOMPARE(t.fx.dialogs.texts(),
                     QStringList{u"印刷する用紙が %1 枚になります。\r\n印刷してもよいですか？"_s.arg(sheets)});
        } else {
            QVERIFY(t.fx.dialogs.texts().isEmpty());
        }
        // Answering No keeps the three rows of the first print; Yes stores every number of the new
        // range.
        QCOMPARE(storedRows().size(), rows);
    }

    void startNumberLengthMovesTheBarcode_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<double>("barLeft");
        QTest::newRow("7 digits") << u"1234567"_s << 8.8;
        QTest::newRow("8 digits") << u"12345678"_s << 5.4;
    }

    void startNumberLengthMovesTheBarcode()
    {
        QFETCH(QString, start);
        QFETCH(double, barLeft);
        Labels t;
        TFBOOK_WK1 &w = t.open();
        QCOMPARE(w.sheetIndex(), 1); // 4×11 unless chosen otherwise
        w.REdit1->setText(start);
        w.REdit2->setText(u"1"_s);
        const QString pdf = t.print();
        // One page of the default 4×11 sheet stores 44 rows.
        QCOMPARE(storedRows().size(), 44);
        const QImage page = pdfPage(pdf, 1, kDpi);
        const TFBOOK_WK1::Sheet s = TFBOOK_WK1::LabelSheet(1);
        // Position 43 is the sheet's last label; an 8-digit start puts its bars 5.4 mm in, 3.4 mm
        // left of the 7-digit case's 8.8 mm.
        QVERIFY(std::abs(firstInk(page, labelRect(s, 43), 9, kDpi) - barLeft) < 0.3);
        // RengeFrom keeps the start exactly as it was typed.
        QCOMPARE(RengeFrom, start);
    }

    void nameBandTakesTheEmphasisColour_data()
    {
        QTest::addColumn<int>("emphasis");
        QTest::addColumn<QColor>("band");
        QTest::newRow("しない") << 0 << QColor(Qt::white);
        QTest::newRow("黒帯文字") << 1 << QColor(0, 0, 0);
        QTest::newRow("赤帯文字") << 3 << QColor(255, 0, 0);
        QTest::newRow("緑帯文字") << 5 << QColor(0, 128, 0);
    }

    void nameBandTakesTheEmphasisColour()
    {
        QFETCH(int, emphasis);
        QFETCH(QColor, band);
        Labels t;
        TFBOOK_WK1 &w = t.open();
        w.setSheetIndex(0);
        w.setEmphasis(emphasis);
        w.setSelection(1);
        w.Edit1->setText(u"7"_s);
        w.Edit2->setText(u"7"_s);
        const QImage page = pdfPage(t.print(), 1, kDpi);
        // The point probed is 1.5 mm right of and 4.5 mm below this label's top-left corner,
        // converted to pixels through a zero-size rectangle.
        const QRectF label = labelRect(TFBOOK_WK1::LabelSheet(0), 0);
        // Near the left end of the band, clear of the centred name.
        const QPointF at = mmToPx(QRectF(label.left() + 1.5, label.top() + 4.5, 0, 0)).topLeft();
        const QColor seen = page.pixelColor(at.toPoint());
        QVERIFY2(sameColour(seen, band), qPrintable(seen.name()));
    }

    void badListPrintsNothing_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << QStringList{u"10"_s, u"12a"_s} << u"2行目の「12a」は図書番号ではありません。"_s;
        // "010" counts as 10 once read as a number, so it is reported as a repeat of the first
        // row.
        QTest::newRow("twice") << QStringList{u"10"_s, u"11"_s, u"010"_s} << u"図書番号 10 が２度入力されています。"_s;
    }

    void badListPrintsNothing()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        Labels t;
        TFBOOK_WK1 &w = t.open();
        w.setSelection(1);
        w.Edit1->setText(u"1"_s);
        w.Edit2->setText(u"3"_s);
        // A good print first leaves rows 1, 2 and 3, so the checks below can show the failed print
        // changed nothing.
        QVERIFY(!t.print().isEmpty());
        w.setSelection(2);
        t.list(cells);
        t.fx.dialogs.clear();
        // An invalid list shows its message and exports no PDF.
        QVERIFY(t.print().isEmpty());
        QCOMPARE(t.fx.dialogs.texts(), QStringList{message});
        QCOMPARE(storedRows(), (QList<qint64>{1, 2, 3})); // the last print's rows stay
        // The failed print must leave no transaction open on the HM connection.
        QVERIFY(!DM->FDConnectionHM.inTransaction());
    }

    void emptyRangePrintsOnlySkippedPositions()
    {
        Labels t;
        TFBOOK_WK1 &w = t.open();
        w.setSelection(1);
        // A start of 9 and an end of 3 contain no number, yet the print still goes ahead with the
        // two skipped positions, stored as -12 and -11.
        w.Edit1->setText(u"9"_s);
        w.Edit2->setText(u"3"_s);
        w.REdit3->setText(u"2"_s);
        QVERIFY(!t.print().isEmpty());
        QCOMPARE(storedRows(), (QList<qint64>{-12, -11}));
    }

    void fieldsAreMadeNumbersWhenLeft()
    {
        Labels t;
        TFBOOK_WK1 &w = t.open();
        t.type(w.REdit2, u"150"_s);
        // 150 pages is refused with a message and the field is set back to 0; this stays the only
        // message in the whole test.
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"印刷するページ数が多すぎます。"_s});
        QCOMPARE(w.REdit2->text(), u"0"_s);
        // Leaving a field turns its text into a number: leading zeros go, text that is not a
        // number becomes 0, and the row gap "0.50" becomes "0.5".
        t.type(w.REdit1, u"0012"_s);
        QCOMPARE(w.REdit1->text(), u"12"_s);
        t.type(w.REdit4, u"a"_s);
        QCOMPARE(w.REdit4->text(), u"0"_s);
        t.type(w.Edit3, u"0.50"_s);
        QCOMPARE(w.Edit3->text(), u"0.5"_s);
        t.type(w.Edit3, u"x"_s);
        QCOMPARE(w.Edit3->text(), u"0"_s);
        t.type(w.REdit6, u"1a"_s);
        QCOMPARE(w.REdit6->text(), u"1a"_s); // the font size keeps what was typed
        QCOMPARE(t.fx.dialogs.texts().size(), 1);
    }

    void selectionShowsItsInputs()
    {
        Labels t;
        TFBOOK_WK1 &w = t.open();
        QVERIFY(!w.Panel1->isHidden());
        QVERIFY(w.Panel2->isHidden());
        QVERIFY(w.StringGrid1->isHidden());
        w.setSelection(2);
        QVERIFY(w.Panel1->isHidden());
        QVERIFY(!w.StringGrid1->isHidden());
        QCOMPARE(w.StringGrid1->horizontalHeaderItem(0)->text(), u"図書番号"_s);
        // Return moves one row down, from 97 to 98, and stops there at the grid's last row.
        w.StringGrid1->setCurrentCell(97, 0);
        QTest::keyClick(w.StringGrid1, Qt::Key_Return);
        QCOMPARE(w.StringGrid1->currentRow(), 98);
        QTest::keyClick(w.StringGrid1, Qt::Key_Return);
        QCOMPARE(w.StringGrid1->currentRow(), 98); // not beyond the last
        w.setSelection(1);
        QVERIFY(!w.Panel2->isHidden());
        QVERIFY(w.StringGrid1->isHidden());

        QVERIFY(w.Panel3->isHidden());
        // Double-clicking Label11 is what reveals Panel3.
        QTest::mouseDClick(w.findChild<QWidget *>(u"Label11"_s), Qt::LeftButton);
        QVERIFY(!w.Panel3->isHidden());
    }

    void settingsAreKeptForTheNextTime()
    {
        Labels t;
        TFBOOK_WK1 &w = t.open();
        // A first opening shows start number 1, font size 9 and row gap 0.
        QCOMPARE(w.REdit1->text(), u"1"_s);
        QCOMPARE(w.REdit6->text(), u"9"_s);
        QCOMPARE(w.Edit3->text(), u"0"_s);
        w.setSheetIndex(2);
        w.setEmphasis(4);
        w.setNamePosition(1);
        w.setSelection(1);
        w.REdit1->setText(u"120"_s);
        w.REdit2->setText(u"3"_s);
        w.Edit1->setText(u"77"_s);
        w.Edit2->setText(u"150"_s);
        w.REdit4->setText(u"2"_s);
        w.REdit5->setText(u"3"_s);
        w.REdit6->setText(u"12"_s);
        w.Edit3->setText(u"0.5"_s);
        t.close();

        TFBOOK_WK1 &again = t.open();
        QCOMPARE(again.sheetIndex(), 2);
        QCOMPARE(again.emphasis(), 4);
        QCOMPARE(again.namePosition(), 1);
        QCOMPARE(again.selection(), 0); // the selection and page count are not kept
        QCOMPARE(again.REdit2->text(), u"1"_s);
        QCOMPARE(again.REdit1->text(), u"120"_s);
        QCOMPARE(again.Edit1->text(), u"120"_s); // the range starts at the kept start number
        QCOMPARE(again.Edit2->text(), u"150"_s);
        QCOMPARE(again.REdit4->text(), u"2"_s);
        QCOMPARE(again.REdit5->text(), u"3"_s);
        QCOMPARE(again.REdit6->text(), u"12"_s);
        QCOMPARE(again.Edit3->text(), u"0.5"_s);
        // F2 of Regist row 1 on the HM connection still reads 0 after a row gap of 0.5 has been
        // kept.
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT F2 FROM Regist WHERE ID = 1"_s).toDouble(), 0.0);

        // A font size of 6 does not come back on reopening; the field shows 9 again.
        again.REdit6->setText(u"6"_s);
        t.close();
        QCOMPARE(t.open().REdit6->text(), u"9"_s);
    }

    void labelsPageOpensTheScreens_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("caption");
        QTest::newRow("バーコード連番印刷") << u"Button13"_s << u"TFBOOK_WK1"_s << u"図書のバーコード印刷（１）"_s;
        QTest::newRow("書名付ﾊﾞｰｺｰﾄﾞ印刷") << u"Button3"_s << u"TFBOOK_WK2"_s << u"図書のバーコード印刷(2)"_s;
        QTest::newRow("背表紙ラベル印刷") << u"Button10"_s << u"TFBOOK_WK3"_s << u"図書のバーコード印刷(3)"_s;
    }

    void labelsPageOpensTheScreens()
    {
        QFETCH(QString, button);
        QFETCH(QString, screen);
        QFETCH(QString, caption);
        Fixture fx;
        fx.openDatabases();
        TFBOOK f;
        f.show();
        // The button is sought inside the labels page, the form's TFBOOK_Labels child.
        auto *b = f.findChild<TFBOOK_Labels *>()->findChild<QPushButton *>(button);
        QVERIFY(b->isEnabled());
        QObject *owner = nullptr;
        // The handler records the dialog's parent and accepts the dialog, so the test goes on
        // without a user.
        fx.dialogs.onModal(screen, [&owner](QDialog *dlg) {
            owner = dlg->parent();
            return int(QDialog::Accepted);
        });
        b->click();
        QCOMPARE(fx.dialogs.modalsShown, QStringList{screen});
        QCOMPARE(fx.dialogs.shown.first().caption, caption);
        // Each label screen is shown with the book form itself as its parent.
        QCOMPARE(owner, &f);
    }
};

LBX_TEST(TestBookLabels);
#include "TestBookLabels.moc"
