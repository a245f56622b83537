/*
 * A record-at-a-time data set over SQLite through QSqlQuery. Opening a table or a query fills
 * m_ids with one id per position: table rowids, update-table keys, or position numbers for a query
 * held whole. Rows are read into m_fetched, or held in m_local for query rows and cached edits,
 * only as their positions are asked for. Edits go through m_buffer in Edit or Insert state, and
 * post writes them straight away or, with cached updates, queues Pending entries for applyUpdates.
 * A query whose order makes every row distinct is read part by part, each part starting after the
 * previous part's last order values. Where SQLite reports damage, reading walks around the damaged
 * pages, lists the rows an index names there as unreadable, and records the first cause.
 */
#include "platform/DataSet.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The rows read by one statement in fetchAround, and the smallest part a query is read in.
constexpr int kChunk = 256;         // rows fetched in one statement
// Once m_fetched holds more than this many rows, fetchAround drops them all before reading more.
constexpr int kCacheRows = 8192;    // rows kept before the cache is dropped
// A filtered query reads this many at first: a filter mostly leaves fewer, and then no
// second pass over the query counts them.
constexpr int kFilteredFirst = 2048;

// A time of exactly midnight is left out, so date-only values show as dates.
QString displayDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    if (dt.time() == QTime(0, 0))
        return dt.toString(u"yyyy/MM/dd"_s);
    return dt.toString(u"yyyy/MM/dd HH:mm:ss"_s);
}

// Only damage leads to reading around it; every other error goes to the caller.
bool isDamage(const Db::Error &e) { return Db::faultOf(e) == Db::Fault::Damaged; }

// Values in the order SQLite sorts them: empty first, then numbers, texts and blobs.
int compareForOrder(const QVariant &a, const QVariant &b)
{
    // Numbers (any type other than null, string or byte array) compare as doubles, texts with
    // QString::compare, and byte arrays bytewise.
    const auto rank = [](const QVariant &v) {
        if (v.isNull())
            return 0;
        switch (v.typeId()) {
        case QMetaType::QString:
            return 2;
        case QMetaType::QByteArray:
            return 3;
        default:
            return 1;
        }
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
    case 2:
        return a.toString().compare(b.toString());
    case 3:
        return a.toByteArray().compare(b.toByteArray());
    }
    return 0;
}
// The order fields of a data set's index, "A;B:D", as (name, descending).
QList<QPair<QString, bool>> orderKeys(const QString &index)
{
    // For "A;B:D" gives (A, ascending) and (B, descending). The :D suffix is matched in any case,
    // and empty segments are skipped.
    QList<QPair<QString, bool>> keys;
    for (const QString &f : index.split(u';', Qt::SkipEmptyParts))
        keys.append({f.section(u':', 0, 0).trimmed(), f.trimmed().endsWith(u":D"_s, Qt::CaseInsensitive)});
    return keys;
}

// The walk over a table around its damage: the rowid, the values it is ordered by and, with a
// filter, whether the row meets it. Every row is walked: a range that ends where a damaged page
// begins cannot be read to its end, SQLite steps onto that page to find the end.
QString walkSelect(const QString &table, const QList<QPair<QString, bool>> &keys, const QString &filter)
{
    QStringList cols{u"rowid"_s};
    for (const auto &k : keys)
        cols << Db::quoteIdent(k.first);
    // With a filter, the last column says whether the row meets it, a null result counting as not
    // met. The walk keeps every row, so a failure stops at the damaged page itself.
    if (!filter.trimmed().isEmpty())
        cols << u"coalesce(("_s + filter + u"), 0) <> 0"_s;
    return u"SELECT "_s + cols.join(u", "_s) + u" FROM "_s + Db::quoteIdent(table);
}
} // namespace

// ---- Field -------------------------------------------------------------------------------

const FieldDef &Field::def() const { return m_ds->m_defs.at(m_index); }

// The label when one is set, else the name.
QString Field::displayLabel() const
{
    const FieldDef &d = def();
    return d.label.isEmpty() ? d.name : d.label;
}

QVariant Field::value() const { return m_ds->currentValue(m_index); }

bool Field::isNull() const { return value().isNull(); }

QString Field::asString() const { return DataSet::displayText(def(), value()); }

// Null shows as empty text. A Float shows up to 15 significant digits, so 0.1 shows as 0.1 rather
// than as its binary expansion.
QString DataSet::displayText(const FieldDef &def, const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (def.type) {
    case FieldType::Boolean:
        return v.toBool() ? u"True"_s : u"False"_s;
    case FieldType::DateTime:
        return displayDateTime(v.toDateTime());
    case FieldType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString Field::displayText() const { return asString(); }

void Field::setValue(const QVariant &v) { m_ds->setCurrentValue(m_index, v); }

// Empty text clears a non-text field to null, while String and Memo fields keep it as an empty
// string.
void Field::setAsString(const QString &s) { setValue(s.isEmpty() && type() != FieldType::String && type() != FieldType::Memo ? QVariant() : QVariant(s)); }

// ---- Record ------------------------------------------------------------------------------

QVariant Record::value(const QString &field) const
{
    // An unknown field name reads as null, and a write to one is ignored.
    int i = m_ds->findField(field);
    return i < 0 ? QVariant() : m_values->at(i);
}

void Record::setValue(const QString &field, const QVariant &v)
{
    int i = m_ds->findField(field);
    if (i >= 0)
        (*m_values)[i] = v;
}

// ---- DataSet -----------------------------------------------------------------------------

DataSet::DataSet(Db::Connection *connection, const QString &tableName, QObject *parent)
    : QObject(parent), m_conn(connection), m_table(tableName)
{
}

DataSet::~DataSet() = default;

// Changing the table closes the data set and drops any query. Automatically made field definitions
// go, so the next open reads the new table's columns; fields added by hand stay.
void DataSet::setTableName(const QString &table)
{
    close();
    m_table = table;
    m_sql.clear();
    m_updateTable.clear();
    if (m_autoFields)
        m_defs.clear();
}

void DataSet::setSql(const QString &sql, const QVariantList &params)
{
    close();
    m_sql = sql;
    m_sqlParams = params;
    m_countSql.clear();
    m_queryOrder.clear();
    m_leadTable.clear();
    m_leadColumn.clear();
    m_leadOrder.clear();
    m_leadSql.clear();
    // Persistent fields stay: a screen's query keeps its labels and types from one statement to the next.
    if (m_autoFields)
        m_defs.clear();
}

// Only stores the settings; they are used when reading around damage and by readRows, and nothing
// is closed or read again here.
void DataSet::setLeadingTable(const QString &table, const QString &rowidColumn, const QString &order,
                              const QString &sql)
{
    m_leadTable = table;
    m_leadColumn = rowidColumn;
    m_leadOrder = order;
    m_leadSql = sql;
}

// Setting an update table closes the data set, since it changes how rows are keyed and written.
void DataSet::setUpdateTable(const QString &table, const QString &keyField)
{
    close();
    m_updateTable = table;
    m_updateKey = keyField;
}

// Adding any field by hand turns automatic fields off, so open keeps the definitions as given.
int DataSet::addField(const FieldDef &def)
{
    m_defs.append(def);
    m_autoFields = false;
    return int(m_defs.size()) - 1;
}

int DataSet::addField(const QString &name, FieldType type, int size, const QString &label)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.label = label;
    return addField(d);
}

void DataSet::setFieldDefs(const QVector<FieldDef> &defs)
{
    m_defs = defs;
    m_autoFields = false;
}

// A linear, case-insensitive search; when two definitions share a name, the first one wins.
int DataSet::findField(const QString &name) const
{
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field DataSet::fieldByName(const QString &name)
{
    int i = findField(name);
    if (i < 0)
        throw Db::Error(u"%1: フィールド '%2' が見つかりません。"_s.arg(m_table.isEmpty() ? objectName() : m_table, name));
    return Field(this, i);
}

// Takes effect at the next open, refresh or readWhole; nothing is read again here.
void DataSet::setIndexFieldNames(const QString &fields)
{
    m_index = fields;
}

// Like the index fields, the filter applies from the next read of the ids.
void DataSet::setFilter(const QString &where, const QVariantList &params)
{
    m_filter = where;
    m_filterParams = params;
}

// The order of the checks decides the type. Example: VARCHAR(40) gives String with size 40;
// INTEGER gives Integer with the default size 20; SMALLINT is tested before the INT test that
// would also catch it; DATETIME matches no number type and so gives DateTime. An empty declaration
// gives Memo.
FieldType DataSet::typeFromDeclared(const QString &declared, int *size)
{
    const QString t = declared.trimmed().toUpper();
    static const QRegularExpression sizeRe(u"\\(\\s*(\\d+)"_s);
    auto m = sizeRe.match(t);
    if (size)
        *size = m.hasMatch() ? m.captured(1).toInt() : 20;
    if (t.startsWith(u"VARCHAR"_s) || t.startsWith(u"CHAR"_s) || t.startsWith(u"NVARCHAR"_s)
        || t.startsWith(u"VARCHAR2"_s))
        return FieldType::String;
    if (t.contains(u"TEXT"_s) || t.contains(u"MEMO"_s) || t.contains(u"CLOB"_s))
        return FieldType::Memo;
    if (t.startsWith(u"SMALLINT"_s))
        return FieldType::SmallInt;
    if (t.contains(u"INT"_s) || t.contains(u"COUNTER"_s))
        return t.contains(u"AUTOINC"_s) ? FieldType::AutoInc : FieldType::Integer;
    if (t.contains(u"REAL"_s) || t.contains(u"FLOAT"_s) || t.contains(u"DOUBLE"_s) || t.contains(u"NUMERIC"_s)
        || t.contains(u"DECIMAL"_s) || t.contains(u"CURRENCY"_s))
        return FieldType::Float;
    if (t.contains(u"DATE"_s) || t.contains(u"TIME"_s))
        return FieldType::DateTime;
    if (t.contains(u"BOOL"_s) || t.contains(u"BIT"_s))
        return FieldType::Boolean;
    if (t.isEmpty())
        return FieldType::Memo;
    return FieldType::String;
}

// Gives null, instead of failing, for values that do not convert. Example: an Integer field
// holding the text 3.7 fails the integer parse, and the double path reads it as 3.
QVariant DataSet::fromStorage(const FieldDef &def, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc: {
        bool ok = false;
        qlonglong n = v.toLongLong(&ok);
        if (!ok) {
            double d = v.toString().trimmed().toDouble(&ok);
            if (!ok)
                return QVariant();
            n = qlonglong(d);
        }
        return n;
    }
    case FieldType::Float: {
        bool ok = false;
        double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case FieldType::DateTime: {
        QDateTime dt = Db::parseDateTime(v);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Boolean: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            // For text, "true" in any case counts as true, as does any text other than "0" or
            // "false": "1" reads true, and "FALSE" reads false.
            return s.compare(u"true"_s, Qt::CaseInsensitive) == 0 || (s != u"0"_s && s.compare(u"false"_s, Qt::CaseInsensitive) != 0);
        }
        return v.toLongLong() != 0;
    }
    }
    return v;
}

void DataSet::checkActive() const
{
    if (m_state == Inactive)
        throw Db::Error(u"データを開けなかったため、この操作はできません。画面を閉じて、もう一度開いてください。"_s);
}

// Updaters are stored with their owner, so removeUpdaters can drop all of one owner's at once;
// they run in the order they were added.
void DataSet::addUpdater(const QObject *owner, std::function<void()> fn)
{
    m_updaters.append({owner, std::move(fn)});
}

void DataSet::removeUpdaters(const QObject *owner)
{
    m_updaters.removeIf([owner](const auto &u) { return u.first == owner; });
}

// Called before a post so that open editors hand their values to the buffer; does nothing outside
// Edit and Insert.
void DataSet::updateRecord()
{
    if (m_state != Edit && m_state != Insert)
        return;
    const auto updaters = m_updaters; // an updater may add or remove others
    for (const auto &u : updaters)
        u.second();
}

// Leaves Edit or Insert before a move: a modified record is posted, an unmodified one dropped. A
// post that throws stops the move that called this.
void DataSet::checkBrowse()
{
    if (m_state == Edit || m_state == Insert) {
        updateRecord();
        if (m_modified)
            post();
        else
            cancel();
    }
}

// Calculated fields have no column. With none left, rowid alone is selected so the statement stays
// valid.
QString DataSet::selectColumns() const
{
    QStringList cols;
    for (const FieldDef &d : m_defs)
        if (!d.calculated)
            cols << Db::quoteIdent(d.name);
    return cols.isEmpty() ? u"rowid"_s : cols.join(u", "_s);
}

// rowid always closes the order, so rows with equal index values keep one stable order. Example:
// Name;Date:D orders by Name, then Date descending, then rowid.
QString DataSet::orderClause() const
{
    QStringList parts;
    for (const QString &f : m_index.split(u';', Qt::SkipEmptyParts)) {
        const bool desc = f.trimmed().endsWith(u":D"_s, Qt::CaseInsensitive);
        parts << Db::quoteIdent(f.section(u':', 0, 0).trimmed()) + (desc ? u" DESC"_s : QString());
    }
    parts << u"rowid"_s;
    return u" ORDER BY "_s + parts.join(u", "_s);
}

QString DataSet::whereClause() const
{
    return m_filter.trimmed().isEmpty() ? QString() : u" WHERE ("_s + m_filter + u")"_s;
}

// Rebuilds m_ids from the database after clearing the unreadable marks. There are three cases: a
// keyed query without index fields is read part by part; a keyed query with index fields reads all
// its keys in index order; a table reads its rowids in filter and index order.
void DataSet::loadIds()
{
    m_ids.clear();
    m_fetched.clear();
    m_unread.clear();
    m_unreadCause.clear();
    QSqlQuery q;
    if (keyed() && m_index.trimmed().isEmpty()) {
        // In the query's own order the keys are read part by part, as the rows are needed.
        m_local.clear();
        m_fetched.clear();
        startPartial();
        return;
    }
    if (keyed()) {
        // Only the keys of the rows the filter lets through, in the order of the index fields.
        m_local.clear();
        QString order = orderClause();
        // The rowid that closes the order becomes the key column, since the query's rows are
        // addressed by that key.
        order = m_index.trimmed().isEmpty() ? QString() : order.replace(u"rowid"_s, keyColumn());
        try {
            q = m_conn->exec(u"SELECT "_s + keyColumn() + u" FROM ("_s + m_sql + u")"_s + whereClause() + order,
                             QVariantList(m_sqlParams) << m_filterParams);
            while (Db::next(q))
                m_ids.append(q.value(0).toLongLong());
        } catch (const Db::Error &e) {
            // Damage falls back to reading the query in stretches of its leading table; other
            // errors, and damage inside a transaction, go to the caller.
            if (!readsAroundDamage(e))
                throw;
            q = QSqlQuery();
            readAroundDamage(e);
        }
        return;
    } else {
        try {
            q = m_conn->exec(u"SELECT rowid FROM "_s + Db::quoteIdent(m_table) + whereClause() + orderClause(),
                             m_filterParams);
            while (Db::next(q))
                m_ids.append(q.value(0).toLongLong());
        } catch (const Db::Error &e) {
            // Inside a transaction the failed read has ended it: the caller must hear of that.
            if (!isDamage(e) || m_conn->inTransaction())
                throw;
            // The failed statement is released before the walk opens new ones.
            q = QSqlQuery();
            // Set before the walk, which clears it when nothing at all could be read.
            m_unreadCause = Db::userMessage(e);
            loadIdsAroundDamage();
            if (m_unreadCause.isEmpty())
                throw; // nothing could be read, nor named by an index: the table cannot be opened
        }
    }
}

// True when the index fields order rows exactly as rowid does: no fields, or only ascending rowid,
// or the table's single INTEGER primary key, which SQLite makes an alias of rowid. Then the walk's
// rowid order needs no sort.
bool DataSet::orderedByRowid()
{
    const QStringList fields = m_index.split(u';', Qt::SkipEmptyParts);
    if (fields.isEmpty())
        return true;
    // pk > 0 lists the primary-key columns. More than one means a composite key, which is no rowid
    // alias.
    QSqlQuery q = m_conn->exec(u"SELECT name, type FROM pragma_table_info(?) WHERE pk > 0"_s, {m_table});
    QString alias;
    int keys = 0;
    while (Db::next(q)) {
        ++keys;
        if (q.value(1).toString().trimmed().compare(u"INTEGER"_s, Qt::CaseInsensitive) == 0)
            alias = q.value(0).toString();
    }
    if (keys != 1)
        alias.clear();
    for (const QString &f : fields) {
        const QString name = f.section(u':', 0, 0).trimmed();
        if (f.trimmed().endsWith(u":D"_s, Qt::CaseInsensitive)
            || (name.compare(u"rowid"_s, Qt::CaseInsensitive) != 0
                && (alias.isEmpty() || name.compare(alias, Qt::CaseInsensitive) != 0)))
            return false;
    }
    return true;
}

// The first rowid after a damaged stretch of the table that SQLite can seek to and read on from,
// found by probing: seeking into a damaged page fails, seeking past it does not. None when the
// damage runs to the table's end.
qint64 DataSet::nextReadableRowid(const QString &select, const QVariantList &params, qint64 failing)
{
    // The steps are computed unsigned, so bad + step cannot overflow. A step past the range lands
    // on the largest rowid.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const QString sql = select + u" WHERE rowid >= ? ORDER BY rowid LIMIT 1"_s;
    const auto readable = [&](qint64 from, bool *more) {
        try {
            QSqlQuery q = m_conn->exec(sql, QVariantList(params) << from);
            *more = Db::next(q);
            return true;
        } catch (const Db::Error &e) {
            if (!isDamage(e))
                throw;
            return false;
        }
    };
    qint64 bad = failing;
    qint64 good = 0;
    bool more = false;
    // Gallops forward from the failing rowid, doubling the step each time, until a seek succeeds
    // or a seek at the very top fails, in which case the damage runs to the end. Example: failing
    // at 100 tries 101, then 103, then 107.
    for (quint64 step = 1;; step *= 2) {
        const quint64 room = quint64(kMax) - quint64(bad);
        const qint64 at = room <= step ? kMax : qint64(quint64(bad) + step);
        if (readable(at, &more)) {
            good = at;
            break;
        }
        if (at == kMax)
            return kMax;
        bad = at;
    }
    // Then halves the gap between the last failing seek and the first readable one until the two
    // are adjacent, so good is the lowest working seek found. Example: with 103 failing and 107
    // readable, 105 is tried, then 104 or 106.
    while (quint64(good) - quint64(bad) > 1) {
        const qint64 mid = qint64(quint64(bad) + (quint64(good) - quint64(bad)) / 2);
        bool midMore = false;
        if (readable(mid, &midMore)) {
            good = mid;
            more = midMore;
        } else {
            bad = mid;
        }
    }
    // more records whether the readable seek found a row at all. A seek that works but finds
    // nothing means no rows follow the damage.
    return more ? good : kMax;
}

// Recovers the rowids on damaged pages from an index of the table, which keeps rowids on pages of
// its own. Partial indexes are left out because they list only some rows. Each index is tried in
// turn with INDEXED BY over every damaged range; the first one whose pages all read gives the
// sorted list, and the result is empty when none serves.
QVector<qint64> DataSet::namedByIndexes(const QString &table, const QVector<QPair<qint64, qint64>> &ranges)
{
    QStringList indexes;
    {
        QSqlQuery q = m_conn->exec(u"SELECT name FROM pragma_index_list(?) WHERE partial = 0"_s, {table});
        while (Db::next(q))
            indexes << q.value(0).toString();
    }
    for (const QString &index : std::as_const(indexes)) {
        try {
            QVector<qint64> ids;
            for (const auto &[low, high] : ranges) {
                QSqlQuery q = m_conn->exec(u"SELECT rowid FROM "_s + Db::quoteIdent(table) + u" INDEXED BY "_s
                                               + Db::quoteIdent(index) + u" WHERE rowid BETWEEN ? AND ?"_s,
                                           {low, high});
                while (Db::next(q))
                    ids.append(q.value(0).toLongLong());
            }
            std::sort(ids.begin(), ids.end());
            return ids;
        } catch (const Db::Error &e) {
            if (!isDamage(e))
                throw;
        }
    }
    return {};
}

// Lists a table's rows after its rowid read met damage. The walk keeps readable rows that meet the
// filter, with their order values; an index names the rows of the damaged ranges; then the
// readable rows are sorted by the index fields.
void DataSet::loadIdsAroundDamage()
{
    m_ids.clear();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const bool byRowid = orderedByRowid();
    const QList<QPair<QString, bool>> keys = byRowid ? QList<QPair<QString, bool>>() : orderKeys(m_index);
    const QString select = walkSelect(m_table, keys, m_filter);
    struct Listed
    {
        qint64 id;
        QVariantList keys;
    };
    QVector<Listed> listed;
    const auto take = [&](QSqlQuery &q) {
        Listed l{q.value(0).toLongLong(), {}};
        for (int i = 1; i <= keys.size(); ++i)
            l.keys << q.value(i);
        listed.append(l);
    };

    // Walk the table by rowid, stepping over the damaged stretches.
    QVector<QPair<qint64, qint64>> damaged; // inclusive ranges of rowids
    bool anyRead = false;
    // The column of the filter flag in walkSelect's row, after rowid and the order keys; -1
    // without a filter.
    const int met = m_filter.trimmed().isEmpty() ? -1 : int(keys.size()) + 1;
    // Each pass reads from `from` to the end. After a failure, probing starts just past the last
    // row read, or at `from` when the pass read nothing.
    for (qint64 from = kMin; from != kMax;) {
        qint64 last = kMin;
        bool any = false;
        try {
            QSqlQuery q = m_conn->exec(select + u" WHERE rowid >= ? ORDER BY rowid"_s,
                                       QVariantList(m_filterParams) << from);
            while (Db::next(q)) {
                last = q.value(0).toLongLong();
                any = anyRead = true;
                if (met < 0 || q.value(met).toBool())
                    take(q);
            }
            anyRead = true;
            break;
        } catch (const Db::Error &e) {
            if (!isDamage(e))
                throw;
        }
        // With no row read, the seek itself failed at from.
        const qint64 failing = any ? last + 1 : from;
        // The values the walk reads, so that a damaged record stops the probe as it stops the walk.
        const qint64 next = nextReadableRowid(select, m_filterParams, failing);
        // The damaged range runs from the failing rowid to just before the next readable one, or
        // to the largest rowid when the damage runs to the end.
        damaged.append({failing, next == kMax ? kMax : next - 1});
        from = next;
    }

    // The rows on the damaged pages, as an index of the table names them; whether they meet the
    // filter cannot be known, so they are listed.
    const QVector<qint64> lost = namedByIndexes(m_table, damaged);

    // Nothing read and nothing named: clearing the cause tells loadIds to rethrow, because the
    // table cannot be opened.
    if (!anyRead && lost.isEmpty()) {
        m_unreadCause.clear();
        return;
    }
    // The walk read in rowid order. Any other order is sorted here with SQLite's ordering of
    // values: a descending key inverts its comparison, and rowid breaks ties.
    if (!byRowid)
        std::stable_sort(listed.begin(), listed.end(), [&keys](const Listed &a, const Listed &b) {
            for (int i = 0; i < keys.size(); ++i) {
                const int c = compareForOrder(a.keys.at(i), b.keys.at(i));
                if (c != 0)
                    return (c < 0) != keys.at(i).second;
            }
            return a.id < b.id;
        });
    m_ids.reserve(listed.size() + lost.size());
    for (const Listed &l : std::as_const(listed))
        m_ids.append(l.id);
    for (qint64 id : std::as_const(lost))
        m_unread.insert(id);
    // In rowid order the unreadable rows go in their places; in any other order they follow the
    // readable rows at the end.
    if (byRowid) {
        m_ids += lost;
        std::sort(m_ids.begin(), m_ids.end());
    } else {
        m_ids += lost; // where they stand in the order cannot be read
    }
}

// Only a query with an update table or a leading table can be read around damage, and never inside
// a transaction.
bool DataSet::readsAroundDamage(const Db::Error &e) const
{
    // Inside a transaction the failed read has ended it: the caller must hear of that.
    return !m_sql.isEmpty() && (keyed() || !m_leadTable.isEmpty()) && isDamage(e) && !m_conn->inTransaction();
}

// The query read again over stretches of the leading table's rows, in rowid order, each stretch
// one statement. A stretch that fails is halved until the rows that fail stand alone: those are
// listed, after the others, as unreadable. Only the keys and the values of the order are held
// (a query without an update table is held whole anyway); the rows are put in order here.
void DataSet::readAroundDamage(const Db::Error &cause)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr int kStretch = 1024;
    // Without a leading table, the update table leads, and its key column stands in for the rowid.
    const QString table = m_leadTable.isEmpty() ? m_updateTable : m_leadTable;
    const QString lead = Db::quoteIdent(m_leadTable.isEmpty() ? m_updateKey : m_leadColumn);

    // The leading table's rows, stepping over its damaged stretches; the rows on these as an index
    // of the table names them.
    QVector<qint64> rows;
    {
        // The same walk as for a table, over the leading table's rowids alone. Rows an index names
        // are merged in and duplicates dropped.
        const QString select = u"SELECT rowid FROM "_s + Db::quoteIdent(table);
        QVector<QPair<qint64, qint64>> damaged;
        for (qint64 from = kMin; from != kMax;) {
            qint64 last = kMin;
            bool any = false;
            try {
                QSqlQuery q = m_conn->exec(select + u" WHERE rowid >= ? ORDER BY rowid"_s, {from});
                while (Db::next(q)) {
                    last = q.value(0).toLongLong();
                    any = true;
                    rows.append(last);
                }
                break;
            } catch (const Db::Error &e) {
                if (!isDamage(e))
                    throw;
            }
            const qint64 failing = any ? last + 1 : from;
            const qint64 next = nextReadableRowid(select, {}, failing);
            damaged.append({failing, next == kMax ? kMax : next - 1});
            from = next;
        }
        if (!damaged.isEmpty()) {
            rows += namedByIndexes(table, damaged);
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        }
    }

    // The order to sort by: the leading table's order, else the index fields of a keyed query,
    // else the query's own order.
    QList<QPair<QString, bool>> keys = orderKeys(m_leadOrder);
    if (keys.isEmpty())
        keys = orderKeys(keyed() && !m_index.trimmed().isEmpty() ? m_index : m_queryOrder);
    if (keyed() && !keys.isEmpty() && keys.last().first.compare(m_updateKey, Qt::CaseInsensitive) == 0)
        keys.removeLast(); // rows of equal values are put in the order of their keys below
    const int nKeys = int(keys.size());
    // The columns are the leading rowid as _lead, the key as _key for a keyed query, each order
    // value as _k0, _k1 and so on, then every query column; first is where the query's columns
    // begin.
    QStringList cols{lead + u" AS _lead"_s};
    if (keyed())
        cols << keyColumn() + u" AS _key"_s;
    for (int i = 0; i < nKeys; ++i)
        cols << Db::quoteIdent(keys.at(i).first) + u" AS _k"_s + QString::number(i);
    const int first = int(cols.size()); // the query's own columns
    // Every column, also of a query with an update table whose values are read later: SQLite
    // leaves out a joined table none of whose columns is asked for, and its damage with it.
    cols << u"*"_s;
    QString sql = u"SELECT "_s + cols.join(u", "_s) + u" FROM ("_s + (m_leadSql.isEmpty() ? m_sql : m_leadSql)
        + u") WHERE "_s;
    if (!m_filter.trimmed().isEmpty())
        sql += u"("_s + m_filter + u") AND "_s;
    // A stretch that ends just before a damaged page fails, as SQLite steps onto that page to find
    // its end; a row alone is sought by its rowid, which steps nowhere.
    const QString one = sql + lead + u" = ?"_s;
    sql += lead + u" BETWEEN ? AND ?"_s;
    const QVariantList params = QVariantList(m_sqlParams) << m_filterParams;

    QVector<qint64> ids;          // the key of each row read (a query without update table: none)
    QVector<QVariant> values;     // nKeys values of the order for each row read
    QVector<Row> read;            // the values of each row read, of a query without update table
    QVector<qint64> failed;       // rows of the leading table that could not be read
    QSet<QString> texts;          // equal texts of the order held once
    if (!keyed())
        m_columnOf.clear();
    // Reads the rows whose leading rowid lies in [low, high] and appends them. On damage it
    // truncates everything this attempt appended back to mark, so a failed stretch leaves no
    // partial rows.
    const auto readStretch = [&](qint64 low, qint64 high) {
        const qsizetype mark = ids.size();
        try {
            QSqlQuery q = low == high ? m_conn->exec(one, QVariantList(params) << low)
                                      : m_conn->exec(sql, QVariantList(params) << low << high);
            // A query without an update table maps its fields to result columns once, from the
            // first statement that runs. With no fields defined, every query column becomes a Memo
            // field.
            if (!keyed() && m_columnOf.isEmpty()) {
                const QSqlRecord rec = q.record();
                if (m_defs.isEmpty()) {
                    m_autoFields = true;
                    for (int i = first; i < rec.count(); ++i) {
                        FieldDef d;
                        d.name = rec.fieldName(i);
                        d.type = FieldType::Memo;
                        m_defs.append(d);
                    }
                }
                for (const FieldDef &d : std::as_const(m_defs)) {
                    int c = -1;
                    for (int i = first; !d.calculated && i < rec.count() && c < 0; ++i)
                        if (rec.fieldName(i).compare(d.name, Qt::CaseInsensitive) == 0)
                            c = i;
                    m_columnOf << c;
                }
            }
            while (Db::next(q)) {
                ids << (keyed() ? q.value(1).toLongLong() : 0);
                for (int i = 0; i < nKeys; ++i) {
                    QVariant v = q.value(first - nKeys + i);
                    // Equal texts share one QString through the set, so many rows with the same
                    // order value hold a single copy.
                    if (v.typeId() == QMetaType::QString)
                        v = *texts.insert(v.toString());
                    values << v;
                }
                if (!keyed()) {
                    Row row(m_defs.size());
                    for (int i = 0; i < m_defs.size(); ++i)
                        if (m_columnOf.at(i) >= 0)
                            row[i] = fromStorage(m_defs.at(i), q.value(m_columnOf.at(i)));
                    computeCalc(row);
                    read << row;
                }
            }
            return true;
        } catch (const Db::Error &e) {
            if (!isDamage(e))
                throw;
            ids.resize(mark);
            values.resize(mark * nKeys);
            if (!keyed())
                read.resize(mark);
            return false;
        }
    };
    // Rows are taken 1024 leading rowids at a time. A stretch that fails is split in halves and
    // pushed so the lower half is read next, until each failing row stands alone. Example: a
    // stretch of 1024 with one bad row costs about 20 more reads before that row stands alone.
    for (qsizetype from = 0; from < rows.size(); from += kStretch) {
        QVector<QPair<qsizetype, qsizetype>> stretches{{from, qMin(rows.size(), from + kStretch)}};
        while (!stretches.isEmpty()) {
            const auto [a, b] = stretches.takeLast();
            if (readStretch(rows.at(a), rows.at(b - 1)))
                continue;
            if (b - a == 1) {
                failed << rows.at(a);
                continue;
            }
            const qsizetype mid = a + (b - a) / 2;
            stretches << QPair<qsizetype, qsizetype>{mid, b} << QPair<qsizetype, qsizetype>{a, mid};
        }
    }
    // Nothing read and no row failing alone: the original error goes to the caller.
    if (ids.isEmpty() && failed.isEmpty())
        throw cause; // nothing could be read, nor named by an index

    // Sorts row numbers, not rows. Ties fall to the key only when there are order values;
    // otherwise the stable sort keeps the leading rowid order.
    QVector<int> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    if (nKeys > 0 || keyed())
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (int i = 0; i < nKeys; ++i) {
                const int c = compareForOrder(values.at(a * nKeys + i), values.at(b * nKeys + i));
                if (c != 0)
                    return (c < 0) != keys.at(i).second;
            }
            return keyed() && nKeys > 0 && ids.at(a) < ids.at(b);
        });

    // Reading part by part stops here, because the list built below is complete.
    if (m_partial)
        m_conn->removeBeforeWrite(this);
    m_partial = false;
    m_partFailed = false;
    m_after.clear();
    m_ids.clear();
    m_fetched.clear();
    m_local.clear();
    m_unread.clear();
    m_ids.reserve(ids.size() + failed.size());
    for (int i : std::as_const(order)) {
        if (keyed()) {
            m_ids << ids.at(i);
        } else {
            // Rows of a query without an update table get ids 1, 2 and onward by their sorted
            // position, and each id maps to its values in m_local.
            m_ids << qint64(m_ids.size()) + 1;
            m_local.insert(m_ids.last(), read.at(i));
        }
    }
    // Where the rows that failed stand in the order cannot be read.
    for (qint64 row : std::as_const(failed)) {
        // A failing row gets an id but no values, so it stays unreadable until a read succeeds.
        m_ids << (keyed() ? row : qint64(m_ids.size()) + 1);
        m_unread.insert(m_ids.last());
    }
    m_readTo = int(m_ids.size());
    m_unreadCause.clear();
    m_unreadError.reset();
    if (!failed.isEmpty()) {
        m_unreadCause = Db::userMessage(cause);
        m_unreadError = cause;
    }
    // The current position is pulled back when the list has become shorter.
    if (m_pos >= m_ids.size())
        m_pos = int(m_ids.size()) - 1;
}

// The rows of a query in the order of the index fields; rows of equal keys keep the query's order.
void DataSet::sortLocal()
{
    // Index fields the data set lacks are skipped. With none left, the rows keep the query's
    // order.
    QVector<QPair<int, bool>> keys;
    for (const QString &f : m_index.split(u';', Qt::SkipEmptyParts)) {
        const int i = findField(f.section(u':', 0, 0).trimmed());
        if (i >= 0)
            keys.append({i, f.trimmed().endsWith(u":D"_s, Qt::CaseInsensitive)});
    }
    if (keys.isEmpty())
        return;
    // Rows that could not be read have no values to order by: they stay at the end.
    const auto read = std::stable_partition(m_ids.begin(), m_ids.end(), [this](qint64 id) { return m_local.contains(id); });
    std::stable_sort(m_ids.begin(), read, [this, &keys](qint64 a, qint64 b) {
        const Row &ra = m_local[a];
        const Row &rb = m_local[b];
        for (const auto &[i, desc] : keys) {
            const QVariant &x = ra.at(i);
            const QVariant &y = rb.at(i);
            // Nulls sort first when ascending and last when descending. Values that compare
            // neither less nor greater fall through to the next key.
            if (x.isNull() || y.isNull()) {
                if (x.isNull() != y.isNull())
                    return x.isNull() != desc; // empty values first
                continue;
            }
            const auto c = QVariant::compare(x, y);
            if (c == QPartialOrdering::Less || c == QPartialOrdering::Greater)
                return (c == QPartialOrdering::Less) != desc;
        }
        return false;
    });
}

// Opens according to what the data set is. A keyed query needs its fields defined, then loads its
// ids. A query without an update table is read, part by part when it can be, then sorted. A table
// builds its field definitions from the schema when none were given or they were automatic, then
// loads its rowids.
void DataSet::open()
{
    if (m_state != Inactive)
        return;
    m_local.clear();
    m_fetched.clear();
    m_pending.clear();
    if (keyed()) {
        if (m_defs.isEmpty())
            throw Db::Error(u"%1: フィールドが定義されていません。"_s.arg(objectName()));
        loadIds();
    } else if (!m_sql.isEmpty()) {
        // With index fields every row is read and put in order here.
        startPartial();
        sortLocal();
    } else {
        if (m_defs.isEmpty() || m_autoFields) {
            m_defs.clear();
            // When the table's CREATE statement contains AUTOINCREMENT, an integer primary key
            // becomes a read-only AutoInc field.
            const bool autoInc = m_conn->scalar(u"SELECT sql FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"_s,
                                                {m_table})
                                     .toString()
                                     .contains(u"AUTOINCREMENT"_s, Qt::CaseInsensitive);
            QSqlQuery q = m_conn->exec(u"SELECT name, type, pk FROM pragma_table_info(?)"_s, {m_table});
            while (Db::next(q)) {
                FieldDef d;
                d.name = q.value(0).toString();
                d.type = typeFromDeclared(q.value(1).toString(), &d.size);
                d.key = q.value(2).toInt() > 0;
                if (d.key && autoInc && d.type == FieldType::Integer) {
                    d.type = FieldType::AutoInc;
                    d.readOnly = true;
                }
                m_defs.append(d);
            }
            if (m_defs.isEmpty())
                throw Db::Error(u"no such table: "_s + m_table);
            m_autoFields = true;
        }
        loadIds();
    }
    m_state = Browse;
    // Opens on the first record, or on none (-1) when the list is empty.
    m_pos = m_ids.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_ids.isEmpty();
    // State first, then rows, then position, so views lay out their rows before they follow the
    // current record.
    emit stateChanged();
    emit rowsChanged();
    emit afterScroll();
}

// Drops everything read, the edit buffer and any queued cached changes, and removes the
// registration with the connection made for part-by-part reading.
void DataSet::close()
{
    if (m_state == Inactive)
        return;
    m_state = Inactive;
    if (m_partial)
        m_conn->removeBeforeWrite(this);
    m_partial = false;
    m_readTo = 0;
    m_after.clear();
    m_ids.clear();
    m_fetched.clear();
    m_local.clear();
    m_unread.clear();
    m_unreadCause.clear();
    m_unreadError.reset();
    m_partFailed = false;
    m_pending.clear();
    m_buffer.clear();
    m_modified = false;
    m_pos = -1;
    m_eof = m_bof = true;
    emit stateChanged();
    emit rowsChanged();
}

// A query without an update table reopens and returns to the same position. Otherwise the ids are
// loaded again and the same record is found by its id, or else the old position is clamped to the
// new list.
void DataSet::refresh()
{
    checkActive();
    checkBrowse();
    if (!m_sql.isEmpty() && !keyed()) {
        int pos = m_pos;
        // Setting Inactive lets open run again without the clearing and signals of close.
        m_state = Inactive;
        open();
        setRecNo(pos);
        return;
    }
    const bool hadCurrent = m_pos >= 0 && m_pos < m_ids.size();
    const qint64 cur = hadCurrent ? m_ids.at(m_pos) : 0;
    QVector<qint64> temp;
    for (qint64 id : std::as_const(m_ids))
        if (isTempId(id))
            temp << id; // rows kept in the cache stay listed until applied
    loadIds();
    // Cached inserts have no rows in the database yet, so they are appended after the reloaded
    // ids.
    m_ids += temp;
    int pos = hadCurrent ? int(m_ids.indexOf(cur)) : -1;
    // Example: if the current record at position 7 is gone and 5 rows remain, pos becomes 4.
    if (pos < 0)
        pos = qMin(qMax(m_pos, 0), int(m_ids.size()) - 1);
    m_pos = pos;
    m_bof = m_pos <= 0;
    m_eof = m_ids.isEmpty();
    emit rowsChanged();
    emit afterScroll();
}

int DataSet::recordCount() const { return m_state == Inactive ? 0 : int(m_ids.size()); }

void DataSet::moveTo(int pos)
{
    m_pos = pos;
    emit afterScroll();
}

// Posts or drops a pending record, then clamps the position: 8 on 5 records moves to 4. An empty
// list leaves no current record and emits no afterScroll.
void DataSet::setRecNo(int pos)
{
    checkActive();
    checkBrowse();
    if (m_ids.isEmpty()) {
        m_pos = -1;
        m_eof = m_bof = true;
        return;
    }
    pos = qBound(0, pos, int(m_ids.size()) - 1);
    m_bof = pos == 0;
    m_eof = false;
    moveTo(pos);
}

void DataSet::first()
{
    checkActive();
    checkBrowse();
    m_bof = true;
    m_eof = m_ids.isEmpty();
    moveTo(m_ids.isEmpty() ? -1 : 0);
}

void DataSet::last()
{
    checkActive();
    checkBrowse();
    m_eof = true;
    m_bof = m_ids.isEmpty();
    moveTo(int(m_ids.size()) - 1);
}

// At the last record, next only sets eof and emits nothing.
void DataSet::next()
{
    checkActive();
    checkBrowse();
    m_bof = false;
    if (m_pos + 1 < m_ids.size())
        moveTo(m_pos + 1);
    else
        m_eof = true;
}

void DataSet::prior()
{
    checkActive();
    checkBrowse();
    m_eof = false;
    if (m_pos > 0)
        moveTo(m_pos - 1);
    else
        m_bof = true;
}

// The m_calc callback fills calculated fields through a Record over the row, after the stored
// values are in place.
void DataSet::computeCalc(Row &row) const
{
    if (!m_calc)
        return;
    Record r(this, &row);
    m_calc(r);
}

// Reads the 256-position chunk that holds pos, skipping rows already held, cached inserts,
// placeholders and rows already known to be unreadable. One statement then serves scrolling
// through the whole chunk. Example: pos 300 reads positions 256 to 511.
void DataSet::fetchAround(int pos)
{
    if (m_fetched.size() > kCacheRows)
        m_fetched.clear();
    int start = (pos / kChunk) * kChunk;
    int end = qMin(int(m_ids.size()), start + kChunk);
    QVariantList ids;
    if (m_unread.contains(m_ids.at(pos))) {
        // Read again alone: its neighbours are not to fail with it.
        start = pos;
        end = pos + 1;
    }
    for (int i = start; i < end; ++i) {
        qint64 id = m_ids.at(i);
        // A row whose read failed stops the rows read with it: it is read only when asked for.
        if (id != kUnread && !isTempId(id) && !m_local.contains(id) && !m_fetched.contains(id)
            && (i == pos || !m_unread.contains(id)))
            ids << id;
    }
    if (ids.isEmpty())
        return;
    if (!m_sql.isEmpty() && !keyed()) {
        // A query's rows are read whole: one that failed cannot be read alone.
        if (m_unreadError)
            throw *m_unreadError;
        throw Db::Error(m_unreadCause);
    }
    try {
        readRows(ids);
    } catch (const Db::Error &e) {
        // A failure on a single row, or damage that cannot be read around, marks every row of the
        // statement still unread as unreadable and rethrows.
        if (ids.size() == 1 || !readsAroundDamage(e)) {
            for (const QVariant &id : std::as_const(ids))
                if (!m_fetched.contains(id.toLongLong()))
                    m_unread.insert(id.toLongLong());
            throw;
        }
        // A damaged page under some of the rows: the others are read one by one.
        for (const QVariant &id : std::as_const(ids)) {
            try {
                readRows({id});
            } catch (const Db::Error &one) {
                if (!isDamage(one))
                    throw;
                m_unread.insert(id.toLongLong());
            }
        }
        // The first cause is kept; later failures do not replace it.
        if (m_unreadCause.isEmpty()) {
            m_unreadCause = Db::userMessage(e);
            m_unreadError = e;
        }
        // The caller asked for pos. If that row did not read, its error reaches the caller, while
        // its neighbours stay read.
        if (!m_fetched.contains(m_ids.at(pos)))
            throw;
    }
    // A row another PC deleted since the open reads as empty.
    for (const QVariant &id : std::as_const(ids))
        if (!m_fetched.contains(id.toLongLong()) && !m_unread.contains(id.toLongLong()))
            m_fetched.insert(id.toLongLong(), Row(m_defs.size()));
}

// Reads the given ids with one IN (...) statement and caches each row under its id. Ids with no
// matching row are simply absent afterwards.
void DataSet::readRows(const QVariantList &ids)
{
    QStringList qm;
    qm.reserve(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        qm << u"?"_s;
    const QString in = u" IN ("_s + qm.join(u',') + u")"_s;
    QSqlQuery q;
    QVector<int> cols; // the column of each field, -1 for none
    // A keyed query selects the key first, so q.value(0) is the id, and finds each field's column
    // by name. A table selects rowid, then its stored fields in order.
    if (keyed()) {
        // A statement led by the update table looks rows up by their keys straight away.
        q = m_conn->exec(u"SELECT "_s + keyColumn() + u", * FROM ("_s + (m_leadSql.isEmpty() ? m_sql : m_leadSql)
                             + u") WHERE "_s + keyColumn() + in,
                         QVariantList(m_sqlParams) << ids);
        const QSqlRecord rec = q.record();
        for (const FieldDef &d : std::as_const(m_defs))
            cols << (d.calculated ? -1 : int(rec.indexOf(d.name)));
    } else {
        q = m_conn->exec(u"SELECT rowid, "_s + selectColumns() + u" FROM "_s + Db::quoteIdent(m_table) + u" WHERE rowid"_s
                             + in,
                         ids);
        int c = 1;
        for (const FieldDef &d : std::as_const(m_defs))
            cols << (d.calculated ? -1 : c++);
    }
    while (Db::next(q)) {
        Row row(m_defs.size());
        for (int i = 0; i < m_defs.size(); ++i)
            if (cols.at(i) >= 0)
                row[i] = fromStorage(m_defs.at(i), q.value(cols.at(i)));
        computeCalc(row);
        m_fetched.insert(q.value(0).toLongLong(), row);
    }
}

// ---- a query read part by part ----------------------------------------------------------

QList<QPair<QString, bool>> DataSet::partOrder() const
{
    // Parses the query's own order. For a keyed query the update key is appended unless it is
    // already last, so Name becomes Name, then the key.
    QList<QPair<QString, bool>> keys;
    for (const QString &f : m_queryOrder.split(u';', Qt::SkipEmptyParts))
        keys.append({f.section(u':', 0, 0).trimmed(), f.trimmed().endsWith(u":D"_s, Qt::CaseInsensitive)});
    // The key makes the order unique, so that a part can start right after the row read last.
    if (keyed() && !keys.isEmpty() && keys.last().first.compare(m_updateKey, Qt::CaseInsensitive) != 0)
        keys.append({m_updateKey, false});
    return keys;
}

// The rows after `after` in the order of `keys`. Row values compare as the order sorts: empty
// values first, and last under a descending key. The bound on the first key lets an index on it
// start where the previous part ended.
QString DataSet::afterCondition(const QList<QPair<QString, bool>> &keys, const QVariantList &after,
                                QVariantList *params)
{
    // The bound on the first key only narrows the range: >= for ascending, <= or null for
    // descending, and null alone after a null value of a descending key.
    QStringList parts;
    const QString first = Db::quoteIdent(keys.first().first);
    if (!after.first().isNull()) {
        parts << (keys.first().second ? QString(u"("_s + first + u" <= ? OR "_s + first + u" IS NULL)"_s)
                                      : QString(first + u" >= ?"_s));
        *params << after.first();
    } else if (keys.first().second) {
        parts << first + u" IS NULL"_s;
    }
    bool plain = true;
    for (int i = 0; i < keys.size(); ++i)
        plain = plain && !keys.at(i).second && !after.at(i).isNull();
    // When every key is ascending and no value is null, one row-value comparison, (a, b) > (?, ?),
    // states "after" exactly.
    if (plain) {
        QStringList cols, marks;
        for (const auto &k : keys) {
            cols << Db::quoteIdent(k.first);
            marks << u"?"_s;
        }
        parts << u"("_s + cols.join(u", "_s) + u") > ("_s + marks.join(u", "_s) + u")"_s;
        *params << after;
        return parts.join(u" AND "_s);
    }
    // Otherwise "after" is spelled out key by key: equal on every earlier key (IS, so nulls match)
    // and after on this key. Example: keys (A, B descending) after (1, 5) give (A > 1) OR (A IS 1
    // AND (B < 5 OR B IS NULL)).
    QStringList alternatives;
    for (int i = 0; i < keys.size(); ++i) {
        const QString k = Db::quoteIdent(keys.at(i).first);
        const QVariant &v = after.at(i);
        if (keys.at(i).second && v.isNull())
            continue; // nothing sorts after an empty value of a descending key
        QStringList terms;
        for (int j = 0; j < i; ++j) {
            terms << Db::quoteIdent(keys.at(j).first) + u" IS ?"_s;
            *params << after.at(j);
        }
        // After a null value of an ascending key, any non-null value follows.
        if (v.isNull()) {
            terms << k + u" IS NOT NULL"_s;
        } else {
            terms << (keys.at(i).second ? QString(u"("_s + k + u" < ? OR "_s + k + u" IS NULL)"_s) : QString(k + u" > ?"_s));
            *params << v;
        }
        alternatives << u"("_s + terms.join(u" AND "_s) + u")"_s;
    }
    // With no alternative nothing follows, and 0 selects no rows.
    parts << (alternatives.isEmpty() ? u"0"_s : u"("_s + alternatives.join(u" OR "_s) + u")"_s);
    return parts.join(u" AND "_s);
}

// The order values come first as _k0 and onward, then every query column. params is rebuilt from
// the query's, the filter's and the after-condition's values, and the caller adds the LIMIT.
QString DataSet::partSql(const QList<QPair<QString, bool>> &keys, QVariantList *params) const
{
    QStringList cols, order;
    for (int i = 0; i < keys.size(); ++i) {
        cols << Db::quoteIdent(keys.at(i).first) + u" AS _k"_s + QString::number(i);
        order << Db::quoteIdent(keys.at(i).first) + (keys.at(i).second ? u" DESC"_s : QString());
    }
    cols << u"*"_s;
    *params = m_sqlParams;
    QStringList where;
    if (!m_filter.trimmed().isEmpty()) {
        where << u"("_s + m_filter + u")"_s;
        *params << m_filterParams;
    }
    if (!m_after.isEmpty())
        where << afterCondition(keys, m_after, params);
    QString sql = u"SELECT "_s + cols.join(u", "_s) + u" FROM ("_s + m_sql + u")"_s;
    if (!where.isEmpty())
        sql += u" WHERE "_s + where.join(u" AND "_s);
    if (!order.isEmpty())
        sql += u" ORDER BY "_s + order.join(u", "_s);
    return sql + u" LIMIT ?"_s;
}

// m_countSql serves only unfiltered counts; with a filter, the query itself is counted under it.
int DataSet::countRows()
{
    if (!m_countSql.isEmpty() && m_filter.trimmed().isEmpty())
        return m_conn->scalar(m_countSql, m_sqlParams).toInt();
    return m_conn->scalar(u"SELECT count(*) FROM ("_s + m_sql + u")"_s + whereClause(),
                          QVariantList(m_sqlParams) << m_filterParams)
        .toInt();
}

// The next `count` rows (all for -1) after those read; of a query with an update table, the
// keys, and the values of the rows at positions [keepFrom, keepTo), which a view is about to
// show. A part that ends short ends the list: positions counted beyond it are dropped (another
// PC deleted rows meanwhile); rows past the count (added meanwhile) are appended.
int DataSet::readNext(const QList<QPair<QString, bool>> &keys, int count, int keepFrom, int keepTo)
{
    // A count of -1 makes LIMIT -1, which SQLite reads as no limit.
    QVariantList params;
    const QString sql = partSql(keys, &params);
    QSqlQuery q = m_conn->exec(sql, params << count);
    const QSqlRecord rec = q.record();
    const int nKeys = int(keys.size());
    // The field-to-column map is built once per read. With no fields defined, a query without an
    // update table takes every column after the order values as a Memo field.
    if (m_columnOf.isEmpty()) {
        if (!keyed() && m_defs.isEmpty()) {
            m_autoFields = true;
            for (int i = nKeys; i < rec.count(); ++i) {
                FieldDef d;
                d.name = rec.fieldName(i);
                d.type = FieldType::Memo;
                m_defs.append(d);
            }
        }
        for (const FieldDef &d : std::as_const(m_defs))
            m_columnOf << (d.calculated ? -1 : int(rec.indexOf(d.name)));
    }
    const int keyCol = keyed() ? int(rec.indexOf(m_updateKey)) : -1;
    const int before = int(m_ids.size());
    int n = 0;
    while (Db::next(q)) {
        // Each row fills the next unread position: either a placeholder appended here, or one
        // readFirstPart counted ahead.
        const int pos = m_readTo;
        if (pos == m_ids.size())
            m_ids.append(kUnread);
        qint64 id = qint64(pos) + 1; // a query's row at position p has the id p + 1
        if (keyed())
            id = q.value(keyCol).toLongLong();
        m_ids[pos] = id;
        // A query without an update table keeps every row's values. A keyed query keeps values
        // only for the positions a view is about to show, and leaves the rest to fetchAround.
        if (!keyed() || (pos >= keepFrom && pos < keepTo && !m_local.contains(id))) {
            Row row(m_defs.size());
            for (int i = 0; i < m_defs.size(); ++i)
                if (m_columnOf.at(i) >= 0)
                    row[i] = fromStorage(m_defs.at(i), q.value(m_columnOf.at(i)));
            computeCalc(row);
            (keyed() ? m_fetched : m_local).insert(id, row);
        }
        // The last row's order values become the starting point of the next part.
        if (nKeys > 0) {
            m_after.clear();
            for (int i = 0; i < nKeys; ++i)
                m_after << q.value(i);
        }
        ++m_readTo;
        ++n;
    }
    // A short part ends the list here and ends part-by-part reading, dropping the placeholders
    // counted beyond it.
    if (count < 0 || n < count) {
        m_ids.resize(m_readTo);
        if (m_partial) {
            m_partial = false;
            m_conn->removeBeforeWrite(this);
        }
        if (m_pos >= m_ids.size())
            m_pos = int(m_ids.size()) - 1;
        if (m_state != Inactive && m_ids.size() != before) {
            // Views learn of it once the read that found it is over (it may be one of their own).
            QMetaObject::invokeMethod(this, [this] {
                if (m_state != Inactive)
                    emit rowsChanged();
            }, Qt::QueuedConnection);
        }
    }
    return n;
}

// Forgets everything the previous read left behind, so the next readNext starts from the first
// row.
void DataSet::startReading()
{
    m_conn->removeBeforeWrite(this);
    m_partial = false;
    m_partFailed = false;
    m_unread.clear();
    m_unreadCause.clear();
    m_unreadError.reset();
    m_ids.clear();
    m_columnOf.clear();
    m_after.clear();
    m_readTo = 0;
}

void DataSet::startPartial()
{
    try {
        startReading();
        readFirstPart();
    } catch (const Db::Error &e) {
        if (!readsAroundDamage(e))
            throw;
        readAroundDamage(e);
    }
}

// Reads a first part, then counts the whole result and fills the remaining positions with
// placeholders (kUnread for a keyed query, position ids otherwise), so views know the row count
// before the rows are read. Example: without a filter, a result of 1000 rows reads 256, counts
// 1000 and adds 744 placeholders.
void DataSet::readFirstPart()
{
    const auto keys = partOrder();
    if (keys.isEmpty() || !m_index.trimmed().isEmpty()) {
        // Without an order of its own that makes every row distinct, a query can only be read
        // whole: positions would shift when another PC writes between parts.
        readNext(keys, -1, 0, kChunk);
        return;
    }
    m_partial = true;
    // A filtered query starts with 2048 rows, so a small result is read at once and never counted.
    const int first = m_filter.trimmed().isEmpty() ? kChunk : kFilteredFirst;
    const int n = readNext(keys, first, 0, first);
    // The first part came back short, so it held the whole result.
    if (!m_partial)
        return;
    const int total = countRows();
    // The count found no more rows than were read, so any rows added since are read now, to the
    // end.
    if (total <= n) {
        readNext(keys, -1, n, n + kChunk);
        return;
    }
    m_ids.reserve(total);
    for (int pos = n; pos < total; ++pos)
        m_ids.append(keyed() ? kUnread : qint64(pos) + 1);
    // readRest is registered with the connection to run before its writes, so the remaining rows
    // are read before a write can move them.
    if (!m_reopenedAfterWrites || keyed())
        m_conn->addBeforeWrite(this, [this] { readRest(); });
}

void DataSet::readPartAround(int pos)
{
    // Parts follow one another, each as long as all before it: reading a long result through
    // takes a few passes, not one per chunk. The last part reads to the end.
    int count = qMax(qMax(kChunk, m_readTo), pos + kChunk - m_readTo);
    // A part that would reach the counted end reads to the real end instead, and so picks up rows
    // added since the count.
    if (m_readTo + count >= m_ids.size())
        count = -1;
    try {
        readNext(partOrder(), count, pos - kChunk, pos + kChunk);
    } catch (const Db::Error &e) {
        if (readsAroundDamage(e)) {
            // The rows read so far keep their places: those after them follow in the same order.
            const int before = int(m_ids.size());
            readAroundDamage(e);
            if (m_ids.size() != before)
                QMetaObject::invokeMethod(this, [this] {
                    if (m_state != Inactive)
                        emit rowsChanged();
                }, Qt::QueuedConnection);
            return;
        }
        // Every later part starts after the row that failed: none of them can be read.
        m_partFailed = m_partial;
        throw;
    }
    m_partFailed = false;
}

// Reads every remaining row so each position is known; nothing to do once reading is complete.
void DataSet::readRest()
{
    if (m_partial)
        readNext(partOrder(), -1, 0, 0);
}

// Reads a query again from the start in one pass: in index-field order, key last, for a keyed
// query, or sorted here otherwise. It then returns to the same record by key, or to the same
// position.
void DataSet::readWhole()
{
    checkActive();
    checkBrowse();
    if (m_sql.isEmpty())
        return;
    const bool hadCurrent = m_pos >= 0 && m_pos < m_ids.size();
    const qint64 cur = hadCurrent ? m_ids.at(m_pos) : 0;
    const int oldPos = m_pos;
    QList<QPair<QString, bool>> keys = partOrder();
    if (!m_index.trimmed().isEmpty()) {
        keys.clear();
        for (const QString &f : m_index.split(u';', Qt::SkipEmptyParts))
            keys.append({f.section(u':', 0, 0).trimmed(), f.trimmed().endsWith(u":D"_s, Qt::CaseInsensitive)});
        if (keyed())
            keys.append({m_updateKey, false});
        else
            keys.clear(); // put in order below, as on opening
    }
    startReading();
    m_local.clear();
    m_fetched.clear();
    readNext(keys, -1, 0, std::numeric_limits<int>::max());
    if (!keyed())
        sortLocal();
    int pos = keyed() && hadCurrent ? int(m_ids.indexOf(cur)) : oldPos;
    m_pos = m_ids.isEmpty() ? -1 : qBound(0, pos, int(m_ids.size()) - 1);
    m_bof = m_pos <= 0;
    m_eof = m_ids.isEmpty();
    emit rowsChanged();
    emit afterScroll();
}

// After a write, the row is read back by id so the values the database stored are shown. When the
// query no longer yields that id, the written values stay in m_local instead.
void DataSet::reread(qint64 id, const Row &written)
{
    m_fetched.remove(id);
    m_local.remove(id);
    readRows({id});
    if (!m_fetched.contains(id))
        m_local.insert(id, written);
}

// Looks in m_local, then m_fetched, then reads the chunk around the position. A position past the
// list gives an empty row.
const DataSet::Row &DataSet::rowAt(int pos)
{
    if (m_partial && pos >= m_readTo)
        readPartAround(pos);
    if (pos >= m_ids.size()) {
        m_emptyRow = Row(m_defs.size());
        return m_emptyRow; // another PC deleted rows since they were counted
    }
    qint64 id = m_ids.at(pos);
    auto l = m_local.constFind(id);
    if (l != m_local.constEnd())
        return *l;
    auto f = m_fetched.constFind(id);
    if (f != m_fetched.constEnd())
        return *f;
    fetchAround(pos);
    return *m_fetched.constFind(id);
}

// A position is unreadable when a part read failed and it lies beyond the rows read, or when its
// id was marked and no read has held it since.
bool DataSet::unreadable(int pos) const
{
    if (m_state == Inactive || pos < 0 || pos >= m_ids.size())
        return false;
    if (m_partFailed && m_partial && pos >= m_readTo)
        return true;
    const qint64 id = m_ids.at(pos);
    return m_unread.contains(id) && !m_fetched.contains(id) && !m_local.contains(id);
}

// The current record in Edit reads from the buffer. A record being inserted has no position, so
// positions always read stored rows.
QVariant DataSet::valueAt(int pos, int field)
{
    if (m_state == Inactive || pos < 0 || pos >= m_ids.size() || field < 0 || field >= m_defs.size())
        return {};
    if (m_state == Edit && pos == m_pos)
        return m_buffer.at(field);
    return rowAt(pos).at(field);
}

QVariant DataSet::currentValue(int field)
{
    checkActive();
    if (m_state == Edit || m_state == Insert)
        return m_buffer.at(field);
    if (m_pos < 0 || m_pos >= m_ids.size())
        return {};
    return rowAt(m_pos).at(field);
}

namespace {
// Converts a typed or assigned value to the field's type, and throws, naming the value, when text
// does not convert. Empty text clears number and date fields.
QVariant convertFor(const FieldDef &d, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (d.type) {
    case FieldType::String: {
        QString s = v.typeId() == QMetaType::QDateTime ? displayDateTime(v.toDateTime()) : v.toString();
        // Text longer than the field size is cut: abcdef in a size-4 field stores abcd.
        if (d.size > 0 && s.size() > d.size)
            s.truncate(d.size);
        return s;
    }
    case FieldType::Memo:
        return v.toString();
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            qlonglong n = s.toLongLong(&ok);
            if (!ok)
                throw Db::Error(u"'%1' は有効な整数値ではありません。"_s.arg(s));
            return n;
        }
        if (v.typeId() == QMetaType::Bool)
            return qlonglong(v.toBool() ? 1 : 0);
        return v.toLongLong();
    }
    case FieldType::Float: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            double n = s.toDouble(&ok);
            if (!ok)
                throw Db::Error(u"'%1' は有効な浮動小数点値ではありません。"_s.arg(s));
            return n;
        }
        return v.toDouble();
    }
    case FieldType::DateTime: {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return QVariant();
        QDateTime dt = Db::parseDateTime(v);
        if (!dt.isValid())
            throw Db::Error(u"'%1' は有効な日付ではありません。"_s.arg(v.toString()));
        return dt;
    }
    case FieldType::Boolean:
        return DataSet::fromStorage(d, v);
    }
    return v;
}
} // namespace

QVariant DataSet::toFieldValue(const FieldDef &def, const QVariant &v) { return convertFor(def, v); }

// Marks the field as changed, so an update writes only changed fields; recomputes calculated
// fields on the buffer; and tells views through fieldChanged.
void DataSet::setCurrentValue(int field, const QVariant &v)
{
    checkActive();
    if (m_state != Edit && m_state != Insert)
        throw Db::Error(u"編集中ではないため、値を変更できません。"_s);
    const FieldDef &d = m_defs.at(field);
    m_buffer[field] = convertFor(d, v);
    m_changed[field] = true;
    m_modified = true;
    computeCalc(m_buffer);
    emit fieldChanged(field);
}

// With no current record, edit starts an append instead.
void DataSet::edit()
{
    checkActive();
    if (m_state == Edit || m_state == Insert)
        return;
    if (!isWritable())
        throw Db::Error(u"このデータセットは読み取り専用です。"_s);
    if (m_pos < 0) {
        append();
        return;
    }
    m_buffer = rowAt(m_pos);
    m_changed = QVector<bool>(m_defs.size(), false);
    m_modified = false;
    m_state = Edit;
    emit stateChanged();
}

void DataSet::startNew(bool atEnd)
{
    checkActive();
    checkBrowse();
    if (!isWritable())
        throw Db::Error(u"このデータセットは読み取り専用です。"_s);
    readRest(); // records move from here on: every position must be known
    m_buffer = Row(m_defs.size());
    m_changed = QVector<bool>(m_defs.size(), false);
    m_modified = false;
    // Where the record will go on post: the end for append or an empty list, otherwise the current
    // position.
    m_insertPos = atEnd || m_pos < 0 ? int(m_ids.size()) : m_pos;
    m_state = Insert;
    computeCalc(m_buffer);
    emit stateChanged();
    // onNewRecord runs in Insert state, so it can set default values, and those mark the record as
    // modified.
    if (onNewRecord)
        onNewRecord(*this);
    emit afterScroll();
}

void DataSet::append() { startNew(true); }
void DataSet::insert() { startNew(false); }

void DataSet::cancel()
{
    if (m_state != Edit && m_state != Insert)
        return;
    m_state = Browse;
    m_buffer.clear();
    m_modified = false;
    emit stateChanged();
    emit afterScroll();
}

QString DataSet::writeTarget() const { return Db::quoteIdent(keyed() ? m_updateTable : m_table); }

QString DataSet::keyColumn() const { return keyed() ? Db::quoteIdent(m_updateKey) : u"rowid"_s; }

// Calculated fields are never written. Read-only fields are skipped only for a keyed query.
bool DataSet::writes(const FieldDef &d) const { return !d.calculated && !(keyed() && d.readOnly); }

// Only non-null values are listed, so omitted columns take their defaults, and with none at all
// DEFAULT VALUES is used. The new rowid comes back through newId and, for a keyed query, into the
// key field.
void DataSet::writeInsert(Row &row, qint64 *newId)
{
    QStringList cols, marks;
    QVariantList vals;
    for (int i = 0; i < m_defs.size(); ++i) {
        const FieldDef &d = m_defs.at(i);
        if (!writes(d) || row.at(i).isNull())
            continue;
        cols << Db::quoteIdent(d.name);
        marks << u"?"_s;
        vals << row.at(i);
    }
    const QString sql = cols.isEmpty()
        ? QString(u"INSERT INTO "_s + writeTarget() + u" DEFAULT VALUES"_s)
        : QString(u"INSERT INTO "_s + writeTarget() + u" ("_s + cols.join(u", "_s) + u") VALUES ("_s
            + marks.join(u", "_s) + u")"_s);
    QSqlQuery q;
    try {
        q = m_conn->exec(sql, vals);
    } catch (Db::Error &e) {
        nameRefusedField(e, row);
        throw;
    }
    *newId = q.lastInsertId().toLongLong();
    if (const int k = keyed() ? findField(m_updateKey) : -1; k >= 0)
        row[k] = *newId;
}

// Writes only changed fields and returns the rowid given by RETURNING. When nothing is written, or
// no row matched, the id passed in comes back.
qint64 DataSet::writeUpdate(qint64 id, const Row &row, const QVector<bool> &changed)
{
    QStringList sets;
    QVariantList vals;
    for (int i = 0; i < m_defs.size(); ++i) {
        if (!changed.value(i) || !writes(m_defs.at(i)))
            continue;
        sets << Db::quoteIdent(m_defs.at(i).name) + u" = ?"_s;
        vals << row.at(i);
    }
    if (sets.isEmpty())
        return id;
    vals << id;
    QVariant now;
    try {
        now = m_conn->scalar(u"UPDATE "_s + writeTarget() + u" SET "_s + sets.join(u", "_s) + u" WHERE "_s
                                 + keyColumn() + u" = ? RETURNING rowid"_s,
                             vals);
    } catch (Db::Error &e) {
        nameRefusedField(e, row);
        throw;
    }
    return now.isValid() ? now.toLongLong() : id;
}

// Fields of ours that the constraint message names are labelled on the error; the value is added
// only when exactly one field is named.
void DataSet::nameRefusedField(Db::Error &e, const Row &row) const
{
    // The message names the columns as "Table.Column"; a trigger's write to another table
    // names none of ours.
    const QString table = keyed() ? m_updateTable : m_table;
    QStringList labels;
    QString value;
    for (const QString &column : Db::constraintColumns(e.message())) {
        const int f = column.section(u'.', 0, 0).compare(table, Qt::CaseInsensitive) == 0
            ? findField(column.section(u'.', 1))
            : -1;
        if (f < 0)
            continue;
        const FieldDef &d = m_defs.at(f);
        labels << (d.label.isEmpty() ? d.name : d.label);
        value = displayText(d, row.value(f));
    }
    if (!labels.isEmpty())
        e.setField(labels.join(u'・'), labels.size() == 1 ? value : QString());
}

void DataSet::writeDelete(qint64 id)
{
    m_conn->exec(u"DELETE FROM "_s + writeTarget() + u" WHERE "_s + keyColumn() + u" = ?"_s, {id});
}

// The steps run in order: updaters hand over typed values, beforePost may check or change the
// record, all remaining rows are read so positions are final, required fields are checked, and
// only then is the record written or queued.
void DataSet::post()
{
    checkActive();
    if (m_state != Edit && m_state != Insert)
        return;
    updateRecord();
    if (beforePost)
        beforePost(*this);
    readRest();
    for (int i = 0; i < m_defs.size(); ++i) {
        const FieldDef &d = m_defs.at(i);
        // A required field that is still null stops the post, and the record stays in its state.
        if (d.required && !d.calculated && m_buffer.at(i).isNull())
            throw Db::Error(u"フィールド '%1' には値が必要です。"_s.arg(d.name));
    }
    if (m_state == Edit) {
        qint64 id = m_ids.at(m_pos);
        if (m_modified) {
            if (m_cached) {
                bool merged = false;
                // A further edit of a record already queued merges its changed flags into the
                // queued entry, so one update writes both edits.
                for (Pending &p : m_pending)
                    if (p.id == id && p.kind != Pending::Delete) {
                        for (int i = 0; i < m_changed.size(); ++i)
                            p.changed[i] = p.changed[i] || m_changed[i];
                        merged = true;
                    }
                if (!merged)
                    m_pending.push_back({Pending::Update, id, m_changed});
                m_local.insert(id, m_buffer);
            } else {
                const qint64 now = writeUpdate(id, m_buffer, m_changed);
                // The cached row is dropped so the next read shows what was written, under the
                // rowid the update returned.
                m_fetched.remove(id);
                m_ids[m_pos] = now;
                if (keyed())
                    reread(now, m_buffer);
            }
        }
        m_state = Browse;
        m_buffer.clear();
        m_modified = false;
        emit stateChanged();
        emit rowChanged(m_pos);
    } else {
        qint64 id;
        if (m_cached) {
            // Cached inserts get temporary ids from m_nextTempId and stay in m_local until
            // applyUpdates writes them.
            id = m_nextTempId++;
            m_local.insert(id, m_buffer);
            m_pending.push_back({Pending::Insert, id, QVector<bool>(m_defs.size(), true)});
        } else {
            writeInsert(m_buffer, &id);
            if (keyed())
                reread(id, m_buffer);
        }
        // The new record takes its insert position, clamped to the list, and becomes current.
        int pos = qBound(0, m_insertPos, int(m_ids.size()));
        m_ids.insert(pos, id);
        m_state = Browse;
        m_buffer.clear();
        m_modified = false;
        m_pos = pos;
        m_eof = m_bof = false;
        emit stateChanged();
        emit rowsChanged();
    }
    if (afterPost)
        afterPost(*this);
    emit afterScroll();
}

// Deleting during Insert only drops the new record. During Edit, the edit is dropped before the
// delete.
void DataSet::deleteRecord()
{
    checkActive();
    if (m_state == Insert) {
        cancel();
        return;
    }
    if (m_state == Edit)
        cancel();
    if (m_pos < 0 || m_pos >= m_ids.size())
        throw Db::Error(u"削除するレコードがありません。"_s);
    if (!isWritable())
        throw Db::Error(u"このデータセットは読み取り専用です。"_s);
    if (beforeDelete)
        beforeDelete(*this);
    readRest();
    qint64 id = m_ids.at(m_pos);
    if (m_cached) {
        bool wasInsert = false;
        // With cached updates, every queued entry of the record goes. A record inserted only in
        // the cache simply vanishes; otherwise a delete is queued.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->id == id) {
                wasInsert = wasInsert || it->kind == Pending::Insert;
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        if (!wasInsert)
            m_pending.push_back({Pending::Delete, id, {}});
        m_local.remove(id);
    } else {
        writeDelete(id);
        m_fetched.remove(id);
        m_local.remove(id);
    }
    m_ids.removeAt(m_pos);
    if (m_pos >= m_ids.size())
        m_pos = int(m_ids.size()) - 1;
    m_eof = m_ids.isEmpty();
    m_bof = m_pos <= 0;
    emit rowsChanged();
    emit afterScroll();
}

void DataSet::setCachedUpdates(bool on)
{
    if (on == m_cached)
        return;
    if (!on && !m_pending.empty())
        cancelUpdates();
    m_cached = on;
}

// Writes the queue in order inside one transaction. newIds maps temporary and changed ids to real
// ones, so later updates and deletes reach rows written earlier, and after the commit m_ids takes
// the real ids.
void DataSet::applyUpdates()
{
    checkActive();
    checkBrowse();
    if (m_pending.empty())
        return;
    QHash<qint64, qint64> newIds;
    {
        Db::Transaction tr(*m_conn);
        for (const Pending &p : m_pending) {
            switch (p.kind) {
            case Pending::Insert: {
                Row row = m_local.value(p.id);
                qint64 nid = 0;
                writeInsert(row, &nid);
                newIds.insert(p.id, nid);
                break;
            }
            case Pending::Update: {
                const qint64 id = newIds.value(p.id, p.id);
                const qint64 now = writeUpdate(id, m_local.value(p.id), p.changed);
                if (now != id)
                    newIds.insert(p.id, now);
                break;
            }
            case Pending::Delete:
                writeDelete(newIds.value(p.id, p.id));
                break;
            }
        }
        tr.commit();
    }
    // Ids that no write changed stay as they are.
    for (qint64 &id : m_ids) {
        auto it = newIds.constFind(id);
        if (it != newIds.constEnd())
            id = *it;
    }
    m_pending.clear();
    m_local.clear();
    m_fetched.clear();
    emit rowsChanged();
    emit afterScroll();
}

// Drops the record being edited and every queued change, then, on an open data set, reloads the
// ids from the database and clamps the position.
void DataSet::cancelUpdates()
{
    if (m_pending.empty())
        return;
    cancel();
    m_pending.clear();
    m_local.clear();
    bool wasOpen = isActive();
    if (wasOpen) {
        loadIds();
        m_pos = m_ids.isEmpty() ? -1 : qMin(qMax(m_pos, 0), int(m_ids.size()) - 1);
        m_eof = m_ids.isEmpty();
        emit rowsChanged();
        emit afterScroll();
    }
}

// A table with nothing held locally is searched by SQL, and the first match in index order that is
// in the list becomes current. Otherwise every position is compared in turn, which reads rows as
// it goes.
bool DataSet::locate(const QString &fieldName, const QVariant &value)
{
    checkActive();
    checkBrowse();
    int f = findField(fieldName);
    if (f < 0)
        throw Db::Error(u"%1: フィールド '%2' が見つかりません。"_s.arg(m_table, fieldName));
    const FieldDef &d = m_defs.at(f);
    QVariant want = convertFor(d, value);
    if (m_sql.isEmpty() && m_local.isEmpty() && !d.calculated) {
        QString where = m_filter.trimmed().isEmpty() ? QString() : u"("_s + m_filter + u") AND "_s;
        QVariantList params = m_filterParams;
        QString sql = u"SELECT rowid FROM "_s + Db::quoteIdent(m_table) + u" WHERE "_s + where;
        if (want.isNull()) {
            sql += Db::quoteIdent(d.name) + u" IS NULL"_s;
        } else {
            sql += Db::quoteIdent(d.name) + u" = ?"_s;
            params << Db::toDb(want);
        }
        QSqlQuery q = m_conn->exec(sql + orderClause(), params);
        while (Db::next(q)) {
            int pos = int(m_ids.indexOf(q.value(0).toLongLong()));
            if (pos >= 0) {
                m_bof = m_eof = false;
                moveTo(pos);
                return true;
            }
        }
        return false;
    }
    for (int pos = 0; pos < m_ids.size(); ++pos) {
        // The value sought was converted to the field's type first, so the text 3 finds the
        // integer 3.
        if (valueAt(pos, f) == want) {
            m_bof = m_eof = false;
            moveTo(pos);
            return true;
        }
    }
    return false;
}
