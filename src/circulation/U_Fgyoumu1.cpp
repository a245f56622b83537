#include "circulation/U_Fgyoumu1.h"

#include "circulation/U_Fgyoumu1_Reserve.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_SetRenge1.h"
#include "circulation/U_kakunin.h"
#include "core/Manuals.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/FieldFocus.h"
#include "platform/ScreenFit.h"
#include "platform/GridFilterRow.h"
#include "platform/HeldScans.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "platform/ScanReader.h"
#include "ui_U_Fgyoumu1.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QSqlQuery>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

const QString kNotRegistered = u"この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"_s;
const QString kNewBook = u"この本は新刊図書ですので、まだ貸出が出来ません。"_s;
const QString kNotForLoan = u"この本は「貸出禁止図書」です。"_s;
const QString kDiscarded = u"この本は「廃棄図書」です。"_s;
const QString kOnLoan = u"この本は現在、貸出中です。"_s;
const QString kListed = u"既に選択しています。"_s;
const QString kLendFailed = u"貸出処理が正常に出来なかったので、もう一度実行してください。"_s;
const QColor kLendColour(128, 255, 128);
const QString kReturnFailed = u"返却処理が正常に出来ませんでした。もう一度実行してください。"_s;
const QString kBusy = u"現在、他の場所で貸出処理をしていますので、お待ちください。"_s;
const QString kLoansNotShown = u"未返図書の一覧を表示出来ませんでした。"_s;
const QString kQueueNotShown = u"予約者の一覧を表示出来ませんでした。"_s;
const QString kNoUser = u"利用者がいないので、この処理は出来ません。"_s;
const QString kUncertain = u"読み取ったコードの直前にキーが押されたため、そのキーがコードの一部かどうか分からず、"
                           "処理しませんでした。もう一度読み取ってください。\n\n押されたキー：%1\n読み取ったコード：%2"_s;

// A click on a choice taken into the queue of codes: the button's name after this mark.
const QChar kClickMark(0x1c);
bool isClickMark(const QString &entry) { return entry.startsWith(kClickMark); }
// A click on a choice, or a click under a box kept in its place among the codes.
bool isClickEntry(const QString &entry) { return isClickMark(entry) || ScanKeeper::isClick(entry); }

// The user field shows what is typed in capitals, as the control barcodes are.
class UpperCase : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

QString failureText(const Db::Error &e) { return CounterFailureText(e, kBusy); }

QButtonGroup *choice(QObject *owner, const QList<QAbstractButton *> &buttons)
{
    auto *g = new QButtonGroup(owner);
    for (int i = 0; i < buttons.size(); ++i)
        g->addButton(buttons.at(i), i);
    return g;
}

// A stored choice: an empty value counts as the first item.
void setChoice(QButtonGroup *g, const QVariant &stored)
{
    if (QAbstractButton *b = g->button(stored.toInt()))
        b->setChecked(true);
}

bool isEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Tells the counter, from its event loop, that a window opened over it has gone (hidden or deleted).
class GoneWatcher : public QObject
{
public:
    GoneWatcher(QWidget *window, QObject *context, std::function<void()> gone)
        : QObject(window), m_context(context), m_gone(std::move(gone))
    {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, context, [this] { goneNow(); });
    }
    bool gone() const { return m_wentAway; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            goneNow();
        return false;
    }

private:
    void goneNow()
    {
        if (std::exchange(m_wentAway, true) || !m_context)
            return;
        QTimer::singleShot(0, m_context, m_gone);
    }
    QPointer<QObject> m_context;
    std::function<void()> m_gone;
    bool m_wentAway = false;
};

namespace {

// A key of a number or code (a printable character, no shortcut modifier), or the counter's F1 and F2.
bool isScannerKey(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *k = static_cast<QKeyEvent *>(event);
    const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    return isScannerText(k) || (plain && (k->key() == Qt::Key_F1 || k->key() == Qt::Key_F2));
}

} // namespace

// ---- lending rules --------------------------------------------------------------------------

// Another PC's lock (or a conflict inside this program): worth waiting for, and said in the
// counter's words.
bool CounterBusy(const Db::Error &e)
{
    const int primary = e.code() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString CounterFailureText(const Db::Error &e, const QString &busyText)
{
    if (e.readOnly())
        return e.message();
    return CounterBusy(e) ? busyText : Db::userMessage(e);
}

QString CounterIsbn(const QString &stored) { return stored.size() == 13 ? stored.left(ISBNLength) : stored; }

std::optional<CounterBook> FindCounterBook(const QString &number)
{
    bool ok = false;
    const qint64 id = number.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    QSqlQuery q = DM->FDConnectionMain.exec(
        u"SELECT BOOK_ID, ISBN, tourokubi, kintaiF, haikiF, kashidashiF, syomei2 FROM Book WHERE BOOK_ID = ?"_s, {id});
    if (!Db::next(q))
        return std::nullopt;
    CounterBook b;
    b.id = q.value(0).toLongLong();
    b.isbn = CounterIsbn(q.value(1).toString());
    b.tourokubi = Db::parseDateTime(q.value(2));
    b.kintaiF = q.value(3).toInt() != 0;
    b.haikiF = q.value(4).toInt() != 0;
    b.kashidashiF = q.value(5).toInt() != 0;
    b.syomei2 = q.value(6).toString();
    return b;
}

bool LoanLimitReached(bool groupLending, int onLoan, int limit, const QString &scanned)
{
    return !groupLending && onLoan >= limit && scanned != u"ACTION"_s && scanned != u"CANCEL"_s;
}

bool WithinEmbargo(int embargoDays, const QDate &today, const QDateTime &registered)
{
    if (!registered.isValid())
        return false;
    // Days as a fraction: a registration with a time of day counts the part of its day too.
    const double days = registered.msecsTo(today.startOfDay()) / 86400000.0;
    return embargoDays > days;
}

QString LendRefusal(const CounterBook &book, int embargoDays, const QDate &today, bool alreadyListed)
{
    if (WithinEmbargo(embargoDays, today, book.tourokubi))
        return kNewBook;
    if (book.kintaiF)
        return kNotForLoan;
    if (book.haikiF)
        return kDiscarded;
    if (book.kashidashiF)
        return kOnLoan;
    if (alreadyListed)
        return kListed;
    return {};
}

bool ReservedForAnother(qint64 bookId, const QString &isbn, const QString &user)
{
    DataSet *q = DM->YoyakuFindQry;
    DM->OpenYoyakuFind(bookId, isbn);
    const bool another = !q->isEmpty() && q->fieldByName(u"Name_ID"_s).asString() != user;
    q->close();
    return another;
}

std::optional<ScannedUser> UserCardAmongBooks(const QString &scanned)
{
    const QString user = UserScanNumber(scanned);
    if (user.size() != 5 && user.size() != 6)
        return std::nullopt;
    const QString book = CounterBookNumber(scanned);
    if (!book.isEmpty() && FindCounterBook(book))
        return std::nullopt;
    return FindUser(user);
}

bool BookAmongUserCards(const QString &scanned)
{
    const QString user = UserScanNumber(scanned);
    if (user.isEmpty() || user.size() == 5 || user.size() == 6)
        return false;
    const QString book = CounterBookNumber(scanned);
    return !book.isEmpty() && FindCounterBook(book).has_value();
}

MissingCopy::MissingCopy() : Db::Error(u"図書データが見つからないので貸出処理が出来ません。"_s) {}

QVector<RefusedCopy> LendBooks(const ScannedUser &user, const QVector<qint64> &books, const QDate &loanDate,
                              const QDate &dueDate)
{
    Db::Connection &c = DM->FDConnectionMain;
    QVector<RefusedCopy> refused;
    // One transaction, one commit: the mark of Reg meets another PC's lock before anything else.
    Db::Transaction tr(c);
    c.execKept(u"UPDATE reg SET A1='A' WHERE ID=1"_s);
    for (const qint64 id : books) {
        // Tested again under the write lock: another PC may have lent the copy since it was listed.
        QSqlQuery &book = c.execKept(u"SELECT ISBN, kintaiF, haikiF,"
                                     " EXISTS(SELECT 1 FROM kashibo WHERE BOOK_ID = Book.BOOK_ID AND kashiFlg = '1')"
                                     " FROM Book WHERE BOOK_ID = ?"_s,
                                     {id});
        if (!Db::next(book))
            throw MissingCopy();
        const QString isbn = CounterIsbn(book.value(0).toString());
        const QString refusal = book.value(1).toInt() != 0 ? kNotForLoan
            : book.value(2).toInt() != 0                   ? kDiscarded
            : book.value(3).toInt() != 0                   ? kOnLoan
                                                           : QString();
        book.finish();
        if (!refusal.isEmpty()) {
            refused.append({id, refusal});
            continue;
        }

        c.execKept(u"INSERT INTO kashibo(Book_ID, name_ID, seitoNo, henkyakuyotei, kashidashibi, kashiFlg, ISBN_ID)"
                   " Values(?, ?, ?, ?, ?, ?, ?)"_s,
                   {id, user.nameId, user.seitoNo, dueDate, loanDate, u"1"_s, isbn});
        c.execKept(u"Update Book Set kashidashiF = 1 Where Book_ID=?"_s, {id});
        // A user imported without a count has none yet: it counts as 0.
        c.execKept(u"Update Name Set mihenkyakuSU = ifnull(mihenkyakuSU, 0) + 1 Where Name_ID=?"_s, {user.nameId});
        c.execKept(u"Delete From yoyaku Where (Book_ID=? or (ISBN_ID is Not Null and ISBN_ID<>'' and ISBN_ID=?))"
                   " and Name_ID=?"_s,
                   {id, isbn, user.nameId});
        if (!isbn.isEmpty()) {
            QSqlQuery &reserved = c.execKept(u"SELECT count(*) FROM Book WHERE ISBN = ? AND yoyakuF = 1"_s, {isbn});
            const bool lastReserved = Db::next(reserved) && reserved.value(0).toInt() == 1;
            reserved.finish();
            if (lastReserved)
                c.execKept(u"UPDATE Book SET yoyakuF=0 WHERE ISBN = ?"_s, {isbn});
        } else {
            c.execKept(u"UPDATE book SET yoyakuF=0 WHERE book_ID=?"_s, {id});
        }
        c.execKept(u"UPDATE Book SET yoyakuF = 1 WHERE Book_ID = ? AND (SELECT COUNT(*) FROM yoyaku WHERE Book_ID = ?) > 0"_s,
                   {id, id});
        c.execKept(u"UPDATE Book SET yoyakuF = 0 WHERE Book_ID = ? AND (SELECT COUNT(*) FROM yoyaku WHERE Book_ID = ?) <= 0"_s,
                   {id, id});
    }
    tr.commit();
    return refused;
}

// ---- the form ---------------------------------------------------------------------------------

TFgyoumu1::TFgyoumu1(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFgyoumu1>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    PageControl1 = ui->PageControl1;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Edit3 = ui->Edit3;
    Edit6 = ui->Edit6;
    Edit4 = ui->Edit4;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button6 = ui->Button6;
    Button7 = ui->Button7;
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    DBGrid1 = ui->DBGrid1;
    DBGrid3 = ui->DBGrid3;
    Edit5 = ui->Edit5;
    Edit20 = ui->Edit20;
    Label31 = ui->Label31;
    Edit2 = ui->Edit2;
    Edit19 = ui->Edit19;
    Edit9 = ui->Edit9;
    Edit16 = ui->Edit16;
    Edit17 = ui->Edit17;
    Edit18 = ui->Edit18;
    Edit21 = ui->Edit21;
    Edit22 = ui->Edit22;
    DBGrid4 = ui->DBGrid4;
    Edit11 = ui->Edit11;
    Edit15 = ui->Edit15;
    Edit8 = ui->Edit8;
    Edit10 = ui->Edit10;
    DBEdit1 = ui->DBEdit1;
    DBGrid5 = ui->DBGrid5;
    Edit12 = ui->Edit12;
    Edit14 = ui->Edit14;
    Button5 = ui->Button5;
    Button10 = ui->Button10;
    Button11 = ui->Button11;
    XDBGrid1 = ui->XDBGrid1;

    m_count = choice(this, {ui->RadioGroup1_0, ui->RadioGroup1_1});
    m_returnMode = choice(this, {ui->RadioGroup2_0, ui->RadioGroup2_1});
    m_statusSearch = choice(this, {ui->RadioGroup3_0, ui->RadioGroup3_1, ui->RadioGroup3_2});
    m_lendConfirm = choice(this, {ui->RadioGroup6_0, ui->RadioGroup6_1});
    m_returnConfirm = choice(this, {ui->RadioGroup7_0, ui->RadioGroup7_1});
    m_windowMode = choice(this, {ui->RadioGroup9_0, ui->RadioGroup9_1});
    Button4->hide();

    Edit3->setValidator(new UpperCase(Edit3));
    for (QLineEdit *e : {Edit3, Edit4, Edit5, Edit20, Edit11, Edit8, Edit12, Edit14}) {
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        // A click or a box in the middle of a code leaves its first keys for its last ones.
        KeepTypedCode(e);
    }

    // Each window lists its copies in a temporary table of its own on the local connection: a
    // second window, or a second program started from the same folder, neither sees nor empties it.
    static int windows = 0;
    m_pendingTable = u"WK01_"_s + QString::number(++windows);
    WKT01 = new DataSet(&DM->FDConnectionHM, m_pendingTable, this);
    WKT01->setObjectName(u"WKT01"_s);
    {
        FieldDef id;
        id.name = u"BOOK_ID"_s;
        id.type = FieldType::Integer;
        id.key = true;
        id.label = u"図書番号"_s;
        WKT01->setFieldDefs({id});
        WKT01->addField(u"syomei"_s, FieldType::String, 30, u"書名"_s);
    }
    WKT01->setIndexFieldNames(u"BOOK_ID"_s);
    Query2 = new DataSet(&DM->FDConnectionMain, {}, this);
    Query2->setObjectName(u"Query2"_s);
    Query2->addField(u"book_ID"_s, FieldType::Integer, 0, u"登録番号"_s);
    Query2->addField(u"syomei2"_s, FieldType::String, 60, u"書　　名"_s);
    Query2->addField(u"henkyakuyotei"_s, FieldType::DateTime, 0, u"返却予定日"_s);
    yoyakuQry = new DataSet(&DM->FDConnectionMain, {}, this);
    yoyakuQry->setObjectName(u"yoyakuQry"_s);
    DefineReservationList(*yoyakuQry);
    yoyakuQry->setCalcFields(&TFgyoumu1::yoyakuQryCalcFields);
    DBGrid5->setDataSet(yoyakuQry);
    DBGrid5->setColumns({u"yoyakuDTime"_s, u"利用者番号"_s, u"Memo"_s});
    DBGrid5->setFooterCount(u"yoyakuDTime"_s);
    DBGrid5->setColumnWidth(0, 150);
    XDBGrid1->setDataSet(yoyakuQry);
    XDBGrid1->setColumns({u"Book_ID"_s, u"syomei2"_s, u"kashiFlg"_s, u"henkyakuyotei"_s, u"Name_ID"_s, u"Name"_s,
                          u"yoyakuDTime"_s, u"Memo"_s});
    XDBGrid1->setSortable(true);
    XDBGrid1->setFooterCount(u"Book_ID"_s);
    XDBGrid1->setColumnWidth(1, 250);
    XDBGrid1->setColumnWidth(6, 150);
    filterRow = new GridFilterRow(XDBGrid1, ui->TabSheet4);
    ui->TabSheet4Layout->insertWidget(ui->TabSheet4Layout->indexOf(XDBGrid1), filterRow);
    for (DataGrid *g : {DBGrid5, XDBGrid1}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->horizontalHeader()->setStretchLastSection(true);
    }
    setStatusSearch(-1);
    kashidashiQry = new DataSet(&DM->FDConnectionMain, {}, this);
    kashidashiQry->setObjectName(u"kashidashiQry"_s);
    DefineDailyReportRows(*kashidashiQry);

    for (DataGrid *g : {DBGrid1, DBGrid3, DBGrid4}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setFocusPolicy(Qt::NoFocus);
    }
    DBGrid1->setDataSet(WKT01);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    for (DataGrid *g : {DBGrid3, DBGrid4}) {
        g->setDataSet(Query2);
        g->setColumnWidth(1, 300);
    }

    connect(Button1, &QPushButton::clicked, this, [this] { atCounter(Edit4, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { atCounter(Edit4, [this] { Button2Click(); }); });
    connect(Button7, &QPushButton::clicked, this, [this] { atCounter(Edit3, [this] { Button7Click(); }); });
    connect(m_lendConfirm, &QButtonGroup::idClicked, this, [this] { guarded([this] { RadioGroup6Click(); }); });
    connect(m_returnMode, &QButtonGroup::idClicked, this, &TFgyoumu1::RadioGroup2Click);
    connect(m_statusSearch, &QButtonGroup::idClicked, this,
            [this](int i) { guarded([this, i] { RadioGroup3Click(i); }); });
    connect(yoyakuQry, &DataSet::afterScroll, this, &TFgyoumu1::showMemo);
    connect(yoyakuQry, &DataSet::stateChanged, this, &TFgyoumu1::showMemo);
    connect(DBGrid5, &DataGrid::enterPressed, this, [this] { guarded([this] { DBGrid5KeyPress(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { Button5Click(); }); });
    connect(Button10, &QPushButton::clicked, this, [this] { guarded([this] { Button10Click(); }); });
    connect(Button11, &QPushButton::clicked, this, [this] { guarded([this] { Button11Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { guarded([this] { Button6Click(); }); });
    // The click took the focus from the field the scanner fills: it goes back there.
    connect(m_windowMode, &QButtonGroup::idClicked, this, [this] {
        RadioGroup9Click();
        guarded([this] { focusScanField(); });
    });
    connect(ui->Panel12, &QPushButton::clicked, this, &TFgyoumu1::Panel12Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // A fault told over the counter keeps the codes scanned into it for the counter to run.
    setScanDesk(this, [this](const QStringList &codes) { holdScans(codes); });
    // Every key typed in the window, its boxes' included, is read here first: a scanner's codes
    // come to scannedCode, the librarian's keys go on where they were typed.
    m_reader = new ScanReader(this, [this](const QString &code, QWidget *landedIn, bool endedByEnter,
                                           const QString &typedJustBefore) {
        scannedCode(code, landedIn, endedByEnter, typedJustBefore);
    });
    connect(m_reader, &ScanReader::settled, this, &TFgyoumu1::scheduleHeldScans, Qt::QueuedConnection);
    m_waitingNote = new QLabel(this);
    m_waitingNote->setObjectName(u"HeldCodesNote"_s);
    QFont bold = m_waitingNote->font();
    bold.setBold(true);
    m_waitingNote->setFont(bold);
    m_waitingNote->hide();
    ui->mainLayout->addWidget(m_waitingNote);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (m_pageBySelf)
            return;
        if ((codesWait() || m_reader->holdsKeys()) && !m_clickReplayed) {
            // The codes waiting, or coming in, were scanned for the tab shown: they run there first.
            m_pageAfterScans = i;
            selectPage(m_page);
            return;
        }
        m_page = i;
        guarded([this, i] { PageControl1Change(i); });
    });
    for (QLineEdit *e : {Edit3, Edit6, Edit4, Edit5, Edit20, Edit11, Edit15, Edit8, Edit10, DBEdit1, Edit12, Edit14})
        e->installEventFilter(this);
    // Controls that take no text: a number typed by hand while one of them has the keyboard (after
    // a click on it) goes to the scan field of the tab shown, and Enter on a button presses it.
    for (QWidget *w : findChildren<QAbstractButton *>())
        w->installEventFilter(this);
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->isReadOnly())
            e->installEventFilter(this);
    PageControl1->tabBar()->installEventFilter(this);
    for (DataGrid *g : {DBGrid5, XDBGrid1})
        g->installEventFilter(this);
}

TFgyoumu1::~TFgyoumu1()
{
    // Codes kept and not run by now (the program ends with the counter up): told, not dropped.
    tellDropped();
    WKT01->close();
    if (!DM || !DM->FDConnectionHM.isOpen())
        return;
    try {
        DM->FDConnectionHM.exec(u"DROP TABLE IF EXISTS temp."_s + Db::quoteIdent(m_pendingTable));
    } catch (const Db::Error &) {
        // Gone with the connection in any case.
    }
}

bool TFgyoumu1::groupLending() const { return m_count->checkedId() == 1; }

void TFgyoumu1::setGroupLending(bool on) { m_count->button(on ? 1 : 0)->setChecked(true); }

bool TFgyoumu1::confirmLending() const { return m_lendConfirm->checkedId() != 1; }

void TFgyoumu1::setConfirmLending(bool on) { m_lendConfirm->button(on ? 0 : 1)->setChecked(true); }

ReturnMode TFgyoumu1::returnMode() const
{
    return m_returnMode->checkedId() == 1 ? ReturnMode::Cancel : ReturnMode::Return;
}

void TFgyoumu1::setReturnMode(ReturnMode mode)
{
    m_returnMode->button(mode == ReturnMode::Cancel ? 1 : 0)->setChecked(true);
}

bool TFgyoumu1::confirmReturn() const { return m_returnConfirm->checkedId() != 1; }

void TFgyoumu1::setConfirmReturn(bool on) { m_returnConfirm->button(on ? 0 : 1)->setChecked(true); }

// Every box of the counter keeps what is scanned while it is up: the librarian closes it on
// purpose, and the codes run afterwards.
void TFgyoumu1::message(const QString &text)
{
    // The box counts the codes still to come, not those it tells itself.
    setProperty(ScanKeeper::kWaitingProperty, heldCodeCount());
    setProperty(ScanKeeper::kRunnableProperty, currentScanField() != nullptr);
    holdScans(Dialogs::instance().messageHoldingScans(this, Dialogs::Kind::Information, text));
}

// On a main file that may only be read a lend or return can never be written: the scan that
// would start one is refused at once, naming the file.
bool TFgyoumu1::refusedReadOnly(QLineEdit *field)
{
    if (!DM->FDConnectionMain.readOnly())
        return false;
    message(DM->FDConnectionMain.readOnlyMessage());
    field->clear();
    return true;
}

// The confirmation of a lend or a return. Scans typed while it was open wait until the command
// that showed it has ended: they are then the next scans.
void TFgyoumu1::confirmDone(const QString &text, const QColor &background)
{
    kakunin->SetMessage(text, background);
    execInWindow(this, kakunin);
    holdScans(kakunin->takeTypedScans());
}

// The field whose command a scan's Enter in watched runs (the user field for the name shown
// beside it, ...); none for a field that takes no scans.
QLineEdit *TFgyoumu1::scanFieldOf(QObject *watched) const
{
    if (watched == Edit3 || watched == Edit6)
        return Edit3;
    if (watched == Edit11 || watched == Edit15 || watched == Edit10)
        return Edit11;
    for (QLineEdit *e : {Edit4, Edit5, Edit20, Edit8, Edit12, Edit14})
        if (watched == e)
            return e;
    return nullptr;
}

void TFgyoumu1::runScan(QLineEdit *field)
{
    const std::pair<QLineEdit *, void (TFgyoumu1::*)()> commands[] = {
        {Edit3, &TFgyoumu1::Edit3KeyPress},   {Edit4, &TFgyoumu1::Edit4KeyPress},
        {Edit5, &TFgyoumu1::Edit5KeyPress},   {Edit20, &TFgyoumu1::Edit20KeyPress},
        {Edit11, &TFgyoumu1::Edit11KeyPress}, {Edit8, &TFgyoumu1::Edit8KeyPress},
        {Edit12, &TFgyoumu1::Edit12KeyPress}, {Edit14, &TFgyoumu1::Edit14KeyPress},
    };
    for (const auto &[f, command] : commands)
        if (f == field) {
            atCounter(field, [this, command = command] { (this->*command)(); });
            return;
        }
}

void TFgyoumu1::holdScans(const QStringList &codes)
{
    for (const QString &code : codes) {
        // F1 and F2 pressed in a box are the lend and cancel commands, as their control barcodes.
        if (code == ScanKeeper::keyCode(Qt::Key_F1))
            m_heldScans << u"ACTION"_s;
        else if (code == ScanKeeper::keyCode(Qt::Key_F2))
            m_heldScans << u"CANCEL"_s;
        else if (ScanKeeper::isUnended(code))
            m_unended += code.mid(1); // typed by hand into the box: for the field once it has gone
        else if (!ScanKeeper::isKeyCode(code)) // the desk's other function keys do nothing
            m_heldScans << code;
    }
    scheduleHeldScans();
}

// Held codes run from the event loop, one at a time, never inside the call of the box that
// kept them: a pile of returns does not nest a box per copy.
void TFgyoumu1::scheduleHeldScans()
{
    // A box raised meanwhile counts the codes still to come in its note, and promises to run
    // them only where a field can take them.
    setProperty(ScanKeeper::kWaitingProperty, heldCodeCount());
    setProperty(ScanKeeper::kRunnableProperty, currentScanField() != nullptr);
    showWaiting();
    // Nothing runs while a box is up in the window, whoever raised it, or a window opened over it:
    // its answer comes first.
    if (m_heldScanQueued || m_commandDepth > 0 || boxInWindow(this) || windowUp())
        return;
    if (m_heldScans.isEmpty() && m_unended.isEmpty()) {
        m_scanSinceTyping = false;
        // A tab change or a close waits for a code still coming in too.
        if (!m_reader->holdsKeys())
            afterHeldScans();
        return;
    }
    m_heldScanQueued = true;
    QMetaObject::invokeMethod(this, &TFgyoumu1::runHeldScan, Qt::QueuedConnection);
}

// What was asked for while codes waited, now that they have run.
void TFgyoumu1::afterHeldScans()
{
    if (m_closeAfterScans) {
        const int r = *std::exchange(m_closeAfterScans, std::nullopt);
        m_pageAfterScans = -1;
        done(r);
        return;
    }
    if (m_pageAfterScans >= 0) {
        const int page = std::exchange(m_pageAfterScans, -1);
        selectPage(page);
        guarded([this, page] { PageControl1Change(page); });
    }
}

// The next held code, typed into the field the counter has made ready for the next scan and run
// there, so that it meets every test and message a scan into the field meets.
void TFgyoumu1::runHeldScan()
{
    m_heldScanQueued = false;
    if (m_commandDepth > 0 || boxInWindow(this) || windowUp())
        return;
    if (!isVisible()) {
        tellDropped();
        return;
    }
    // Closing the counter or changing the tab, asked while codes waited, ends the wait for a code
    // typed by hand: the codes scanned whole run, the typed keys stay for the librarian.
    const bool leaving = m_closeAfterScans || m_pageAfterScans >= 0;
    QLineEdit *typing = currentScanField();
    if (!m_unended.isEmpty() && (m_heldScans.isEmpty() || !leaving)) {
        // Keys typed by hand into a box: they go into the field, where the librarian sees them and
        // ends or deletes them.
        if (typing) {
            m_focusBySelf = true;
            typing->setFocus();
            m_focusBySelf = false;
            typing->insert(std::exchange(m_unended, {}));
        } else {
            m_heldScans << std::exchange(m_unended, {});
        }
    }
    if (m_heldScans.isEmpty()) {
        scheduleHeldScans();
        return;
    }
    if (isClickMark(m_heldScans.constFirst())) {
        // The librarian's click, in its place after the codes scanned before it.
        if (auto *b = findChild<QAbstractButton *>(m_heldScans.takeFirst().mid(1)))
            guarded([b] { b->click(); });
        scheduleHeldScans();
        return;
    }
    if (ScanKeeper::isClick(m_heldScans.constFirst())) {
        // A click under a box, done as the librarian's own, after the codes scanned before it.
        const QPoint at = ScanKeeper::clickPoint(m_heldScans.takeFirst());
        // What it presses guards its own work; a tab or choice it picks applies to the codes after it.
        m_clickReplayed = true;
        clickAsTheLibrarian(this, at);
        m_clickReplayed = false;
        scheduleHeldScans();
        return;
    }
    if (ScanKeeper::isUncertain(m_heldScans.constFirst())) {
        // Neither the code nor the keys before it are run: the librarian scans again.
        const auto [typed, code] = ScanKeeper::uncertainParts(m_heldScans.takeFirst());
        message(kUncertain.arg(typed, code));
        scheduleHeldScans();
        return;
    }
    if (HoldsUnendedCode(typing)) {
        if (!leaving && !m_scanSinceTyping) {
            // Half a number typed by hand stands in the field: no held code runs, so that no box it
            // raises takes the number's last keys. Its Enter queues it behind the held codes; a scan
            // coming meanwhile drops it, as a scan into the field does, and the codes run.
            m_heldScanQueued = true;
            QTimer::singleShot(50, this, &TFgyoumu1::runHeldScan);
            return;
        }
        if (leaving && !m_scanSinceTyping)
            m_unended = typing->text() + m_unended;
        typing->clear();
    }
    QLineEdit *field = fieldForCode();
    if (!field) {
        tellUnplaced();
        return;
    }
    // A code scanned whole: in the field as the scanner's, not as keys still to be ended.
    field->setText(m_heldScans.takeFirst());
    setProperty(ScanKeeper::kWaitingProperty, heldCodeCount());
    showWaiting();
    runScan(field);
    scheduleHeldScans();
}

// A scanner's code, read whole wherever its keys landed (a field, a button, a box, the name search
// or its list, the date range): it runs in the field the counter has ready for the next scan, after
// the codes before it and never while a box is up. What the librarian typed into the field is
// dropped, not joined to it. A code that keys typed by hand came just before is told, not run.
void TFgyoumu1::scannedCode(const QString &code, QWidget *landedIn, bool endedByEnter, const QString &typedJustBefore)
{
    const bool uncertain = !typedJustBefore.isEmpty();
    const QString entry = uncertain ? ScanKeeper::uncertain(typedJustBefore, code) : code;
    if (boxInWindow(this)) {
        handToDesk(this, {entry}, endedByEnter && !uncertain); // the box keeps it and says so
        return;
    }
    if (uncertain || m_commandDepth > 0 || m_heldScanQueued || !m_heldScans.isEmpty() || !m_unended.isEmpty()
        || !isVisible() || windowUp()) {
        m_heldScans << entry;
        m_scanSinceTyping = true;
        scheduleHeldScans();
        return;
    }
    if (auto *typed = qobject_cast<QLineEdit *>(landedIn);
        typed && typed->isVisible() && scanFieldOf(typed) == typed && focusWidget() != typed) {
        m_focusBySelf = true;
        typed->setFocus();
        m_focusBySelf = false;
    }
    QLineEdit *field = fieldForCode();
    if (!field) {
        // Told with the codes scanned with it, in one box.
        m_heldScans << code;
        scheduleHeldScans();
        return;
    }
    field->setText(code);
    runScan(field);
}

// The scan field a code runs in: the one with the keyboard, else the tab's, given the keyboard;
// none on a tab without one.
QLineEdit *TFgyoumu1::fieldForCode()
{
    auto *field = qobject_cast<QLineEdit *>(focusWidget());
    if (field && scanFieldOf(field) == field)
        return field;
    focusScanField();
    field = qobject_cast<QLineEdit *>(focusWidget());
    return field && scanFieldOf(field) == field ? field : nullptr;
}

// While codes wait, the counter says how many: none waits unseen. A message box says so itself; a
// window shown in the counter (a preview, the name search, the date range) does not, and the note
// stands over it.
void TFgyoumu1::showWaiting()
{
    const int count = m_windowKeeper ? m_windowKeeper->waiting() : heldCodeCount();
    m_waitingNote->setText(u"読み取ったコードが %1 件待っています。"_s.arg(count));
    const bool shown = count > 0 && (m_windowKeeper || !boxInWindow(this));
    m_waitingNote->setVisible(shown);
    if (shown && m_windowKeeper)
        m_waitingNote->raise();
}

// A window of its own opened over the counter (a file or print dialog, a question, a calendar)
// holds the keyboard: codes wait until it has gone, and run then.
bool TFgyoumu1::windowUp()
{
    QWidget *over = ScanReader::windowOver(this);
    if (!over)
        return false;
    if (!m_windowWatcher || m_windowWatcher->gone() || m_windowWatcher->parent() != over)
        m_windowWatcher = new GoneWatcher(over, this, [this] { scheduleHeldScans(); });
    return true;
}

// A tab without a scan field is shown: the codes up to the next click cannot run, and the
// librarian must know which copies or cards to scan again.
void TFgyoumu1::tellUnplaced()
{
    QStringList codes;
    while (!m_heldScans.isEmpty() && !isClickEntry(m_heldScans.constFirst())
           && !ScanKeeper::isUncertain(m_heldScans.constFirst())) {
        const QString code = m_heldScans.takeFirst();
        if (code != u"ACTION"_s && code != u"CANCEL"_s)
            codes << code;
    }
    if (!codes.isEmpty())
        message(u"読み取ったコードは、読み取る欄が表示されていないため処理しませんでした。"
                "もう一度読み取ってください。\n\n"_s + codes.join(u'\n'));
    scheduleHeldScans();
}

// The window is gone, or hidden, with codes kept: they are told, to be scanned again.
void TFgyoumu1::tellDropped()
{
    QStringList codes;
    for (const QString &code : std::exchange(m_heldScans, {}))
        if (!isClickEntry(code))
            codes << code;
    if (!m_unended.isEmpty())
        codes << std::exchange(m_unended, {});
    tellCodesNotRun(codes);
}

int TFgyoumu1::heldCodeCount() const
{
    return int(std::count_if(m_heldScans.cbegin(), m_heldScans.cend(), [](const QString &e) { return !isClickEntry(e); }));
}

// Codes scanned now wait behind others: codes held, a command running (a box of it up), or keys
// typed into a box waiting for the field.
bool TFgyoumu1::codesWait() const
{
    return !m_heldScans.isEmpty() || m_commandDepth > 0 || !m_unended.isEmpty() || boxInWindow(this);
}

// A click on a choice (返却 or 貸出取消, the count, the confirmations, the status search) while
// codes wait applies to the codes scanned after it: it takes its place in the queue.
bool TFgyoumu1::deferClick(QObject *watched, QEvent *event)
{
    auto *radio = qobject_cast<QRadioButton *>(watched);
    if (!radio || m_windowMode->id(radio) >= 0 || m_clickReplayed)
        return false; // a click under a box is done in its own place
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (radio != m_clickDeferred)
            return false;
        m_clickDeferred = nullptr;
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!codesWait() || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        m_clickDeferred = radio;
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (!codesWait() || (key != Qt::Key_Space && key != Qt::Key_Select))
            return false;
        break;
    }
    default:
        return false;
    }
    m_heldScans << kClickMark + radio->objectName();
    scheduleHeldScans();
    return true;
}

// ---- opening and closing ----------------------------------------------------------------------

void TFgyoumu1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        guarded([this] { FormShow(); });
    }
}

void TFgyoumu1::done(int r)
{
    if (m_commandDepth > 0 || boxInWindow(this)) {
        // A box is up in the window: it is answered first, and the codes kept run.
        m_closeAfterScans = r;
        return;
    }
    if (!m_heldScans.isEmpty() || !m_unended.isEmpty() || m_reader->holdsKeys()) {
        // Codes scanned before the close still run; the counter closes once they have.
        m_closeAfterScans = r;
        return;
    }
    if (!m_closed) {
        m_closed = true;
        guarded([this] { FormClose(); });
        if (!m_heldScans.isEmpty() || !m_unended.isEmpty()) {
            // Scanned into the box that said the settings could not be written: they run as it
            // said, then the counter closes (without trying the settings again).
            m_closeAfterScans = r;
            return;
        }
    }
    QDialog::done(r);
}

// Escape does not close the counter: a librarian would lose the books listed for lending. It
// closes by 閉じる or the window's close box.
void TFgyoumu1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && !e->modifiers()) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFgyoumu1::FormShow()
{
    selectPage(LendPage);
    m_embargoDays = DM->FDConnectionMain.scalar(u"SELECT N1 FROM Reg WHERE ID = 2"_s).toInt();

    DM->OpenRegist(50);
    DataSet *r = DM->RegistTB;
    r->edit();
    setChoice(m_lendConfirm, r->value(u"P2"_s));
    setChoice(m_returnConfirm, r->value(u"P3"_s));
    setChoice(m_windowMode, r->value(u"P4"_s));
    RadioGroup9Click();

    // The shared table stays in the file as it always was; the list itself is the window's own.
    DM->FDConnectionHM.exec(u"CREATE TABLE IF NOT EXISTS WK01(\nBOOK_ID INTEGER Primary key Not null,\nsyomei VARChar(30))"_s);

    DM->Head->close();
    DM->Head->open();
    const int period = DM->Head->value(u"PM1"_s).toInt();
    m_loanLimit = DM->Head->value(u"kashisuu"_s).toInt();
    DM->Head->close();
    const QDate today = Clock::today();
    DateEdit1->setDate(today);
    DateEdit2->setDate(today.addDays(period));

    ui->Label1->setText(u"利用者番号"_s);
    Button7->show();
    focusUserField();
}

void TFgyoumu1::FormClose()
{
    DataSet *r = DM->RegistTB;
    if (r->state() != DataSet::Edit) {
        DM->OpenRegist(50);
        r->edit();
    }
    r->setValue(u"P1"_s, 1);
    r->setValue(u"P2"_s, m_lendConfirm->checkedId());
    r->setValue(u"P3"_s, m_returnConfirm->checkedId());
    r->setValue(u"P4"_s, m_windowMode->checkedId());
    r->post();
    r->close();
    // After the settings: when they cannot be written, codes scanned into that box still run here.
    WKT01->close();
    Query2->close();
}

// ---- tabs -------------------------------------------------------------------------------------

void TFgyoumu1::selectPage(int index)
{
    m_pageBySelf = true;
    PageControl1->setCurrentIndex(index);
    m_pageBySelf = false;
    m_page = index;
}

void TFgyoumu1::PageControl1Change(int index)
{
    if (!Edit3->text().isEmpty()) {
        // Back on the lending tab before the box: the box is over the user's work, not another tab.
        selectPage(LendPage);
        Edit4->setFocus();
        message(u"現在貸出処理を行っていますので、他の処理を行うことは出来ません。"_s);
        return;
    }
    yoyakuQry->close();
    if (index != StatusPage)
        resetStatusView();
    switch (index) {
    case LendPage:
        Button3->show();
        Button4->hide();
        focusUserField();
        break;
    case ReturnPage:
        Button3->hide();
        Button4->show();
        setReturnMode(ReturnMode::Return);
        Label31->setText(u"返却図書の確認"_s);
        Edit5->setFocus();
        break;
    case ReservePage:
        Button3->hide();
        Button4->hide();
        Edit11->setFocus();
        break;
    case StatusPage:
        LoadAllReservations(*yoyakuQry, false);
        setStatusSearch(-1);
        break;
    default:
        break;
    }
    Edit3->clear();
    Edit6->clear();
    Edit4->clear();
    Edit5->clear();
    clearReturnDisplay();
    Edit8->clear();
    Query2->close();
}

// ---- user entry -------------------------------------------------------------------------------

// Whatever the file refuses at the counter is answered in the counter's words (another PC's lock)
// or by its cause, in a box that keeps the scans; SQLite's own text is only its detail. Codes held
// meanwhile run once the command has ended.
void TFgyoumu1::guarded(const std::function<void()> &command) { atCounter(nullptr, command); }

// A scan whose command fails: the field is emptied for the next scan and the return mode starts
// afresh.
void TFgyoumu1::atCounter(QLineEdit *field, const std::function<void()> &command)
{
    ++m_commandDepth;
    try {
        command();
    } catch (const Db::Error &e) {
        message(failureText(e));
        if (field && field != Edit3)
            field->clear();
        if (field == Edit5)
            setReturnMode(ReturnMode::Return);
    } catch (const std::exception &e) {
        holdScans(Dialogs::instance().messageHoldingScans(
            this, Dialogs::Kind::Error, Db::userMessage(e)));
    }
    --m_commandDepth;
    scheduleHeldScans();
}

// A number typed by hand while a control that takes no text has the keyboard: the keyboard moves
// to the scan field of the tab shown, and the key goes there. So does the Enter of a number typed
// into the field before a click on a choice or a display; Enter on a button presses the button.
bool TFgyoumu1::redirectToScanField(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    const bool endsTyped = isEnter(event) && !qobject_cast<QPushButton *>(w) && HoldsUnendedCode(currentScanField());
    if (!w || !(isScannerKey(event) || endsTyped) || (scanFieldOf(w) == w && !static_cast<QLineEdit *>(w)->isReadOnly()))
        return false;
    if (w == DBEdit1 || filterRow->isAncestorOf(w))
        return false; // fields of their own
    focusScanField();
    QWidget *field = focusWidget();
    if (!field || field == w)
        return false;
    QCoreApplication::sendEvent(field, event);
    return true;
}

bool TFgyoumu1::eventFilter(QObject *watched, QEvent *event)
{
    if (deferClick(watched, event))
        return true;
    if (redirectToScanField(watched, event))
        return true;
    if (event->type() == QEvent::FocusIn) {
        for (QLineEdit *e : {Edit5, Edit20, Edit11, Edit8})
            if (watched == e)
                m_lastScanField = e;
    }
    if (watched == Edit3 && event->type() == QEvent::FocusIn) {
        // Coming back to the window is no entry into the field.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (!m_focusBySelf && why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            guarded([this] { Edit3Enter(); });
    } else if (isEnter(event)) {
        if (watched == DBEdit1) {
            guarded([this] { DBEdit1KeyPress(); });
            return true;
        }
        if (auto *button = qobject_cast<QPushButton *>(watched); button && isEnter(event)) {
            // Enter typed on a button presses it, as Space does (a scanner's Enter never comes here).
            button->click();
            return true;
        }
        QLineEdit *target = scanFieldOf(watched);
        if (!target)
            return QDialog::eventFilter(watched, event);
        if (!m_heldScans.isEmpty() || m_commandDepth > 0) {
            // Codes held from a box run first: this scan takes its place behind them.
            auto *typed = static_cast<QLineEdit *>(watched);
            if (!typed->isReadOnly() && !typed->text().isEmpty()) {
                m_heldScans << typed->text();
                typed->clear();
            }
            scheduleHeldScans();
        } else {
            runScan(target);
        }
        return true;
    } else if (watched == Edit4 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F1 || key == Qt::Key_F2) {
            if (!m_heldScans.isEmpty() || m_commandDepth > 0) {
                // After the copies held before it, as its control barcode would be.
                m_heldScans << (key == Qt::Key_F1 ? u"ACTION"_s : u"CANCEL"_s);
                scheduleHeldScans();
            } else {
                atCounter(Edit4, [this, key] { key == Qt::Key_F1 ? Button1Click() : Button2Click(); });
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The user field empties the pending list whenever it is entered, also when the code moves there.
void TFgyoumu1::focusUserField()
{
    m_focusBySelf = true;
    Edit3->setFocus();
    m_focusBySelf = false;
    Edit3Enter();
}

void TFgyoumu1::emptyPendingList()
{
    WKT01->close();
    Db::Connection &c = DM->FDConnectionHM;
    // Made again when missing: the local connection may have been reopened since.
    c.exec(u"CREATE TEMP TABLE IF NOT EXISTS "_s + Db::quoteIdent(m_pendingTable)
           + u"(BOOK_ID INTEGER Primary key Not null, syomei VARChar(30))"_s);
    c.exec(u"DELETE FROM temp."_s + Db::quoteIdent(m_pendingTable));
    WKT01->open();
}

void TFgyoumu1::Edit3Enter()
{
    emptyPendingList();
    Edit3->clear();
}

void TFgyoumu1::openLoans(const QString &nameId)
{
    // The flag is text; written as text it lets the index of open loans serve the list.
    Query2->setSql(u"Select Book.book_ID,syomei2,henkyakuyotei\n    From kashibo\n"
                   "    Left Join Book On  kashibo.Book_ID=book.book_ID\n"
                   "    where  kashibo.kashiFlg='1' and kashibo.NAME_ID= ?"_s,
                   {nameId});
    Query2->open();
}

void TFgyoumu1::Edit3KeyPress()
{
    if (Edit3->text().toUpper() == u"RETURN"_s) {
        Edit3->clear();
        if (PageControl1->isTabEnabled(ReturnPage)) {
            selectPage(ReturnPage);
            PageControl1Change(ReturnPage);
        }
        return;
    }
    if (refusedReadOnly(Edit3))
        return;
    const QString digits = UserScanNumber(Edit3->text());
    if (digits.isEmpty()) {
        Edit3->clear();
        return;
    }
    if (digits.size() != 5 && digits.size() != 6 && (digits.size() >= 7 || BookAmongUserCards(Edit3->text()))) {
        // A copy scanned before any user, registered or not (no user number has 7 digits): told as
        // in the book field, not left to join the next code.
        Edit3->clear();
        message(kNoUser);
        return;
    }
    Edit3->setText(digits);
    if (digits.size() != 5 && digits.size() != 6)
        return;
    try {
        emptyPendingList();
        const std::optional<ScannedUser> user = FindUser(digits);
        if (!user) {
            message(u"該当する人はいません。"_s);
            Edit3->clear();
            return;
        }
        Edit3->setText(user->nameId);
        Edit6->setText(user->name);
        Edit4->setFocus();
        openLoans(user->nameId);
        m_onLoan = user->mihenkyakuSU.toInt();
    } catch (const Db::Error &e) {
        // Another PC's work in progress only when the file is busy; a failed read says its cause.
        message(failureText(e));
    }
}

void TFgyoumu1::takeUserCard(const ScannedUser &card)
{
    const bool listed = !pendingBooks().isEmpty();
    Edit4->clear();
    Edit3->setText(card.nameId);
    Edit3KeyPress();
    message(u"図書番号の欄で利用者カードを読み取りました。利用者を「%1 %2」に切り替えます。"_s.arg(card.nameId, card.name)
            + (listed ? u"\n前の利用者の図書リストの本は貸出していません。"_s : QString()));
}

void TFgyoumu1::Button7Click()
{
    // キャンセル chooses nobody: the field keeps what it held.
    if (showAtCounter(Name_Search, Typing::OfItsOwn) != 1)
        return;
    Edit3->setText(Name_Search->currentNameId());
    Edit3KeyPress();
}

// ---- book entry -------------------------------------------------------------------------------

void TFgyoumu1::Edit4KeyPress()
{
    if (refusedReadOnly(Edit4))
        return;
    if (Edit3->text().isEmpty()) {
        message(kNoUser);
        Edit4->clear();
        focusUserField();
        return;
    }
    const QString scanned = Edit4->text();
    if (const std::optional<ScannedUser> card = UserCardAmongBooks(scanned)) {
        // The next user's card, scanned where a book was awaited: the books after it are that
        // user's, never the one before's.
        takeUserCard(*card);
        return;
    }
    if (LoanLimitReached(groupLending(), m_onLoan, m_loanLimit, scanned)) {
        message(u"貸出数がオーバーしています。"_s);
        Edit4->clear();
        Edit4->setFocus();
        return;
    }
    if (scanned.toUpper() == u"ACTION"_s)
        Button1Click();
    else if (scanned.toUpper() == u"CANCEL"_s)
        Button2Click();
    const QString number = CounterBookNumber(scanned);
    if (number.isEmpty()) {
        Edit4->clear();
        return;
    }
    Edit4->setText(number);
    scanBook(number);
}

void TFgyoumu1::scanBook(const QString &number)
{
    const std::optional<CounterBook> book = FindCounterBook(number);
    if (!book) {
        message(kNotRegistered);
    } else {
        const bool listed =
            DM->FDConnectionHM
                .scalar(u"SELECT count(*) FROM temp."_s + Db::quoteIdent(m_pendingTable) + u" WHERE BOOK_ID = ?"_s,
                        {book->id})
                .toInt()
            > 0;
        const QString refusal = LendRefusal(*book, m_embargoDays, Clock::today(), listed);
        if (!refusal.isEmpty()) {
            message(refusal);
        } else {
            if (ReservedForAnother(book->id, book->isbn, Edit3->text())) {
                Fgyoumu1_W2->SetParams(book->id, book->isbn);
                Fgyoumu1_W2->ShowLendButton(true);
                // Anything but "貸出する" leaves the copy unlisted and its number in the field,
                // selected: the next scan replaces it.
                const int answer = execInWindow(this, Fgyoumu1_W2);
                holdScans(Fgyoumu1_W2->takeScans());
                if (answer != 1) {
                    Edit4->selectAll();
                    return;
                }
            }
            WKT01->append();
            WKT01->setValue(u"BOOK_ID"_s, book->id);
            WKT01->setValue(u"syomei"_s, book->syomei2);
            WKT01->post();
            // An appended row stands last until the list is read again in its order.
            WKT01->refresh();
            ++m_onLoan;
            Edit4->setFocus();
        }
    }
    Edit4->clear();
}

QVector<qint64> TFgyoumu1::pendingBooks()
{
    QVector<qint64> out;
    QSqlQuery q = DM->FDConnectionHM.exec(u"SELECT BOOK_ID FROM temp."_s + Db::quoteIdent(m_pendingTable)
                                          + u" ORDER BY BOOK_ID"_s);
    while (Db::next(q))
        out << q.value(0).toLongLong();
    return out;
}

// ---- lend and cancel --------------------------------------------------------------------------

void TFgyoumu1::Button1Click()
{
    const QDate loanDate = DateEdit1->date();
    const QDate dueDate = DateEdit2->date();
    QVector<RefusedCopy> refused;
    int lent = 0;
    try {
        const std::optional<ScannedUser> user = FindUserById(Edit3->text());
        if (!user) {
            message(u"利用者番号を入れてエンターキーを押して下さい。"_s);
            return;
        }
        const QVector<qint64> books = pendingBooks();
        if (books.isEmpty()) {
            message(u"貸出図書のリストがありません。"_s);
            return;
        }
        refused = LendBooks(*user, books, loanDate, dueDate);
        lent = int(books.size() - refused.size());
    } catch (const MissingCopy &e) {
        message(e.message());
        return;
    } catch (const Db::Error &e) {
        // The user, the list and the count stay: the lend can simply be repeated, unless the
        // file takes no writes at all.
        // Another PC's lock in the counter's words, any other failure by its cause.
        message(CounterFailureText(e, kLendFailed));
        Edit4->clear();
        Query2->close();
        return;
    }
    // Copies another PC lent meanwhile were left out; the others are lent.
    for (const RefusedCopy &r : std::as_const(refused))
        message(r.reason);
    if (lent > 0 && confirmLending())
        confirmDone(u"貸出確認　\r\n返却日は"_s + dueDate.toString(u"yyyy/MM/dd"_s) + u"です。"_s, kLendColour);
    Edit3->clear();
    Edit6->clear();
    Edit4->clear();
    Query2->close();
    focusUserField();
}

void TFgyoumu1::Button2Click()
{
    Edit3->clear();
    Edit6->clear();
    Edit4->clear();
    focusUserField();
    Query2->close();
    message(u"貸出をキャンセルしました。"_s);
}

void TFgyoumu1::RadioGroup6Click() { focusScanField(); }

// The field the next scan of the tab shown belongs in: on the lending tab the user's number until
// a user is entered, then the book's; elsewhere the number field last in use on the tab (the user
// field on 予約 while a copy awaits its reserver), else its first.
void TFgyoumu1::focusScanField()
{
    const auto lastOf = [this](QLineEdit *first, QLineEdit *second) {
        return m_lastScanField == second && second->isVisible() ? second : first;
    };
    switch (PageControl1->currentIndex()) {
    case LendPage:
        if (HoldsUnendedCode(Edit3)) {
            // A user's number half typed: back to it, not entered afresh.
            m_focusBySelf = true;
            Edit3->setFocus();
            m_focusBySelf = false;
        } else if (Edit3->text().isEmpty()) {
            focusUserField();
        } else {
            Edit4->setFocus();
        }
        break;
    case ReturnPage:
        lastOf(Edit5, Edit20)->setFocus();
        break;
    case ReservePage:
        lastOf(Edit11, Edit8)->setFocus();
        break;
    case StatusPage:
        if (Edit12->isVisible())
            Edit12->setFocus();
        else if (Edit14->isVisible())
            Edit14->setFocus();
        break;
    default:
        break;
    }
}

// The field focusScanField gives the keyboard to; none on the status tab without a search.
QLineEdit *TFgyoumu1::currentScanField() const
{
    const auto lastOf = [this](QLineEdit *first, QLineEdit *second) {
        return m_lastScanField == second && second->isVisible() ? second : first;
    };
    switch (PageControl1->currentIndex()) {
    case LendPage:
        return Edit3->text().isEmpty() || HoldsUnendedCode(Edit3) ? Edit3 : Edit4;
    case ReturnPage:
        return lastOf(Edit5, Edit20);
    case ReservePage:
        return lastOf(Edit11, Edit8);
    case StatusPage:
        return !Edit12->isHidden() ? Edit12 : !Edit14->isHidden() ? Edit14 : nullptr;
    default:
        return nullptr;
    }
}

void TFgyoumu1::Panel12Click() { OpenManual(this, u"manual07.pdf"_s); }

// ---- return and lending cancellation ----------------------------------------------------------

void TFgyoumu1::clearReturnDisplay()
{
    for (QLineEdit *e : {Edit2, Edit19, Edit9, Edit16, Edit17, Edit18, Edit21, Edit22})
        e->clear();
    Edit22->setPalette(QPalette());
}

void TFgyoumu1::showReturned(const ReturnedCopy &copy)
{
    const auto date = [](const QDateTime &d) { return d.isValid() ? d.toString(u"yyyy/MM/dd"_s) : QString(); };
    Edit21->setText(date(copy.kashidashibi));
    Edit22->setText(date(copy.henkyakuyotei));
    QPalette due = Edit22->palette();
    const bool notYetDue = copy.henkyakuyotei.isValid() && copy.henkyakuyotei.date() > Clock::today();
    due.setColor(QPalette::Base, notYetDue ? QColor(Qt::blue) : QColor(Qt::red));
    due.setColor(QPalette::Text, Qt::white);
    Edit22->setPalette(due);
    if (copy.userFound) {
        Edit2->setText(copy.name);
        Edit19->setText(copy.userNumber);
    }
    if (copy.bookFound) {
        Edit9->setText(copy.syomei2);
        Edit16->setText(QString::asprintf("%.7lld", copy.bookId));
        Edit17->setText(copy.seikyu);
        Edit18->setText(copy.hkn);
    }
}

void TFgyoumu1::Edit5KeyPress()
{
    Label31->setText(u"返却図書の確認"_s);
    const ReturnMode mode = returnMode();
    if (Edit5->text().toUpper() == u"LENDING"_s) {
        selectPage(LendPage);
        PageControl1Change(LendPage);
        return;
    }
    if (refusedReadOnly(Edit5))
        return;
    const QString number = CounterBookNumber(Edit5->text());
    if (number.isEmpty()) {
        Edit5->clear();
        return;
    }
    Edit5->setText(number);
    clearReturnDisplay();
    ReturnedCopy copy;
    std::optional<Db::Error> failure;
    const ReturnResult result = ReturnWithRetries(number.toLongLong(), mode, Clock::today(), copy, {}, &failure);
    if (result == ReturnResult::NotOnLoan) {
        message(u"この図書は貸出中のものではありません。"_s);
        Edit5->clear();
        return;
    }
    showReturned(copy);
    if (result == ReturnResult::Failed) {
        // Tried again in vain: another PC's lock is worth another try; anything else says its cause.
        message(!failure || CounterBusy(*failure) ? kReturnFailed : failureText(*failure));
        Edit2->clear();
        Edit9->clear();
    } else {
        if (mode == ReturnMode::Cancel)
            Label31->setText(u"貸出後取消図書の確認"_s);
        if (confirmReturn())
            confirmDone(mode == ReturnMode::Cancel ? u"貸出取消をしました。"_s : u"返却が正常に出来ました。"_s,
                        Qt::yellow);
    }
    if (mode == ReturnMode::Return && !copy.nameId.isEmpty()) {
        // The scan was answered above, after the commit: what follows only shows more, and its
        // failure says no more than which list could not be shown.
        QString notShown = kLoansNotShown;
        try {
            // After a failure the other PC may still hold the file: wait no longer than a try did.
            std::optional<Db::BusyTimeout> share;
            if (result == ReturnResult::Failed)
                share.emplace(DM->FDConnectionMain, kReturnTryBusyMs);
            openLoans(copy.nameId);
            notShown = kQueueNotShown;
            // A returned copy someone waits for: the queue to print or close, nothing to lend here.
            if (CopyIsReserved(copy.bookId, copy.isbn)) {
                Fgyoumu1_W2->SetParams(copy.bookId, copy.isbn);
                Fgyoumu1_W2->ShowLendButton(false);
                execInWindow(this, Fgyoumu1_W2);
                holdScans(Fgyoumu1_W2->takeScans());
            }
        } catch (const Db::Error &e) {
            if (result != ReturnResult::Failed)
                message(CounterBusy(e) ? notShown : notShown + u"\n"_s + failureText(e));
        }
    }
    Edit5->clear();
    setReturnMode(ReturnMode::Return);
}

void TFgyoumu1::RadioGroup2Click() { Edit5->setFocus(); }

void TFgyoumu1::Edit20KeyPress()
{
    const QString digits = DigitsOnly(Edit20->text());
    Edit20->setText(digits);
    message(OnLoanText(digits));
    Edit20->clear();
}

// ---- reservations -----------------------------------------------------------------------------

void TFgyoumu1::yoyakuQryCalcFields(Record &r) { r.setValue(u"利用者番号"_s, r.value(u"Name_ID"_s)); }

void TFgyoumu1::showQueue(qint64 bookId)
{
    yoyakuQry->close();
    m_queueIsbn = LoadCopyQueue(*yoyakuQry, bookId);
}

// The memo field shows the memo of the reservation under the cursor.
void TFgyoumu1::showMemo()
{
    const bool has = yoyakuQry->isActive() && !yoyakuQry->isEmpty();
    DBEdit1->setText(has ? yoyakuQry->fieldByName(u"Memo"_s).asString() : QString());
}

void TFgyoumu1::Edit11KeyPress()
{
    const QString number = CounterBookNumber(Edit11->text());
    Edit11->clear();
    showQueue(number.toLongLong());
    const std::optional<CounterBook> book = FindCounterBook(number);
    if (!book) {
        Edit15->clear();
        message(u"該当図書がありません。"_s);
        yoyakuQry->close();
        return;
    }
    Edit11->setText(QString::asprintf("%.7lld", book->id));
    Edit15->setText(book->syomei2);
    Edit8->setFocus();
}

void TFgyoumu1::Edit8KeyPress()
{
    if (Edit11->text().isEmpty())
        return;
    const qint64 bookId = Edit11->text().toLongLong();
    yoyakuQry->close();
    const QString digits = UserScanNumber(Edit8->text());
    Edit8->clear();
    if (digits.size() != 5 && digits.size() != 6) {
        showQueue(bookId);
        return;
    }
    const std::optional<ScannedUser> user = FindUser(digits);
    if (!user) {
        message(u"該当する生徒はいません。"_s);
        showQueue(bookId);
        return;
    }
    Edit10->setText(user->name);
    Edit8->setText(user->nameId);
    try {
        AddReservation(bookId, m_queueIsbn, *user, Clock::now());
        message(u"予約が完了しました。"_s);
        Edit8->clear();
        Edit11->setFocus();
    } catch (const Db::Error &) {
        message(u"正常に予約が出来ませんでした。"_s);
    }
    showQueue(bookId);
}

void TFgyoumu1::DBEdit1KeyPress()
{
    if (!yoyakuQry->isActive() || yoyakuQry->isEmpty())
        return;
    SaveReservationMemo(yoyakuQry->fieldByName(u"Book_ID"_s).asLargeInt(),
                        yoyakuQry->fieldByName(u"yoyaku_No"_s).asInteger(), DBEdit1->text());
    yoyakuQry->refresh();
}

void TFgyoumu1::DBGrid5KeyPress()
{
    if (!yoyakuQry->isActive() || yoyakuQry->isEmpty())
        return;
    SaveReservationMemo(yoyakuQry->fieldByName(u"Book_ID"_s).asLargeInt(),
                        yoyakuQry->fieldByName(u"yoyaku_No"_s).asInteger(),
                        yoyakuQry->fieldByName(u"Memo"_s).asString());
    showQueue(Edit11->text().toLongLong());
}

// ---- reservation status -----------------------------------------------------------------------

// Nothing typed into the filter row and no order picked on the status tab carries over to the
// reservation tab, which shows the same list.
void TFgyoumu1::resetStatusView()
{
    filterRow->clear();
    yoyakuQry->setIndexFieldNames({});
    XDBGrid1->setDataSet(yoyakuQry);
}

// -1 selects no search.
void TFgyoumu1::setStatusSearch(int index)
{
    if (QAbstractButton *checked = m_statusSearch->checkedButton()) {
        m_statusSearch->setExclusive(false);
        checked->setChecked(false);
        m_statusSearch->setExclusive(true);
    }
    if (QAbstractButton *b = m_statusSearch->button(index))
        b->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(Edit12), static_cast<QWidget *>(ui->Label51)})
        w->setVisible(index == 0);
    for (QWidget *w : {static_cast<QWidget *>(Edit14), static_cast<QWidget *>(ui->Label52)})
        w->setVisible(index == 1);
}

void TFgyoumu1::RadioGroup3Click(int index)
{
    setStatusSearch(index);
    if (index == 0) {
        Edit12->setFocus();
    } else if (index == 1) {
        Edit14->setFocus();
    } else {
        yoyakuQry->close();
        LoadAllReservations(*yoyakuQry, true);
    }
}

void TFgyoumu1::Edit12KeyPress()
{
    const QString digits = UserScanNumber(Edit12->text());
    Edit12->clear();
    if (digits.isEmpty())
        return;
    // Five digits are a pupil number, six a user number; other lengths are looked up as last time.
    if (digits.size() == 5 || digits.size() == 6)
        m_statusByPupil = digits.size() == 5;
    const std::optional<ScannedUser> user = m_statusByPupil ? FindUserByPupil(digits) : FindUserById(digits);
    if (!user) {
        message(u"該当者はいません"_s);
        return;
    }
    yoyakuQry->close();
    if (digits.size() == 5)
        LoadUserReservations(*yoyakuQry, ReserverKey::Pupil, user->seitoNo);
    else if (digits.size() == 6)
        LoadUserReservations(*yoyakuQry, ReserverKey::User, user->nameId);
    else
        LoadAllReservations(*yoyakuQry, false);
}

void TFgyoumu1::Edit14KeyPress()
{
    const QString number = ReservationBookNumber(Edit14->text());
    Edit14->clear();
    showQueue(number.toLongLong());
    if (yoyakuQry->isEmpty())
        message(u"この図書は予約者がいません"_s);
}

void TFgyoumu1::Button5Click()
{
    if (!yoyakuQry->isActive() || yoyakuQry->isEmpty())
        return;
    const qint64 bookId = yoyakuQry->fieldByName(u"Book_ID"_s).asLargeInt();
    const QString nameId = yoyakuQry->fieldByName(u"Name_ID"_s).asString();
    QStringList scans;
    setProperty(ScanKeeper::kRunnableProperty, currentScanField() != nullptr);
    const bool yes = Dialogs::instance().confirmHoldingScans(this, u"ポインタ行の貸出予約を解消してもいいですか。"_s, scans);
    holdScans(scans);
    if (yes && !DeleteReservation(bookId, nameId)) {
        message(u"図書データが見つかりません。"_s);
        return;
    }
    yoyakuQry->refresh();
}

void TFgyoumu1::Button10Click() { GridToExcel(XDBGrid1); }

void TFgyoumu1::Button11Click()
{
    if (!yoyakuQry->isActive())
        return;
    Report::ReportDocument doc;
    LayoutReservationList(doc, *yoyakuQry, DM->frxHead().meisyou);
    previewAtCounter(doc);
    yoyakuQry->first();
}

// ---- printouts and window mode ----------------------------------------------------------------

void TFgyoumu1::printDailyReport(DailyReport kind)
{
    if (showAtCounter(SetRenge1, Typing::OfItsOwn) != 1)
        return;
    const QDate from = QDate::fromString(RengeFrom, u"yyyy/MM/dd"_s);
    const QDate to = QDate::fromString(RengeTo, u"yyyy/MM/dd"_s);
    OpenDailyReport(*kashidashiQry, kind, from, to);
    Report::ReportDocument doc;
    LayoutDailyReport(doc, kind, *kashidashiQry, DM->frxHead().meisyou, RengeFrom, RengeTo,
                      DailyReportUsers(kind, from, to));
    previewAtCounter(doc);
    kashidashiQry->close();
}

void TFgyoumu1::Button3Click() { printDailyReport(DailyReport::Lending); }

void TFgyoumu1::Button4Click() { printDailyReport(DailyReport::Returns); }

void TFgyoumu1::Button6Click()
{
    Report::ReportDocument doc;
    LayoutControlSheet(doc);
    previewAtCounter(doc);
}

// A window opened by a click comes up inside the counter, where a code scanned as it opens is
// not lost to the window manager, and keeps the codes scanned into it for the counter, as the
// counter's boxes do. One that takes typing of its own (the name search, dates) gets what the
// librarian types; a preview keeps that too.
int TFgyoumu1::showAtCounter(QDialog *dialog, Typing typing)
{
    ScanKeeper keeper(dialog, ScanKeeper::EnterAfterCode::OnlyKeeps,
                      typing == Typing::None ? ScanKeeper::Keys::Kept : ScanKeeper::Keys::LeftToTheBox);
    const QPointer<ScanKeeper> outer = std::exchange(m_windowKeeper, &keeper);
    connect(&keeper, &ScanKeeper::waitingChanged, this, &TFgyoumu1::showWaiting);
    const int r = execInWindow(this, dialog);
    m_windowKeeper = outer;
    holdScans(keeper.take());
    return r;
}

void TFgyoumu1::previewAtCounter(const Report::ReportDocument &doc)
{
    Report::ReportPreview preview(doc, this);
    showAtCounter(&preview, Typing::None);
}

void TFgyoumu1::RadioGroup9Click()
{
    if (m_windowMode->checkedId() == 1) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    setWindowState(windowState() & ~Qt::WindowMaximized);
    // The size is the window's outer size, frame included.
    resize(QSize(1080, 795) - (frameGeometry().size() - geometry().size()));
    FitToScreen(this);
}
