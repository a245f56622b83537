/*
 * Runs the book form over the shared data module's BOOK dataset: bindFields ties the record page's
 * controls to BOOK columns, and the commands B1–B6 move it between the browse, edit, new and copy
 * modes that setMode shows. The pages that createPages registers get each show, activation, tab
 * change and close in their registration order. Shared state ties the commands together:
 * m_pendingNew holds the number of a row that "新規登録" already wrote. B2Click drops that row when it
 * is still blank, B6Click drops it in new mode, and FormClose always drops it. showEvent runs
 * FormShow once and then FormActivate, and done runs FormClose only once.
 */
#include "catalogue/U_FBOOK.h"

#include "catalogue/Causes.h"
#include "catalogue/FBookPage.h"
#include "catalogue/U_FBOOK_List.h"
#include "catalogue/U_FBOOK_Bulk.h"

#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/U_FBOOK_Check.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FBOOK_Labels.h"
#include "catalogue/U_FBOOK_Tools.h"

#include "core/Manuals.h"
#include "core/U_DM.h"
#include "core/U_Lookup.h"
#include "platform/Clock.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/FieldFocus.h"
#include "platform/Http.h"
#include "platform/Shell.h"
#include "ui_U_FBOOK.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace {

// Panel9's normal background, and what SpineColour returns for any code that is not a whole number
// from 0 to 12.
const QColor kPageColour(0xC5, 0xC1, 0xA3);
const QColor kMarkOn(Qt::red);
// Shown by B4Click and RDBEdit1Exit when a write fails because the BOOK_ID is already taken.
const QString kNumberTaken = u"登録番号の重複が無いかどうかを確認してください。"_s;

// The descriptive columns; a row "新規登録" made is blank while all of them are empty.
const char *const kDescriptive[] = {"syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4",
                                    "key1",    "key2",    "kenmei1", "syuppansya", "syuppannen", "ookisa",
                                    "pageSuu", "kakaku",  "seikyu",  "biko",    "NDC_ID",  "ISBN",    "URL"};

// Builds one "is null or empty" test for each descriptive column and joins them with AND, so a
// single filled column makes the count 0 and the result false. Columns that B2Click fills itself
// (tourokubi, the three IDs, the flags) are not tested, so its defaults alone still count as
// blank.
bool isBlankRow(qint64 id)
{
    QStringList tests;
    for (const char *c : kDescriptive)
        tests << u"ifnull(%1, '') = ''"_s.arg(QString::fromLatin1(c));
    return DM->FDConnectionMain
               .scalar(u"SELECT count(*) FROM Book WHERE BOOK_ID = ? AND "_s + tests.join(u" AND "_s), {id})
               .toInt()
        > 0;
}

// Only a damaged file counts; FormShow rethrows every other database error.
bool damagedFile(const Db::Error &e) { return Db::faultOf(e) == Db::Fault::Damaged; }

// Both Window and Base are set, so frames and edit fields both take the colour; auto-fill makes a
// frame paint it.
void setColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// Button ids 0–4 are the numbers lookupSource returns and FormClose stores as PM8. createPages
// runs last so the pages find the record page already bound and in browse state.
TFBOOK::TFBOOK(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFBOOK>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    PageControl1 = ui->PageControl1;
    Panel1 = ui->Panel1;
    Panel11 = ui->Panel11;
    LSosuu = ui->LSosuu;
    Edit1 = ui->Edit1;
    RDBEdit1 = ui->RDBEdit1;
    DBEdit3 = ui->DBEdit3;
    DBEdit2 = ui->DBEdit2;
    Panel9 = ui->Panel9;
    B1 = ui->B1;
    B2 = ui->B2;
    B3 = ui->B3;
    B4 = ui->B4;
    B5 = ui->B5;
    B6 = ui->B6;
    Button29 = ui->Button29;
    Button38 = ui->Button38;

    DBNavigator1 = new DataNavigator(ui->NavigatorHolder);
    DBNavigator1->setObjectName(u"DBNavigator1"_s);
    DBNavigator1->setVisibleButtons(DataNavigator::Moves);
    ui->NavigatorLayout->addWidget(DBNavigator1);

    m_sources = new QButtonGroup(this);
    const QList<QRadioButton *> radios{ui->RadioGroup7_0, ui->RadioGroup7_1, ui->RadioGroup7_2, ui->RadioGroup7_3,
                                       ui->RadioGroup7_4};
    for (int i = 0; i < radios.size(); ++i)
        m_sources->addButton(radios.at(i), i);
    // The default until FormActivate finds a non-null PM8 in Head.
    setLookupSource(2);

    bindFields();

    connect(B1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { B1Click(); }); });
    connect(B2, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { B2Click(); }); });
    connect(B3, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { B3Click(); }); });
    connect(B4, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { B4Click(); }); });
    connect(B5, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { B5Click(); }); });
    connect(B6, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { B6Click(); }); });
    connect(Button38, &QPushButton::clicked, this, &TFBOOK::Button38Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->HelpPanel1, &QPushButton::clicked, this,
            [this] { OpenManual(this, u"manual05.pdf"_s); });
    connect(Button29, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button29Click(); }); });
    // The focus jumps to the ISBN field only while Panel1 is enabled, that is, outside browse
    // mode.
    connect(m_sources, &QButtonGroup::idClicked, this, [this] {
        Button29->setText(u"書名検索(国会図書館)"_s);
        if (Panel1->isEnabled())
            DBEdit3->setFocus();
    });
    // Runs on every change of the text, whether typed or set, so the panel follows yobi1_ID while
    // moving through records too.
    connect(DBEdit2, &QLineEdit::textChanged, this, [this](const QString &t) { setColour(Panel9, SpineColour(t)); });
    connect(DBNavigator1, &DataNavigator::clicked, this, [this] { afterNavigate(); });
    // m_pageBySelf is true only while selectPage switches tabs, so a switch made from code skips
    // every page-change step.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (!m_pageBySelf)
            runGuarded(this, [this, i] { pageChanged(i); });
    });
    // Button38 shows only while the current row has a URL, and it is re-checked on each move and
    // each field change.
    connect(DM->BOOK, &DataSet::afterScroll, this, &TFBOOK::updateUrlButton);
    connect(DM->BOOK, &DataSet::fieldChanged, this, &TFBOOK::updateUrlButton);

    // The function keys act anywhere on the form, whether or not their buttons are enabled.
    auto key = [this](Qt::Key k, void (TFBOOK::*fn)()) {
        auto *s = new QShortcut(QKeySequence(k), this);
        s->setContext(Qt::WindowShortcut);
        // The member pointer is captured by value, so each shortcut keeps its own command.
        connect(s, &QShortcut::activated, this, [this, fn] { runGuarded(this, [this, fn] { (this->*fn)(); }); });
    };
    key(Qt::Key_F1, &TFBOOK::B1Click);
    key(Qt::Key_F2, &TFBOOK::B2Click);
    key(Qt::Key_F4, &TFBOOK::B4Click);

    // Scanners end with Enter: it moves to the next field. The number, ISBN and search fields
    // have their own Enter.
    QList<QWidget *> moving;
    for (QLineEdit *e : Panel1->findChildren<QLineEdit *>())
        if (e != RDBEdit1 && e != DBEdit3)
            moving << e;
    for (QCheckBox *c : Panel1->findChildren<QCheckBox *>())
        moving << c;
    for (QComboBox *c : Panel1->findChildren<QComboBox *>())
        moving << c;
    EnterMovesFocus::install(moving);
    // These fields get Return/Enter through eventFilter instead of the focus mover. DBCheckBox6 is
    // watched only for losing the focus, and its Enter still moves on.
    RDBEdit1->installEventFilter(this);
    DBEdit3->installEventFilter(this);
    Edit1->installEventFilter(this);
    ui->DBCheckBox6->installEventFilter(this);

    browseState();
    setColour(Panel9, kPageColour);
    createPages();
}

// One line a page; each page fills its own tab.
void TFBOOK::createPages()
{
    // m_pages keeps this creation order, not the tab order, so every notification reaches List,
    // Check, Bulk, Labels and Tools in that order. Tab 0 has no page object.
    new TFBOOKListPage(this, sheet(1));
    new TFBOOK_Check(this, sheet(4));
    new TFBOOKBulkPage(this, sheet(5));
    new TFBOOK_Labels(this, sheet(2));
    new TFBOOK_Tools(this, sheet(3));
}

QWidget *TFBOOK::sheet(int index) const { return PageControl1->widget(index); }

void TFBOOK::addPage(FBookPage *page) { m_pages << page; }

// setCurrentIndex emits currentChanged synchronously, so the flag is still set when the handler
// checks it; the current index emits nothing.
void TFBOOK::selectPage(int index)
{
    m_pageBySelf = true;
    PageControl1->setCurrentIndex(index);
    m_pageBySelf = false;
}

TFBOOK::~TFBOOK() = default;

// The NDC, HKN, ZAIGEN and UKEIRE IDs each have both a line edit and a lookup combo on the same
// column, so typing the code and picking the name set the same value.
void TFBOOK::bindFields()
{
    DataSet *b = DM->BOOK;
    new LineEditBinding(RDBEdit1, b, u"BOOK_ID"_s);
    new LineEditBinding(DBEdit3, b, u"ISBN"_s);
    new DateEditBinding(ui->DBEdit4, b, u"tourokubi"_s);
    new LineEditBinding(ui->DBEdit5, b, u"syomei1"_s);
    new LineEditBinding(ui->DBEdit6, b, u"syomei2"_s);
    new LineEditBinding(ui->DBEdit7, b, u"syomei3"_s);
    new LineEditBinding(ui->DBEdit8, b, u"key1"_s);
    new LineEditBinding(ui->DBEdit9, b, u"cyosya1"_s);
    new LineEditBinding(ui->DBEdit10, b, u"cyosya2"_s);
    new LineEditBinding(ui->DBEdit11, b, u"cyosya3"_s);
    new LineEditBinding(ui->DBEdit12, b, u"cyosya4"_s);
    new LineEditBinding(ui->DBEdit13, b, u"key2"_s);
    new MemoBinding(ui->DBMemo1, b, u"kenmei1"_s);
    new LineEditBinding(ui->DBEdit14, b, u"NDC_ID"_s);
    new LookupComboBinding(ui->DBLookupComboBox1, b, u"NDC_ID"_s, DM->NDC, u"NDC_ID"_s, u"NDC_ID;NDC"_s);
    new LineEditBinding(ui->DBEdit15, b, u"HKN_ID"_s);
    new LookupComboBinding(ui->DBLookupComboBox2, b, u"HKN_ID"_s, DM->HKN, u"HKN_ID"_s, u"HKN_ID;HKN"_s);
    new LineEditBinding(ui->DBEdit16, b, u"ZAIGEN_ID"_s);
    new LookupComboBinding(ui->DBLookupComboBox3, b, u"ZAIGEN_ID"_s, DM->ZAIGEN, u"ZAIGEN_ID"_s,
                           u"ZAIGEN_ID;ZAIGEN"_s);
    new LineEditBinding(ui->DBEdit17, b, u"UKEIRE_ID"_s);
    new LookupComboBinding(ui->DBLookupComboBox4, b, u"UKEIRE_ID"_s, DM->UKEIRE, u"UKEIRE_ID"_s,
                           u"UKEIRE_ID;UKEIRE"_s);
    new LineEditBinding(ui->DBEdit18, b, u"syuppansya"_s);
    new LineEditBinding(ui->DBEdit19, b, u"syuppannen"_s);
    new LineEditBinding(ui->DBEdit21, b, u"ookisa"_s);
    new LineEditBinding(ui->DBEdit22, b, u"pageSuu"_s);
    new LineEditBinding(ui->DBEdit23, b, u"kakaku"_s);
    new LineEditBinding(ui->DBEdit24, b, u"seikyu"_s);
    new LineEditBinding(ui->DBEdit25, b, u"biko"_s);
    new LineEditBinding(DBEdit2, b, u"yobi1_ID"_s);
    new CheckBoxBinding(ui->DBCheckBox3, b, u"kintaiF"_s);
    new CheckBoxBinding(ui->DBCheckBox6, b, u"haikiF"_s);
    new DateEditBinding(ui->DBEdit20, b, u"haiki_date"_s);
    DBNavigator1->setDataSet(b);
}

// ---- pure rules ---------------------------------------------------------------------------

QString TFBOOK::NormaliseIsbnEntry(const QString &text)
{
    // Example: "4-06-123456-7" keeps the digits of all but the last character, giving "406123456",
    // then adds "7". The ten characters become "9784061234567". A trailing character that is
    // neither a digit nor X is dropped, and empty text gives "".
    QString out;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text.at(i) >= u'0' && text.at(i) <= u'9')
            out += text.at(i);
    if (!text.isEmpty()) {
        const QChar last = text.back();
        if ((last >= u'0' && last <= u'9') || last == u'X' || last == u'x')
            out += last;
    }
    if (out.size() == 10)
        out.prepend(u"978"_s);
    return out;
}

// Only the digits count, and isIsbn must not be null. "9784…" with 13 digits is an ISBN. Twelve
// digits such as "123451234567" give "1" plus the six from index 5, "1123456". Other counts of 10
// or more give the last seven digits, and fewer than 10 are returned as they are.
QString TFBOOK::NumberSearchKey(const QString &text, bool *isIsbn)
{
    QString s;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            s += c;
    *isIsbn = s.size() == 13 && s.startsWith(u"9784"_s);
    if (*isIsbn)
        return s;
    if (s.size() == 12)
        return u"1"_s + s.mid(5, 6);
    if (s.size() >= 10)
        return s.right(7);
    return s;
}

// Example: " 3 " trims to 3 and picks palette entry 3. "13", "-1" and "" all get kPageColour.
QColor TFBOOK::SpineColour(const QString &code)
{
    static const QColor palette[] = {QColor(QRgb(0x000000)), QColor(QRgb(0x000080)), QColor(QRgb(0xFF8000)), QColor(QRgb(0x00FFFF)),
                                     QColor(QRgb(0xB48C43)), QColor(QRgb(0xFFFF00)), QColor(QRgb(0x808080)), QColor(QRgb(0x00FF00)),
                                     QColor(QRgb(0x800000)), QColor(QRgb(0xFF0000)), QColor(QRgb(0x008000)), QColor(QRgb(0x008080)),
                                     QColor(QRgb(0x8000FF))};
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 12)
        return kPageColour;
    return palette[n];
}

// checkedId is -1 when no radio is checked; LookUpIsbn then does nothing.
int TFBOOK::lookupSource() const { return m_sources->checkedId(); }

void TFBOOK::setLookupSource(int index)
{
    if (QAbstractButton *b = m_sources->button(index))
        b->setChecked(true);
}

// ---- opening and closing ------------------------------------------------------------------

void TFBOOK::showEvent(QShowEvent *e)
{
    // FormActivate also runs on every later activation through changeEvent, so repeated calls are
    // expected; it returns early while BOOK is open.
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        runGuarded(this, [this] { FormShow(); });
    }
    runGuarded(this, [this] { FormActivate(); });
}

void TFBOOK::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_shown)
        runGuarded(this, [this] { FormActivate(); });
}

void TFBOOK::FormShow()
{
    Db::Connection &c = DM->FDConnectionMain;
    try {
        // The six flags are reset only when some kashidashiF is null; nulls in the other flags
        // alone leave the table untouched.
        if (c.scalar(u"Select count(*) from Book Where kashidashiF is null"_s).toInt() > 0) {
            c.exec(u"update Book Set kashidashiF=0 Where kashidashiF is null"_s);
            c.exec(u"update Book Set yoyakuF=0 Where yoyakuF is null"_s);
            c.exec(u"update Book Set kintaiF=0 Where kintaiF is null"_s);
            c.exec(u"update Book Set heikaF=0 Where heikaF is null"_s);
            c.exec(u"update Book Set tenkenF=0 Where tenkenF is null"_s);
            c.exec(u"update Book Set haikiF=0 Where haikiF is null"_s);
        }
    } catch (const Db::Error &e) {
        // A damaged page stops this pass over every copy; the form still opens on the copies it
        // can read, and the list says what it could not read.
        if (!damagedFile(e))
            throw;
    }
    // The pages are told after the flag pass, and tab 0 is selected without pageChanged running.
    for (FBookPage *p : std::as_const(m_pages))
        p->formShown();
    selectPage(0);
}

void TFBOOK::FormActivate()
{
    // With BOOK already open, coming back to the form keeps the current record and mode.
    if (DM->BOOK->isActive())
        return;
    // Head is closed before opening so PM8 is read fresh, and it is closed again after.
    DM->Head->close();
    DM->Head->open();
    const QVariant pm8 = DM->Head->value(u"PM8"_s);
    if (!pm8.isNull())
        setLookupSource(pm8.toInt());
    DM->Head->close();

    // The BOOK_ID index must be set before open and last(), so the form starts on the highest
    // number; lastBookId depends on that order for "last + 1".
    DM->BOOK->setIndexFieldNames(u"BOOK_ID"_s);
    DM->BOOK->open();
    for (DataSet *m : {DM->HKN, DM->ZAIGEN, DM->UKEIRE, DM->Syozoku, DM->NDC})
        m->open();
    DM->BOOK->last();

    // B2Click stamps new rows with this date, and B4Click moves it to the written row's tourokubi.
    m_lastDate = Clock::today();
    updateCount();
    m_editMark = false;
    m_pendingNew = 0;
    Panel11->show();
    LookupSilentFlg = 0;
    browseState();
    for (FBookPage *p : std::as_const(m_pages))
        p->formActivated();
}

// m_closed makes FormClose run at most once, however often done is called.
void TFBOOK::done(int r)
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QDialog::done(r);
}

// Each group runs in its own runGuarded call, in this order: the pending row is deleted, BOOK is
// written and closed, PM8 is saved, each page gets formClosing, wk is emptied on the HM
// connection, and finally rows with a null Book_ID are removed.
void TFBOOK::FormClose()
{
    runGuarded(this, [this] {
        // The pending row is deleted whether or not anything was typed into it.
        if (m_pendingNew)
            DM->FDConnectionMain.exec(u"Delete From Book where Book_ID = ?"_s, {m_pendingNew});
        m_pendingNew = 0;
        if (DM->BOOK->isActive()) {
            DM->BOOK->post();
            DM->BOOK->setFilter({});
            DM->BOOK->close();
        }
        for (DataSet *m : {DM->NDC, DM->HKN, DM->ZAIGEN, DM->UKEIRE, DM->Syozoku})
            m->close();
    });
    runGuarded(this, [this] {
        DM->Head->close();
        DM->SetHeadValue(u"PM8"_s, lookupSource());
    });
    for (FBookPage *p : std::as_const(m_pages))
        runGuarded(this, [p] { p->formClosing(); });
    runGuarded(this, [] { DM->FDConnectionHM.exec(u"Delete From wk"_s); });
    try {
        // Errors from this last delete are swallowed, so closing always finishes.
        DM->FDConnectionMain.exec(u"Delete From Book\nwhere Book_ID is Null"_s);
    } catch (const Db::Error &) {
    }
}

// Every page gets beforePageChange, then only the page whose sheet is the new tab gets
// pageSelected, then every page gets afterPageChange. Tab 0 matches no page, and it instead shows
// its panels again and refreshes BOOK.
void TFBOOK::pageChanged(int index)
{
    for (FBookPage *p : std::as_const(m_pages))
        p->beforePageChange();
    Panel11->hide();
    DM->BOOK->setFilter({});
    setWindowState(windowState() | Qt::WindowMaximized);
    if (index == 0) {
        ui->Panel3->show();
        Panel11->show();
        Edit1->setEnabled(true);
        if (DM->BOOK->isActive())
            DM->BOOK->refresh();
        updateCount();
    }
    for (FBookPage *p : std::as_const(m_pages))
        if (p->sheet() == sheet(index))
            p->pageSelected();
    for (FBookPage *p : std::as_const(m_pages))
        p->afterPageChange();
}

// ---- states -------------------------------------------------------------------------------

void TFBOOK::setMode(Mode m)
{
    // Browse enables B1–B3 and the navigator and disables the rest. Edit enables B4–B6 and the
    // navigator. New and Copy enable only B4 and B5, and also lock the navigator. Only the mode's
    // own Sp1–Sp3 marker turns red.
    m_mode = m;
    const bool browse = m == Mode::Browse;
    setColour(ui->Sp1, m == Mode::Edit ? kMarkOn : palette().color(QPalette::Button));
    setColour(ui->Sp2, m == Mode::New ? kMarkOn : palette().color(QPalette::Button));
    setColour(ui->Sp3, m == Mode::Copy ? kMarkOn : palette().color(QPalette::Button));
    B1->setEnabled(browse);
    B2->setEnabled(browse);
    B3->setEnabled(browse);
    B4->setEnabled(!browse);
    B5->setEnabled(!browse);
    B6->setEnabled(m == Mode::Browse ? false : m == Mode::Edit);
    Panel1->setEnabled(!browse);
    DBNavigator1->setEnabled(m == Mode::Browse || m == Mode::Edit);
}

void TFBOOK::browseState()
{
    setMode(Mode::Browse);
    numberFieldEnabled(true);
}

// B1Click locks the number, while browse, new and copy unlock it.
void TFBOOK::numberFieldEnabled(bool on)
{
    RDBEdit1->setEnabled(on);
    setColour(RDBEdit1, on ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    // The number stays readable on the grey of a locked field.
    QPalette p = RDBEdit1->palette();
    p.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
    RDBEdit1->setPalette(p);
}

void TFBOOK::updateCount()
{
    // Counts the whole Book table, so a filter on BOOK does not change the total.
    LSosuu->setText(QString::number(DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book"_s).toLongLong()));
}

void TFBOOK::updateUrlButton()
{
    const bool has = DM->BOOK->isActive() && !DM->BOOK->value(u"URL"_s).toString().isEmpty();
    Button38->setVisible(has);
}

// Moves BOOK to its last row and reads its number there; an empty dataset gives 0, so the first
// new book gets 1.
qint64 TFBOOK::lastBookId()
{
    DM->BOOK->last();
    return DM->BOOK->isEmpty() ? 0 : DM->BOOK->fieldByName(u"BOOK_ID"_s).asLargeInt();
}

// m_editMark is set by B1Click and cleared only in FormActivate; while it is set, navigating
// leaves the mode as it is.
void TFBOOK::afterNavigate()
{
    if (!m_editMark)
        browseState();
}

// ---- commands -----------------------------------------------------------------------------

void TFBOOK::B1Click()
{
    setMode(Mode::Edit);
    ui->DBEdit5->setFocus();
    numberFieldEnabled(false);
    m_editMark = true;
}

// Example: with 120 the last number, a row 121 is appended and written at once, taking HKN, ZAIGEN
// and UKEIRE from row 120, with every flag false; m_pendingNew becomes 121.
void TFBOOK::B2Click()
{
    DataSet *b = DM->BOOK;
    // Posting first writes any pending edit before the filter is cleared and BOOK refreshed.
    b->post();
    // A second "新規登録" before anything was typed must not leave the first row behind blank.
    if (m_pendingNew && isBlankRow(m_pendingNew))
        DM->FDConnectionMain.exec(u"Delete From Book where Book_ID = ?"_s, {m_pendingNew});
    b->setFilter({});
    b->refresh();
    setMode(Mode::New);
    numberFieldEnabled(true);

    // lastBookId has moved BOOK to the last row, so the three IDs come from that row, not from the
    // one shown before.
    const qint64 last = lastBookId();
    QVariant hkn, zaigen, ukeire;
    if (last) {
        hkn = b->value(u"HKN_ID"_s);
        zaigen = b->value(u"ZAIGEN_ID"_s);
        ukeire = b->value(u"UKEIRE_ID"_s);
    }
    b->append();
    b->setValue(u"BOOK_ID"_s, last + 1);
    b->setValue(u"tourokubi"_s, m_lastDate.startOfDay());
    b->setValue(u"HKN_ID"_s, hkn);
    b->setValue(u"ZAIGEN_ID"_s, zaigen);
    b->setValue(u"UKEIRE_ID"_s, ukeire);
    for (const char *f : {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF"})
        b->setValue(QString::fromLatin1(f), false);
    b->post();
    m_pendingNew = last + 1;
    updateCount();
    RDBEdit1->setFocus();
}

// Values are read from the shown row before the refresh and written back by field index;
// calculated fields and BOOK_ID are skipped. m_pendingNew is not set here, so B6Click in copy mode
// keeps the written copy.
void TFBOOK::B3Click()
{
    if (!Dialogs::instance().confirm(
            this, u"画面のデータを複写して新規登録します。\r変更をした後で編集書込ボタンを押してください。"_s))
        return;
    DataSet *b = DM->BOOK;
    b->post();
    if (b->isEmpty())
        return;
    setMode(Mode::Copy);
    numberFieldEnabled(true);

    QVector<QVariant> values;
    for (int i = 0; i < b->fieldCount(); ++i)
        values << b->field(i).value();
    b->setFilter({});
    b->refresh();
    const qint64 id = lastBookId() + 1;
    b->append();
    for (int i = 0; i < b->fieldCount(); ++i) {
        const FieldDef &d = b->fieldDefs().at(i);
        if (!d.calculated && d.name != u"BOOK_ID"_s)
            b->field(i).setValue(values.at(i));
    }
    b->setValue(u"BOOK_ID"_s, id);
    // These two flags are set to null, while the other cleared flags are set to false.
    b->setValue(u"kashidashiF"_s, QVariant());
    b->setValue(u"yoyakuF"_s, QVariant());
    // The copy is a new copy: it is not checked, discarded, marked or queued for a spine label.
    b->setValue(u"tenkenF"_s, false);
    b->setValue(u"haikiF"_s, false);
    b->setValue(u"haiki_date"_s, QVariant());
    b->setValue(u"sakujoF"_s, false);
    b->setValue(u"yobi5_ID"_s, QVariant());
    b->post();
    updateCount();
    RDBEdit1->setFocus();
}

// After a good write BOOK is closed and reopened so it holds the database's values, then located
// on the written number; with an empty dataset no locate is done.
void TFBOOK::B4Click()
{
    DataSet *b = DM->BOOK;
    try {
        b->post();
    } catch (const Db::Error &e) {
        // Nothing was written: the form stays in its state, with "取　消" to drop the change.
        const bool numberTaken = Causes::numberTaken(e, u"BOOK_ID"_s);
        if (numberTaken)
            Dialogs::instance().warning(this, kNumberTaken);
        else
            Dialogs::instance().error(this, Db::userMessage(e));
        if (m_mode != Mode::Browse)
            B6->setEnabled(true);
        if (numberTaken && RDBEdit1->isEnabled())
            RDBEdit1->setFocus();
        return;
    }
    browseState();
    m_pendingNew = 0;
    if (!b->isEmpty()) {
        const QDateTime date = b->fieldByName(u"tourokubi"_s).asDateTime();
        if (date.isValid())
            m_lastDate = date.date();
    }
    updateCount();
    const QVariant id = b->isEmpty() ? QVariant() : b->value(u"BOOK_ID"_s);
    b->close();
    b->open();
    if (!id.isNull())
        b->locate(u"BOOK_ID"_s, id);
}

void TFBOOK::B5Click()
{
    // Answered No, the form stays exactly as it was, a change still pending included.
    if (!Dialogs::instance().confirm(this, u"削除します。"_s))
        return;
    setMode(Mode::Browse);
    DataSet *b = DM->BOOK;
    b->post();
    if (!b->isEmpty()) {
        const QVariant id = b->value(u"BOOK_ID"_s);
        // The book row, the lowered borrower counts, and the kashibo and yoyaku rows are written
        // together in one transaction; the counts are lowered through the query "SELECT ?", which
        // yields just this number.
        Db::Transaction tr(DM->FDConnectionMain);
        DM->FDConnectionMain.exec(u"Delete From Book where Book_ID = ?"_s, {id});
        TFBOOK_DEL::LowerBorrowersCounts(DM->FDConnectionMain, u"SELECT ?"_s, {id});
        DM->FDConnectionMain.exec(u"Delete From kashibo where Book_ID = ?"_s, {id});
        DM->FDConnectionMain.exec(u"Delete From yoyaku where Book_ID = ?"_s, {id});
        tr.commit();
    }
    b->refresh();
    Panel1->setEnabled(false);
    m_pendingNew = 0;
    numberFieldEnabled(true);
    updateCount();
}

// cancel only drops unwritten edits. The row B2Click already wrote is deleted here only in new
// mode; in edit or copy mode, written rows stay.
void TFBOOK::B6Click()
{
    DataSet *b = DM->BOOK;
    b->cancel();
    // After "新規登録" the catalogue goes back to what it was: the row the command wrote goes too.
    if (m_mode == Mode::New && m_pendingNew) {
        DM->FDConnectionMain.exec(u"Delete From Book where Book_ID = ?"_s, {m_pendingNew});
        m_pendingNew = 0;
        b->refresh();
        b->last();
        updateCount();
    }
    browseState();
}

// "Book" makes the search write into the current record of DM.BOOK.
void TFBOOK::Button29Click()
{
    TBook_Marc_Search_NDL form(this);
    form.Edit1->setText(u"Book"_s);
    execModal(&form);
}

// The address goes into LookupRecord.URL before it is opened; one that is not a web address or
// fails to open gets a warning showing it.
void TFBOOK::Button38Click()
{
    const QString url = DM->BOOK->isActive() ? DM->BOOK->value(u"URL"_s).toString() : QString();
    if (url.isEmpty()) {
        Dialogs::instance().information(this, u"表示するためのデータがありません。"_s);
        return;
    }
    LookupRecord.URL = url;
    if (!Http::isWebUrl(QUrl(url)) || !Shell::openUrl(QUrl(url)))
        Dialogs::instance().warning(this, u"このアドレスは開けません。\n"_s + url);
}

// ---- fields -------------------------------------------------------------------------------

bool TFBOOK::eventFilter(QObject *watched, QEvent *event)
{
    // Return/Enter on the number, ISBN and search fields is handled and consumed. Losing the focus
    // runs the number check only while both Panel1 and the field are enabled, which is new and
    // copy mode, since B1Click locks the field.
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (watched == RDBEdit1)
                runGuarded(this, [this] { RDBEdit1Enter(); });
            else if (watched == DBEdit3)
                runGuarded(this, [this] { DBEdit3Enter(); });
            else if (watched == Edit1)
                runGuarded(this, [this] { Edit1Enter(); });
            else
                return QDialog::eventFilter(watched, event);
            return true;
        }
    } else if (LeavesTheField(event)) {
        if (watched == RDBEdit1 && Panel1->isEnabled() && RDBEdit1->isEnabled())
            RDBEdit1Exit();
        else if (watched == ui->DBCheckBox6 && Panel1->isEnabled())
            runGuarded(this, [this] { DBCheckBox6Exit(); });
    }
    return QDialog::eventFilter(watched, event);
}

// Example: "1234567890" has 10 characters and is refused, and its change is dropped. An accepted
// number moves the focus only when RDBEdit1Exit returns true.
void TFBOOK::RDBEdit1Enter()
{
    if (RDBEdit1->text().size() > 9) {
        Dialogs::instance().warning(this, u"登録番号として使用できません。"_s);
        DM->BOOK->cancel();
        return;
    }
    if (RDBEdit1Exit())
        focusNextChild();
}

// An empty number warns yet returns true, so the focus may leave. Example: B2Click wrote 121, the
// user types 500, and 121 no longer exists after the write, so m_pendingNew becomes 500 and
// B6Click or FormClose delete 500.
bool TFBOOK::RDBEdit1Exit()
{
    if (RDBEdit1->text().trimmed().isEmpty()) {
        Dialogs::instance().warning(this, u"登録番号がありません。"_s);
        return true;
    }
    try {
        DM->BOOK->updateRecord();
        const qint64 typed = DM->BOOK->value(u"BOOK_ID"_s).toLongLong();
        DM->BOOK->post();
        // The unwritten new row was renumbered: it is still the one to drop on closing.
        if (m_pendingNew
            && DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book WHERE BOOK_ID = ?"_s, {m_pendingNew}).toInt() == 0)
            m_pendingNew = typed;
    } catch (const Db::Error &e) {
        // Only a number in use is the number's fault; any other failure is told as it is.
        if (Causes::numberTaken(e, u"BOOK_ID"_s))
            Dialogs::instance().warning(this, kNumberTaken);
        else
            Dialogs::instance().error(this, Db::userMessage(e));
        // The typed number stays until it is corrected or the change is dropped with "取　消".
        if (m_mode != Mode::Browse)
            B6->setEnabled(true);
        RDBEdit1->setFocus();
        return false;
    }
    return true;
}

// Runs each time the box loses the focus with Panel1 enabled, so a checked box takes today's date
// again every time.
void TFBOOK::DBCheckBox6Exit()
{
    DataSet *b = DM->BOOK;
    if (b->isEmpty())
        return;
    b->edit();
    if (ui->DBCheckBox6->isChecked())
        b->setValue(u"haiki_date"_s, Clock::today().startOfDay());
    else
        b->setValue(u"haiki_date"_s, QVariant());
}

// Example: source 3 runs rakuten first, then NDLN even if rakuten threw, then rethrows rakuten's
// error. An error from the second source escapes directly. Any source outside 0–4, such as -1,
// does nothing.
void TFBOOK::LookUpIsbn(int source, const QString &isbn, const QString &target)
{
    auto one = [&isbn, &target](int s) {
        if (s == 0)
            DM->NDLN(isbn, {}, target);
        else
            DM->rakuten(isbn, target);
    };
    auto pair = [&one](int first, int second) {
        // The second source runs even when the first fails; the first failure then ends the command.
        std::exception_ptr failed;
        try {
            one(first);
        } catch (...) {
            failed = std::current_exception();
        }
        one(second);
        if (failed)
            std::rethrow_exception(failed);
    };
    switch (source) {
    case 0: one(0); break;
    case 1: one(1); break;
    case 2: pair(0, 1); break;
    case 3: pair(1, 0); break;
    case 4: DM->NewMarc(isbn, {}, target, {}); break;
    default: break;
    }
}

// BOOK is posted first so the look-up works on a written current row.
void TFBOOK::lookUp(const QString &key)
{
    DM->BOOK->post();
    LookUpIsbn(lookupSource(), key, u"Book"_s);
}

// Example: "4-06-123456-7" normalises to 13 characters and is looked up, while "12345" is not. The
// focus moves on either way.
void TFBOOK::DBEdit3Enter()
{
    const QString key = NormaliseIsbnEntry(DBEdit3->text());
    if (key.size() == 12 || key.size() == 13)
        lookUp(key);
    focusNextChild();
}

// For an ISBN scan, the lowest BOOK_ID with that ISBN becomes the key. Text that is not a number,
// including empty text, or a number not in BOOK, reports no match. The search field is always
// cleared after a search that reaches the locate.
void TFBOOK::Edit1Enter()
{
    bool isIsbn = false;
    QString s = NumberSearchKey(Edit1->text(), &isIsbn);
    DataSet *b = DM->BOOK;
    if (isIsbn) {
        const QVariant id = DM->FDConnectionMain.scalar(
            u"SELECT BOOK_ID FROM Book WHERE ISBN = ? ORDER BY ISBN, BOOK_ID LIMIT 1"_s, {s.left(ISBNLength)});
        if (id.isNull()) {
            Dialogs::instance().information(this, u"この図書のISBNコードは、まだ登録されていません。"_s);
            return;
        }
        s = id.toString();
    }
    Edit1->setText(s);
    b->post();
    bool ok = false;
    const qint64 id = s.toLongLong(&ok);
    if (!ok || !b->locate(u"BOOK_ID"_s, id))
        Dialogs::instance().information(this, u"該当する本はありません。"_s);
    Edit1->clear();
}
