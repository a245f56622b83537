// The error box names a failure's cause in Japanese and keeps SQLite's (or the failure's own) text
// below it.
#include "DamagedRecord.h"
#include "DiskRoom.h"
#include "ScriptedDialogs.h"
#include "TestRunner.h"

#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A file of users, the connection of this PC, another PC's connection to the same file, and a
// data set over the users as a screen has it.
struct Bench
{
    // Declared first because the path on the next line is built from it, and members are set up in
    // declaration order.
    QTemporaryDir dir;
    // Both connections open this one file, and the failure rows that rename, delete or overwrite
    // it act on this path.
    QString file = dir.filePath(u"errors.db3"_s);
    Db::Connection c{u"thisPc"_s};
    Db::Connection other{u"otherPc"_s};
    // Built after c because it takes c's address; it reads and writes the users table through this
    // PC's connection.
    DataSet users{&c, u"users"_s};

    // Each row gets a fresh file with one user already stored, so every row starts from the same
    // state.
    Bench()
    {
        c.setDatabase(file);
        other.setDatabase(file);
        // The primary key, NOT NULL and CHECK clauses are what the taken-number, empty-number and
        // too-long-name rows run into.
        c.exec(u"CREATE TABLE users (id VARCHAR(6) NOT NULL PRIMARY KEY,"
               " name VARCHAR(20) CHECK (length(name) <= 20))"_s);
        // The number 100001 taken here is the one the batch row tries to add again.
        c.exec(u"INSERT INTO users VALUES ('100001', '既存')"_s);
        // The third value is the label the error text uses for this field, for example 利用者番号 in
        // the taken-number and empty-number messages.
        users.addField({u"id"_s, FieldType::String, 6, u"利用者番号"_s});
        users.addField({u"name"_s, FieldType::String, 20, u"氏名"_s});
        users.open();
    }
    // The new row is left unposted; each caller posts it (or applies it) at the point where it
    // wants the failure to come.
    void append(const QVariant &id, const QString &name)
    {
        users.append();
        users.setValue(u"id"_s, id);
        users.setValue(u"name"_s, name);
    }
};

using Provoke = std::function<void(Bench &)>;

// Bytes as a bad sector leaves them, the same at every run: a linear congruential sequence
// from a seed, its first four values passed over.
QByteArray noise(quint32 seed, int size)
{
    quint32 x = seed;
    auto draw = [&x] {
        // Each step keeps only the low 31 bits of the product plus increment.
        x = (x * 1103515245u + 12345u) & 0x7fffffffu;
        // The output byte is bits 16 to 23 of the new state, not its lowest bits.
        return char((x >> 16) & 0xff);
    };
    for (int i = 0; i < 4; ++i)
        draw();
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = draw();
    return out;
}

} // namespace

// Lets a std::function stand as a column type, so QTest::addColumn and QFETCH can carry each row's
// provoking code.
Q_DECLARE_METATYPE(Provoke)

class TestDatabaseErrors : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs code that makes one failure inside a Bench with the exact text the one error
    // dialog must show.
    void saidInJapanese_data()
    {
        QTest::addColumn<Provoke>("provoke");
        QTest::addColumn<QString>("said"); // <file> stands for the file's path

        const QString damaged = u"データファイルが壊れています。最後に取ったバックアップから戻すか、"
                                "「データテーブルの修復」を実行してください。"_s;
        const QString busy = u"他のパソコンがデータファイルを使用中のため、処理できませんでした。"
                             "しばらく待ってから、もう一度実行してください。"_s;
        // With cached updates the post only keeps the row; the duplicate key reaches SQLite at
        // applyUpdates, and the text names the field's label and the value.
        QTest::newRow("number taken, kept for a batch") << Provoke([](Bench &b) {
            b.users.setCachedUpdates(true);
            b.append(u"100001"_s, u"二人目"_s);
            b.users.post();
            b.users.applyUpdates();
        }) << u"利用者番号「100001」はすでに使われています。\n\n詳細: UNIQUE constraint failed: users.id"_s;
        // An empty QVariant is stored as NULL, which breaks the NOT NULL on id.
        QTest::newRow("number left empty") << Provoke([](Bench &b) {
            b.append({}, u"名無し"_s);
            b.users.post();
        }) << u"入力が必要な項目「利用者番号」が空欄です。\n\n詳細: NOT NULL constraint failed: users.id"_s;
        QTest::newRow("name too long") << Provoke([](Bench &b) {
            // Twenty-one characters, one more than the CHECK allows, sent through the connection
            // and not the data set.
            b.c.exec(u"INSERT INTO users VALUES ('100002', ?)"_s, {QString(21, u'長')});
        }) << u"入力された値は登録できません（長すぎるか、使えない値です）。"
              "\n\n詳細: CHECK constraint failed: length(name) <= 20"_s;
        // The other PC's exclusive transaction stays open past the 100 set by shortWait, so the
        // insert gives up as locked.
        QTest::newRow("another PC holds the file") << Provoke([](Bench &b) {
            b.other.exec(u"BEGIN EXCLUSIVE"_s);
            Db::BusyTimeout shortWait(b.c, 100);
            b.c.exec(u"INSERT INTO users VALUES (?, ?)"_s, {u"100002"_s, u"待つ"_s});
        }) << busy + u"\n\n詳細: database is locked"_s;
        QTest::newRow("read-only file") << Provoke([](Bench &b) {
            // SQLite refuses as it does for a file without write permission, which holds no
            // superuser back.
            b.c.exec(u"PRAGMA query_only = ON"_s);
            b.c.exec(u"DELETE FROM users"_s);
        }) << Db::readOnlyMessage(u"<file>"_s);
        QTest::newRow("disk full") << Provoke([](Bench &b) {
            DiskRoom full(b.c, 0);
            b.c.exec(u"CREATE TABLE big (x BLOB)"_s);
        }) << u"ディスクの空き容量が足りないため、書き込めませんでした。不要なファイルを削除して空きを作ってから、もう一度実行してください。"
              "\n\n詳細: database or disk is full"_s;
        QTest::newRow("damaged file") << Provoke([](Bench &b) {
            // Closed first, so the next statement opens the file again and reads the overwritten
            // header.
            b.c.close();
            QFile f(b.file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The sixteen bytes cover the start of the file where SQLite's header text lies.
            f.write("this is no db!!!"); // over the header's "SQLite format 3"
            f.close();
            b.c.scalar(u"SELECT count(*) FROM users"_s);
        }) << u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
              "\n\n詳細: file is not a database: <file>"_s;
        // Each field of the header out of what the file format allows, as SQLite answers it:
        // every answer is damage, the general SQLITE_ERROR of a schema format number included.
        struct HeaderRow
        {
            const char *name;
            HeaderField field;
            bool write; // SQLite reads the rows and fails the first write
            QString detail;
        };
        // The write flag picks an insert where reading alone does not fail, as for the reserved
        // bytes.
        const HeaderRow headerRows[] = {
            {"schema format number of the header", HeaderField::SchemaFormat, false, u"unsupported file format"_s},
            {"page size of the header", HeaderField::PageSize, false, u"file is not a database: <file>"_s},
            {"reserved bytes of the header", HeaderField::ReservedBytes, true, u"database disk image is malformed"_s},
            {"payload fractions of the header", HeaderField::PayloadFractions, false, u"file is not a database: <file>"_s},
        };
        // Each lambda captures its row by value, since the loop variable is gone by the time the
        // test function runs it.
        for (const HeaderRow &h : headerRows)
            QTest::newRow(h.name) << Provoke([h](Bench &b) {
                // The data set is closed before the connection so nothing holds the file while its
                // header is rewritten.
                b.users.close();
                b.c.close();
                QVERIFY(damageHeader(b.file, h.field));
                if (h.write)
                    b.c.exec(u"INSERT INTO users VALUES (?, ?)"_s, {u"100002"_s, u"追加"_s});
                else
                    b.c.scalar(u"SELECT count(*) FROM users"_s);
            }) << damaged + u"\n\n詳細: "_s + h.detail;
        QTest::newRow("schema rows SQLite cannot read, as a general error") << Provoke([](Bench &) {
            // The code is the general SQLITE_ERROR that a missing table also gives, so only the
            // message can make this one count as damage.
            throw Db::Error(u"malformed database schema (users)"_s, false, SQLITE_ERROR);
        }) << damaged + u"\n\n詳細: malformed database schema (users)"_s;
        QTest::newRow("a damaged record among the rows read") << Provoke([](Bench &b) {
            // Rows 100002 to 100009 make nine users in all, so the damaged fifth record has four
            // readable rows before it.
            for (int i = 2; i <= 9; ++i)
                b.c.exec(u"INSERT INTO users VALUES (?, '利用者')"_s, {QString::number(100000 + i)});
            b.users.close();
            b.c.close();
            QString why;
            QVERIFY2(damageRecord(b.file, u"users"_s, 5, &why), qPrintable(why));
            QSqlQuery q = b.c.exec(u"SELECT id, name FROM users ORDER BY rowid"_s);
            int read = 0;
            try {
                while (Db::next(q))
                    ++read;
            } catch (const Db::Error &) {
                QCOMPARE(read, 4); // the rows before it came through
                // Rethrown so runGuarded sees the failure and shows the dialog.
                throw;
            }
        }) << u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
              "\n\n詳細: database disk image is malformed"_s;
        QTest::newRow("bytes written into a page") << Provoke([](Bench &b) {
            // One transaction for 399 inserts, so 400 rows spread over several pages of the file.
            Db::Transaction tr(b.c);
            for (int i = 2; i <= 400; ++i)
                b.c.exec(u"INSERT INTO users VALUES (?, '利用者')"_s, {QString::number(100000 + i)});
            tr.commit();
            b.users.close();
            b.c.close();
            int pageSize = 0;
            // Finds the leaf page that holds row 200; page 1 carries the file header, hence the
            // check for a later page.
            const quint32 page = leafPageOf(b.file, u"users"_s, 200, &pageSize);
            QVERIFY(page > 1);
            // Pages count from 1, so the page starts (page - 1) page sizes into the file; for page
            // 3 of 4096 bytes that is byte 8192.
            QVERIFY(writeBytes(b.file, qint64(page - 1) * pageSize, QByteArray(64, '\xa5')));
            // The condition on name makes SQLite read each row's contents, not only count cells.
            b.c.scalar(u"SELECT count(*) FROM users WHERE name <> ''"_s);
        }) << damaged + u"\n\n詳細: database disk image is malformed"_s;
        // SQLite answers a compaction of this damaged page as a full disk; the disk has room.
        QTest::newRow("a full answer on a disk with room") << Provoke([](Bench &b) {
            b.users.close();
            const QString file = b.dir.filePath(u"books.db3"_s);
            b.c.setDatabase(file);
            // A second file in the same folder, so the damage does not touch the users file.
            b.c.exec(u"CREATE TABLE Book (BOOK_ID INTEGER PRIMARY KEY, syomei2 VARCHAR(60), kenmei1 TEXT)"_s);
            {
                Db::Transaction tr(b.c);
                for (int i = 1; i <= 3000; ++i)
                    b.c.exec(u"INSERT INTO Book VALUES (?, ?, ?)"_s,
                             {i, u"書名%1"_s.arg(i), u"件名"_s.repeated((i * 7) % 50 + 1)});
                tr.commit();
            }
            b.c.close();
            // 7 × 4096 is the start of the eighth page of 4096 bytes; the 512 noise bytes begin
            // 1170 bytes into it.
            QVERIFY(writeBytes(file, 7 * 4096 + 1170, noise(7, 512))); // into page 8
            b.c.vacuum();
        }) << damaged + u"\n\n詳細: database or disk is full"_s;
        QTest::newRow("a failure we have no words for") << Provoke([](Bench &b) {
            // No table books exists, which no special wording covers, so the general text is shown
            // over SQLite's own.
            b.c.exec(u"SELECT * FROM books"_s);
        }) << u"データファイルの処理中にエラーが起きました。\n\n詳細: no such table: books"_s;
        QTest::newRow("disk or network failing") << Provoke([](Bench &) {
            // The extended write I/O code is expected to give the disk-or-network text, which says
            // the file need not be damaged.
            throw Db::Error(u"disk I/O error"_s, false, SQLITE_IOERR_WRITE);
        }) << u"データファイルの読み書き中にエラーが起きました（ディスクまたはネットワークの障害）。ファイルが壊れているとは限りません。ディスクやネットワークの接続を確かめてから、もう一度実行してください。"
              "\n\n詳細: disk I/O error"_s;
        QTest::newRow("compacting while another PC holds the file") << Provoke([](Bench &b) {
            // An IMMEDIATE transaction on the other connection is enough to keep VACUUM from going
            // ahead.
            b.other.exec(u"BEGIN IMMEDIATE"_s);
            Db::BusyTimeout shortWait(b.c, 100);
            b.c.vacuum();
        }) << busy + u"\n\n詳細: database is locked"_s;
        QTest::newRow("a failure of ours, not in our words") << Provoke([](Bench &b) {
            // The open transaction makes SQLite refuse VACUUM; its text is shown under the general
            // wording.
            Db::Transaction t(b.c);
            b.c.vacuum();
        }) << u"データファイルの処理中にエラーが起きました。\n\n詳細: cannot VACUUM inside a transaction"_s;
        QTest::newRow("not from the database") << Provoke([](Bench &) {
            // at(0) on an empty vector throws std::out_of_range; the expected detail is that
            // exception's what() text as the standard library words it.
            std::vector<int> none;
            (void)none.at(0);
        }) << u"予期しないエラーが起きたため、処理を中断しました。"
              "\n\n詳細: vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)"_s;
        QTest::newRow("not from SQLite") << Provoke([](Bench &) {
            // A connection with no file set; its error carries no SQLite detail, so the text has
            // no detail section.
            Db::Connection none(u"noFile"_s);
            none.exec(u"SELECT 1"_s);
        }) << u"データベースファイルが指定されていません。"_s;
        QTest::newRow("a table this program is reading") << Provoke([](Bench &b) {
            // The statement is left with a row fetched and still open, which keeps the table in
            // use when the drop comes.
            QSqlQuery reading = b.c.exec(u"SELECT id FROM users"_s);
            QVERIFY(Db::next(reading));
            b.c.exec(u"DROP TABLE users"_s);
        }) << u"このプログラムの別の画面または処理が同じ表を使用中のため、処理できませんでした。"
              "その画面を閉じるか処理が終わってから、もう一度実行してください。"
              "\n\n詳細: database table is locked"_s;
        // Renaming and deleting the file while open are both expected to give this one text.
        const QString moved = u"データファイルが、使用中に移動または削除されたため、書き込めませんでした。"
                              "プログラムを終了して、もう一度起動してください。"
                              "\n\n詳細: attempt to write a readonly database"_s;
        QTest::newRow("file moved while open") << Provoke([](Bench &b) {
            QVERIFY(QFile::rename(b.file, b.file + u".moved"_s));
            b.c.exec(u"INSERT INTO users VALUES (?, ?)"_s, {u"100002"_s, u"移動後"_s});
        }) << moved;
        QTest::newRow("file deleted while open") << Provoke([](Bench &b) {
            QVERIFY(QFile::remove(b.file));
            b.c.exec(u"INSERT INTO users VALUES (?, ?)"_s, {u"100002"_s, u"削除後"_s});
        }) << moved;
        QTest::newRow("a part of the transaction undone") << Provoke([](Bench &b) {
            // The inner transaction ends without a commit, which undoes the whole; the later
            // commit then reports that, with no detail section.
            Db::Transaction whole(b.c);
            b.c.exec(u"INSERT INTO users VALUES (?, ?)"_s, {u"100002"_s, u"全体"_s});
            {
                Db::Transaction part(b.c);
                b.c.exec(u"INSERT INTO users VALUES (?, ?)"_s, {u"100003"_s, u"一部"_s});
            }
            whole.commit();
        }) << u"処理の途中で一部が失敗したため、処理全体を取り消しました。データは処理の前のままです。"_s;
    }

    void saidInJapanese()
    {
        QFETCH(Provoke, provoke);
        QFETCH(QString, said);
        Bench b;
        ScriptedDialogs dialogs;
        // runGuarded is what turns the failure thrown by the row into the dialog checked below.
        runGuarded(nullptr, [&] { provoke(b); });
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(dialogs.shown.first().text, said.replace(u"<file>"_s, QDir::toNativeSeparators(b.file)));
    }
};

// Registers the class with the test runner.
LBX_TEST(TestDatabaseErrors);
#include "TestDatabaseErrors.moc"
