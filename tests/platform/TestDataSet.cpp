// The record set the screens edit tables through, against real SQLite files.
#include "TestRunner.h"

#include "platform/DataSet.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A temporary SQLite file holding Book and log. dir is declared first, so it is removed only after
// conn is gone.
struct Db1
{
    QTemporaryDir dir;
    Db::Connection conn{u"t"_s};
    Db1()
    {
        conn.setDatabase(dir.filePath(u"t.db3"_s));
        // log has an AUTOINCREMENT key and a NOT NULL column; these are used to check what the
        // data set detects and what SQLite refuses.
        conn.runScript(u"CREATE TABLE Book (BOOK_ID INTEGER Not null, syomei2 VARChar(60), kakaku real,"
                       " tourokubi DateTime, haikiF BOOLEAN, ISBN VARChar(15), PRIMARY KEY (BOOK_ID));"
                       "CREATE TABLE log (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, note VARChar(10) NOT NULL)"_s);
    }
    // Inserts ids 1 to n titled 書名1 to 書名n in one transaction, straight through SQL, so the data
    // set's field sizes do not apply.
    void fill(int n)
    {
        Db::Transaction tr(conn);
        QSqlQuery q = conn.prepare(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s);
        for (int i = 1; i <= n; ++i)
            Db::execPrepared(q, {i, u"書名%1"_s.arg(i)});
        tr.commit();
    }
    QVariant one(const QString &sql) { return conn.scalar(sql); }
};

// Returns a new data set that the caller owns; the tests hold it in a unique_ptr. The title
// field's size of 6 cuts longer titles, and isbn2 is not a Book column: the calc callback fills it
// with ISBN followed by !.
DataSet *book(Db1 &db)
{
    auto *ds = new DataSet(&db.conn, u"book"_s);
    ds->setFieldDefs({{u"BOOK_ID"_s, FieldType::Integer, 0, u"図書番号"_s, false, true},
                      {u"syomei2"_s, FieldType::String, 6, u"書名"_s},
                      {u"kakaku"_s, FieldType::Float, 0},
                      {u"tourokubi"_s, FieldType::DateTime, 0},
                      {u"haikiF"_s, FieldType::Boolean, 0},
                      {u"ISBN"_s, FieldType::String, 15},
                      {u"isbn2"_s, FieldType::String, 20, {}, false, false, true}});
    ds->setIndexFieldNames(u"BOOK_ID"_s);
    ds->setCalcFields([](Record &r) { r.setValue(u"isbn2"_s, QString(r.value(u"ISBN"_s).toString() + u"!"_s)); });
    return ds;
}

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT
private slots:
    void walksALargeTableInOrder()
    {
        Db1 db;
        db.fill(3000);
        // Negating the ids and then adding 5000 reverses them: 1 becomes 4999 and 3000 becomes
        // 2000, so key order is the reverse of the order in which rows were inserted.
        db.conn.exec(u"UPDATE Book SET BOOK_ID = -BOOK_ID"_s);
        db.conn.exec(u"UPDATE Book SET BOOK_ID = 5000 + BOOK_ID"_s); // stored order differs from key order
        std::unique_ptr<DataSet> ds(book(db));
        ds->open();
        QCOMPARE(ds->recordCount(), 3000);
        int n = 0;
        qint64 prev = 0;
        // Walking with next must give strictly rising ids, from 2000 up to 4999.
        for (ds->first(); !ds->eof(); ds->next()) {
            qint64 id = ds->fieldByName(u"BOOK_ID"_s).asLargeInt();
            QVERIFY(id > prev);
            prev = id;
            ++n;
        }
        QCOMPARE(n, 3000);
        QCOMPARE(ds->valueAt(0, 0).toInt(), 2000);
        QCOMPARE(ds->valueAt(2999, 0).toInt(), 4999);
        // Id 4000 was 1000 before the updates, hence 書名1000. Id 1 no longer exists, and the failed
        // locate leaves the current record on 4000.
        QVERIFY(ds->locate(u"BOOK_ID"_s, 4000));
        QCOMPARE(ds->fieldByName(u"syomei2"_s).asString(), u"書名1000"_s);
        QVERIFY(!ds->locate(u"BOOK_ID"_s, 1));
        QCOMPARE(ds->fieldByName(u"BOOK_ID"_s).asInteger(), 4000); // a failed locate stays put
    }

    void editsAppendsAndDeletes()
    {
        Db1 db;
        db.fill(3);
        std::unique_ptr<DataSet> ds(book(db));
        ds->open();
        QVERIFY(ds->locate(u"BOOK_ID"_s, 2));
        ds->edit();
        ds->setValue(u"syomei2"_s, u"とても長い書名です"_s); // truncated to the field's size
        // A numeric string is converted for the Float field; SQLite shows the stored REAL as
        // 1500.0 when it is concatenated.
        ds->setValue(u"kakaku"_s, u"1500"_s);
        ds->setValue(u"tourokubi"_s, QDate(2025, 4, 1));
        ds->setValue(u"haikiF"_s, true);
        ds->setValue(u"ISBN"_s, u"978410"_s);
        // isbn2 is recalculated as soon as ISBN is set, before the post.
        QCOMPARE(ds->fieldByName(u"isbn2"_s).asString(), u"978410!"_s);
        ds->post();
        // The stored values are the title cut to 6 characters, the date in ISO form and the
        // boolean as 1. Read back, the date shows with slashes and the boolean as True.
        QCOMPARE(db.one(u"SELECT syomei2 || '|' || kakaku || '|' || tourokubi || '|' || haikiF FROM Book WHERE BOOK_ID=2"_s)
                     .toString(),
                 u"とても長い書|1500.0|2025-04-01|1"_s);
        QCOMPARE(ds->fieldByName(u"tourokubi"_s).asString(), u"2025/04/01"_s);
        QCOMPARE(ds->fieldByName(u"haikiF"_s).asString(), u"True"_s);

        ds->append();
        ds->setValue(u"BOOK_ID"_s, 10);
        ds->next(); // moving on posts a changed new record
        QCOMPARE(db.one(u"SELECT count(*) FROM Book"_s).toInt(), 4);
        ds->append();
        ds->first(); // an untouched new record is dropped
        QCOMPARE(db.one(u"SELECT count(*) FROM Book"_s).toInt(), 4);

        QVERIFY(ds->locate(u"BOOK_ID"_s, 1));
        // Deleting id 1 removes it from the file and from the record count, and leaves the data
        // set on the next record, id 2.
        ds->deleteRecord();
        QCOMPARE(db.one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"2,3,10"_s);
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->fieldByName(u"BOOK_ID"_s).asInteger(), 2);
    }

    // BOOK_ID is an INTEGER PRIMARY KEY, the row id itself: a changed key moves the row.
    void changedIntegerKeyKeepsItsRecord_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("at once") << false;
        QTest::newRow("cached") << true;
    }
    void changedIntegerKeyKeepsItsRecord()
    {
        QFETCH(bool, cached);
        Db1 db;
        db.fill(3);
        std::unique_ptr<DataSet> ds(book(db));
        ds->setCachedUpdates(cached);
        ds->open();
        QVERIFY(ds->locate(u"BOOK_ID"_s, 2));
        ds->edit();
        // Changing the key to 20 must keep the data set on the same record. The second edit must
        // then update the row now keyed 20, not a row keyed 2.
        ds->setValue(u"BOOK_ID"_s, 20);
        ds->post();
        if (cached)
            ds->applyUpdates();
        QCOMPARE(ds->fieldByName(u"BOOK_ID"_s).asInteger(), 20);
        ds->edit();
        ds->setValue(u"syomei2"_s, u"改題"_s);
        ds->post();
        if (cached)
            ds->applyUpdates();
        QCOMPARE(db.one(u"SELECT group_concat(BOOK_ID || syomei2) FROM Book"_s).toString(), u"1書名1,3書名3,20改題"_s);
        // The renamed record stays at index 1 instead of moving after 3 in key order.
        QCOMPARE(ds->valueAt(1, 1).toString(), u"改題"_s);
    }

    void badValuesAreRefused()
    {
        Db1 db;
        db.fill(1);
        std::unique_ptr<DataSet> ds(book(db));
        ds->open();
        ds->edit();
        // Text that cannot be converted for a Float or DateTime field is refused by setValue
        // itself, before any post.
        QVERIFY_THROWS_EXCEPTION(Db::Error, ds->setValue(u"kakaku"_s, u"abc"_s));
        QVERIFY_THROWS_EXCEPTION(Db::Error, ds->setValue(u"tourokubi"_s, u"2025-13-45"_s));
        ds->cancel();

        // With no field definitions the fields come from the table, and an INTEGER PRIMARY KEY
        // AUTOINCREMENT column gets the AutoInc type.
        DataSet log(&db.conn, u"log"_s);
        log.open();
        QCOMPARE(log.fieldByName(u"AutoID"_s).type(), FieldType::AutoInc);
        log.append();
        QVERIFY_THROWS_EXCEPTION(Db::Error, log.post()); // NOT NULL refused by SQLite
        // A refused post keeps the record in Insert with its values, so it can be completed and
        // posted again; its key is then the 1 that SQLite assigned.
        QCOMPARE(log.state(), DataSet::Insert);
        log.setValue(u"note"_s, u"ok"_s);
        log.post();
        QCOMPARE(log.fieldByName(u"AutoID"_s).asInteger(), 1);
    }

    void filterAndOrder()
    {
        Db1 db;
        db.fill(10);
        // Odd ids get haikiF 1.
        db.conn.exec(u"UPDATE Book SET haikiF = (BOOK_ID % 2)"_s);
        std::unique_ptr<DataSet> ds(book(db));
        // Filter placeholders are bound in order: haikiF 1 and an id above 3 leave 5, 7 and 9.
        ds->setFilter(u"haikiF = ? AND BOOK_ID > ?"_s, {1, 3});
        ds->open();
        QCOMPARE(ds->recordCount(), 3); // 5, 7, 9
        ds->close();
        ds->setFilter({});
        // Ordered by title as text, 書名10 sorts before 書名2, so the last record is 書名9.
        ds->setIndexFieldNames(u"syomei2"_s);
        ds->open();
        ds->last();
        QCOMPARE(ds->fieldByName(u"syomei2"_s).asString(), u"書名9"_s);
        // A row added outside the data set appears only after a refresh.
        db.conn.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (0, '書名0')"_s);
        ds->refresh();
        QCOMPARE(ds->recordCount(), 11);
        QCOMPARE(ds->fieldByName(u"syomei2"_s).asString(), u"書名9"_s); // stays on its record
    }

    void cachedUpdatesAreAllOrNothing()
    {
        Db1 db;
        db.fill(2);
        std::unique_ptr<DataSet> ds(book(db));
        ds->setCachedUpdates(true);
        ds->open();
        ds->append();
        // The cached append and edit are held as two pending updates and are not written yet.
        ds->setValue(u"BOOK_ID"_s, 3);
        ds->post();
        ds->first();
        ds->edit();
        ds->setValue(u"syomei2"_s, u"変更"_s);
        ds->post();
        QCOMPARE(ds->pendingUpdates(), 2);
        QCOMPARE(db.one(u"SELECT count(*) FROM Book"_s).toInt(), 2); // nothing written yet
        ds->append();
        ds->setValue(u"BOOK_ID"_s, 2); // duplicate key: the whole batch must fail
        ds->post();
        // The failed apply writes none of the three changes and keeps all of them pending.
        QVERIFY_THROWS_EXCEPTION(Db::Error, ds->applyUpdates());
        QCOMPARE(db.one(u"SELECT count(*) FROM Book"_s).toInt(), 2);
        QCOMPARE(db.one(u"SELECT syomei2 FROM Book WHERE BOOK_ID=1"_s).toString(), u"書名1"_s);
        QCOMPARE(ds->pendingUpdates(), 3);

        // The unapplied append is last. Deleting it drops it from the batch instead of deleting
        // the stored id 2, which is why 書名2 is still there below.
        ds->last(); // the duplicate
        QCOMPARE(ds->fieldByName(u"BOOK_ID"_s).asInteger(), 2);
        ds->deleteRecord();
        ds->applyUpdates();
        // ifnull turns the appended record's empty title into '', so group_concat shows id 3
        // alone.
        QCOMPARE(db.one(u"SELECT group_concat(BOOK_ID || syomei2) FROM (SELECT BOOK_ID, ifnull(syomei2,'') AS syomei2 FROM Book ORDER BY BOOK_ID)"_s)
                     .toString(),
                 u"1変更,2書名2,3"_s);
        QCOMPARE(ds->pendingUpdates(), 0);
    }

    void negativeAndZeroRowIds()
    {
        // Label tables number skipped positions below zero; those keys are the rows' ids.
        Db1 db;
        db.conn.exec(u"CREATE TABLE booklabel (SNo INTEGER PRIMARY KEY, txt VARChar(10))"_s);
        db.conn.exec(u"INSERT INTO booklabel VALUES (-2, 'a'), (-1, 'b'), (0, 'c'), (1, 'd')"_s);
        DataSet ds(&db.conn, u"booklabel"_s);
        ds.setIndexFieldNames(u"SNo"_s);
        ds.open();
        QStringList seen;
        for (ds.first(); !ds.eof(); ds.next())
            seen << ds.fieldByName(u"txt"_s).asString();
        QCOMPARE(seen, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
        // A key of 0 is an ordinary row id here: it must be found, edited, and kept current across
        // a refresh like any other.
        QVERIFY(ds.locate(u"SNo"_s, 0));
        ds.edit();
        ds.setValue(u"txt"_s, u"zero"_s);
        ds.post();
        ds.refresh();
        QCOMPARE(ds.fieldByName(u"SNo"_s).asInteger(), 0); // refresh keeps row id 0 current
        QCOMPARE(db.one(u"SELECT txt FROM booklabel WHERE SNo = 0"_s).toString(), u"zero"_s);
        QVERIFY(ds.locate(u"SNo"_s, -2));
        QCOMPARE(ds.fieldByName(u"txt"_s).asString(), u"a"_s);
    }

    void sqlRecordSet()
    {
        Db1 db;
        db.fill(5);
        DataSet q(&db.conn, {});
        // Only 5 and 4 meet the condition; in descending order the first record is 5.
        q.setSql(u"SELECT BOOK_ID, syomei2 FROM Book WHERE BOOK_ID >= ? ORDER BY BOOK_ID DESC"_s, {4});
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.fieldByName(u"syomei2"_s).asString(), u"書名5"_s);
        // A text value finds the integer key 4.
        QVERIFY(q.locate(u"BOOK_ID"_s, u"4"_s));
        // With no update table the query cannot be edited, so edit throws.
        QVERIFY_THROWS_EXCEPTION(Db::Error, q.edit());
    }

    void filterNarrowsAQuerysRows()
    {
        Db1 db;
        db.fill(5);
        DataSet q(&db.conn, {});
        q.setSql(u"SELECT BOOK_ID, syomei2 || '!' AS shown FROM Book WHERE BOOK_ID >= ?"_s, {2});
        // The filter works on the query's result columns, including the alias shown, on top of the
        // query's own WHERE: ids 2 to 5 remain and 3 is excluded.
        q.setFilter(u"shown LIKE ? AND BOOK_ID <> ?"_s, {u"%名%!"_s, 3});
        q.open();
        QStringList ids;
        for (q.first(); !q.eof(); q.next())
            ids << q.fieldByName(u"BOOK_ID"_s).asString();
        QCOMPARE(ids, (QStringList{u"2"_s, u"4"_s, u"5"_s}));
        // Clearing the filter and refreshing brings back all four rows of the query.
        q.setFilter({});
        q.refresh();
        QCOMPARE(q.recordCount(), 4);
    }

    // A query in its own order reads its first rows and its count on opening, the rest as they
    // are needed: a row another PC changed since then shows its new value.
    void queryReadsItsRowsAsTheyAreNeeded()
    {
        Db1 db;
        db.fill(3000);
        DataSet q(&db.conn, {});
        q.setSql(u"SELECT BOOK_ID, syomei2 FROM Book WHERE BOOK_ID > ?"_s, {10});
        q.setQueryOrder(u"BOOK_ID"_s);
        q.open();
        // Ids 11 to 3000 qualify, which is 2990 rows.
        QCOMPARE(q.recordCount(), 2990);
        {
            // A second connection writes while the query is open; it is closed at the end of the
            // block.
            Db::Connection other(u"otherPc"_s);
            other.setDatabase(db.dir.filePath(u"t.db3"_s));
            other.exec(u"UPDATE Book SET syomei2 = '変更' WHERE BOOK_ID IN (11, 2500)"_s);
        }
        // Id 11 was read on opening and keeps its old title. Id 2500 is row 2500 − 11 = 2489 and
        // had not been read, so it shows the new title.
        QCOMPARE(q.valueAt(0, 1).toString(), u"書名11"_s);
        QCOMPARE(q.valueAt(2489, 1).toString(), u"変更"_s);
        // Read through in order, every row comes once.
        qint64 expected = 11;
        for (q.first(); !q.eof(); q.next())
            QCOMPARE(q.fieldByName(u"BOOK_ID"_s).asLargeInt(), expected++);
        QCOMPARE(expected, 3001);
    }

    // A pass that writes as it reads sees every row: a write on the connection first reads the
    // rows the query has not read yet.
    void passWritingAsItReadsSeesEveryRow()
    {
        Db1 db;
        db.fill(1000);
        DataSet q(&db.conn, {});
        // Every row qualifies at first, and each UPDATE below takes one row out of the WHERE.
        q.setSql(u"SELECT BOOK_ID FROM Book WHERE haikiF IS NOT 1"_s);
        q.open();
        int seen = 0;
        for (q.first(); !q.eof(); q.next()) {
            // The key is bound as a parameter, so each update touches only the current record's
            // row.
            db.conn.exec(u"UPDATE Book SET haikiF = 1 WHERE BOOK_ID = ?"_s, {q.value(u"BOOK_ID"_s)});
            ++seen;
        }
        QCOMPARE(seen, 1000);
        QCOMPARE(db.one(u"SELECT count(*) FROM Book WHERE haikiF = 1"_s).toInt(), 1000);
    }

    void orderedQueryReadsEveryRow()
    {
        Db1 db;
        db.fill(600);
        DataSet q(&db.conn, {});
        q.setSql(u"SELECT BOOK_ID, syomei2 FROM Book"_s);
        // syomei2:D orders by title as text, descending: 書名99 sorts above 書名600, and 書名1 is last.
        q.setIndexFieldNames(u"syomei2:D"_s);
        q.open();
        QCOMPARE(q.recordCount(), 600);
        QCOMPARE(q.valueAt(0, 1).toString(), u"書名99"_s);
        QCOMPARE(q.valueAt(599, 1).toString(), u"書名1"_s);
    }

    // Another PC adds and deletes rows before and after the point read to while the list is
    // open: every row read stays in its place, every row there now after that point comes once,
    // in order, and the list ends with its last row (no empty row for the deleted ones).
    void queryReadInPartsAmidOtherWrites_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<bool>("descending");
        QTest::newRow("keys of an update table, ascending") << true << false;
        QTest::newRow("keys of an update table, descending") << true << true;
        QTest::newRow("rows, ascending") << false << false;
        QTest::newRow("rows, descending") << false << true;
    }
    void queryReadInPartsAmidOtherWrites()
    {
        QFETCH(bool, keyed);
        QFETCH(bool, descending);
        Db1 db;
        db.fill(1000);
        // Keys with many ties, and empty ones (which sort first, or last when descending).
        db.conn.runScript(u"CREATE TABLE loan (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, k INTEGER);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                          " INSERT INTO loan SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE (i * 37) % 101 END FROM n"_s);
        struct Loan
        {
            qint64 id;
            QVariant k;
        };
        QList<Loan> loans;
        for (int i = 1; i <= 1000; ++i)
            loans.append({i, i % 7 == 0 ? QVariant() : QVariant((i * 37) % 101)});
        // The expected order puts empty keys before the rest when ascending and after them when
        // descending, then orders by key value, then by id ascending in both directions.
        const auto before = [descending](const Loan &a, const Loan &b) {
            if (a.k.isNull() != b.k.isNull())
                return a.k.isNull() != descending;
            if (!a.k.isNull() && a.k.toInt() != b.k.toInt())
                return (a.k.toInt() < b.k.toInt()) != descending;
            return a.id < b.id;
        };
        std::sort(loans.begin(), loans.end(), before);

        DataSet q(&db.conn, {});
        q.setSql(u"SELECT loan.AutoID, loan.k, Book.syomei2 FROM loan LEFT JOIN Book ON loan.AutoID = Book.BOOK_ID"_s);
        // The keyed run edits loan through AutoID and leaves the joined title read-only; the other
        // run has no update table.
        if (keyed) {
            FieldDef title{u"syomei2"_s, FieldType::String, 60};
            title.readOnly = true;
            q.setFieldDefs({{u"AutoID"_s, FieldType::AutoInc, 0}, {u"k"_s, FieldType::Integer, 0}, title});
            q.setUpdateTable(u"loan"_s, u"AutoID"_s);
        }
        // The keyed run orders by k alone, while the rows run names AutoID as the tie-breaker;
        // both must come out in the order that before gives.
        q.setQueryOrder(descending ? (keyed ? u"k:D"_s : u"k:D;AutoID"_s) : (keyed ? u"k"_s : u"k;AutoID"_s));
        q.open();
        QCOMPARE(q.recordCount(), 1000);
        // Row 255 is already read on opening, so the first 256 rows are fixed before the other
        // writes happen.
        QCOMPARE(q.valueAt(255, 0).toLongLong(), loans.at(255).id); // the first screen is read

        // Another process: two rows sorting among the first ones and one far after the point
        // read to; a row read is deleted, and two not yet read.
        const auto quoted = [](const QVariant &v) { return v.isNull() ? u"NULL"_s : v.toString(); };
        QProcess shell;
        // The sqlite3 shell runs as a separate process, and .timeout 5000 lets it wait on the
        // file; quoted writes an empty key as NULL. 1001 and 1003 take the first row's key, so
        // with their high ids they sort just after its ties, among the first 256. 1002 takes row
        // 800's key and sorts after the point read to. Rows 3 (already read), 400 and 999 (not yet
        // read) are deleted.
        shell.start(u"sqlite3"_s, {u"-cmd"_s, u".timeout 5000"_s, db.dir.filePath(u"t.db3"_s),
                                   u"INSERT INTO loan VALUES (1001, %1);INSERT INTO loan VALUES (1003, %1);"
                                   "INSERT INTO loan VALUES (1002, %2);"
                                   "DELETE FROM loan WHERE AutoID IN (%3, %4, %5);"_s.arg(quoted(loans.at(0).k), quoted(loans.at(800).k))
                                       .arg(loans.at(3).id)
                                       .arg(loans.at(400).id)
                                       .arg(loans.at(999).id)});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);

        QStringList expected;
        // Expected: the 256 rows read, including the deleted row 3, then the rows not yet read
        // minus the two deleted ones, plus 1002, sorted by the same rule.
        for (int i = 0; i < 256; ++i)
            expected << QString::number(loans.at(i).id);
        QList<Loan> later;
        for (int i = 256; i < 1000; ++i)
            if (i != 400 && i != 999)
                later.append(loans.at(i));
        later.append({1002, loans.at(800).k});
        std::sort(later.begin(), later.end(), before);
        for (const Loan &l : std::as_const(later))
            expected << QString::number(l.id);

        QStringList listed;
        for (q.first(); !q.eof(); q.next())
            listed << q.fieldByName(u"AutoID"_s).asString();
        QCOMPARE(listed.size(), expected.size());
        QCOMPARE(listed, expected);
        // That gives 256 + 742 + 1 = 999 records, and the last one is a real row, not a gap left
        // by a deleted one.
        QCOMPARE(q.recordCount(), 999);
        QVERIFY(!q.valueAt(998, 0).isNull());
        QVERIFY(!listed.contains(u"1001"_s)); // they sort before the point read to
        QVERIFY(!listed.contains(u"1003"_s));
    }

    // An edit first reads every key, so the records keep their places.
    void queryWithUpdateTableEditsInPlace()
    {
        Db1 db;
        db.fill(600);
        db.conn.runScript(u"CREATE TABLE loan (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, BOOK_ID INTEGER);"
                          "INSERT INTO loan (BOOK_ID) SELECT BOOK_ID FROM Book"_s);
        DataSet q(&db.conn, {});
        q.setSql(u"SELECT loan.AutoID, loan.BOOK_ID, Book.syomei2 FROM loan LEFT JOIN Book ON loan.BOOK_ID = Book.BOOK_ID"
                 " WHERE loan.BOOK_ID > ?"_s,
                 {0});
        // Descending by BOOK_ID, row r holds BOOK_ID 600 − r: row 598 is 2 and row 300 is 300.
        q.setQueryOrder(u"BOOK_ID:D"_s);
        // The count comes from its own statement with the same condition.
        q.setCountSql(u"SELECT count(*) FROM loan WHERE BOOK_ID > ?"_s);
        FieldDef title{u"syomei2"_s, FieldType::String, 60};
        title.readOnly = true;
        q.setFieldDefs({{u"AutoID"_s, FieldType::AutoInc, 0}, {u"BOOK_ID"_s, FieldType::Integer, 0}, title});
        q.setUpdateTable(u"loan"_s, u"AutoID"_s);
        q.open();
        QCOMPARE(q.recordCount(), 600);
        QCOMPARE(q.valueAt(598, 2).toString(), u"書名2"_s);
        q.setRecNo(300);
        q.edit();
        // BOOK_ID 300 becomes 1000, yet the record stays at row 300 and the count stays 600; row
        // 301 still holds 299.
        q.setValue(u"BOOK_ID"_s, 1000);
        q.post();
        QCOMPARE(q.recordCount(), 600);
        QCOMPARE(q.valueAt(300, 1).toInt(), 1000);
        QCOMPARE(q.valueAt(301, 1).toInt(), 299);
    }

    void queryWithUpdateTableWritesItsRows()
    {
        Db1 db;
        db.fill(600);
        db.conn.runScript(u"CREATE TABLE loan (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, BOOK_ID INTEGER, due DateTime);"
                          "INSERT INTO loan (BOOK_ID, due) SELECT BOOK_ID, '2024-04-01' FROM Book"_s);
        DataSet q(&db.conn, {});
        q.setSql(u"SELECT loan.AutoID, loan.BOOK_ID, Book.syomei2, loan.due FROM loan"
                 " LEFT JOIN Book ON loan.BOOK_ID = Book.BOOK_ID WHERE due < ? ORDER BY loan.BOOK_ID DESC"_s,
                 {u"2024-06-01"_s});
        FieldDef key{u"AutoID"_s, FieldType::AutoInc, 0};
        key.readOnly = true;
        FieldDef title{u"syomei2"_s, FieldType::String, 60};
        title.readOnly = true;
        q.setFieldDefs({key, {u"BOOK_ID"_s, FieldType::Integer, 0}, title, {u"due"_s, FieldType::DateTime, 0}});
        // Without an update table the query is not writable; naming loan and its key makes it
        // writable.
        QVERIFY(!q.isWritable());
        q.setUpdateTable(u"loan"_s, u"AutoID"_s);
        QVERIFY(q.isWritable());
        q.open();
        QCOMPARE(q.recordCount(), 600);
        QCOMPARE(q.fieldByName(u"syomei2"_s).asString(), u"書名600"_s);
        // AutoID i holds BOOK_ID i, so the last row under BOOK_ID DESC is AutoID 1.
        QCOMPARE(q.valueAt(599, 0).toInt(), 1); // rows come as they are needed, in the query's order

        // Only the update table's own fields are written, to the row of the record's key; the
        // record is then read again through the query.
        q.setRecNo(598);
        // Row 598 is AutoID 2. BOOK_ID 7 goes to loan, the title set on the joined field does not
        // reach Book, and the record read back gets 書名7 through the join.
        q.edit();
        q.setValue(u"BOOK_ID"_s, 7);
        q.setValue(u"syomei2"_s, u"別名"_s);
        q.post();
        QCOMPARE(db.one(u"SELECT BOOK_ID FROM loan WHERE AutoID = 2"_s).toInt(), 7);
        QCOMPARE(db.one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 2"_s).toString(), u"書名2"_s);
        QCOMPARE(q.fieldByName(u"syomei2"_s).asString(), u"書名7"_s);
        // One the query no longer selects keeps the values written.
        q.edit();
        // Due 2024/07/01 is stored as 2024-07-01, which fails the query's due < 2024-06-01, yet
        // the record keeps its values until a refresh.
        q.setValue(u"due"_s, u"2024/07/01"_s);
        q.post();
        QCOMPARE(db.one(u"SELECT due FROM loan WHERE AutoID = 2"_s).toString(), u"2024-07-01"_s);
        QCOMPARE(q.fieldByName(u"due"_s).asString(), u"2024/07/01"_s);
        QCOMPARE(q.fieldByName(u"syomei2"_s).asString(), u"書名7"_s);

        // A new record gets the key the database assigned.
        q.append();
        q.setValue(u"BOOK_ID"_s, 3);
        q.setValue(u"due"_s, u"2024/05/01"_s);
        q.post();
        // The file had AutoIDs 1 to 600, so the new row gets 601, and the join gives it BOOK_ID
        // 3's title.
        QCOMPARE(q.value(u"AutoID"_s).toLongLong(), 601);
        QCOMPARE(q.fieldByName(u"syomei2"_s).asString(), u"書名3"_s);
        QCOMPARE(db.one(u"SELECT BOOK_ID FROM loan WHERE AutoID = 601"_s).toInt(), 3);

        q.first();
        // Under DESC the first record is AutoID 600. After it is deleted the count is 600 again,
        // since 601 was added.
        q.deleteRecord();
        QCOMPARE(db.one(u"SELECT count(*) FROM loan WHERE AutoID = 600"_s).toInt(), 0);
        QCOMPARE(q.recordCount(), 600);
        q.setIndexFieldNames(u"BOOK_ID"_s);
        // The refresh reruns the query in BOOK_ID order. AutoID 2 now fails the due condition,
        // which leaves 599 of the 600 rows, and the data set stays on BOOK_ID 599, the record
        // after the deleted one.
        q.refresh();
        QCOMPARE(q.recordCount(), 599); // the edited record no longer qualifies
        QCOMPARE(q.fieldByName(u"syomei2"_s).asString(), u"書名599"_s); // the current record stays
        q.first();
        QCOMPARE(q.value(u"BOOK_ID"_s).toInt(), 1);
    }

    void signalsForBoundControls()
    {
        Db1 db;
        db.fill(2);
        std::unique_ptr<DataSet> ds(book(db));
        QSignalSpy scroll(ds.get(), &DataSet::afterScroll);
        QSignalSpy state(ds.get(), &DataSet::stateChanged);
        QSignalSpy changed(ds.get(), &DataSet::fieldChanged);
        ds->open();
        ds->next();
        // Opening and the move to the next record each give at least one afterScroll.
        QVERIFY(scroll.count() >= 2);
        ds->edit();
        QCOMPARE(changed.count(), 0); // reading a record into the buffer changes nothing
        ds->setValue(u"syomei2"_s, u"x"_s);
        // A real value change emits fieldChanged, once for this one setValue.
        QCOMPARE(changed.count(), 1);
        ds->cancel();
        // Open, edit and cancel each change the state; cancel restores the title of id 2, the
        // current record.
        QVERIFY(state.count() >= 3);
        QCOMPARE(ds->fieldByName(u"syomei2"_s).asString(), u"書名2"_s);
    }

    void updatersRunBeforePostAndMoves()
    {
        Db1 db;
        db.fill(3);
        std::unique_ptr<DataSet> ds(book(db));
        ds->open();
        QObject owner;
        QString typed = u"控え"_s; // what a control holds but has not handed over yet
        // The updater acts as a control holding text it has not sent: std::exchange hands the text
        // over once and empties it, and bad throws to refuse the post.
        ds->addUpdater(&owner, [&] {
            if (typed == u"bad"_s)
                throw Db::Error(u"refused"_s);
            if (!typed.isEmpty())
                ds->setValue(u"syomei2"_s, std::exchange(typed, QString()));
        });
        // In Browse nothing is asked for, so the pending text is left as it is.
        ds->updateRecord(); // in Browse nothing is asked for
        QCOMPARE(typed, u"控え"_s);
        ds->edit();
        // post runs the updater first, so 控え reaches id 1.
        ds->post();
        QCOMPARE(db.one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 1"_s).toString(), u"控え"_s);

        ds->edit();
        typed = u"次へ"_s;
        ds->next(); // an unchanged record would be cancelled; the pending text makes it a change
        QCOMPARE(db.one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 1"_s).toString(), u"次へ"_s);

        ds->edit();
        typed = u"bad"_s;
        // A throwing updater aborts the post and leaves the record in Edit.
        QVERIFY_THROWS_EXCEPTION(Db::Error, ds->post());
        QCOMPARE(ds->state(), DataSet::Edit);
        ds->cancel();
        // removeUpdaters drops every updater registered for owner; the next post then has no
        // change to make and returns to Browse.
        ds->removeUpdaters(&owner);
        ds->edit();
        ds->post();
        QCOMPARE(ds->state(), DataSet::Browse);
    }
};

LBX_TEST(TestDataSet);
#include "TestDataSet.moc"
