/*
 * Prints spine labels for copies flagged with yobi5_ID = 1 in the main database's Book table. The
 * flags are set by one of three selection modes: pages from a start number, a number range, or
 * scans. The grid shows only flagged copies through its filter. Printing writes blank positions
 * and the flagged rows into booklabel_3 on the HM connection, reads them back in BOOK_ID order,
 * and draws each row as a class-coloured frame with three call-number lines and optional numbers.
 * FormShow creates booklabel_3 and clears all flags, and FillMainClasses separately derives
 * yobi1_ID from NDC_ID.
 */
#include "catalogue/U_FBOOK_WK3.h"

#include "catalogue/U_FBOOK.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Report.h"
#include "ui_U_FBOOK_WK3.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QSqlQuery>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Longest text SplitCallNumber keeps for line A when there is no dash, and for the text after the
// first dash; it matches the varChar(20) width of seikyu in booklabel_3.
constexpr int kCallLength = 20;

// Where the parts of a spine label lie (mm from the label's top-left corner).
struct SpineGeometry
{
    QPointF frame;      // the class-coloured frame, 17.5 × 18.68
    QPointF inner;      // the white inside, 14.5 × 15.68
    QPointF lines[3];   // call-number lines, 14 × 5 each
    QRectF number;      // book number
    bool vertical;      // the number runs down the label's right side
    QRectF classNumber; // empty: not printed on this sheet
};

// One entry per sheet, indexed by the clamped sheet value: 0 for 6×10, 1 for 5×13. Only the 5×13
// entry has a class-number box and a book number that runs down the label's right side.
const SpineGeometry kGeometry[] = {
    {{2.26, 1.21}, {3.76, 2.71}, {{4.06, 2.74}, {4.06, 7.74}, {3.79, 12.68}}, {2.91, 19.34, 16, 4}, false, {}},
    {{10.2, 0.94}, {11.7, 2.44}, {{12.0, 2.47}, {12.0, 7.47}, {11.73, 12.41}}, {30.16, 1.88, 5.95, 16.7}, true,
     {3.17, 7.7, 6.21, 5.26}},
};
// Sizes shared by both sheets. The inner box sits 1.5 mm inside the frame on every side: a frame
// at (2.26, 1.21) puts it at (3.76, 2.71), and 17.5 − 2 × 1.5 gives its width of 14.5.
const QSizeF kFrame(17.5, 18.68);
const QSizeF kInner(14.5, 15.68);
const QSizeF kLine(14, 5);
constexpr double kFrameRadius = 2.0;
constexpr double kInnerRadius = 1.0;

} // namespace

TFBOOK_WK3::TFBOOK_WK3(QWidget *parent) : LabelForm(parent), ui(std::make_unique<Ui::TFBOOK_WK3>())
{
    ui->setupUi(this);
    RadioGroup1 = ui->RadioGroup1;
    RadioGroup2 = ui->RadioGroup2;
    RadioGroup3 = ui->RadioGroup3;
    RadioGroup4 = ui->RadioGroup4;
    RadioGroup5 = ui->RadioGroup5;
    Panel1 = ui->Panel1;
    Panel3 = ui->Panel3;
    Panel6 = ui->Panel6;
    Panel7 = ui->Panel7;
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    REdit3 = ui->REdit3;
    REdit4 = ui->REdit4;
    REdit5 = ui->REdit5;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    LibXGrid1 = ui->LibXGrid1;

    m_selection = radioGroup(this, {ui->RadioGroup4_0, ui->RadioGroup4_1, ui->RadioGroup4_2});
    m_sheet = radioGroup(this, {ui->RadioGroup3_0, ui->RadioGroup3_1});
    m_tray = radioGroup(this, {ui->RadioGroup1_0, ui->RadioGroup1_1});
    m_numbers = radioGroup(this, {ui->RadioGroup5_0, ui->RadioGroup5_1});
    m_classes = radioGroup(this, {ui->RadioGroup2_0, ui->RadioGroup2_1});
    // idToggled fires for the button switched off as well as the one switched on; acting only on
    // the latter runs RadioGroup4Click once per change.
    connect(m_selection, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            runGuarded(this, [this] { RadioGroup4Click(); });
    });
    // Panel1 is shown only for the 5×13 sheet; the direct call below sets the starting state,
    // because the signal fires only when the choice changes.
    connect(m_sheet, &QButtonGroup::idToggled, this, [this](int, bool) { Panel1->setVisible(sheetIndex() == 1); });
    Panel1->setVisible(sheetIndex() == 1);

    watchExits({REdit1, REdit2, REdit3, REdit4, REdit5});
    // Enter in these fields reaches eventFilter, which moves focus, previews a range's marks or
    // marks a scanned copy.
    for (QLineEdit *e : {Edit2, Edit3, Edit4})
        e->installEventFilter(this);
    // With input methods off, a scanner's keystrokes arrive in the scan field as plain characters
    // rather than through composition.
    Edit2->setAttribute(Qt::WA_InputMethodEnabled, false);

    // The grid's dataset holds Book rows with yobi5_ID = 1 in BOOK_ID order, so it shows whatever
    // is marked when it is opened or refreshed; NDC_ID is read but has no caption.
    m_list = new DataSet(&DM->FDConnectionMain, u"Book"_s, this);
    m_list->addField(u"BOOK_ID"_s, FieldType::Integer, 0, u"図書番号"_s);
    m_list->addField(u"syomei2"_s, FieldType::String, 60, u"書名"_s);
    m_list->addField(u"seikyu"_s, FieldType::String, 20, u"請求ラベル"_s);
    m_list->addField(u"NDC_ID"_s, FieldType::Float);
    m_list->addField(u"yobi1_ID"_s, FieldType::Integer, 0, u"分類"_s);
    m_list->setFilter(u"yobi5_ID = 1"_s);
    m_list->setIndexFieldNames(u"BOOK_ID"_s);
    LibXGrid1->setDataSet(m_list);
    LibXGrid1->setReadOnly(true);

    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button2Click(); }); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
}

TFBOOK_WK3::~TFBOOK_WK3() = default;

int TFBOOK_WK3::selection() const { return checkedItem(m_selection); }
int TFBOOK_WK3::sheetIndex() const { return checkedItem(m_sheet); }
int TFBOOK_WK3::tray() const { return checkedItem(m_tray); }
// Button 0 of each yes/no group means print; the setters map true to 0 and false to 1.
bool TFBOOK_WK3::printNumbers() const { return checkedItem(m_numbers) == 0; }
bool TFBOOK_WK3::printClasses() const { return checkedItem(m_classes) == 0; }
void TFBOOK_WK3::setSelection(int index) { checkItem(m_selection, index); }
void TFBOOK_WK3::setSheetIndex(int index) { checkItem(m_sheet, index); }
void TFBOOK_WK3::setTray(int index) { checkItem(m_tray, index); }
void TFBOOK_WK3::setPrintNumbers(bool on) { checkItem(m_numbers, on ? 0 : 1); }
void TFBOOK_WK3::setPrintClasses(bool on) { checkItem(m_classes, on ? 0 : 1); }

// ---- rules --------------------------------------------------------------------------------

LabelForm::Sheet TFBOOK_WK3::LabelSheet(int index)
{
    // Index 1 is the five-column sheet with columns 40.6 mm apart. Any other index gets the
    // six-column layout with columns 26 mm apart, so an out-of-range index still returns a sheet.
    if (index == 1)
        return {{0, 40.6, 81.2, 121.9, 162.5}, 40.6, 13, 21.3, QMarginsF(4.75, 10.92, 0, 5)};
    return {{0, 26, 52, 78, 104, 130}, 26, 10, 27, QMarginsF(30, 15, 24, 5)};
}

// Clears the mark of every copy in Book, with no filter. Called alone it runs outside any
// transaction; MarkPages and MarkRange call it inside theirs.
void TFBOOK_WK3::ClearMarks(Db::Connection &main) { main.exec(u"Update Book  Set yobi5_ID=null;"_s); }

void TFBOOK_WK3::MarkPages(Db::Connection &main, qint64 start, qint64 count)
{
    // Clearing and marking share one transaction, so a failed mark keeps the previous marks. LIMIT
    // counts existing rows, not numbers: with start 100 and count 3, copies 100, 105 and 106 are
    // marked when 101 to 104 do not exist. A count of zero or less only clears.
    Db::Transaction tr(main);
    ClearMarks(main);
    if (count > 0)
        main.exec(u"update Book Set yobi5_ID = 1 WHERE Book_ID IN "
                  "(SELECT Book_ID FROM book WHERE Book_ID>=? ORDER BY Book_ID LIMIT ?)"_s,
                  {start, count});
    tr.commit();
}

void TFBOOK_WK3::MarkRange(Db::Connection &main, qint64 from, qint64 to)
{
    Db::Transaction tr(main);
    ClearMarks(main);
    // Both ends are inclusive; a from above to marks nothing and leaves every mark cleared.
    main.exec(u"update Book Set yobi5_ID = 1 where Book_ID >=? and Book_ID <=?"_s, {from, to});
    tr.commit();
}

bool TFBOOK_WK3::MarkScanned(Db::Connection &main, const QString &scanned)
{
    // Keeps only ASCII digits, so a scan such as A00123B becomes 00123 and marks copy 123. Text
    // with no digits, or too many digits for qint64, makes the number -1, which matches no copy
    // and returns false. Earlier marks are kept, so scans add up.
    QString digits;
    for (QChar c : scanned)
        if (c >= u'0' && c <= u'9')
            digits += c;
    bool ok = false;
    qint64 id = digits.toLongLong(&ok);
    if (!ok)
        id = -1;
    return main.exec(u"UPDATE Book SET yobi5_ID = 1 WHERE BOOK_ID = ?"_s, {id}).numRowsAffected() > 0;
}

int TFBOOK_WK3::MarkedCount(Db::Connection &main)
{
    return main.scalar(u"SELECT count(*) FROM Book WHERE yobi5_ID = 1"_s).toInt();
}

void TFBOOK_WK3::FillLabelTable(Db::Connection &hm, Db::Connection &main, int skip)
{
    // A failed fill leaves the rows of the last print as they were.
    Db::Transaction tr(hm);
    // Only this hm transaction covers the fill; the read of marked copies from main below runs
    // outside it.
    hm.exec(u"DELETE FROM booklabel_3"_s);
    QSqlQuery add = hm.prepare(u"INSERT INTO bookLabel_3(Book_ID,seikyu,yobi1_ID) VALUES(?,?,?)"_s);
    // Blank positions go in first, with no call number or class; LayoutLabels draws nothing for a
    // row whose number is negative.
    for (qint64 n : SkippedNumbers(skip))
        Db::execPrepared(add, {n, QVariant(), QVariant()});
    // Each marked copy is copied with its call number and main class; Button1Click later reads the
    // table back ordered by BOOK_ID.
    QSqlQuery marked = main.exec(u" Select Book_ID,seikyu,yobi1_ID From Book where yobi5_ID=1"_s);
    while (Db::next(marked))
        Db::execPrepared(add, {marked.value(0), marked.value(1), marked.value(2)});
    tr.commit();
}

TFBOOK_WK3::CallLines TFBOOK_WK3::SplitCallNumber(const QString &seikyu)
{
    // Example: 913.6-ア-12 gives A 913.6, B ア, C 12. Without a dash the whole text, cut to 20
    // characters, is line A. With a dash only the text after it is cut to 20, so A is not cut, and
    // a third dash stays inside C.
    const qsizetype dash = seikyu.indexOf(u'-');
    if (dash < 0)
        return {seikyu.left(kCallLength), {}, {}};
    const QString rest = seikyu.mid(dash + 1, kCallLength);
    const qsizetype second = rest.indexOf(u'-');
    if (second < 0)
        return {seikyu.left(dash), rest, {}};
    return {seikyu.left(dash), rest.left(second), rest.mid(second + 1, kCallLength)};
}

QColor TFBOOK_WK3::ClassColour(const QVariant &mainClass)
{
    bool ok = false;
    // A null or non-numeric class gives ok false and so black; text such as " 7 " trims to 7.
    const int n = mainClass.toString().trimmed().toInt(&ok);
    // The book form shows the same colours behind its class field.
    return ok && n >= 0 && n <= 12 ? TFBOOK::SpineColour(QString::number(n)) : QColor(Qt::black);
}

// Example: 913.5 rounds to 914 and gives 9; 450.5 rounds to 450 and gives 4; 99.6 rounds to 100
// and gives 1. The integer division then drops the remainder.
int TFBOOK_WK3::MainClassOf(double ndc)
{
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    return int(qint64(std::nearbyint(ndc)) / 100);
}

int TFBOOK_WK3::FillMainClasses(Db::Connection &main, Progress *progress)
{
    // Only copies with an NDC class and no main class are selected, so a second run skips those
    // already set. All rows are collected and the query finished before any update runs on the
    // same connection.
    QSqlQuery q = main.exec(u"SELECT BOOK_ID, NDC_ID FROM Book WHERE NDC_ID IS NOT NULL AND NDC_ID <> '' "
                            "AND (yobi1_ID IS NULL OR yobi1_ID = '') ORDER BY BOOK_ID"_s);
    QVector<QPair<qint64, int>> changes;
    while (Db::next(q)) {
        bool ok = false;
        const double ndc = q.value(1).toString().trimmed().toDouble(&ok);
        // An NDC value that does not parse as a number is left alone and not counted.
        if (ok)
            changes.append({q.value(0).toLongLong(), MainClassOf(ndc)});
    }
    q.finish();
    // Progress is optional; with none, the updates run to the end without a cancel check.
    if (progress)
        progress->start(int(changes.size()), u"大分類コードを設定しています。"_s);
    Db::Transaction tr(main);
    QSqlQuery set = main.prepare(u"UPDATE Book SET yobi1_ID = ? WHERE BOOK_ID = ?"_s);
    // One prepared update is reused for each copy; a cancel returns before the commit.
    for (int i = 0; i < changes.size(); ++i) {
        Db::execPrepared(set, {changes[i].second, changes[i].first});
        if (progress) {
            progress->step(i + 1);
            if (progress->wasCanceled())
                return 0; // rolled back: nothing changed
        }
    }
    tr.commit();
    if (progress)
        progress->finish();
    return int(changes.size());
}

void TFBOOK_WK3::LayoutLabels(Report::ReportDocument &doc, DataSet &rows, const Look &look)
{
    // Clamping keeps both LabelSheet and kGeometry on one of the two sheets for any sheet value.
    const int index = qBound(0, look.sheet, 1);
    const Sheet s = LabelSheet(index);
    const SpineGeometry &g = kGeometry[index];
    doc.page() = s.page(look.top, look.left);

    // The frame is drawn with a white border, and its fill is set for each row from the copy's
    // class inside the band below.
    Report::Style frame;
    frame.frame = Report::FrameAll;
    frame.frameColor = Qt::white;
    Report::Style inner;
    inner.fill = Qt::white;
    inner.frame = Report::FrameAll;
    Report::Style line;
    line.font = Report::font(u"メイリオ"_s, Report::pt96(13), true);
    line.align = Qt::AlignCenter;
    line.wrap = false;
    line.padding = {};
    Report::Style number;
    number.font = Report::font(u"メイリオ"_s, Report::pt96(9));
    number.align = Qt::AlignCenter;
    number.wrap = false;
    number.padding = {};
    // On the 5×13 sheet the book number is turned 90 degrees to fit the tall box on the label's
    // right side, and it is drawn on white.
    if (g.vertical) {
        number.rotation = 90;
        number.fill = Qt::white;
    }
    // The class number takes the line style but not its bold weight.
    Report::Style classNumber = line;
    classNumber.font.setBold(false);

    // Field indexes are looked up once; the band reads the current row through them.
    const int id = rows.findField(u"BOOK_ID"_s);
    const int seikyu = rows.findField(u"seikyu"_s);
    const int mainClass = rows.findField(u"yobi1_ID"_s);
    // The band captures the styles by copy and rows by reference; mutable lets it set its own
    // frame.fill for each row.
    doc.setDetail(s.pitch, [=, &rows](Report::Band &b) mutable {
        const qint64 n = rows.field(id).asLargeInt();
        if (n < 0)
            return; // a skipped position stays blank
        const QVariant cls = rows.field(mainClass).value();
        frame.fill = ClassColour(cls);
        b.box(QRectF(g.frame, kFrame), frame, kFrameRadius);
        b.box(QRectF(g.inner, kInner), inner, kInnerRadius);
        const CallLines call = SplitCallNumber(rows.field(seikyu).asString());
        const QString texts[3] = {call.A, call.B, call.C};
        for (int k = 0; k < 3; ++k)
            b.text(QRectF(g.lines[k], kLine), FitWidth(texts[k], line.font, kLine.width()), line);
        if (look.numbers)
            b.text(g.number, QString::number(n), number);
        if (look.classes && !g.classNumber.isEmpty())
            b.text(g.classNumber, QString::number(cls.toInt()), classNumber);
    });
    doc.layout(Report::rowsOf(rows));
}

// ---- opening and closing ------------------------------------------------------------------

void TFBOOK_WK3::FormShow()
{
    // booklabel_3 lives on the HM connection and is created on every show if missing, before any
    // print can fill it. Book_ID is its primary key, so each number can occur only once.
    DM->FDConnectionHM.exec(u"Create Table IF NOT EXISTS booklabel_3(                     \r"
                            "Book_ID Integer primary key not null,  \rseikyu varChar(20),                    \r"
                            "yobi1_ID integer                      \r);"_s);
    // P1 holds the start number, P4 and P5 the top and left offsets, and P10 the tray. The sheet
    // count always starts at 1, and empty offsets become 0.
    DataSet &row = SettingsRow();
    REdit1->setText(row.fieldByName(u"P1"_s).asString());
    REdit2->setText(u"1"_s);
    REdit4->setText(row.fieldByName(u"P4"_s).asString());
    REdit5->setText(row.fieldByName(u"P5"_s).asString());
    for (QLineEdit *e : {REdit4, REdit5})
        if (e->text().isEmpty())
            e->setText(u"0"_s);
    // A stored null tray leaves the current tray choice.
    if (!row.fieldByName(u"P10"_s).isNull())
        setTray(row.fieldByName(u"P10"_s).asInteger());

    // Opening the form clears the marks on the shared main database, so the list starts empty.
    ClearMarks(DM->FDConnectionMain);
    m_list->open();
    // If selection 0 was already checked, no toggle fires, so RadioGroup4Click is also called
    // directly to set the panels and the list.
    setSelection(0);
    RadioGroup4Click();
}

void TFBOOK_WK3::FormClose()
{
    m_list->close();
    // The sheet count in REdit2 and the skip count in REdit3 are not stored.
    StoreSettings({
        {u"P1"_s, IntegerOrNull(REdit1->text())},
        {u"P4"_s, IntegerOrNull(REdit4->text())},
        {u"P5"_s, IntegerOrNull(REdit5->text())},
        {u"P10"_s, tray()},
    });
}

// ---- selections and marks -----------------------------------------------------------------

void TFBOOK_WK3::showList()
{
    // Refreshes an open dataset or opens a closed one, then moves to its first row, so the grid
    // starts at the lowest marked number.
    if (m_list->isActive())
        m_list->refresh();
    else
        m_list->open();
    m_list->first();
}

void TFBOOK_WK3::RadioGroup4Click()
{
    const int s = selection();
    // Each selection shows its own panel. Mode 2 starts with no marks, so only scanned copies
    // print; modes 0 and 1 keep the marks until Enter or printing sets them again.
    Panel3->setVisible(s == 0);
    Panel7->setVisible(s == 1);
    Panel6->setVisible(s == 2);
    if (s == 2) {
        ClearMarks(DM->FDConnectionMain);
        Edit2->setFocus();
    }
    showList();
    Button1->show();
}

void TFBOOK_WK3::Edit2Enter()
{
    const QString scanned = Edit2->text();
    // The field is cleared before marking, so the next scan starts empty even when the number is
    // not found. The warning comes after showList, so the grid is current when it appears.
    Edit2->clear();
    const bool found = MarkScanned(DM->FDConnectionMain, scanned);
    showList();
    if (!found)
        Dialogs::instance().warning(this, u"この図書は、まだ登録されていません。"_s);
}

bool TFBOOK_WK3::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Each handled Enter returns true, so the key goes no further, in particular not to the
        // dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == REdit1) {
                REdit2->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (watched == Edit3) {
                Edit4->setFocus(Qt::TabFocusReason);
                return true;
            }
            // The end of a selection shows what printing would mark.
            if (watched == REdit2) {
                runGuarded(this, [this] {
                    // The count is sheets times labels per sheet minus the skipped positions, as
                    // in Button1Click. With 60 labels a sheet, 2 sheets and 5 skipped, 115 copies
                    // are marked from the start number.
                    MarkPages(DM->FDConnectionMain, IntegerOf(REdit1->text()),
                              IntegerOf(REdit2->text()) * LabelSheet(sheetIndex()).perSheet()
                                  - IntegerOf(REdit3->text()));
                    showList();
                });
                return true;
            }
            if (watched == Edit4) {
                runGuarded(this, [this] {
                    // Enter in the end field marks the range at once, so it can be checked in the
                    // list before printing.
                    MarkRange(DM->FDConnectionMain, IntegerOf(Edit3->text()), IntegerOf(Edit4->text()));
                    showList();
                });
                return true;
            }
            if (watched == Edit2) {
                runGuarded(this, [this] { Edit2Enter(); });
                return true;
            }
        }
    }
    return LabelForm::eventFilter(watched, event);
}

// ---- print and main classes ---------------------------------------------------------------

void TFBOOK_WK3::Button1Click()
{
    // Modes 0 and 1 mark again from the fields, so printing follows what they hold even without a
    // preview; in mode 2 the scanned marks print as they are.
    Db::Connection &main = DM->FDConnectionMain;
    const int skip = int(IntegerOf(REdit3->text()));
    if (selection() == 0)
        MarkPages(main, IntegerOf(REdit1->text()),
                  IntegerOf(REdit2->text()) * LabelSheet(sheetIndex()).perSheet() - skip);
    else if (selection() == 1)
        MarkRange(main, IntegerOf(Edit3->text()), IntegerOf(Edit4->text()));
    showList();
    // When nothing is marked the method stops here, before booklabel_3 is touched, so the table
    // keeps the rows of the last print.
    if (MarkedCount(main) == 0) {
        Dialogs::instance().warning(this, u"印刷するデータがありません。"_s);
        return;
    }
    RengeFrom = REdit1->text();
    RengeTo = REdit2->text();
    // The skip count both shortens the marking above and fills the first positions with blank
    // rows.
    FillLabelTable(DM->FDConnectionHM, main, skip);

    Look look;
    look.sheet = sheetIndex();
    // The offsets are read as whole millimetres.
    look.top = double(IntegerOf(REdit4->text()));
    look.left = double(IntegerOf(REdit5->text()));
    look.numbers = printNumbers();
    look.classes = printClasses();

    // Read as a query: a skipped position's negative number is its row id.
    DataSet rows(&DM->FDConnectionHM, {});
    // ORDER BY puts the blank rows, whose numbers are negative, ahead of the marked copies, so
    // they take the sheet's first positions.
    rows.setSql(u"Select BOOK_ID, seikyu , yobi1_ID From BookLabel_3 ORDER BY BOOK_ID"_s);
    rows.addField(u"BOOK_ID"_s, FieldType::Integer);
    rows.addField(u"seikyu"_s, FieldType::String, 20);
    rows.addField(u"yobi1_ID"_s, FieldType::Integer);
    rows.open();
    Report::ReportDocument doc;
    doc.setName(u"背表紙ラベル"_s);
    LayoutLabels(doc, rows, look);
    rows.close();
    if (Report::confirmLabelsOnPaper(this, doc))
        doc.preview(this);
}

void TFBOOK_WK3::Button2Click()
{
    // Nothing runs unless the user confirms; afterwards the list is refreshed so its 分類 column
    // shows the new classes.
    if (!Dialogs::instance().confirm(this, u"この処理を実行すると、未設定の大分類コードが自動的に設定されます。"_s))
        return;
    DialogProgress progress(this);
    FillMainClasses(DM->FDConnectionMain, &progress);
    showList();
}
