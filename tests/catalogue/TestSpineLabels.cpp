// Spine labels: copies marked by sheets, by range and by scanner, the marks cleared where they
// are, the labels read back from the PDF (frame colours, call-number lines, book and class
// numbers, skipped positions), the main-class fill and the kept settings.
#include "Fixture.h"
#include "LabelSheets.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK_WK1.h"
#include "catalogue/U_FBOOK_WK3.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Resolution used both to render PDF pages and to turn millimetres into pixels.
constexpr int kDpi = 200;

// By default a copy gets call number E-ア and no main class or NDC class.
void addCopy(qint64 id, const QString &seikyu = u"E-ア"_s, const QVariant &mainClass = {}, const QVariant &ndc = {})
{
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2, seikyu, yobi1_ID, NDC_ID) VALUES (?, ?, ?, ?, ?)"_s,
                              {id, u"本%1"_s.arg(id), seikyu, mainClass, ndc});
}

// Collects the first column of every row as numbers, in the query's order.
QList<qint64> idsOf(Db::Connection &c, const QString &sql)
{
    QList<qint64> out;
    QSqlQuery q = c.exec(sql);
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// yobi5_ID = 1 is the print mark. booklabel_3 in the FDConnectionHM database holds the rows
// printed, with negative numbers standing for skipped positions.
QList<qint64> marked() { return idsOf(DM->FDConnectionMain, u"SELECT BOOK_ID FROM Book WHERE yobi5_ID = 1 ORDER BY 1"_s); }
QList<qint64> storedRows() { return idsOf(DM->FDConnectionHM, u"SELECT Book_ID FROM booklabel_3 ORDER BY 1"_s); }

// Both ends are included; gives an empty list when from is past to.
QList<qint64> numbers(qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 n = from; n <= to; ++n)
        out << n;
    return out;
}

struct Screen
{
    Fixture fx;
    std::unique_ptr<TFBOOK_WK3> w;

    Screen() { fx.openDatabases(); }
    // Each call replaces the window, so close() must come before reopening.
    TFBOOK_WK3 &open()
    {
        w = std::make_unique<TFBOOK_WK3>();
        showScreen(*w);
        return *w;
    }
    void close()
    {
        w->accept();
        w.reset();
    }
    // Returns an empty path when nothing was printed, as nothingToPrint checks.
    QString print() { return printToPdf(fx, w->Button1, fx.root() + u"/spine.pdf"_s); }
    // Prints the copies of one range on a sheet.
    QString printRange(int sheet, qint64 from, qint64 to)
    {
        w->setSheetIndex(sheet);
        // Selection 1 is the range mode using Edit3 and Edit4. 0 is the sheet mode using REdit1
        // and REdit2, and 2 is the scanner.
        w->setSelection(1);
        w->Edit3->setText(QString::number(from));
        w->Edit4->setText(QString::number(to));
        return print();
    }
    int listed() const { return w->LibXGrid1->model()->rowCount(); }
};

} // namespace

class TestSpineLabels : public QObject
{
    Q_OBJECT
private slots:
    void pagesMarkTheFirstCopiesFromTheStart()
    {
        Screen t;
        // Numbers 110 to 114 are never registered, so the label run has to skip over them.
        for (qint64 n : numbers(95, 170))
            if (n < 110 || n > 114)
                addCopy(n);
        TFBOOK_WK3 &w = t.open();
        w.REdit1->setText(u"100"_s);
        w.REdit2->setText(u"1"_s);
        // Start at 100, one sheet, five positions skipped. Sheet 0 has 60 positions, so 55 copies
        // fill it: 100 to 109 and, past the gap, 115 to 159.
        w.REdit3->setText(u"5"_s);
        const QString pdf = t.print();
        QVERIFY(!pdf.isEmpty());

        const QList<qint64> copies = numbers(100, 109) + numbers(115, 159); // 60 − 5 registered copies
        QCOMPARE(marked(), copies);
        // The five skipped positions are stored as -15 to -11 ahead of the copies.
        QCOMPARE(storedRows(), QList<qint64>({-15, -14, -13, -12, -11}) + copies);
        QCOMPARE(t.listed(), 55); // the marks stay and the list shows them
        QCOMPARE(RengeFrom, u"100"_s);
        QCOMPARE(RengeTo, u"1"_s);

        const LabelForm::Sheet s = TFBOOK_WK3::LabelSheet(0);
        const QImage page = pdfPage(pdf, 1, kDpi);
        // Each label area is shrunk by 0.3 mm on every side so a neighbour's frame does not count
        // as ink.
        for (int p = 0; p < s.perSheet(); ++p) {
            const bool blank = p < 5;
            const QImage part = page.copy(mmToPx(labelRect(s, p).adjusted(0.3, 0.3, -0.3, -0.3), kDpi).toRect());
            QVERIFY2(hasInk(part) != blank, qPrintable(u"position %1"_s.arg(p)));
        }
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(u"100"_s));
        QVERIFY(text.contains(u"159"_s));
        QVERIFY(!text.contains(u"160"_s));
        // pdfText ends each page with a form feed, so one feed means one page.
        QCOMPARE(pdfText(pdf).count(u'\f'), 1); // one sheet
    }

    void nothingToPrint()
    {
        Screen t;
        for (qint64 n : numbers(1, 100))
            addCopy(n);
        TFBOOK_WK3 &w = t.open();
        w.REdit1->setText(u"1"_s);
        w.REdit2->setText(u"1"_s);
        // Seventy skipped positions leave nothing of a 60-position sheet.
        w.REdit3->setText(u"70"_s); // more than a sheet: no copy is marked
        QVERIFY(t.print().isEmpty());
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"印刷するデータがありません。"_s});
        QVERIFY(marked().isEmpty());
        QVERIFY(storedRows().isEmpty());
    }

    void framesTakeTheClassColour_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QVariant>("mainClass");
        QTest::addColumn<QColor>("colour");
        // Colours follow the main class: 11 is teal, 1 navy, 5 yellow and 12 violet, while a null
        // class or 13 gives black.
        QTest::newRow("6×10 picture book: teal") << 0 << QVariant(11) << QColor(0, 128, 128);
        QTest::newRow("6×10 no class: black") << 0 << QVariant() << QColor(0, 0, 0);
        QTest::newRow("6×10 unknown class: black") << 0 << QVariant(13) << QColor(0, 0, 0);
        QTest::newRow("5×13 class 1: navy") << 1 << QVariant(1) << QColor(0, 0, 128);
        QTest::newRow("5×13 class 5: yellow") << 1 << QVariant(5) << QColor(255, 255, 0);
        QTest::newRow("5×13 foreign book: violet") << 1 << QVariant(12) << QColor(128, 0, 255);
    }

    void framesTakeTheClassColour()
    {
        QFETCH(int, sheet);
        QFETCH(QVariant, mainClass);
        QFETCH(QColor, colour);
        Screen t;
        addCopy(10, u"913-ア"_s, mainClass);
        t.open().REdit3->setText(u"1"_s);
        const QImage page = pdfPage(t.printRange(sheet, 10, 10), 1, kDpi);
        const QRectF label = labelRect(TFBOOK_WK3::LabelSheet(sheet), 1);
        // Half-way down the frame's left side, between its edge and the white inside.
        const QPointF frame = sheet == 0 ? QPointF(2.26, 1.21) : QPointF(10.2, 0.94);
        const QPointF ring = label.topLeft() + frame + QPointF(0.75, 9.3);
        const QColor seen = page.pixelColor(mmToPx(QRectF(ring, QSizeF()), kDpi).topLeft().toPoint());
        QVERIFY2(sameColour(seen, colour), qPrintable(seen.name()));
        const QPointF inside = label.topLeft() + frame + QPointF(1.5 + 0.6, 9.3);
        QVERIFY(sameColour(page.pixelColor(mmToPx(QRectF(inside, QSizeF()), kDpi).topLeft().toPoint()), Qt::white));
    }

    void labelsShowTheCallNumberLines_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<bool>("classes");
        QTest::addColumn<QStringList>("shown");
        const QStringList lines{u"913.6"_s, u"ア"_s, u"3"_s};
        QTest::newRow("6×10 with number") << 0 << true << false << lines + QStringList{u"4711"_s};
        // On 6×10 the class flag has no effect. On 5×13 it adds "0", which the copy shows with no
        // main class set.
        QTest::newRow("6×10 without number") << 0 << false << true << lines;
        QTest::newRow("5×13 with both") << 1 << true << true << lines + QStringList{u"4711"_s, u"0"_s};
        QTest::newRow("5×13 without number") << 1 << false << true << lines + QStringList{u"0"_s};
        QTest::newRow("5×13 without class number") << 1 << true << false << lines + QStringList{u"4711"_s};
    }

    void labelsShowTheCallNumberLines()
    {
        QFETCH(int, sheet);
        QFETCH(bool, numbers);
        QFETCH(bool, classes);
        QFETCH(QStringList, shown);
        Screen t;
        addCopy(4711, u"913.6-ア-3"_s);
        TFBOOK_WK3 &w = t.open();
        w.setPrintNumbers(numbers);
        w.setPrintClasses(classes);
        const QString text = pdfCompact(pdfText(t.printRange(sheet, 4711, 4711)));
        // Each piece once and nothing else, wherever the page's text puts it.
        QString rest = text;
        for (const QString &piece : std::as_const(shown)) {
            const qsizetype at = rest.indexOf(piece);
            QVERIFY2(at >= 0, qPrintable(piece + u" is not in "_s + text));
            rest.remove(at, piece.size());
        }
        QVERIFY2(rest.isEmpty(), qPrintable(text));
    }

    void callNumberSplit_data()
    {
        QTest::addColumn<QString>("seikyu");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("three parts") << u"913.6-ア-3"_s << QStringList{u"913.6"_s, u"ア"_s, u"3"_s};
        QTest::newRow("no dash") << u"913"_s << QStringList{u"913"_s, {}, {}};
        QTest::newRow("two parts") << u"E-ア"_s << QStringList{u"E"_s, u"ア"_s, {}};
        QTest::newRow("empty") << QString() << QStringList{{}, {}, {}};
        // The text is split at most twice, so later dashes stay in the third line, and each line
        // is cut to 20 characters.
        QTest::newRow("a third dash stays") << u"A-B-C-D"_s << QStringList{u"A"_s, u"B"_s, u"C-D"_s};
        QTest::newRow("long without dash") << QString(25, u'x') << QStringList{QString(20, u'x'), {}, {}};
        QTest::newRow("long rest") << u"9-"_s + QString(25, u'y') << QStringList{u"9"_s, QString(20, u'y'), {}};
    }

    void callNumberSplit()
    {
        QFETCH(QString, seikyu);
        QFETCH(QStringList, lines);
        const TFBOOK_WK3::CallLines l = TFBOOK_WK3::SplitCallNumber(seikyu);
        QCOMPARE((QStringList{l.A, l.B, l.C}), lines);
    }

    void scannerMarksOneCopyAtATime()
    {
        Screen t;
        addCopy(123);
        addCopy(124);
        // Every copy is marked before opening, to prove the screen clears the marks.
        DM->FDConnectionMain.exec(u"UPDATE Book SET yobi5_ID = 1"_s);
        TFBOOK_WK3 &w = t.open();
        QVERIFY(marked().isEmpty()); // opening clears every mark
        DM->FDConnectionMain.exec(u"UPDATE Book SET yobi5_ID = 1 WHERE BOOK_ID = 124"_s);
        w.setSelection(2);
        QVERIFY(marked().isEmpty()); // so does choosing the scanner
        QVERIFY(!w.Panel6->isHidden());
        QVERIFY(w.Edit2->hasFocus());

        // Non-digits are dropped, so "A0000123B" marks copy 123.
        QTest::keyClicks(w.Edit2, u"A0000123B"_s);
        QTest::keyClick(w.Edit2, Qt::Key_Return);
        QCOMPARE(w.Edit2->text(), QString());
        QCOMPARE(marked(), QList<qint64>{123});
        QCOMPARE(t.listed(), 1);
        QTest::keyClicks(w.Edit2, u"999"_s);
        QTest::keyClick(w.Edit2, Qt::Key_Return);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"この図書は、まだ登録されていません。"_s});
        // Unlike the serial screens, the field is emptied even when no copy matches.
        QCOMPARE(w.Edit2->text(), QString());
        QTest::keyClick(w.Edit2, Qt::Key_Return); // no digits at all
        QCOMPARE(t.fx.dialogs.texts().size(), 2);

        QVERIFY(!t.print().isEmpty());
        // Only the marked copy is printed and stored.
        QCOMPARE(storedRows(), QList<qint64>{123});
    }

    void enterMovesOnAndShowsTheMarks_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("startField");
        QTest::addColumn<QString>("endField");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QList<qint64>>("marks");
        // Sheet mode from 11 with one sheet marks the 60 copies 11 to 70, while range mode marks
        // 11 to 13. In both cases the grid lists them with row 0 current.
        QTest::newRow("one 6×10 sheet from 11") << 0 << u"REdit1"_s << u"REdit2"_s << u"1"_s << numbers(11, 70);
        QTest::newRow("range 11 to 13") << 1 << u"Edit3"_s << u"Edit4"_s << u"13"_s << numbers(11, 13);
    }

    void enterMovesOnAndShowsTheMarks()
    {
        QFETCH(int, selection);
        QFETCH(QString, startField);
        QFETCH(QString, endField);
        QFETCH(QString, end);
        QFETCH(QList<qint64>, marks);
        Screen t;
        for (qint64 n : numbers(1, 80))
            addCopy(n);
        TFBOOK_WK3 &w = t.open();
        w.setSelection(selection);
        auto *start = w.findChild<QLineEdit *>(startField);
        auto *last = w.findChild<QLineEdit *>(endField);
        QVERIFY(start->isVisible());
        start->setFocus();
        start->setText(u"11"_s);
        QTest::keyClick(start, Qt::Key_Return);
        QVERIFY(last->hasFocus());
        last->setText(end);
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(marked(), marks);
        QCOMPARE(t.listed(), int(marks.size()));
        QCOMPARE(w.LibXGrid1->currentIndex().row(), 0);
    }

    void mainClassesFromNdc()
    {
        Screen t;
        // Copy 4 already has class 3 and copy 5 has no NDC, so neither should change.
        addCopy(1, {}, {}, 913.6);
        addCopy(2, {}, {}, 49.0);
        addCopy(3, {}, {}, 99.6);
        addCopy(4, {}, 3, 913.0);  // has its class
        addCopy(5, {}, {}, {});    // no NDC class
        TFBOOK_WK3 &w = t.open();
        w.setSheetIndex(1);
        QVERIFY(!w.Panel1->isHidden());
        auto classes = [] {
            QStringList out;
            QSqlQuery q = DM->FDConnectionMain.exec(u"SELECT yobi1_ID FROM Book ORDER BY BOOK_ID"_s);
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        // A declined confirm leaves every class unset.
        t.fx.dialogs.answerConfirm(false);
        w.Button2->click();
        QCOMPARE(classes(), (QStringList{{}, {}, {}, u"3"_s, {}}));
        t.fx.dialogs.answerConfirm(true);
        w.Button2->click();
        QCOMPARE(t.fx.dialogs.texts().last(), u"この処理を実行すると、未設定の大分類コードが自動的に設定されます。"_s);
        // 913.6 gives 9, 49 gives 0, and 99.6 rounds to 100, giving 1.
        QCOMPARE(classes(), (QStringList{u"9"_s, u"0"_s, u"1"_s, u"3"_s, {}}));
        // The fill leaves no transaction open.
        QVERIFY(!DM->FDConnectionMain.inTransaction());
        w.setSheetIndex(0);
        QVERIFY(w.Panel1->isHidden());
    }

    void mainClassRounding_data()
    {
        QTest::addColumn<double>("ndc");
        QTest::addColumn<int>("mainClass");
        QTest::newRow("913.6") << 913.6 << 9;
        QTest::newRow("49") << 49.0 << 0;
        // MainClassOf rounds halves to even before taking the hundreds digit: 99.5 and 100.5 both
        // become 100, giving 1.
        QTest::newRow("99.5 rounds up to even") << 99.5 << 1;
        QTest::newRow("100.5 rounds down to even") << 100.5 << 1;
        QTest::newRow("999.4") << 999.4 << 9;
    }

    void mainClassRounding()
    {
        QFETCH(double, ndc);
        QFETCH(int, mainClass);
        QCOMPARE(TFBOOK_WK3::MainClassOf(ndc), mainClass);
    }

    void settingsAreKeptAndShared()
    {
        Screen t;
        TFBOOK_WK3 &w = t.open();
        QCOMPARE(w.tray(), 1); // 手差 unless kept otherwise
        QCOMPARE(w.REdit4->text(), u"0"_s);
        QVERIFY(!w.Button1->isHidden());
        w.REdit1->setText(u"500"_s);
        w.REdit2->setText(u"3"_s);
        w.REdit4->setText(u"2"_s);
        w.REdit5->setText(u"1"_s);
        w.setTray(0);
        w.setSheetIndex(1);
        t.close();

        TFBOOK_WK3 &again = t.open();
        QCOMPARE(again.REdit1->text(), u"500"_s);
        // REdit2, the sheet count, comes back as 1 although 3 was entered. The start number,
        // REdit4, REdit5 and the tray are kept.
        QCOMPARE(again.REdit2->text(), u"1"_s);
        QCOMPARE(again.REdit4->text(), u"2"_s);
        QCOMPARE(again.REdit5->text(), u"1"_s);
        QCOMPARE(again.tray(), 0);
        QCOMPARE(again.sheetIndex(), 0); // the sheet is not kept
        t.close();

        // TFBOOK_WK1 reads the same kept start number, REdit4 and REdit5.
        TFBOOK_WK1 bare;
        showScreen(bare);
        QCOMPARE(bare.REdit1->text(), u"500"_s);
        QCOMPARE(bare.REdit4->text(), u"2"_s);
        QCOMPARE(bare.REdit5->text(), u"1"_s);
        bare.accept();
    }
};

LBX_TEST(TestSpineLabels);
#include "TestSpineLabels.moc"
