/*
 * Lists every lending record with its copy and user in a maximized dialog, read-only, for looking
 * up and exporting to a spreadsheet. The first showing reads all records in copy order. Pressing
 * Enter in the book-number, ISBN or pupil-number box reloads the list filtered on that value. An
 * empty box reloads the full list. Every reload goes through reopen, which rebuilds the statement
 * from kSelect and fixes the leading table so a damaged page can be stepped over. Each close of
 * the dialog closes the query, and the next showing reads it again.
 */
#include "circulation/U_FkashidashiShiryo2.h"

#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/GridFilterRow.h"
#include "ui_U_FkashidashiShiryo2.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

// Every lending record with its copy and user; the copy's columns stay empty when it was deleted.
const QString kSelect =
    u" Select kashibo.AutoID, kashibo.BOOK_ID, Book.seikyu, Book.ISBN, Book.syomei1, Book.syomei2, Book.syomei3,"
    " Book.cyosya1, Book.cyosya2, Book.cyosya3, Book.cyosya4, Book.syuppansya, Book.syuppannen, Book.ookisa,"
    " Book.pageSuu, Book.kakaku, Book.biko, Book.NDC_ID, Book.HKN_ID, Book.ZAIGEN_ID, Book.UKEIRE_ID, Book.yoyakuF,"
    " Book.kintaiF, Book.heikaF, Book.haikiF, Book.haiki_date, kashibo.NAME_ID, Name.NAME, kashibo.kashiFlg,"
    " kashibo.henkyakuyotei, kashibo.henkyakubi From kashibo "
    " Left Join Name On kashibo.Name_ID=Name.Name_ID "
    " Left Join Book On kashibo.Book_ID=Book.Book_ID "_s;
// Loans of one copy keep the order they were made in. The opening list of every record is read
// part by part in this order of its columns (kashibo.Book_ID, then the record's key).
const QString kOpeningOrder = u"BOOK_ID"_s;
// Used by every search and by the full list; the opening list orders through its query order
// instead.
const QString kOrder = u" Order By Book.Book_ID, kashibo.AutoID "_s;

// One field per column of kSelect, in the same order. AutoID is the hidden key, and ISBN and
// NDC_ID carry no caption.
QVector<FieldDef> lookupFields()
{
    constexpr auto S = FieldType::String;
    constexpr auto I = FieldType::Integer;
    constexpr auto B = FieldType::Boolean;
    constexpr auto DT = FieldType::DateTime;
    FieldDef key{u"AutoID"_s, FieldType::AutoInc, 0};
    key.key = true;
    key.visible = false;
    QVector<FieldDef> fields{key,
                             {u"BOOK_ID"_s, I, 0, u"登録番号"_s},
                             {u"seikyu"_s, S, 20, u"請求ラベル"_s},
                             {u"ISBN"_s, S, 15},
                             {u"syomei1"_s, S, 60, u"シリーズ名"_s},
                             {u"syomei2"_s, S, 60, u"書名"_s},
                             {u"syomei3"_s, S, 60, u"サブタイトル"_s},
                             {u"cyosya1"_s, S, 30, u"著者１"_s},
                             {u"cyosya2"_s, S, 30, u"著者２"_s},
                             {u"cyosya3"_s, S, 30, u"著者３"_s},
                             {u"cyosya4"_s, S, 30, u"著者４"_s},
                             {u"syuppansya"_s, S, 30, u"出版社"_s},
                             {u"syuppannen"_s, S, 14, u"出版年"_s},
                             {u"ookisa"_s, S, 15, u"大きさ"_s},
                             {u"pageSuu"_s, S, 10, u"ページ数"_s},
                             {u"kakaku"_s, FieldType::Float, 0, u"価格"_s},
                             {u"biko"_s, S, 10, u"備考"_s},
                             {u"NDC_ID"_s, FieldType::Float, 0},
                             {u"HKN_ID"_s, I, 0, u"保管場所_ID"_s},
                             {u"ZAIGEN_ID"_s, I, 0, u"財源_ID"_s},
                             {u"UKEIRE_ID"_s, I, 0, u"受入先_ID"_s},
                             {u"yoyakuF"_s, B, 0, u"予約フラグ"_s},
                             {u"kintaiF"_s, B, 0, u"禁貸フラグ"_s},
                             {u"heikaF"_s, B, 0, u"閉架フラグ"_s},
                             {u"haikiF"_s, B, 0, u"廃棄フラグ"_s},
                             {u"haiki_date"_s, DT, 0, u"廃棄日"_s},
                             {u"NAME_ID"_s, S, 6, u"固定番号"_s},
                             {u"NAME"_s, S, 40, u"氏名"_s},
                             {u"kashiFlg"_s, S, 1, u"貸出中"_s},
                             {u"henkyakuyotei"_s, DT, 0, u"返却予定日"_s},
                             {u"henkyakubi"_s, DT, 0, u"返却日"_s}};
    // The list is for reading and export: an edit here would bypass the lending-record file
    // and its readjustment of the users' counts.
    for (FieldDef &d : fields)
        d.readOnly = true;
    return fields;
}

} // namespace

TFkashidashiShiryo2::TFkashidashiShiryo2(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFkashidashiShiryo2>())
{
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    setWindowState(Qt::WindowMaximized);

    Query1 = new DataSet(&DM->FDConnectionMain, {}, this);
    Query1->setObjectName(u"Query1"_s);
    Query1->setFieldDefs(lookupFields());
    // Names kashibo and AutoID as the table and key behind the rows, while every field is made
    // read-only.
    Query1->setUpdateTable(u"kashibo"_s, u"AutoID"_s);

    DBGrid1->setDataSet(Query1);
    // The grid's columns are the fields left visible, in declaration order, so AutoID never shows.
    QStringList columns;
    for (const FieldDef &d : Query1->fieldDefs())
        if (d.visible)
            columns << d.name;
    DBGrid1->setColumns(columns);
    DBGrid1->setSortable(true);
    DBGrid1->setFooterCount(u"BOOK_ID"_s);
    // indexOf finds the title's column among the visible ones, so the width follows the field
    // order.
    DBGrid1->setColumnWidth(int(columns.indexOf(u"syomei2"_s)), 260);
    auto *filterRow = new GridFilterRow(DBGrid1, this);
    // The filter row is inserted just above the grid in the same layout.
    ui->mainLayout->insertWidget(ui->mainLayout->indexOf(DBGrid1), filterRow);

    for (QLineEdit *e : {Edit1, Edit2, Edit3}) {
        // Input method off on the three boxes, so numbers and scanned codes arrive as typed; the
        // filter catches their Enter.
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
    }
    connect(Button1, &QPushButton::clicked, this, &TFkashidashiShiryo2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFkashidashiShiryo2::Button2Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

TFkashidashiShiryo2::~TFkashidashiShiryo2() = default;

void TFkashidashiShiryo2::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // exchange returns the old flag, so only the first showing after a close reads the list; later
    // show events leave it as it is.
    if (!std::exchange(m_shown, true))
        FormActivate();
}

void TFkashidashiShiryo2::done(int r)
{
    // The query is closed only if a showing opened it, and the flag is reset so the next showing
    // reads again.
    if (m_shown)
        FormClose();
    m_shown = false;
    QDialog::done(r);
}

bool TFkashidashiShiryo2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in one of the three boxes runs that box's search and is consumed, so it goes no
        // further. Every other key and widget passes on to QDialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Edit1) {
                Edit1KeyPress();
                return true;
            }
            if (watched == Edit2) {
                Edit2KeyPress();
                return true;
            }
            if (watched == Edit3) {
                Edit3KeyPress();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFkashidashiShiryo2::reopen(const QString &tail, const QVariantList &params, const QString &order)
{
    // Closed and reopened under runGuarded, so a failing open is handled there instead of escaping
    // the key or button handler.
    runGuarded(this, [&] {
        Query1->close();
        Query1->setSql(kSelect + tail, params);
        Query1->setQueryOrder(order);
        // Past a damaged page the records are put in order by copy, then as they were made.
        Query1->setLeadingTable(u"kashibo"_s, u"AutoID"_s, kOpeningOrder);
        Query1->open();
    });
}

// No where clause and no Order By: the whole table, ordered through the query order on BOOK_ID.
void TFkashidashiShiryo2::FormActivate() { reopen({}, {}, kOpeningOrder); }

void TFkashidashiShiryo2::FormClose() { Query1->close(); }

void TFkashidashiShiryo2::search(QLineEdit *edit, const QString &condition)
{
    const QString text = edit->text().trimmed();
    // An empty or blank box shows every record again instead of searching for an empty value.
    if (text.isEmpty()) {
        Button2Click();
        return;
    }
    QVariant value = text;
    if (edit == Edit1) {
        bool number = false;
        // Only the book number must parse as a number. "12a" brings the message and leaves the
        // list as it was. ISBN and pupil number are bound as text.
        value = text.toLongLong(&number);
        if (!number) {
            Dialogs::instance().information(this, u"図書番号は数字で入力してください。"_s);
            return;
        }
    }
    reopen(u" Where "_s + condition + kOrder, {value});
}

void TFkashidashiShiryo2::Edit1KeyPress() { search(Edit1, u"Book.BOOK_ID = ?"_s); }

void TFkashidashiShiryo2::Edit2KeyPress() { search(Edit2, u"Book.ISBN = ?"_s); }

// Filters on the joined user, so records whose user no longer exists never match.
void TFkashidashiShiryo2::Edit3KeyPress() { search(Edit3, u"Name.seito_No = ?"_s); }

void TFkashidashiShiryo2::Button2Click() { reopen(kOrder); }

// Exports what the grid shows.
void TFkashidashiShiryo2::Button1Click() { GridToExcelByCell(DBGrid1); }
