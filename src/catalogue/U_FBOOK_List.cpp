/*
 * Lists the Book table in a grid, using BOOKTB, a data set of its own on the main connection.
 * BOOKTB copies its field definitions from DM->BOOK and adds two calculated columns. The radio
 * group, the title edit and the ISBN edit are turned into a parameterised filter by FilterText,
 * and ApplyFilter applies it when the page is selected, when a radio button is clicked or when
 * Enter is pressed in an edit. In edit mode, a change to a kintaiF or haikiF flag triggers a
 * confirmation, and a refusal reverts the flag. After each read, the title of the Phaiki column
 * shows the discarded count under the current filter. The form's hooks open the list on show and
 * post and close it on closing.
 */
#include "catalogue/U_FBOOK_List.h"

#include "catalogue/U_FBOOK.h"
#include "core/Manuals.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "ui_U_FBOOK_List.h"

#include <QButtonGroup>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// The fields of the list with their labels, in the order of the table object.
const QList<std::pair<QString, QString>> kFields{
    {u"BOOK_ID"_s, u"図書番号"_s},   {u"tourokubi"_s, u"登録日"_s},    {u"syomei1"_s, u"シリーズ名"_s},
    {u"syomei2"_s, u"書名"_s},       {u"syomei3"_s, u"副題"_s},        {u"cyosya1"_s, u"著作者"_s},
    {u"cyosya2"_s, u"著作者"_s},     {u"cyosya3"_s, u"著作者"_s},      {u"cyosya4"_s, u"著作者"_s},
    {u"ISBN"_s, {}},                 {u"NDC_ID"_s, u"NDC中分類"_s},    {u"HKN_ID"_s, u"保管場所コード"_s},
    {u"ZAIGEN_ID"_s, u"財源コード"_s}, {u"UKEIRE_ID"_s, u"受入コード"_s}, {u"syuppansya"_s, u"出版社"_s},
    {u"syuppannen"_s, u"出版年"_s},  {u"ookisa"_s, u"大きさ"_s},       {u"pageSuu"_s, u"ページ数"_s},
    {u"kakaku"_s, u"価格"_s},        {u"seikyu"_s, u"請求記号"_s},     {u"biko"_s, u"備考"_s},
    {u"haiki_date"_s, u"廃棄日"_s},  {u"kintaiF"_s, u"禁帯F"_s},       {u"haikiF"_s, u"廃棄F"_s},
    {u"heikaF"_s, {}},               {u"yobi1_ID"_s, {}}};

// The grid's columns in their order.
const QStringList kColumns{u"BOOK_ID"_s,  u"tourokubi"_s,  u"syomei1"_s,    u"syomei2"_s, u"syomei3"_s,
                           u"cyosya1"_s,  u"cyosya2"_s,    u"cyosya3"_s,    u"cyosya4"_s, u"ISBN"_s,
                           u"NDC_ID"_s,   u"HKN_ID"_s,     u"ZAIGEN_ID"_s,  u"UKEIRE_ID"_s, u"syuppansya"_s,
                           u"syuppannen"_s, u"ookisa"_s,   u"pageSuu"_s,    u"kakaku"_s,  u"seikyu"_s,
                           u"biko"_s,     u"Pkintai"_s,    u"kintaiF"_s,    u"Phaiki"_s,  u"haiki_date"_s,
                           u"haikiF"_s,   u"yobi1_ID"_s};

// Cells of these columns take Japanese input; the others take none.
const QStringList kKanaColumns{u"syomei1"_s, u"syomei2"_s, u"syomei3"_s, u"cyosya1"_s,
                               u"cyosya2"_s, u"cyosya3"_s, u"cyosya4"_s};

// The tooltip that CellDelegate shows over cells of the haikiF column.
const QString kDiscardHint = u"ダブルクリックすると変更されます"_s;

// A calculated field has no column in Book; its value comes from the callback given to
// setCalcFields.
FieldDef calculated(const QString &name, const QString &label)
{
    FieldDef d;
    d.name = name;
    d.label = label;
    d.calculated = true;
    return d;
}

// A LIKE pattern that matches the text as it stands: % and _ are escaped with \.
QString likeText(const QString &text)
{
    // Backslashes must be doubled first. Otherwise the backslashes added before % and _ would be
    // doubled as well. For example, 50%_a\b becomes 50\%\_a\\b.
    QString out = text;
    out.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return out;
}

// Sets up each cell by the field name of its column: input-method support for the editor, and a
// tooltip for the discard flag.
class CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The input method is turned on only for the title and author columns listed in
        // kKanaColumns.
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        w->setAttribute(Qt::WA_InputMethodEnabled, kKanaColumns.contains(fieldName(index)));
        return w;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // A tooltip on a haikiF cell is answered here, and returning true keeps the default
        // tooltip from showing.
        if (event->type() == QEvent::ToolTip && fieldName(index) == u"haikiF"_s) {
            QToolTip::showText(event->globalPos(), kDiscardHint, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    QString fieldName(const QModelIndex &index) const
    {
        // fieldAt maps the grid column to a field index. A negative index gives an empty name,
        // which matches no rule in this delegate.
        const int f = m_grid->dataModel()->fieldAt(index.column());
        return f < 0 ? QString() : m_grid->dataSet()->fieldDefs().at(f).name;
    }

    DataGrid *m_grid;
};

} // namespace

TFBOOKListPage::TFBOOKListPage(TFBOOK *form, QWidget *sheet)
    : FBookPage(form, sheet), ui(std::make_unique<Ui::TFBOOKListPage>())
{
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    RadioGroup5 = ui->RadioGroup5;
    RadioGroup1 = ui->RadioGroup1;
    Edit5 = ui->Edit5;
    Edit2 = ui->Edit2;
    Button16 = ui->Button16;
    Button27 = ui->Button27;
    Button1 = ui->Button1;
    Button5 = ui->Button5;

    // BOOKTB reads Book on the main connection apart from DM->BOOK, so filtering the list does not
    // move the record page.
    BOOKTB = new DataSet(&DM->FDConnectionMain, u"Book"_s, this);
    BOOKTB->setObjectName(u"BOOKTB"_s);
    const QVector<FieldDef> &book = DM->BOOK->fieldDefs();
    QVector<FieldDef> defs;
    // Each listed field copies its type and size from DM->BOOK, then takes the label from kFields.
    // An empty label there leaves the field unlabelled. heikaF is read but kept hidden.
    for (const auto &[name, label] : kFields) {
        FieldDef d = book.at(DM->BOOK->findField(name));
        d.label = label;
        d.visible = name != u"heikaF"_s;
        defs << d;
    }
    // The two calculated fields come after all of the Book fields.
    defs << calculated(u"Pkintai"_s, u"禁帯"_s) << calculated(u"Phaiki"_s, u"廃棄"_s);
    BOOKTB->setFieldDefs(defs);
    BOOKTB->setIndexFieldNames(u"BOOK_ID"_s);
    // Pkintai and Phaiki hold text when their flag is true and are null otherwise.
    BOOKTB->setCalcFields([](Record &r) {
        r.setValue(u"Pkintai"_s, r.value(u"kintaiF"_s).toBool() ? QVariant(u"襟帯"_s) : QVariant());
        r.setValue(u"Phaiki"_s, r.value(u"haikiF"_s).toBool() ? QVariant(u"廃棄"_s) : QVariant());
    });
    // A flag edited in the grid arrives here as a field change; rereads and row moves recount the
    // discarded copies.
    connect(BOOKTB, &DataSet::fieldChanged, this, &TFBOOKListPage::flagChanged);
    connect(BOOKTB, &DataSet::rowsChanged, this, &TFBOOKListPage::updateDiscardCount);
    connect(BOOKTB, &DataSet::rowChanged, this, &TFBOOKListPage::updateDiscardCount);

    m_selection = new QButtonGroup(this);
    const QList<QRadioButton *> items{ui->RadioGroup5_0, ui->RadioGroup5_1, ui->RadioGroup5_2,
                                      ui->RadioGroup5_3, ui->RadioGroup5_4, ui->RadioGroup5_5};
    // Button ids 0 to 5 follow the Selection enum and index the bases table in FilterText.
    for (int i = 0; i < items.size(); ++i)
        m_selection->addButton(items.at(i), i);
    m_editMode = new QButtonGroup(this);
    // Id 1 means editable, which is what isEditable checks.
    m_editMode->addButton(ui->RadioGroup1_0, 0);
    m_editMode->addButton(ui->RadioGroup1_1, 1);

    // The title edit takes Japanese input and the ISBN edit does not. Both are filtered so that
    // Enter applies the filter.
    Edit5->setAttribute(Qt::WA_InputMethodEnabled, true);
    Edit2->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit5->installEventFilter(this);
    Edit2->installEventFilter(this);

    setUpGrid();

    connect(m_selection, &QButtonGroup::idClicked, this, [this] { runGuarded(this, [this] { ApplyFilter(); }); });
    connect(m_editMode, &QButtonGroup::idClicked, this, &TFBOOKListPage::RadioGroup1Click);
    connect(Button16, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button16Click(); }); });
    connect(Button27, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button27Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
    // Column choosing runs without runGuarded.
    connect(Button5, &QPushButton::clicked, this, &TFBOOKListPage::Button5Click);
    connect(ui->ListHelpPanel, &QPushButton::clicked, this, [this] { OpenManual(this, u"book-list.pdf"_s); });
}

TFBOOKListPage::~TFBOOKListPage() = default;

void TFBOOKListPage::setUpGrid()
{
    DBGrid1->setDataSet(BOOKTB);
    DBGrid1->setColumns(kColumns);
    DBGrid1->setTitle(u"biko"_s, u"NDCコード"_s);
    DBGrid1->setTitle(u"haiki_date"_s, u"廃棄年月日"_s);
    DBGrid1->setTitle(u"yobi1_ID"_s, u"請求ラベル"_s);
    // The calculated columns start hidden. Their titles are still kept, and updateDiscardCount
    // rewrites the title of Phaiki.
    DBGrid1->setColumnHidden(DBGrid1->dataModel()->columnOf(u"Pkintai"_s), true);
    DBGrid1->setColumnHidden(DBGrid1->dataModel()->columnOf(u"Phaiki"_s), true);
    DBGrid1->setSortable(true);
    DBGrid1->setFooterCount(u"BOOK_ID"_s);
    DBGrid1->setItemDelegate(new CellDelegate(DBGrid1));
    // The grid starts read-only. setEditable also runs RadioGroup1Click, so the grey background is
    // applied at once.
    setEditable(false);
}

// checkedId is -1 when no button is checked; FilterText treats that as All.
int TFBOOKListPage::selection() const { return m_selection->checkedId(); }

void TFBOOKListPage::setSelection(int s)
{
    // An id with no button leaves the selection unchanged.
    if (QAbstractButton *b = m_selection->button(s))
        b->setChecked(true);
}

bool TFBOOKListPage::isEditable() const { return m_editMode->checkedId() == 1; }

void TFBOOKListPage::setEditable(bool on)
{
    // Checking the button programmatically does not emit idClicked, so the grid state is applied
    // by the direct call that follows.
    m_editMode->button(on ? 1 : 0)->setChecked(true);
    RadioGroup1Click();
}

void TFBOOKListPage::RadioGroup1Click()
{
    const bool on = isEditable();
    DBGrid1->setEditable(on);
    DBGrid1->setReadOnly(!on);
    QPalette p = DBGrid1->palette();
    // In read-only mode the background is grey (E7 E7 E7), and in edit mode it is white.
    p.setColor(QPalette::Base, on ? QColor(Qt::white) : QColor(0xE7, 0xE7, 0xE7));
    DBGrid1->setPalette(p);
}

// The title matches anywhere in any of the three title fields, and the ISBN matches only as a
// prefix. params is appended to, not cleared. For example, selection 2, title a_b and ISBN 978
// give "[haikiF]=1 and (… Like ? …) and (ISBN Like ? ESCAPE '\')" with the parameters %a\_b% three
// times, then 978%.
QString TFBOOKListPage::FilterText(int selection, const QString &title, const QString &isbn, QVariantList *params)
{
    static const QString bases[] = {u"1=1"_s,           u"[kintaiF]=1"_s,   u"[haikiF]=1"_s,
                                    u"[haikiF]<>1"_s,   u"[kashidashiF]=1"_s, u"[yoyakuF]=1"_s};
    // A selection outside 0 to 5, such as -1, falls back to 1=1, which shows every copy.
    QString where = selection >= 0 && selection < 6 ? bases[selection] : bases[0];
    if (!title.isEmpty()) {
        where += u" and ([syomei2] Like ? ESCAPE '\\' or [syomei1] Like ? ESCAPE '\\'"
                 " or [syomei3] Like ? ESCAPE '\\')"_s;
        const QString pattern = u"%"_s + likeText(title) + u"%"_s;
        *params << pattern << pattern << pattern;
    }
    if (!isbn.isEmpty()) {
        where += u" and (ISBN Like ? ESCAPE '\\')"_s;
        *params << QString(likeText(isbn) + u"%"_s);
    }
    return where;
}

// The filter is rebuilt from the current widgets each time, so nothing else keeps filter state.
void TFBOOKListPage::ApplyFilter()
{
    QVariantList params;
    const QString where = FilterText(selection(), Edit5->text(), Edit2->text(), &params);
    BOOKTB->setFilter(where, params);
    reread();
}

void TFBOOKListPage::reread()
{
    // A list that could not be opened with the form is opened now, and says why if it still cannot.
    if (BOOKTB->isActive())
        BOOKTB->refresh();
    else
        BOOKTB->open();
}

// The count comes from the database under the same where clause and parameters as the list, not
// from the grid rows. With no clause, the query ends with WHERE [haikiF]=1. Otherwise the clause
// is followed by AND [haikiF]=1. With 12 discarded copies in view, the title becomes the word
// followed by a space and 12.
void TFBOOKListPage::updateDiscardCount()
{
    QString title = u"廃棄"_s;
    // If the list is closed or unreadable, the title is shown bare.
    if (BOOKTB->isActive() && BOOKTB->unreadableCause().isEmpty()) {
        const QString where = BOOKTB->whereClause();
        try {
            const QVariant n = DM->FDConnectionMain.scalar(
                u"SELECT count(*) FROM Book"_s + (where.isEmpty() ? u" WHERE "_s : QString(where + u" AND "_s))
                    + u"[haikiF]=1"_s,
                BOOKTB->filterParams());
            title += u" "_s + n.toString();
        } catch (const Db::Error &) {
            // The title goes without its count; the list says what it could not read.
        }
    }
    DBGrid1->setTitle(u"Phaiki"_s, title);
}

// Only edits to kintaiF or haikiF made in edit mode ask a question.
void TFBOOKListPage::flagChanged(int field)
{
    const QString name = BOOKTB->fieldDefs().at(field).name;
    if (m_asking || !isEditable() || (name != u"kintaiF"_s && name != u"haikiF"_s))
        return;
    // m_asking blocks re-entry, because reverting a flag with setValue emits fieldChanged again.
    // The scope guard clears it even if the dialog throws.
    m_asking = true;
    const auto done = qScopeGuard([this] { m_asking = false; });
    const bool on = BOOKTB->value(name).toBool();
    Dialogs &d = Dialogs::instance();
    if (name == u"kintaiF"_s) {
        if (!d.confirm(this, on ? u"襟帯図書に　変更しますか。"_s : u"襟帯設定を解除しますか。"_s))
            BOOKTB->setValue(name, !on);
        return;
    }
    // Accepting a discard stamps haiki_date with the start of today, accepting its removal clears
    // haiki_date, and declining restores the flag.
    if (d.confirm(this, on ? u"廃棄図書に　変更しますか。"_s
                           : u"廃棄設定を解除しますか。解除する場合は廃棄日も削除されます。"_s))
        BOOKTB->setValue(u"haiki_date"_s, on ? QVariant(Clock::today().startOfDay()) : QVariant());
    else
        BOOKTB->setValue(name, !on);
}

void TFBOOKListPage::Button16Click() { GridToExcel(DBGrid1); }

// Only the data set's filter is cleared; the radio group and edits keep their values, so the next
// ApplyFilter brings the old filter back.
void TFBOOKListPage::Button27Click()
{
    BOOKTB->setFilter({});
    reread();
}

// The list is posted first, so that the refresh of DM->BOOK reads the list's edits. The record
// page is then placed on the list's current BOOK_ID and shown as page 0. With an empty list, no
// copy is located, but page 0 is still shown.
void TFBOOKListPage::Button1Click()
{
    if (BOOKTB->isActive())
        BOOKTB->post();
    if (!BOOKTB->isEmpty() && DM->BOOK->isActive()) {
        // The record page shows what the list may just have changed.
        DM->BOOK->post();
        DM->BOOK->refresh();
        DM->BOOK->locate(u"BOOK_ID"_s, BOOKTB->value(u"BOOK_ID"_s));
    }
    form()->selectPage(0);
}

void TFBOOKListPage::Button5Click() { DBGrid1->chooseColumns(); }

// The list is opened with the form; selecting the page later applies the filter and refreshes it.
void TFBOOKListPage::formShown() { BOOKTB->open(); }

void TFBOOKListPage::pageSelected() { ApplyFilter(); }

void TFBOOKListPage::formClosing()
{
    // A flag change still pending in the grid is kept, not dropped with the form.
    if (BOOKTB->isActive())
        BOOKTB->post();
    BOOKTB->close();
}

// Enter in either edit applies the filter and moves focus onward. The key is consumed so that it
// goes no further.
bool TFBOOKListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit5 || watched == Edit2)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded(this, [this] { ApplyFilter(); });
            focusNextChild();
            return true;
        }
    }
    return FBookPage::eventFilter(watched, event);
}
