/*
 * Runs the book search dialog. Each search kind builds a Where condition with positional Like or
 * equality parameters, appends it to the shared select through openResult, and replaces the
 * contents of Query1. Query1 is the only source for the grid, the read-only detail bindings, the
 * navigator, the printout, the Excel export, the reservation and the web button, so all of them
 * follow its current row. Searches started by Enter are routed through eventFilter. Button
 * searches go through the command helper. Both paths run inside runGuarded. Every search closes
 * the old result before it opens a new one.
 */
#include "catalogue/U_Fkensaku.h"

#include "core/Manuals.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "core/U_Lookup.h"
#include "circulation/U_Fyoyaku.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/GridFilterRow.h"
#include "platform/Report.h"
#include "platform/Shell.h"
#include "ui_U_Fkensaku.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Shown when a free-word, reading, number or ISBN search opens with no rows, and when a number
// entry holds text but no digits.
const QString kNoHit = u"検索の結果、該当する図書はありません。\r\n\n検索方法などを変えてみてください。"_s;
// Shown by the print, Excel and reservation commands when no open result has rows.
const QString kEmptyList = u"一覧に図書がありません。"_s;

// Every search lists the same columns: the copy, its open lending record, the storage-place and
// class names, and the titles and the authors run together.
const QString kSelect = u"Select Book.* ,kashibo.*, HKN.HKN , NDC.NDC,"
                        " COALESCE (syomei1,'')||COALESCE (syomei2,'')||COALESCE (syomei3,'') As syomei,"
                        "COALESCE (cyosya1,'')||COALESCE (cyosya2,'')||COALESCE (cyosya3,'')||COALESCE (cyosya4,'')"
                        " As cyosya \n"
                        " From Book \n"
                        " Left Join kashibo On Book.Book_ID=kashibo.Book_ID and kashibo.kashiFlg='1'\n"
                        " Left Join HKN On Book.HKN_ID=HKN.HKN_ID \n"
                        " Left Join NDC On Book.NDC_ID=NDC.NDC_ID \n"_s;
// The ten columns a free word is sought in.
const QString kFreeWordColumns =
    u" COALESCE (syomei1,'')||COALESCE (syomei2,'')||COALESCE (syomei3,'')||"
    "COALESCE (cyosya1,'')||COALESCE (cyosya2,'')||COALESCE (cyosya3,'')||COALESCE (cyosya4,'')||"
    "COALESCE (kenmei1,'')||COALESCE (key1,'')||COALESCE (key2,'')"_s;
// Used only by the title/author/publisher search, where it is wrapped in Upper() so that the match
// ignores letter case.
const QString kTitles = u"COALESCE (syomei1,'')||COALESCE (syomei2,'')||COALESCE (syomei3,'')"_s;
const QString kAuthors = u"COALESCE (cyosya1,'')||COALESCE (cyosya2,'')||COALESCE (cyosya3,'')||COALESCE (cyosya4,'')"_s;
// Patterns come from ContainsPattern: what the user typed matches as it stands.
const QString kLike = u" Like ? ESCAPE '\\'"_s;
// Upper() turns the bound pattern to upper case on the same terms as the column. The backslash,
// '%' and '_' are not letters, so the escaping from ContainsPattern is unchanged.
const QString kLikeUpper = u" Like Upper(?) ESCAPE '\\'"_s;

// Every definition gets size 100. The calculated ones are the five that resultCalcFields fills for
// each row; they are not read from the statement.
FieldDef field(const QString &name, FieldType type, const QString &label = {}, bool calculated = false)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.label = label;
    d.size = 100;
    d.calculated = calculated;
    return d;
}

// What the screen keeps of each row: the columns its list, detail page, printout and commands
// show, not the whole statement, so that a long result stays small.
QVector<FieldDef> resultFields()
{
    const FieldType S = FieldType::String;
    QVector<FieldDef> defs{
        field(u"BOOK_ID"_s, FieldType::Integer, u"図書番号"_s),
        field(u"tourokubi"_s, FieldType::DateTime, u"登録日"_s),
        field(u"syomei1"_s, S, u"シリーズ名"_s),
        field(u"syomei2"_s, S, u"書　　名"_s),
        field(u"syomei3"_s, S, u"サブタイトル"_s),
        field(u"cyosya1"_s, S),
        field(u"cyosya2"_s, S),
        field(u"cyosya3"_s, S),
        field(u"cyosya4"_s, S),
        field(u"syuppansya"_s, S, u"出版社"_s),
        field(u"syuppannen"_s, S, u"出版年"_s),
        field(u"ookisa"_s, S, u"大きさ"_s),
        field(u"pageSuu"_s, S, u"ページ数"_s),
        field(u"kakaku"_s, FieldType::Float, u"価　　格"_s),
        field(u"seikyu"_s, S, u"ラベル"_s),
        field(u"kenmei1"_s, FieldType::Memo, u"内容紹介"_s),
        field(u"kashidashiF"_s, FieldType::Boolean),
        field(u"yoyakuF"_s, FieldType::Boolean),
        field(u"kintaiF"_s, FieldType::Boolean, u"禁帯図書"_s),
        field(u"haikiF"_s, FieldType::Boolean, u"廃棄図書"_s),
        field(u"ISBN"_s, S, u"ISBN"_s),
        field(u"URL"_s, S),
        field(u"kashidashibi"_s, FieldType::DateTime, u"貸出日"_s),
        field(u"henkyakuyotei"_s, FieldType::DateTime, u"返却予定日"_s),
        field(u"HKN"_s, S, u"保管場所"_s),
        field(u"NDC"_s, S, u"図書分類"_s),
        field(u"syomei"_s, S),
        field(u"cyosya"_s, S, u"著者"_s),
        field(u"kashiF"_s, S, u"貸出"_s, true),
        field(u"yoyaku"_s, S, u"予約"_s, true),
        field(u"haiki"_s, S, u"廃棄"_s, true),
        field(u"kintai"_s, S, u"禁帯"_s, true),
        field(u"登録番号"_s, S, {}, true),
    };
    return defs;
}

// Fills the five calculated columns of one row. Each mark is its text when the flag is true and
// empty otherwise, so the grid cell stays blank. The registration number is BOOK_ID padded to at
// least seven digits: 42 becomes "0000042", while a number that is already longer than seven
// digits is printed in full.
void resultCalcFields(Record &r)
{
    const auto mark = [&r](const QString &flag, const QString &text) {
        return r.value(flag).toBool() ? text : QString();
    };
    r.setValue(u"kashiF"_s, mark(u"kashidashiF"_s, u"貸出中"_s));
    r.setValue(u"yoyaku"_s, mark(u"yoyakuF"_s, u"予約あり"_s));
    r.setValue(u"haiki"_s, mark(u"haikiF"_s, u"〇"_s));
    r.setValue(u"kintai"_s, mark(u"kintaiF"_s, u"〇"_s));
    r.setValue(u"登録番号"_s, u"%1"_s.arg(r.value(u"BOOK_ID"_s).toLongLong(), 7, 10, QChar(u'0')));
}

// The wait cursor while a search runs; the default one again however it ends.
struct WaitCursor
{
    // Scoped object: the cursor is restored when openResult returns or throws, so a failed open
    // never leaves the wait cursor set.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFkensaku::TFkensaku(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFkensaku>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit5 = ui->Edit5;
    Edit6 = ui->Edit6;
    REdit2 = ui->REdit2;
    REdit3 = ui->REdit3;
    REdit4 = ui->REdit4;
    PrintButton = ui->PrintButton;
    ExcelButton = ui->ExcelButton;
    YoyakuButton = ui->YoyakuButton;
    RakutenButton = ui->RakutenButton;
    SearchButton = ui->SearchButton;
    PageControl1 = ui->PageControl1;
    DBGrid1 = ui->DBGrid1;

    // Created on the main connection with no statement. It stays closed until the first search, so
    // hasRows is false and the command checks refuse until then.
    Query1 = new DataSet(&DM->FDConnectionMain, QString(), this);
    Query1->setObjectName(u"Query1"_s);
    Query1->setCalcFields(&resultCalcFields);
    // The one write made while the list is open, the reservation, is followed by a new search.
    Query1->setReopenedAfterWrites(true);

    // The column names must match the names in resultFields. The footer shows a count over
    // BOOK_ID.
    DBGrid1->setDataSet(Query1);
    DBGrid1->setColumns({u"BOOK_ID"_s, u"HKN"_s, u"seikyu"_s, u"syomei1"_s, u"syomei2"_s, u"cyosya"_s, u"kashiF"_s,
                         u"yoyaku"_s, u"kashidashibi"_s, u"henkyakuyotei"_s, u"haiki"_s, u"kintai"_s,
                         u"syuppansya"_s, u"syuppannen"_s, u"ISBN"_s});
    DBGrid1->setSortable(true);
    DBGrid1->setFooterCount(u"BOOK_ID"_s);
    // Inserting at the grid's own index puts the filter row directly above the grid and pushes the
    // grid down one place.
    ui->TabSheet1Layout->insertWidget(ui->TabSheet1Layout->indexOf(DBGrid1), new GridFilterRow(DBGrid1, ui->TabSheet1));
    // A double click on a row switches to the second tab, with the clicked row current.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { PageControl1->setCurrentIndex(1); });
    bindFields();

    // The button ids 0 to 4 follow the order of the Kind enum, so searchKind can cast checkedId
    // straight back to a Kind.
    m_kinds = new QButtonGroup(this);
    const QList<QRadioButton *> radios{ui->RadioGroup1_0, ui->RadioGroup1_1, ui->RadioGroup1_2, ui->RadioGroup1_3,
                                       ui->RadioGroup1_4};
    for (int i = 0; i < radios.size(); ++i)
        m_kinds->addButton(radios.at(i), i);
    connect(m_kinds, &QButtonGroup::idClicked, this, &TFkensaku::kindChosen);
    // Starts on the free-word kind: panel Pa is shown and Edit1 takes the focus.
    kindChosen(FreeWord);

    // Enter runs the search of its field; in the title/author/publisher fields it moves on.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit5, Edit6})
        e->installEventFilter(this);
    // In these three fields Enter only moves the focus. Their search runs only from SearchButton.
    EnterMovesFocus::install({REdit3, REdit4, REdit2});
    // Numbers and ISBNs are typed or scanned without the input method.
    Edit5->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit6->setAttribute(Qt::WA_InputMethodEnabled, false);

    // Enter in a field or the grid must never press a command button.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // Wraps each command slot in runGuarded, the same way eventFilter wraps the Enter searches.
    auto command = [this](QPushButton *b, void (TFkensaku::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { runGuarded(this, [this, fn] { (this->*fn)(); }); });
    };
    command(SearchButton, &TFkensaku::SearchButtonClick);
    command(PrintButton, &TFkensaku::PrintButtonClick);
    command(ExcelButton, &TFkensaku::ExcelButtonClick);
    command(YoyakuButton, &TFkensaku::YoyakuButtonClick);
    command(RakutenButton, &TFkensaku::RakutenButtonClick);
    connect(ui->HelpPanel, &QPushButton::clicked, this, [this] { OpenManual(this, u"manual09.pdf"_s); });
    QPalette help = ui->HelpPanel->palette();
    help.setColor(QPalette::Button, QColor(0xFF, 0xE0, 0x99));
    ui->HelpPanel->setPalette(help);

    // The web button is recomputed on every row move and on every open or close of the result.
    connect(Query1, &DataSet::afterScroll, this, &TFkensaku::updateRakutenButton);
    connect(Query1, &DataSet::stateChanged, this, &TFkensaku::updateRakutenButton);
    // Query1 is still closed at this point, so this starts the button hidden.
    updateRakutenButton();
}

TFkensaku::~TFkensaku() = default;

void TFkensaku::bindFields()
{
    DataSet *q = Query1;
    const QList<QPair<QLineEdit *, QString>> edits{
        {ui->DBEdit1, u"BOOK_ID"_s},    {ui->DBEdit3, u"ISBN"_s},        {ui->DBEdit4, u"syomei1"_s},
        {ui->DBEdit5, u"syomei2"_s},    {ui->DBEdit6, u"syomei3"_s},     {ui->DBEdit7, u"cyosya1"_s},
        {ui->DBEdit8, u"cyosya2"_s},    {ui->DBEdit9, u"cyosya3"_s},     {ui->DBEdit10, u"cyosya4"_s},
        {ui->DBEdit11, u"syuppansya"_s}, {ui->DBEdit12, u"syuppannen"_s}, {ui->DBEdit13, u"ookisa"_s},
        {ui->DBEdit14, u"pageSuu"_s},   {ui->DBEdit15, u"kakaku"_s},     {ui->DBEdit16, u"HKN"_s},
        {ui->DBEdit17, u"NDC"_s},
    };
    // Every detail field is bound read-only to Query1, and the navigator offers only its move
    // buttons, so this tab can never edit a copy.
    for (const auto &[edit, name] : edits)
        (new LineEditBinding(edit, q, name))->setReadOnly(true);
    (new DateEditBinding(ui->DBEdit2, q, u"tourokubi"_s))->setReadOnly(true);
    (new MemoBinding(ui->DBMemo1, q, u"kenmei1"_s))->setReadOnly(true);
    (new CheckBoxBinding(ui->DBCheckBox1, q, u"kintaiF"_s))->setReadOnly(true);
    (new CheckBoxBinding(ui->DBCheckBox2, q, u"haikiF"_s))->setReadOnly(true);
    ui->DBNavigator1->setDataSet(q);
    ui->DBNavigator1->setVisibleButtons(DataNavigator::Moves);
}

// ---- pure rules ---------------------------------------------------------------------------

QStringList TFkensaku::FreeWords(const QString &text)
{
    // The full-width space (U+3000) becomes an ASCII space, so both kinds separate words. Only the
    // first two split parts are looked at before empties are dropped. For example, "a  b" with two
    // spaces splits to "a", "", "b" and gives only ["a"]. Any third word is ignored.
    QString s = text;
    s.replace(QChar(0x3000), u' ');
    const QStringList parts = s.split(u' ');
    QStringList words;
    for (int i = 0; i < 2 && i < parts.size(); ++i)
        if (!parts.at(i).isEmpty())
            words << parts.at(i);
    return words;
}

QString TFkensaku::BookNumberDigits(const QString &text)
{
    // Only ASCII 0–9 are kept, so full-width digits and letters are dropped. For example,
    // "No.0001234" becomes "0001234", and "12345678901" becomes "345678901". right(9) returns the
    // whole string when it is shorter.
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.right(9);
}

QString TFkensaku::IsbnKey(const QString &text, int isbnLength)
{
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    // All non-digits, such as hyphens, are removed first. So "978-4-12-345678-9" counts 13 digits
    // and passes. A 10-digit entry, or one starting with other digits, returns empty. A length
    // larger than the digit count returns all the digits.
    if ((digits.size() != 12 && digits.size() != 13) || !digits.startsWith(u"978"_s))
        return {};
    return digits.left(isbnLength);
}

// Each backslash, '%' and '_' gets a backslash before it, which matches the ESCAPE '\' in kLike
// and kLikeUpper. For example, "50%_off" becomes "%50\%\_off%". An empty text gives "%%", which
// matches any non-null value.
QString TFkensaku::ContainsPattern(const QString &text)
{
    QString escaped;
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u"%"_s + escaped + u"%"_s;
}

// Lays out six framed columns. Their widths add up to 170 report units, inside A4 margins of 20
// left and 20 right.
void TFkensaku::LayoutList(Report::ReportDocument &doc, DataSet &rows, const QString &libraryName)
{
    using namespace Report;
    static const double widths[] = {20, 55, 35, 20, 20, 20};
    constexpr int kCells = int(std::size(widths));
    doc.page() = PageSetup::a4().withMargins(20, 10, 20, 5);
    doc.setName(u"検索図書の一覧表"_s);

    // The 12-unit title band is a 7-unit centred heading line above a 5-unit library-name line.
    doc.setTitle(12, [libraryName](Band &b) {
        b.text(QRectF(0, 0, b.width(), 7), u"検索図書の一覧表"_s,
               Style().withFont(Report::font(u"メイリオ"_s, 14)).withAlign(Qt::AlignCenter));
        Style name = Style().withFont(Report::font(u"メイリオ"_s, 10)).withAlign(Qt::AlignLeft | Qt::AlignVCenter);
        // The library name is not wrapped, so a long name stays on its single 5-unit line.
        name.wrap = false;
        b.text(QRectF(0, 7, b.width(), 5), libraryName, name);
    });

    const QString heads[kCells] = {u"登録番号\n\n登録日"_s,     u"書　　籍"_s,
                                   u"著　　者"_s,               u"NDC分類\n保管場所"_s,
                                   u"価　　格\n出版社\n出版年"_s, u"大きさ\nページ数\n請求記号"_s};
    // Repeated on every page: each head cell is framed and centred over the column below it.
    doc.setPageHeader(15, [heads](Band &b) {
        const Style head = Style().withFrame().withAlign(Qt::AlignCenter);
        double x = 0;
        for (int i = 0; i < kCells; ++i) {
            b.text(QRectF(x, 0, widths[i], b.height()), heads[i], head);
            x += widths[i];
        }
    });

    // Runs once for each row that layout visits, reading the current row of rows by field name.
    // rows is captured by reference, which holds because doc.layout runs before this function
    // returns.
    doc.setDetail(11.8, [&rows](Band &b) {
        const auto v = [&rows](const char *name) { return rows.fieldByName(QString::fromUtf8(name)).asString(); };
        const QString cells[kCells] = {
            v("登録番号") + u'\n' + v("tourokubi"),
            v("syomei1") + u'\n' + v("syomei2") + u'\n' + v("syomei3"),
            v("cyosya1") + u'\n' + v("cyosya2") + u'\n' + v("cyosya3") + v("cyosya4"),
            v("NDC") + u'\n' + v("HKN"),
            v("kakaku") + u'\n' + v("syuppansya") + u'\n' + v("syuppannen"),
            v("ookisa") + u'\n' + v("pageSuu") + u'\n' + v("seikyu"),
        };
        double x = 0;
        for (int i = 0; i < kCells; ++i) {
            // Every cell draws its left, top and bottom edges and only the last cell adds a right
            // edge, so neighbouring cells share one border.
            const int frame = FrameLeft | FrameTop | FrameBottom | (i == kCells - 1 ? FrameRight : 0);
            // growing() lets a cell with more lines extend past the 11.8 band height.
            b.text(QRectF(x, 0, widths[i], b.height()), cells[i], Style().withFrame(frame).growing());
            x += widths[i];
        }
    });

    // pageText fills [PAGE#] and [TOTALPAGES#] for each page. A second, right-aligned page number
    // sits in the last 20 units of the band.
    doc.setPageFooter(6, [](Band &b) {
        const Style centre = Style().withFont(Report::font(u"メイリオ"_s, 10)).withAlign(Qt::AlignCenter);
        b.pageText(QRectF(0, 0, b.width(), b.height()), u"[PAGE#] of [TOTALPAGES#]"_s, centre);
        b.pageText(QRectF(b.width() - 20, 0, 20, b.height()), u"[PAGE#]"_s,
                   Style(centre).withAlign(Qt::AlignRight | Qt::AlignVCenter));
    });
    // Walks every row of the dataset, which leaves it on the last row. PrintButtonClick restores
    // the position afterwards.
    doc.layout(rowsOf(rows));
}

// ---- opening and closing ------------------------------------------------------------------

void TFkensaku::showEvent(QShowEvent *e)
{
    // FormShow runs only at the first showing, so showing the dialog again keeps its tab and
    // focus.
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFkensaku::FormShow()
{
    PageControl1->setCurrentIndex(0);
    Edit1->setFocus();
}

// Closes the result however the dialog ends, whether accepted, rejected or closed.
void TFkensaku::done(int r)
{
    closeResult();
    QDialog::done(r);
}

// ---- search kinds -------------------------------------------------------------------------

TFkensaku::Kind TFkensaku::searchKind() const { return Kind(m_kinds->checkedId()); }

void TFkensaku::setSearchKind(Kind kind)
{
    // setChecked does not emit idClicked, so kindChosen is called directly to update the panels
    // and focus.
    m_kinds->button(kind)->setChecked(true);
    kindChosen(kind);
}

void TFkensaku::kindChosen(int kind)
{
    // The panels are in Kind order, and only the chosen kind's panel stays visible.
    const QList<QWidget *> panels{ui->Pa, ui->Pb, ui->Pc1, ui->Pc2, ui->Pd};
    for (int i = 0; i < panels.size(); ++i)
        panels.at(i)->setVisible(i == kind);
    // Only the first four kinds have an entry field here. For TitleAuthorPublisher (4) the index
    // is out of the list and the focus stays where it was. Reading focuses Edit2, not Edit3.
    const QList<QLineEdit *> fields{Edit1, Edit2, Edit5, Edit6};
    if (kind < fields.size())
        fields.at(kind)->setFocus();
}

// Enter in any of the five watched entry fields runs that field's search. Returning true consumes
// the key, so it reaches neither the field nor the dialog. Every other event passes on.
bool TFkensaku::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            void (TFkensaku::*fn)() = watched == Edit1   ? &TFkensaku::Edit1Enter
                                      : watched == Edit2 ? &TFkensaku::Edit2Enter
                                      : watched == Edit3 ? &TFkensaku::Edit3Enter
                                      : watched == Edit5 ? &TFkensaku::Edit5Enter
                                      : watched == Edit6 ? &TFkensaku::Edit6Enter
                                                         : nullptr;
            if (fn) {
                runGuarded(this, [this, fn] { (this->*fn)(); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFkensaku::closeResult() { Query1->close(); }

// The condition is appended right after the joins of kSelect, so it must begin with its own Where.
// The parameters bind to its '?' marks in order.
void TFkensaku::openResult(const QString &condition, const QVariantList &params)
{
    WaitCursor wait;
    // Replaces any earlier statement and parameters. Closing the old result first is the caller's
    // job.
    Query1->setSql(kSelect + condition, params);
    // By copy, a copy lent twice by its lending records: every row distinct, so the list is read
    // part by part after the last row read.
    Query1->setQueryOrder(u"BOOK_ID;AutoID"_s);
    Query1->setLeadingTable(u"Book"_s, u"BOOK_ID"_s);
    Query1->setFieldDefs(resultFields());
    Query1->open();
}

// False while Query1 is closed and while it is open but empty.
bool TFkensaku::hasRows() const { return Query1->isActive() && !Query1->isEmpty(); }

// Enables the three list commands. Each command still checks hasRows itself, because a later
// search can leave the result closed or empty.
void TFkensaku::enableCommands()
{
    PrintButton->setEnabled(true);
    ExcelButton->setEnabled(true);
    YoyakuButton->setEnabled(true);
}

void TFkensaku::afterSearch()
{
    if (hasRows())
        enableCommands();
    else
        Dialogs::instance().information(this, kNoHit);
}

// Every word must occur somewhere in the ten columns run together, and the words are joined with
// AND. For example, "夏目 こころ" gives two conditions and two patterns.
void TFkensaku::Edit1Enter()
{
    const QStringList words = FreeWords(Edit1->text());
    // An entry with no words returns before closeResult, so the previous result stays on screen.
    if (words.isEmpty())
        return;
    QStringList conditions;
    QVariantList params;
    for (const QString &w : words) {
        conditions << kFreeWordColumns + kLike;
        params << ContainsPattern(w);
    }
    closeResult();
    openResult(u"Where \n"_s + conditions.join(u" AND "_s), params);
    afterSearch();
}

// Edit2 searches the key1 reading and Edit3 the key2 reading. Each is the other's partner in
// readingSearch.
void TFkensaku::Edit2Enter() { readingSearch(Edit2, Edit3, u"key1"_s); }

void TFkensaku::Edit3Enter() { readingSearch(Edit3, Edit2, u"key2"_s); }

// With text only in the entered field, that one column is searched. In every other case both
// readings are searched, with Edit2's pattern always bound to key1 and Edit3's to key2, whichever
// field was entered. For example, Edit2 "x" with Edit3 "abc" gives key1 Like %x% and key2 Like
// %abc%. When both fields are empty, both patterns are "%%" and every copy with non-null key1 and
// key2 is listed.
void TFkensaku::readingSearch(QLineEdit *entered, QLineEdit *other, const QString &column)
{
    closeResult();
    if (!entered->text().isEmpty() && other->text().isEmpty())
        openResult(u" where "_s + column + kLike, {ContainsPattern(entered->text())});
    else
        openResult(u" where key1"_s + kLike + u" and key2"_s + kLike,
                   {ContainsPattern(Edit2->text()), ContainsPattern(Edit3->text())});
    afterSearch();
}

void TFkensaku::Edit5Enter()
{
    closeResult();
    const QString digits = BookNumberDigits(Edit5->text());
    // The result is already closed here, so an entry without digits leaves the list empty. A blank
    // entry shows nothing; an entry with letters shows the no-hit message.
    if (digits.isEmpty()) {
        // Letters alone name no copy.
        if (!Edit5->text().trimmed().isEmpty())
            Dialogs::instance().information(this, kNoHit);
        return;
    }
    // At most nine digits survive BookNumberDigits, so toLongLong always fits. Leading zeros
    // vanish: "0001234" looks for 1234.
    openResult(u" where \nBook.Book_ID = ?"_s, {digits.toLongLong()});
    afterSearch();
}

void TFkensaku::Edit6Enter()
{
    closeResult();
    // ISBNLength decides how many of the digits are compared with Book.ISBN. An invalid entry gets
    // a warning and leaves the result closed.
    const QString key = IsbnKey(Edit6->text(), ISBNLength);
    if (key.isEmpty()) {
        Dialogs::instance().warning(this, u"ISBNコードが不正です。"_s);
        return;
    }
    openResult(u" where \nBook.ISBN = ?"_s, {key});
    afterSearch();
}

// Each filled field adds one condition, and the conditions are joined with AND. Both sides are
// upper-cased, so the match ignores letter case.
void TFkensaku::SearchButtonClick()
{
    QStringList conditions;
    QVariantList params;
    const auto add = [&](const QString &text, const QString &condition) {
        if (text.isEmpty())
            return;
        conditions << condition;
        params << ContainsPattern(text);
    };
    add(REdit3->text(), u"Upper("_s + kTitles + u")"_s + kLikeUpper);
    add(REdit4->text(), u"Upper("_s + kAuthors + u")"_s + kLikeUpper);
    add(REdit2->text(), u" Upper(syuppansya)"_s + kLikeUpper);
    closeResult();
    // With all three fields empty, the result is closed and nothing is opened or shown.
    if (conditions.isEmpty())
        return;
    openResult(u"Where \n"_s + conditions.join(u" and "_s), params);
    // Unlike the Enter searches, this gives no no-hit message and enables the commands without
    // checking for rows. The commands test hasRows when they are pressed.
    enableCommands();
}

// ---- list commands ------------------------------------------------------------------------

void TFkensaku::PrintButtonClick()
{
    if (!hasRows()) {
        Dialogs::instance().information(this, kEmptyList);
        return;
    }
    // The whole result is read first so that the printout lists every row, not only the part read
    // so far.
    Query1->readWhole();
    // Saved before LayoutList moves to the last row, then restored so the grid keeps its current
    // copy.
    const int pos = Query1->recNo();
    Report::ReportDocument doc;
    LayoutList(doc, *Query1, DM->frxHead().meisyou);
    Query1->setRecNo(pos);
    doc.preview(this);
}

void TFkensaku::ExcelButtonClick()
{
    if (!hasRows()) {
        Dialogs::instance().information(this, kEmptyList);
        return;
    }
    GridToExcel(DBGrid1);
}

void TFkensaku::YoyakuButtonClick()
{
    if (!hasRows()) {
        Dialogs::instance().information(this, kEmptyList);
        return;
    }
    // When both flags are set, both messages are shown before the return.
    const bool discarded = Query1->value(u"haikiF"_s).toBool();
    const bool notForLoan = Query1->value(u"kintaiF"_s).toBool();
    if (discarded)
        Dialogs::instance().information(this, u"この図書は廃棄されているため、予約できません。"_s);
    if (notForLoan)
        Dialogs::instance().information(this, u"この図書は貸出禁止図書のため、予約できません。"_s);
    if (discarded || notForLoan)
        return;

    // Taken from the current row before the form opens, because the result is reopened afterwards.
    const qint64 n = Query1->value(u"BOOK_ID"_s).toLongLong();
    {
        // The inner block destroys the form before Query1 is reopened.
        TFyoyaku form(this);
        form.Edit2->setText(QString::number(n));
        form.Edit3->setText(Query1->value(u"syomei"_s).toString());
        form.Edit7->setText(Query1->value(u"ISBN"_s).toString());
        // The reservation table is reopened filtered to this copy for the whole run of the form.
        DataSet *y = DM->YOYAKU;
        y->close();
        y->setFilter(u"Book_ID=?"_s, {n});
        y->open();
        // The table is closed however the form ends; its filter stays for the next opening.
        try {
            execModal(&form);
        } catch (...) {
            // Closes the table on any exception from the form, then rethrows it unchanged.
            y->close();
            throw;
        }
        y->close();
    }
    // The marks show what the form changed.
    Query1->close();
    // Reopens with the statement and parameters of the last openResult.
    Query1->open();
}

// Shown only when there are rows and the current row has a non-empty URL.
void TFkensaku::updateRakutenButton()
{
    RakutenButton->setVisible(hasRows() && !Query1->value(u"URL"_s).toString().isEmpty());
}

void TFkensaku::RakutenButtonClick()
{
    if (!hasRows())
        return;
    const QString url = Query1->value(u"URL"_s).toString();
    if (url.isEmpty())
        return;
    LookupRecord.URL = url;
    // When the system cannot open the address, the warning message includes it.
    if (!Shell::openUrl(QUrl(url)))
        Dialogs::instance().warning(this, u"このアドレスは開けません。\n"_s + url);
}
