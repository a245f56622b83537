/*
 * Maintains the user register in table Name. The first page has a grid of numbers and names,
 * another page has a grid of every column, and one navigator serves both. The commands cover CSV
 * export and import, deleting one user, anonymising everyone, and three further dialogs. A user
 * number is kept as six digits by three things: the post hook Table1BeforePost, the CSV import
 * callback, and NormaliseUserNumbers after an import. Table1 is opened whenever the form is
 * activated, and it is closed, with any pending edit written or dropped, before anything else
 * writes the rows.
 */
#include "circulation/U_FNAME.h"

#include "circulation/U_FNAME_WK1.h"
#include "circulation/U_FNAME_WK2.h"
#include "circulation/U_FNAME_WK3.h"
#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "ui_U_FNAME.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

// The name that AnonymiseUsers writes over every user and every reservation.
const QString kAnonymous = u"ああああああ"_s;
const QString kCsvFilter = u"CSVファイル (*.CSV *.csv)"_s;

// The columns this screen edits and exports, in their order.
QVector<FieldDef> userFields(const QString &numberLabel, int nameSize, const QString &telLabel)
{
    const FieldType S = FieldType::String;
    // Only NAME_ID gets the two trailing true flags. The two data sets built from this list differ
    // only in the number label, the name size and the telephone label.
    return {{u"NAME_ID"_s, S, 6, numberLabel, true, true}, {u"NAME"_s, S, nameSize, u"氏名"_s},
            {u"sex"_s, FieldType::SmallInt, 0, u"性別"_s},    {u"PostNo"_s, S, 10, u"郵便番号"_s},
            {u"Adress"_s, S, 40, u"住所"_s},                   {u"Tel"_s, S, 15, telLabel}};
}

// Numbers, postcodes and telephones are typed without the input method.
class LatinCells : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // With the input method off on the editor, the digits go straight into the cell. The base
        // delegate may return no editor, hence the check.
        if (editor)
            editor->setAttribute(Qt::WA_InputMethodEnabled, false);
        return editor;
    }
};

// Every post from this screen stores the number as six digits.
void Table1BeforePost(DataSet &ds)
{
    Field id = ds.fieldByName(u"NAME_ID"_s);
    bool isNumber = false;
    // For example, " 42" gives "000042" with isNumber true. "abc" gives "000000" with isNumber
    // false, so the post is refused and the message shows the trimmed text.
    const QString six = TFNAME::UserNumberText(id.asString(), &isNumber);
    if (!isNumber)
        throw Db::Error(u"'%1' は有効な整数値ではありません。"_s.arg(id.asString().trimmed()));
    // The field is set only when the text changes, so a number that already has six digits is left
    // untouched.
    if (six != id.asString())
        id.setValue(six);
}

} // namespace

TFNAME::TFNAME(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFNAME>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    PageControl1 = ui->PageControl1;
    Edit1 = ui->Edit1;
    XDBGrid1 = ui->XDBGrid1;
    DBGrid1 = ui->DBGrid1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button8 = ui->Button8;
    Button9 = ui->Button9;
    Button10 = ui->Button10;
    Button12 = ui->Button12;

    // Table1 is the view the grids edit, ordered by NAME_ID.
    Table1 = new DataSet(&DM->FDConnectionMain, u"name"_s, this);
    Table1->setObjectName(u"Table1"_s);
    Table1->setFieldDefs(userFields(u"利用者番号"_s, 20, u"電話"_s));
    Table1->setIndexFieldNames(u"NAME_ID"_s);
    Table1->beforePost = Table1BeforePost;

    // The CSV columns in file order; their labels make the header line.
    CSVTB = new DataSet(&DM->FDConnectionMain, u"Name"_s, this);
    CSVTB->setObjectName(u"CSVTB"_s);
    CSVTB->setFieldDefs(userFields(u"固定番号"_s, 40, u"連絡電話"_s));
    CSVTB->setIndexFieldNames(u"NAME_ID"_s);

    DBNavigator1 = new DataNavigator(ui->NavigatorHolder);
    DBNavigator1->setObjectName(u"DBNavigator1"_s);
    DBNavigator1->setMovesWhileEditing(true);
    DBNavigator1->setDataSet(Table1);
    ui->NavigatorLayout->addWidget(DBNavigator1);

    XDBGrid1->setDataSet(Table1);
    XDBGrid1->setColumns({u"NAME_ID"_s, u"NAME"_s});
    XDBGrid1->setEditable(true);
    DBGrid1->setDataSet(Table1);
    DBGrid1->setColumns({u"NAME_ID"_s, u"NAME"_s, u"sex"_s, u"PostNo"_s, u"Adress"_s, u"Tel"_s});
    DBGrid1->setEditable(true);
    auto *latin = new LatinCells(this);
    // One delegate object serves all four columns, and the form owns it.
    for (const QString &f : {u"NAME_ID"_s, u"PostNo"_s, u"Tel"_s})
        DBGrid1->setItemDelegateForColumn(DBGrid1->dataModel()->columnOf(f), latin);
    XDBGrid1->setItemDelegateForColumn(XDBGrid1->dataModel()->columnOf(u"NAME_ID"_s), latin);
    connect(XDBGrid1, &DataGrid::enterPressed, this, &TFNAME::XDBGrid1Enter);
    connect(DBGrid1, &DataGrid::enterPressed, this, &TFNAME::DBGrid1Enter);

    // Each button handler is wrapped in runGuarded. As done() relies on, runGuarded returns
    // normally after a failure instead of passing the exception out of the click signal.
    auto guarded = [this](void (TFNAME::*fn)()) { return [this, fn] { runGuarded(this, [this, fn] { (this->*fn)(); }); }; };
    connect(Button2, &QPushButton::clicked, this, guarded(&TFNAME::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(&TFNAME::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guarded(&TFNAME::Button4Click));
    connect(Button8, &QPushButton::clicked, this, guarded(&TFNAME::Button8Click));
    connect(Button9, &QPushButton::clicked, this, guarded(&TFNAME::Button9Click));
    connect(Button10, &QPushButton::clicked, this, guarded(&TFNAME::Button10Click));
    connect(Button12, &QPushButton::clicked, this, guarded(&TFNAME::Button12Click));
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // Whatever a navigator button did, the current user is then ready to be typed over.
    connect(DBNavigator1, &DataNavigator::clicked, this, [this](DataNavigator::Button b) {
        runGuarded(this, [this] {
            // If the click left the table closed, there is no edit to start.
            if (Table1->isActive())
                Table1->edit();
        });
        // A new user is typed in from its number on: the keys go to the new row, not to the search.
        if (b == DataNavigator::Insert && Table1->state() == DataSet::Insert) {
            const int number = XDBGrid1->dataModel()->columnOf(u"NAME_ID"_s);
            // The current index is set on the new row's number column before the grid takes focus,
            // so the first key typed goes into that cell.
            XDBGrid1->setCurrentIndex(XDBGrid1->model()->index(XDBGrid1->dataModel()->currentRow(), number));
            XDBGrid1->setFocus(Qt::OtherFocusReason);
        }
    });
    // The navigator works only on page 0 and is disabled on the other pages.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) { DBNavigator1->setEnabled(i == 0); });
    // Enter in Edit1 is caught by eventFilter, which runs the search.
    Edit1->installEventFilter(this);
}

TFNAME::~TFNAME() = default;

// ---- rules ---------------------------------------------------------------------------------

QString TFNAME::UserNumberText(const QString &text, bool *isNumber)
{
    bool ok = false;
    // A text that is not a whole number, or is too large for an int, gives ok false and "000000".
    // For example, " 7 " gives "000007", "-5" gives "-000005" because the precision pads the
    // digits after the sign, and 1234567 stays seven digits.
    const int n = text.trimmed().toInt(&ok);
    if (isNumber)
        *isNumber = ok;
    return QString::asprintf("%.6d", ok ? n : 0);
}

void TFNAME::NormaliseUserNumbers(Db::Connection &c)
{
    // Read in the transaction that writes: the numbers written are those of the rows read.
    Db::Transaction tr(c);
    QList<QPair<qint64, QString>> rows;
    {
        // Every row is read and held before the first update runs, so the select never reads rows
        // while they are being changed.
        QSqlQuery q = c.exec(u"SELECT rowid, NAME_ID FROM Name ORDER BY NAME_ID"_s);
        while (Db::next(q))
            rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    }
    // OR IGNORE: when an update would break a constraint, for example another row already holding
    // "000007" when "7" is padded, SQLite skips that row and it keeps its short number.
    QSqlQuery update = c.prepare(u"UPDATE OR IGNORE Name SET NAME_ID = ? WHERE rowid = ?"_s);
    for (const auto &[rowid, id] : std::as_const(rows)) {
        const QString six = UserNumberText(id);
        if (six != id)
            Db::execPrepared(update, {six, rowid});
    }
    tr.commit();
}

void TFNAME::AnonymiseUsers(Db::Connection &c)
{
    Db::Transaction tr(c);
    // Neither statement has a WHERE, so every row of Name and of yoyaku is changed. The commit
    // comes only after both statements.
    c.exec(u"UPDATE Name SET NAME = ?, PostNo = NULL, Adress = NULL, Tel = NULL"_s, {kAnonymous});
    c.exec(u"UPDATE yoyaku SET Name = ?"_s, {kAnonymous});
    tr.commit();
}

// ---- life of the form --------------------------------------------------------------------

void TFNAME::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow runs only on the first show, while FormActivate runs on every show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    runGuarded(this, [this] { FormActivate(); });
}

void TFNAME::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // When the window becomes active again, FormActivate reopens Table1 if it is closed. The
    // m_shown check skips activations that come before the first show.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_shown)
        runGuarded(this, [this] { FormActivate(); });
}

void TFNAME::FormShow() { PageControl1->setCurrentIndex(0); }

void TFNAME::FormActivate()
{
    if (!Table1->isActive())
        Table1->open();
}

void TFNAME::done(int r)
{
    // The flag records whether FormClose ran to its end.
    bool closed = false;
    runGuarded(this, [&] {
        FormClose();
        closed = true;
    });
    // A change that cannot be written keeps the form open, so that it is not lost unseen.
    if (!closed && Table1->isActive())
        return;
    QDialog::done(r);
}

void TFNAME::FormClose()
{
    closeTable();
    // Users with no count on loan get 0.
    DM->FDConnectionMain.exec(u"UpDate Name Set mihenkyakuSU=0 where mihenkyakuSU is Null"_s);
}

// A typed change is written (an untouched edit dropped) before the rows are read or written
// by anything else.
void TFNAME::finishEdit()
{
    if (!Table1->isActive())
        return;
    Table1->updateRecord();
    // A modified record is posted, which goes through Table1BeforePost; an untouched record is
    // cancelled.
    if (Table1->modified())
        Table1->post();
    else
        Table1->cancel();
}

void TFNAME::closeTable()
{
    finishEdit();
    // The table is closed only after finishEdit, so a failed post leaves it open with its edit
    // still in place.
    Table1->close();
}

// The dialogs write users themselves: the rows are read again once they close.
void TFNAME::openDialog(QDialog &dialog)
{
    closeTable();
    execModal(&dialog);
    // The table is reopened whatever the dialog returned.
    Table1->open();
}

// ---- keys ----------------------------------------------------------------------------------

bool TFNAME::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded(this, [this] { Edit1Enter(); });
            // Returning true keeps Enter from reaching the dialog, where it would press the
            // default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFNAME::Edit1Enter()
{
    // Nothing happens while the table is closed.
    if (Table1->isActive())
        Table1->locate(u"NAME_ID"_s, Edit1->text());
}

// Enter on a name goes to the next user's name; on a number, to its name.
void TFNAME::XDBGrid1Enter()
{
    const int name = XDBGrid1->dataModel()->columnOf(u"NAME"_s);
    // The row moves only from the name column; from the number column, Enter stays on the same
    // row. If next() throws, the cursor is still set on the name of the current row.
    runGuarded(this, [&] {
        if (XDBGrid1->currentIndex().column() == name)
            Table1->next();
    });
    XDBGrid1->setCurrentIndex(XDBGrid1->model()->index(XDBGrid1->dataModel()->currentRow(), name));
}

// Enter goes one column to the right, and from the address (or telephone) to the next user.
void TFNAME::DBGrid1Enter()
{
    const int column = DBGrid1->currentIndex().column();
    const int address = DBGrid1->dataModel()->columnOf(u"Adress"_s);
    int next = column + 1;
    // Adress and Tel are the last two columns of DBGrid1, so Enter on either moves to the next
    // user. For example, Enter on PostNo (3) goes to Adress (4), and Enter on Adress (4) or Tel
    // (5) goes to NAME_ID (0) of the next user.
    if (column >= address) {
        bool moved = false;
        runGuarded(this, [&] {
            Table1->next();
            moved = true;
        });
        // If moved is still false, next() threw, and the cursor stays in the same column of the
        // same row.
        next = moved ? 0 : column;
    }
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(DBGrid1->dataModel()->currentRow(), next));
}

// ---- commands ------------------------------------------------------------------------------

void TFNAME::Button8Click()
{
    TFName_wk1 dialog(this);
    openDialog(dialog);
}

void TFNAME::Button9Click()
{
    TFName_wk3 dialog(this);
    openDialog(dialog);
}

void TFNAME::Button12Click()
{
    TFName_wk2 dialog(this);
    openDialog(dialog);
}

void TFNAME::Button10Click()
{
    // With no current record, and no new row being typed in, there is nothing to delete.
    if (!Table1->isActive() || (Table1->recNo() < 0 && Table1->state() != DataSet::Insert))
        return;
    if (!Dialogs::instance().confirm(this, u"カーソル位置のレコードを削除しますか。"_s))
        return;
    // A new row not yet written only goes away.
    const bool unwritten = Table1->state() == DataSet::Insert;
    // The cancel drops any unsaved edit first, so the number read next is the one stored for this
    // user.
    Table1->cancel();
    if (unwritten)
        return;
    const QString id = Table1->fieldByName(u"NAME_ID"_s).asString();
    // This user's number is passed as both arguments, and the refresh then drops the row from the
    // grid.
    TFName_wk2::DeleteUsers(DM->FDConnectionMain, id, id);
    Table1->refresh();
}

void TFNAME::Button2Click()
{
    QString file = Dialogs::instance().saveFile(this, u"CSV出力(UTF8)"_s, u"Name.CSV"_s, kCsvFilter);
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += u".CSV"_s;
    // A typed change is written before the export, so it appears in the file.
    finishEdit();
    DialogProgress progress(this);
    MySQLite::TableToCsvUtf8(*CSVTB, file, &progress);
}

void TFNAME::Button3Click()
{
    const QString file = Dialogs::instance().openFile(this, u"CSV入力"_s, u"Name.CSV"_s, kCsvFilter);
    if (file.isEmpty())
        return;
    // Table1 is closed, with its edit written or dropped, before the import writes Name.
    closeTable();
    // A number written without its leading zeros is the user stored under the six digits.
    DialogProgress progress(this);
    const MySQLite::CsvImportResult read = MySQLite::CsvToTableCached(file, *CSVTB, MySQLite::ByKey1, &progress, [](QStringList &values) {
        bool isNumber = false;
        // Only a value that parses as a number is padded; any other first value is imported as it
        // is.
        const QString six = UserNumberText(values.value(0), &isNumber);
        if (isNumber)
            values[0] = six;
    });
    // After the import, every stored number is padded as well, including those in rows the file
    // did not touch.
    NormaliseUserNumbers(DM->FDConnectionMain);
    // Users new to the register hold no books yet.
    DM->FDConnectionMain.exec(u"UpDate Name Set mihenkyakuSU=0 where mihenkyakuSU is Null"_s);
    Table1->open();
    Table1->first();
    // If read.done is false, no message appears, but Table1 has already been reopened and
    // positioned on its first row.
    if (read.done)
        Dialogs::instance().information(this, u"%1件のデータを読み込みました。"_s.arg(read.added + read.updated));
}

void TFNAME::Button4Click()
{
    if (!Dialogs::instance().confirm(
            this, u"氏名などはすべて”ああああああ”に変わります。これを実行すると元に戻すことが出来ません。"_s))
        return;
    // A pending edit that still holds an old name is written before the names are replaced, not
    // after.
    finishEdit();
    AnonymiseUsers(DM->FDConnectionMain);
    // The refresh makes the grids show the replaced names.
    Table1->refresh();
}
