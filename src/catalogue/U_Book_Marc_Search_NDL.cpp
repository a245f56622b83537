/*
 * Searches the national library catalogue through TNdlTitleForm and copies the chosen hit into a
 * book record. Edit1 names the target: exactly "Book" means the current BOOK record; any other
 * text means the Book2 record whose ID is in Edit2. GetDataClick asks for confirmation, filters
 * Book2 down to that record and calls takeHit. takeHit posts the record, empties its descriptive
 * fields and lets DM->NDLNA and DM->NDLNB fill them from the hit. The Book2 filter is removed on
 * success and on failure alike.
 */
#include "catalogue/U_Book_Marc_Search_NDL.h"

#include "core/U_DM.h"
#include "core/U_Lookup.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "ui_U_Book_Marc_Search_NDL.h"

using namespace Qt::StringLiterals;

TBook_Marc_Search_NDL::TBook_Marc_Search_NDL(QWidget *parent)
    : TNdlTitleForm(parent), ui(std::make_unique<Ui::TBook_Marc_Search_NDL>())
{
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    // The base class wires the three search edits, both buttons and the grid; a double-click in
    // the grid takes the hit just like the button.
    setUpSearch(ui->REdit1, ui->REdit2, ui->REdit3, ui->SearchButton, ui->DetailButton, ui->DBGrid1);
    ui->DBGrid1->setColumns({u"syomei"_s, u"cyosya"_s, u"publisher"_s, u"ISBN"_s, u"URL"_s});
    ui->DBGrid1->setTitle(u"syomei"_s, u"書名"_s);
    ui->DBGrid1->setTitle(u"cyosya"_s, u"著者名"_s);
    ui->DBGrid1->setTitle(u"publisher"_s, u"出版社"_s);
    connect(ui->GetDataButton, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { GetDataClick(); }); });
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { runGuarded(this, [this] { GetDataClick(); }); });
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TBook_Marc_Search_NDL::~TBook_Marc_Search_NDL() = default;

// Book and Book2 differ only in ISBN versus ISBN2 and yobi1_ID versus yobi1.
QStringList TBook_Marc_Search_NDL::DescriptiveFields(bool book)
{
    return {u"syomei1"_s, u"syomei2"_s,    u"syomei3"_s,    u"key1"_s,    u"key2"_s,
            u"cyosya1"_s, u"cyosya2"_s,    u"cyosya3"_s,    u"cyosya4"_s, u"syuppansya"_s,
            u"syuppannen"_s, u"ookisa"_s,  u"pageSuu"_s,    u"kakaku"_s,  u"kenmei1"_s,
            u"URL"_s,     book ? u"ISBN"_s : u"ISBN2"_s,   u"biko"_s,    u"NDC_ID"_s,
            u"seikyu"_s,  book ? u"yobi1_ID"_s : u"yobi1"_s};
}

// If the hit set will not open, DM->NDLMKQry() is called and the open is tried once more; a second
// failure propagates.
void TBook_Marc_Search_NDL::FormActivate()
{
    m_title->setFocus();
    try {
        hits()->open();
    } catch (const Db::Error &) {
        DM->NDLMKQry();
        hits()->open();
    }
}

void TBook_Marc_Search_NDL::openBookPage(const QString &address)
{
    // Remembers the page address as the hit's URL before the base class opens it.
    LookupRecord.URL = address;
    TNdlTitleForm::openBookPage(address);
}

void TBook_Marc_Search_NDL::GetDataClick()
{
    DataSet *wk = hits();
    if (!wk->isActive() || wk->isEmpty()) {
        Dialogs::instance().information(this, u"取得する書誌がありません。先に検索してください。"_s);
        return;
    }
    if (!Dialogs::instance().confirm(this, u"この処理を実行すると、現在のデータは変更されます。"_s))
        return;
    // The hit's values are read before the target data set is filtered or changed.
    const QString bookId = wk->value(u"URL"_s).toString();
    const QString isbn = wk->value(u"ISBN"_s).toString();
    const QString item = wk->value(u"memo"_s).toString();

    const QString target = Edit1->text();
    const bool book = target == u"Book"_s;
    DataSet *ds = book ? DM->BOOK : DM->Book2;
    if (!book) {
        ds->setFilter(u"Book2_ID = ?"_s, {Edit2->text().trimmed().toLongLong()});
        ds->refresh();
    }
    // Removes the Book2 filter only when one was set and the set is still open; it runs on both
    // the error and the success path.
    auto unfilter = [ds, book] {
        if (!book && ds->isActive()) {
            ds->setFilter({});
            ds->refresh();
        }
    };
    try {
        // An empty target record takes nothing, yet the screen still closes.
        if (!ds->isEmpty())
            takeHit(ds, book, item, bookId, isbn, target);
    } catch (...) {
        unfilter();
        throw;
    }
    unfilter();
    accept();
}

void TBook_Marc_Search_NDL::takeHit(DataSet *ds, bool book, const QString &item, const QString &bookId,
                                    const QString &isbn, const QString &target)
{
    // What the librarian typed into the record is stored first, so that a failed pick can
    // give the record back as it was.
    ds->post();
    ds->edit();
    // Emptied, every descriptive field takes the hit's value by the fill rule.
    for (const QString &f : DescriptiveFields(book))
        ds->fieldByName(f).clear();
    // A failed fill cancels the edit, so the emptied fields go back to the values just posted.
    try {
        NDLItemText = item;
        DM->NDLNA(NDLItemText);
        DM->NDLNB(bookId, isbn, target);
    } catch (...) {
        ds->cancel();
        throw;
    }
    if (ds->state() != DataSet::Browse) {
        // Nothing of the hit was written: the record keeps its data rather than stay emptied.
        ds->cancel();
        // Without a title the detail look-up has said so itself; a failed download says nothing.
        if (!LookupRecord.syomei2.isEmpty())
            Dialogs::instance().warning(this, u"国会図書館からの引当が出来ませんでした。"_s);
    }
}
