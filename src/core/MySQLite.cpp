#include "core/MySQLite.h"

#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace MySQLite {

namespace {

const QString kOverwrite = u"同名のファイルがあります。上書をしてもよいですか？"_s;
const QString kNotWritten = u"CSVファイルを書き出せませんでした。"_s;
const QString kNotRead = u"CSVファイルを読み込めませんでした。\r\n%1"_s;
const QString kUndone = u"CSVファイルを読み込めませんでした。\r\n%1\r\n表の内容は読込前のままです。"_s;
const QString kRowUndone = u"%1行目のデータを登録できませんでした。\r\n%2\r\n"
                           "読込を取り消しました。表の内容は読込前のままです。"_s;
const QString kRowsRefused = u"登録できなかったデータが%1件ありました。\r\nファイルの行：%2"_s;
const QString kValueRefused = u"処理は継続しますが、読込ファイルを確認してください。"_s;
const QString kBadLine = u"正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。"_s;
const QString kBadLineList = u"問題が考えられるところの図書番号：\n\r"_s;
const QString kInfo = u"情報"_s;
// The class of the errors our data layer raises, shown in the box of a refused value.
const QString kErrorClass = u"Db::Error"_s;

constexpr qsizetype kFlushChars = 1 << 16;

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

void appendValue(QString &out, const FieldDef &def, const QString &text)
{
    if (isNumber(def.type))
        out += text;
    else
        appendQuoted(out, text);
}

QString labelOf(const FieldDef &d) { return d.label.isEmpty() ? d.name : d.label; }

// Writes lines to a file that replaces the target only when everything was written.
class CsvWriter
{
public:
    CsvWriter(const QString &file, bool utf8) : m_file(file), m_utf8(utf8) {}

    void open()
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw Db::Error(m_file.errorString() + u": "_s + m_file.fileName());
        if (m_utf8)
            put("\xEF\xBB\xBF");
    }
    void line(const QString &l)
    {
        m_buf += l;
        m_buf += u"\r\n"_s;
        if (m_buf.size() >= kFlushChars)
            flush();
    }
    void commit()
    {
        flush();
        if (!m_file.commit())
            throw Db::Error(m_file.errorString() + u": "_s + m_file.fileName());
    }

private:
    void flush()
    {
        if (m_buf.isEmpty())
            return;
        put(m_utf8 ? m_buf.toUtf8() : Text::encodeCp932(m_buf));
        m_buf.clear();
    }
    void put(const QByteArray &b)
    {
        if (m_file.write(b) != b.size())
            throw Db::Error(m_file.errorString() + u": "_s + m_file.fileName());
    }

    QSaveFile m_file;
    bool m_utf8;
    QString m_buf;
};

bool mayWrite(const QString &file)
{
    return !QFileInfo::exists(file) || Dialogs::instance().confirm(nullptr, kOverwrite);
}

void showWriteError(const Db::Error &e, const QString &line)
{
    QString text = kNotWritten + u"\r\n"_s + e.message();
    if (!line.isEmpty())
        text += u"\r\n"_s + line;
    Dialogs::instance().error(nullptr, text);
}

bool exportTable(DataSet &ds, const QString &file, bool utf8)
{
    if (!mayWrite(file))
        return false;
    QString line;
    try {
        CsvWriter w(file, utf8);
        w.open();
        ds.close();
        ds.open();
        const QVector<FieldDef> &defs = ds.fieldDefs();
        for (int i = 0; i < defs.size(); ++i) {
            if (i)
                line += u',';
            appendQuoted(line, labelOf(defs.at(i)));
        }
        w.line(line);
        for (ds.first(); !ds.eof(); ds.next()) {
            line.clear();
            for (int i = 0; i < defs.size(); ++i) {
                if (i)
                    line += u',';
                appendValue(line, defs.at(i), ds.field(i).asString());
            }
            w.line(line);
        }
        ds.close();
        w.commit();
        return true;
    } catch (const Db::Error &e) {
        ds.close();
        showWriteError(e, line);
        return false;
    }
}

// The declared type of a result column ("" for an expression).
QString declaredType(const QSqlQuery &q, int column)
{
    const QVariant h = q.result()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return {};
    sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
    const char *t = stmt ? sqlite3_column_decltype(stmt, column) : nullptr;
    return t ? QString::fromUtf8(t) : QString();
}

// ---- import ------------------------------------------------------------------------------

// Writes the lines of a file into one table by prepared statements.
class TableWriter
{
public:
    TableWriter(DataSet &ds, int mode, bool visibleOnly) : m_ds(ds), m_c(*ds.connection()), m_mode(mode)
    {
        if (!ds.sql().isEmpty())
            throw Db::Error(u"このデータセットは読み取り専用です。"_s);
        ds.open();
        const QVector<FieldDef> &defs = ds.fieldDefs();
        for (int i = 0; i < defs.size(); ++i) {
            if (visibleOnly && !defs.at(i).visible)
                continue;
            const FieldDef &d = defs.at(i);
            // A first auto-increment field numbers the rows itself: the line's first value is ignored.
            bool writable = !d.calculated && !d.readOnly && !(i == 0 && d.type == FieldType::AutoInc);
            m_slots << (writable ? i : -1);
        }
        if (mode > 0)
            prepareFind();
    }

    const QVector<FieldDef> &defs() const { return m_ds.fieldDefs(); }
    int slotCount() const { return int(m_slots.size()); }
    int fieldAt(int pos) const { return m_slots.value(pos, -1); }

    void deleteAll() { m_c.exec(u"DELETE FROM "_s + Db::quoteIdent(m_ds.tableName())); }

    enum Outcome { Added, Updated, Passed };

    // values: the line's values already converted for their fields (positions as in the file).
    Outcome write(const QStringList &raw, const QVector<QVariant> &values)
    {
        qint64 rowid = 0;
        if (m_mode > 0) {
            QVariantList params = m_ds.filterParams();
            for (int k = 0; k < m_keys.size(); ++k)
                params << keyValue(m_keys.at(k), raw.value(k));
            Db::execPrepared(m_find, params);
            if (m_find.next())
                rowid = m_find.value(0).toLongLong();
            m_find.finish();
            if (!rowid && !m_ds.filter().trimmed().isEmpty())
                return Passed;
        }
        const int n = int(qMin(values.size(), m_slots.size()));
        checkRequired(values, n, rowid == 0);
        QVariantList params;
        for (int k = 0; k < n; ++k)
            if (m_slots.at(k) >= 0)
                params << values.at(k);
        if (rowid) {
            if (params.isEmpty())
                return Updated;
            params << rowid;
            Db::execPrepared(statement(m_updates, n, true), params);
            return Updated;
        }
        Db::execPrepared(statement(m_inserts, n, false), params);
        return Added;
    }

private:
    void prepareFind()
    {
        const QStringList index = m_ds.indexFieldNames().split(u';', Qt::SkipEmptyParts);
        for (int k = 0; k < m_mode; ++k) {
            int f = k < index.size() ? m_ds.findField(index.at(k).trimmed()) : fieldAt(k);
            if (f < 0)
                throw Db::Error(u"%1: 検索するキーの項目がありません。"_s.arg(m_ds.tableName()));
            m_keys << f;
        }
        QStringList conds;
        for (int f : std::as_const(m_keys))
            conds << Db::quoteIdent(defs().at(f).name) + u" IS ?"_s;
        QString where = conds.join(u" AND "_s);
        if (!m_ds.filter().trimmed().isEmpty())
            where = u"("_s + m_ds.filter() + u") AND "_s + where;
        m_find = m_c.prepare(u"SELECT rowid FROM "_s + Db::quoteIdent(m_ds.tableName()) + u" WHERE "_s + where
                             + u" LIMIT 1"_s);
    }

    QVariant keyValue(int field, const QString &text) const
    {
        try {
            return Db::toDb(DataSet::toFieldValue(defs().at(field), text));
        } catch (const Db::Error &) {
            return text; // matches nothing; the row is added and its value refused there
        }
    }

    void checkRequired(const QVector<QVariant> &values, int n, bool inserting) const
    {
        for (int k = 0; k < n; ++k) {
            int f = m_slots.at(k);
            if (f >= 0 && defs().at(f).required && values.at(k).isNull())
                throw Db::Error(u"フィールド '%1' には値が必要です。"_s.arg(defs().at(f).name));
        }
        if (!inserting)
            return;
        auto it = m_unassignedRequired.constFind(n);
        if (it == m_unassignedRequired.constEnd()) {
            QString name;
            for (int f = 0; f < defs().size() && name.isEmpty(); ++f) {
                const FieldDef &d = defs().at(f);
                if (d.required && !d.calculated && d.type != FieldType::AutoInc && !m_slots.mid(0, n).contains(f))
                    name = d.name;
            }
            it = m_unassignedRequired.insert(n, name);
        }
        if (!it->isEmpty())
            throw Db::Error(u"フィールド '%1' には値が必要です。"_s.arg(*it));
    }

    QSqlQuery &statement(QHash<int, QSqlQuery> &cache, int n, bool update)
    {
        auto it = cache.find(n);
        if (it != cache.end())
            return *it;
        QStringList cols, marks;
        for (int k = 0; k < n; ++k) {
            int f = m_slots.at(k);
            if (f < 0)
                continue;
            const QString col = Db::quoteIdent(defs().at(f).name);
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
        return *cache.insert(n, m_c.prepare(sql));
    }

    DataSet &m_ds;
    Db::Connection &m_c;
    int m_mode;
    QVector<int> m_slots; // file position → field (-1: the value is ignored)
    QVector<int> m_keys;
    QSqlQuery m_find;
    QHash<int, QSqlQuery> m_inserts;
    QHash<int, QSqlQuery> m_updates;
    mutable QHash<int, QString> m_unassignedRequired; // by number of values: a required field they leave empty
};

// Converts a line's values for their fields; onRefused decides what a refused value becomes.
template <typename OnRefused>
QVector<QVariant> convertLine(const TableWriter &w, const QStringList &values, OnRefused onRefused)
{
    const int n = int(qMin(values.size(), qsizetype(w.slotCount())));
    QVector<QVariant> out(n);
    for (int k = 0; k < n; ++k) {
        int f = w.fieldAt(k);
        if (f < 0)
            continue;
        if (values.at(k).isEmpty())
            continue; // an empty value is NULL whatever the field
        try {
            out[k] = Db::toDb(DataSet::toFieldValue(w.defs().at(f), values.at(k)));
        } catch (const Db::Error &e) {
            out[k] = onRefused(w.defs().at(f), e);
        }
    }
    return out;
}

bool readFile(const QString &fileName, QString *text)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Dialogs::instance().error(nullptr, kNotRead.arg(f.errorString() + u": "_s + fileName));
        return false;
    }
    *text = Text::decode(f.readAll());
    return true;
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

// An import that failed and was rolled back: says which line failed, or why nothing was read.
CsvImportResult undone(int line, const Db::Error &e)
{
    CsvImportResult r;
    if (line > 0) {
        r.refused = 1;
        r.refusedLines << line;
        Dialogs::instance().error(nullptr, kRowUndone.arg(line).arg(e.message()));
    } else {
        Dialogs::instance().error(nullptr, kUndone.arg(e.message()));
    }
    return r;
}

QString lineList(const QList<int> &lines)
{
    QStringList s;
    for (int l : lines)
        s << QString::number(l);
    return s.join(u", "_s);
}

CopyResult copyRows(DataSet &source, DataSet &target, bool overwrite)
{
    CopyResult r;
    try {
        source.close();
        target.close();
        source.open();
        target.open();
        const QVector<FieldDef> &sd = source.fieldDefs();
        const QVector<FieldDef> &td = target.fieldDefs();

        int tk = -1;
        const QStringList index = target.indexFieldNames().split(u';', Qt::SkipEmptyParts);
        if (!index.isEmpty())
            tk = target.findField(index.first().trimmed());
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
            if (td.at(t).calculated)
                continue;
            int s = source.findField(td.at(t).name);
            if (s < 0 || sd.at(s).calculated)
                continue;
            pairs.append({t, s});
            cols << Db::quoteIdent(td.at(t).name);
            sets << Db::quoteIdent(td.at(t).name) + u" = ?"_s;
            marks << u"?"_s;
        }
        for (int t = 0; t < td.size(); ++t) {
            const FieldDef &d = td.at(t);
            bool mapped = std::any_of(pairs.cbegin(), pairs.cend(), [t](const auto &p) { return p.first == t; });
            if (d.required && !d.calculated && d.type != FieldType::AutoInc && !mapped)
                throw Db::Error(u"コピー元の表に項目 '%1' がありません。"_s.arg(d.name));
        }

        Db::Connection &c = *target.connection();
        const QString table = Db::quoteIdent(target.tableName());
        Db::Transaction tr(c);
        QSqlQuery find = c.prepare(u"SELECT rowid FROM "_s + table + u" WHERE "_s + Db::quoteIdent(td.at(tk).name)
                                   + u" IS ? LIMIT 1"_s);
        QSqlQuery ins = c.prepare(u"INSERT INTO "_s + table + u" ("_s + cols.join(u", "_s) + u") VALUES ("_s
                                  + marks.join(u", "_s) + u")"_s);
        QSqlQuery upd;
        if (overwrite)
            upd = c.prepare(u"UPDATE "_s + table + u" SET "_s + sets.join(u", "_s) + u" WHERE rowid = ?"_s);

        for (source.first(); !source.eof(); source.next()) {
            const QString keyText = source.field(sk).asString();
            try {
                Db::execPrepared(find, {DataSet::toFieldValue(td.at(tk), source.field(sk).value())});
                qint64 rowid = find.next() ? find.value(0).toLongLong() : 0;
                find.finish();
                if (rowid && !overwrite) {
                    ++r.kept;
                    continue;
                }
                QVariantList values;
                for (const auto &p : std::as_const(pairs)) {
                    QVariant v = DataSet::toFieldValue(td.at(p.first), source.field(p.second).value());
                    if (v.isNull() && td.at(p.first).required)
                        throw Db::Error(u"フィールド '%1' には値が必要です。"_s.arg(td.at(p.first).name));
                    values << v;
                }
                if (rowid) {
                    values << rowid;
                    Db::execPrepared(upd, values);
                    ++r.updated;
                } else {
                    Db::execPrepared(ins, values);
                    ++r.added;
                }
            } catch (const Db::Error &) {
                r.refusedKeys << keyText;
            }
        }
        tr.commit();
    } catch (const Db::Error &e) {
        r.error = e.message();
        r.added = r.updated = r.kept = 0;
        r.refusedKeys.clear();
    }
    source.close();
    target.close();
    return r;
}

} // namespace

// ---- CsvReader ---------------------------------------------------------------------------

bool CsvReader::next(QStringList &values)
{
    values.clear();
    const qsizetype n = m_text.size();
    const QChar *s = m_text.constData();
    while (m_pos < n) {
        // A line with no character at all is no record.
        QChar c = s[m_pos];
        if (c == u'\n' || c == u'\r') {
            ++m_pos;
            if (c == u'\r' && m_pos < n && s[m_pos] == u'\n')
                ++m_pos;
            ++m_line;
            continue;
        }
        break;
    }
    if (m_pos >= n)
        return false;
    m_recordLine = m_line;
    QString value;
    bool quoted = false;
    while (m_pos < n) {
        QChar c = s[m_pos++];
        if (quoted) {
            if (c == u'"') {
                if (m_pos < n && s[m_pos] == u'"') {
                    value += u'"';
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && !(m_pos < n && s[m_pos] == u'\n')))
                    ++m_line;
                value += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            values << value;
            value.clear();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && m_pos < n && s[m_pos] == u'\n')
                ++m_pos;
            ++m_line;
            break;
        } else {
            value += c;
        }
    }
    values << value;
    return true;
}

// ---- exports -----------------------------------------------------------------------------

bool QueryToCsvUtf8(DataSet &query, const QString &fileName)
{
    if (query.sql().isEmpty())
        return exportTable(query, fileName, true);
    if (!mayWrite(fileName))
        return false;
    QString line;
    try {
        CsvWriter w(fileName, true);
        w.open();
        query.close();
        QSqlQuery q = query.connection()->exec(query.sql(), query.sqlParams());
        const QSqlRecord rec = q.record();
        // Persistent fields pick their columns by name; without them every column is
        // written, typed by its declared type so that numbers stay bare.
        QVector<FieldDef> defs;
        QVector<int> cols;
        if (query.fieldDefs().isEmpty()) {
            for (int i = 0; i < rec.count(); ++i) {
                FieldDef d;
                d.name = rec.fieldName(i);
                const QString decl = declaredType(q, i);
                d.type = decl.isEmpty() ? FieldType::Memo : DataSet::typeFromDeclared(decl, &d.size);
                defs << d;
                cols << i;
            }
        } else {
            for (const FieldDef &d : query.fieldDefs())
                if (d.visible) {
                    defs << d;
                    cols << rec.indexOf(d.name);
                }
        }
        for (int i = 0; i < defs.size(); ++i) {
            if (i)
                line += u',';
            appendQuoted(line, labelOf(defs.at(i)));
        }
        w.line(line);
        while (q.next()) {
            line.clear();
            for (int i = 0; i < defs.size(); ++i) {
                if (i)
                    line += u',';
                const QVariant v = cols.at(i) >= 0 ? DataSet::fromStorage(defs.at(i), q.value(cols.at(i))) : QVariant();
                appendValue(line, defs.at(i), DataSet::toText(defs.at(i), v));
            }
            w.line(line);
        }
        w.commit();
        return true;
    } catch (const Db::Error &e) {
        showWriteError(e, line);
        return false;
    }
}

bool TableToCsvText(DataSet &table, const QString &fileName) { return exportTable(table, fileName, false); }

bool TableToCsvUtf8(DataSet &table, const QString &fileName) { return exportTable(table, fileName, true); }

// ---- imports -----------------------------------------------------------------------------

CsvImportResult CsvToTable(const QString &fileName, DataSet &table, int mode)
{
    CsvImportResult r;
    QString text;
    if (!QFileInfo::exists(fileName) || !readFile(fileName, &text))
        return r;
    CsvReader reader(text);
    QStringList values;
    int failedLine = 0;
    try {
        table.close();
        TableWriter w(table, mode, false);
        Db::Transaction tr(*table.connection());
        if (mode == Replace)
            w.deleteAll();
        reader.next(values); // the header
        while (reader.next(values)) {
            failedLine = reader.line();
            QVector<QVariant> row = convertLine(w, values, [](const FieldDef &d, const Db::Error &e) -> QVariant {
                throw Db::Error(u"「%1」%2"_s.arg(labelOf(d), e.message()));
            });
            count(r, w.write(values, row));
        }
        failedLine = 0;
        tr.commit();
        r.done = true;
    } catch (const Db::Error &e) {
        r = undone(failedLine, e);
    }
    table.close();
    return r;
}

CsvImportResult CsvToTableCached(const QString &fileName, DataSet &table, int mode)
{
    CsvImportResult r;
    QString text;
    if (!QFileInfo::exists(fileName) || !readFile(fileName, &text))
        return r;
    CsvReader reader(text);
    QStringList values;
    int failedLine = 0;
    try {
        table.close();
        TableWriter w(table, mode, true);
        Db::Transaction tr(*table.connection());
        if (mode == Replace)
            w.deleteAll();
        if (reader.next(values)) {
            const qsizetype expected = values.size();
            QString lastGood = values.value(0);
            QString problems;
            auto onRefused = [&reader](const FieldDef &d, const Db::Error &e) -> QVariant {
                Dialogs::instance().information(
                    nullptr,
                    kErrorClass + u"\r\n"_s + u"%1行目「%2」%3"_s.arg(reader.line()).arg(labelOf(d), e.message())
                        + u"\r\n"_s + kValueRefused,
                    kInfo);
                return QVariant();
            };
            while (reader.next(values)) {
                if (values.size() != expected) {
                    if (r.badLines++ == 0)
                        Dialogs::instance().information(nullptr, kBadLine);
                    problems += lastGood + u"   "_s;
                    continue;
                }
                lastGood = values.value(0);
                QVector<QVariant> row = convertLine(w, values, onRefused);
                try {
                    count(r, w.write(values, row));
                } catch (const Db::Error &) {
                    if (mode == Replace) {
                        failedLine = reader.line();
                        throw;
                    }
                    ++r.refused;
                    r.refusedLines << reader.line();
                }
            }
            if (!problems.isEmpty())
                Dialogs::instance().information(nullptr, kBadLineList + problems);
        }
        tr.commit();
        r.done = true;
        if (r.refused)
            Dialogs::instance().warning(nullptr, kRowsRefused.arg(r.refused).arg(lineList(r.refusedLines)));
    } catch (const Db::Error &e) {
        const int badLines = r.badLines;
        r = undone(failedLine, e);
        r.badLines = badLines;
    }
    table.close();
    table.setCachedUpdates(false);
    return r;
}

// ---- table to table ----------------------------------------------------------------------

CopyResult CopyNewRecords(DataSet &source, DataSet &target) { return copyRows(source, target, false); }

CopyResult MergeRecords(DataSet &source, DataSet &target) { return copyRows(source, target, true); }

} // namespace MySQLite
