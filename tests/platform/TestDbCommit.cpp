// Transactions on a file another PC reads: a COMMIT that cannot be made leaves nothing behind,
// and the connection's transactions stay in step with the ones SQLite really has.
#include "ReadingPc.h"
#include "TestRunner.h"

#include "platform/Db.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

struct SharedFile
{
    QTemporaryDir dir;
    QString file = dir.filePath(u"shared.db3"_s);
    Db::Connection c{u"counterPc"_s};
    SharedFile()
    {
        c.setDatabase(file);
        c.exec(u"CREATE TABLE t (x INTEGER)"_s);
    }
    QString rows() const { return otherPcReads(file, u"SELECT ifnull(group_concat(x, ','), '') FROM t"_s); }
    bool sqliteInTransaction() { return sqlite3_get_autocommit(c.sqliteHandle()) == 0; }
};

} // namespace

class TestDbCommit : public QObject
{
    Q_OBJECT
private slots:
    void commitWhileAnotherPcReads_data()
    {
        QTest::addColumn<int>("busyMs");    // the connection's busy time
        QTest::addColumn<int>("holdMs");    // how long the other PC reads on; 0: past the commit
        QTest::addColumn<bool>("committed");
        QTest::newRow("reading ends within the busy time") << 5000 << 1000 << true;
        QTest::newRow("reading outlasts the busy time") << 300 << 0 << false;
    }
    void commitWhileAnotherPcReads()
    {
        QFETCH(int, busyMs);
        QFETCH(int, holdMs);
        QFETCH(bool, committed);
        SharedFile s;
        s.c.setBusyTimeout(busyMs);
        ReadingPc reader(s.file, u"t"_s, holdMs);
        QVERIFY(reader.reading());

        QString failure;
        {
            Db::Transaction tr(s.c);
            s.c.exec(u"INSERT INTO t VALUES (1)"_s);
            s.c.exec(u"INSERT INTO t VALUES (2)"_s);
            try {
                tr.commit();
            } catch (const Db::Error &e) {
                failure = e.message();
            }
        }
        QCOMPARE(failure.isEmpty(), committed);
        // Rolled back whole: the connection holds no transaction and no lock of it.
        QVERIFY(!s.c.inTransaction());
        QVERIFY(!s.sqliteInTransaction());
        // Other PCs read on while the reader still reads.
        QCOMPARE(s.rows(), committed ? u"1,2"_s : QString());
        reader.release();

        // The next transaction and a lone statement reach the file and the other PCs.
        {
            Db::Transaction tr(s.c);
            s.c.exec(u"INSERT INTO t VALUES (3)"_s);
            tr.commit();
        }
        s.c.exec(u"INSERT INTO t VALUES (4)"_s);
        QVERIFY(!s.sqliteInTransaction());
        QCOMPARE(s.rows(), committed ? u"1,2,3,4"_s : u"3,4"_s);
    }

    // SQLite rolls a transaction back of its own accord after an I/O error or a full disk: the
    // rest of the operation must not be written on its own.
    void transactionEndedBySqlite()
    {
        SharedFile s;
        {
            Db::Transaction tr(s.c);
            QSqlQuery prepared = s.c.prepare(u"INSERT INTO t VALUES (?)"_s);
            s.c.exec(u"INSERT INTO t VALUES (1)"_s);
            sqlite3_exec(s.c.sqliteHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
            QVERIFY_THROWS_EXCEPTION(Db::Error, s.c.exec(u"INSERT INTO t VALUES (2)"_s));
            QVERIFY_THROWS_EXCEPTION(Db::Error, s.c.execKept(u"INSERT INTO t VALUES (3)"_s));
            QVERIFY_THROWS_EXCEPTION(Db::Error, Db::execPrepared(prepared, {5}));
            QVERIFY_THROWS_EXCEPTION(Db::Error, tr.commit());
        }
        QVERIFY(!s.c.inTransaction());
        QCOMPARE(s.rows(), QString());
        {
            Db::Transaction tr(s.c);
            s.c.exec(u"INSERT INTO t VALUES (4)"_s);
            tr.commit();
        }
        QCOMPARE(s.rows(), u"4"_s);

        // A failure with which SQLite rolls back says so, with its own code, and the next
        // statement of the transaction is refused with the same.
        s.c.exec(u"CREATE TRIGGER no9 BEFORE INSERT ON t WHEN NEW.x = 9 BEGIN SELECT RAISE(ROLLBACK, 'no 9'); END"_s);
        {
            Db::Transaction tr(s.c);
            s.c.exec(u"INSERT INTO t VALUES (8)"_s);
            for (const int x : {9, 10}) {
                try {
                    s.c.exec(u"INSERT INTO t VALUES (?)"_s, {x});
                    QFAIL("the insert went through");
                } catch (const Db::Error &e) {
                    QVERIFY(e.endedTransaction());
                    QVERIFY(e.endsOperation());
                    QCOMPARE(e.code(), SQLITE_CONSTRAINT_TRIGGER);
                }
            }
        }
        QVERIFY(!s.c.inTransaction());
        QCOMPARE(s.rows(), u"4"_s);
    }

    // A transaction left open on SQLite's handle that no begin of the connection stands for (as a
    // ROLLBACK that failed leaves it) is not joined by the next statement.
    void strayTransactionNotJoined()
    {
        SharedFile s;
        s.c.execKept(u"INSERT INTO t VALUES (1)"_s);
        sqlite3_exec(s.c.sqliteHandle(), "BEGIN IMMEDIATE; INSERT INTO t VALUES (2)", nullptr, nullptr, nullptr);
        s.c.execKept(u"INSERT INTO t VALUES (3)"_s);
        QVERIFY(!s.sqliteInTransaction());
        QCOMPARE(s.rows(), u"1,3"_s);
        s.c.exec(u"INSERT INTO t VALUES (4)"_s);
        QCOMPARE(s.rows(), u"1,3,4"_s);
    }
};

LBX_TEST(TestDbCommit);
#include "TestDbCommit.moc"
