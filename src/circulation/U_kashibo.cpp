/*
 * Edits the lending records of kashibo in a grid, joined to their copy and user. The list can be
 * filtered by book number, by user number and by on-loan state. Reload builds the statement and
 * its count from m_condition, m_value and the radio choice, and search, both edit boxes and the
 * radio all go through it. Edits and deletes set m_changeMark, and closing posts pending edits and
 * runs TCyosei if anything changed. Other buttons delete a period of records, export the grid,
 * preview a printed list and remove records whose user is gone.
 */
#include "circulation/U_kashibo.h"

#include "circulation/U_Cyosei.h"
#include "circulation/U_kashiboDEL.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/GridFilterRow.h"
#include "platform/Report.h"
#include "ui_U_kashibo.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const QString kColumns = u"Select kashibo.autoID,Book.Book_ID,kashibo.Name_ID,henkyakuyotei,kashiFlg,name.seito_No,name.name,"
                         "Book.syomei2,kashidashibi,henkyakubi,   Book.seikyu,Book.yobi1_ID "_s;
// Left joins keep every record, with nulls where its copy or user is missing. The twelve selected
// columns match listFields by name.
const QString kBase = kColumns
    + u" From kashibo  Left join Book On kashibo.Book_ID=Book.Book_ID  Left join name On kashibo.name_ID=name.name_ID "_s;
// Every record by its user's current pupil number, then in the order the records were made.
// Read as the users by number and each user's records through the user index, beside the
// records whose user no longer exists (no number: they come first), so that a screen of rows
// needs no sort of every record.
const QString kAllByUsers = kColumns
    + u" From name Cross Join kashibo On kashibo.name_ID=name.name_ID Left join Book On kashibo.Book_ID=Book.Book_ID"
      " Union All "_s
    + kBase
    + u" Where name.name_ID Is Null And (kashibo.Name_ID Is Null Or kashibo.Name_ID In"
      " (Select u From (Select Distinct Name_ID u From kashibo) Where u Not In (Select Name_ID From name)))"_s;
const QString kOrder = u"seito_No"_s;

// The list's columns. Those of the copy and the user are shown, not written.
QVector<FieldDef> listFields()
{
    constexpr auto S = FieldType::String;
    constexpr auto I = FieldType::Integer;
    constexpr auto DT = FieldType::DateTime;
    // Marks a field read-only, and hides it from the grid when inGrid is false.
    const auto shown = [](FieldDef d, bool inGrid = true) {
        d.readOnly = true;
        d.visible = inGrid;
        return d;
    };
    // The hidden autoID key identifies each record when kashibo is written.
    FieldDef key = shown({u"autoID"_s, FieldType::AutoInc, 0}, false);
    key.key = true;
    return {key,
            {u"BOOK_ID"_s, I, 0, u"図書番号"_s},
            {u"NAME_ID"_s, S, 6, u"固定番号"_s},
            {u"henkyakuyotei"_s, DT, 0, u"返却予定日"_s},
            {u"kashiFlg"_s, S, 1, u"貸出中"_s},
            shown({u"seito_No"_s, S, 6, u"運用番号"_s}, false),
            shown({u"NAME"_s, S, 40, u"氏名"_s}),
            shown({u"syomei2"_s, S, 60, u"書名"_s}),
            {u"kashidashibi"_s, DT, 0, u"貸出日"_s},
            {u"henkyakubi"_s, DT, 0, u"返却日"_s},
            shown({u"seikyu"_s, S, 20, u"請求記号"_s}),
            shown({u"yobi1_ID"_s, I, 0, u"請求ラベル"_s})};
}

} // namespace

void DeleteOrphanLendingRecords(Db::Connection &c)
{
    // Records with kashiFlg 1 are kept. A null kashiFlg or a null name_ID makes the condition
    // null, so those records are kept as well.
    c.exec(u"delete From kashibo  where (kashiFlg <> 1) and kashibo.name_ID not In (Select name_ID From name)"_s);
}

void LayoutKashiboList(Report::ReportDocument &doc, DataSet &list)
{
    using namespace Report;
    const QString title = u"図書の貸出簿一覧"_s;
    doc.page() = PageSetup::a4().withMargins(10, 10, 10, 10);
    doc.setName(title);

    struct Column
    {
        QString heading;
        double width;
        QString field;
        bool centred;
    };
    // The widths add up to 190, the A4 width less the two side margins of 10.
    static const Column columns[] = {
        {u"図書番号"_s, 16, u"BOOK_ID"_s, true},        {u"図書名"_s, 58, u"syomei2"_s, false},
        {u"個人番号"_s, 14, u"NAME_ID"_s, false},       {u"氏名"_s, 33, u"NAME"_s, false},
        {u"貸出中"_s, 9, u"kashiFlg"_s, true},          {u"貸出日"_s, 20, u"kashidashibi"_s, true},
        {u"返却日"_s, 20, u"henkyakubi"_s, true},       {u"返却予定日"_s, 20, u"henkyakuyotei"_s, true},
    };
    constexpr double kCell = 5;
    Style cell;
    cell.font = font(u"ＭＳ 明朝"_s, 9);
    cell.frame = FrameAll;
    // Cells do not wrap, so each row stays one cell high.
    cell.wrap = false;
    cell.align = Qt::AlignLeft | Qt::AlignVCenter;
    Style centred = cell;
    centred.align = Qt::AlignCenter;

    // The print date is read once, when the layout is built.
    const QString printed = Clock::today().toString(u"yyyy/MM/dd"_s);
    doc.setTitle(12, [title, printed](Band &b) {
        Style s;
        s.font = font(u"ＭＳ 明朝"_s, 14, true);
        s.align = Qt::AlignCenter;
        b.text(QRectF(0, 0, b.width(), 9), title, s);
        s.font = font(u"ＭＳ 明朝"_s, 9);
        s.align = Qt::AlignRight | Qt::AlignBottom;
        b.text(QRectF(b.width() - 40, 0, 40, 9), printed, s);
    });
    doc.setPageHeader(kCell, [centred](Band &b) {
        double x = 0;
        for (const Column &c : columns) {
            Style s = centred;
            if (c.field == u"kashiFlg"_s)
                s.font.setPointSizeF(7); // the heading is wider than its column at the body size
            b.text(QRectF(x, 0, c.width, kCell), c.heading, s);
            x += c.width;
        }
    });
    doc.setDetail(14, [&list, cell, centred](Band &b) {
        double x = 0;
        for (const Column &c : columns) {
            const Field f = list.fieldByName(c.field);
            QString text;
            // A null field prints blank. BOOK_ID is padded with zeros to seven digits, so 123
            // prints as 0000123, and date-times print only their date.
            if (f.isNull())
                text.clear();
            else if (c.field == u"BOOK_ID"_s)
                text = u"%1"_s.arg(f.asLargeInt(), 7, 10, QChar(u'0'));
            else if (f.type() == FieldType::DateTime)
                text = f.asDateTime().date().toString(u"yyyy/MM/dd"_s);
            else
                text = f.asString();
            b.text(QRectF(x, 0, c.width, kCell), text, c.centred ? centred : cell);
            x += c.width;
        }
    });
    doc.setPageFooter(6, [](Band &b) {
        Style s;
        s.font = font(u"ＭＳ 明朝"_s, 9);
        s.align = Qt::AlignRight | Qt::AlignVCenter;
        b.pageText(QRectF(b.width() - 30, 0, 30, 6), u"[PAGE#]"_s, s);
    });
    doc.layout(rowsOf(list));
}

Tkashibo::Tkashibo(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tkashibo>())
{
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    DBNavigator1 = ui->DBNavigator1;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    setWindowState(Qt::WindowMaximized);

    // Query1 is owned by the dialog. Its fields and update table are set before any statement is
    // opened.
    Query1 = new DataSet(&DM->FDConnectionMain, {}, this);
    Query1->setObjectName(u"Query1"_s);
    Query1->setFieldDefs(listFields());
    Query1->setUpdateTable(u"kashibo"_s, u"autoID"_s);
    // A delete marks a change before it happens. Of the state changes, only entering Edit sets the
    // mark.
    Query1->beforeDelete = [this](DataSet &) { m_changeMark = true; };
    connect(Query1, &DataSet::stateChanged, this, [this] {
        if (Query1->state() == DataSet::Edit)
            m_changeMark = true;
    });

    DBGrid1->setDataSet(Query1);
    DBGrid1->setColumns({u"BOOK_ID"_s, u"syomei2"_s, u"NAME_ID"_s, u"NAME"_s, u"kashiFlg"_s, u"kashidashibi"_s,
                         u"henkyakubi"_s, u"henkyakuyotei"_s, u"seikyu"_s, u"yobi1_ID"_s});
    DBGrid1->setEditable(true);
    DBGrid1->setRowIndicator(true);
    DBGrid1->setSortable(true);
    DBGrid1->setFooterCount(u"BOOK_ID"_s);
    // Column 1 is the title.
    DBGrid1->setColumnWidth(1, 280);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // The filter row stands over the grid and filters the loaded list by what is typed per column.
    auto *filterRow = new GridFilterRow(DBGrid1, this);
    ui->mainLayout->insertWidget(ui->mainLayout->indexOf(DBGrid1), filterRow);
    DBNavigator1->setDataSet(Query1);
    DBNavigator1->setVisibleButtons(DataNavigator::Moves | DataNavigator::Insert | DataNavigator::Delete);

    for (QLineEdit *e : {Edit1, Edit2}) {
        // The input method is off in both boxes, and the dialog filters their keys so it can act
        // on Enter.
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
    }
    // Only RadioGroup1_0 is watched. toggled fires on both check and uncheck, so a switch either
    // way reloads once.
    connect(ui->RadioGroup1_0, &QRadioButton::toggled, this, &Tkashibo::RadioGroup1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &Tkashibo::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &Tkashibo::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &Tkashibo::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &Tkashibo::Button4Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

Tkashibo::~Tkashibo() = default;

bool Tkashibo::onLoanOnly() const { return ui->RadioGroup1_0->isChecked(); }

void Tkashibo::setOnLoanOnly(bool on) { (on ? ui->RadioGroup1_0 : ui->RadioGroup1_1)->setChecked(true); }

void Tkashibo::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormActivate runs on the first showing only.
    if (!m_shown) {
        m_shown = true;
        FormActivate();
    }
}

void Tkashibo::FormActivate()
{
    // Loaded once: coming back from the period delete or the preview keeps the change mark.
    m_condition.clear();
    m_value.clear();
    runGuarded(this, [this] { Reload(); });
    // The mark is cleared after the first load, so only changes made afterwards count.
    m_changeMark = false;
    DBGrid1->setFocus();
}

void Tkashibo::Reload()
{
    // Pending edits are posted before the statement is replaced, so they are not dropped.
    if (Query1->isActive())
        Query1->post();
    QStringList where;
    QVariantList params;
    if (!m_condition.isEmpty()) {
        where << m_condition;
        params << m_value;
    }
    // kashiFlg is compared as the text '1'.
    if (onLoanOnly())
        where << u"kashiFlg = '1'"_s;
    // With no condition at all, the union ordered by user is used. Any condition uses kBase with a
    // Where clause.
    QString sql = where.isEmpty() ? kAllByUsers : kBase;
    QString count = u"Select count(*) From kashibo"_s;
    if (!where.isEmpty()) {
        sql += u" Where "_s + where.join(u" And "_s);
        // Each record joins one copy at most; only a condition on the copy needs the join.
        if (m_condition.startsWith(u"Book."_s))
            count += u" Left join Book On kashibo.Book_ID=Book.Book_ID"_s;
        // The count carries the same conditions as the list. For example, a book search with
        // on-loan only gives Where Book.Book_ID = ? And kashiFlg = '1'.
        count += u" Where "_s + where.join(u" And "_s);
    }
    Query1->close();
    Query1->setSql(sql, params);
    Query1->setQueryOrder(kOrder);
    Query1->setCountSql(count);
    // Past a damaged page the records are read by their own rows, each with its copy and user.
    if (sql == kAllByUsers)
        Query1->setLeadingTable(u"kashibo"_s, u"autoID"_s, {}, kBase);
    Query1->setFieldDefs(listFields()); // a new statement starts without fields
    Query1->open();
}

void Tkashibo::search(const QString &condition, const QVariant &value)
{
    m_condition = condition;
    m_value = value;
    runGuarded(this, [this] { Reload(); });
}

bool Tkashibo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter runs the search for its box and is consumed; every other key passes through.
            watched == Edit1 ? Edit1KeyPress() : Edit2KeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tkashibo::Edit1KeyPress()
{
    const QString text = Edit1->text().trimmed();
    if (text.isEmpty()) {
        // An empty box clears the condition, so every record, or every on-loan record, is listed
        // again.
        search({}, {});
        return;
    }
    bool number = false;
    const qlonglong bookId = text.toLongLong(&number);
    if (!number) {
        // Non-numeric text leaves the previous condition and list as they were.
        Dialogs::instance().information(this, u"図書番号は数字で入力してください。"_s);
        return;
    }
    // Each search replaces the previous condition, so the two boxes never combine.
    search(u"Book.Book_ID = ?"_s, bookId);
}

void Tkashibo::Edit2KeyPress()
{
    const QString text = Edit2->text().trimmed();
    if (text.isEmpty())
        search({}, {});
    else
        search(u"kashibo.NAME_ID = ?"_s, text);
}

void Tkashibo::RadioGroup1Click()
{
    runGuarded(this, [this] { Reload(); });
}

void Tkashibo::Button1Click()
{
    {
        // The dialog is scoped so it is destroyed before the reload.
        TkashiboDEL dialog(this);
        execModal(&dialog);
    }
    // The list reloads after the period delete, however that dialog closed.
    runGuarded(this, [this] { Reload(); });
}

void Tkashibo::Button2Click() { GridToExcelByCell(DBGrid1); }

void Tkashibo::Button3Click()
{
    runGuarded(this, [this] {
        if (!Query1->isActive())
            return;
        Query1->post();
        // The whole result is read so the report covers every row. The cursor position is saved
        // first and restored after layout walks the rows.
        Query1->readWhole();
        const int pos = Query1->recNo();
        Report::ReportDocument doc;
        LayoutKashiboList(doc, *Query1);
        Query1->setRecNo(pos);
        doc.preview(this);
    });
}

void Tkashibo::Button4Click()
{
    if (!Dialogs::instance().confirm(this, u"利用者のいない貸出簿データを削除します。"_s))
        return;
    runGuarded(this, [this] {
        // Pending edits are posted first, so an edited record is not lost by the delete and
        // reload.
        if (Query1->isActive())
            Query1->post();
        DeleteOrphanLendingRecords(DM->FDConnectionMain);
        Reload();
        // The cursor moves to the first record after the reload.
        Query1->first();
    });
}

void Tkashibo::done(int r)
{
    // FormClose runs once. If posting fails the dialog stays open, and later done calls skip
    // FormClose.
    if (!m_closed) {
        if (!FormClose())
            return;
        m_closed = true;
    }
    QDialog::done(r);
}

bool Tkashibo::FormClose()
{
    bool posted = true;
    if (Query1->isActive()) {
        posted = false;
        // posted becomes true only if post returns.
        runGuarded(this, [&] {
            Query1->post();
            posted = true;
        });
    }
    if (!posted)
        return false;
    Query1->close();
    // TCyosei runs only after an edit or a delete.
    if (m_changeMark) {
        TCyosei form(this);
        execModal(&form);
    }
    return true;
}
