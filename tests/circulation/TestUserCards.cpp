// The users' barcode labels and cards: which users each sheet holds and where, the card title,
// logo and back text, and the card settings shared between PCs through Reg row 1 and Memo2.txt.
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "circulation/U_FNAME.h"
#include "circulation/U_FNAME_WK3.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/ReportPreview.h"
#include "platform/RichTextFile.h"
#include "platform/Text.h"

#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// Library name written into head.meisyou for every test; each printed label carries it once, so
// its count on a sheet equals the number of filled positions.
const QString kLibrary = u"市立図書館"_s;
// The message expected when a card print needs the logo but the logo file is absent.
const QString kNoLogo = u"ロゴファイルがないので実行できません。"_s;
// Pages are rasterised at this resolution for barcode and colour checks; millimetres become pixels
// by mm × 300 / 25.4, so one 25.4 mm row pitch is 300 px.
constexpr int kDpi = 300;
// Fill colour of the generated logo; isLogoColour tests pixels against it.
const QColor kLogoColour(230, 20, 20);

// Main connection, holding the Name and Reg tables.
Db::Connection &db() { return DM->FDConnectionMain; }
// Second connection, holding head, Regist and the nameLabel work table that a print fills.
Db::Connection &hm() { return DM->FDConnectionHM; }

// Zero-pads to six digits: 7 gives "000007" and 100001 stays "100001"; longer numbers are not cut.
QString six(int n) { return u"%1"_s.arg(n, 6, 10, QChar(u'0')); }
// Name from the last three digits: 100001 gives 名前001 and 100060 gives 名前060, so names repeat
// every 1000 numbers.
QString nameOf(int n) { return u"名前%1"_s.arg(n % 1000, 3, 10, QChar(u'0')); }

// Users from..to, each named after the last three digits of its number.
void addUsers(int from, int to)
{
    // All inserts share one transaction, committed once after the loop.
    Db::Transaction tr(db());
    for (int n = from; n <= to; ++n)
        db().exec(u"INSERT INTO Name (NAME_ID, NAME, seito_No) VALUES (?, ?, ?)"_s,
                  {six(n), nameOf(n), QString::number(n % 100000)});
    tr.commit();
}

// Reads the first column of every row that sql returns, as text, in query order.
QStringList column(Db::Connection &c, const QString &sql)
{
    QStringList out;
    QSqlQuery q = c.exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// usersPrinted counts the ids in this list that are below zero as skipped places and the rest as
// printed users.
QStringList workRows() { return column(hm(), u"SELECT NAME_ID FROM nameLabel ORDER BY NAME_ID"_s); }

// Counts the matches of what in text. The search text goes through pdfPattern and the text through
// pdfCompact before matching.
int occurrences(const QString &text, const QString &what)
{
    int n = 0;
    auto it = QRegularExpression(pdfPattern(what)).globalMatch(pdfCompact(text));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Writes a 60 × 60 image of one colour to file and returns the path, so a call can sit inside a
// query's bound values.
QString writeLogo(const QString &file)
{
    QImage logo(60, 60, QImage::Format_RGB32);
    logo.fill(kLogoColour);
    logo.save(file);
    return file;
}

bool isLogoColour(const QImage &page, double xMm, double yMm, int dpi)
{
    // Millimetres become pixels at dpi and are truncated: at 100 dpi, 34.7 mm gives 136.6, so
    // pixel 136. Each channel must lie within 29 of kLogoColour.
    const QColor c = page.pixelColor(int(xMm * dpi / 25.4), int(yMm * dpi / 25.4));
    return std::abs(c.red() - kLogoColour.red()) < 30 && std::abs(c.green() - kLogoColour.green()) < 30
           && std::abs(c.blue() - kLogoColour.blue()) < 30;
}

// An RTF file as the earlier Windows program wrote it: the text in CP932 escapes.
QByteArray oldRtf(const QString &text)
{
    QByteArray body;
    // Each CP932 byte becomes \' and two lowercase hex digits, padded, so byte 0x0A gives \'0a.
    for (char byte : Text::encodeCp932(text))
        body += "\\'" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    // The header declares code page 932 and a font with charset 128; the body follows the \f0
    // selector and the text ends in \par.
    return "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fcharset128 MS;}}\\f0 " + body + "\\par}";
}

// The card form on a fresh data folder whose library is "市立図書館".
struct Shown
{
    Fixture fx;
    std::unique_ptr<TFName_wk3> form;
    QString pdf;

    Shown()
    {
        // The databases must be open before head is updated, and the update comes before any form
        // exists so that the form reads this library name.
        fx.openDatabases();
        hm().exec(u"UPDATE head SET meisyou = ?"_s, {kLibrary});
        pdf = fx.root() + u"/sheet.pdf"_s;
    }
    TFName_wk3 &show()
    {
        // Replacing the form builds a new one that loads its settings again; settingsCopiedOnClose
        // opens the form twice this way.
        form = std::make_unique<TFName_wk3>();
        form->show();
        return *form;
    }
    void close()
    {
        // accept() runs the form's closing path, which writes the card settings, before the form
        // is destroyed.
        form->accept();
        form.reset();
    }
    // Clicks "実行" and returns the text of the previewed sheet, exported as PDF to pdf.
    QString print()
    {
        // Deleting the old PDF first means a print that stops leaves no file, which
        // offPaperLabelsAskFirst checks with QFile::exists.
        QFile::remove(pdf);
        // The export hook is set before the click because the preview opens during the click.
        exportPreviewsTo(fx.dialogs, pdf);
        form->Button1->click();
        return pdfText(pdf);
    }
    // layout is the radio index: 0 and 1 are the 3 × 10 and 4 × 11 label sheets, 2 and 3 the
    // ten-card fronts and backs, and 4 and 5 the business-card fronts and backs, as the tests use
    // them.
    void range(int layout, const QString &start, const QString &pages, const QString &skip = u"0"_s)
    {
        form->setRadioGroup2Index(layout);
        form->REdit1->setText(start);
        form->REdit2->setText(pages);
        form->REdit3->setText(skip);
    }
};

// All values are millimetres. lefts holds each column's offset from the first column, width and
// pitch give one label's size, and top and left place the first label on the page.
struct SheetGeometry
{
    QVector<double> lefts;
    double width;
    int rows;
    double pitch;
    double top, left;
};

} // namespace

class TestUserCards : public QObject
{
    Q_OBJECT
private slots:
    // Every position of the first sheet cut out and scanned: the users fill each column from
    // top to bottom, skipped positions print nothing, and the offsets move the whole sheet.
    void labelSheetPositions_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::newRow("3 x 10") << 0 << 0 << 0 << 0;
        QTest::newRow("3 x 10, four skipped") << 0 << 4 << 0 << 0;
        QTest::newRow("4 x 11, moved down and left") << 1 << 0 << 3 << -2;
        QTest::newRow("4 x 11, twelve skipped") << 1 << 12 << 0 << 0;
    }
    void labelSheetPositions()
    {
        QFETCH(int, layout);
        QFETCH(int, skip);
        QFETCH(int, top);
        QFETCH(int, left);
        // The 3 × 10 columns start at 19, 76.3 and 133.7 mm from the page edge; the 4 × 11 columns
        // start at 8.4, 56.7, 105 and 153.3 mm.
        const SheetGeometry g = layout == 0 ? SheetGeometry{{0, 57.3, 114.7}, 57.3, 10, 25.4, 21.5, 19}
                                            : SheetGeometry{{0, 48.3, 96.6, 144.9}, 48.3, 11, 25.4, 8.8, 8.4};
        Shown s;
        // 60 users cover one sheet of either layout (30 or 44 places), so every unskipped place
        // has a user.
        addUsers(100001, 100060);
        s.show();
        s.range(layout, u"100001"_s, u"1"_s, QString::number(skip));
        s.form->REdit4->setText(QString::number(top));
        s.form->REdit5->setText(QString::number(left));
        const QString text = s.print();
        QVERIFY2(!text.isEmpty(), "no PDF written");
        QCOMPARE(pdfTextPages(text).size(), 1);

        // 3 × 10 = 30 places, or 4 × 11 = 44.
        const int positions = int(g.lefts.size()) * g.rows;
        QStringList expected; // per position: the user number, or empty for a skipped one
        for (int p = 0; p < positions; ++p)
            expected << (p < skip ? QString() : six(100001 + p - skip));
        const QImage page = pdfPage(s.pdf, 1, kDpi);
        const double k = kDpi / 25.4;
        for (int p = 0; p < positions; ++p) {
            // Places fill a column before the next one: on the 3 × 10 sheet, p = 12 is column 1,
            // row 2.
            const int col = p / g.rows, row = p % g.rows;
            // The offsets shift every label: on the 4 × 11 sheet moved 3 down and 2 left, place 0
            // starts at x = 8.4 − 2 = 6.4 mm and y = 8.8 + 3 = 11.8 mm.
            const QRectF mm(g.left + left + g.lefts[col], g.top + top + row * g.pitch, g.width, g.pitch);
            // Each cut-out must decode to exactly its own number, or to nothing for a skipped
            // place, so a barcode reaching into a neighbouring label also fails.
            const QImage label = page.copy(QRectF(mm.topLeft() * k, mm.size() * k).toRect());
            const QStringList codes = decodeBarcodes(label);
            const QStringList want = expected[p].isEmpty() ? QStringList() : QStringList{expected[p]};
            QVERIFY2(codes == want, qPrintable(u"position %1: %2"_s.arg(p).arg(codes.join(u','))));
        }
        // Each printed row of the sheet holds the names of its labels from left to right.
        const QStringList lines = text.split(u'\n');
        for (int row = 0; row < g.rows; ++row) {
            QStringList names;
            for (int col = 0; col < g.lefts.size(); ++col)
                if (!expected[col * g.rows + row].isEmpty())
                    names << nameOf(expected[col * g.rows + row].toInt());
            // Joining with ".*" requires the names in left-to-right order within one text line. A
            // row with no names gives an empty pattern, which matches any line.
            const QString pattern = names.join(u".*"_s);
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
                return l.contains(QRegularExpression(pattern));
            });
            QVERIFY2(found, qPrintable(u"row %1: %2"_s.arg(row).arg(names.join(u' '))));
        }
        // For example, 30 − 4 = 26 library names on the 3 × 10 sheet with four skipped.
        QCOMPARE(occurrences(text, kLibrary), positions - skip);
        QVERIFY(s.fx.dialogs.messages().isEmpty());
        // The print must not leave a transaction open on the work-table connection.
        QVERIFY(!hm().inTransaction());
    }

    // Moved 40 mm down, the tenth row of the 3 × 10 sheet starts at 21.5 + 40 + 9 × 25.4 = 290.1 mm:
    // its barcodes (from 297.1 mm) lie off the paper. Asked first; the labels keep their positions.
    void offPaperLabelsAskFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("printed anyway") << true;
        QTest::newRow("stopped") << false;
    }
    void offPaperLabelsAskFirst()
    {
        QFETCH(bool, answer);
        Shown s;
        addUsers(100001, 100030);
        s.show();
        s.range(0, u"100001"_s, u"1"_s);
        s.form->REdit4->setText(u"40"_s);
        // Sets in advance the answer the off-paper question will receive.
        s.fx.dialogs.answerConfirm(answer);
        const QString text = s.print();
        QCOMPARE(s.fx.dialogs.messages(),
                 QStringList{u"余白調整により、3 面で印刷内容の一部が用紙の外に出ます。\r\nこのまま印刷しますか？"_s});
        QCOMPARE(QFile::exists(s.pdf), answer);
        if (answer) {
            QCOMPARE(pdfTextPages(text).size(), 1);
            const QImage page = pdfPage(s.pdf, 1, kDpi);
            const double k = kDpi / 25.4;
            // The ninth row of the third column: x = 19 + 114.7 = 133.7 mm and y = 21.5 + 40 + 8 ×
            // 25.4 = 264.7 mm. That column holds 100021 to 100030, so this label is 100029.
            const QRectF ninth(19 + 114.7, 61.5 + 8 * 25.4, 57.3, 25.4);
            QCOMPARE(decodeBarcodes(page.copy(QRectF(ninth.topLeft() * k, ninth.size() * k).toRect())),
                     QStringList{six(100029)});
        }
        QVERIFY(!hm().inTransaction());
    }

    // Which users a print takes, by range or by list; the work table holds them after it.
    void usersPrinted_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("sheets");
        // An empty list means the print takes users by range; the list rows set list mode.
        const QStringList none;
        QTest::newRow("3 x 10 from 100001") << 0 << u"100001"_s << u"1"_s << u"0"_s << none << u"100001"_s
                                            << u"100030"_s << 30 << 0 << 1;
        QTest::newRow("3 x 10 skipping 4") << 0 << u"100001"_s << u"1"_s << u"4"_s << none << u"100001"_s
                                           << u"100026"_s << 26 << 4 << 1;
        QTest::newRow("two sheets of 4 x 11") << 1 << u"100001"_s << u"2"_s << u"0"_s << none << u"100001"_s
                                              << u"100088"_s << 88 << 0 << 2;
        // A start below every user begins at the first user after it, while RengeFrom still keeps
        // "99".
        QTest::newRow("start written short, between users") << 0 << u"99"_s << u"1"_s << u"0"_s << none
                                                            << u"100001"_s << u"100030"_s << 30 << 0 << 1;
        // Only 200025 to 200040 remain, so 16 of the 30 places are filled.
        QTest::newRow("fewer users left than labels") << 0 << u"200025"_s << u"1"_s << u"0"_s << none
                                                      << u"200025"_s << u"200040"_s << 16 << 0 << 1;
        // 200011 to 200019 do not exist: the sheet still holds as many users as it has free places.
        QTest::newRow("numbers with a gap, skipping 4") << 0 << u"200001"_s << u"1"_s << u"4"_s << none
                                                        << u"200001"_s << u"200035"_s << 26 << 4 << 1;
        QTest::newRow("business cards, five pages, skip ignored") << 4 << u"100001"_s << u"5"_s << u"3"_s << none
                                                                  << u"100001"_s << u"100005"_s << 5 << 0 << 5;
        QTest::newRow("ten cards skipping 3") << 2 << u"100001"_s << u"1"_s << u"3"_s << none << u"100001"_s
                                              << u"100007"_s << 7 << 3 << 1;
        // Nothing to print: the preview shows one empty sheet.
        QTest::newRow("start after the last user") << 0 << u"300000"_s << u"1"_s << u"0"_s << none << QString()
                                                   << QString() << 0 << 0 << 1;
        QTest::newRow("no pages") << 0 << u"100001"_s << u"0"_s << u"0"_s << none << QString() << QString() << 0
                                  << 0 << 1;
        QTest::newRow("list of numbers") << 0 << QString() << QString() << u"0"_s
                                         << QStringList{u"100005"_s, u"100002"_s, u"999999"_s, u"\"x\""_s}
                                         << u"100002"_s << u"100005"_s << 2 << 0 << 1;
        QTest::newRow("list read to the first empty row")
            << 0 << QString() << QString() << u"0"_s << QStringList{u"100003"_s, QString(), u"100004"_s}
            << u"100003"_s << u"100003"_s << 1 << 0 << 1;
    }
    void usersPrinted()
    {
        QFETCH(int, layout);
        QFETCH(QString, start);
        QFETCH(QString, pages);
        QFETCH(QString, skip);
        QFETCH(QStringList, list);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(int, users);
        QFETCH(int, blanks);
        QFETCH(int, sheets);
        Shown s;
        // Three blocks with a gap from 200011 to 200019, which the gap row relies on.
        addUsers(100001, 100100);
        addUsers(200001, 200010);
        addUsers(200020, 200040);
        s.show();
        s.range(layout, start, pages, skip);
        if (!list.isEmpty()) {
            s.form->setListMode(true);
            for (int r = 0; r < list.size(); ++r)
                s.form->StringGrid1->setItem(r, 0, new QTableWidgetItem(list[r]));
        }
        const QString text = s.print();

        const QStringList rows = workRows();
        QStringList numbers, skipped;
        for (const QString &id : rows)
            (id.toInt() < 0 ? skipped : numbers) << id;
        QCOMPARE(numbers.size(), users);
        QCOMPARE(skipped.size(), blanks);
        if (users > 0) {
            QCOMPARE(numbers.first(), first);
            QCOMPARE(numbers.last(), last);
        }
        QCOMPARE(pdfTextPages(text).size(), sheets);
        QStringList codes;
        for (int p = 1; p <= sheets; ++p)
            codes += decodeBarcodes(s.pdf, p);
        codes.sort();
        // Blank places print no barcode, so the sorted codes of all sheets equal the printed user
        // numbers.
        QCOMPARE(codes, numbers);
        // RengeFrom keeps the start field as typed: "99" stays "99", and list prints leave it
        // empty.
        QCOMPARE(RengeFrom, start);
        QVERIFY(s.fx.dialogs.messages().isEmpty());
        QVERIFY(!hm().inTransaction());
        // After a print the work table and the shared query are both closed.
        QVERIFY(!s.form->WTB->isActive());
        QVERIFY(!DM->AQry->isActive());
    }

    // Ten card fronts to a sheet: title, logo, barcode, name and the name line on each.
    void cardFronts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("logoWanted");
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<bool>("logoShown");
        QTest::newRow("sheet with logo") << 2 << true << true << true;
        QTest::newRow("sheet, logo left out") << 2 << false << true << false;
        QTest::newRow("sheet, no logo chosen") << 2 << true << false << false;
        QTest::newRow("business card with logo") << 4 << true << true << true;
    }
    void cardFronts()
    {
        QFETCH(int, layout);
        QFETCH(bool, logoWanted);
        QFETCH(bool, withPath);
        QFETCH(bool, logoShown);
        Shown s;
        addUsers(100001, 100002);
        // A pupil number with hyphens, so the check below can see that only business cards print
        // it.
        db().exec(u"UPDATE Name SET seito_No = '3-1-07' WHERE NAME_ID = '100002'"_s);
        if (withPath)
            db().exec(u"UPDATE Reg SET B2 = ? WHERE ID = 1"_s, {writeLogo(s.fx.root() + u"/logo.png"_s)});
        s.show();
        // On the ten-card sheet both users fit one page; business cards need two pages, one card
        // each.
        s.range(layout, u"100001"_s, layout == 2 ? u"1"_s : u"2"_s);
        s.form->Edit1->setText(u"みなみ小学校　図書館利用者カード"_s);
        s.form->setLogoWanted(logoWanted);
        const QString text = s.print();

        const QStringList pages = pdfTextPages(text);
        QCOMPARE(pages.size(), layout == 2 ? 1 : 2);
        for (int card = 0; card < 2; ++card) {
            const QString page = layout == 2 ? pages[0] : pages[card];
            // Both cards on the single ten-card page carry the title, so it is counted twice there
            // and once per page otherwise.
            QCOMPARE(occurrences(page, u"みなみ小学校図書館利用者カード"_s), layout == 2 ? 2 : 1);
            QVERIFY(printed(page, nameOf(100001 + card)));
            QVERIFY(printed(page, u"氏名"_s));
        }
        // The last page holds user 100002 on both layouts.
        QCOMPARE(printed(pages.last(), u"3-1-07"_s), layout == 4); // the pupil number, on business cards
        if (layout == 2) {
            QStringList codes = decodeBarcodes(s.pdf, 1);
            codes.sort();
            QCOMPARE(codes, (QStringList{u"100001"_s, u"100002"_s}));
        } else {
            QCOMPARE(decodeBarcodes(s.pdf, 2), QStringList{u"100002"_s});
        }
        // The middle of the logo box of the first card, and of the second (below it or on page 2).
        const QImage first = pdfPage(s.pdf, 1, 100);
        const QImage second = layout == 2 ? first : pdfPage(s.pdf, 2, 100);
        // The logo centre lies 10.2 + 10.5 mm across and 12 + 10 mm down inside a card; on the
        // ten-card sheet the card itself starts 14 mm across and 11 mm down.
        const QPointF logo = layout == 2 ? QPointF(14 + 10.2 + 10.5, 11 + 12 + 10) : QPointF(10.2 + 10.5, 12 + 10);
        // On the sheet the second card lies 55 mm below the first; a business card is on its own
        // page, at the same place.
        const double nextCard = layout == 2 ? 55 : 0;
        QCOMPARE(isLogoColour(first, logo.x(), logo.y(), 100), logoShown);
        QCOMPARE(isLogoColour(second, logo.x(), logo.y() + nextCard, 100), logoShown);
        // 25 mm right of the logo centre must no longer be logo colour.
        QVERIFY(!isLogoColour(first, logo.x() + 25, logo.y(), 100)); // scaled into its box, no further
        if (layout == 4) {
            // At 100 dpi a 91 × 55 mm page is 358.3 × 216.5 px; each side may differ from that by
            // one pixel.
            QVERIFY(std::abs(first.width() - 91 / 25.4 * 100) <= 1);
            QVERIFY(std::abs(first.height() - 55 / 25.4 * 100) <= 1);
        }
        QVERIFY(s.fx.dialogs.messages().isEmpty());
    }

    // A logo file that is gone: the form opens without a picture; a print with the logo stops
    // with a message and leaves the work rows of the last print.
    void missingLogo()
    {
        Shown s;
        addUsers(100001, 100003);
        const QString gone = s.fx.root() + u"/gone.png"_s;
        // Regist row 11 keeps this PC's card settings; its image column names a file that was
        // never written.
        hm().exec(u"INSERT INTO Regist (ID, image) VALUES (11, ?)"_s, {gone});
        s.show();
        QCOMPARE(s.form->logoPath(), gone);
        QVERIFY(s.form->Image1->pixmap().isNull());

        s.range(0, u"100001"_s, u"1"_s);
        // A label print first fills the work table with all three users.
        s.print();
        QCOMPARE(workRows().size(), 3);
        s.range(2, u"100002"_s, u"1"_s, u"2"_s);
        // Clearing the list here means the check below sees only the modals of this one click.
        s.fx.dialogs.modalsShown.clear();
        s.form->Button1->click();
        QCOMPARE(s.fx.dialogs.messages(), QStringList{kNoLogo});
        QVERIFY(!s.fx.dialogs.modalsShown.contains(u"Report::ReportPreview"_s));
        // The stopped card print keeps the work rows of the label print and the skip field as
        // typed.
        QCOMPARE(workRows(), (QStringList{u"100001"_s, u"100002"_s, u"100003"_s}));
        QVERIFY(!hm().inTransaction());
        QCOMPARE(s.form->REdit3->text(), u"2"_s);

        // Without the logo the same cards print.
        s.fx.dialogs.clear();
        // Leaving the logo out lets the same card print go through.
        s.form->setLogoWanted(false);
        const QString text = s.print();
        QVERIFY(printed(text, nameOf(100003)));
        QVERIFY(s.fx.dialogs.messages().isEmpty());
    }

    // Card backs: the back text on every card; the skip field is emptied after the print.
    void cardBacks_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("sheets");
        QTest::newRow("ten to a sheet") << 3 << 1;
        QTest::newRow("business cards") << 5 << 3;
    }
    void cardBacks()
    {
        QFETCH(int, layout);
        QFETCH(int, sheets);
        Shown s;
        addUsers(100001, 100003);
        s.show();
        // The skip of 1 counts only on the ten-card sheet; business-card backs print one card per
        // page, three pages.
        s.range(layout, u"100001"_s, layout == 3 ? u"1"_s : u"3"_s, u"1"_s);
        s.form->RichEdit1->setPlainText(u"このカードは大切に\n返却は２週間以内"_s);
        s.form->Edit2->setText(u"12"_s);
        const QString text = s.print();
        const QStringList pages = pdfTextPages(text);
        QCOMPARE(pages.size(), sheets);
        // Each of the three cards carries the back text once.
        QCOMPARE(occurrences(text, u"返却は２週間以内"_s), 3);
        QVERIFY(printed(text, u"このカードは大切に"_s));
        QVERIFY(s.form->REdit3->text().isEmpty());
        // On the ten-card sheet the skipped place adds a fourth work row; business cards take
        // none.
        QCOMPARE(workRows().size(), layout == 3 ? 4 : 3); // one skipped place on the ten-card sheet
    }

    void settingsCopiedOnClose()
    {
        Shown s;
        const QString logo = writeLogo(s.fx.root() + u"/logo.png"_s);
        s.show();
        // On a fresh data folder the form opens on layout 1 with offset 0 and 9 in REdit6.
        QCOMPARE(s.form->RadioGroup2Index(), 1);
        QCOMPARE(s.form->REdit4->text(), u"0"_s);
        QCOMPARE(s.form->REdit6->text(), u"9"_s);
        QCOMPARE(s.form->StringGrid1->horizontalHeaderItem(0)->text(), u"利用者番号"_s);
        s.range(2, u"100001"_s, u"7"_s);
        // A card-front layout shows the front panel.
        QVERIFY(!s.form->findChild<QWidget *>(u"CardFrontPanel"_s)->isHidden());
        s.form->Edit1->setText(u"図書館カード"_s);
        // The file dialog behind LogoButton returns this path.
        s.fx.dialogs.answerFile(logo);
        s.form->LogoButton->click();
        QVERIFY(!s.form->Image1->pixmap().isNull());
        s.form->RichEdit1->setPlainText(u"本は大切に"_s);
        s.form->REdit4->setText(u"-3"_s);
        s.form->REdit5->setText(u"4"_s);
        s.form->REdit6->setText(u"11"_s);
        s.close();

        QCOMPARE(db().scalar(u"SELECT B1 FROM Reg WHERE ID = 1"_s).toString(), u"図書館カード"_s);
        QCOMPARE(db().scalar(u"SELECT B2 FROM Reg WHERE ID = 1"_s).toString(), logo);
        QTextEdit memo;
        // The back text is saved to Memo2.txt in the data folder.
        QVERIFY(RichTextFile::load(s.fx.dataDir + u"Memo2.txt"_s, &memo));
        QCOMPARE(memo.toPlainText(), u"本は大切に"_s);
        QSqlQuery q = hm().exec(u"SELECT P1, P2, P4, P5, P6, P7, S1, image, strtxt FROM Regist WHERE ID = 11"_s);
        QVERIFY(q.next());
        // P1 to P7 hold start, pages, top and left offsets, REdit6 and layout. P2 is 1 although 7
        // pages were typed, and the reopened form also shows 1.
        const QVariantList want{100001, 1, -3, 4, 11, 2, u"図書館カード"_s, logo, u"本は大切に"_s};
        for (int i = 0; i < want.size(); ++i)
            QCOMPARE(q.value(i).toString(), want[i].toString());
        // Both settings tables are closed after the form has written them.
        QVERIFY(!DM->RegistTB->isActive());
        QVERIFY(!DM->RegTB->isActive());

        // Opened again on the same PC, the form shows what it left.
        s.show();
        QCOMPARE(s.form->RadioGroup2Index(), 2);
        QCOMPARE(s.form->REdit1->text(), u"100001"_s);
        QCOMPARE(s.form->REdit2->text(), u"1"_s);
        QCOMPARE(s.form->REdit4->text(), u"-3"_s);
        QCOMPARE(s.form->Edit1->text(), u"図書館カード"_s);
        QCOMPARE(s.form->RichEdit1->toPlainText(), u"本は大切に"_s);
        s.close();
    }

    // A PC without its own title, logo or back text takes the shared copies, also an RTF file
    // written by the earlier program, and writes them back unchanged; its own values win.
    void sharedCopies_data()
    {
        QTest::addColumn<bool>("ownValues");
        QTest::addColumn<bool>("rtf");
        QTest::newRow("no own values") << false << false;
        QTest::newRow("no own values, old RTF file") << false << true;
        QTest::newRow("own values") << true << false;
    }
    void sharedCopies()
    {
        QFETCH(bool, ownValues);
        QFETCH(bool, rtf);
        Shown s;
        // Reg row 1 holds the shared title and logo path; Memo2.txt holds the shared back text.
        db().exec(u"UPDATE Reg SET B1 = '共有タイトル', B2 = '/shared/logo.png' WHERE ID = 1"_s);
        if (rtf) {
            // The old-format file is written byte for byte; the other case saves through
            // RichTextFile.
            Fixture::writeFile(s.fx.dataDir + u"Memo2.txt"_s, oldRtf(u"共有の裏面"_s));
        } else {
            QTextEdit shared;
            shared.setPlainText(u"共有の裏面"_s);
            RichTextFile::save(s.fx.dataDir + u"Memo2.txt"_s, &shared);
        }
        if (ownValues)
            hm().exec(u"INSERT INTO Regist (ID, S1, image, strtxt) VALUES (11, '自分のタイトル', '/own/logo.png', '自分の裏面')"_s);
        else
            hm().exec(u"INSERT INTO Regist (ID, S1, image, strtxt) VALUES (11, '', '', '')"_s);
        const QString title = ownValues ? u"自分のタイトル"_s : u"共有タイトル"_s;
        const QString logo = ownValues ? u"/own/logo.png"_s : u"/shared/logo.png"_s;
        const QString back = ownValues ? u"自分の裏面"_s : u"共有の裏面"_s;

        s.show();
        QCOMPARE(s.form->Edit1->text(), title);
        QCOMPARE(s.form->logoPath(), logo);
        // The back text is compared trimmed.
        QCOMPARE(s.form->RichEdit1->toPlainText().trimmed(), back);
        s.close();

        // After close, Reg, Memo2.txt and row 11 all hold what the form showed: with own values
        // these overwrite the shared copies.
        QCOMPARE(db().scalar(u"SELECT B1 FROM Reg WHERE ID = 1"_s).toString(), title);
        QCOMPARE(db().scalar(u"SELECT B2 FROM Reg WHERE ID = 1"_s).toString(), logo);
        QCOMPARE(hm().scalar(u"SELECT S1 FROM Regist WHERE ID = 11"_s).toString(), title);
        QCOMPARE(hm().scalar(u"SELECT image FROM Regist WHERE ID = 11"_s).toString(), logo);
        QCOMPARE(hm().scalar(u"SELECT strtxt FROM Regist WHERE ID = 11"_s).toString().trimmed(), back);
        QTextEdit memo;
        QVERIFY(RichTextFile::load(s.fx.dataDir + u"Memo2.txt"_s, &memo));
        QCOMPARE(memo.toPlainText().trimmed(), back);
    }

    void fieldsRewrittenWhenLeft_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::newRow("pages") << u"REdit2"_s << u"007"_s << u"7"_s << QString();
        QTest::newRow("pages 100") << u"REdit2"_s << u"100"_s << u"100"_s << QString();
        QTest::newRow("too many pages") << u"REdit2"_s << u"101"_s << u"0"_s << u"印刷するページ数が多すぎます。"_s;
        QTest::newRow("pages not a number") << u"REdit2"_s << u"x"_s << u"0"_s << QString();
        QTest::newRow("skip") << u"REdit3"_s << u"05"_s << u"5"_s << QString();
        QTest::newRow("skip empty") << u"REdit3"_s << QString() << u"0"_s << QString();
    }
    void fieldsRewrittenWhenLeft()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        Shown s;
        s.show();
        s.form->activateWindow();
        // Focus and key checks need the form to be the active window.
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        auto *edit = s.form->findChild<QLineEdit *>(field);
        edit->setFocus();
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return); // Enter moves on, as Tab does
        QVERIFY(!edit->hasFocus());
        QCOMPARE(edit->text(), shown);
        QCOMPARE(s.fx.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void numberListEnterGoesDown()
    {
        Shown s;
        s.show();
        s.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        s.form->setListMode(true);
        // Switching to list mode moves the focus to the 99-row grid.
        QVERIFY(s.form->StringGrid1->hasFocus());
        QCOMPARE(s.form->StringGrid1->rowCount(), 99);
        s.form->StringGrid1->setCurrentCell(0, 0);
        // The first key both opens the editor and types the 1; the rest go to the editor, which
        // now has the focus.
        QTest::keyClick(s.form->StringGrid1, Qt::Key_1); // typing opens the cell's editor
        QTest::keyClicks(QApplication::focusWidget(), u"00001"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.form->StringGrid1->item(0, 0)->text(), u"100001"_s);
        QCOMPARE(s.form->StringGrid1->currentRow(), 1);
        QTest::keyClick(s.form->StringGrid1, Qt::Key_Return);
        QCOMPARE(s.form->StringGrid1->currentRow(), 2);
    }

    // "フォント変更" takes the size of the font dialog for the whole back text, even when cancelled.
    void fontChangeSetsTheSize()
    {
        Shown s;
        s.show();
        s.form->RichEdit1->setPlainText(u"一行目\n二行目"_s);
        // The handler sets 16 pt and then cancels; the size is expected to apply anyway.
        s.fx.dialogs.onModal(u"QFontDialog"_s, [](QDialog *d) {
            auto *dialog = qobject_cast<QFontDialog *>(d);
            QFont f = dialog->currentFont();
            f.setPointSize(16);
            dialog->setCurrentFont(f);
            return int(QDialog::Rejected);
        });
        s.form->FontChangeAction->trigger();
        // The size is checked after the first character and at the end of the text, so both lines
        // must carry 16 pt.
        QTextCursor c(s.form->RichEdit1->document());
        c.movePosition(QTextCursor::End);
        QCOMPARE(c.charFormat().fontPointSize(), 16.0);
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(c.charFormat().fontPointSize(), 16.0);
    }

    // The user register's "バーコード印刷" opens the form and reads the users again afterwards.
    void openedFromTheUserRegister()
    {
        Shown s;
        addUsers(100001, 100001);
        TFNAME reg;
        reg.show();
        reg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&reg));
        QVERIFY(reg.Table1->isActive());
        bool tableClosed = false;
        s.fx.dialogs.onModal(u"TFName_wk3"_s, [&](QDialog *d) {
            tableClosed = !reg.Table1->isActive();
            // The dialog is accepted only if the register is its parent.
            return int(d->parent() == &reg ? QDialog::Accepted : QDialog::Rejected);
        });
        reg.Button9->click();
        QCOMPARE(s.fx.dialogs.modalsShown, QStringList{u"TFName_wk3"_s});
        QVERIFY(tableClosed);
        QVERIFY(reg.Table1->isActive());
        reg.accept();
    }
};

LBX_TEST(TestUserCards);
#include "TestUserCards.moc"
