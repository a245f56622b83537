#include "core/MySQLite.h"

#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <charconv>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace MySQLite {

namespace {

const QString kOverwrite = u"同名のファイルがあります。上書をしてもよいですか？"_s;
const QString kNotWritten = u"CSVファイルを書き出せませんでした。"_s;
const QString kStoppedAt = u"ファイルの%1行目を書き出すところで中断しました。"_s;
const QString kNotRead = u"CSVファイルを読み込めませんでした。\r\n%1"_s;
const QString kUndone = u"CSVファイルを読み込めませんでした。\r\n%1\r\n表の内容は読込前のままです。"_s;
const QString kRowUndone = u"%1行目のデータを登録できませんでした。\r\n%2\r\n"
                           "読込を取り消しました。表の内容は読込前のままです。"_s;
const QString kRowsRefused = u"登録できなかったデータが%1件ありました。\r\nファイルの行：%2"_s;
const QString kValueRefused = u"処理は継続しますが、読込ファイルを確認してください。"_s;
const QString kBadLines = u"項目の数が見出しと違う行がありました。これらの行は読み込んでいません。\r\n%1"_s;
const QString kTooMany = u"%1行目: 項目が多すぎます（%2項目、見出しは%3項目）"_s;
const QString kTooFew = u"%1行目: 項目が足りません（%2項目、見出しは%3項目）"_s;
constexpr int kBadLinesShown = 20;
const QString kInfo = u"情報"_s;
const QString kBrokenQuote = u"%1行目の値の引用符（\"）が閉じられていません。\r\n"
                             "読込を取り消しました。表の内容は読込前のままです。ファイルを確認してください。"_s;
const QString kCut = u"長すぎる文字を項目の長さで切り詰めて登録しました。\r\nファイルの行：%1"_s;
const QString kRequired = u"フィールド '%1' には値が必要です。"_s;
const QString kWriting = u"CSVファイルを書き出しています…"_s;
const QString kReading = u"CSVファイルを読み込んでいます…"_s;
const QString kCopying = u"データを併合しています…"_s;
const QString kCanceled = u"中止しました。"_s;
// The class of the errors our data layer raises, shown in the box of a refused value.
const QString kErrorClass = u"Db::Error"_s;

constexpr qsizetype kFlushChars = 1 << 16;
constexpr int kStepRows = 256;

struct Canceled
{
};

// Reports a pass to its progress every so many rows; throws Canceled when the user cancels.
class Steps
{
public:
    Steps(Progress *p, qint64 total, const QString &label) : m_p(p)
    {
        if (m_p)
            m_p->start(int(qMin<qint64>(total, std::numeric_limits<int>::max())), label);
    }
    ~Steps()
    {
        if (m_p)
            m_p->finish();
    }
    Steps(const Steps &) = delete;
    Steps &operator=(const Steps &) = delete;
    void at(qint64 done)
    {
        if (!m_p || ++m_rows % kStepRows)
            return;
        m_p->step(int(qMin<qint64>(done, std::numeric_limits<int>::max())));
        if (m_p->wasCanceled())
            throw Canceled{};
    }

private:
    Progress *m_p;
    int m_rows = 0;
};

// ---- statements straight on SQLite -------------------------------------------------------
// Qt's driver formats a placeholder name for every value it binds; a pass over 100k rows of
// 40 columns spends most of its time there. These passes bind through SQLite itself, on the
// same connection and so inside the same transaction, whose checks they meet as every statement
// run through the connection does.

// A value of a line read as UTF-8 bytes, bound as it is: texts, numbers, flags and plain dates
// reach SQLite without a QString or QVariant on the way.
struct Cell
{
    enum Kind : uchar { Null, Integer, Real, Utf8, Other };
    Kind kind = Null;
    qint64 i = 0;
    double d = 0;
    QByteArrayView text; // into the line's values, alive until the row is written
    QVariant other;      // what the data set made of a value of another form
    bool isNull() const { return kind == Null || (kind == Other && other.isNull()); }
    static Cell integer(qint64 v) { Cell c; c.kind = Integer; c.i = v; return c; }
    static Cell real(double v) { Cell c; c.kind = Real; c.d = v; return c; }
    static Cell utf8(QByteArrayView v) { Cell c; c.kind = Utf8; c.text = v; return c; }
    static Cell from(const QVariant &v) { Cell c; c.kind = Other; c.other = v; return c; }
};

class Stmt
{
public:
    Stmt(Db::Connection &c, const QString &sql) : m_c(c), m_db(c.sqliteHandle())
    {
        if (sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * 2), &m_st, nullptr) != SQLITE_OK) {
            // SQLite's text only: the statement is no part of what the user reads.
            const Db::Error e = Db::lastError(m_db);
            sqlite3_finalize(m_st);
            throw m_c.statementFailed(e);
        }
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    // Binds the values in order (as Db::toDb gives them) and runs to the first row.
    bool exec(const QVariantList &values)
    {
        m_c.checkTransaction();
        sqlite3_reset(m_st);
        for (int i = 0; i < values.size(); ++i)
            bind(i + 1, Db::toDb(values.at(i)));
        return step();
    }
    bool exec(const std::vector<Cell> &values)
    {
        m_c.checkTransaction();
        sqlite3_reset(m_st);
        for (size_t k = 0; k < values.size(); ++k) {
            const Cell &v = values[k];
            const int i = int(k) + 1;
            switch (v.kind) {
            case Cell::Null:
                check(sqlite3_bind_null(m_st, i));
                break;
            case Cell::Integer:
                check(sqlite3_bind_int64(m_st, i, v.i));
                break;
            case Cell::Real:
                check(sqlite3_bind_double(m_st, i, v.d));
                break;
            case Cell::Utf8:
                check(sqlite3_bind_text(m_st, i, v.text.isNull() ? "" : v.text.data(), int(v.text.size()),
                                        SQLITE_STATIC));
                break;
            case Cell::Other:
                bind(i, Db::toDb(v.other));
                break;
            }
        }
        return step();
    }
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            sqlite3_reset(m_st);
            return false;
        }
        const Db::Error e = m_c.statementFailed(Db::lastError(m_db));
        sqlite3_reset(m_st);
        throw e;
    }
    void reset() { sqlite3_reset(m_st); }

    int columnCount() const { return sqlite3_column_count(m_st); }
    QString columnName(int i) const { return text16(sqlite3_column_name16(m_st, i), -1); }
    QString declaredType(int i) const { return text16(sqlite3_column_decltype16(m_st, i), -1); }
    QVariant value(int i) const
    {
        switch (sqlite3_column_type(m_st, i)) {
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(m_st, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_st, i);
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_st, i)), sqlite3_column_bytes(m_st, i));
        default: {
            const void *p = sqlite3_column_text16(m_st, i);
            return text16(p, sqlite3_column_bytes16(m_st, i));
        }
        }
    }

private:
    static QString text16(const void *p, int bytes)
    {
        if (!p)
            return {};
        const auto *c = static_cast<const QChar *>(p);
        return bytes < 0 ? QString(c) : QString(c, bytes / 2);
    }
    void bind(int i, const QVariant &v)
    {
        int rc;
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(m_st, i);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(m_st, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_st, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(m_st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Bound as UTF-8, the file's own encoding: SQLite would otherwise translate UTF-16
            // into a copy of its own for every value. The bytes live until the next binding.
            if (m_text.size() < size_t(i))
                m_text.resize(size_t(i));
            QByteArray &b = m_text[size_t(i - 1)];
            b = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_st, i, b.constData(), int(b.size()), SQLITE_STATIC);
            break;
        }
        }
        check(rc);
    }
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw m_c.statementFailed(Db::lastError(m_db));
    }

    Db::Connection &m_c;
    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
    std::vector<QByteArray> m_text;
};

// ---- reading a data set's rows -----------------------------------------------------------

// The field name of an entry of the index field names ("A" or "A:D").
QString indexField(const QString &entry) { return entry.section(u':', 0, 0).trimmed(); }

// A table without fields of its own takes them from its columns when it opens; the rows
// themselves are read here, not through the data set.
void fieldsOf(DataSet &ds)
{
    if (ds.fieldDefs().isEmpty())
        ds.open();
}

// The rows of a table or query data set, read in its order with its filter, as its fields
// hold them (calculated fields computed).
class RowReader
{
public:
    explicit RowReader(DataSet &ds) : m_ds(ds)
    {
        Db::Connection &c = *ds.connection();
        if (ds.sql().isEmpty()) {
            fieldsOf(ds);
            m_defs = ds.fieldDefs();
            QStringList cols;
            for (const FieldDef &d : std::as_const(m_defs)) {
                m_cols << (d.calculated ? -1 : int(cols.size()));
                if (!d.calculated)
                    cols << Db::quoteIdent(d.name);
            }
            m_st = std::make_unique<Stmt>(c, u"SELECT "_s + (cols.isEmpty() ? u"rowid"_s : cols.join(u", "_s))
                                                 + u" FROM "_s + Db::quoteIdent(ds.tableName()) + ds.whereClause()
                                                 + ds.orderClause());
            m_params = ds.filterParams();
        } else {
            // A query is not opened: it would hold every row in memory.
            ds.close();
            QString sql = ds.sql();
            QStringList order;
            for (const QString &f : ds.indexFieldNames().split(u';', Qt::SkipEmptyParts))
                order << Db::quoteIdent(indexField(f))
                             + (f.trimmed().endsWith(u":D"_s, Qt::CaseInsensitive) ? u" DESC"_s : QString());
            if (!order.isEmpty())
                sql = u"SELECT * FROM ("_s + sql + u") ORDER BY "_s + order.join(u", "_s);
            m_st = std::make_unique<Stmt>(c, sql);
            m_params = ds.sqlParams();
            QHash<QString, int> byName;
            for (int i = 0; i < m_st->columnCount(); ++i)
                byName.insert(m_st->columnName(i).toLower(), i);
            if (ds.fieldDefs().isEmpty()) {
                // Without fields of its own every column is a field, typed by its declared type.
                for (int i = 0; i < m_st->columnCount(); ++i) {
                    FieldDef d;
                    d.name = m_st->columnName(i);
                    const QString decl = m_st->declaredType(i);
                    d.type = decl.isEmpty() ? FieldType::Memo : DataSet::typeFromDeclared(decl, &d.size);
                    m_defs << d;
                    m_cols << i;
                }
            } else {
                m_defs = ds.fieldDefs();
                for (const FieldDef &d : std::as_const(m_defs))
                    m_cols << (d.calculated ? -1 : byName.value(d.name.toLower(), -1));
            }
        }
        m_row.resize(m_defs.size());
    }

    const QVector<FieldDef> &defs() const { return m_defs; }
    // The number of rows of a table (with its filter); 0 (unknown) for a query.
    qint64 count() const
    {
        if (!m_ds.sql().isEmpty())
            return 0;
        return m_ds.connection()
            ->scalar(u"SELECT count(*) FROM "_s + Db::quoteIdent(m_ds.tableName()) + m_ds.whereClause(), m_params)
            .toLongLong();
    }

    bool next()
    {
        const bool more = m_started ? m_st->step() : m_st->exec(m_params);
        m_started = true;
        if (!more)
            return false;
        for (int i = 0; i < m_defs.size(); ++i)
            m_row[i] = m_cols.at(i) >= 0 ? DataSet::fromStorage(m_defs.at(i), m_st->value(m_cols.at(i))) : QVariant();
        if (m_ds.calcFields() && m_defs.size() == m_ds.fieldCount()) {
            Record r(&m_ds, &m_row);
            m_ds.calcFields()(r);
        }
        return true;
    }
    const QVariant &value(int field) const { return m_row.at(field); }

private:
    DataSet &m_ds;
    std::unique_ptr<Stmt> m_st;
    QVariantList m_params;
    QVector<FieldDef> m_defs;
    QVector<int> m_cols;
    QVector<QVariant> m_row;
    bool m_started = false;
};

// ---- exports -----------------------------------------------------------------------------

bool isNumber(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Float || t == FieldType::AutoInc;
}

void appendQuoted(QString &out, const QString &s)
{
    out += u'"';
    if (s.contains(u'"')) {
        QString d = s;
        d.replace(u'"', u"\"\""_s);
        out += d;
    } else {
        out += s;
    }
    out += u'"';
}

QString labelOf(const FieldDef &d) { return d.label.isEmpty() ? d.name : d.label; }

// A file that could not be written, in the librarian's words; the system's own as the detail.
Db::Error writeFailed(const QFileDevice &f)
{
    QString cause;
    switch (f.error()) {
    case QFileDevice::ResourceError:
        cause = u"ディスクの空き容量が足りないため、ファイル %1 を書き込めませんでした。"_s;
        break;
    case QFileDevice::OpenError:
        cause = u"ファイル %1 を作れませんでした（フォルダがないか、書き込みが許されていません）。"_s;
        break;
    default:
        cause = u"ファイル %1 を書き込めませんでした。"_s;
        break;
    }
    return Db::Error(cause.arg(QDir::toNativeSeparators(f.fileName())) + u"\n\n詳細: "_s + f.errorString());
}

// Writes lines to a file that replaces the target only when everything was written.
class CsvWriter
{
public:
    CsvWriter(const QString &file, bool utf8) : m_file(file), m_utf8(utf8) {}

    void open()
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw writeFailed(m_file);
        if (m_utf8)
            put("\xEF\xBB\xBF");
    }
    // Returns the number of characters the file's code page could not hold ("?" in the file).
    int line(const QString &l)
    {
        int unwritable = 0;
        if (m_utf8) {
            m_buf += l;
            m_buf += u"\r\n"_s;
        } else {
            // Encoded line by line, so that a character CP932 lacks is known by its line.
            m_bytes += Text::encodeCp932(l, &unwritable);
            m_bytes += "\r\n";
        }
        if (m_buf.size() >= kFlushChars || m_bytes.size() >= kFlushChars)
            flush();
        return unwritable;
    }
    void commit()
    {
        flush();
        if (!m_file.commit())
            throw writeFailed(m_file);
    }

private:
    void flush()
    {
        if (!m_buf.isEmpty()) {
            put(m_buf.toUtf8());
            m_buf.clear();
        }
        if (!m_bytes.isEmpty()) {
            put(m_bytes);
            m_bytes.clear();
        }
    }
    void put(const QByteArray &b)
    {
        if (m_file.write(b) != b.size())
            throw writeFailed(m_file);
    }

    QSaveFile m_file;
    bool m_utf8;
    QString m_buf;
    QByteArray m_bytes;
};

// The lines of a CP932 file that hold characters it could not write, for the end message.
QString unwritableMessage(const QStringList &lines)
{
    constexpr int kNamed = 20;
    QString list = lines.mid(0, kNamed).join(u"\r\n"_s);
    if (lines.size() > kNamed)
        list += u"\r\nほか %1 行"_s.arg(lines.size() - kNamed);
    return u"Shift_JIS（CP932）にない文字は「?」として書き出しました。\r\n次の行を確かめてください。\r\n"_s + list;
}

// Writes the fields of a data set: a header of labels, then one line per row.
bool exportRows(DataSet &ds, const QString &file, bool utf8, bool visibleOnly, Progress *progress)
{
    if (QFileInfo::exists(file) && !Dialogs::instance().confirm(nullptr, kOverwrite))
        return false;
    QString line;
    int lineNo = 1; // the line of the file being built, the header's 1
    try {
        CsvWriter w(file, utf8);
        w.open();
        RowReader rows(ds);
        Steps steps(progress, rows.count(), kWriting);
        qint64 done = 0;
        QVector<int> fields;
        for (int i = 0; i < rows.defs().size(); ++i)
            if (!visibleOnly || rows.defs().at(i).visible)
                fields << i;
        for (int i : std::as_const(fields)) {
            if (!line.isEmpty())
                line += u',';
            appendQuoted(line, labelOf(rows.defs().at(i)));
        }
        QStringList unwritable; // "line n: first value"
        auto write = [&](const QString &firstValue) {
            if (w.line(line) > 0)
                unwritable << u"%1行目：%2"_s.arg(lineNo).arg(firstValue);
            ++lineNo;
        };
        write(QString());
        while (rows.next()) {
            line.clear();
            for (int k = 0; k < fields.size(); ++k) {
                if (k)
                    line += u',';
                const FieldDef &d = rows.defs().at(fields.at(k));
                const QString text = DataSet::displayText(d, rows.value(fields.at(k)));
                if (isNumber(d.type))
                    line += text;
                else
                    appendQuoted(line, text);
            }
            write(fields.isEmpty() ? QString() : DataSet::displayText(rows.defs().at(fields.first()),
                                                                      rows.value(fields.first())));
            steps.at(++done);
        }
        ds.close();
        w.commit();
        if (!unwritable.isEmpty())
            Dialogs::instance().warning(nullptr, unwritableMessage(unwritable));
        return true;
    } catch (const Canceled &) {
        ds.close();
        return false;
    } catch (const Db::Error &e) {
        ds.close();
        // Which line, never the line itself: a row's raw values are no message.
        QString text = kNotWritten + u"\r\n"_s + Db::userMessage(e);
        if (!line.isEmpty())
            text += u"\r\n"_s + kStoppedAt.arg(lineNo);
        Dialogs::instance().error(nullptr, text);
        return false;
    }
}

// ---- imports -----------------------------------------------------------------------------

QString asText(const QString &s) { return s; }
QString asText(const QByteArray &s) { return QString::fromUtf8(s); }

// Writes the lines of a file into one table: found by key and updated, or added.
class TableWriter
{
public:
    enum Outcome { Added, Updated, Passed };

    TableWriter(DataSet &ds, int mode, bool visibleOnly) : m_ds(ds), m_c(*ds.connection()), m_mode(mode)
    {
        if (!ds.sql().isEmpty())
            throw Db::Error(u"このデータセットは読み取り専用です。"_s);
        fieldsOf(ds);
        const QVector<FieldDef> &defs = ds.fieldDefs();
        for (int i = 0; i < defs.size(); ++i) {
            const FieldDef &d = defs.at(i);
            if (visibleOnly && !d.visible)
                continue;
            // A first auto-increment field numbers the rows itself: the line's first value is ignored.
            const bool writable = !d.calculated && !d.readOnly && !(i == 0 && d.type == FieldType::AutoInc);
            m_slots << (writable ? i : -1);
        }
        if (mode > 0)
            prepareFind();
    }

    const FieldDef &def(int field) const { return m_ds.fieldDefs().at(field); }
    int slotCount() const { return int(m_slots.size()); }
    int fieldAt(int pos) const { return m_slots.value(pos, -1); }

    void deleteAll() { m_c.exec(u"DELETE FROM "_s + Db::quoteIdent(m_ds.tableName())); }

    // raw: the line's texts; values: the same converted for their fields (positions as in the file),
    // QVariants for a line read as text, cells for one read as UTF-8 bytes.
    template <typename Raw, typename Row>
    Outcome write(const Raw &raw, const Row &values)
    {
        qint64 rowid = 0;
        if (m_find) {
            QVariantList params = m_ds.filterParams();
            for (int k = 0; k < m_keys.size(); ++k)
                params << keyValue(m_keys.at(k), asText(raw.value(k)));
            if (m_find->exec(params))
                rowid = m_find->value(0).toLongLong();
            m_find->reset();
            if (!rowid && !m_ds.filter().trimmed().isEmpty())
                return Passed;
        }
        const int n = int(qMin(qsizetype(values.size()), m_slots.size()));
        checkRequired(values, n, rowid == 0);
        Row params;
        for (int k = 0; k < n; ++k)
            if (m_slots.at(k) >= 0 && !(rowid && m_keys.contains(m_slots.at(k))))
                params.push_back(values.at(k));
        if (rowid) {
            if (params.empty())
                return Updated;
            appendRowid(params, rowid);
            statement(m_updates, n, true).exec(params);
            return Updated;
        }
        statement(m_inserts, n, false).exec(params);
        return Added;
    }

private:
    void prepareFind()
    {
        const QStringList index = m_ds.indexFieldNames().split(u';', Qt::SkipEmptyParts);
        QStringList conds;
        for (int k = 0; k < m_mode; ++k) {
            const int f = k < index.size() ? m_ds.findField(indexField(index.at(k))) : fieldAt(k);
            if (f < 0)
                throw Db::Error(u"%1: 検索するキーの項目がありません。"_s.arg(m_ds.tableName()));
            m_keys << f;
            conds << Db::quoteIdent(def(f).name) + u" IS ?"_s;
        }
        QString where = conds.join(u" AND "_s);
        if (!m_ds.filter().trimmed().isEmpty())
            where = u"("_s + m_ds.filter() + u") AND "_s + where;
        m_find = std::make_unique<Stmt>(m_c, u"SELECT rowid FROM "_s + Db::quoteIdent(m_ds.tableName()) + u" WHERE "_s
                                                 + where + u" LIMIT 1"_s);
    }

    QVariant keyValue(int field, const QString &text) const
    {
        if (text.isEmpty())
            return {};
        try {
            return DataSet::toFieldValue(def(field), text);
        } catch (const Db::Error &) {
            return text; // matches nothing; the row is added and its value refused there
        }
    }

    static void appendRowid(QVariantList &params, qint64 rowid) { params << rowid; }
    static void appendRowid(std::vector<Cell> &params, qint64 rowid) { params.push_back(Cell::integer(rowid)); }

    template <typename Row>
    void checkRequired(const Row &values, int n, bool inserting)
    {
        for (int k = 0; k < n; ++k) {
            const int f = m_slots.at(k);
            if (f >= 0 && def(f).required && values.at(k).isNull())
                throw Db::Error(kRequired.arg(def(f).name));
        }
        if (!inserting)
            return;
        auto it = m_unassignedRequired.constFind(n);
        if (it == m_unassignedRequired.constEnd()) {
            QString name;
            for (int f = 0; f < m_ds.fieldCount() && name.isEmpty(); ++f) {
                const FieldDef &d = def(f);
                if (d.required && !d.calculated && d.type != FieldType::AutoInc && !m_slots.mid(0, n).contains(f))
                    name = d.name;
            }
            it = m_unassignedRequired.insert(n, name);
        }
        if (!it->isEmpty())
            throw Db::Error(kRequired.arg(*it));
    }

    Stmt &statement(std::unordered_map<int, std::unique_ptr<Stmt>> &cache, int n, bool update)
    {
        auto &st = cache[n];
        if (st)
            return *st;
        QStringList cols, marks;
        for (int k = 0; k < n; ++k) {
            const int f = m_slots.at(k);
            // The key fields of a found row hold the line's values already; leaving them out
            // spares SQLite moving the row when the key is its row id.
            if (f < 0 || (update && m_keys.contains(f)))
                continue;
            const QString col = Db::quoteIdent(def(f).name);
            cols << (update ? col + u" = ?"_s : col);
            marks << u"?"_s;
        }
        const QString table = Db::quoteIdent(m_ds.tableName());
        QString sql;
        if (update)
            sql = u"UPDATE "_s + table + u" SET "_s + cols.join(u", "_s) + u" WHERE rowid = ?"_s;
        else if (cols.isEmpty())
            sql = u"INSERT INTO "_s + table + u" DEFAULT VALUES"_s;
        else
            sql = u"INSERT INTO "_s + table + u" ("_s + cols.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s)
                + u")"_s;
        st = std::make_unique<Stmt>(m_c, sql);
        return *st;
    }

    DataSet &m_ds;
    Db::Connection &m_c;
    int m_mode;
    QVector<int> m_slots; // file position → field (-1: the value is ignored)
    QVector<int> m_keys;
    std::unique_ptr<Stmt> m_find;
    std::unordered_map<int, std::unique_ptr<Stmt>> m_inserts; // by number of values of the line
    std::unordered_map<int, std::unique_ptr<Stmt>> m_updates;
    QHash<int, QString> m_unassignedRequired; // by number of values: a required field they leave empty
};

int code(QChar c) { return c.unicode(); }
int code(char c) { return uchar(c); }

// "yyyy/MM/dd" or "yyyy-MM-dd" of a real date, read without the local-time conversion a
// QDateTime costs per value.
template <typename S>
bool isPlainDate(const S &s)
{
    if (s.size() != 10 || (s.at(4) != u'/' && s.at(4) != u'-') || s.at(7) != s.at(4))
        return false;
    int part[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = from[p]; i < from[p] + len[p]; ++i) {
            const int c = code(s.at(i));
            if (c < '0' || c > '9')
                return false;
            part[p] = part[p] * 10 + (c - '0');
        }
    return part[0] != 0 && QDate::isValid(part[0], part[1], part[2]);
}

// Digits with an optional minus and, for reals, one decimal point; false for any other text.
bool plainNumber(const char *b, qsizetype n, bool real, qlonglong &whole, double &fraction)
{
    if (n == 0 || n > 17)
        return false;
    bool point = false;
    qsizetype digits = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = b[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (!(c == '-' && i == 0) && !(c == '.' && !point && real))
            return false;
        point = point || c == '.';
    }
    if (digits == 0)
        return false;
    const auto r = real ? std::from_chars(b, b + n, fraction) : std::from_chars(b, b + n, whole);
    return r.ec == std::errc() && r.ptr == b + n;
}

// The common plain forms of numbers, flags and dates read straight, as the data set would
// read them; an invalid variant for any other text, which takes the data set's own way.
QVariant plainValue(const FieldDef &d, const QString &s)
{
    if (d.type == FieldType::DateTime) {
        if (!isPlainDate(s))
            return {};
        QString out = s;
        out[4] = u'-';
        out[7] = u'-';
        return out;
    }
    if (d.type == FieldType::Boolean) {
        if (s == u"True"_s || s == u"1"_s)
            return true;
        if (s == u"False"_s || s == u"0"_s)
            return false;
        return {};
    }
    if (!isNumber(d.type) || s.size() > 17)
        return {};
    char buf[20];
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).unicode() > 0x7F)
            return {};
        buf[i] = char(s.at(i).unicode());
    }
    qlonglong whole = 0;
    double fraction = 0;
    if (!plainNumber(buf, s.size(), d.type == FieldType::Float, whole, fraction))
        return {};
    return d.type == FieldType::Float ? QVariant(fraction) : QVariant(whole);
}

// The same for a value read as UTF-8 bytes; a date is rewritten where it stands.
bool plainCell(const FieldDef &d, QByteArray &s, Cell &out)
{
    if (d.type == FieldType::DateTime) {
        if (!isPlainDate(s))
            return false;
        s[4] = '-';
        s[7] = '-';
        out = Cell::utf8(s);
        return true;
    }
    if (d.type == FieldType::Boolean) {
        const bool yes = s == "True" || s == "1";
        if (!yes && s != "False" && s != "0")
            return false;
        out = Cell::integer(yes ? 1 : 0);
        return true;
    }
    qlonglong whole = 0;
    double fraction = 0;
    if (!isNumber(d.type) || !plainNumber(s.constData(), s.size(), d.type == FieldType::Float, whole, fraction))
        return false;
    out = d.type == FieldType::Float ? Cell::real(fraction) : Cell::integer(whole);
    return true;
}

// Where a UTF-8 text longer than `units` UTF-16 units (what a field's size counts) is cut, never
// inside a character; -1 when it fits.
qsizetype utf8Cut(QByteArrayView s, qsizetype units)
{
    if (s.size() <= units)
        return -1;
    qsizetype counted = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const uchar b = uchar(s.at(i));
        if ((b & 0xC0) == 0x80)
            continue; // inside a character
        counted += b >= 0xF0 ? 2 : 1;
        if (counted > units)
            return i;
    }
    return -1;
}

// Converts a line's values for their fields; an empty value is NULL. onRefused decides what
// a value its field refuses becomes; cut is set when a text was longer than its field.
template <typename OnRefused>
QVector<QVariant> convertLine(const TableWriter &w, const QStringList &values, bool *cut, OnRefused onRefused)
{
    const int n = int(qMin(values.size(), qsizetype(w.slotCount())));
    QVector<QVariant> out(n);
    *cut = false;
    for (int k = 0; k < n; ++k) {
        const int f = w.fieldAt(k);
        if (f < 0 || values.at(k).isEmpty())
            continue;
        const FieldDef &d = w.def(f);
        if (d.type == FieldType::String && d.size > 0 && values.at(k).size() > d.size)
            *cut = true;
        if (QVariant fast = plainValue(d, values.at(k)); fast.isValid()) {
            out[k] = fast;
            continue;
        }
        try {
            out[k] = DataSet::toFieldValue(d, values.at(k));
        } catch (const Db::Error &e) {
            out[k] = onRefused(d, e);
        }
    }
    return out;
}

// The same for a line read as UTF-8 bytes: texts are bound as they stand (cut where too long).
template <typename OnRefused>
std::vector<Cell> convertLine(const TableWriter &w, QList<QByteArray> &values, bool *cut, OnRefused onRefused)
{
    const int n = int(qMin(values.size(), qsizetype(w.slotCount())));
    std::vector<Cell> out(static_cast<size_t>(n));
    *cut = false;
    for (int k = 0; k < n; ++k) {
        const int f = w.fieldAt(k);
        if (f < 0 || values.at(k).isEmpty())
            continue;
        const FieldDef &d = w.def(f);
        QByteArray &s = values[k];
        if (d.type == FieldType::String || d.type == FieldType::Memo) {
            const qsizetype at = d.type == FieldType::String && d.size > 0 ? utf8Cut(s, d.size) : -1;
            *cut = *cut || at >= 0;
            out[size_t(k)] = Cell::utf8(at >= 0 ? QByteArrayView(s).first(at) : QByteArrayView(s));
            continue;
        }
        if (plainCell(d, s, out[size_t(k)]))
            continue;
        try {
            out[size_t(k)] = Cell::from(DataSet::toFieldValue(d, QString::fromUtf8(s)));
        } catch (const Db::Error &e) {
            out[size_t(k)] = Cell::from(onRefused(d, e));
        }
    }
    return out;
}

void count(CsvImportResult &r, TableWriter::Outcome o)
{
    switch (o) {
    case TableWriter::Added:
        ++r.added;
        break;
    case TableWriter::Updated:
        ++r.updated;
        break;
    case TableWriter::Passed:
        ++r.passed;
        break;
    }
}

// An import that failed and was rolled back: says which line failed, or why nothing was read
// (a full disk or an I/O error is no line's).
CsvImportResult undone(int line, const Db::Error &e)
{
    CsvImportResult r;
    if (line > 0 && !e.fileFailed()) {
        r.refused = 1;
        r.refusedLines << line;
        Dialogs::instance().error(nullptr, kRowUndone.arg(line).arg(Db::userMessage(e)));
    } else {
        Dialogs::instance().error(nullptr, kUndone.arg(Db::causeText(e)));
    }
    return r;
}

QString lineList(const QList<int> &lines)
{
    constexpr int kShown = 50;
    QStringList s;
    for (int l : lines.mid(0, kShown))
        s << QString::number(l);
    QString out = s.join(u", "_s);
    if (lines.size() > kShown)
        out += u" ほか%1件"_s.arg(lines.size() - kShown);
    return out;
}

// Runs an import in one transaction: reads the file in pieces, empties the table in mode 0 and
// lets readLines write the lines; when it throws, nothing of the import stays. A file not clean
// in its encoding, or not read to its end, is refused. A UTF-8 file is read as bytes when asBytes
// allows: its texts go to SQLite as they stand.
template <typename ReadLines>
CsvImportResult runImport(const QString &fileName, DataSet &table, int mode, bool visibleOnly, bool asBytes,
                          Progress *progress, ReadLines readLines)
{
    CsvImportResult r;
    if (!QFileInfo::exists(fileName))
        return r;
    Text::FileReader file;
    if (!file.open(fileName)) {
        Dialogs::instance().error(nullptr, kNotRead.arg(file.errorString()));
        return r;
    }
    int failedLine = 0; // the line being written, when a failure is that line's
    try {
        table.close();
        Db::Transaction tr(*table.connection());
        {
            Steps steps(progress, file.size(), kReading);
            TableWriter w(table, mode, visibleOnly);
            if (mode == Replace)
                w.deleteAll();
            const auto step = [&steps, &file] { steps.at(file.pos()); };
            if (asBytes && file.validUtf8()) {
                Utf8CsvReader reader([&file] { return file.readBytes(); });
                readLines(w, reader, step, r, failedLine);
            } else {
                CsvReader reader([&file] { return file.read(); });
                readLines(w, reader, step, r, failedLine);
            }
        }
        tr.commit();
        r.done = true;
    } catch (const Canceled &) {
        r = CsvImportResult();
    } catch (const CsvBrokenQuote &q) {
        r = CsvImportResult();
        r.brokenQuoteLine = q.line;
        Dialogs::instance().error(nullptr, brokenQuoteMessage(q.line));
    } catch (const Text::Error &e) {
        // The file could not be read to its end: nothing of it stays.
        r = CsvImportResult();
        Dialogs::instance().error(nullptr, kUndone.arg(e.message()));
    } catch (const Db::Error &e) {
        const int badLines = r.badLines;
        r = undone(failedLine, e);
        r.badLines = badLines;
    }
    table.close();
    if (r.done && !r.cutLines.isEmpty())
        Dialogs::instance().information(nullptr, kCut.arg(lineList(r.cutLines)));
    return r;
}

// ---- table to table ----------------------------------------------------------------------

CopyResult copyRows(DataSet &source, DataSet &target, bool overwrite, Progress *progress)
{
    CopyResult r;
    try {
        source.close();
        target.close();
        fieldsOf(target);
        RowReader rows(source);
        const QVector<FieldDef> &sd = rows.defs();
        const QVector<FieldDef> &td = target.fieldDefs();

        // The key: the target's first index field, else its key field, else its first field.
        int tk = -1;
        const QStringList index = target.indexFieldNames().split(u';', Qt::SkipEmptyParts);
        if (!index.isEmpty())
            tk = target.findField(indexField(index.first()));
        for (int i = 0; tk < 0 && i < td.size(); ++i)
            if (td.at(i).key)
                tk = i;
        if (tk < 0)
            tk = 0;
        const int sk = source.findField(td.at(tk).name);
        if (sk < 0)
            throw Db::Error(u"コピー元の表に項目 '%1' がありません。"_s.arg(td.at(tk).name));

        QVector<QPair<int, int>> pairs; // target field, source field
        QStringList cols, sets, marks;
        for (int t = 0; t < td.size(); ++t) {
            const int s = source.findField(td.at(t).name);
            if (td.at(t).calculated || s < 0 || sd.at(s).calculated) {
                if (td.at(t).required && !td.at(t).calculated && td.at(t).type != FieldType::AutoInc)
                    throw Db::Error(u"コピー元の表に項目 '%1' がありません。"_s.arg(td.at(t).name));
                continue;
            }
            pairs.append({t, s});
            cols << Db::quoteIdent(td.at(t).name);
            sets << Db::quoteIdent(td.at(t).name) + u" = ?"_s;
            marks << u"?"_s;
        }

        Db::Connection &c = *target.connection();
        const QString table = Db::quoteIdent(target.tableName());
        Db::Transaction tr(c);
        {
            Steps steps(progress, rows.count(), kCopying);
            qint64 done = 0;
            Stmt find(c, u"SELECT rowid FROM "_s + table + u" WHERE "_s + Db::quoteIdent(td.at(tk).name)
                             + u" IS ? LIMIT 1"_s);
            Stmt ins(c, u"INSERT INTO "_s + table + u" ("_s + cols.join(u", "_s) + u") VALUES ("_s
                            + marks.join(u", "_s) + u")"_s);
            std::unique_ptr<Stmt> upd;
            if (overwrite)
                upd = std::make_unique<Stmt>(c, u"UPDATE "_s + table + u" SET "_s + sets.join(u", "_s)
                                                    + u" WHERE rowid = ?"_s);
            QVariantList values;
            while (rows.next()) {
                steps.at(++done);
                const QString keyText = DataSet::displayText(sd.at(sk), rows.value(sk));
                try {
                    const qint64 rowid = find.exec({DataSet::toFieldValue(td.at(tk), rows.value(sk))})
                                             ? find.value(0).toLongLong()
                                             : 0;
                    find.reset();
                    if (rowid && !overwrite) {
                        ++r.kept;
                        continue;
                    }
                    values.clear();
                    for (const auto &p : std::as_const(pairs)) {
                        const FieldDef &d = td.at(p.first);
                        QVariant v = DataSet::toFieldValue(d, rows.value(p.second));
                        if (v.isNull() && d.required)
                            throw Db::Error(kRequired.arg(d.name));
                        values << v;
                    }
                    if (rowid) {
                        values << rowid;
                        upd->exec(values);
                        ++r.updated;
                    } else {
                        ins.exec(values);
                        ++r.added;
                    }
                } catch (const Db::Error &e) {
                    if (e.endsOperation())
                        throw;
                    r.refusedKeys << keyText;
                }
            }
        }
        tr.commit();
    } catch (const Canceled &) {
        r = CopyResult();
        r.error = kCanceled;
    } catch (const Db::Error &e) {
        r = CopyResult();
        r.error = Db::causeText(e);
    }
    source.close();
    target.close();
    return r;
}

} // namespace

// ---- CsvReader ---------------------------------------------------------------------------

QString brokenQuoteMessage(int line) { return kBrokenQuote.arg(line); }

template <typename Text>
bool BasicCsvReader<Text>::fill()
{
    if (!m_more)
        return false;
    const Text more = m_more();
    if (more.isEmpty()) {
        m_more = {};
        return false;
    }
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    m_buf += more;
    return true;
}

template <typename Text>
bool BasicCsvReader<Text>::nextIs(char16_t c)
{
    if (m_pos >= m_buf.size())
        fill();
    return m_pos < m_buf.size() && m_buf.at(m_pos) == c;
}

namespace {
template <typename Text>
bool allDigits(const Text &s)
{
    if (s.isEmpty())
        return false;
    for (const auto c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
} // namespace

// Whether the line starting at the read position, read on its own, looks like the next record:
// the header's number of values, all quotes closed, a key of digits quoted as the last record's.
template <typename Text>
bool BasicCsvReader<Text>::nextLineStartsRecord()
{
    if (m_expected < 1 || m_keyShape == OtherKey)
        return false;
    qsizetype end = m_pos;
    for (;;) {
        while (end < m_buf.size() && m_buf.at(end) != u'\r' && m_buf.at(end) != u'\n')
            ++end;
        if (end < m_buf.size())
            break;
        const qsizetype offset = end - m_pos;
        if (!fill())
            break;
        end = m_pos + offset;
    }
    qsizetype values = 1;
    bool quoted = false;
    bool keyQuoted = false;
    qsizetype keyEnd = -1;
    Text key;
    for (qsizetype i = m_pos; i < end; ++i) {
        const auto c = m_buf.at(i);
        if (c == u'"') {
            if (i == m_pos)
                keyQuoted = true;
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            if (keyEnd < 0)
                keyEnd = i;
            ++values;
        } else if (keyEnd < 0) {
            key += c;
        }
    }
    if (quoted || values != m_expected || !allDigits(key))
        return false;
    return m_keyShape == NoRecordYet || (m_keyShape == QuotedDigits) == keyQuoted;
}

template <typename Text>
bool BasicCsvReader<Text>::next(Values &values)
{
    using Char = std::remove_cv_t<std::remove_pointer_t<decltype(m_buf.constData())>>;
    // Values keep their buffers from line to line: a line of short values allocates nothing.
    qsizetype count = 0;
    auto take = [&values, &count]() -> Text * {
        if (count == values.size())
            values.append(Text());
        Text &v = values[count++];
        v.truncate(0);
        return &v;
    };
    // A line with no character at all is no record.
    for (;;) {
        if (m_pos >= m_buf.size() && !fill()) {
            values.clear();
            return false;
        }
        const auto c = m_buf.at(m_pos);
        if (c != u'\n' && c != u'\r')
            break;
        ++m_pos;
        if (c == u'\r' && nextIs(u'\n'))
            ++m_pos;
        ++m_line;
    }
    m_recordLine = m_line;
    Text *value = take();
    bool quoted = false;
    bool keyQuoted = false;
    int quoteLine = 0;
    for (;;) {
        if (m_pos >= m_buf.size() && !fill()) {
            if (quoted)
                throw CsvBrokenQuote{quoteLine};
            break;
        }
        // The plain characters up to the next one that matters, in one go.
        const Char *s = m_buf.constData();
        const qsizetype n = m_buf.size();
        const qsizetype start = m_pos;
        if (quoted) {
            while (m_pos < n && s[m_pos] != u'"' && s[m_pos] != u'\r' && s[m_pos] != u'\n')
                ++m_pos;
        } else {
            while (m_pos < n && s[m_pos] != u'"' && s[m_pos] != u',' && s[m_pos] != u'\r' && s[m_pos] != u'\n')
                ++m_pos;
        }
        if (m_pos > start)
            value->append(s + start, m_pos - start);
        if (m_pos >= n)
            continue;
        const Char c = s[m_pos++];
        if (quoted) {
            if (c == u'"') {
                if (nextIs(u'"')) {
                    *value += Char(u'"');
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else { // a line break inside quotes
                *value += c;
                if (c == u'\r' && nextIs(u'\n')) {
                    *value += Char(u'\n');
                    ++m_pos;
                }
                ++m_line;
                if (nextLineStartsRecord())
                    throw CsvBrokenQuote{quoteLine};
            }
        } else if (c == u'"') {
            quoted = true;
            quoteLine = m_line;
            if (count == 1 && value->isEmpty())
                keyQuoted = true;
        } else if (c == u',') {
            value = take();
        } else {
            if (c == u'\r' && nextIs(u'\n'))
                ++m_pos;
            ++m_line;
            break;
        }
    }
    values.resize(count);
    if (m_expected < 0)
        m_expected = values.size();
    else
        m_keyShape = !allDigits(values.first()) ? OtherKey : keyQuoted ? QuotedDigits : BareDigits;
    return true;
}

template class BasicCsvReader<QString>;
template class BasicCsvReader<QByteArray>;

// ---- exports -----------------------------------------------------------------------------

bool QueryToCsvUtf8(DataSet &query, const QString &fileName, Progress *progress)
{
    return exportRows(query, fileName, true, true, progress);
}

bool TableToCsvText(DataSet &table, const QString &fileName, Progress *progress)
{
    return exportRows(table, fileName, false, false, progress);
}

bool TableToCsvUtf8(DataSet &table, const QString &fileName, Progress *progress)
{
    return exportRows(table, fileName, true, false, progress);
}

// ---- imports -----------------------------------------------------------------------------

CsvImportResult CsvToTable(const QString &fileName, DataSet &table, int mode, Progress *progress)
{
    return runImport(fileName, table, mode, false, true, progress,
                     [](TableWriter &w, auto &reader, const auto &step, CsvImportResult &r, int &failedLine) {
                         typename std::remove_reference_t<decltype(reader)>::Values values;
                         reader.next(values); // the header
                         bool cut = false;
                         while (reader.next(values)) {
                             failedLine = reader.line();
                             const auto row =
                                 convertLine(w, values, &cut, [](const FieldDef &d, const Db::Error &e) -> QVariant {
                                     throw Db::Error(u"「%1」%2"_s.arg(labelOf(d), e.message()));
                                 });
                             count(r, w.write(values, row));
                             if (cut)
                                 r.cutLines << reader.line();
                             step();
                         }
                         failedLine = 0;
                     });
}

CsvImportResult CsvToTableCached(const QString &fileName, DataSet &table, int mode, Progress *progress,
                                 const LinePrepare &prepare)
{
    // A line to prepare is read as text.
    CsvImportResult r = runImport(
        fileName, table, mode, true, !prepare, progress,
        [mode, &prepare](TableWriter &w, auto &reader, const auto &step, CsvImportResult &r, int &failedLine) {
            using Values = typename std::remove_reference_t<decltype(reader)>::Values;
            Values values;
            if (!reader.next(values))
                return;
            const qsizetype expected = values.size();
            QStringList problems;
            bool valueRefused = false;
            auto onRefused = [&reader, &valueRefused](const FieldDef &d, const Db::Error &e) -> QVariant {
                valueRefused = true;
                Dialogs::instance().information(
                    nullptr,
                    kErrorClass + u"\r\n"_s + u"%1行目「%2」%3"_s.arg(reader.line()).arg(labelOf(d), e.message())
                        + u"\r\n"_s + kValueRefused,
                    kInfo);
                return QVariant();
            };
            bool cut = false;
            while (reader.next(values)) {
                if (values.size() != expected) {
                    if (r.badLines++ < kBadLinesShown)
                        problems << (values.size() > expected ? kTooMany : kTooFew)
                                        .arg(reader.line())
                                        .arg(values.size())
                                        .arg(expected);
                    continue;
                }
                if constexpr (std::is_same_v<Values, QStringList>) {
                    if (prepare)
                        prepare(values);
                }
                valueRefused = false;
                const auto row = convertLine(w, values, &cut, onRefused);
                try {
                    count(r, w.write(values, row));
                    if (cut)
                        r.cutLines << reader.line();
                } catch (const Db::Error &e) {
                    if (e.endsOperation())
                        throw; // the file or the transaction failed, not this line
                    if (valueRefused) {
                        // Its line was named with the refused value; the rest of the file goes on.
                        r.skippedLines << reader.line();
                    } else if (mode == Replace) {
                        failedLine = reader.line();
                        throw;
                    } else {
                        ++r.refused;
                        r.refusedLines << reader.line();
                    }
                }
                step();
            }
            if (r.badLines > kBadLinesShown)
                problems << u"ほか%1行"_s.arg(r.badLines - kBadLinesShown);
            if (!problems.isEmpty())
                Dialogs::instance().information(nullptr, kBadLines.arg(problems.join(u"\r\n"_s)));
        });
    table.setCachedUpdates(false);
    if (r.done && r.refused)
        Dialogs::instance().warning(nullptr, kRowsRefused.arg(r.refused).arg(lineList(r.refusedLines)));
    return r;
}

// ---- table to table ----------------------------------------------------------------------

CopyResult CopyNewRecords(DataSet &source, DataSet &target, Progress *progress)
{
    return copyRows(source, target, false, progress);
}

CopyResult MergeRecords(DataSet &source, DataSet &target, Progress *progress)
{
    return copyRows(source, target, true, progress);
}

} // namespace MySQLite
