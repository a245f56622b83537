// Schema, default rows and upgrades of the main database.
#include "Fixture.h"
#include "TestRunner.h"

#include "core/U_DM.h"
#include "core/U_ListData.h"
#include "core/U_MakeTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kProblem = u"問題が発生しました。"_s;

// "name TYPE" for each column in order. SQLite reports the standard type names (REAL,
// INTEGER) in capitals whatever the spelling, so the types are compared in capitals.
QStringList columnsOf(Db::Connection &c, const QString &table)
{
    QStringList out;
    QSqlQuery q = c.exec(u"SELECT name, type FROM pragma_table_info(?)"_s, {table});
    while (q.next())
        out << q.value(0).toString() + u' ' + q.value(1).toString().toUpper();
    return out;
}

// Brings an expected "name TYPE" list into the form columnsOf returns. The name stays as written
// and everything after the first space is capitalised, so "kakaku real" becomes "kakaku REAL" and
// "pageSuu VARChar(10)" becomes "pageSuu VARCHAR(10)". The list is taken by value, so the caller
// keeps the original spelling for checks against the CREATE statement.
QStringList upperTypes(QStringList columns)
{
    for (QString &col : columns)
        col = col.section(u' ', 0, 0) + u' ' + col.section(u' ', 1).toUpper();
    return columns;
}

QStringList keyOf(Db::Connection &c, const QString &table)
{
    QMap<int, QString> keys;
    QSqlQuery q = c.exec(u"SELECT name, pk FROM pragma_table_info(?) WHERE pk > 0"_s, {table});
    while (q.next())
        keys.insert(q.value(1).toInt(), q.value(0).toString());
    return keys.values();
}

QStringList notNullOf(Db::Connection &c, const QString &table)
{
    QStringList out;
    QSqlQuery q = c.exec(u"SELECT name FROM pragma_table_info(?) WHERE \"notnull\""_s, {table});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// "name(column)" of each index of our own making, by name; the column in small letters.
QStringList indexesOf(Db::Connection &c, const QString &table)
{
    QStringList out;
    // origin 'c' keeps only indexes made by CREATE INDEX and leaves out those SQLite builds for
    // PRIMARY KEY and UNIQUE constraints. The join gives one row per indexed column. Sorting by
    // lower(name) ignores case, so "Book_ID" comes before "kashibo_open" and "Name_ID" after
    // "kashibo_user_open".
    QSqlQuery q = c.exec(u"SELECT il.name, ii.name FROM pragma_index_list(?) il, pragma_index_info(il.name) ii"
                         " WHERE il.origin = 'c' ORDER BY lower(il.name)"_s,
                         {table});
    while (q.next())
        out << q.value(0).toString() + u'(' + q.value(1).toString().toLower() + u')';
    return out;
}

// Each result row becomes its values joined by '|'. SQL NULL is spelled "NULL" so it cannot be
// mistaken for an empty string; Reg's row 2 with N3 = 13 reads "2|NULL|NULL|13|NULL". Values go
// through QVariant::toString, so a REAL code 70 read as a column reads "70".
QStringList rows(Db::Connection &c, const QString &sql)
{
    QStringList out;
    QSqlQuery q = c.exec(sql);
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? u"NULL"_s : q.value(i).toString());
        out << values.join(u'|');
    }
    return out;
}

// The schema and every row of every table, with each value's storage class.
QStringList dump(const QString &file)
{
    Db::Connection c(u"dump"_s);
    c.setDatabase(file);
    // The schema comes first: type, name, table and CREATE statement of every table and index,
    // sorted so that two dumps of one file line up. Then come the rows of each table in rowid
    // order, each prefixed by its table name. A changed value, a changed schema or a row that
    // moved between tables therefore shows up as a difference.
    QStringList out = rows(c, u"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"_s);
    for (const QString &table : rows(c, u"SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"_s)) {
        // Table names come from the file itself, so they are quoted before being put into the
        // statement.
        QSqlQuery q = c.exec(u"SELECT * FROM "_s + Db::quoteIdent(table) + u" ORDER BY rowid"_s);
        while (q.next()) {
            QStringList values{table};
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.isNull(i) ? u"NULL"_s : q.value(i).toString());
            out << values.join(u'|');
        }
    }
    return out;
}

// Runs the table-making pass once more, as a later start would. Tests call it after openDatabases,
// usually after changing the file, to see what the next start does with it.
void makeTbl()
{
    TMakeTable mt;
    mt.MakeTBL();
}

// Book and Book2 share one list of 39 columns. provisional picks the Book2 spelling where the two
// differ: the key, the date, the three code columns and ISBN gain a 2, and yobiN_ID becomes yobiN.
// Index 0 is the key, 17 is NDC_ID, 18 to 20 are the codes, 27 and 28 are key1 and key2, 29 is
// ISBN and 30 to 34 are the yobi columns.
QStringList bookLayout(bool provisional)
{
    const auto n = [provisional](const char16_t *book, const char16_t *book2) {
        return QString::fromUtf16(provisional ? book2 : book);
    };
    return {n(u"BOOK_ID INTEGER", u"BOOK2_ID INTEGER"), n(u"tourokubi DateTime", u"tourokubi2 DateTime"),
            u"syomei1 VARChar(60)"_s, u"syomei2 VARChar(60)"_s, u"syomei3 VARChar(60)"_s,
            u"cyosya1 VARChar(30)"_s, u"cyosya2 VARChar(30)"_s, u"cyosya3 VARChar(30)"_s, u"cyosya4 VARChar(30)"_s,
            u"syuppansya VARChar(30)"_s, u"syuppannen VARChar(14)"_s, u"ookisa VARChar(15)"_s,
            u"pageSuu VARChar(10)"_s, u"kakaku real"_s, u"seikyu VARChar(20)"_s, u"biko VARChar(10)"_s,
            u"kenmei1 TEXT"_s, u"NDC_ID real"_s, n(u"HKN_ID INTEGER", u"HKN_ID2 INTEGER"),
            n(u"ZAIGEN_ID INTEGER", u"ZAIGEN_ID2 INTEGER"), n(u"UKEIRE_ID INTEGER", u"UKEIRE_ID2 INTEGER"),
            u"kashidashiF BOOLEAN"_s, u"yoyakuF BOOLEAN"_s, u"kintaiF BOOLEAN"_s, u"heikaF BOOLEAN"_s,
            u"tenkenF BOOLEAN"_s, u"haikiF BOOLEAN"_s, u"key1 VARChar(30)"_s, u"key2 VARChar(30)"_s,
            n(u"ISBN VARChar(15)", u"ISBN2 VARChar(15)"), n(u"yobi1_ID INTEGER", u"yobi1 INTEGER"),
            n(u"yobi2_ID INTEGER", u"yobi2 INTEGER"), n(u"yobi3_ID INTEGER", u"yobi3 INTEGER"),
            n(u"yobi4_ID INTEGER", u"yobi4 INTEGER"), n(u"yobi5_ID INTEGER", u"yobi5 INTEGER"),
            u"haiki_date DateTime"_s, u"URL VARChar(100)"_s, u"sakujoF BOOLEAN"_s, u"count INTEGER"_s};
}

// A Book as the earliest editions made it: the first 27 columns, no index.
void createEarlyBook(Db::Connection &c)
{
    // Indices 0 to 26 run from the key through haikiF, the columns an early Book had.
    QStringList book = bookLayout(false).mid(0, 27);
    // Gives "BOOK_ID INTEGER Not null PRIMARY KEY", the only constraint of the early table.
    book[0] += u" Not null PRIMARY KEY"_s;
    c.exec(u"CREATE TABLE Book ("_s + book.join(u", "_s) + u')');
}

} // namespace

// A Qt Test class: each private slot is a test, and each slot ending in _data supplies the rows
// that QFETCH reads in the slot of the same name. Every test builds its own Fixture.
class TestMakeTbl : public QObject
{
    Q_OBJECT
private slots:
    // One row per table a new file must hold. Each row gives the columns with their declared types
    // in order, the key columns in key order, the columns declared NOT NULL, and the indexes in
    // the form indexesOf returns. The twelve rows match the table count checked in newFileSchema.
    void newFileSchema_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("key");
        QTest::addColumn<QStringList>("notNull");
        QTest::addColumn<QStringList>("indexes");

        // Stands for tables with no NOT NULL column or no index of their own.
        const QStringList none;
        QTest::newRow("Book") << u"Book"_s << bookLayout(false) << QStringList{u"BOOK_ID"_s}
                              << QStringList{u"BOOK_ID"_s}
                              << QStringList{u"ISBN(isbn)"_s, u"key1(key1)"_s, u"key2(key2)"_s};
        QTest::newRow("Book2") << u"Book2"_s << bookLayout(true) << QStringList{u"BOOK2_ID"_s}
                               << QStringList{u"BOOK2_ID"_s} << none;
        QTest::newRow("Name") << u"Name"_s
                              << QStringList{u"NAME_ID VARChar(6)"_s, u"seito_No VARChar(6)"_s, u"sex SMALLINT"_s,
                                             u"NAME VARChar(40)"_s, u"mihenkyakuSU SMALLINT"_s,
                                             u"Seito_NO2 VARChar(6)"_s, u"PostNo VARChar(10)"_s,
                                             u"Adress VARChar(40)"_s, u"Tel VARChar(15)"_s, u"syozoku_ID INTEGER"_s}
                              << QStringList{u"NAME_ID"_s} << QStringList{u"NAME_ID"_s}
                              << QStringList{u"seito_No(seito_no)"_s};
        QTest::newRow("kashibo") << u"kashibo"_s
                                 << QStringList{u"AutoID Integer"_s, u"BOOK_ID INTEGER"_s, u"NAME_ID VARChar(6)"_s,
                                                u"henkyakuyotei DateTime"_s, u"kashiFlg VarChar(1)"_s,
                                                u"seitoNo VARChar(5)"_s, u"kashidashibi DateTime"_s,
                                                u"henkyakubi DateTime"_s, u"ISBN_ID VARChar(15)"_s}
                                 << QStringList{u"AutoID"_s} << none
                                 << QStringList{u"Book_ID(book_id)"_s, u"kashibo_open(book_id)"_s, u"kashibo_time(kashidashibi)"_s, u"kashibo_user_open(name_id)"_s, u"Name_ID(name_id)"_s};
        QTest::newRow("yoyaku") << u"yoyaku"_s
                                << QStringList{u"Book_ID INTEGER"_s, u"yoyaku_No INTEGER"_s, u"Name_ID VARChar(6)"_s,
                                               u"Seito_No VARChar(6)"_s, u"Name VARChar(40)"_s,
                                               u"yoyakubi DateTime"_s, u"ISBN_ID VARChar(15)"_s,
                                               u"yoyakuDTime TIMESTAMP"_s, u"Memo VARChar(40)"_s}
                                << QStringList{u"Book_ID"_s, u"yoyaku_No"_s} << none << none;
        QTest::newRow("NDC") << u"NDC"_s << QStringList{u"NDC_ID FLOAT"_s, u"NDC VarChar(24)"_s}
                             << QStringList{u"NDC_ID"_s} << QStringList{u"NDC_ID"_s} << none;
        QTest::newRow("HKN") << u"HKN"_s << QStringList{u"HKN_ID INTEGER"_s, u"HKN VARChar(24)"_s}
                             << QStringList{u"HKN_ID"_s} << QStringList{u"HKN_ID"_s} << none;
        QTest::newRow("ZAIGEN") << u"ZAIGEN"_s << QStringList{u"ZAIGEN_ID INTEGER"_s, u"ZAIGEN VARChar(20)"_s}
                                << QStringList{u"ZAIGEN_ID"_s} << QStringList{u"ZAIGEN_ID"_s} << none;
        QTest::newRow("UKEIRE") << u"UKEIRE"_s << QStringList{u"UKEIRE_ID INTEGER"_s, u"UKEIRE VARChar(20)"_s}
                                << QStringList{u"UKEIRE_ID"_s} << QStringList{u"UKEIRE_ID"_s} << none;
        QTest::newRow("SYOZOKU") << u"SYOZOKU"_s << QStringList{u"SYOZOKU_ID INTEGER"_s, u"SYOZOKU VARChar(20)"_s}
                                 << QStringList{u"SYOZOKU_ID"_s} << QStringList{u"SYOZOKU_ID"_s} << none;
        QTest::newRow("WK01") << u"WK01"_s << QStringList{u"BOOK_ID INTEGER"_s, u"syomei VARChar(30)"_s}
                              << QStringList{u"BOOK_ID"_s} << none << none;
        // Reg is ID with the declared type AUTOINC, then A1 to A4, N1 to N4 and B1 to B4. The
        // outer loop runs over the three patterns, so the A columns come first and there are 13
        // columns in all.
        QStringList reg{u"ID AUTOINC"_s};
        for (const QString &column : {u"A%1 VARChar(10)"_s, u"N%1 INTEGER"_s, u"B%1 VARChar(100)"_s})
            for (int i = 1; i <= 4; ++i)
                reg << column.arg(i);
        QTest::newRow("Reg") << u"Reg"_s << reg << QStringList{u"ID"_s} << none << none;
    }

    void newFileSchema()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, key);
        QFETCH(QStringList, notNull);
        QFETCH(QStringList, indexes);

        Fixture fx;
        fx.openDatabases();
        // Making a new file shows no dialog.
        QVERIFY(fx.dialogs.texts().isEmpty());
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        QCOMPARE(columnsOf(c, table), upperTypes(columns));
        // The file keeps each declared type as written.
        const QString sql = c.scalar(u"SELECT sql FROM sqlite_master WHERE type='table' AND name=?"_s, {table}).toString();
        for (const QString &col : columns) {
            // The column as it must appear in the CREATE statement: "kakaku real" must be found as
            // "\"kakaku\" real", so the name is quoted and the type keeps its spelling. This is a
            // substring test, so clauses after the type such as PRIMARY KEY do not matter.
            const QString written = u'"' + col.section(u' ', 0, 0) + u"\" "_s + col.section(u' ', 1);
            QVERIFY2(sql.contains(written), qPrintable(written));
        }
        QCOMPARE(keyOf(c, table), key);
        QCOMPARE(notNullOf(c, table), notNull);
        QCOMPARE(indexesOf(c, table), indexes);
        // SQLite adds sqlite_sequence by itself once a table uses AUTOINCREMENT, so it is left out
        // of the count of twelve.
        QCOMPARE(rows(c, u"SELECT count(*) FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"_s),
                 QStringList{u"12"_s});
    }

    void newFileDefaultRows()
    {
        Fixture fx;
        // ISBNLength is zeroed first, so a 13 afterwards can only have been set by this start.
        ISBNLength = 0;
        fx.openDatabases();
        QCOMPARE(ISBNLength, 13);
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // Reg starts with ten rows, IDs 1 to 10, all empty except two. Row 2's N3 holds 13, the
        // same value ISBNLength gets (isbnLength ties the two together), and row 10's N1 holds 5.
        QCOMPARE(rows(c, u"SELECT ID, A1, N1, N3, B1 FROM Reg ORDER BY ID"_s),
                 (QStringList{u"1|NULL|NULL|NULL|NULL"_s, u"2|NULL|NULL|13|NULL"_s, u"3|NULL|NULL|NULL|NULL"_s,
                              u"4|NULL|NULL|NULL|NULL"_s, u"5|NULL|NULL|NULL|NULL"_s, u"6|NULL|NULL|NULL|NULL"_s,
                              u"7|NULL|NULL|NULL|NULL"_s, u"8|NULL|NULL|NULL|NULL"_s, u"9|NULL|NULL|NULL|NULL"_s,
                              u"10|NULL|5|NULL|NULL"_s}));
        QCOMPARE(rows(c, u"SELECT HKN_ID, HKN FROM HKN ORDER BY 1"_s),
                 (QStringList{u"1|図書室"_s, u"2|書庫１"_s, u"3|書庫２"_s}));
        QCOMPARE(rows(c, u"SELECT UKEIRE_ID, UKEIRE FROM UKEIRE ORDER BY 1"_s),
                 (QStringList{u"1|ＡＡ書店"_s, u"2|ＢＢ書店"_s, u"3|ＣＣ書店"_s}));
        QCOMPARE(rows(c, u"SELECT ZAIGEN_ID, ZAIGEN FROM ZAIGEN ORDER BY 1"_s),
                 (QStringList{u"1|一般消耗品費"_s, u"2|備品費"_s, u"3|寄\u3000贈"_s}));

        // The built-in classes: every tenth code from 0 to 980, with their blanks as shipped.
        QStringList codes;
        // Codes 0, 10, … 980 give 99 values.
        for (int code = 0; code <= 980; code += 10)
            codes << QString::number(code);
        QCOMPARE(rows(c, u"SELECT NDC_ID FROM NDC ORDER BY NDC_ID"_s), codes);
        // NDC_ID is declared FLOAT, so it has REAL affinity and whole codes are stored as real.
        // DISTINCT proves that no row was stored as integer or text.
        QCOMPARE(rows(c, u"SELECT DISTINCT typeof(NDC_ID) FROM NDC"_s), QStringList{u"real"_s});
        // Joining the values in SQL makes SQLite turn the real into text itself, so code 70 reads
        // "70.0" here. Read as a plain column, as in the query above, it reads "70". Seven codes
        // are picked to check their names exactly, including the full-width and ASCII spaces
        // inside them.
        QCOMPARE(rows(c, u"SELECT NDC_ID || '|' || NDC FROM NDC WHERE NDC_ID IN (0, 70, 230, 340, 350, 370, 980)"
                         " ORDER BY NDC_ID"_s),
                 (QStringList{u"0.0|＜総\u3000記＞"_s, u"70.0|ｼﾞｬｰﾅﾘｽﾞﾑ、新 聞"_s, u"230.0|ﾖｰﾛｯﾊﾟ史西洋史"_s,
                              u"340.0|財      政"_s, u"350.0|統  \u3000\u3000計"_s, u"370.0|教      育"_s,
                              u"980.0|ロシア文学"_s}));
        // The global list's lines equal the built-in defaults. The first default line is a CSV
        // header naming the two NDC columns, so the defaults have the shape of an NDC.CSV file.
        QCOMPARE(ListData->Memo2Lines(), TListData::DefaultNdcLines());
        QCOMPARE(TListData::DefaultNdcLines().first(), u"\"NDC_ID\",\"NDC\""_s);
    }

    void listDataStaysHidden()
    {
        QWidget owner;
        TListData list(&owner);
        owner.show();
        // Waiting until the owner is really on screen gives a child that follows its parent's
        // visibility the chance to appear before the check.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QVERIFY(!list.isVisible());
        // 100 lines, as many as one header line plus the 99 built-in codes.
        QCOMPARE(list.Memo2Lines().size(), 100);
    }

    // A second start finds everything in place: it reads and writes nothing, even while
    // another PC holds the write lock.
    void secondRunChangesNothing()
    {
        Fixture fx;
        fx.openDatabases();
        {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.mainPath());
            // A book with a 12-character ISBN and N3 set to 12, so this start must read the length
            // 12 from the file without rewriting anything.
            c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (1, '本', '978456789012')"_s);
            c.exec(u"UPDATE Reg SET N3 = 12 WHERE ID = 2"_s);
            // A lending with dates only and no time of day, leaving the time-cutting step nothing
            // to change.
            c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakuyotei, henkyakubi, kashiFlg)"
                   " VALUES (1, '000001', '2024-05-01', '2024-05-08', NULL, '1')"_s);
        }
        const QStringList before = dump(fx.mainPath());

        Db::Connection other(u"otherPc"_s);
        other.setDatabase(fx.mainPath());
        // The other connection opens a transaction and writes, so it holds the write lock until
        // the rollback. Any write by the pass would then have to wait.
        other.begin();
        other.exec(u"UPDATE Reg SET A1='A' WHERE ID=1"_s);
        // A write would wait for the other PC's lock as long as the busy time-out, set long here.
        constexpr int kLongBusy = 60000;
        DM->FDConnectionMain.setBusyTimeout(kLongBusy);
        QElapsedTimer t;
        t.start();
        makeTbl();
        // Finishing in under half the time-out shows that the pass never waited for the lock, and
        // so attempted no write.
        QVERIFY2(t.elapsed() < kLongBusy / 2, "waited for the other PC's write lock");
        // The rollback releases the lock and discards the change to A1, so the dump comparison
        // below sees only what the pass did.
        other.rollback();

        // 12 is the value N3 was given above.
        QCOMPARE(ISBNLength, 12);
        QVERIFY(fx.dialogs.texts().isEmpty());
        QCOMPARE(dump(fx.mainPath()), before);
    }

    void isbnLength_data()
    {
        QTest::addColumn<bool>("books");
        QTest::addColumn<QVariant>("n3");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("n3After");
        // With no books, the length becomes 13 and N3 is rewritten to 13 whatever it held. With
        // books, the length is 13 only if N3 already holds 13 and 12 otherwise, and N3 is left as
        // it was, whether NULL or 10.
        QTest::newRow("empty catalogue, 12 before") << false << QVariant(12) << 13 << u"13"_s;
        QTest::newRow("empty catalogue, NULL before") << false << QVariant() << 13 << u"13"_s;
        QTest::newRow("books, NULL") << true << QVariant() << 12 << u"NULL"_s;
        QTest::newRow("books, 12") << true << QVariant(12) << 12 << u"12"_s;
        QTest::newRow("books, 13") << true << QVariant(13) << 13 << u"13"_s;
        QTest::newRow("books, other number") << true << QVariant(10) << 12 << u"10"_s;
    }

    void isbnLength()
    {
        QFETCH(bool, books);
        QFETCH(QVariant, n3);
        QFETCH(int, length);
        QFETCH(QString, n3After);
        Fixture fx;
        fx.openDatabases();
        Db::Connection c(u"setup"_s);
        c.setDatabase(fx.mainPath());
        if (books)
            c.exec(u"INSERT INTO Book (BOOK_ID) VALUES (1), (2)"_s);
        // An invalid QVariant binds SQL NULL.
        c.exec(u"UPDATE Reg SET N3 = ? WHERE ID = 2"_s, {n3});
        ISBNLength = 0;
        makeTbl();
        QCOMPARE(ISBNLength, length);
        QCOMPARE(rows(c, u"SELECT N3 FROM Reg WHERE ID = 2"_s), QStringList{n3After});
    }

    void lendingTimesAreCut()
    {
        Fixture fx;
        fx.openDatabases();
        Db::Connection c(u"setup"_s);
        c.setDatabase(fx.mainPath());
        // Three lendings. The first has a morning time on the lending date. The second has 00:30
        // on the lending date and times on the other two dates. The third has plain dates.
        c.exec(u"INSERT INTO kashibo (kashidashibi, henkyakuyotei, henkyakubi) VALUES"
               " ('2024-05-01 10:30:00.000', '2024-05-08', NULL),"
               " ('2024-05-02 00:30:00.000', '2024-05-09 23:59:59.000', '2024-05-03 01:00:00.000'),"
               " ('2024-05-04', '2024-05-11', '2024-05-05')"_s);
        makeTbl();
        // A time of day before 01:00 reads as none.
        QCOMPARE(rows(c, u"SELECT kashidashibi, henkyakuyotei, henkyakubi FROM kashibo ORDER BY AutoID"_s),
                 (QStringList{u"2024-05-01|2024-05-08|NULL"_s, u"2024-05-02 00:30:00.000|2024-05-09|2024-05-03"_s,
                              u"2024-05-04|2024-05-11|2024-05-05"_s}));
    }

    // Times of day written by another program, into new records or old ones, on a file that
    // has the index of timed records or (made by an earlier edition) has not.
    void lendingTimesOfAnotherProgramAreCut_data()
    {
        QTest::addColumn<bool>("withoutIndex");
        QTest::newRow("index made at an earlier start") << false;
        QTest::newRow("file without the index") << true;
    }
    void lendingTimesOfAnotherProgramAreCut()
    {
        QFETCH(bool, withoutIndex);
        Fixture fx;
        fx.openDatabases();
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // Two date-only lendings; the first gets a time from outside below.
        c.exec(u"INSERT INTO kashibo (kashidashibi, henkyakuyotei, henkyakubi) VALUES"
               " ('2024-05-01', '2024-05-08', NULL), ('2024-05-02', '2024-05-09', NULL)"_s);
        if (withoutIndex)
            c.exec(u"DROP INDEX kashibo_time"_s);
        c.close();
        QProcess shell;
        // The sqlite3 command-line program writes outside the application. It puts a time on the
        // first lending's return date and adds a lending whose lending date has a time.
        shell.start(u"sqlite3"_s, {fx.mainPath(), u"UPDATE kashibo SET henkyakubi = '2024-05-06 14:20:00' WHERE AutoID = 1;"
                                                   "INSERT INTO kashibo (kashidashibi, henkyakuyotei) VALUES"
                                                   " ('2024-05-03 09:10:00.000', '2024-05-10');"_s});
        // Up to 30 seconds for the shell; exit code 0 means both statements ran.
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        makeTbl();
        // Both outside times are cut to the date, and the untouched second row stays as it was.
        QCOMPARE(rows(c, u"SELECT kashidashibi, henkyakuyotei, henkyakubi FROM kashibo ORDER BY AutoID"_s),
                 (QStringList{u"2024-05-01|2024-05-08|2024-05-06"_s, u"2024-05-02|2024-05-09|NULL"_s,
                              u"2024-05-03|2024-05-10|NULL"_s}));
        // In both rows the index exists after the pass, so a dropped index is made again.
        QCOMPARE(rows(c, u"SELECT count(*) FROM sqlite_master WHERE name = 'kashibo_time'"_s), QStringList{u"1"_s});
    }

    // A file indexed by every record's pupil number at an earlier start loses that index; the
    // records and the other indexes stay.
    void indexOfTheRecordsPupilNumbersIsDropped()
    {
        Fixture fx;
        fx.openDatabases();
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // A lending that holds a pupil number, which must survive the index being dropped.
        c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (7, '100001', '10101', '1')"_s);
        c.exec(u"CREATE INDEX seitoNo ON kashibo (seitoNo)"_s);
        // Only indexes on the pupil-number column, found ignoring case, proving that exactly this
        // one exists before the pass.
        const QStringList others = indexesOf(c, u"kashibo"_s).filter(u"(seitono)"_s, Qt::CaseInsensitive);
        QCOMPARE(others, QStringList{u"seitoNo(seitono)"_s});
        makeTbl();
        // The five indexes a new file has remain; seitoNo is gone.
        QCOMPARE(indexesOf(c, u"kashibo"_s),
                 (QStringList{u"Book_ID(book_id)"_s, u"kashibo_open(book_id)"_s, u"kashibo_time(kashidashibi)"_s,
                              u"kashibo_user_open(name_id)"_s, u"Name_ID(name_id)"_s}));
        QCOMPARE(rows(c, u"SELECT BOOK_ID, seitoNo FROM kashibo"_s), QStringList{u"7|10101"_s});
        // Name's index on its own seito_No column has a similar name but another table, and it
        // stays.
        QCOMPARE(indexesOf(c, u"Name"_s), QStringList{u"seito_No(seito_no)"_s});
    }

    void ndcCsvEncodings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("UTF-8 with BOM") << u"ndc_utf8bom.csv"_s;
        QTest::newRow("UTF-8 without BOM") << u"ndc_utf8.csv"_s;
        QTest::newRow("UTF-16LE") << u"ndc_utf16le.csv"_s;
        QTest::newRow("UTF-16BE") << u"ndc_utf16be.csv"_s;
        QTest::newRow("CP932") << u"ndc_cp932.csv"_s;
    }

    void ndcCsvEncodings()
    {
        QFETCH(QString, file);
        Fixture fx;
        // An NDC.CSV in the program folder before the first start makes the new file's classes
        // come from it instead of the built-in list.
        QVERIFY(QFile::copy(Fixture::testData(file), fx.progDir + u"NDC.CSV"_s));
        fx.openDatabases();
        QVERIFY(fx.dialogs.texts().isEmpty());
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // The same six rows for every encoding, including the fractional code 913.6 and code 990
        // with an empty name.
        QCOMPARE(rows(c, u"SELECT NDC_ID || '|' || NDC FROM NDC ORDER BY NDC_ID"_s),
                 (QStringList{u"0.0|＜総\u3000記＞"_s, u"70.0|ｼﾞｬｰﾅﾘｽﾞﾑ、新 聞"_s, u"340.0|財      政"_s,
                              u"913.6|日本の小説"_s, u"980.0|ロシア文学"_s, u"990.0|"_s}));
    }

    void ndcCsvHeaderOnlyFillsLater()
    {
        Fixture fx;
        // A header line only, so there are no classes to load.
        Fixture::writeFile(fx.progDir + u"NDC.CSV"_s, "\"NDC_ID\",\"NDC\"\r\n");
        fx.openDatabases();
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // A header-only file loads nothing and shows no dialog.
        QCOMPARE(rows(c, u"SELECT count(*) FROM NDC"_s), QStringList{u"0"_s});
        Fixture::writeFile(fx.progDir + u"NDC.CSV"_s, "\"NDC_ID\",\"NDC\"\r\n0,\"general\"\r\n10,\"libraries\"\r\n");
        // With the table still empty, the next pass loads the two lines now in the file.
        makeTbl();
        QCOMPARE(rows(c, u"SELECT NDC_ID || '|' || NDC FROM NDC ORDER BY NDC_ID"_s),
                 (QStringList{u"0.0|general"_s, u"10.0|libraries"_s}));
        QVERIFY(fx.dialogs.texts().isEmpty());
    }

    void badNdcCsv_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number")
            << QByteArray("\"NDC_ID\",\"NDC\"\r\n0,\"a\"\r\nabc,\"b\"\r\n20,\"c\"\r\n")
            << u"NDC.CSV の 3 行目を読み込めません。分類コードが数値ではありません。\nabc,\"b\"\n\n"
               "NDC分類は登録していません。NDC.CSV を直してから、もう一度起動してください。"_s;
        // 10.0 repeats 10 as a number, so codes are compared by value, not as text.
        QTest::newRow("repeated code")
            << QByteArray("\"NDC_ID\",\"NDC\"\r\n0,\"a\"\r\n10,\"b\"\r\n10.0,\"c\"\r\n")
            << u"NDC.CSV の 4 行目を読み込めません。分類コードが前の行と重複しています。\n10.0,\"c\"\n\n"
               "NDC分類は登録していません。NDC.CSV を直してから、もう一度起動してください。"_s;
    }

    void badNdcCsv()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        Fixture fx;
        Fixture::writeFile(fx.progDir + u"NDC.CSV"_s, csv);
        fx.openDatabases();
        // Exactly one dialog, with the text of this row.
        QCOMPARE(fx.dialogs.texts(), QStringList{message});

        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // Not even the valid lines before the bad one are loaded: the file is taken whole or not
        // at all.
        QCOMPARE(rows(c, u"SELECT count(*) FROM NDC"_s), QStringList{u"0"_s});
        // The steps after the class list still ran.
        QCOMPARE(rows(c, u"SELECT count(*) FROM ZAIGEN"_s), QStringList{u"3"_s});
        QCOMPARE(indexesOf(c, u"kashibo"_s), (QStringList{u"Book_ID(book_id)"_s, u"kashibo_open(book_id)"_s, u"kashibo_time(kashidashibi)"_s, u"kashibo_user_open(name_id)"_s, u"Name_ID(name_id)"_s}));

        // Once the file is put right, the next start loads it.
        Fixture::writeFile(fx.progDir + u"NDC.CSV"_s, "\"NDC_ID\",\"NDC\"\r\n0,\"a\"\r\n10,\"b\"\r\n");
        // Clearing the dialogs means the check below sees only what this pass shows.
        fx.dialogs.clear();
        makeTbl();
        QVERIFY(fx.dialogs.texts().isEmpty());
        QCOMPARE(rows(c, u"SELECT count(*) FROM NDC"_s), QStringList{u"2"_s});
    }

    void textFileLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // CR, LF and CRLF each end a line. A final ending adds no empty line, and an unended last
        // line still counts. "a\r\rb\r" gives a blank middle line, and empty input gives no lines.
        // The last row is CP932 text, which must come back as the kana listed.
        QTest::newRow("CRLF, last ended") << QByteArray("a\r\nb\r\n") << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("LF, last open") << QByteArray("a\nb") << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("CR and a blank line") << QByteArray("a\r\rb\r") << QStringList{u"a"_s, QString(), u"b"_s};
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("CP932 kana") << QByteArray("\x83\x65\x83\x58\x83\x67\r\n") << QStringList{u"テスト"_s};
    }

    void textFileLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(TMakeTable::TextFileLines(bytes), lines);
    }

    // Tables of earlier editions gain their columns one by one, and their indexes; files of
    // the old table format go.
    void oldTablesAreUpgraded()
    {
        Fixture fx;
        {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.mainPath());
            // An early Book holding one row, whose values must survive the upgrade.
            createEarlyBook(c);
            c.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (7, '古い本')"_s);
            // Book2 with only its early columns: key, date, the three codes, ISBN2 and yobi1 to
            // yobi5, eleven in all.
            c.exec(u"CREATE TABLE Book2 (BOOK2_ID INTEGER Not null PRIMARY KEY, tourokubi2 DateTime,"
                   " HKN_ID2 INTEGER, ZAIGEN_ID2 INTEGER, UKEIRE_ID2 INTEGER, ISBN2 VARChar(15), yobi1 INTEGER,"
                   " yobi2 INTEGER, yobi3 INTEGER, yobi4 INTEGER, yobi5 INTEGER)"_s);
            c.exec(u"INSERT INTO Book2 (BOOK2_ID, ISBN2, yobi2) VALUES (3, '978456789012', 1)"_s);
            // kashibo without ISBN_ID, Name with five columns and yoyaku with six.
            c.exec(u"CREATE TABLE kashibo (AutoID Integer Primary key Autoincrement, BOOK_ID INTEGER,"
                   " NAME_ID VARChar(6), henkyakuyotei DateTime, kashiFlg VarChar(1), seitoNo VARChar(5),"
                   " kashidashibi DateTime, henkyakubi DateTime)"_s);
            c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (7, '000001', '1')"_s);
            c.exec(u"CREATE TABLE Name (NAME_ID VARChar(6) Not null PRIMARY KEY, seito_No VARChar(6), sex SMALLINT,"
                   " NAME VARChar(40), mihenkyakuSU SMALLINT)"_s);
            c.exec(u"CREATE TABLE yoyaku (Book_ID INTEGER, yoyaku_No INTEGER, Name_ID VARChar(6),"
                   " Seito_No VARChar(6), Name VARChar(40), yoyakubi DateTime, PRIMARY KEY (Book_ID, yoyaku_No))"_s);
        }
        // Files of the old format in the data folder. Name.DBK is kept, so only the files listed
        // here are removed, not every file with that extension.
        const QStringList oldFiles{u"kashibo.DBK"_s, u"kashibo.IBK"_s, u"Book.DBK"_s, u"Book.BBK"_s, u"Book.IBK"_s};
        for (const QString &name : oldFiles)
            Fixture::writeFile(fx.dataDir + name, "old");
        Fixture::writeFile(fx.dataDir + u"Name.DBK"_s, "kept");

        fx.openDatabases();
        QVERIFY(fx.dialogs.texts().isEmpty());

        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // The 27 early columns, then the added columns in the order the upgrade adds them. Their
        // type spellings (Boolean, Char, Date, char) differ from those of a new file.
        QStringList book = bookLayout(false).mid(0, 27);
        book << u"sakujoF Boolean"_s << u"count integer"_s << u"key1 Char(30)"_s << u"key2 Char(30)"_s
             << u"ISBN Char(15)"_s;
        for (int i = 1; i <= 5; ++i)
            book << u"yobi%1_ID Integer"_s.arg(i);
        book << u"haiki_date Date"_s << u"URL char(100)"_s;
        QCOMPARE(columnsOf(c, u"Book"_s), upperTypes(book));
        QCOMPARE(indexesOf(c, u"Book"_s), (QStringList{u"ISBN(isbn)"_s, u"key1(key1)"_s, u"key2(key2)"_s}));

        // The early columns first (key, date, the three codes, ISBN, yobi1 to yobi5), then the rest.
        const QStringList book2 = bookLayout(true);
        // Indices 0 and 1 are the key and date, 18 to 20 the three codes, and 29 to 34 ISBN2 with
        // yobi1 to yobi5. These match the early Book2 created above.
        QStringList expected2 = book2.mid(0, 2) + book2.mid(18, 3) + book2.mid(29, 6);
        for (QString col : book2) {
            if (expected2.contains(col))
                continue;
            if (col.startsWith(u"syomei"_s) || col.startsWith(u"cyosya"_s))
                col.replace(u"VARChar"_s, u"varchar"_s);
            expected2 << col;
        }
        QCOMPARE(columnsOf(c, u"Book2"_s), upperTypes(expected2));

        // kashibo gains ISBN_ID as its last column.
        QCOMPARE(columnsOf(c, u"kashibo"_s).last(), u"ISBN_ID CHAR(15)"_s);
        // An upgraded kashibo has six indexes, one more than a new file: the index on ISBN_ID.
        QCOMPARE(indexesOf(c, u"kashibo"_s),
                 (QStringList{u"Book_ID(book_id)"_s, u"ISBN_ID(isbn_id)"_s, u"kashibo_open(book_id)"_s,
                              u"kashibo_time(kashidashibi)"_s, u"kashibo_user_open(name_id)"_s, u"Name_ID(name_id)"_s}));
        // Name's columns from the sixth on, as the upgrade declares them; Seito_No2 is char(5),
        // where a new file declares VARChar(6).
        QCOMPARE(columnsOf(c, u"Name"_s).mid(5),
                 upperTypes({u"Seito_No2 char(5)"_s, u"PostNo char(10)"_s, u"Adress char(40)"_s, u"Tel char(15)"_s,
                              u"syozoku_ID Integer"_s}));
        QCOMPARE(indexesOf(c, u"Name"_s), QStringList{u"seito_No(seito_no)"_s});
        // yoyaku's columns from the seventh on.
        QCOMPARE(columnsOf(c, u"yoyaku"_s).mid(6),
                 upperTypes({u"ISBN_ID CHARACTER(15)"_s, u"yoyakuDTime TIMESTAMP"_s, u"Memo Character(40)"_s}));

        // The old row keeps its values, and the added columns hold NULL.
        QCOMPARE(rows(c, u"SELECT BOOK_ID, syomei2, key1 FROM Book"_s), QStringList{u"7|古い本|NULL"_s});
        QCOMPARE(rows(c, u"SELECT BOOK2_ID, ISBN2, yobi2, syomei1 FROM Book2"_s),
                 QStringList{u"3|978456789012|1|NULL"_s});
        QCOMPARE(rows(c, u"SELECT BOOK_ID, NAME_ID, kashiFlg FROM kashibo"_s), QStringList{u"7|000001|1"_s});
        for (const QString &name : oldFiles)
            QVERIFY2(!QFile::exists(fx.dataDir + name), qPrintable(name));
        QVERIFY(QFile::exists(fx.dataDir + u"Name.DBK"_s));

        // Upgraded, the file is like any other at the next start.
        const QStringList before = dump(fx.mainPath());
        makeTbl();
        QCOMPARE(dump(fx.mainPath()), before);
        QVERIFY(fx.dialogs.texts().isEmpty());
    }

    // A failure among the Book upgrades is reported once; the other tables are upgraded all the same.
    void bookUpgradeFailureIsReported()
    {
        Fixture fx;
        {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.mainPath());
            createEarlyBook(c);
            // Index names are shared across the whole database, so an index named key2 on another
            // table blocks the Book index of that name.
            c.exec(u"CREATE TABLE other (key2 INTEGER)"_s);
            c.exec(u"CREATE INDEX key2 ON other (key2)"_s); // takes the name the Book index needs
            c.exec(u"CREATE TABLE yoyaku (Book_ID INTEGER, yoyaku_No INTEGER, Name_ID VARChar(6),"
                   " Seito_No VARChar(6), Name VARChar(40), yoyakubi DateTime, PRIMARY KEY (Book_ID, yoyaku_No))"_s);
        }
        fx.openDatabases();
        // One dialog, however many Book steps are affected.
        QCOMPARE(fx.dialogs.texts(), QStringList{kProblem});
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.mainPath());
        // Book still gained key1, and yoyaku its Memo column.
        QVERIFY(c.columnExists(u"Book"_s, u"key1"_s));
        QVERIFY(c.columnExists(u"yoyaku"_s, u"Memo"_s));
        // Book is empty, so the empty-catalogue rule still gives 13 after the failure.
        QCOMPARE(ISBNLength, 13);
    }
};

LBX_TEST(TestMakeTbl);
#include "TestMakeTbl.moc"
