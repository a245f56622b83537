/*
 * Creates and upgrades the two SQLite schemas at start. MakeHead prepares the settings database's
 * chk, wk, Head and Regist tables. MakeTBL runs the main database through a fixed order of
 * creation, column and index additions and first-time fills. Table layouts come from a static list
 * of TableDef values turned into CREATE statements. Most changes go through writeWhenNeeded, which
 * tests with reads and takes a transaction only when something is missing, testing again inside
 * it, so several computers starting on one shared file do not repeat the work.
 */
#include "core/U_MakeTable.h"

#include "core/U_DM.h"
#include "core/Mylib.h"
#include "core/U_ListData.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QWidget>
#include <cmath>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

QString TMakeTable::MakeHeadQry()
{
    // Every statement uses IF NOT EXISTS, so running the script on an existing database creates
    // nothing new. The same text recreates Head during its rebuild below.
    return u"CREATE TABLE IF NOT EXISTS chk (f1 INTEGER PRIMARY KEY, f2 INTEGER, F3 INTEGER, f4 INTEGER, f5 INTEGER);"
           "CREATE TABLE IF NOT EXISTS wk (syomei VARChar(100), cyosya VARChar(100), publisher Char(100),"
           " URL VARChar(100), ISBN VARChar(100));"
           "CREATE TABLE IF NOT EXISTS \"Head\" (\"meisyou\" VARChar(100), \"daihyou\" VARChar(20),"
           " \"PostNo\" VARChar(15), \"jyusyo\" VARChar(100), \"tel\" VARChar(15), \"PM1\" INTEGER,"
           " \"PM2\" INTEGER, \"PM3\" INTEGER, \"PM4\" INTEGER, \"PM5\" INTEGER, \"nendo\" INTEGER,"
           " \"PathName1\" VARChar(100), \"PathName2\" VARChar(100), \"date1\" DateTime, \"date2\" DateTime,"
           " \"kashisuu\" INTEGER, \"seito_No1\" VARChar(5), \"seito_No2\" VARChar(5), \"UserName\" VARChar(100),"
           " \"UserPW\" VARChar(100), \"HostName\" VARChar(100), \"portNo\" INTEGER, \"DataBaseName\" VARChar(100),"
           " \"PM8\" INTEGER, \"PM9\" INTEGER, \"PM10\" INTEGER, \"PathName3\" VARChar(100),"
           " \"PathName4\" VARChar(100));"
           "CREATE TABLE IF NOT EXISTS \"Regist\" (\"ID\" INTEGER PRIMARY KEY,"
           " \"S1\" VARCHAR(50), \"S2\" VARCHAR(50), \"S3\" VARCHAR(50), \"S4\" VARCHAR(50), \"S5\" VARCHAR(50),"
           " \"S6\" VARCHAR(50), \"S7\" VARCHAR(50), \"S8\" VARCHAR(50), \"S9\" VARCHAR(50), \"S10\" VARCHAR(50),"
           " \"P1\" INTEGER, \"P2\" INTEGER, \"P3\" INTEGER, \"P4\" INTEGER, \"P5\" INTEGER,"
           " \"P6\" INTEGER, \"P7\" INTEGER, \"P8\" INTEGER, \"P9\" INTEGER, \"P10\" INTEGER,"
           " \"F1\" FLOAT, \"F2\" FLOAT, \"F3\" FLOAT, \"F4\" FLOAT, \"F5\" FLOAT,"
           " \"F6\" FLOAT, \"F7\" FLOAT, \"F8\" FLOAT, \"F9\" FLOAT, \"F10\" FLOAT,"
           " \"D1\" DateTime, \"D2\" DateTime, \"D3\" DateTime, \"D4\" DateTime, \"D5\" DateTime,"
           " \"D6\" DateTime, \"D7\" DateTime, \"D8\" DateTime, \"D9\" DateTime, \"D10\" DateTime,"
           " \"image\" TEXT, \"strtxt\" TEXT);"_s;
}

void TMakeTable::MakeHead()
{
    Db::Connection &hm = DM->FDConnectionHM;
    hm.runScript(MakeHeadQry());

    // Defaults go only into a row created here: the librarian's own settings survive every start.
    DM->Head->close();
    DM->Head->open();
    if (DM->Head->isEmpty()) {
        const QDate today = Clock::today();
        DM->Head->append();
        DM->Head->setValue(u"PM1"_s, 5);
        DM->Head->setValue(u"PM5"_s, 8063);
        // The school year is taken to start in April: in February it is the previous calendar
        // year, in April the current one.
        DM->Head->setValue(u"nendo"_s, today.month() <= 3 ? today.year() - 1 : today.year());
        DM->Head->setValue(u"date1"_s, today.startOfDay());
        DM->Head->setValue(u"date2"_s, today.startOfDay());
        DM->Head->setValue(u"kashisuu"_s, 5);
        DM->Head->post();
    }
    DM->Head->close();

    // A Head whose HostName still has the type VARChar(20) is rebuilt. It is renamed, created
    // again with the current layout, and its rows are copied with SELECT *, which requires the old
    // and new column counts and order to match. All of this happens in one transaction.
    if (hm.columnType(u"Head"_s, u"HostName"_s).compare(u"VARChar(20)"_s, Qt::CaseInsensitive) == 0) {
        Db::Transaction tr(hm);
        hm.exec(u"ALTER TABLE Head RENAME TO Head_old;"_s);
        hm.runScript(MakeHeadQry());
        hm.exec(u"INSERT INTO Head SELECT * FROM Head_old;"_s);
        tr.commit();
    }

    DM->RegistTB->close();
    // A Regist made before image and strtxt existed gains both columns; a Regist created by the
    // script above already has them.
    if (!hm.columnExists(u"Regist"_s, u"image"_s))
        hm.runScript(u"Alter Table regist Add image TEXT;Alter Table regist Add Strtxt TEXT"_s);
}

namespace {

struct ColumnDef
{
    QString name;
    QString type;
};

struct IndexDef
{
    QString name;
    QString column;
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;
    QList<IndexDef> indexes;
};

// The layout of Book; the provisional rows of Book2 share it with a few names of their own.
QList<ColumnDef> bookColumns(bool provisional)
{
    // Returns the Book2 name when provisional is true; columns without a pair are shared by both
    // layouts.
    const auto n = [provisional](const QString &book, const QString &book2) { return provisional ? book2 : book; };
    QList<ColumnDef> c{{n(u"BOOK_ID"_s, u"BOOK2_ID"_s), u"INTEGER Not null"_s},
                       {n(u"tourokubi"_s, u"tourokubi2"_s), u"DateTime"_s}};
    for (int i = 1; i <= 3; ++i)
        c.append({u"syomei%1"_s.arg(i), u"VARChar(60)"_s});
    for (int i = 1; i <= 4; ++i)
        c.append({u"cyosya%1"_s.arg(i), u"VARChar(30)"_s});
    c += QList<ColumnDef>{{u"syuppansya"_s, u"VARChar(30)"_s}, {u"syuppannen"_s, u"VARChar(14)"_s},
                          {u"ookisa"_s, u"VARChar(15)"_s},     {u"pageSuu"_s, u"VARChar(10)"_s},
                          {u"kakaku"_s, u"real"_s},            {u"seikyu"_s, u"VARChar(20)"_s},
                          {u"biko"_s, u"VARChar(10)"_s},       {u"kenmei1"_s, u"TEXT"_s},
                          {u"NDC_ID"_s, u"real"_s},            {n(u"HKN_ID"_s, u"HKN_ID2"_s), u"INTEGER"_s},
                          {n(u"ZAIGEN_ID"_s, u"ZAIGEN_ID2"_s), u"INTEGER"_s},
                          {n(u"UKEIRE_ID"_s, u"UKEIRE_ID2"_s), u"INTEGER"_s}};
    for (const QString &flag : {u"kashidashiF"_s, u"yoyakuF"_s, u"kintaiF"_s, u"heikaF"_s, u"tenkenF"_s, u"haikiF"_s})
        c.append({flag, u"BOOLEAN"_s});
    c += QList<ColumnDef>{{u"key1"_s, u"VARChar(30)"_s},
                          {u"key2"_s, u"VARChar(30)"_s},
                          {n(u"ISBN"_s, u"ISBN2"_s), u"VARChar(15)"_s}};
    for (int i = 1; i <= 5; ++i)
        c.append({n(u"yobi%1_ID"_s, u"yobi%1"_s).arg(i), u"INTEGER"_s});
    c += QList<ColumnDef>{{u"haiki_date"_s, u"DateTime"_s},
                          {u"URL"_s, u"VARChar(100)"_s},
                          {u"sakujoF"_s, u"BOOLEAN"_s},
                          {u"count"_s, u"INTEGER"_s}};
    return c;
}

// A master table: a key and a name.
TableDef master(const QString &table, const QString &keyType, const QString &nameType)
{
    // For HKN this gives the columns HKN_ID (key, not null) and HKN (name), keyed on HKN_ID, with
    // no extra indexes.
    const QString key = table + u"_ID"_s;
    return {table, {{key, keyType + u" Not null"_s}, {table, nameType}}, {key}, {}};
}

// Every table of the main database in the order of creation, the indexes after their table.
const QList<TableDef> &mainTables()
{
    static const QList<TableDef> tables = [] {
        // Reg gets ID plus four columns each of A, N and B: A1 to A4, N1 to N4, B1 to B4.
        // MakeRegRows reads and writes N1 and N3.
        QList<ColumnDef> reg{{u"ID"_s, u"AUTOINC"_s}};
        for (const auto &[prefix, type] : {std::pair{u"A"_s, u"VARChar(10)"_s}, std::pair{u"N"_s, u"INTEGER"_s},
                                           std::pair{u"B"_s, u"VARChar(100)"_s}})
            for (int i = 1; i <= 4; ++i)
                reg.append({prefix + QString::number(i), type});
        return QList<TableDef>{
            {u"Book"_s,
             bookColumns(false),
             {u"BOOK_ID"_s},
             {{u"key1"_s, u"key1"_s}, {u"key2"_s, u"key2"_s}, {u"ISBN"_s, u"ISBN"_s}}},
            master(u"HKN"_s, u"INTEGER"_s, u"VARChar(24)"_s),
            {u"kashibo"_s,
             {{u"AutoID"_s, u"Integer Primary key Autoincrement"_s},
              {u"BOOK_ID"_s, u"INTEGER"_s},
              {u"NAME_ID"_s, u"VARChar(6)"_s},
              {u"henkyakuyotei"_s, u"DateTime"_s},
              {u"kashiFlg"_s, u"VarChar(1)"_s},
              {u"seitoNo"_s, u"VARChar(5)"_s},
              {u"kashidashibi"_s, u"DateTime"_s},
              {u"henkyakubi"_s, u"DateTime"_s},
              {u"ISBN_ID"_s, u"VARChar(15)"_s}},
             {},
             {}},
            {u"Name"_s,
             {{u"NAME_ID"_s, u"VARChar(6) Not null"_s},
              {u"seito_No"_s, u"VARChar(6)"_s},
              {u"sex"_s, u"SMALLINT"_s},
              {u"NAME"_s, u"VARChar(40)"_s},
              {u"mihenkyakuSU"_s, u"SMALLINT"_s},
              {u"Seito_NO2"_s, u"VARChar(6)"_s},
              {u"PostNo"_s, u"VARChar(10)"_s},
              {u"Adress"_s, u"VARChar(40)"_s},
              {u"Tel"_s, u"VARChar(15)"_s},
              {u"syozoku_ID"_s, u"INTEGER"_s}},
             {u"NAME_ID"_s},
             {{u"seito_No"_s, u"seito_No"_s}}},
            master(u"NDC"_s, u"FLOAT"_s, u"VarChar(24)"_s),
            {u"Reg"_s, reg, {u"ID"_s}, {}},
            master(u"SYOZOKU"_s, u"INTEGER"_s, u"VARChar(20)"_s),
            master(u"UKEIRE"_s, u"INTEGER"_s, u"VARChar(20)"_s),
            {u"WK01"_s, {{u"BOOK_ID"_s, u"INTEGER"_s}, {u"syomei"_s, u"VARChar(30)"_s}}, {u"BOOK_ID"_s}, {}},
            master(u"ZAIGEN"_s, u"INTEGER"_s, u"VARChar(20)"_s),
            {u"yoyaku"_s,
             {{u"Book_ID"_s, u"INTEGER"_s},
              {u"yoyaku_No"_s, u"INTEGER"_s},
              {u"Name_ID"_s, u"VARChar(6)"_s},
              {u"Seito_No"_s, u"VARChar(6)"_s},
              {u"Name"_s, u"VARChar(40)"_s},
              {u"yoyakubi"_s, u"DateTime"_s},
              {u"ISBN_ID"_s, u"VARChar(15)"_s},
              {u"yoyakuDTime"_s, u"TIMESTAMP"_s},
              {u"Memo"_s, u"VARChar(40)"_s}},
             {u"Book_ID"_s, u"yoyaku_No"_s},
             {}},
            {u"Book2"_s, bookColumns(true), {u"BOOK2_ID"_s}, {}},
        };
    }();
    return tables;
}

QString createTableSql(const TableDef &t)
{
    QStringList parts;
    for (const ColumnDef &c : t.columns)
        parts << Db::quoteIdent(c.name) + u' ' + c.type;
    if (!t.primaryKey.isEmpty()) {
        QStringList keys;
        for (const QString &k : t.primaryKey)
            keys << Db::quoteIdent(k);
        // A table-level key allows the two-column key of yoyaku (Book_ID, yoyaku_No).
        parts << u"PRIMARY KEY ("_s + keys.join(u", "_s) + u')';
    }
    return u"CREATE TABLE IF NOT EXISTS "_s + Db::quoteIdent(t.name) + u" ("_s + parts.join(u", "_s) + u')';
}

QString createIndexSql(const QString &table, const IndexDef &ix)
{
    return u"CREATE INDEX IF NOT EXISTS "_s + Db::quoteIdent(ix.name) + u" ON "_s + Db::quoteIdent(table) + u" ("_s
           + Db::quoteIdent(ix.column) + u')';
}

// Several PCs start against the same file: test with reads only, and take the write lock
// (and test again under it, another PC may have done the work meanwhile) only when needed.
void writeWhenNeeded(Db::Connection &c, const std::function<bool()> &needed, const std::function<void()> &write)
{
    // The first test runs outside any transaction. Only when it reports work is the lock taken and
    // the test repeated, so write runs only if the work is still needed under the lock. The commit
    // runs even when the second test finds nothing.
    if (!needed())
        return;
    Db::Transaction tr(c);
    if (needed())
        write();
    tr.commit();
}

// SQLite's ALTER TABLE adds one column per statement, so each missing column gets its own.
// True when a column was added.
bool addMissingColumns(Db::Connection &c, const QString &table, const QList<ColumnDef> &columns)
{
    const auto missing = [&] {
        // Names are compared case-insensitively, as SQLite compares column names.
        const QStringList have = c.columns(table);
        QList<ColumnDef> out;
        for (const ColumnDef &col : columns)
            if (!have.contains(col.name, Qt::CaseInsensitive))
                out << col;
        return out;
    };
    bool added = false;
    // missing() runs for both tests and once more inside the write, so the columns added are the
    // ones seen under the lock.
    writeWhenNeeded(c, [&] { return !missing().isEmpty(); }, [&] {
        for (const ColumnDef &col : missing())
            c.exec(u"Alter Table "_s + table + u" Add "_s + Db::quoteIdent(col.name) + u' ' + col.type);
        added = true;
    });
    return added;
}

QStringList indexesOf(Db::Connection &c, const QString &table)
{
    QStringList out;
    // Table names are compared in lower case, so "Book" finds indexes created on "book".
    QSqlQuery q = c.exec(u"SELECT name FROM sqlite_master WHERE type='index' AND lower(tbl_name)=lower(?)"_s, {table});
    while (Db::next(q))
        out << q.value(0).toString();
    return out;
}

// True when an index was made.
bool addMissingIndexes(Db::Connection &c, const QString &table, const QList<IndexDef> &indexes)
{
    const auto missing = [&] {
        const QStringList have = indexesOf(c, table);
        QList<IndexDef> out;
        for (const IndexDef &ix : indexes)
            if (!have.contains(ix.name, Qt::CaseInsensitive))
                out << ix;
        return out;
    };
    bool made = false;
    writeWhenNeeded(c, [&] { return !missing().isEmpty(); }, [&] {
        for (const IndexDef &ix : missing())
            c.exec(u"Create Index "_s + ix.name + u" On "_s + table + u" ("_s + ix.column + u')');
        made = true;
    });
    return made;
}

bool isEmptyTable(Db::Connection &c, const QString &table)
{
    // EXISTS stops at the first row, so the test does not count the whole table.
    return !c.scalar(u"SELECT EXISTS(SELECT 1 FROM "_s + Db::quoteIdent(table) + u')').toBool();
}

// Files of the previous edition's table format that an upgraded table no longer needs.
void removeOldFiles(const QStringList &names)
{
    for (const QString &name : names)
        if (QFileInfo::exists(DataFolder + name))
            QFile::remove(DataFolder + name);
}

// The columns an early Book2 (key, date, codes, ISBN and yobi1 to yobi5 only) lacks.
QList<ColumnDef> book2Additions()
{
    // Columns an early Book2 already has. Everything else in the Book2 layout is added.
    static const QStringList early{u"BOOK2_ID"_s, u"tourokubi2"_s, u"HKN_ID2"_s,   u"ZAIGEN_ID2"_s,
                                   u"UKEIRE_ID2"_s, u"ISBN2"_s,    u"yobi1"_s,     u"yobi2"_s,
                                   u"yobi3"_s,     u"yobi4"_s,     u"yobi5"_s};
    QList<ColumnDef> out;
    for (ColumnDef col : bookColumns(true)) {
        if (early.contains(col.name))
            continue;
        // Title and author columns are added with lower-case types: "VARChar(60)" becomes
        // "varchar(60)".
        if (col.name.startsWith(u"syomei"_s) || col.name.startsWith(u"cyosya"_s))
            col.type = col.type.toLower();
        out << col;
    }
    return out;
}

} // namespace

QStringList TMakeTable::TextFileLines(const QByteArray &bytes)
{
    // Text::decode chooses the encoding. The loop then splits at CR LF, a lone CR or a lone LF:
    // "a\r\nb\rc" gives a, b and c. A last line without a break is kept; a trailing break adds no
    // empty line.
    const QString text = Text::decode(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch != u'\r' && ch != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// Null when the parent given at construction is not a widget.
QWidget *TMakeTable::ownerWidget() const { return qobject_cast<QWidget *>(parent()); }

void TMakeTable::MakeTBL()
{
    Db::Connection &c = DM->FDConnectionMain;
    // The order matters. Tables exist before columns are added, the Reg rows and ISBNLength are
    // set before anything reads them, the masters are filled only while they are empty, and the
    // older upgrades in DataTable come last.
    c.open();
    CreateTables();
    // Book gains sakujoF and count here even when the later DataTable steps stop early.
    addMissingColumns(c, u"Book"_s, {{u"sakujoF"_s, u"Boolean"_s}, {u"count"_s, u"integer"_s}});
    StripLendingTimes();
    MakeRegRows();
    FillNdc();
    FillMaster(u"HKN"_s, u"HKN_ID"_s, u"HKN"_s, {u"図書室"_s, u"書庫１"_s, u"書庫２"_s});
    FillMaster(u"UKEIRE"_s, u"UKEIRE_ID"_s, u"UKEIRE"_s, {u"ＡＡ書店"_s, u"ＢＢ書店"_s, u"ＣＣ書店"_s});
    FillMaster(u"ZAIGEN"_s, u"ZAIGEN_ID"_s, u"ZAIGEN"_s, {u"一般消耗品費"_s, u"備品費"_s, u"寄　贈"_s});
    addMissingColumns(c, u"Book2"_s, book2Additions());
    DataTable();
}

void TMakeTable::CreateTables()
{
    Db::Connection &c = DM->FDConnectionMain;
    const auto tablesMissing = [&c] {
        for (const TableDef &t : mainTables())
            if (!c.tableExists(t.name))
                return true;
        return false;
    };
    // On a file that has them all, each statement below only reads. A new file gets its
    // schema in one transaction.
    std::optional<Db::Transaction> tr;
    // Checked once before the loop: the transaction is taken only when at least one table is new.
    if (tablesMissing())
        tr.emplace(c);
    for (const TableDef &t : mainTables()) {
        c.exec(createTableSql(t));
        if (t.indexes.isEmpty())
            continue;
        // Indexes are created only on columns that already exist; an index on a missing column
        // would make the statement fail.
        const QStringList have = c.columns(t.name);
        for (const IndexDef &ix : t.indexes)
            // A table of an older layout gains the column, and then the index, in DataTable.
            if (have.contains(ix.column, Qt::CaseInsensitive))
                c.exec(createIndexSql(t.name, ix));
    }
    if (tr)
        tr->commit();
}

namespace {
// A lending date whose time of day time() reads as a number other than 0.
const QString kTimed = u"time(kashidashibi) OR time(henkyakuyotei) OR time(henkyakubi)"_s;
} // namespace

void TMakeTable::StripLendingTimes()
{
    Db::Connection &c = DM->FDConnectionMain;
    try {
        // The records with a time of day stand in a partial index, empty as a rule: the test
        // below reads it instead of every record, and every program that writes kashibo keeps
        // it up to date. Made once, by a pass over the records.
        try {
            // A failure to create the index is swallowed, and the test below then falls back to
            // reading kashibo without it.
            writeWhenNeeded(c, [&c] { return !c.indexExists(u"kashibo_time"_s); },
                            [&c] { c.exec(u"CREATE INDEX IF NOT EXISTS kashibo_time ON kashibo (kashidashibi) WHERE "_s + kTimed); });
        } catch (const Db::Error &) {
            // Without the index the test reads every record.
        }
        // With INDEXED BY, SQLite uses the named index or fails, so the index is named only after
        // indexExists has found it.
        const QString from = c.indexExists(u"kashibo_time"_s) ? u"kashibo INDEXED BY kashibo_time"_s : u"kashibo"_s;
        // The updates take the write lock even when they change no row: look first.
        writeWhenNeeded(c,
                        [&c, &from] {
                            return c.scalar(u"SELECT EXISTS(SELECT 1 FROM "_s + from + u" WHERE "_s + kTimed + u')').toBool();
                        },
                        [&c] {
                            // date() drops the time of day, so a value with a time becomes the
                            // bare date. The WHERE clauses leave rows without a time untouched.
                            c.runScript(u"update kashibo Set kashidashibi=date(kashidashibi)   where time(kashidashibi);"
                                        "update kashibo Set henkyakuyotei=date(henkyakuyotei) where time(henkyakuyotei);"
                                        "update kashibo Set henkyakubi=date(henkyakubi)       where time(henkyakubi);"_s);
                        });
    } catch (const Db::Error &) {
        // Cutting the times never stops a start; the next start tries again.
    }
}

void TMakeTable::MakeRegRows()
{
    Db::Connection &c = DM->FDConnectionMain;
    const auto missingRows = [&c] {
        QSet<int> have;
        // Reg must hold the rows with IDs 1 to 10. Only the missing ones are inserted: with 1 to 8
        // present, only 9 and 10 are added.
        QSqlQuery q = c.exec(u"SELECT ID FROM Reg WHERE ID BETWEEN 1 AND 10"_s);
        while (Db::next(q))
            have.insert(q.value(0).toInt());
        QList<int> out;
        for (int id = 1; id <= 10; ++id)
            if (!have.contains(id))
                out << id;
        return out;
    };
    writeWhenNeeded(c, [&] { return !missingRows().isEmpty(); }, [&] {
        for (int id : missingRows())
            c.exec(u"INSERT INTO Reg (ID) VALUES (?)"_s, {id});
    });

    // An empty catalogue starts storing the full 13-digit ISBN.
    if (isEmptyTable(c, u"Book"_s)) {
        // IS also compares NULL, so a new row with N3 still NULL counts as not 13 and is set.
        writeWhenNeeded(c, [&c] { return !c.scalar(u"SELECT N3 IS 13 FROM Reg WHERE ID=2"_s).toBool(); },
                        [&c] { c.exec(u"UPDATE Reg SET N3=13 WHERE ID=2"_s); });
        ISBNLength = 13;
    }

    writeWhenNeeded(c,
                    [&c] { return !c.scalar(u"SELECT N1 IS ? FROM Reg WHERE ID=10"_s, {UserNoMode}).toBool(); },
                    [&c] {
                        // Updates row 10 when it exists and inserts it otherwise.
                        if (c.scalar(u"SELECT count(*) FROM Reg WHERE ID=10"_s).toInt() > 0)
                            c.exec(u"UPDATE Reg SET N1=? WHERE ID=10"_s, {UserNoMode});
                        else
                            c.exec(u"INSERT INTO Reg (ID, N1) VALUES (10, ?)"_s, {UserNoMode});
                    });

    // Any N3 other than 13, NULL included, selects 12-digit ISBNs.
    ISBNLength = c.scalar(u"SELECT N3 FROM Reg WHERE ID=2"_s).toInt() == 13 ? 13 : 12;
}

void TMakeTable::FillNdc()
{
    Db::Connection &c = DM->FDConnectionMain;
    const auto empty = [&c] { return isEmptyTable(c, u"NDC"_s); };
    // The table is filled only while empty; a table with any row is left alone.
    if (!empty())
        return;

    const QString csv = ProgFolder + u"NDC.CSV"_s;
    const bool fromFile = QFileInfo(csv).isFile();
    int lineNo = 0;
    QString lineText;
    try {
        QStringList lines;
        if (fromFile) {
            try {
                lines = TextFileLines(Text::readFileBytes(csv));
            } catch (const Text::Error &e) {
                throw Db::Error(e.message());
            }
        } else {
            // Without NDC.CSV in the program folder, the list comes from the ListData window if
            // one exists, and from the built-in copy otherwise.
            lines = ListData ? ListData->Memo2Lines() : TListData::DefaultNdcLines();
        }

        // The whole list is checked before the write lock is taken, and written in one
        // transaction: a bad line leaves the table empty, to be filled at a later start.
        QList<std::pair<double, QString>> rows;
        QSet<double> codes;
        // Starts at 1: the first line is the header and is never read as data.
        for (int i = 1; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (line.trimmed().isEmpty())
                continue;
            lineNo = i + 1;
            lineText = line;
            const QStringList values = SplitCsvLine(line);
            bool ok = false;
            // Only the first field is read as a number, so "10" and "10.0" are the same code and
            // count as duplicates.
            const double code = values.at(0).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(code))
                throw Db::Error(u"分類コードが数値ではありません。"_s);
            if (codes.contains(code))
                throw Db::Error(u"分類コードが前の行と重複しています。"_s);
            codes.insert(code);
            // A line without a name gives an empty one, not NULL.
            const QString name = values.value(1);
            rows.append({code, name.isNull() ? u""_s : name});
        }
        // Reset so that a failure during the write below is not reported against the last line
        // read.
        lineNo = 0;
        // A list with only a header or blank lines writes nothing and shows no message.
        if (rows.isEmpty())
            return;
        // empty is tested again under the lock; if another start has filled the table in the
        // meantime, nothing is inserted.
        writeWhenNeeded(c, empty, [&] {
            QSqlQuery q = c.prepare(u"INSERT INTO NDC (NDC_ID, NDC) VALUES (?, ?)"_s);
            for (const auto &[code, name] : std::as_const(rows))
                Db::execPrepared(q, {code, name});
        });
    } catch (const Db::Error &e) {
        // With the built-in list, or with an error that carries a code, the message reports a
        // database failure. Otherwise it names NDC.CSV, adding the line number and its text when a
        // line was being read.
        QString text;
        // A failure of the database is told in Japanese, its own words only as the detail.
        if (!fromFile || e.code() != 0)
            text = u"NDC分類を登録できませんでした。\n"_s + Db::userMessage(e);
        else if (lineNo > 0)
            text = u"NDC.CSV の %1 行目を読み込めません。%2\n%3\n\n"
                   "NDC分類は登録していません。NDC.CSV を直してから、もう一度起動してください。"_s
                       .arg(lineNo)
                       .arg(e.message(), lineText);
        else
            text = u"NDC.CSV を読み込めません。\n%1\n\n"
                   "NDC分類は登録していません。NDC.CSV を直してから、もう一度起動してください。"_s
                       .arg(e.message());
        Dialogs::instance().error(ownerWidget(), text);
    }
}

void TMakeTable::FillMaster(const QString &table, const QString &keyColumn, const QString &nameColumn,
                            const QStringList &names)
{
    Db::Connection &c = DM->FDConnectionMain;
    // Keys run from 1 in list order, so the first name gets 1, the second 2, and so on. The table
    // is filled only while it is empty.
    writeWhenNeeded(c, [&] { return isEmptyTable(c, table); }, [&] {
        QSqlQuery q = c.prepare(u"INSERT INTO "_s + Db::quoteIdent(table) + u" ("_s + Db::quoteIdent(keyColumn) + u", "_s
                                + Db::quoteIdent(nameColumn) + u") VALUES (?, ?)"_s);
        for (int i = 0; i < names.size(); ++i)
            Db::execPrepared(q, {i + 1, names.at(i)});
    });
}

void TMakeTable::DataTable()
{
    Db::Connection &c = DM->FDConnectionMain;
    try {
        // A Book that cannot be read ends DataTable here without any message, skipping every
        // upgrade below.
        c.exec(u"SELECT * FROM Book LIMIT 0"_s);
    } catch (const Db::Error &) {
        return;
    }

    // The old-format files are removed only when the index was made during this call.
    if (addMissingIndexes(c, u"kashibo"_s, {{u"Book_ID"_s, u"Book_ID"_s}, {u"Name_ID"_s, u"Name_ID"_s}}))
        removeOldFiles({u"kashibo.DBK"_s, u"kashibo.IBK"_s});
    // The open loan of a copy, which every list of copies joins; a user's open loans, which the
    // counter lists at every scan (a user's finished ones run to hundreds).
    writeWhenNeeded(c, [&c] {
        return !c.indexExists(u"kashibo_open"_s) || !c.indexExists(u"kashibo_user_open"_s);
    }, [&c] {
        // The partial indexes hold only rows with kashiFlg='1', so they stay small however many
        // finished loans pile up.
        c.exec(u"CREATE INDEX IF NOT EXISTS kashibo_open ON kashibo (Book_ID) WHERE kashiFlg='1'"_s);
        c.exec(u"CREATE INDEX IF NOT EXISTS kashibo_user_open ON kashibo (NAME_ID) WHERE kashiFlg='1'"_s);
    });
    // An earlier start indexed every record's pupil number: every renumbering, purge and
    // conversion paid for it, and the lending-record file orders by the users' numbers instead.
    writeWhenNeeded(c, [&c] {
        // The name is compared in lower case, so an index called seitoNo in any mix of case is
        // found; DROP INDEX matches the name without regard to case.
        return c.scalar(u"SELECT count(*) FROM sqlite_master WHERE type='index' AND lower(tbl_name)='kashibo'"
                        " AND lower(name)='seitono'"_s).toInt() > 0;
    }, [&c] { c.exec(u"DROP INDEX IF EXISTS seitoNo"_s); });
    // The column and its index are added together under one lock.
    writeWhenNeeded(c, [&c] { return !c.columnExists(u"kashibo"_s, u"ISBN_ID"_s); }, [&c] {
        c.exec(u"Alter Table kashibo Add ISBN_ID Char(15)"_s);
        c.exec(u"Create Index ISBN_ID On kashibo (ISBN_ID)"_s);
    });

    try {
        // These Book upgrades have their own try: a failure shows a general error box and the
        // start goes on to the Name and yoyaku steps.
        addMissingColumns(c, u"Book"_s, {{u"key1"_s, u"Char(30)"_s}, {u"key2"_s, u"Char(30)"_s}, {u"ISBN"_s, u"Char(15)"_s}});
        if (addMissingIndexes(c, u"Book"_s, {{u"key1"_s, u"key1"_s}, {u"key2"_s, u"key2"_s}, {u"ISBN"_s, u"ISBN"_s}}))
            removeOldFiles({u"Book.DBK"_s, u"Book.BBK"_s, u"Book.IBK"_s});
        QList<ColumnDef> later;
        for (int i = 1; i <= 5; ++i)
            later.append({u"yobi%1_ID"_s.arg(i), u"Integer"_s});
        later += QList<ColumnDef>{{u"haiki_date"_s, u"Date"_s}, {u"URL"_s, u"char(100)"_s}};
        addMissingColumns(c, u"Book"_s, later);
    } catch (const Db::Error &) {
        Dialogs::instance().error(ownerWidget(), u"問題が発生しました。"_s);
    }

    // Not caught here: a failure in these last additions propagates out of MakeTBL to its caller.
    addMissingColumns(c, u"Name"_s,
                      {{u"Seito_No2"_s, u"char(5)"_s},
                       {u"PostNo"_s, u"char(10)"_s},
                       {u"Adress"_s, u"char(40)"_s},
                       {u"Tel"_s, u"char(15)"_s},
                       {u"syozoku_ID"_s, u"Integer"_s}});
    addMissingColumns(c, u"yoyaku"_s,
                      {{u"ISBN_ID"_s, u"CHARACTER(15)"_s}, {u"yoyakuDTime"_s, u"TIMESTAMP"_s}, {u"Memo"_s, u"Character(40)"_s}});
}
