/*
 * Builds book barcode label sheets from the form's inputs. The radio groups and edits choose a
 * sheet, a selection and a look. LabelNumbers turns the request into book numbers, preceded by
 * negative numbers for the skipped positions. FillLabelTable stores those numbers in booklabel_1
 * on the HM connection, and LayoutLabels reads them back in SNo order and lays them out through
 * Report. FormShow restores the inputs from the settings row and creates the work table if absent;
 * FormClose writes the inputs back, and Button1Click runs the whole chain and previews only after
 * the paper confirmation.
 */
#include "catalogue/U_FBOOK_WK1.h"

#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "ui_U_FBOOK_WK1.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QSet>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Upper bound on sheets: a typed page count above it is reset where it is typed, and a range
// needing more sheets asks for confirmation first.
constexpr int kMaxPages = 100;

// Any text that does not parse as a number, an empty one included, reads as 0, so a bad margin or
// gap never stops a print.
double realOf(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

// Where the parts of a label lie on each sheet (mm from the label's top-left corner).
struct LabelGeometry
{
    double scale;       // of the barcode's narrow bar
    double barHeight;   // bars and digits
    double barLeft;     // start number of 7 characters or fewer
    double barLeftLong; // start number of more
    double nameLeft;
    double nameWidth;
    double nameTopBelow; // name line under the barcode
    bool tightName;      // letters one pixel closer
};

// Indexed by sheet number, so its order must match LabelSheet's cases; LayoutLabels clamps the
// index to 0..2 before reading it. The first entry's nameLeft (57.33 − 57) / 2 = 0.165 mm centres
// the 57 mm name line in the 57.33 mm label.
const LabelGeometry kGeometry[] = {
    {1.0, 15.0, 13.3, 9.9, (57.33 - 57.0) / 2, 57.0, 18.0, false},
    {1.0, 15.0, 8.8, 5.4, 0.0, 48.0, 18.0, false},
    {0.9, 10.8, 6.5, 3.4, 0.0, 40.0, 12.9, true},
};

} // namespace

// The generated widgets are copied to the public pointers first; the closing RadioGroup4Click
// brings the panels in line with the selection the form opens with, since the toggle connection
// only reports later changes.
TFBOOK_WK1::TFBOOK_WK1(QWidget *parent) : LabelForm(parent), ui(std::make_unique<Ui::TFBOOK_WK1>())
{
    ui->setupUi(this);
    RadioGroup1 = ui->RadioGroup1;
    RadioGroup2 = ui->RadioGroup2;
    RadioGroup3 = ui->RadioGroup3;
    RadioGroup4 = ui->RadioGroup4;
    Panel1 = ui->Panel1;
    Panel2 = ui->Panel2;
    Panel3 = ui->Panel3;
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    REdit3 = ui->REdit3;
    REdit4 = ui->REdit4;
    REdit5 = ui->REdit5;
    REdit6 = ui->REdit6;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    StringGrid1 = ui->StringGrid1;
    Button1 = ui->Button1;
    m_gap = ui->Edit4;

    m_sheet = radioGroup(this, {ui->RadioGroup2_0, ui->RadioGroup2_1, ui->RadioGroup2_2});
    m_selection = radioGroup(this, {ui->RadioGroup4_0, ui->RadioGroup4_1, ui->RadioGroup4_2});
    m_emphasis = radioGroup(this, {ui->RadioGroup3_0, ui->RadioGroup3_1, ui->RadioGroup3_2, ui->RadioGroup3_3,
                              ui->RadioGroup3_4, ui->RadioGroup3_5});
    m_name = radioGroup(this, {ui->RadioGroup1_0, ui->RadioGroup1_1});
    // idToggled fires for the button switched off as well as for the one switched on; the check
    // keeps the panels from being redrawn twice per change.
    connect(m_selection, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroup4Click();
    });

    watchExits({REdit1, REdit2, REdit3, REdit4, REdit5, REdit6, Edit1, Edit2, Edit3});
    ui->Label11->installEventFilter(this); // "余白調整": a double-click shows the row pitch
    StringGrid1->installEventFilter(this);

    // The click goes through runGuarded; only the list errors are caught inside Button1Click
    // itself.
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    RadioGroup4Click();
}

TFBOOK_WK1::~TFBOOK_WK1() = default;

int TFBOOK_WK1::sheetIndex() const { return checkedItem(m_sheet); }
int TFBOOK_WK1::selection() const { return checkedItem(m_selection); }
int TFBOOK_WK1::emphasis() const { return checkedItem(m_emphasis); }
int TFBOOK_WK1::namePosition() const { return checkedItem(m_name); }
void TFBOOK_WK1::setSheetIndex(int index) { checkItem(m_sheet, index); }
void TFBOOK_WK1::setSelection(int index) { checkItem(m_selection, index); }
void TFBOOK_WK1::setEmphasis(int index) { checkItem(m_emphasis, index); }
void TFBOOK_WK1::setNamePosition(int index) { checkItem(m_name, index); }

// ---- rules --------------------------------------------------------------------------------

TFBOOK_WK1::Sheet TFBOOK_WK1::LabelSheet(int index, double rowGap)
{
    // Only case 2 adds rowGap to its pitch: with a gap of 0.5 the 5×13 sheet steps 21.7 mm per
    // row. Any index other than 0 or 2 gives the 4×11 sheet, which is also Request's default.
    switch (index) {
    case 0:
        return {{0, 57.33, 114.67}, 57.33, 10, 25.4, QMarginsF(19, 21.5, 19, 5)};
    case 2:
        return {{0, 41, 82, 123, 164}, 41, 13, 21.2 + rowGap, QMarginsF(4.75, 10.9, 0, 0)};
    default:
        return {{0, 48.3, 96.6, 144.9}, 48.3, 11, 25.4, QMarginsF(8.4, 8.8, 8.4, 5)};
    }
}

QVector<qint64> TFBOOK_WK1::LabelNumbers(const Request &r)
{
    // Skipped positions come first and are negative, so they sort before every list number, which
    // is never negative, when booklabel_1 is read back in SNo order.
    QVector<qint64> out = SkippedNumbers(r.skip);
    switch (r.selection) {
    case 0: {
        // Skipped positions count against the pages: 2 pages with 3 skipped give 2 × perSheet − 3
        // numbers from start. A count of zero or less, as after a page count reset to 0, adds no
        // numbers.
        const qint64 count = r.pages * LabelSheet(r.sheet).perSheet() - r.skip;
        for (qint64 k = 0; k < count; ++k)
            out << r.start + k;
        break;
    }
    case 1:
        // Both ends are included; an end below the start gives no numbers and no error.
        for (qint64 n = r.from; n <= r.to; ++n)
            out << n;
        break;
    default: {
        QSet<qint64> seen;
        for (int i = 0; i < r.list.size(); ++i) {
            const QString cell = r.list.at(i).trimmed();
            // Reading stops at the first empty cell: with cells "12", "", "15" only 12 is printed.
            if (cell.isEmpty())
                break;
            bool ok = false;
            const qint64 n = cell.toLongLong(&ok);
            // toLongLong accepts a sign, so signs are refused explicitly; i + 1 is the grid row as
            // the librarian sees it.
            if (!ok || n < 0 || cell.contains(u'+') || cell.contains(u'-'))
                throw Db::Error(u"%1行目の「%2」は図書番号ではありません。"_s.arg(i + 1).arg(cell));
            // SNo is the primary key of booklabel_1, so a duplicate would otherwise fail inside
            // the insert loop; here it is named before anything is written.
            if (seen.contains(n))
                throw Db::Error(u"図書番号 %1 が２度入力されています。"_s.arg(n));
            seen.insert(n);
            out << n;
        }
        break;
    }
    }
    return out;
}

qint64 TFBOOK_WK1::RangeSheets(const Request &r)
{
    // An empty range counts no labels, skipped positions included. Worked: 1 to 100 with 5 skipped
    // is 105 labels, and on a sheet of 30 the ceiling division (105 + 29) / 30 gives 4 sheets.
    const qint64 labels = r.to >= r.from ? r.to - r.from + 1 + qMax(0, r.skip) : 0;
    const qint64 perSheet = LabelSheet(r.sheet).perSheet();
    return (labels + perSheet - 1) / perSheet;
}

void TFBOOK_WK1::FillLabelTable(Db::Connection &hm, const QVector<qint64> &numbers, const QString &name)
{
    // A failed fill leaves the rows of the last print as they were.
    Db::Transaction tr(hm);
    // Every print starts from an empty table; the transaction makes the delete and all inserts a
    // single step.
    hm.exec(u"DELETE FROM booklabel_1"_s);
    QSqlQuery add = hm.prepare(u"INSERT INTO booklabel_1 (SNo, Name) VALUES (?, ?)"_s);
    for (qint64 n : numbers)
        Db::execPrepared(add, {n, n < 0 ? QString() : name});
    tr.commit();
}

// Item 0 and any index outside 1..5 give the plain white band with black text.
QPair<QColor, QColor> TFBOOK_WK1::EmphasisColours(int index)
{
    switch (index) {
    case 1: return {QColor(0, 0, 0), Qt::white};
    case 2: return {QColor(0, 0, 255), Qt::white};
    case 3: return {QColor(255, 0, 0), Qt::white};
    case 4: return {QColor(255, 255, 0), Qt::black};
    case 5: return {QColor(0, 128, 0), Qt::white};
    default: return {QColor(255, 255, 255), Qt::black};
    }
}

void TFBOOK_WK1::LayoutLabels(Report::ReportDocument &doc, DataSet &rows, const Look &look)
{
    // A stored sheet index outside 0..2 is clamped before both LabelSheet and kGeometry are read,
    // so the two always describe the same sheet.
    const int index = qBound(0, look.sheet, 2);
    const Sheet s = LabelSheet(index, look.rowGap);
    const LabelGeometry &g = kGeometry[index];
    doc.page() = s.page(look.top, look.left);

    Report::Style name;
    name.font = Report::font(u"メイリオ"_s, look.fontSize, true);
    // Only the 5×13 sheet tightens the name: each letter loses the width of Report::pt96(1) at the
    // chosen size, e.g. 100 · (1 − pt96(1) / 9) percent at size 9. The size check keeps the
    // division off zero.
    if (g.tightName && look.fontSize > 0)
        name.font.setLetterSpacing(QFont::PercentageSpacing, 100.0 * (1.0 - Report::pt96(1) / look.fontSize));
    name.align = Qt::AlignCenter;
    name.fill = look.band;
    name.color = look.text;
    name.wrap = false;
    name.padding = {};
    Report::Style digits;
    digits.font = Report::font(u"メイリオ"_s, 9);

    // The name and the bar swap places: with the name below, the bar sits at 2 mm and the name at
    // nameTopBelow; with the name above, the name sits at 2 mm and the bar at 8 mm. The bar runs
    // from its start to the label's right edge.
    const QRectF nameRect(g.nameLeft, look.nameBelow ? g.nameTopBelow : 2.0, g.nameWidth, 5.0);
    // A start number longer than 7 characters moves the bar start left, e.g. from 13.3 to 9.9 mm
    // on the 3×10 sheet.
    const double barLeft = look.longStart ? g.barLeftLong : g.barLeft;
    const QRectF barRect(barLeft, look.nameBelow ? 2.0 : 8.0, s.width - barLeft, g.barHeight);
    const double narrowBar = Report::px96(1) * g.scale;
    // Fields are looked up once by name; the detail callback reads the current row through these
    // indexes for each label.
    const int sno = rows.findField(u"SNo"_s);
    const int nameField = rows.findField(u"Name"_s);
    const int code = rows.findField(u"code"_s);
    // The callback holds rows by reference, so rows must stay open until doc.layout returns;
    // Button1Click closes it only afterwards.
    doc.setDetail(s.pitch, [&rows, sno, nameField, code, name, digits, nameRect, barRect, narrowBar](Report::Band &b) {
        if (rows.field(sno).asLargeInt() < 0)
            return; // a skipped position stays blank
        b.text(nameRect, rows.field(nameField).asString(), name);
        b.barcode(barRect, rows.field(code).asString(), narrowBar, digits);
    });
    doc.layout(Report::rowsOf(rows));
}

// Normalises a typed real: "1.50" becomes "1.5", and any text that is no number becomes "0".
QString TFBOOK_WK1::RealText(const QString &text) { return QString::number(realOf(text)); }

// ---- opening and closing ------------------------------------------------------------------

void TFBOOK_WK1::FormShow()
{
    resize(800, height());
    move(346, y());
    // The work table is created on first show; its 40-character Name matches the field
    // Button1Click declares when reading it back.
    DM->FDConnectionHM.exec(u"Create Table IF NOT EXISTS booklabel_1(\rSNo integer Primary key not null,     \r"
                            "Name Varchar(40)                     \r);"_s);
    DataSet &row = SettingsRow();
    auto text = [&row](const char *field) { return row.fieldByName(QString::fromLatin1(field)).asString(); };
    REdit1->setText(text("P1"));
    // The page count is not restored, so every show starts at one page; the range start shares P1
    // with the first-number field.
    REdit2->setText(u"1"_s);
    Edit1->setText(text("P1"));
    Edit2->setText(text("P2"));
    REdit4->setText(text("P4"));
    REdit5->setText(text("P5"));
    REdit6->setText(text("P6"));
    Edit3->setText(text("F1"));
    m_gap->setText(text("F2"));
    for (QLineEdit *e : {REdit1, Edit1})
        if (e->text().isEmpty())
            e->setText(u"1"_s);
    for (QLineEdit *e : {Edit2, REdit4, REdit5, Edit3, m_gap})
        if (e->text().isEmpty())
            e->setText(u"0"_s);
    // A missing size or one below 7 is replaced by 9.
    if (REdit6->text().isEmpty() || IntegerOf(REdit6->text()) < 7)
        REdit6->setText(u"9"_s);
    // Radio items are set only from stored values; a null keeps the choice the form was designed
    // with.
    if (!row.fieldByName(u"P7"_s).isNull())
        setSheetIndex(row.fieldByName(u"P7"_s).asInteger());
    if (!row.fieldByName(u"P8"_s).isNull())
        setEmphasis(row.fieldByName(u"P8"_s).asInteger());
    if (!row.fieldByName(u"P9"_s).isNull())
        setNamePosition(row.fieldByName(u"P9"_s).asInteger());
}

void TFBOOK_WK1::FormClose()
{
    // P2 keeps the range end, while the page count and the range start are not stored; F1 and F2
    // pass through realOf, so a bad text is kept as 0.
    StoreSettings({
        {u"P1"_s, IntegerOrNull(REdit1->text())},
        {u"P2"_s, IntegerOrNull(Edit2->text())},
        {u"P4"_s, IntegerOrNull(REdit4->text())},
        {u"P5"_s, IntegerOrNull(REdit5->text())},
        // A size that is no whole number is not kept: the next show offers 9 again.
        {u"P6"_s, IntegerOrNull(REdit6->text())},
        {u"P7"_s, sheetIndex()},
        {u"P8"_s, emphasis()},
        {u"P9"_s, namePosition()},
        {u"F1"_s, realOf(Edit3->text())},
        {u"F2"_s, realOf(m_gap->text())},
    });
}

// ---- inputs -------------------------------------------------------------------------------

void TFBOOK_WK1::RadioGroup4Click()
{
    // Exactly one of the three inputs is shown; the grid's header is set again each time the grid
    // appears, and the grid takes focus for typing.
    const int s = selection();
    Panel1->setVisible(s == 0);
    Panel2->setVisible(s == 1);
    StringGrid1->setVisible(s == 2);
    if (s == 2) {
        StringGrid1->setHorizontalHeaderItem(0, new QTableWidgetItem(u"図書番号"_s));
        StringGrid1->setFocus();
    }
}

void TFBOOK_WK1::fieldExit(QLineEdit *edit)
{
    // Edit3 is a real and is only normalised here, without going through the base class.
    if (edit == REdit6)
        return; // the font size keeps what was typed
    if (edit == Edit3) {
        edit->setText(RealText(edit->text()));
        return;
    }
    LabelForm::fieldExit(edit);
    // Checked after the base class has handled the text; a count over 100 becomes 0, which
    // LabelNumbers turns into no numbers beyond the skipped positions.
    if (edit == REdit2 && IntegerOf(edit->text()) > kMaxPages) {
        Dialogs::instance().warning(this, u"印刷するページ数が多すぎます。"_s);
        edit->setText(u"0"_s);
    }
}

bool TFBOOK_WK1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // Panel3 is only shown here; nothing in this form hides it again.
        if (watched == ui->Label11) {
            Panel3->show();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (watched == StringGrid1) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter steps down one row and stays on the last; returning true keeps the grid
                // from handling the key itself.
                const int next = qMin(StringGrid1->currentRow() + 1, StringGrid1->rowCount() - 1);
                StringGrid1->setCurrentCell(next, 0);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return LabelForm::eventFilter(watched, event);
}

// Every row is returned, with a never-created item as an empty string, so LabelNumbers stops at
// the first untouched row.
QStringList TFBOOK_WK1::listCells() const
{
    QStringList cells;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem *it = StringGrid1->item(r, 0);
        cells << (it ? it->text() : QString());
    }
    return cells;
}

// ---- print --------------------------------------------------------------------------------

void TFBOOK_WK1::Button1Click()
{
    const auto [band, text] = EmphasisColours(emphasis());
    Request r;
    r.sheet = sheetIndex();
    r.skip = int(IntegerOf(REdit3->text()));
    r.selection = selection();
    // Only the inputs of the chosen selection are read; the other Request fields keep their
    // defaults.
    if (r.selection == 0) {
        RengeFrom = REdit1->text();
        r.start = IntegerOf(REdit1->text());
        r.pages = IntegerOf(REdit2->text());
    } else if (r.selection == 1) {
        r.from = IntegerOf(Edit1->text());
        r.to = IntegerOf(Edit2->text());
        // The page count is held to 100 sheets where it is typed; a range is asked about here,
        // before a mistyped end fills the work table with millions of labels.
        const qint64 sheets = RangeSheets(r);
        // The selection by pages needs no such question: fieldExit already holds its count to 100.
        if (sheets > kMaxPages
            && !Dialogs::instance().confirm(
                this, u"印刷する用紙が %1 枚になります。\r\n印刷してもよいですか？"_s.arg(sheets)))
            return;
    } else {
        r.list = listCells();
    }
    QVector<qint64> numbers;
    // Only list errors are caught here, before the work table is touched, so a bad list leaves the
    // last print's rows in place.
    try {
        numbers = LabelNumbers(r);
    } catch (const Db::Error &e) {
        Dialogs::instance().warning(this, Db::userMessage(e));
        return;
    }
    FillLabelTable(DM->FDConnectionHM, numbers, SchoolName);

    Look look;
    look.sheet = r.sheet;
    look.top = double(IntegerOf(REdit4->text()));
    look.left = double(IntegerOf(REdit5->text()));
    look.rowGap = realOf(Edit3->text());
    look.band = band;
    look.text = text;
    const qint64 size = IntegerOf(REdit6->text(), 9);
    look.fontSize = size > 0 ? double(size) : 9.0; // a size of 0 or less would draw no name
    look.nameBelow = namePosition() == 1;
    look.longStart = REdit1->text().size() > 7;

    // Read as a query: a skipped position's negative number is its row id, which a table
    // object takes for a row not yet written.
    DataSet rows(&DM->FDConnectionHM, {});
    // ORDER BY SNo prints in ascending number, so a list typed out of order still comes out
    // sorted, with the skipped positions first.
    rows.setSql(u"SELECT SNo, Name FROM booklabel_1 ORDER BY SNo"_s);
    rows.addField(u"SNo"_s, FieldType::Integer);
    rows.addField(u"Name"_s, FieldType::String, 40);
    // Adds the "code" field that LayoutLabels draws as the barcode, taken from SNo.
    AddCodeField(rows, u"SNo"_s);
    rows.open();
    Report::ReportDocument doc;
    doc.setName(u"図書のバーコード"_s);
    LayoutLabels(doc, rows, look);
    // Closed only after layout, because the detail callback reads rows while doc.layout runs.
    rows.close();
    // The preview opens only after the librarian confirms the paper.
    if (Report::confirmLabelsOnPaper(this, doc))
        doc.preview(this);
}
