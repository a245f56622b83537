#pragma once
// A record set over one table (or one query) with a current record, fetched lazily.
//
// Opening a table reads only the row ids in their order; rows are fetched in chunks when
// the current record or a view needs them, so a table of a million rows opens quickly
// and holds a few megabytes. A query with an order of its own (setQueryOrder) reads its first
// chunk and its count on opening, and the rest as it is needed, each part after the last row
// read; before anything writes on its connection it reads what is left, so that a pass writing
// as it reads sees every row. Other queries are read whole on opening.
// Edits, inserts and deletes write at once, or, with cached updates, are kept until
// applyUpdates writes them all in one transaction.
#include "platform/Db.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QVariant>
#include <QVector>
#include <functional>
#include <limits>
#include <list>
#include <optional>

enum class FieldType { String, Memo, Integer, SmallInt, Float, DateTime, Boolean, AutoInc };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 20; // characters of a String field
    QString label; // display label; the name when empty
    bool required = false;
    bool key = false;
    bool calculated = false;
    bool readOnly = false;
    bool visible = true; // shown in grids and written by the CSV export of a query
};

class DataSet;

// One field of the current record of a data set.
class Field
{
public:
    Field(DataSet *ds, int index) : m_ds(ds), m_index(index) {}
    int index() const { return m_index; }
    const FieldDef &def() const;
    QString fieldName() const { return def().name; }
    QString displayLabel() const;
    int size() const { return def().size; }
    FieldType type() const { return def().type; }

    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    qint64 asLargeInt() const { return value().toLongLong(); }
    int asInteger() const { return value().toInt(); }
    double asFloat() const { return value().toDouble(); }
    QDateTime asDateTime() const { return value().toDateTime(); }
    bool asBoolean() const { return value().toBool(); }
    // The text a bound control shows.
    QString displayText() const;

    void setValue(const QVariant &v);
    void setAsString(const QString &s);
    void clear() { setValue(QVariant()); }

private:
    DataSet *m_ds;
    int m_index;
};

// The values of one record, as a calculated-field callback sees them.
class Record
{
public:
    Record(const DataSet *ds, QVector<QVariant> *values) : m_ds(ds), m_values(values) {}
    QVariant value(const QString &field) const;
    void setValue(const QString &field, const QVariant &v);

private:
    const DataSet *m_ds;
    QVector<QVariant> *m_values;
};

class DataSet : public QObject
{
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    using CalcFn = std::function<void(Record &)>;
    using Hook = std::function<void(DataSet &)>;

    DataSet(Db::Connection *connection, const QString &tableName, QObject *parent = nullptr);
    ~DataSet() override;

    Db::Connection *connection() const { return m_conn; }
    QString tableName() const { return m_table; }
    void setTableName(const QString &table);
    // A read-only record set over a query instead of a table. Persistent fields are kept and
    // filled from the query's columns of the same names (the first of equal names).
    void setSql(const QString &sql, const QVariantList &params = {});
    // A statement with the query's parameters that counts its rows faster than counting the
    // query itself does (fewer joins); used while no filter is set. Cleared by setSql.
    void setCountSql(const QString &sql) { m_countSql = sql; }
    // The order of the query's rows as its result columns, "A;B:D" as in setIndexFieldNames;
    // the query's text then has no ORDER BY. Its rows are read part by part, each part after
    // the last row read by these columns, so rows another PC adds or deletes meanwhile move no
    // row read. With an update table its key is the last column; otherwise the columns must
    // make every row distinct. A query without one is read whole on opening. Cleared by setSql.
    void setQueryOrder(const QString &columns) { m_queryOrder = columns; }
    QString queryOrder() const { return m_queryOrder; }
    // Reads every row of a query again in one statement, values included, so that a pass over
    // all of them (a printout, an export) sees the file as it stood at one moment.
    void readWhole();
    // For a screen that reopens its query after every write it makes while the query is open:
    // a write on the connection then does not first read the rows not yet read.
    void setReopenedAfterWrites(bool on) { m_reopenedAfterWrites = on; }
    QString sql() const { return m_sql; }
    QVariantList sqlParams() const { return m_sqlParams; }
    // A query whose records are rows of one table, which the query selects with that table's
    // INTEGER PRIMARY KEY as keyField: edits, inserts and deletes write to that table, and rows
    // are read as they are needed, like a table's, under its filter and order of the query's
    // columns. Fields marked read-only, such as those the query takes from other tables, are
    // shown but not written. Set the fields after setSql.
    void setUpdateTable(const QString &table, const QString &keyField);
    QString updateTable() const { return m_updateTable; }
    // False for a query without an update table, whose records are only read.
    bool isWritable() const { return m_sql.isEmpty() || keyed(); }

    // Persistent fields; without them the data set takes every column of the table.
    int addField(const FieldDef &def);
    int addField(const QString &name, FieldType type, int size = 20, const QString &label = {});
    void setFieldDefs(const QVector<FieldDef> &defs);
    const QVector<FieldDef> &fieldDefs() const { return m_defs; }
    int fieldCount() const { return int(m_defs.size()); }
    int findField(const QString &name) const;
    Field fieldByName(const QString &name);
    Field field(int index) { return Field(this, index); }
    QVariant value(const QString &name) { return fieldByName(name).value(); }
    void setValue(const QString &name, const QVariant &v) { fieldByName(name).setValue(v); }

    // Order of the records, "A;B" (ascending); "A:D" orders by A descending. A query's rows are
    // all read and put in that order when it is opened (none: the order the query returns).
    void setIndexFieldNames(const QString &fields);
    QString indexFieldNames() const { return m_index; }
    // A filter as an SQL condition with bound values; empty for none. Takes effect at open/refresh.
    // A query's rows are narrowed by it as rows of the query's result (its column names).
    void setFilter(const QString &where, const QVariantList &params = {});
    QString filter() const { return m_filter; }
    QVariantList filterParams() const { return m_filterParams; }
    // " WHERE (filter)" (empty without a filter) and " ORDER BY index fields, rowid" of a table,
    // for passes that read its rows straight from SQLite.
    QString whereClause() const;
    QString orderClause() const;

    void setCalcFields(CalcFn fn) { m_calc = std::move(fn); }
    const CalcFn &calcFields() const { return m_calc; }
    Hook onNewRecord;  // after a new record is started, before the user fills it
    Hook beforePost;   // may throw to refuse the post
    Hook afterPost;
    Hook beforeDelete; // may throw to refuse the delete

    // Bound controls hand over what the user typed but has not yet left: post() and every
    // move out of Edit/Insert run these first. An updater may throw to stop the post.
    void addUpdater(const QObject *owner, std::function<void()> fn);
    void removeUpdaters(const QObject *owner);
    void updateRecord();

    void setCachedUpdates(bool on);
    bool cachedUpdates() const { return m_cached; }
    int pendingUpdates() const { return int(m_pending.size()); }
    // Writes the kept changes in one transaction; on failure nothing is written and the
    // changes stay kept and Db::Error is thrown.
    void applyUpdates();
    void cancelUpdates();

    void open();
    void close();
    bool isActive() const { return m_state != Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    // Reads the rows again, keeping the current record where it still exists.
    void refresh();
    State state() const { return m_state; }

    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return m_pos; } // 0-based; -1 when empty
    // Where the record being inserted will stand once posted; -1 when not inserting.
    int insertPos() const { return m_state == Insert ? m_insertPos : -1; }
    void setRecNo(int pos);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool locate(const QString &field, const QVariant &value);
    // Values of any record by position, for views; does not move the current record.
    QVariant valueAt(int pos, int field);
    // A record whose read failed (a damaged record, a failing disk), or that the failed statement
    // was to read after it, and that has not been read since. A view shows it as such rather than
    // read it again; asked for its values, the data set reads it again.
    bool unreadable(int pos) const;
    // Why rows were not read when the records were last listed: a table with a damaged page lists
    // the rows it can read and those its indexes name on the damaged pages, the latter unreadable.
    // Empty when every row was read.
    QString unreadableCause() const { return m_unreadCause; }
    // The table whose rows lead a query (each row of the query stems from one of its rows) and
    // the query's column holding that row's rowid; a query with an update table is led by that
    // table through its key, and names no other here. A read of the query that meets a damaged page then reads it again over
    // stretches of the leading table's rows, and row by row where a stretch fails, so that every
    // row that can be read is listed and those that cannot are listed as unreadable. `order` is
    // the order of the rows, "A;B:D" as in setIndexFieldNames, for a query that orders them in its
    // own text (a query order or index fields otherwise); `sql` reads the same rows, with the same
    // parameters, led by that table, for a query that reads them another way. Cleared by setSql.
    void setLeadingTable(const QString &table, const QString &rowidColumn, const QString &order = {},
                         const QString &sql = {});

    void edit();
    void append();
    void insert();
    void post();
    void cancel();
    void deleteRecord();
    // True when a value of the current record was changed since edit/append.
    bool modified() const { return m_modified; }

    // A value as read from SQLite converted to the field's type.
    static QVariant fromStorage(const FieldDef &def, const QVariant &v);
    // A value as setValue stores it in a field of this kind; throws Db::Error when the field refuses it.
    static QVariant toFieldValue(const FieldDef &def, const QVariant &v);
    // The text a value of the field shows (as Field::asString).
    static QString displayText(const FieldDef &def, const QVariant &v);
    static FieldType typeFromDeclared(const QString &declared, int *size);

signals:
    void stateChanged();
    void afterScroll();        // the current record moved or was reread
    void fieldChanged(int field);
    void rowsChanged();        // records added, removed or reordered
    void rowChanged(int pos);  // one record's values changed

private:
    friend class Field;
    friend class Record;
    using Row = QVector<QVariant>;

    void checkActive() const;
    void checkBrowse();
    QString selectColumns() const;
    void loadIds();
    // The rows of a table whose walk in the order failed on damaged pages: those before and after
    // the damage, by rowid, and the ones the table's indexes name on the damaged pages.
    void loadIdsAroundDamage();
    qint64 nextReadableRowid(const QString &select, const QVariantList &params, qint64 failedAfter);
    // The rows that the first of the table's indexes that can be read names within the rowid ranges.
    QVector<qint64> namedByIndexes(const QString &table, const QVector<QPair<qint64, qint64>> &ranges);
    // A query led by a table: whether a damaged page met by its read may be stepped over, and the
    // read that steps over it (the rows read, those that failed listed as unreadable).
    bool readsAroundDamage(const Db::Error &e) const;
    void readAroundDamage(const Db::Error &cause);
    bool orderedByRowid();
    void sortLocal();
    const Row &rowAt(int pos);
    void fetchAround(int pos);
    void computeCalc(Row &row) const;
    void dropCache();
    void moveTo(int pos);
    void startNew(bool atEnd);
    QVariant currentValue(int field);
    void setCurrentValue(int field, const QVariant &v);
    void writeInsert(Row &row, qint64 *newId);
    // Returns the row's id afterwards: a changed INTEGER PRIMARY KEY is the rowid itself.
    qint64 writeUpdate(qint64 id, const Row &row, const QVector<bool> &changed);
    void writeDelete(qint64 id);
    // A value the file refused: the error names the field, as the screen labels it.
    void nameRefusedField(Db::Error &e, const Row &row) const;
    // A query with an update table: its records are identified by their key, not held whole.
    bool keyed() const { return !m_sql.isEmpty() && !m_updateTable.isEmpty(); }
    QString writeTarget() const;
    QString keyColumn() const;
    bool writes(const FieldDef &d) const;
    void readRows(const QVariantList &ids);
    // A query read part by part, each part after the last row read in the query's order.
    QList<QPair<QString, bool>> partOrder() const;
    static QString afterCondition(const QList<QPair<QString, bool>> &keys, const QVariantList &after,
                                  QVariantList *params);
    QString partSql(const QList<QPair<QString, bool>> &keys, QVariantList *params) const;
    int countRows();
    int readNext(const QList<QPair<QString, bool>> &keys, int count, int keepFrom, int keepTo);
    void readPartAround(int pos);
    void startReading();
    void startPartial();
    void readFirstPart();
    // Reads every row (or key) not yet read; the positions stay as they are.
    void readRest();
    // Reads a written record again through the query; one the query no longer selects keeps
    // the values written.
    void reread(qint64 id, const Row &written);

    Db::Connection *m_conn;
    QString m_table;
    QString m_sql;
    QVariantList m_sqlParams;
    QString m_countSql;
    QString m_queryOrder;
    QVariantList m_after;           // the order's values of the last row read
    Row m_emptyRow;
    bool m_reopenedAfterWrites = false;
    QString m_updateTable;
    QString m_updateKey;
    QVector<FieldDef> m_defs;
    bool m_autoFields = false;
    QString m_index;
    QString m_filter;
    QVariantList m_filterParams;
    CalcFn m_calc;
    QList<QPair<const QObject *, std::function<void()>>> m_updaters;

    State m_state = Inactive;
    QVector<qint64> m_ids;          // row ids in order (isTempId: inserted, not yet applied;
                                    // kUnread: a key of a query not yet read)
    bool m_partial = false;         // a query with rows (keys) not yet read
    int m_readTo = 0;               // positions before it are read
    QVector<int> m_columnOf;        // a query's column of each field, -1 for none
    QHash<qint64, Row> m_fetched;   // rows read from the table, bounded
    QHash<qint64, Row> m_local;     // rows of a query, rows changed in the cache, or written rows a
                                    // keyed query no longer selects
    QSet<qint64> m_unread;          // rows whose read failed
    QString m_unreadCause;          // why rows were listed unread, in the words of the error box
    std::optional<Db::Error> m_unreadError; // the failure, told again when such a row of a query is asked for
    QString m_leadTable;            // see setLeadingTable
    QString m_leadColumn;
    QString m_leadOrder;
    QString m_leadSql;
    bool m_partFailed = false;      // a query read in parts: the read of the next part failed
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;

    Row m_buffer;                   // the record being edited or inserted
    QVector<bool> m_changed;
    bool m_modified = false;
    int m_insertPos = -1;

    bool m_cached = false;
    struct Pending
    {
        enum Kind { Insert, Update, Delete } kind;
        qint64 id;
        QVector<bool> changed;
    };
    std::list<Pending> m_pending;
    // Rows kept in the cache get ids from the very bottom of the range, which SQLite never
    // hands out in practice; real row ids may be negative or 0.
    static constexpr qint64 kFirstTempId = std::numeric_limits<qint64>::min();
    static bool isTempId(qint64 id) { return id < kFirstTempId + (qint64(1) << 40); }
    qint64 m_nextTempId = kFirstTempId;
    static constexpr qint64 kUnread = std::numeric_limits<qint64>::max();
};
