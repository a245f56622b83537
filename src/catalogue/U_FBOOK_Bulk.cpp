/*
 * Runs a two-stage bulk registration of books through the Book2 table, plus the tabbed page that
 * drives it. Rows are entered by scanning a number and an ISBN, or are loaded from a CSV file, and
 * have a null yobi2. Release marks them yobi2=1, the look-up pass fills their details by ISBN, and
 * Register copies titled released rows into Book and deletes them from Book2. BulkRegistration
 * holds the table work and the page holds the widgets; both share DM's main connection, and the
 * page's two data sets show the entered and released rows through the filters below.
 */
#include "catalogue/U_FBOOK_Bulk.h"

#include "catalogue/Causes.h"
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/U_FBOOK.h"
#include "core/Manuals.h"
#include "core/MySQLite.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Text.h"
#include "ui_U_FBOOK_Bulk.h"

#include <QButtonGroup>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Entered rows are told apart from released ones only by yobi2: null while entered, 1 once
// released.
const QString kEntered = u"yobi2 is null"_s;
const QString kReleased = u"yobi2=1"_s;
// Matches a row whose three title fields are all null or empty; Register leaves such rows in
// Book2.
const QString kNoTitle = u"ifnull(syomei1,'')='' and ifnull(syomei2,'')='' and ifnull(syomei3,'')=''"_s;
const QString kCsvFilter = u"CSVファイル (*.csv *.CSV)"_s;
const QString kNumberTaken = u"この図書番号はすでに登録されています。"_s;
const QString kNotIsbn = u"ISBNの番号ではありません。バーコードの読み取りをやり直してください。"_s;
const QString kNotRead = u"CSVファイルを読み込めませんでした。\n"_s;
const QString kNothingRead = u"\nこのファイルのデータは１件も読み込んでいません。"_s;
const QString kInBook = u"次の図書番号はすでに登録されていますので、登録できません。\n\r\n\r"_s;

// Deletes every entered row.
const QString kDellQry2 = u"Delete From Book2\nwhere yobi2 is Null;"_s;

// True when the query yields a value, so the SQL must select something non-null for a match, as
// the "SELECT 1" queries do.
bool exists(const QString &sql, const QVariant &key)
{
    return DM->FDConnectionMain.scalar(sql, {key}).isValid();
}

// Whether the number is already used in the final Book table, which refuses it at every stage.
bool inBook(const QVariant &number)
{
    return exists(u"SELECT 1 FROM Book WHERE BOOK_ID = ?"_s, number);
}

// Keeps each number listed once, even when one row trips the same check on several fields.
void addOnce(QStringList &list, const QString &number)
{
    if (!list.contains(number))
        list << number;
}

// A failed result with a message; an empty message means the file held refused data, not that
// reading failed.
BulkRegistration::ImportResult failed(const QString &message)
{
    BulkRegistration::ImportResult r;
    r.failed = true;
    r.message = message;
    return r;
}

} // namespace

// ---- the work on provisional rows ---------------------------------------------------------

QVector<FieldDef> BulkRegistration::EntryFields()
{
    // Picks the entry columns from Book2's definitions in this order, which is also the column
    // order of an imported CSV record; a name that Book2 lacks is dropped and shifts the columns
    // after it.
    QVector<FieldDef> out;
    const QVector<FieldDef> &all = DM->Book2->fieldDefs();
    for (const QString &name : {u"BOOK2_ID"_s, u"tourokubi2"_s, u"ISBN2"_s, u"HKN_ID2"_s, u"ZAIGEN_ID2"_s,
                                u"UKEIRE_ID2"_s, u"yobi2"_s})
        for (const FieldDef &d : all)
            if (d.name == name)
                out << d;
    // The number is the first field and may never be left empty.
    out[0].required = true;
    return out;
}

QList<QStringList> BulkRegistration::ParseCsv(const QString &text)
{
    // Each record is cut to at most this many values; extra columns are dropped silently.
    constexpr int kMaxFields = 1001;
    QList<QStringList> records;
    MySQLite::CsvReader reader(text);
    QStringList values;
    // The first line is always taken as a header, so a file holding only one line gives no
    // records.
    if (!reader.next(values)) // the header
        return records;
    while (reader.next(values)) {
        // A spreadsheet saves the rows under its data as lines of empty values.
        if (std::all_of(values.cbegin(), values.cend(), [](const QString &v) { return v.isEmpty(); }))
            continue;
        records << values.mid(0, kMaxFields);
    }
    return records;
}

// Turns a scanned code into a 13-digit ISBN, or an empty string when it cannot be one. For
// example, "4061234567" keeps the digits of its first nine characters and then its check digit,
// giving ten characters that CalcISBN13 converts. A 13-character code with a hyphen among its
// first twelve loses it and ends with 12 characters, which is refused.
QString BulkRegistration::ScannedIsbn(const QString &text)
{
    // Only these two shapes are read; any other length gives an empty string at once.
    if (!((text.size() == 13 && text.startsWith(u"978"_s)) || text.size() == 10))
        return {};
    // Only the check digit may be 'X'; any other non-digit in the last place is dropped, which
    // shortens the result and so refuses it.
    QString r = DigitsOnly(text.left(text.size() - 1));
    const QChar last = text.back();
    if ((last >= u'0' && last <= u'9') || last == u'X' || last == u'x')
        r += last;
    if (r.size() == 10)
        r = TDM::CalcISBN13(r);
    // The length test is made before the cut to ISBNLength.
    return r.size() == 13 ? r.left(ISBNLength) : QString();
}

// Loads a CSV file into Book2 inside one transaction and reports numbers skipped or flagged.
// Before any record is read, it deletes rows whose yobi2 is set but not 1; rows with a null yobi2
// survive, since NULL<>1 is not true in SQL.
BulkRegistration::ImportResult BulkRegistration::ImportCsv(const QString &file)
{
    ImportResult result;
    Db::Connection &c = DM->FDConnectionMain;
    try {
        Db::Transaction tr(c);
        c.exec(u"Delete From Book2 where yobi2<>1"_s);
        const QList<QStringList> records = ParseCsv(Text::readTextFile(file));

        // Placeholders are bound by position, so each record's i-th value goes into the i-th entry
        // field.
        const QVector<FieldDef> defs = EntryFields();
        QStringList cols, marks;
        for (const FieldDef &d : defs) {
            cols << Db::quoteIdent(d.name);
            marks << u"?"_s;
        }
        QSqlQuery insert = c.prepare(u"INSERT INTO Book2 ("_s + cols.join(u", "_s) + u") VALUES ("_s
                                     + marks.join(u", "_s) + u')');
        // Records are checked in file order. A number already in Book is skipped. So is a number
        // already in Book2, from an earlier load or from a row above in this file; only its first
        // copy is kept.
        for (const QStringList &record : records) {
            const QString k = record.value(0);
            if (inBook(k)) {
                addOnce(result.inBook, k);
                continue;
            }
            if (exists(u"SELECT 1 FROM Book2 WHERE BOOK2_ID = ?"_s, k)) {
                addOnce(result.repeated, k);
                continue;
            }
            QVariantList values;
            for (int i = 0; i < defs.size(); ++i) {
                QString text = record.value(i);
                // A date written as "2020-01-01" is turned into "2020/01/01" before conversion.
                if (defs.at(i).name == u"tourokubi2"_s)
                    text.replace(u'-', u'/');
                try {
                    values << Db::toDb(DataSet::toFieldValue(defs.at(i), text));
                } catch (const Db::Error &) {
                    // A value that will not convert is stored as null and its number listed, but
                    // the row is still inserted.
                    addOnce(result.invalid, k);
                    values << QVariant();
                }
            }
            // An unconvertible or absent number would give a keyless row, so the whole load is
            // abandoned instead.
            if (values.at(0).isNull())
                throw Db::Error(u"図書番号がありません。"_s);
            Db::execPrepared(insert, values);
        }

        // Entered rows keep an ISBN only when it reads as one.
        QList<QPair<qint64, QString>> rows;
        // This pass covers every entered row, including rows entered or loaded before this file.
        // It reads the rows first so the updates do not run against an open result.
        QSqlQuery q = c.exec(u"SELECT BOOK2_ID, ISBN2 FROM Book2 WHERE yobi2 IS NULL ORDER BY BOOK2_ID"_s);
        while (Db::next(q))
            rows.append({q.value(0).toLongLong(), q.value(1).toString()});
        QSqlQuery update = c.prepare(u"UPDATE Book2 SET ISBN2 = ? WHERE BOOK2_ID = ?"_s);
        // An ISBN not starting with 978 is cleared and listed; an empty ISBN is listed too.
        for (auto &[id, isbn] : rows)
            if (!isbn.startsWith(u"978"_s)) {
                addOnce(result.badIsbn, QString::number(id));
                isbn.clear();
            }
        // Digits only are kept. Ten digits get 978 in front, and 12 or 13 digits are kept, cut to
        // ISBNLength. Any other count, including a cleared one, is stored as null.
        for (const auto &[id, isbn] : std::as_const(rows)) {
            QString d = DigitsOnly(isbn);
            if (d.size() == 10)
                d.prepend(u"978"_s);
            QVariant stored = d.left(ISBNLength);
            if (d.size() != 12 && d.size() != 13) {
                addOnce(result.badIsbn, QString::number(id));
                stored = QVariant();
            }
            Db::execPrepared(update, {stored, id});
        }
        tr.commit();
    } catch (const MySQLite::CsvBrokenQuote &q) {
        return failed(MySQLite::brokenQuoteMessage(q.line));
    } catch (const Text::Error &e) {
        return failed(e.message());
    } catch (const Db::Error &e) {
        // Nothing of the file stays; the rows entered before are kept. Only a refused value is
        // the file's fault; a failing or busy data file is told with its cause.
        return failed(Causes::badData(e) ? QString() : Causes::told(kNotRead, e, kNothingRead));
    }
    // Reached only after the commit; every failure has returned earlier.
    return result;
}

// Moves every entered row to the released stage in one transaction and returns the numbers it
// dropped because Book already holds them.
QStringList BulkRegistration::Release()
{
    Db::Connection &c = DM->FDConnectionMain;
    const QString known = u" FROM Book2 WHERE yobi2 IS NULL AND BOOK2_ID IN (SELECT BOOK_ID FROM Book)"_s;
    QStringList numbers;
    Db::Transaction tr(c);
    // The numbers are read before the delete, which would otherwise leave nothing to report.
    QSqlQuery q = c.exec(u"SELECT BOOK2_ID"_s + known + u" ORDER BY BOOK2_ID"_s);
    while (Db::next(q))
        numbers << q.value(0).toString();
    c.exec(u"DELETE"_s + known);
    // Runs after the delete, so only rows not in Book are released.
    c.exec(u"UPDATE Book2 SET yobi2 = 1 WHERE yobi2 IS NULL"_s);
    tr.commit();
    return numbers;
}

// Fills each released row with an ISBN from the chosen source, one TFBOOK look-up per row. It
// returns false when the user cancels partway, true otherwise, and rethrows any look-up failure
// once the progress is closed.
bool BulkRegistration::LookUpReleased(int source, Progress *progress)
{
    DataSet *b = DM->Book2;
    // Uses DM's shared Book2 data set, since the look-up writes through the table name "Book2"; it
    // must not be left open elsewhere.
    b->close();
    b->setFilter(kReleased);
    b->open();
    // Whatever ends the pass, the look-ups report failures again and the table is put away.
    struct Restore
    {
        // Runs on every exit, including early returns and exceptions, so the silent flag never
        // stays set and the shared set is closed and unfiltered.
        ~Restore()
        {
            LookupSilentFlg = 0;
            DM->Book2->cancel();
            DM->Book2->close();
            DM->Book2->setFilter({});
        }
    } restore;
    // With no released rows nothing is looked up and the pass counts as finished.
    if (b->isEmpty())
        return true;
    // The look-ups run silently row by row; the caller reports the rows left without a title once
    // at the end.
    LookupSilentFlg = 1;
    if (progress)
        progress->start(b->recordCount(), u"一括引当て中です。"_s);
    int done = 0;
    for (b->first(); !b->eof(); b->next()) {
        // Rows already looked up keep their data; cancelling only stops the pass.
        if (progress && progress->wasCanceled()) {
            progress->finish();
            return false;
        }
        const QString isbn = b->value(u"ISBN2"_s).toString();
        if (!isbn.isEmpty()) {
            try {
                // Rows with an empty ISBN are skipped but still advance the progress count.
                TFBOOK::LookUpIsbn(source, isbn, u"Book2"_s);
            } catch (...) {
                if (progress)
                    progress->finish();
                throw;
            }
        }
        if (progress)
            progress->step(++done);
    }
    if (progress)
        progress->finish();
    return true;
}

// Counts released rows that Register would still refuse for lack of a title.
int BulkRegistration::CountWithoutTitle()
{
    return DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book2 WHERE yobi2 = 1 AND "_s + kNoTitle).toInt();
}

// Copies each titled released row into Book and deletes it from Book2, returning the numbers that
// Book already held.
QStringList BulkRegistration::Register()
{
    // Columns with the same name in both tables; the other lists map Book2 names to Book names.
    static const QStringList same{u"syomei1"_s, u"syomei2"_s,    u"syomei3"_s, u"cyosya1"_s, u"cyosya2"_s,
                                  u"cyosya3"_s, u"cyosya4"_s,    u"syuppansya"_s, u"syuppannen"_s, u"ookisa"_s,
                                  u"pageSuu"_s, u"kakaku"_s,     u"seikyu"_s,  u"biko"_s,    u"kenmei1"_s,
                                  u"NDC_ID"_s,  u"key1"_s,       u"key2"_s,    u"URL"_s};
    static const QList<QPair<QString, QString>> renamed{{u"HKN_ID2"_s, u"HKN_ID"_s},
                                                        {u"ZAIGEN_ID2"_s, u"ZAIGEN_ID"_s},
                                                        {u"UKEIRE_ID2"_s, u"UKEIRE_ID"_s},
                                                        {u"ISBN2"_s, u"ISBN"_s},
                                                        {u"yobi1"_s, u"yobi1_ID"_s}};
    static const QStringList flags{u"kashidashiF"_s, u"yoyakuF"_s, u"kintaiF"_s,
                                   u"heikaF"_s,      u"tenkenF"_s, u"haikiF"_s};
    // The two lists pair up by position for the first 26 columns; to has 6 more flag columns with
    // no source.
    QStringList from{u"BOOK2_ID"_s, u"tourokubi2"_s}, to{u"BOOK_ID"_s, u"tourokubi"_s};
    from += same;
    to += same;
    for (const auto &[b2, b] : renamed) {
        from << b2;
        to << b;
    }
    // The flags are added only to the target list, and each row is padded below with one 0 per
    // flag.
    to += flags;
    QStringList quotedFrom, quotedTo, marks;
    for (const QString &f : std::as_const(from))
        quotedFrom << Db::quoteIdent(f);
    for (const QString &t : std::as_const(to)) {
        quotedTo << Db::quoteIdent(t);
        marks << u"?"_s;
    }

    Db::Connection &c = DM->FDConnectionMain;
    QList<QVariantList> rows;
    // The rows are read in full before the transaction starts.
    QSqlQuery q = c.exec(u"SELECT "_s + quotedFrom.join(u", "_s) + u" FROM Book2 WHERE yobi2=1 AND NOT ("_s + kNoTitle
                         + u") ORDER BY BOOK2_ID"_s);
    while (Db::next(q)) {
        QVariantList row;
        for (int i = 0; i < from.size(); ++i)
            row << q.value(i);
        rows << row;
    }

    // Numbers already in Book are reported and left in Book2, still released.
    QStringList failed;
    Db::Transaction tr(c);
    QSqlQuery insert = c.prepare(u"INSERT INTO Book ("_s + quotedTo.join(u", "_s) + u") VALUES ("_s
                                 + marks.join(u", "_s) + u')');
    QSqlQuery remove = c.prepare(u"Delete From Book2 where Book2_ID = ?"_s);
    // A row without a date is registered with day 0 of the date count, as the copies of the
    // earlier program were.
    const QDateTime dayZero(QDate(1899, 12, 30), QTime(0, 0));
    for (QVariantList row : std::as_const(rows)) {
        const QVariant id = row.at(0);
        // Such a row is neither inserted nor deleted.
        if (inBook(id)) {
            failed << id.toString();
            continue;
        }
        // A missing or unreadable date becomes 1899-12-30 rather than null.
        const QDateTime date = Db::parseDateTime(row.at(1));
        row[1] = Db::toDb(date.isValid() ? date : dayZero);
        for (qsizetype i = 0; i < flags.size(); ++i)
            row << 0;
        Db::execPrepared(insert, row);
        // Each row is deleted from Book2 right after its insert, inside the same transaction.
        Db::execPrepared(remove, {id});
    }
    tr.commit();
    return failed;
}

// ---- the page -----------------------------------------------------------------------------

TFBOOKBulkPage::TFBOOKBulkPage(TFBOOK *form, QWidget *sheet)
    : FBookPage(form, sheet), ui(std::make_unique<Ui::TFBOOKBulkPage>())
{
    // The designer widgets are copied into named members that the handlers below use.
    ui->setupUi(this);
    BulkPages = ui->BulkPages;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Edit6 = ui->Edit6;
    Edit9 = ui->Edit9;
    Edit10 = ui->Edit10;
    Button40 = ui->Button40;
    Button36 = ui->Button36;
    Button44 = ui->Button44;
    Button43 = ui->Button43;
    Button47 = ui->Button47;
    Button39 = ui->Button39;
    Button28 = ui->Button28;
    Button45 = ui->Button45;
    Button46 = ui->Button46;
    XDBGrid2 = ui->XDBGrid2;
    XDBGrid3 = ui->XDBGrid3;
    DBEdit29 = ui->DBEdit29;
    DBEdit31 = ui->DBEdit31;
    Panel25 = ui->Panel25;

    // Two views of the same table: Book2TB shows entered rows with only the entry fields, and
    // Book2hiki shows released rows with all of Book2's fields.
    Book2TB = new DataSet(&DM->FDConnectionMain, u"Book2"_s, this);
    Book2TB->setObjectName(u"Book2TB"_s);
    Book2TB->setFieldDefs(BulkRegistration::EntryFields());
    Book2TB->setIndexFieldNames(u"BOOK2_ID"_s);
    Book2TB->setFilter(kEntered);

    Book2hiki = new DataSet(&DM->FDConnectionMain, u"Book2"_s, this);
    Book2hiki->setObjectName(u"Book2hiki"_s);
    Book2hiki->setFieldDefs(DM->Book2->fieldDefs());
    Book2hiki->setIndexFieldNames(u"BOOK2_ID"_s);
    Book2hiki->setFilter(kReleased);

    XDBGrid2->setDataSet(Book2TB);
    XDBGrid2->setColumns({u"BOOK2_ID"_s, u"tourokubi2"_s, u"ISBN2"_s, u"HKN_ID2"_s, u"ZAIGEN_ID2"_s, u"UKEIRE_ID2"_s});
    XDBGrid2->setTitle(u"BOOK2_ID"_s, u"図書番号"_s);
    XDBGrid2->setTitle(u"tourokubi2"_s, u"登録日"_s);
    XDBGrid2->setTitle(u"ISBN2"_s, u"ISBN"_s);
    XDBGrid2->setTitle(u"HKN_ID2"_s, u"保管場所"_s);
    XDBGrid2->setTitle(u"ZAIGEN_ID2"_s, u"購入財源"_s);
    XDBGrid2->setTitle(u"UKEIRE_ID2"_s, u"受入先"_s);
    XDBGrid2->setEditable(true);

    XDBGrid3->setDataSet(Book2hiki);
    XDBGrid3->setColumns({u"BOOK2_ID"_s, u"tourokubi2"_s, u"ISBN2"_s});
    XDBGrid3->setTitle(u"BOOK2_ID"_s, u"図書番号"_s);
    XDBGrid3->setTitle(u"tourokubi2"_s, u"登録日"_s);
    XDBGrid3->setTitle(u"ISBN2"_s, u"ISBN"_s);
    XDBGrid3->setReadOnly(true);

    HikiNavigator = new DataNavigator(ui->HikiNavigatorHolder);
    HikiNavigator->setObjectName(u"HikiNavigator"_s);
    HikiNavigator->setVisibleButtons(DataNavigator::Moves);
    HikiNavigator->setDataSet(Book2hiki);
    ui->HikiNavigatorLayout->addWidget(HikiNavigator);

    DataSet *h = Book2hiki;
    new LineEditBinding(DBEdit29, h, u"BOOK2_ID"_s);
    new DateEditBinding(DBEdit31, h, u"tourokubi2"_s);
    // A line edit named "Hiki_" plus a field is bound to that field; for example "Hiki_syomei1"
    // edits syomei1.
    for (QLineEdit *e : ui->HikiPanel->findChildren<QLineEdit *>())
        if (e->objectName().startsWith(u"Hiki_"_s))
            new LineEditBinding(e, h, e->objectName().mid(5));
    // kenmei1 takes a memo binding instead of a line edit.
    new MemoBinding(ui->Hiki_kenmei1, h, u"kenmei1"_s);
    new LookupComboBinding(ui->Hiki_HKN, h, u"HKN_ID2"_s, DM->HKN, u"HKN_ID"_s, u"HKN_ID;HKN"_s);
    new LookupComboBinding(ui->Hiki_ZAIGEN, h, u"ZAIGEN_ID2"_s, DM->ZAIGEN, u"ZAIGEN_ID"_s, u"ZAIGEN_ID;ZAIGEN"_s);
    new LookupComboBinding(ui->Hiki_UKEIRE, h, u"UKEIRE_ID2"_s, DM->UKEIRE, u"UKEIRE_ID"_s, u"UKEIRE_ID;UKEIRE"_s);
    // The swatch follows the released row's main class, as on the record page.
    connect(ui->Hiki_yobi1, &QLineEdit::textChanged, this, [this](const QString &t) {
        QPalette p = Panel25->palette();
        p.setColor(QPalette::Window, TFBOOK::SpineColour(t));
        Panel25->setPalette(p);
    });

    // The source buttons get ids 0 to 4 in this order, and the checked id is what LookUpReleased
    // receives.
    m_sources = new QButtonGroup(this);
    const QList<QRadioButton *> radios{ui->RadioGroup10_0, ui->RadioGroup10_1, ui->RadioGroup10_2,
                                       ui->RadioGroup10_3, ui->RadioGroup10_4};
    for (int i = 0; i < radios.size(); ++i)
        m_sources->addButton(radios.at(i), i);
    // Source 2 is checked by default.
    setLookupSource(2);

    // Pairs each default box with its "なし" check box; NumberEntry relies on this order to match
    // HKN, ZAIGEN and UKEIRE.
    m_defaults = {{ui->HknBox, ui->HknNone}, {ui->ZaigenBox, ui->ZaigenNone}, {ui->UkeireBox, ui->UkeireNone}};
    for (const auto &[box, none] : std::as_const(m_defaults)) {
        none->setChecked(true);
        QComboBox *b = box;
        QCheckBox *n = none;
        // "なし" is ticked exactly when its box holds key 0.
        connect(n, &QCheckBox::toggled, this, [this, b, n](bool on) {
            // Ticking sets key 0, and unticking is undone while the box still holds 0.
            if (on)
                setDefaultKey(b, 0);
            else if (defaultKey(b) == 0)
                n->setChecked(true);
        });
        // A pick from the list ticks the check box only if it holds key 0.
        connect(b, &QComboBox::activated, this, [this, b, n] { n->setChecked(defaultKey(b) == 0); });
    }

    // Scanner input must reach the fields as plain keystrokes, so the input method is off.
    for (QLineEdit *e : {Edit3, Edit4, Edit6})
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit3->installEventFilter(this);
    Edit4->installEventFilter(this);
    QList<QWidget *> moving{Edit6, ui->HknBox, ui->ZaigenBox, ui->UkeireBox, ui->HknNone, ui->ZaigenNone,
                            ui->UkeireNone};
    for (QLineEdit *e : ui->HikiPanel->findChildren<QLineEdit *>())
        if (e != DBEdit29)
            moving << e;
    for (QComboBox *c : ui->HikiPanel->findChildren<QComboBox *>())
        moving << c;
    // Enter in these widgets moves the focus on; DBEdit29 is left out because eventFilter handles
    // its Enter.
    EnterMovesFocus::install(moving);
    DBEdit29->installEventFilter(this);

    // Each button handler runs under runGuarded.
    auto guarded = [this](void (TFBOOKBulkPage::*fn)()) {
        return [this, fn] { runGuarded(this, [this, fn] { (this->*fn)(); }); };
    };
    connect(Button36, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button36Click));
    connect(Button44, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button44Click));
    connect(Button43, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button43Click));
    connect(Button47, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button47Click));
    connect(Button40, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button40Click));
    connect(Button39, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button39Click));
    connect(Button28, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button28Click));
    connect(Button45, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button45Click));
    connect(Button46, &QPushButton::clicked, this, guarded(&TFBOOKBulkPage::Button46Click));
    connect(ui->BulkHelpPanel, &QPushButton::clicked, this, [this] { OpenManual(this, u"manual06.pdf"_s); });
    connect(BulkPages, &QTabWidget::currentChanged, this, [this](int index) {
        // Tab changes made by selectSheet do not refilter twice.
        if (m_sheetBySelf)
            return;
        runGuarded(this, [this, index] { index == 0 ? entrySheetSelected() : lookupSheetSelected(); });
    });
}

TFBOOKBulkPage::~TFBOOKBulkPage() = default;

// -1 when no source button is checked.
int TFBOOKBulkPage::lookupSource() const { return m_sources->checkedId(); }

void TFBOOKBulkPage::setLookupSource(int index)
{
    // An index with no button is ignored.
    if (QAbstractButton *b = m_sources->button(index))
        b->setChecked(true);
}

// Combo lists are rebuilt on each activation, and every default goes back to "なし".
void TFBOOKBulkPage::formActivated()
{
    Book2TB->open();
    Book2hiki->open();
    fillDefaults();
}

void TFBOOKBulkPage::formClosing()
{
    Book2TB->close();
    Book2hiki->close();
}

// Each time the page is shown it starts on the entry sheet, dated today, with no ISBN error
// pending.
void TFBOOKBulkPage::pageSelected()
{
    selectSheet(0);
    m_isbnError = false;
    Edit6->setText(Clock::today().toString(u"yyyy/MM/dd"_s));
    Edit3->setFocus();
    entrySheetSelected();
}

void TFBOOKBulkPage::selectSheet(int index)
{
    m_sheetBySelf = true;
    BulkPages->setCurrentIndex(index);
    m_sheetBySelf = false;
}

// Applies the filter by refreshing an open set or opening a closed one.
void TFBOOKBulkPage::filter(DataSet *ds, const QString &where)
{
    ds->setFilter(where);
    if (ds->isActive())
        ds->refresh();
    else
        ds->open();
}

void TFBOOKBulkPage::entrySheetSelected()
{
    filter(Book2TB, kEntered);
    Edit10->setText(QString::number(Book2TB->recordCount()));
}

void TFBOOKBulkPage::lookupSheetSelected()
{
    filter(Book2hiki, kReleased);
    Edit9->setText(QString::number(Book2hiki->recordCount()));
}

// ---- default values -----------------------------------------------------------------------

void TFBOOKBulkPage::fillDefaults()
{
    // Each box lists a master table's names, with their _ID keys stored as item data.
    const QList<std::tuple<QComboBox *, DataSet *, QString>> lists{{ui->HknBox, DM->HKN, u"HKN"_s},
                                                                   {ui->ZaigenBox, DM->ZAIGEN, u"ZAIGEN"_s},
                                                                   {ui->UkeireBox, DM->UKEIRE, u"UKEIRE"_s}};
    for (const auto &[box, master, name] : lists) {
        box->clear();
        for (int i = 0; i < master->recordCount(); ++i)
            box->addItem(master->valueAt(i, master->findField(name)).toString(),
                         master->valueAt(i, master->findField(name + u"_ID"_s)));
    }
    // The default key 0 usually matches no item, so the box shows nothing and reads 0 through
    // defaultKey.
    for (const auto &[box, none] : std::as_const(m_defaults)) {
        setDefaultKey(box, 0);
        none->setChecked(true);
    }
}

void TFBOOKBulkPage::setDefaultKey(QComboBox *box, qint64 key)
{
    // findData gives -1 for a key not in the list, which clears the selection.
    box->setCurrentIndex(box->findData(key));
}

qint64 TFBOOKBulkPage::defaultKey(QComboBox *box) const
{
    // Returns 0 for an empty selection, which is how "なし" reads.
    return box->currentIndex() < 0 ? 0 : box->currentData().toLongLong();
}

// ---- entry --------------------------------------------------------------------------------

bool TFBOOKBulkPage::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter is consumed in all three fields, so the base filter never sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The focus moves to the ISBN field only once the number is stored.
            if (watched == Edit3) {
                bool stored = false;
                runGuarded(this, [this, &stored] { stored = NumberEntry(); });
                if (stored)
                    Edit4->setFocus(Qt::TabFocusReason);
                return true;
            }
            // IsbnEntry runs guarded, then leaveIsbnField moves on or calls the focus back on a
            // refused ISBN.
            if (watched == Edit4) {
                runGuarded(this, [this] { IsbnEntry(); });
                leaveIsbnField(true);
                return true;
            }
            if (watched == DBEdit29) {
                // A released row's number follows the rule of the record page's number field.
                if (DBEdit29->text().size() > 9) {
                    Dialogs::instance().warning(this, u"登録番号として使用できません。"_s);
                    Book2hiki->cancel();
                    return true;
                }
                focusNextChild();
                return true;
            }
        }
    } else if (type == QEvent::FocusIn) {
        if (watched == Edit3) {
            // Returning to the number field starts a new number.
            m_numberEntered = false;
        } else if (watched == Edit4 && !Edit3->text().isEmpty() && !m_numberEntered) {
            // Reaching the ISBN field another way, with a number typed but not yet stored, stores
            // it first.
            runGuarded(this, [this] { NumberEntry(); });
        }
    } else if (type == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A message box or pop-up over the field is not leaving it.
        const bool leaving = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        // The focus moves while a number is being stored are not counted as leaving the ISBN
        // field.
        if (watched == Edit4 && leaving && !m_enteringNumber)
            leaveIsbnField(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        else if (watched == DBEdit29 && leaving && Book2hiki->state() == DataSet::Edit) {
            try {
                // Leaving the number field saves the released row at once, so a taken number is
                // found right away.
                Book2hiki->post();
            } catch (const Db::Error &err) {
                if (Causes::numberTaken(err, u"BOOK2_ID"_s))
                    Dialogs::instance().warning(this, u"登録番号の重複が無いかどうかを確認してください。"_s);
                else
                    Dialogs::instance().error(this, Db::userMessage(err));
                // Queued, so the focus comes back after the change that took it away.
                QTimer::singleShot(0, DBEdit29, [e = DBEdit29] { e->setFocus(); });
            }
        }
    }
    return FBookPage::eventFilter(watched, event);
}

bool TFBOOKBulkPage::NumberEntry()
{
    // Stores the typed number as a new entered row with the date and the defaults. It returns
    // false with the focus back on the number field when the number is empty, too long or taken.
    const QString number = Edit3->text();
    Dialogs &d = Dialogs::instance();
    if (number.isEmpty()) {
        d.information(this, u"図書番号を入力してください"_s);
        Edit3->setFocus();
        return false;
    }
    // Nine characters at most; for example "1234567890" is refused.
    if (number.size() > 9) {
        d.warning(this, u"登録番号として使用できません。"_s);
        Edit3->setFocus();
        return false;
    }
    // A new number leaves the refused ISBN of the last one behind: the field no longer calls
    // the focus back to itself.
    m_isbnError = false;
    // A refused number goes back to Edit3 with its text kept for the next try.
    m_enteringNumber = true;
    const auto done = qScopeGuard([this] { m_enteringNumber = false; });
    DataSet *t = Book2TB;
    // Any pending edit is saved before the new row is started.
    t->post();
    t->append();
    try {
        t->setValue(u"BOOK2_ID"_s, number);
        t->setValue(u"tourokubi2"_s, Edit6->text());
        const QStringList fields{u"HKN_ID2"_s, u"ZAIGEN_ID2"_s, u"UKEIRE_ID2"_s};
        // A box whose "なし" is ticked leaves its field unset.
        for (int i = 0; i < m_defaults.size(); ++i)
            if (!m_defaults.at(i).second->isChecked())
                t->setValue(fields.at(i), defaultKey(m_defaults.at(i).first));
        const QVariant id = t->value(u"BOOK2_ID"_s);
        // A number already in Book is refused before the insert.
        if (inBook(id)) {
            t->cancel();
            d.warning(this, kNumberTaken);
            Edit3->setFocus();
            return false;
        }
        try {
            // A number already in Book2 is caught here by the post's failure.
            t->post();
        } catch (const Db::Error &e) {
            // Any other failure goes on to the error box with its own cause.
            if (!Causes::numberTaken(e, u"BOOK2_ID"_s))
                throw;
            t->cancel();
            d.warning(this, kNumberTaken);
            Edit3->setFocus();
            return false;
        }
        // Remembered so the ISBN goes to this row even if another row becomes current.
        m_enteredNumber = id.toLongLong();
    } catch (...) {
        // Any other failure leaves no half-made row behind.
        t->cancel();
        Edit3->setFocus();
        throw;
    }
    // Only a stored number lets the next ISBN entry through.
    m_numberEntered = true;
    Edit10->setText(QString::number(Book2TB->recordCount()));
    return true;
}

void TFBOOKBulkPage::IsbnEntry()
{
    m_isbnError = false;
    Dialogs &d = Dialogs::instance();
    const QString t = Edit4->text();
    // An ISBN belongs to the row of the number just entered, never to whichever row is current.
    if (!m_numberEntered) {
        // A scan made before any number is stored is refused.
        d.information(this, u"図書番号を入力してください"_s);
        Edit3->setFocus();
        return;
    }
    // Only the two shapes ScannedIsbn reads are tried.
    if ((t.size() == 13 && t.startsWith(u"978"_s)) || t.size() == 10) {
        const QString isbn = BulkRegistration::ScannedIsbn(t);
        if (isbn.isEmpty()) {
            m_isbnError = true;
            d.warning(this, kNotIsbn);
        } else if (Book2TB->locate(u"BOOK2_ID"_s, m_enteredNumber)) {
            // If the row is gone, because it was deleted meanwhile, the ISBN is dropped without a
            // message.
            Book2TB->edit();
            Book2TB->setValue(u"ISBN2"_s, isbn);
            Book2TB->post();
        }
    } else {
        // An unreadable or empty code counts as refused unless a blank ISBN is confirmed below.
        m_isbnError = true;
        if (t.isEmpty()) {
            // Declining keeps the error set, so leaveIsbnField calls the scan back to this field.
            if (!d.confirm(this, u"ISBNコードは空白で登録しますか"_s))
                return;
            Edit10->setText(QString::number(Book2TB->recordCount()));
            m_isbnError = false;
            Edit3->setFocus();
            return;
        }
        d.warning(this, kNotIsbn);
    }
    Edit10->setText(QString::number(Book2TB->recordCount()));
}

// After an ISBN entry the scan goes on with the next number; a refused ISBN is scanned again.
void TFBOOKBulkPage::leaveIsbnField(bool byKeyboard)
{
    // With an error pending, the focus stays on the ISBN field with its text selected for a
    // rescan.
    if (m_isbnError) {
        // Queued, since the focus may be on its way elsewhere; not once a new number is entered
        // meanwhile, which would be entered a second time when the focus came back here.
        if (Edit4->isVisible())
            QTimer::singleShot(0, Edit4, [this, e = Edit4] {
                if (!m_isbnError)
                    return;
                e->setFocus();
                e->selectAll();
            });
        Edit4->setFocus();
        Edit4->selectAll();
        return;
    }
    // Both fields are cleared after a stored or blank ISBN.
    Edit3->clear();
    Edit4->clear();
    // A mouse click elsewhere keeps the focus where it went; only Enter, Tab or a focus still here
    // returns it to the number field.
    if (byKeyboard || Edit4->hasFocus())
        Edit3->setFocus();
}

// ---- commands -----------------------------------------------------------------------------

void TFBOOKBulkPage::deleteRow(DataSet *ds, QLineEdit *count)
{
    // The pending edit is saved first, so the current row's number is the stored one.
    ds->post();
    if (ds->isEmpty())
        return;
    const QVariant id = ds->value(u"BOOK2_ID"_s);
    if (!Dialogs::instance().confirm(this, u"%1を削除します。"_s.arg(id.toString())))
        return;
    // The row is deleted by number in SQL, then the set is reread.
    DM->FDConnectionMain.exec(u"Delete From Book2 where Book2_ID = ?;"_s, {id});
    ds->refresh();
    count->setText(QString::number(ds->recordCount()));
}

void TFBOOKBulkPage::Button36Click() { deleteRow(Book2TB, Edit10); }

void TFBOOKBulkPage::Button45Click() { deleteRow(Book2hiki, Edit9); }

void TFBOOKBulkPage::Button44Click()
{
    // Deletes every entered row; released rows stay.
    if (!Dialogs::instance().confirm(this, u"全てのデータを削除しますか。"_s))
        return;
    Book2TB->cancel();
    DM->FDConnectionMain.exec(kDellQry2);
    Book2TB->refresh();
    Edit10->setText(QString::number(Book2TB->recordCount()));
}

void TFBOOKBulkPage::Button43Click()
{
    Dialogs &d = Dialogs::instance();
    const QString file = d.openFile(this, u"CSV入力"_s, QDir::homePath(), kCsvFilter);
    if (file.isEmpty())
        return;
    // The set is closed while the import rewrites the table, and reopened whether or not the
    // import failed.
    Book2TB->post();
    Book2TB->close();
    const BulkRegistration::ImportResult r = BulkRegistration::ImportCsv(file);
    Book2TB->open();
    // A failure with a message could not read the file; one without a message held refused data,
    // and the expected column order is shown.
    if (r.failed && !r.message.isEmpty()) {
        d.error(this, r.message);
    } else if (r.failed) {
        d.warning(this, u"データが不正です。データの確認をお願いします。\n\rデータの並びは次のようにしてください\n\r\r"
                        "図書番号（9桁以下の数字）\n\r受入日（例：2020/01/01）\n\rISBN（13桁以下の数字）\n\r"
                        "保管場所（数字）\n\r購入財源（数字）\n\r受入先（数字）\n\r"_s);
    } else {
        // On success each list of flagged numbers gets its own warning.
        if (!r.inBook.isEmpty())
            d.warning(this, kInBook + r.inBook.join(u' '));
        if (!r.repeated.isEmpty())
            d.warning(this, u"次の図書番号はすでに読込みをしているか，読込データ内に重複があります。\n\r"
                            "２件目以降のデータは登録できませんので，データの確認をしてください。\n\r\n\r"_s
                                + r.repeated.join(u' '));
        if (!r.invalid.isEmpty())
            d.warning(this, u"次の図書番号のデータが不正です。考えられる原因は\n\r"
                            "保管場所、財源財源、受入先等が文字になっている。\n\r\n\r"_s
                                + r.invalid.join(u' '));
        if (!r.badIsbn.isEmpty())
            d.warning(this, u"次の図書番号のISBNコードは正しくありませんので、空白で登録します。\n\r\n\r"_s
                                + r.badIsbn.join(u' '));
    }
    Book2TB->last();
    Edit10->setText(QString::number(Book2TB->recordCount()));
}

void TFBOOKBulkPage::Button47Click()
{
    QString file = Dialogs::instance().saveFile(this, u"CSV出力"_s, QDir::home().filePath(u"Book_karimae.CSV"_s),
                                                kCsvFilter);
    if (file.isEmpty())
        return;
    // A name without a .csv ending gets ".CSV" added.
    if (!file.endsWith(u".csv"_s, Qt::CaseInsensitive))
        file += u".CSV"_s;
    Book2TB->post();
    Book2TB->close();
    // The set is reopened however the export ends.
    const auto reopen = qScopeGuard([this] { Book2TB->open(); });
    MySQLite::TableToCsvText(*Book2TB, file);
}

void TFBOOKBulkPage::Button40Click()
{
    Book2TB->post();
    // The count field tells whether any entered rows were shown before the release.
    const bool hadRows = Edit10->text() != u"0"_s;
    // Rows already in Book are dropped rather than released.
    const QStringList known = BulkRegistration::Release();
    Book2TB->refresh();
    if (!known.isEmpty())
        Dialogs::instance().warning(this, u"次の図書番号のレコードは既に登録済みの図書です。\n\r"_s + known.join(u' '));
    // The page moves to the look-up sheet only when there were rows to release.
    if (hadRows) {
        selectSheet(1);
        lookupSheetSelected();
    }
    Edit10->setText(QString::number(Book2TB->recordCount()));
}

void TFBOOKBulkPage::Button39Click()
{
    Book2hiki->post();
    // Tested before the look-up so the summary is shown only when released rows existed.
    const bool any = !Book2hiki->isEmpty();
    DialogProgress progress(form());
    try {
        // A cancelled pass still ends with the summary below.
        BulkRegistration::LookUpReleased(lookupSource(), &progress);
    } catch (...) {
        Dialogs::instance().error(this, u"予期しない事が起こりましたので、処理を停止します。"_s);
        Book2hiki->refresh();
        return;
    }
    Book2hiki->refresh();
    // The look-ups stay silent row by row; the rows they could not fill are told once here, not
    // only when the final registration refuses them.
    if (any)
        Dialogs::instance().information(this, u"一括引当てが終了しました。\n\r書名が無いデータ：%1件"_s.arg(
                                                   BulkRegistration::CountWithoutTitle()));
}

void TFBOOKBulkPage::Button28Click()
{
    Book2hiki->post();
    const QStringList failed = BulkRegistration::Register();
    if (!failed.isEmpty())
        Dialogs::instance().warning(this, kInBook + failed.join(u"  "_s));
    // After registering, only the released rows still lacking a title are counted, and the user is
    // told to fill them in.
    filter(Book2hiki, kNoTitle + u" and yobi2=1 "_s);
    Edit9->setText(QString::number(Book2hiki->recordCount()));
    if (Book2hiki->recordCount() != 0)
        Dialogs::instance().information(this, u"書名に記入が無い物は本登録できません。\n\r書名を登録してください。"_s);
    // The sheet goes back to showing every released row.
    filter(Book2hiki, kReleased);
    if (DM->BOOK->isActive())
        DM->BOOK->refresh();
    form()->updateCount();
}

void TFBOOKBulkPage::Button46Click()
{
    Book2hiki->post();
    // The search dialog gets the table name and the current released row's number, empty if there
    // is none.
    TBook_Marc_Search_NDL pick(form());
    pick.Edit1->setText(u"Book2"_s);
    pick.Edit2->setText(Book2hiki->isEmpty() ? QString() : Book2hiki->value(u"BOOK2_ID"_s).toString());
    DM->Book2->open();
    // DM's Book2 stays open only while the dialog runs, and the released rows are reread
    // afterwards.
    const auto after = qScopeGuard([this] {
        DM->Book2->close();
        Book2hiki->refresh();
    });
    execModal(&pick);
}
