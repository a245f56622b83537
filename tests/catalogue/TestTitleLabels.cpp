// Barcode labels with title: the registered copies of a range after the skipped positions, each
// label read back from the PDF (barcode at its place, titles, name band), and the settings the
// three label screens share.
#include "Fixture.h"
#include "LabelSheets.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK_WK1.h"
#include "catalogue/U_FBOOK_WK2.h"
#include "core/U_DM.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Library name stored in the head table and printed in each label's name band; two printed labels
// give two copies of it in the PDF text.
const QString kLibrary = u"すいすい小学校図書館"_s;
// Resolution the PDF pages are rasterised at; mmToPx converts label millimetres to pixels at this
// rate.
constexpr int kDpi = 300;

// An empty series is stored as NULL. Every copy gets the remark 備考 so the copy into booklabel_2
// can be checked, and discarded sets haikiF to 1.
void addCopy(qint64 id, const QString &series, const QString &title, bool discarded = false)
{
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei1, syomei2, biko, haikiF) VALUES (?, ?, ?, ?, ?)"_s,
                              {id, series.isEmpty() ? QVariant() : QVariant(series), title, u"備考"_s,
                               discarded ? 1 : 0});
}

// The book numbers the print step wrote into booklabel_2 on the HM database, in ascending order.
QList<qint64> storedRows()
{
    QList<qint64> out;
    QSqlQuery q = DM->FDConnectionHM.exec(u"SELECT Book_ID FROM booklabel_2 ORDER BY Book_ID"_s);
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// A fixture plus the one label screen currently open. open replaces current, so the previous form
// is destroyed first, and close accepts the form before releasing it.
struct Screen
{
    Fixture fx;
    std::unique_ptr<LabelForm> current;

    Screen()
    {
        fx.openDatabases();
        DM->SetHeadValue(u"meisyou"_s, kLibrary);
    }
    // Defaults to the screen with titles; the form is moved into current before it is shown, so it
    // outlives this call.
    template <class Form = TFBOOK_WK2>
    Form &open()
    {
        auto form = std::make_unique<Form>();
        Form &f = *form;
        current = std::move(form);
        showScreen(f);
        return f;
    }
    void close()
    {
        current->accept();
        current.reset();
    }
    QString print()
    {
        // The cast assumes the open screen is a TFBOOK_WK2. An empty result means nothing was
        // printed.
        return printToPdf(fx, static_cast<TFBOOK_WK2 &>(*current).Button1, fx.root() + u"/titles.pdf"_s);
    }
};

} // namespace

class TestTitleLabels : public QObject
{
    Q_OBJECT
private slots:
    void copiesOfTheRangeAfterTheSkippedPositions_data()
    {
        // skip is the number of blank positions before the first label, nameBelow is the band
        // position, and top and left are millimetres added to the sheet margins.
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("nameBelow");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::newRow("name above, two skipped") << 2 << false << 0 << 0;
        QTest::newRow("name below, margins moved") << 0 << true << 3 << 2;
    }

    void copiesOfTheRangeAfterTheSkippedPositions()
    {
        QFETCH(int, skip);
        QFETCH(bool, nameBelow);
        QFETCH(int, top);
        QFETCH(int, left);
        Screen t;
        // Copies 99 and 131 lie outside the range 100 to 130 and must not print; 105 is discarded
        // and has no series, yet it is printed.
        addCopy(99, u"範囲の前"_s, u"九十九の本"_s);
        addCopy(100, u"はじめてのシリーズ"_s, u"百番の本"_s);
        addCopy(105, {}, u"廃棄した百五番の本"_s, true);
        addCopy(131, u"範囲の後"_s, u"百三十一の本"_s);
        TFBOOK_WK2 &w = t.open();
        w.REdit1->setText(u"100"_s);
        w.REdit2->setText(u"130"_s);
        w.REdit3->setText(QString::number(skip));
        w.REdit4->setText(QString::number(top));
        w.REdit5->setText(QString::number(left));
        w.setNamePosition(nameBelow ? 1 : 0);
        const QString pdf = t.print();
        QVERIFY(!pdf.isEmpty());

        // The numbers SkippedNumbers gives for the skipped positions are prepended, which reverses
        // their order, and are placed ahead of 100 and 105 to match the ascending order storedRows
        // reads.
        QList<qint64> rows;
        for (qint64 n : LabelForm::SkippedNumbers(skip))
            rows.prepend(n);
        rows << 100 << 105;
        QCOMPARE(storedRows(), rows);
        // The NULL series and the remark of copy 105 are carried into the label table.
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT syomei1 IS NULL AND biko = '備考' FROM booklabel_2 WHERE Book_ID = 105"_s)
                     .toBool(),
                 true);
        // The entered range is kept in RengeFrom and RengeTo.
        QCOMPARE(RengeFrom, u"100"_s);
        QCOMPARE(RengeTo, u"130"_s);

        // The layout of sheet 0 with the margins moved by the row's offsets, so label rectangles
        // match the printed page.
        LabelForm::Sheet s = TFBOOK_WK1::LabelSheet(0);
        s.margins = QMarginsF(s.margins.left() + left, s.margins.top() + top, s.margins.right(), s.margins.bottom());
        const QImage page = pdfPage(pdf, 1, kDpi);
        for (int p = 0; p < s.perSheet(); ++p) {
            // Each label rectangle is shrunk 0.5 mm on every side, so ink from a neighbour's edge
            // does not count.
            const QImage part = page.copy(mmToPx(labelRect(s, p).adjusted(0.5, 0.5, -0.5, -0.5), kDpi).toRect());
            // Skipped positions and positions past the last row must be blank. Every other
            // position holds exactly one barcode, its number padded to seven digits: 100 becomes
            // 0000100.
            if (p < skip || p >= rows.size()) {
                QVERIFY2(!hasInk(part), qPrintable(u"position %1 is not blank"_s.arg(p)));
                continue;
            }
            QCOMPARE(decodeBarcodes(part), QStringList{QString::asprintf("%.7lld", rows[p])});
        }
        // The bars begin 7 mm from the label's edge, under the titles or above the name.
        const double barTop = nameBelow ? 8.5 : 12.8;
        // firstInk measures the distance from the label's left edge; it must be 7 mm within 0.3
        // mm.
        const double at = firstInk(page, labelRect(s, skip), barTop + 1, kDpi);
        QVERIFY2(std::abs(at - 7.0) < 0.3, qPrintable(u"bars begin at %1 mm"_s.arg(at)));
        const QRectF first = labelRect(s, skip);
        // A 4 mm strip at the top, or 20 mm down when the name is below, must hold the band's ink.
        const double nameTop = nameBelow ? 20.0 : 0.0;
        QVERIFY(hasInk(page.copy(mmToPx(QRectF(first.left(), first.top() + nameTop, first.width(), 4), kDpi).toRect())));

        const QString text = pdfText(pdf);
        // The titles and the padded numbers of both printed copies appear in the PDF text.
        for (const QString &shown : {u"はじめてのシリーズ"_s, u"百番の本"_s, u"廃棄した百五番の本"_s, u"0000100"_s, u"0000105"_s})
            QVERIFY2(printed(text, shown), qPrintable(shown));
        for (const QString &left : {u"九十九の本"_s, u"百三十一の本"_s})
            QVERIFY2(!printed(text, left), qPrintable(left));
        // Both sides go through pdfCompact before counting: one library name per printed label,
        // 100 and 105.
        QCOMPARE(pdfCompact(text).count(pdfCompact(kLibrary)), 2);
        // The series title stands above the title.
        QVERIFY(printedAt(text, u"はじめてのシリーズ"_s) < printedAt(text, u"百番の本"_s));
    }

    void longTitlesStayOnTheirLabel()
    {
        Screen t;
        // A 40-character series and a 40-character title, long enough to run past a label's width
        // if they were not held inside it.
        addCopy(1, QString(40, u'長'), QString(40, u'題'));
        TFBOOK_WK2 &w = t.open();
        w.REdit1->setText(u"1"_s);
        w.REdit2->setText(u"1"_s);
        const QImage page = pdfPage(t.print(), 1, kDpi);
        // The gap between the first and the second column holds nothing.
        const LabelForm::Sheet s = TFBOOK_WK1::LabelSheet(0);
        // Position s.rows is used as the first label of the second column; the strip checked is
        // its leftmost 2 mm.
        const QRectF right = labelRect(s, s.rows);
        QVERIFY(!hasInk(page.copy(mmToPx(right.adjusted(0, 0, -right.width() + 2, 0), kDpi).toRect())));
    }

    void nameBandTakesTheEmphasisColour_data()
    {
        QTest::addColumn<int>("emphasis");
        QTest::addColumn<QColor>("band");
        // The row names are the emphasis option texts; the values are the option index and the
        // band colour expected.
        QTest::newRow("しない") << 0 << QColor(Qt::white);
        QTest::newRow("青帯文字") << 2 << QColor(0, 0, 255);
        QTest::newRow("黄帯文字") << 4 << QColor(255, 255, 0);
    }

    void nameBandTakesTheEmphasisColour()
    {
        QFETCH(int, emphasis);
        QFETCH(QColor, band);
        Screen t;
        addCopy(7, u"シリーズ"_s, u"本"_s);
        TFBOOK_WK2 &w = t.open();
        w.REdit1->setText(u"7"_s);
        w.REdit2->setText(u"7"_s);
        w.setEmphasis(emphasis);
        const QImage page = pdfPage(t.print(), 1, kDpi);
        const QRectF label = labelRect(TFBOOK_WK1::LabelSheet(0), 0);
        // Near the left end of the band, clear of the centred name.
        const QColor seen = page.pixelColor(mmToPx(QRectF(label.left() + 1.5, label.top() + 2, 0, 0), kDpi).topLeft().toPoint());
        QVERIFY2(sameColour(seen, band), qPrintable(seen.name()));
    }

    void emptyEndIsRefused()
    {
        Screen t;
        addCopy(1, {}, u"本"_s);
        TFBOOK_WK2 &w = t.open();
        // With nothing stored, the end field opens empty.
        QCOMPARE(w.REdit2->text(), QString()); // never stored on this PC
        w.REdit1->setText(u"1"_s);
        // An empty end refuses to print, shows exactly one message and leaves no transaction open
        // on HM.
        QVERIFY(t.print().isEmpty());
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"開始番号と終了番号を入力してください。"_s});
        QVERIFY(!DM->FDConnectionHM.inTransaction());
    }

    void endBelowStartPrintsOnlySkippedPositions()
    {
        Screen t;
        addCopy(5, {}, u"本"_s);
        TFBOOK_WK2 &w = t.open();
        // End 3 is below start 9, so no copy is in range; only the one skipped position is stored.
        w.REdit1->setText(u"9"_s);
        w.REdit2->setText(u"3"_s);
        w.REdit3->setText(u"1"_s);
        QVERIFY(!t.print().isEmpty());
        QCOMPARE(storedRows(), QList<qint64>{-11});
    }

    void fieldsAreMadeNumbersAndEnterMovesOn()
    {
        Screen t;
        TFBOOK_WK2 &w = t.open();
        // Both margin fields open as 0.
        QCOMPARE(w.REdit4->text(), u"0"_s);
        QCOMPARE(w.REdit5->text(), u"0"_s);
        w.REdit1->setFocus();
        // Enter turns "0012" into 12 and moves focus on; text that is no number, such as "x",
        // becomes 0.
        w.REdit1->setText(u"0012"_s);
        QTest::keyClick(w.REdit1, Qt::Key_Return);
        QCOMPARE(w.REdit1->text(), u"12"_s);
        QVERIFY(w.REdit2->hasFocus());
        w.REdit2->setText(u"x"_s);
        QTest::keyClick(w.REdit2, Qt::Key_Return);
        QCOMPARE(w.REdit2->text(), u"0"_s);
        QVERIFY(w.REdit3->hasFocus());
    }

    void settingsAreSharedWithTheOtherLabelScreens()
    {
        Screen t;
        TFBOOK_WK2 &w = t.open();
        // The start, end and both margins are set here; emphasis 3 is set as well.
        w.REdit1->setText(u"200"_s);
        w.REdit2->setText(u"260"_s);
        w.REdit4->setText(u"2"_s);
        w.REdit5->setText(u"3"_s);
        w.setEmphasis(3);
        t.close();

        // The label screen without titles shows the same values, but its end field is named Edit2.
        auto &bare = t.open<TFBOOK_WK1>();
        QCOMPARE(bare.REdit1->text(), u"200"_s);
        QCOMPARE(bare.Edit2->text(), u"260"_s);
        QCOMPARE(bare.REdit4->text(), u"2"_s);
        QCOMPARE(bare.REdit5->text(), u"3"_s);
        // Emphasis 3 does not carry across; this screen opens with 0.
        QCOMPARE(bare.emphasis(), 0); // the emphasis here is not kept
        bare.REdit1->setText(u"300"_s);
        bare.Edit2->setText(u"310"_s);
        bare.REdit4->setText(u"1"_s);
        t.close();

        // Changes made on the screen without titles come back on the screen with titles. REdit5
        // keeps 3 because it was not touched, and emphasis is still 0.
        TFBOOK_WK2 &again = t.open();
        QCOMPARE(again.REdit1->text(), u"300"_s);
        QCOMPARE(again.REdit2->text(), u"310"_s);
        QCOMPARE(again.REdit4->text(), u"1"_s);
        QCOMPARE(again.REdit5->text(), u"3"_s);
        QCOMPARE(again.emphasis(), 0);
    }
};

LBX_TEST(TestTitleLabels);
#include "TestTitleLabels.moc"
