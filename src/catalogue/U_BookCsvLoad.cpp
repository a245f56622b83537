/*
 * Loads a CSV file of a chosen layout into the book table. LoadClick rebuilds the work table WTBL
 * on the local connection with the layout's columns, reads the file into it, then calls
 * WorkToBook. WorkToBook maps each taken row to Book columns and writes it on the main connection
 * inside one transaction. Riiburu rows carry their own number and update a book that already has
 * it; publisher rows take new numbers after the highest. The transaction is committed only when
 * the pass was neither cancelled nor met a failing row, and rows whose texts were cut are reported
 * after the commit.
 */
#include "catalogue/U_BookCsvLoad.h"

#include "catalogue/Causes.h"
#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "ui_U_BookCsvLoad.h"

#include <QDir>
#include <QSqlQuery>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kWorkTable = u"WTBL"_s;
const QString kCsvFilter = u"CSVファイル (*.CSV *.csv)"_s;
const QString kWriting = u"図書データを登録しています…"_s;
const QString kBadRows = u"読み込めないデータがありました。図書データは読込前のままです。"_s;
const QString kNotWritten = u"図書データを読み込めませんでした。\r\n"_s;
const QString kUndone = u"\r\n図書データは読込前のままです。"_s;
const QString kCutRows = u"長すぎる文字を項目の長さで切り詰めて登録しました。\r\n"_s;
constexpr int kBadRowsShown = 20;
constexpr int kStepRows = 100;
const QString kBlank = u"　"_s; // an empty part of a call number

FieldDef text(const QString &name, int length)
{
    FieldDef d;
    d.name = name;
    d.type = FieldType::String;
    d.size = length;
    // Only the column named ID is a key. Every layout in WorkColumns has it, matching the primary
    // key that CreateWorkTable declares.
    d.key = name == u"ID"_s;
    return d;
}

// prefix00 … prefix(count-1), each of the length given.
void numbered(QVector<FieldDef> &cols, const QString &prefix, int count, int length)
{
    for (int i = 0; i < count; ++i)
        cols << text(prefix + u"%1"_s.arg(i, 2, 10, QChar(u'0')), length);
}

// A publisher's layout: the length of a taken ID (0: any ID), its name, and the Book columns
// filled from work columns.
struct Publisher
{
    int idLength;
    QString name;
    QList<QPair<QString, QString>> columns; // Book column, work column
};

const Publisher &publisher(TBookCSVLoad::Layout layout)
{
    static const Publisher fukuinkan{0, u"福音館"_s, {{u"syomei2"_s, u"A00"_s}, {u"key1"_s, u"A02"_s}}};
    static const Publisher iwasaki{13,
                                   u"岩崎書店"_s,
                                   {{u"syomei1"_s, u"A03"_s},
                                    {u"syomei2"_s, u"A00"_s},
                                    {u"syomei3"_s, u"A02"_s},
                                    {u"cyosya1"_s, u"A05"_s},
                                    {u"cyosya2"_s, u"A07"_s},
                                    {u"cyosya3"_s, u"A09"_s},
                                    {u"syuppannen"_s, u"A11"_s},
                                    {u"kakaku"_s, u"A12"_s}}};
    static const Publisher doshinsha{17,
                                     u"童心社"_s,
                                     {{u"syomei1"_s, u"X01"_s},
                                      {u"syomei2"_s, u"A00"_s},
                                      {u"syomei3"_s, u"A01"_s},
                                      {u"cyosya1"_s, u"A02"_s},
                                      {u"cyosya2"_s, u"A04"_s},
                                      {u"cyosya3"_s, u"A06"_s},
                                      {u"cyosya4"_s, u"A08"_s},
                                      {u"kakaku"_s, u"A10"_s}}};
    static const Publisher kaiseisha{10, u"偕成社"_s, {{u"syomei2"_s, u"A00"_s}, {u"kakaku"_s, u"A02"_s}}};
    static const Publisher koguma{10, u"こぐま社"_s, {{u"syomei2"_s, u"A00"_s}}};
    switch (layout) {
    case TBookCSVLoad::Iwasaki:
        return iwasaki;
    case TBookCSVLoad::Doshinsha:
        return doshinsha;
    case TBookCSVLoad::Kaiseisha:
        return kaiseisha;
    case TBookCSVLoad::Koguma:
        return koguma;
    // Riiburu also falls here, but MapRow and WorkToBook handle Riiburu before ever calling this.
    default:
        return fukuinkan;
    }
}

// Writes books by number, the values converted for Book's columns as the table declares them.
class BookWriter
{
public:
    explicit BookWriter(Db::Connection &c) : m_c(c)
    {
        // Column names and declared types come from the database itself, keyed by lower-case name,
        // so conversion and length checks follow Book as it is declared.
        QSqlQuery q = c.exec(u"SELECT name, type FROM pragma_table_info('Book')"_s);
        while (Db::next(q)) {
            FieldDef d;
            d.name = q.value(0).toString();
            d.type = DataSet::typeFromDeclared(q.value(1).toString(), &d.size);
            m_defs.insert(d.name.toLower(), d);
        }
    }

    bool exists(qint64 id)
    {
        // The statement is prepared once and reused; finish releases its result so it can run
        // again.
        QSqlQuery &q = statement(u"SELECT 1 FROM Book WHERE BOOK_ID = ?"_s);
        Db::execPrepared(q, {id});
        const bool found = Db::next(q);
        q.finish();
        return found;
    }

    // Each returns true when a text was longer than its column and was stored cut.
    bool insert(const TBookCSVLoad::BookValues &values)
    {
        QStringList cols, marks;
        for (const auto &[col, v] : values) {
            // Values are bound through the ? marks in this same order, which is the order write
            // uses.
            cols << Db::quoteIdent(col);
            marks << u"?"_s;
        }
        return write(u"INSERT INTO Book ("_s + cols.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) + u")"_s, values);
    }

    bool update(qint64 id, TBookCSVLoad::BookValues values)
    {
        // BOOK_ID is removed from the SET list whatever its case and is bound as the trailing
        // WHERE value instead, so an update never changes the number.
        values.removeIf([](const auto &p) { return p.first.compare(u"BOOK_ID"_s, Qt::CaseInsensitive) == 0; });
        QStringList sets;
        for (const auto &[col, v] : std::as_const(values))
            sets << Db::quoteIdent(col) + u" = ?"_s;
        return write(u"UPDATE Book SET "_s + sets.join(u", "_s) + u" WHERE BOOK_ID = ?"_s, values, {id});
    }

private:
    QSqlQuery &statement(const QString &sql)
    {
        // Statements are cached by their SQL text. The insert text depends on which columns a row
        // supplies, for example one to four authors, so each distinct column set is prepared once.
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.insert(sql, m_c.prepare(sql));
        return *it;
    }

    bool write(const QString &sql, const TBookCSVLoad::BookValues &values, const QVariantList &tail = {})
    {
        QVariantList params;
        bool cut = false;
        for (const auto &[col, v] : values) {
            const auto d = m_defs.constFind(col.toLower());
            // A value for a column Book does not have makes the whole row fail with Db::Error.
            if (d == m_defs.constEnd())
                throw Db::Error(u"図書の表に項目 '%1' がありません。"_s.arg(col));
            // An empty text is stored as NULL, as the CSV imports store it.
            const bool empty = v.typeId() == QMetaType::QString && v.toString().isEmpty();
            // Length is counted in QString units against the size parsed from the declared type. A
            // size of 0 never counts as cut.
            if (d->type == FieldType::String && d->size > 0 && v.typeId() == QMetaType::QString
                && v.toString().size() > d->size)
                cut = true;
            // Empty texts become NULL before conversion and never reach toFieldValue.
            params << (empty ? QVariant() : DataSet::toFieldValue(*d, v));
        }
        // tail goes after the row's values; for an update it is the WHERE BOOK_ID.
        Db::execPrepared(statement(sql), params + tail);
        return cut;
    }

    Db::Connection &m_c;
    QHash<QString, FieldDef> m_defs;
    QHash<QString, QSqlQuery> m_statements;
};

} // namespace

TBookCSVLoad::TBookCSVLoad(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TBookCSVLoad>())
{
    ui->setupUi(this);
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    Button6 = ui->Button6;
    // layoutButton picks buttons[layout], so each layout's enum value is its button's position
    // among Button1…Button6.
    for (Layout l : {Riiburu, Fukuinkan, Iwasaki, Doshinsha, Kaiseisha, Koguma})
        connect(layoutButton(l), &QPushButton::clicked, this, [this, l] { runGuarded(this, [this, l] { LoadClick(l); }); });
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

TBookCSVLoad::~TBookCSVLoad() = default;

QPushButton *TBookCSVLoad::layoutButton(Layout layout) const
{
    QPushButton *const buttons[] = {Button1, Button2, Button3, Button4, Button5, Button6};
    return buttons[layout];
}

void TBookCSVLoad::LoadClick(Layout layout)
{
    Db::Connection &hm = DM->FDConnectionHM;
    // WTBL is rebuilt before the file is chosen, so cancelling the file dialog still leaves an
    // empty WTBL of this layout.
    CreateWorkTable(hm, layout);
    const QString file = Dialogs::instance().openFile(this, layoutButton(layout)->text(), QDir::homePath(), kCsvFilter);
    // When no file is chosen, nothing is loaded and the dialog still closes as accepted.
    if (!file.isEmpty()) {
        DataSet work(&hm, kWorkTable);
        work.setFieldDefs(WorkColumns(layout));
        work.setIndexFieldNames(u"ID"_s);
        DialogProgress progress(this);
        // A file that cannot be read has been reported by the reader; the screen stays for another try.
        if (!MySQLite::CsvToTable(file, work, MySQLite::ByKey1, &progress).done)
            return;
        Result r;
        try {
            // WorkToBook uses the same progress dialog as the reader, for its own pass.
            r = WorkToBook(layout, hm, DM->FDConnectionMain, &progress);
        } catch (const Db::Error &e) {
            // Written in one transaction: nothing of the file stays.
            Dialogs::instance().error(this, Causes::told(kNotWritten, e, kUndone));
            return;
        }
        // A cancelled pass was not committed; the dialog stays open.
        if (r.canceled)
            return;
        if (!r.badRows.isEmpty()) {
            // At most 20 rows are listed, then a count of the rest: 27 bad rows show 20 lines and
            // "ほか7件".
            QStringList shown = r.badRows.mid(0, kBadRowsShown);
            if (r.badRows.size() > kBadRowsShown)
                shown << u"ほか%1件"_s.arg(r.badRows.size() - kBadRowsShown);
            Dialogs::instance().error(this, kBadRows + u"\r\n"_s + shown.join(u"\r\n"_s));
            // Bad rows mean nothing was committed, so the dialog stays for another file.
            return;
        }
        if (!r.cutRows.isEmpty()) {
            QStringList shown = r.cutRows.mid(0, kBadRowsShown);
            if (r.cutRows.size() > kBadRowsShown)
                shown << u"ほか%1件"_s.arg(r.cutRows.size() - kBadRowsShown);
            // Cut rows were written; this message only informs, and the dialog then closes.
            Dialogs::instance().information(this, kCutRows + shown.join(u"\r\n"_s));
        }
    }
    accept();
}

// ---- the work table -----------------------------------------------------------------------

QVector<FieldDef> TBookCSVLoad::WorkColumns(Layout layout)
{
    QVector<FieldDef> cols;
    switch (layout) {
    case Riiburu:
        // Riiburu columns: ID, date, A00 to A05 of 60 characters, and B00 to B07 of 20.
        cols << text(u"ID"_s, 10) << text(u"date"_s, 10);
        numbered(cols, u"A"_s, 6, 60);
        numbered(cols, u"B"_s, 8, 20);
        break;
    case Iwasaki:
        cols << text(u"ID"_s, 15);
        numbered(cols, u"A"_s, 13, 100);
        break;
    case Doshinsha:
        // In this layout ID is the third column, after X01 and X02. This order is the column order
        // of WTBL and of WorkToBook's SELECT.
        cols << text(u"X01"_s, 50) << text(u"X02"_s, 100) << text(u"ID"_s, 20);
        numbered(cols, u"A"_s, 11, 100);
        break;
    case Fukuinkan:
    case Kaiseisha:
    case Koguma:
        cols << text(u"ID"_s, 15);
        numbered(cols, u"A"_s, 3, 100);
        break;
    }
    return cols;
}

void TBookCSVLoad::CreateWorkTable(Db::Connection &hm, Layout layout)
{
    QStringList cols;
    for (const FieldDef &d : WorkColumns(layout))
        cols << Db::quoteIdent(d.name) + u" VARChar(%1)"_s.arg(d.size);
    // The drop and the create run in one transaction, committed only after both succeed.
    Db::Transaction tr(hm);
    hm.exec(u"Drop Table if Exists WTBL"_s);
    // ID is the primary key, so WTBL holds one row per ID and WorkToBook reads them in ID order.
    hm.exec(u"Create Table WTBL("_s + cols.join(u", "_s) + u", Primary key(ID))"_s);
    tr.commit();
}

// ---- rows to books ------------------------------------------------------------------------

qint64 TBookCSVLoad::RiiburuNumber(qint64 id) { return 1000000 + id % 1000000; }

QVariant TBookCSVLoad::ClassCode(const QString &b06)
{
    bool ok = false;
    // The class is cut down to its tens: "913.6" gives 910 and "7" gives 0. A text that is not a
    // number, or that gives an infinite or NaN value, gives null.
    const double n = b06.toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return {};
    return std::trunc(n / 10) * 10 + 0.0; // + 0.0: no "-0" for a class below 10
}

QString TBookCSVLoad::CallNumber(const QString &b06, const QString &b07)
{
    // Four characters give two halves, two characters the second part alone; any other
    // length is cut the same way (characters 1-2, then the rest), a missing part a blank.
    const QString second = b07.left(2);
    const QString third = b07.mid(2);
    return b06 + u"-"_s + (second.isEmpty() ? kBlank : second) + u"-"_s + (third.isEmpty() ? kBlank : third);
}

QStringList TBookCSVLoad::SplitAuthors(const QString &text)
{
    QString s = text;
    // Half-width slashes become full-width so both kinds separate names. Spaces, ideographic
    // spaces and commas are removed, so "A B/C,D" gives "AB" and "CD". An empty text gives one
    // empty name, which write stores as NULL.
    s.replace(u'/', u'／');
    s.remove(u' ');
    s.remove(u'　');
    s.remove(u',');
    QStringList authors = s.split(u'／');
    // Only the first four names are kept, for cyosya1 to cyosya4.
    return authors.mid(0, 4);
}

bool TBookCSVLoad::TakesRow(Layout layout, const QString &id)
{
    const int length = publisher(layout).idLength;
    // Iwasaki takes IDs of exactly 13 characters, Doshinsha 17, Kaiseisha and Koguma 10, and
    // Fukuinkan any non-empty ID.
    return length == 0 ? !id.isEmpty() : id.size() == length;
}

QString TBookCSVLoad::PublisherIsbn(Layout layout, const QString &id)
{
    // Traced: Iwasaki "4-265-01234-5" gives "978426501234"; Doshinsha "978-4-494-01234-5" gives
    // "978449401234"; the default case "4834000011" gives "978483400001".
    switch (layout) {
    case Iwasaki: // 4-265-01234-5
        return u"978"_s + id.mid(0, 1) + id.mid(2, 3) + id.mid(6, 5);
    case Doshinsha: // 978-4-494-01234-5
        return u"978"_s + id.mid(4, 1) + id.mid(6, 3) + id.mid(10, 5);
    default: // 4834000011
        return u"978"_s + id.left(9);
    }
}

TBookCSVLoad::BookValues TBookCSVLoad::MapRow(Layout layout, const WorkRow &row)
{
    const auto at = [&row](const QString &col) { return row.value(col); };
    BookValues v;
    if (layout == Riiburu) {
        bool ok = false;
        // A Riiburu ID that is not an integer after trimming makes the row fail, with the text
        // quoted in the error.
        const qint64 id = at(u"ID"_s).trimmed().toLongLong(&ok);
        if (!ok)
            throw Db::Error(u"'%1' は有効な整数値ではありません。"_s.arg(at(u"ID"_s)));
        QString contents;
        // B01 to B05 are joined without separators.
        for (int i = 1; i <= 5; ++i)
            contents += at(u"B%1"_s.arg(i, 2, 10, QChar(u'0')));
        // BOOK_ID must stay first, because WorkToBook reads the number from values.first().
        v << qMakePair(u"BOOK_ID"_s, QVariant(RiiburuNumber(id))) << qMakePair(u"tourokubi"_s, QVariant(at(u"date"_s)))
          << qMakePair(u"syomei2"_s, QVariant(at(u"A00"_s))) << qMakePair(u"key1"_s, QVariant(at(u"A01"_s)))
          << qMakePair(u"syomei3"_s, QVariant(at(u"A02"_s))) << qMakePair(u"cyosya1"_s, QVariant(at(u"A04"_s)))
          << qMakePair(u"cyosya2"_s, QVariant(at(u"A05"_s))) << qMakePair(u"syuppansya"_s, QVariant(at(u"B00"_s)))
          << qMakePair(u"kenmei1"_s, QVariant(contents));
        const QString cls = at(u"B06"_s);
        // Without a class in B06, NDC_ID and seikyu are not supplied, so an update leaves them as
        // they were.
        if (!cls.isEmpty())
            v << qMakePair(u"NDC_ID"_s, ClassCode(cls)) << qMakePair(u"seikyu"_s, QVariant(CallNumber(cls, at(u"B07"_s))));
        return v;
    }
    const Publisher &p = publisher(layout);
    // The order is ISBN first, then the layout's columns, then the Fukuinkan authors, and the
    // publisher's name last.
    v << qMakePair(u"ISBN"_s, QVariant(PublisherIsbn(layout, at(u"ID"_s))));
    for (const auto &[book, work] : p.columns)
        v << qMakePair(book, QVariant(at(work)));
    if (layout == Fukuinkan) {
        const QStringList authors = SplitAuthors(at(u"A01"_s));
        for (int i = 0; i < authors.size(); ++i)
            v << qMakePair(u"cyosya%1"_s.arg(i + 1), QVariant(authors.at(i)));
    }
    v << qMakePair(u"syuppansya"_s, QVariant(p.name));
    return v;
}

TBookCSVLoad::Result TBookCSVLoad::WorkToBook(Layout layout, Db::Connection &hm, Db::Connection &main,
                                             Progress *progress)
{
    Result r;
    const QVector<FieldDef> cols = WorkColumns(layout);
    QStringList names;
    for (const FieldDef &d : cols)
        names << Db::quoteIdent(d.name);
    // The count gives the progress total before the rows are read.
    const qint64 total = hm.scalar(u"SELECT count(*) FROM WTBL"_s).toLongLong();
    QSqlQuery rows = hm.exec(u"SELECT "_s + names.join(u", "_s) + u" FROM WTBL ORDER BY ID"_s);

    Db::Transaction tr(main);
    BookWriter books(main);
    // New numbers continue after the highest BOOK_ID, and an empty table starts at 1. Riiburu rows
    // never use next.
    qint64 next = main.scalar(u"SELECT coalesce(max(BOOK_ID), 0) FROM Book"_s).toLongLong() + 1;
    if (progress)
        progress->start(int(total), kWriting);
    qint64 done = 0;
    WorkRow row;
    while (Db::next(rows)) {
        // row is reused, but every column is overwritten on each pass, so nothing carries over
        // from the previous row.
        for (int i = 0; i < cols.size(); ++i)
            row.insert(cols.at(i).name, rows.value(i).toString());
        const QString id = row.value(u"ID"_s);
        // Progress is stepped and cancel checked on the 100th, 200th… row. A cancel stops before
        // that row is written.
        if (progress && ++done % kStepRows == 0) {
            progress->step(int(done));
            if (progress->wasCanceled()) {
                r.canceled = true;
                break;
            }
        }
        // Riiburu takes any non-empty ID; other layouts go by TakesRow. Rows not taken are only
        // counted in passed.
        const bool taken = layout == Riiburu ? !id.isEmpty() : TakesRow(layout, id);
        if (!taken) {
            ++r.passed;
            continue;
        }
        try {
            const BookValues values = MapRow(layout, row);
            if (layout == Riiburu) {
                const qint64 number = values.first().second.toLongLong();
                // A number that already exists is updated and counted in updated, not in added.
                if (books.exists(number)) {
                    if (books.update(number, values))
                        r.cutRows << id;
                    ++r.updated;
                    continue;
                }
                if (books.insert(values))
                    r.cutRows << id;
            } else if (books.insert(BookValues{{u"BOOK_ID"_s, next++}} + values)) {
                r.cutRows << id;
            }
            ++r.added;
        } catch (const Db::Error &e) {
            // Errors that end the operation leave the loop and reach LoadClick. Any other error is
            // kept for its row, and the loop goes on.
            if (e.endsOperation())
                throw;
            // Each entry names the row's ID, for example 「123」の行：, followed by the cause.
            r.badRows << Causes::line(u"「%1」の行："_s.arg(id), e);
        }
    }
    if (progress)
        progress->finish();
    rows.finish();
    if (!r.canceled && r.badRows.isEmpty())
        tr.commit();
    return r;
}
