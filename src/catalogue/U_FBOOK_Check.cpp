/*
 * Drives the stock-check page of the book form over the main connection. The place choice and the
 * selection group pick one of six statements built from the constants below. listSelection opens
 * that statement in ChkQry (copies on loan) or ChkQry2 (stock) and shows it in DBGrid2, from which
 * it is printed through LayoutStockReport or exported. A scan file is opened on DM->FDConnection1,
 * and its book numbers set tenkenF in Book. The processing marks reset sakujoF on every copy, set
 * it for one kind of copy, list those copies in ChkQry3 for unmarking, and then discard or delete
 * the copies still marked.
 */
#include "catalogue/U_FBOOK_Check.h"

#include "catalogue/Causes.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBook_chkOut.h"
#include "core/Manuals.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "ui_U_FBOOK_Check.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// The open dialog for a scan file offers only .db3 files.
const QString kScanFilter = u"データベーステーブル (*.db3)"_s;

// Copies whose lending record is open (kashiFlg=1) and which are not discarded, with their
// borrower and storage place. The left joins keep a lending row even when its copy, borrower or
// place is missing. The statement ends inside its where clause, so the place condition can be
// appended.
const QString kOnLoanSelect =
    u"Select distinct Book.BOOK_ID , Book.seikyu, BOOK.syomei1 ,  BOOK.syomei2 , BOOK.tenkenF, Name.Name_ID ,"
    " Name.Seito_No , Name.Name , HKN.hkn_ID, HKN.HKN , kashibo.kashiFlg ,kashibo.henkyakuyotei From kashibo"
    " Left Join Book On kashibo.Book_ID=Book.Book_ID Left Join Name On kashibo.Name_ID=Name.Name_ID Left Join HKN"
    " On Book.HKN_ID=HKN.HKN_ID where kashibo.kashiFlg=1 and Not Book.haikiF is 1 "_s;
// Ends with "where ", so one of kStockConditions must follow it before any place condition or
// order.
const QString kStockSelect =
    u"Select distinct Book.BOOK_ID ,Book.seikyu,  BOOK.syomei1 ,  BOOK.syomei2 , BOOK.tenkenF,  HKN.hkn_ID, HKN.HKN"
    " From Book  Left Join HKN On Book.HKN_ID=HKN.HKN_ID  where "_s;
// The conditions of selections 1 to 5. "Not X is 1" reads as "X is not 1": a NULL flag counts as not set.
const QString kStockConditions[] = {
    u"Not Book.kashidashiF is 1 and tenkenF is 0 and Not Book.haikiF is 1 "_s,
    u"Not Book.kashidashiF is 1 and tenkenF is 1 and Not Book.haikiF is 1 "_s,
    u"Not Book.kashidashiF is 1 and tenkenF is 1 "_s,
    u"Book.haikiF "_s,
    u"Book.haikiF and tenkenF is 1"_s,
};
// Both orders sort by storage place, then by book number.
const QString kOnLoanOrder = u" Order By HKN.HKN_ID, Book.Book_ID"_s;
const QString kStockOrder = u" Order By HKN.HKN_ID, Book.Book_ID "_s;

// The copies a marking choice marks, and the same copies as the mark list's condition.
struct Marking
{
    // The update that sets sakujoF on these copies.
    QString mark;
    // The filter of ChkQry3 that lists the copies the update marked.
    QString list;
};
// Copies whose kashidashiF is set.
const Marking kOnLoan{u"Update Book set sakujoF = 1  where kashidashiF "_s, u"kashidashiF"_s};
const Marking kDiscarded{u"Update Book set sakujoF = 1 where haikiF"_s, u"haikiF"_s};
// Copies neither found, lent nor discarded. In SQLite "not NULL" is NULL, so a copy with any of
// these flags NULL is not marked.
const Marking kUnchecked{u"Update Book set sakujoF = 1  where not tenkenF and Not kashidashiF and Not haikiF"_s,
                         u"Not Book.kashidashiF and Not tenkenF and Not haikiF"_s};

// Builds a list field: strings get a size of 60 and every other type 20; by default the label is
// empty and the field is editable.
FieldDef field(const QString &name, FieldType type, const QString &label = {}, bool readOnly = false)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = type == FieldType::String ? 60 : 20;
    d.label = label;
    d.readOnly = readOnly;
    return d;
}

// The fields of the lists. The stock lists have no borrower: their borrower columns stay empty.
const QVector<FieldDef> &listFields(bool onLoan)
{
    // The nine fields shared by both lists, built once on the first call.
    static const QVector<FieldDef> common{
        field(u"BOOK_ID"_s, FieldType::Integer, u"図書番号"_s), field(u"seikyu"_s, FieldType::String, u"請求記号"_s),
        field(u"syomei1"_s, FieldType::String, u"シリーズ名"_s), field(u"syomei2"_s, FieldType::String, u"書名"_s),
        field(u"tenkenF"_s, FieldType::Boolean),                 field(u"HKN"_s, FieldType::String, u"保管場所"_s),
        field(u"henkyakuyotei"_s, FieldType::String, u"返却予定日"_s), field(u"NAME_ID"_s, FieldType::String, u"固定番号"_s),
        field(u"NAME"_s, FieldType::String, u"氏名"_s),
    };
    // The on-loan list adds the user number, the place key and the lending flag, which only
    // kOnLoanSelect returns.
    static const QVector<FieldDef> loan = common + QVector<FieldDef>{
        field(u"Seito_No"_s, FieldType::String, u"利用者番号"_s), field(u"hkn_ID"_s, FieldType::Integer),
        field(u"kashiFlg"_s, FieldType::String)};
    return onLoan ? loan : common;
}

// Unchecks whatever radio button of the box is checked, so that no item is chosen.
void clearItem(QGroupBox *group)
{
    for (QRadioButton *b : group->findChildren<QRadioButton *>()) {
        if (!b->isChecked())
            continue;
        // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity
        // is lifted for this one call and then restored.
        QButtonGroup *g = b->group();
        g->setExclusive(false);
        b->setChecked(false);
        g->setExclusive(true);
    }
}

// Puts the radio buttons of a box into one exclusive group. Each button's id is read from the
// digits after the last underscore of its object name, so a button named RadioGroup4_3 gets id 3.
// A name with no underscore, or with no digits after it, gets id 0.
QButtonGroup *radioGroup(QGroupBox *box, QObject *owner)
{
    auto *g = new QButtonGroup(owner);
    for (QRadioButton *b : box->findChildren<QRadioButton *>()) {
        const QString name = b->objectName();
        g->addButton(b, name.mid(name.lastIndexOf(u'_') + 1).toInt());
    }
    return g;
}

} // namespace

TFBOOK_Check::TFBOOK_Check(TFBOOK *form, QWidget *sheet)
    : FBookPage(form, sheet), ui(std::make_unique<Ui::TFBOOK_Check>())
{
    ui->setupUi(this);
    CheckPages = ui->CheckPages;
    Button17 = ui->Button17;
    Button20 = ui->Button20;
    Button18 = ui->Button18;
    Button21 = ui->Button21;
    Button7 = ui->Button7;
    ProgressBar1 = ui->ProgressBar1;
    RadioGroup4 = ui->RadioGroup4;
    RadioGroup3 = ui->RadioGroup3;
    RadioGroup6 = ui->RadioGroup6;
    RadioGroup2 = ui->RadioGroup2;
    Label58 = ui->Label58;
    Label47 = ui->Label47;
    CheckBox4 = ui->CheckBox4;
    DBLookupComboBox14 = ui->DBLookupComboBox14;
    DBGrid2 = ui->DBGrid2;
    XDBGrid1 = ui->XDBGrid1;

    // All four data sets work on the main connection; ChkQry and ChkQry2 get their statement
    // later, in listSelection.
    Db::Connection *main = &DM->FDConnectionMain;
    ChkQry = new DataSet(main, {}, this);
    ChkQry2 = new DataSet(main, {}, this);
    ChkQry->setObjectName(u"ChkQry"_s);
    ChkQry2->setObjectName(u"ChkQry2"_s);
    // The due date is listed as yy/mm/dd.
    ChkQry->setCalcFields([](Record &r) {
        // A value that does not parse as a date is left as it was.
        const QDateTime due = Db::parseDateTime(r.value(u"henkyakuyotei"_s));
        if (due.isValid())
            r.setValue(u"henkyakuyotei"_s, due.toString(u"yy/MM/dd"_s));
    });
    // ChkQry3 edits Book itself. Only sakujoF is editable, so unchecking a box in XDBGrid1 clears
    // that copy's mark once the row is posted.
    ChkQry3 = new DataSet(main, u"Book"_s, this);
    ChkQry3->setObjectName(u"ChkQry3"_s);
    ChkQry3->setFieldDefs({field(u"sakujoF"_s, FieldType::Boolean, u"削除"_s),
                           field(u"BOOK_ID"_s, FieldType::Integer, u"図書番号"_s, true),
                           field(u"syomei1"_s, FieldType::String, u"書名１"_s, true),
                           field(u"syomei2"_s, FieldType::String, u"書名２"_s, true)});
    ChkQry3->setIndexFieldNames(u"BOOK_ID"_s);
    HKN = new DataSet(main, u"HKN"_s, this);
    HKN->setObjectName(u"HKN"_s);
    HKN->setIndexFieldNames(u"HKN_ID"_s);

    DBGrid2->setColumns({u"BOOK_ID"_s, u"syomei1"_s, u"syomei2"_s, u"seikyu"_s, u"HKN"_s, u"henkyakuyotei"_s,
                         u"NAME_ID"_s, u"NAME"_s});
    DBGrid2->setFooterCount(u"BOOK_ID"_s);
    XDBGrid1->setDataSet(ChkQry3);
    XDBGrid1->setColumns({u"sakujoF"_s, u"BOOK_ID"_s, u"syomei1"_s, u"syomei2"_s});
    XDBGrid1->setTitle(u"sakujoF"_s, u"処理対象"_s);
    XDBGrid1->setReadOnly(false);

    // The ids of these groups come from the button names, and they are the item numbers the
    // handlers work with.
    m_selection = radioGroup(RadioGroup4, this);
    m_mode = radioGroup(RadioGroup3, this);
    m_discard = radioGroup(RadioGroup6, this);
    m_delete = radioGroup(RadioGroup2, this);
    // The delete choices stay hidden until the mode group chooses deleting; the discard choices
    // show first.
    RadioGroup2->hide();

    // Wraps a member handler so that each signal runs it through runGuarded.
    auto guarded = [this](void (TFBOOK_Check::*fn)()) {
        return [this, fn] { runGuarded(this, [this, fn] { (this->*fn)(); }); };
    };
    connect(Button17, &QPushButton::clicked, this, guarded(&TFBOOK_Check::Button17Click));
    connect(Button20, &QPushButton::clicked, this, guarded(&TFBOOK_Check::Button20Click));
    connect(m_selection, &QButtonGroup::idClicked, this, guarded(&TFBOOK_Check::RadioGroup4Click));
    connect(CheckBox4, &QCheckBox::clicked, this, guarded(&TFBOOK_Check::CheckBox4Click));
    // activated fires only when the user picks an item, so setPlaceKey does not relist.
    connect(DBLookupComboBox14, &QComboBox::activated, this, guarded(&TFBOOK_Check::DBLookupComboBox14CloseUp));
    connect(Button18, &QPushButton::clicked, this, guarded(&TFBOOK_Check::Button18Click));
    connect(Button21, &QPushButton::clicked, this, guarded(&TFBOOK_Check::Button21Click));
    connect(m_mode, &QButtonGroup::idClicked, this, guarded(&TFBOOK_Check::RadioGroup3Click));
    connect(m_discard, &QButtonGroup::idClicked, this, guarded(&TFBOOK_Check::MarkClick));
    connect(m_delete, &QButtonGroup::idClicked, this, guarded(&TFBOOK_Check::MarkClick));
    connect(Button7, &QPushButton::clicked, this, guarded(&TFBOOK_Check::Button7Click));
    connect(ui->HelpPanel, &QPushButton::clicked, this, [this] { OpenManual(this, u"manual13.pdf"_s); });
}

TFBOOK_Check::~TFBOOK_Check() = default;

// Returns the group id that radioGroup gave the checked button.
int TFBOOK_Check::itemIndex(QGroupBox *group)
{
    for (QRadioButton *b : group->findChildren<QRadioButton *>())
        if (b->isChecked())
            return b->group()->id(b);
    return -1;
}

// ---- the form's steps ---------------------------------------------------------------------

void TFBOOK_Check::formActivated()
{
    // The places are reread on each activation. Each item shows the place name and carries HKN_ID
    // as its data.
    HKN->close();
    HKN->open();
    DBLookupComboBox14->clear();
    const int key = HKN->findField(u"HKN_ID"_s), name = HKN->findField(u"HKN"_s);
    for (int i = 0; i < HKN->recordCount(); ++i)
        DBLookupComboBox14->addItem(HKN->valueAt(i, name).toString(), HKN->valueAt(i, key));
    // If no item carries key 0, findData gives -1 and no item is chosen, so placeKey reads 0,
    // meaning every place.
    setPlaceKey(0);
}

void TFBOOK_Check::beforePageChange()
{
    // Only the two selection lists are closed; the marking list ChkQry3 stays as it is.
    ChkQry->close();
    ChkQry2->close();
}

void TFBOOK_Check::pageSelected() { CheckPages->setCurrentIndex(0); }

// No selection is left chosen, so listSelection does nothing until the user picks one.
void TFBOOK_Check::afterPageChange() { clearItem(RadioGroup4); }

void TFBOOK_Check::formClosing()
{
    // A mark cleared in the grid and not yet posted is kept.
    if (ChkQry3->isActive())
        ChkQry3->post();
    for (DataSet *d : {ChkQry, ChkQry2, ChkQry3, HKN})
        d->close();
}

// ---- the place choice ---------------------------------------------------------------------

qint64 TFBOOK_Check::placeKey() const
{
    // With no item chosen (index -1), the key reads 0, the key that stands for every place.
    const int i = DBLookupComboBox14->currentIndex();
    return i < 0 ? 0 : DBLookupComboBox14->itemData(i).toLongLong();
}

void TFBOOK_Check::setPlaceKey(qint64 key)
{
    // A key that no item carries sets the index to -1, which chooses none.
    DBLookupComboBox14->setCurrentIndex(DBLookupComboBox14->findData(key));
}

void TFBOOK_Check::CheckBox4Click()
{
    if (CheckBox4->isChecked())
        setPlaceKey(0);
    // Without a place chosen the list is of every place: "全て" cannot be cleared before the
    // list is made, or it would list the copies of a place that does not exist.
    if (placeKey() == 0)
        CheckBox4->setChecked(true);
    listSelection();
}

void TFBOOK_Check::DBLookupComboBox14CloseUp()
{
    // A key below 1, including no item chosen, ticks 全て; any real place unticks it, so the list
    // covers only that place.
    CheckBox4->setChecked(placeKey() < 1);
    listSelection();
}

// ---- the lists ----------------------------------------------------------------------------

QString TFBOOK_Check::SelectionSql(int item, bool onePlace)
{
    // The place condition follows the selection's condition. For item 3 with one place, the
    // statement is kStockSelect + "Not Book.kashidashiF is 1 and tenkenF is 1 " + " and
    // Book.HKN_ID = ?" + kStockOrder. Item 0 takes the on-loan statement, and items 1 to 5 index
    // kStockConditions at item - 1.
    const QString place = onePlace ? u" and Book.HKN_ID = ?"_s : QString();
    if (item == 0)
        return kOnLoanSelect + place + kOnLoanOrder;
    return kStockSelect + kStockConditions[item - 1] + place + kStockOrder;
}

void TFBOOK_Check::RadioGroup4Click() { listSelection(); }

void TFBOOK_Check::listSelection()
{
    // With no selection chosen, the grid keeps what it showed.
    const int item = itemIndex(RadioGroup4);
    if (item < 0)
        return;
    const bool onePlace = !CheckBox4->isChecked();
    DataSet *q = item == 0 ? ChkQry : ChkQry2;
    // The place key is bound to the one placeholder only when a single place is listed.
    q->setSql(SelectionSql(item, onePlace), onePlace ? QVariantList{placeKey()} : QVariantList{});
    // The field defs are set on every call, because ChkQry2 serves all five stock selections.
    q->setFieldDefs(listFields(item == 0));
    q->open();
    DBGrid2->setDataSet(q);
    Label58->setText(QString::number(q->recordCount()) + u"冊"_s);
}

void TFBOOK_Check::Button17Click()
{
    if (!Dialogs::instance().confirm(this, u"点検フラグを初期化します、実行しますか。"_s))
        return;
    Button17->setEnabled(false);
    // The guard re-enables the button on every exit, including an exception from the update.
    const auto enable = qScopeGuard([this] { Button17->setEnabled(true); });
    // ChkQry is closed before the found flag of every copy is cleared.
    ChkQry->close();
    DM->FDConnectionMain.exec(u"UpDate Book Set tenkenF=0"_s);
    // setChecked does not emit idClicked, so the chosen selection is listed explicitly.
    m_selection->button(2)->setChecked(true);
    listSelection();
}

void TFBOOK_Check::Button18Click()
{
    const int item = itemIndex(RadioGroup4);
    if (item < 0)
        return;
    DataSet *q = item == 0 ? ChkQry : ChkQry2;
    // A list closed by a page change or a load is reopened before printing.
    if (!q->isActive())
        listSelection();
    Report::ReportDocument doc;
    // The title is the text of the chosen radio button; the library name comes from DM's report
    // head, and the print date is today.
    LayoutStockReport(doc, *q, item == 0, m_selection->button(item)->text(), DM->frxHead().meisyou, Clock::today());
    doc.preview(this);
    // The cursor is put back on the first row after the preview.
    q->first();
}

// Exports the rows shown in DBGrid2.
void TFBOOK_Check::Button21Click() { GridToExcel(DBGrid2); }

// ---- the scan file ------------------------------------------------------------------------

TFBOOK_Check::ScanResult TFBOOK_Check::LoadScan(const QString &file)
{
    // SQLite would make an empty database of a name that does not exist.
    if (!QFileInfo(file).isFile())
        throw Db::Error(u"点検データのファイルがありません。\n"_s + file);
    Db::Connection &scan = DM->FDConnection1;
    scan.setDatabase(file);
    ScanResult r;
    QSqlQuery chkTBL;
    // The table check, the count and the query are guarded together: a failure closes the scan
    // connection and is retold with the file name.
    try {
        if (!scan.tableExists(u"chkTBL"_s))
            throw Db::Error(u"このファイルには点検データ（chkTBL）がありません。"_s);
        r.rows = scan.scalar(u"SELECT count(*) FROM chkTBL"_s).toInt();
        chkTBL = scan.exec(u"SELECT BOOK_ID FROM chkTBL"_s);
    } catch (const Db::Error &e) {
        scan.close();
        throw Causes::retold(u"点検データを読み込めません。\n"_s + file + u"\n"_s, e);
    }
    // The bar runs over indexes 0 to rows - 1, and qMax keeps an empty file at 0.
    ProgressBar1->setMaximum(qMax(r.rows - 1, 0));
    // A record of the scan file that cannot be read ends the load: the marks of the records
    // before it are not kept either, and the file is named.
    const auto nextScan = [&] {
        try {
            return Db::next(chkTBL);
        } catch (const Db::Error &e) {
            throw Causes::retold(u"点検データを読み込めません。\n"_s + file + u"\n"_s, e,
                                 u"\n点検フラグは読込前のままです。"_s);
        }
    };

    Db::Connection &main = DM->FDConnectionMain;
    // All the updates share this transaction, which is committed only after the last record, so an
    // error thrown earlier leaves it uncommitted.
    Db::Transaction tr(main);
    QSqlQuery found = main.prepare(u"UPDATE Book SET tenkenF = 1 WHERE BOOK_ID = ?"_s);
    for (int i = 0; nextScan(); ++i) {
        // Progress is shown every 100 records: for 250 records, the bar takes 0, 100 and 200.
        if (i % 100 == 0)
            ProgressBar1->setValue(i);
        const QVariant v = chkTBL.value(0);
        // The number is trimmed before parsing, so " 123 " marks copy 123 and, if that copy is
        // absent, is listed as "123".
        const QString number = v.toString().trimmed();
        bool ok = false;
        const qint64 id = number.toLongLong(&ok);
        if (v.isNull() || !ok)
            continue; // no book number: counted in neither total
        try {
            Db::execPrepared(found, {id});
        } catch (const Db::Error &e) {
            // Only errors that end the operation stop the load. Any other failed update skips its
            // record, which then counts in neither total.
            if (e.endsOperation())
                throw;
            continue;
        }
        // If no row changed, no copy has this number, so it counts as missing and is listed. A
        // number scanned twice matches twice and counts twice as found.
        if (found.numRowsAffected() > 0) {
            ++r.found;
        } else {
            ++r.missing;
            r.list += number + u'\n';
        }
    }
    tr.commit();
    return r;
}

void TFBOOK_Check::Button20Click()
{
    // ChkQry is closed before any flag changes.
    ChkQry->close();
    const QString file = Dialogs::instance().openFile(this, u"点検データの読み込み"_s, u"ChkData.db3"_s, kScanFilter);
    if (!file.isEmpty()) {
        // Once a file is chosen, the guard empties the bar and closes the scan connection on every
        // exit, including a throw from LoadScan.
        const auto done = qScopeGuard([this] {
            ProgressBar1->setValue(0);
            DM->FDConnection1.close();
        });
        const ScanResult r = LoadScan(file);
        FBook_chkOut->Memo1->setPlainText(r.list);
        FBook_chkOut->Label1->setText(u"読込したレコード数　　："_s + QString::number(r.rows));
        FBook_chkOut->Label2->setText(u"チェック出来た図書数　："_s + QString::number(r.found));
        FBook_chkOut->Label3->setText(u"登録されていない図書数："_s + QString::number(r.missing));
        execModal(FBook_chkOut);
    }
    // This runs whether or not a file was chosen, but it is skipped when LoadScan throws, because
    // the exception leaves the method.
    if (DM->BOOK->isActive()) {
        DM->BOOK->refresh();
        DM->BOOK->first();
    }
    listSelection();
}

// ---- processing marks ---------------------------------------------------------------------

void TFBOOK_Check::RadioGroup3Click()
{
    // Mode 1 is deleting; any other value, including none chosen, shows the discard choices.
    const bool discard = itemIndex(RadioGroup3) != 1;
    RadioGroup6->setVisible(discard);
    RadioGroup2->setVisible(!discard);
}

void TFBOOK_Check::MarkClick()
{
    if (itemIndex(RadioGroup3) == 1)
        mark(1, itemIndex(RadioGroup2));
    else
        mark(0, itemIndex(RadioGroup6));
}

void TFBOOK_Check::mark(int mode, int item)
{
    // Discard choices: 0 on loan, 1 unchecked. Delete choices: 0 on loan, 1 discarded, 2
    // unchecked. The item is the radio id within the shown group.
    static const Marking *const discard[] = {&kOnLoan, &kUnchecked};
    static const Marking *const remove[] = {&kOnLoan, &kDiscarded, &kUnchecked};
    if (item < 0)
        return;
    const Marking &m = mode == 0 ? *discard[item] : *remove[item];
    // ChkQry3 is closed while the flags are rewritten, then reopened on the new marks.
    ChkQry3->close();
    Db::Connection &c = DM->FDConnectionMain;
    Db::Transaction tr(c);
    // Every copy's mark is cleared first, so only copies of the current choice stay marked; both
    // updates share one transaction.
    c.exec(u"Update Book Set sakujoF = 0  ;"_s);
    c.exec(m.mark);
    tr.commit();
    // The list shows the copies that the choice's condition selects, and unchecking one there
    // spares it from 実行.
    ChkQry3->setFilter(m.list);
    ChkQry3->open();
    Label47->setText(QString::number(ChkQry3->recordCount()) + u"冊"_s);
}

void TFBOOK_Check::Button7Click()
{
    const bool discard = itemIndex(RadioGroup3) != 1;
    QGroupBox *group = discard ? RadioGroup6 : RadioGroup2;
    // Nothing happens until a marking choice of the shown mode is made.
    if (itemIndex(group) < 0)
        return;
    if (!Dialogs::instance().confirm(this, u"処理対象マークがついたデータを実行します。"_s))
        return;
    Db::Connection &c = DM->FDConnectionMain;
    Db::Transaction tr(c);
    // Grid edits not yet posted are written inside the same transaction, so copies unchecked there
    // are left out.
    if (ChkQry3->isActive())
        ChkQry3->post();
    ChkQry3->close();
    // Only the copies still marked are discarded (haikiF=1) or deleted.
    c.exec(discard ? u"UPDATE Book Set haikiF=1 where sakujoF"_s : u"DELETE From Book where sakujoF"_s);
    tr.commit();
    // The choice is cleared and the form's count is updated; the marking list stays closed until a
    // choice is made again.
    clearItem(group);
    form()->updateCount();
}

// ---- the printed list ---------------------------------------------------------------------

void LayoutStockReport(Report::ReportDocument &doc, DataSet &rows, bool onLoan, const QString &title,
                       const QString &libraryName, const QDate &printed)
{
    using namespace Report;
    // A printed column: its heading, the field it reads, its width and whether its text is
    // centred.
    struct Column
    {
        QString heading;
        QString field;
        double width;
        bool centred = false;
    };
    // Both column sets add up to a width of 170: 15+60+20+15+40+20 on loan and 15+50+70+15+20 in
    // stock.
    const QVector<Column> columns =
        onLoan ? QVector<Column>{{u"図書番号"_s, u"BOOK_ID"_s, 15},     {u"図　　　書"_s, u"syomei2"_s, 60},
                                 {u"保管場所"_s, u"HKN"_s, 20},         {u"番　号"_s, u"Seito_No"_s, 15, true},
                                 {u"氏　　名"_s, u"NAME"_s, 40},        {u"返却予定日"_s, u"henkyakuyotei"_s, 20}}
               : QVector<Column>{{u"図書番号"_s, u"BOOK_ID"_s, 15}, {u"図　　　書"_s, u"syomei1"_s, 50},
                                 {u"図　　　書"_s, u"syomei2"_s, 70}, {u"請求記号"_s, u"seikyu"_s, 15},
                                 {u"保管場所"_s, u"HKN"_s, 20}};
    // The height of the column header and of each detail row.
    constexpr double kRow = 5;

    doc.page() = PageSetup::a4().withMargins(20, 10, 19, 10);
    doc.setName(title);
    // A header 15 high: the title centred in 14-point bold across the full width, with the library
    // name on the left and the print date on the right in 9-point on the line below.
    doc.setPageHeader(15, [title, libraryName, printed](Band &b) {
        b.text(QRectF(0, 0, b.width(), 8), title, Style().withFont(font(u"メイリオ"_s, 14, true)).withAlign(Qt::AlignCenter));
        const Style small = Style().withFont(font(u"メイリオ"_s, 9));
        b.text(QRectF(0, 9, b.width() / 2, 5), libraryName, Style(small).withAlign(Qt::AlignLeft | Qt::AlignVCenter));
        b.text(QRectF(b.width() / 2, 9, b.width() / 2, 5), printed.toString(u"yyyy/MM/dd"_s),
               Style(small).withAlign(Qt::AlignRight | Qt::AlignVCenter));
    });
    // The columns are laid side by side: x advances by each width, so the last column ends at 170.
    doc.setColumnHeader(kRow, [columns](Band &b) {
        double x = 0;
        for (const Column &c : columns) {
            b.text(QRectF(x, 0, c.width, kRow), c.heading, Style().withFrame().withAlign(Qt::AlignCenter));
            x += c.width;
        }
    });
    // The detail reads the current row of rows by field name. rows is captured by reference and is
    // used only during the layout call below.
    doc.setDetail(kRow, [&rows, columns](Band &b) {
        double x = 0;
        for (const Column &c : columns) {
            const Style s = Style()
                                .withFrame()
                                .withAlign((c.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter)
                                .growing();
            b.text(QRectF(x, 0, c.width, kRow), rows.fieldByName(c.field).asString(), s);
            x += c.width;
        }
    });
    // A line closes the list under the last row.
    doc.setSummary(2, [](Band &b) { b.line(QPointF(0, 0), QPointF(b.width(), 0)); });
    doc.setPageFooter(6, [](Band &b) {
        // Both texts share one rectangle: "n of total" is centred, and the page number alone sits
        // at the right.
        b.pageText(QRectF(0, 1, b.width(), 5), u"[PAGE#] of [TOTALPAGES#]"_s, Style().withAlign(Qt::AlignCenter));
        b.pageText(QRectF(0, 1, b.width(), 5), u"[PAGE#]"_s, Style().withAlign(Qt::AlignRight | Qt::AlignVCenter));
    });
    doc.layout(rowsOf(rows));
}
