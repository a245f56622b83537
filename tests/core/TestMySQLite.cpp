// CSV export and import of tables, and the copy of rows between two tables.
#include "DamagedRecord.h"
#include "DiskRoom.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Progress.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace MySQLite;

namespace {

// The single confirmation text expected when an export's target file already exists. It is
// compared whole against the recorded dialog texts, so the exporter's wording and this constant
// must match exactly.
const QString kOverwrite = u"同名のファイルがあります。上書をしてもよいですか？"_s;
const QString kBadLines = u"項目の数が見出しと違う行がありました。これらの行は読み込んでいません。\r\n%1"_s;

// Test tables with the declared types of the main database.
const QString kSchema = uR"(
CREATE TABLE "Book" ("BOOK_ID" INTEGER Not null, "tourokubi" DateTime, "syomei2" VARChar(60), "kakaku" real,
  "HKN_ID" INTEGER, "haikiF" BOOLEAN, "kenmei1" TEXT, "ISBN" VARChar(15), PRIMARY KEY ("BOOK_ID"));
CREATE TABLE "NDC" ("NDC_ID" FLOAT Not null, "NDC" VarChar(24), PRIMARY KEY ("NDC_ID"));
CREATE TABLE "yoyaku" ("Book_ID" INTEGER, "yoyaku_No" INTEGER, "Name_ID" VARChar(6), "Memo" VARChar(40),
  PRIMARY KEY ("Book_ID", "yoyaku_No"));
CREATE TABLE "WTBL" ("a" INTEGER, "b" VARChar(10), "c" VARChar(10), "v" VARChar(20));
CREATE TABLE "Name" ("NAME_ID" VARChar(6) Not null, "NAME" VARChar(40), "sex" SMALLINT, PRIMARY KEY ("NAME_ID"));
CREATE TABLE "Log" ("AutoID" Integer Primary key Autoincrement, "BOOK_ID" INTEGER, "memo" VARChar(20));
)"_s;

// Builds a FieldDef from a name, type, optional label and size. The default size of 20 holds for
// any field not given one. syomei2 gets 60 and ISBN 15 to match their VARChar lengths, and
// cutTextsNamed and utf8Texts rely on those lengths for cutting.
FieldDef F(const QString &name, FieldType type, const QString &label = {}, int size = 20)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.label = label;
    d.size = size;
    return d;
}

// The eight Book fields in the schema's column order. Their labels become the CSV headings on
// export and are matched against headings on import. ISBN has no label, so its heading is the
// column name, as kBookHeader shows.
QVector<FieldDef> bookFields()
{
    FieldDef id = F(u"BOOK_ID"_s, FieldType::Integer, u"図書番号"_s);
    id.required = true;
    return {id, F(u"tourokubi"_s, FieldType::DateTime, u"登録日"_s),
            F(u"syomei2"_s, FieldType::String, u"書名"_s, 60), F(u"kakaku"_s, FieldType::Float, u"価格"_s),
            F(u"HKN_ID"_s, FieldType::Integer, u"保管場所コード"_s), F(u"haikiF"_s, FieldType::Boolean, u"廃棄フラグ"_s),
            F(u"kenmei1"_s, FieldType::Memo, u"内容紹介"_s), F(u"ISBN"_s, FieldType::String, {}, 15)};
}

// A data file of its own, with the tables above.
struct Store
{
    // Declared before the connection, so the fixture's data folder and dialog recorder outlive it:
    // members are destroyed in reverse order.
    Fixture fx;
    // The test table's own connection. Tests that copy between files open a second connection
    // named "other" beside it.
    Db::Connection c{u"csvtest"_s};
    // The database file must be set before the schema script runs, because the script creates the
    // tables in that file.
    explicit Store(const QString &file = u"t.db3"_s)
    {
        c.setDatabase(fx.dataDir + file);
        c.runScript(kSchema);
    }
    // Closes the connection in the destructor body, which runs before any member is destroyed.
    ~Store() { c.close(); }
    QString path(const QString &name) const { return fx.dataDir + name; }

    // Makes a DataSet on this connection. An empty defs vector leaves the DataSet without field
    // definitions set here. index is passed as given, with several key names separated by ';' as
    // in updateOrInsert.
    std::unique_ptr<DataSet> table(const QString &name, const QVector<FieldDef> &defs = {}, const QString &index = {})
    {
        auto ds = std::make_unique<DataSet>(&c, name);
        if (!defs.isEmpty())
            ds->setFieldDefs(defs);
        ds->setIndexFieldNames(index);
        return ds;
    }
    // The Book table with all eight field definitions, keyed and ordered by BOOK_ID.
    std::unique_ptr<DataSet> book() { return table(u"Book"_s, bookFields(), u"BOOK_ID"_s); }

    // Every row as its columns' SQL literals, "|"-separated, in key order.
    QStringList rows(const QString &table, const QString &cols, const QString &order)
    {
        // quote() gives each value as an SQL literal, so NULL reads as NULL, texts in single
        // quotes and FLOAT or real values with a decimal point. For example, NDC_ID 10 reads back
        // as 10.0.
        QStringList parts;
        for (const QString &col : cols.split(u','))
            parts << u"quote(%1)"_s.arg(col.trimmed());
        // table and order are pasted into the statement as they are. This lets utf8Texts pass a
        // subquery as the table and "BOOK_ID LIMIT 2" as the order.
        QSqlQuery q = c.exec(u"SELECT "_s + parts.join(u" || '|' || "_s) + u" FROM "_s + table + u" ORDER BY "_s + order);
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Snapshot of every Book column. Tests take it before a pass and compare it after, to show
    // that nothing changed or that a round trip restored the same rows.
    QStringList books() { return rows(u"Book"_s, u"BOOK_ID, tourokubi, syomei2, kakaku, HKN_ID, haikiF, kenmei1, ISBN"_s, u"BOOK_ID"_s); }
};

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to
// expected content instead of aborting the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// With utf8 set, prepends the byte-order mark EF BB BF to the UTF-8 bytes. Otherwise it encodes to
// CP932 through Text, the two forms the exporters write.
QByteArray encoded(const QString &text, bool utf8)
{
    return utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : Text::encodeCp932(text);
}

// Records a pass's steps; cancels at the first step when told to.
struct StepRecorder : Progress
{
    // With cancel set, wasCanceled only turns true once a step has been seen, so a pass starts and
    // then stops at its first check after a step.
    explicit StepRecorder(bool cancel = false) : cancel(cancel) {}
    void start(int t, const QString &) override { total = t; }
    void step(int) override { ++steps; }
    // The step count is never reset. A recorder reused for several passes therefore reports
    // cancelled from the very first check of every pass after the first, as cancelledPasses does.
    bool wasCanceled() const override { return cancel && steps > 0; }
    void finish() override { finished = true; }
    bool cancel;
    // Stays -1 until start is called, so a test can tell whether the pass announced its total.
    int total = -1;
    int steps = 0;
    bool finished = false;
};

// The headings bookFields produces on export: each label quoted, ISBN by its column name, and the
// line ended with CR LF.
const QString kBookHeader = u"\"図書番号\",\"登録日\",\"書名\",\"価格\",\"保管場所コード\",\"廃棄フラグ\",\"内容紹介\",\"ISBN\"\r\n"_s;

// Values that break a naive CSV: quotes, commas, line breaks, Japanese (half-width kana too).
void fillTrickyBooks(Db::Connection &c)
{
    // Positional insert in the schema's column order, so each vector below lists the eight values
    // in that order.
    const QString sql = u"INSERT INTO Book VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s;
    // Row 1: a title with embedded double quotes, a memo with a CR LF line break, and a full set
    // of other values.
    c.exec(sql, {1, u"2024-04-01"_s, u"彼は\"こんにちは\"と言った"_s, 1200.5, 1, 0, u"一行目\r\n二行目"_s, u"9784000000001"_s});
    // Row 2: a comma inside the title, an LF-only break plus comma and quotes in the memo, and a
    // NULL ISBN.
    c.exec(sql, {2, u"2023-12-31"_s, u"本, その他"_s, 980, 2, 1, u"改行のみ\nの内容, \"引用\""_s, QVariant()});
    // Row 3: only the key and a title mixing half-width kana, kanji and symbols. Every other
    // column is NULL.
    c.exec(sql, {3, QVariant(), u"ﾊﾝｶｸｶﾅと漢字・記号！"_s, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // Row 4: a date with time, a title that is a lone quote, a memo that is a lone comma, and an
    // ISBN of two quotes.
    c.exec(sql, {4, u"2020-01-02 10:20:30.000"_s, u"\""_s, 0.1, 3, 1, u","_s, u"\"\""_s});
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows its test of the same
// name runs once each.
class TestMySQLite : public QObject
{
    Q_OBJECT
private slots:
    // The same two rows drive the UTF-8 and CP932 exporters.
    void exportLayout_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::newRow("UTF-8 with byte-order mark") << true;
        QTest::newRow("CP932") << false;
    }

    // Labels as heads, numbers bare, texts quoted with doubled quotes, True/False, yyyy/MM/dd, CR LF.
    void exportLayout()
    {
        // Row 7 shows bare numbers, the date as yyyy/MM/dd, inner quotes doubled and haikiF 1 as
        // "True". Row 8 shows a time kept after the date, NULL numbers written as nothing between
        // commas, and NULL or empty texts written as "".
        QFETCH(bool, utf8);
        Store s;
        s.c.exec(u"INSERT INTO Book VALUES (7, '2024-04-01', '書名 \"引用\", 続', 1200.5, 3, 1, NULL, '978')"_s);
        s.c.exec(u"INSERT INTO Book VALUES (8, '2024-04-02 09:05:00', NULL, NULL, NULL, 0, '', NULL)"_s);
        auto book = s.book();
        const QString file = s.path(u"out.csv"_s);
        QVERIFY(utf8 ? TableToCsvUtf8(*book, file) : TableToCsvText(*book, file));
        QCOMPARE(readFile(file),
                 encoded(kBookHeader + u"7,\"2024/04/01\",\"書名 \"\"引用\"\", 続\",1200.5,3,\"True\",\"\",\"978\"\r\n"
                                       "8,\"2024/04/02 09:05:00\",\"\",,,\"False\",\"\",\"\"\r\n"_s,
                         utf8));
        // The exporter leaves the DataSet closed once it is done.
        QVERIFY(!book->isActive());
        // A successful export shows no dialog at all.
        QVERIFY(s.fx.dialogs.shown.isEmpty());
    }

    // A query without fields of its own writes every column, typed by its declared type;
    // with fields, only the visible ones.
    void queryExport()
    {
        Store s;
        s.c.exec(u"INSERT INTO Book VALUES (5, '2024-04-01', 'A', 100, 2, 1, 'x', '978')"_s);
        s.c.exec(u"INSERT INTO Book VALUES (6, NULL, 'B', NULL, NULL, 0, 'y', NULL)"_s);
        s.c.exec(u"INSERT INTO Book VALUES (9, NULL, 'C', NULL, NULL, 0, 'z', NULL)"_s);
        // A DataSet with no table name whose rows come from setSql. The two ? placeholders bind 5
        // and 6, so row 9 falls outside the range and is not written.
        DataSet q(&s.c, {});
        q.setSql(u"SELECT *, HKN_ID * 2 AS twice FROM Book"
                 " WHERE BOOK_ID >= ? AND BOOK_ID <= ? ORDER BY BOOK_ID"_s,
                 {5, 6});
        const QString file = s.path(u"q.csv"_s);
        QVERIFY(QueryToCsvUtf8(q, file));
        QVERIFY(readFile(file).startsWith("\xEF\xBB\xBF"));
        // Without field definitions the headings are the column names. twice has no declared type,
        // so its value 4 is quoted as text. kakaku 100 is bare, and the NULL date of row 6 is
        // written as "".
        QCOMPARE(QString::fromUtf8(readFile(file).mid(3)),
                 u"\"BOOK_ID\",\"tourokubi\",\"syomei2\",\"kakaku\",\"HKN_ID\",\"haikiF\",\"kenmei1\",\"ISBN\",\"twice\"\r\n"
                 "5,\"2024/04/01\",\"A\",100,2,\"True\",\"x\",\"978\",\"4\"\r\n"
                 "6,\"\",\"B\",,,\"False\",\"y\",\"\",\"\"\r\n"_s);

        QVector<FieldDef> f = bookFields();
        // A field with visible false is left out of both the headings and the rows.
        f[6].visible = false; // the contents left out
        q.setFieldDefs(f);
        // The first export created q.csv, so this second one asks to overwrite. The answer is set
        // to yes beforehand.
        s.fx.dialogs.answerConfirm(true);
        QVERIFY(QueryToCsvUtf8(q, file));
        // The overwrite prompt is the only dialog shown.
        QCOMPARE(s.fx.dialogs.texts(), QStringList{kOverwrite});
        const QStringList lines = QString::fromUtf8(readFile(file).mid(3)).split(u"\r\n"_s);
        // With definitions set, the headings are labels. The ISBN column keeps its name because it
        // has no label.
        QCOMPARE(lines.value(0), u"\"図書番号\",\"登録日\",\"書名\",\"価格\",\"保管場所コード\",\"廃棄フラグ\",\"ISBN\""_s);
        QCOMPARE(lines.value(1), u"5,\"2024/04/01\",\"A\",100,2,\"True\",\"978\""_s);
        QVERIFY(!q.isActive());
    }

    // A calculated field is written with the value its callback gives; the filter and order hold.
    void calculatedFieldAndFilter()
    {
        Store s;
        // Rows are inserted as 3, 1, 2. The BOOK_ID index writes them in key order, and the filter
        // drops row 2, whose HKN_ID is 2.
        s.c.runScript(u"INSERT INTO Book (BOOK_ID, syomei2, HKN_ID) VALUES (3, 'c', 1);"
                      "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID) VALUES (1, 'a', 1);"
                      "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID) VALUES (2, 'b', 2)"_s);
        // A calculated field has no column in the table. Its value comes only from the callback
        // below.
        FieldDef calc = F(u"no"_s, FieldType::String, u"番号"_s);
        calc.calculated = true;
        auto book = s.table(u"Book"_s, {bookFields().at(0), calc, bookFields().at(2)}, u"BOOK_ID"_s);
        // Called per row with the record being written. It stores "No." followed by the key,
        // giving No.1 and No.3 in the expected file.
        book->setCalcFields([](Record &r) { r.setValue(u"no"_s, u"No.%1"_s.arg(r.value(u"BOOK_ID"_s).toInt())); });
        book->setFilter(u"HKN_ID = ?"_s, {1});
        const QString file = s.path(u"calc.csv"_s);
        QVERIFY(TableToCsvUtf8(*book, file));
        QCOMPARE(QString::fromUtf8(readFile(file).mid(3)),
                 u"\"図書番号\",\"番号\",\"書名\"\r\n1,\"No.1\",\"a\"\r\n3,\"No.3\",\"c\"\r\n"_s);
    }

    // An export that cannot be finished leaves no file and tells the librarian why in Japanese:
    // a folder that is not there, or a row whose record cannot be read.
    void exportThatCannotFinish_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such folder") << u"folder"_s
            << u"CSVファイルを書き出せませんでした。\r\nファイル <file> を作れませんでした（フォルダがないか、書き込みが許されていません）。\n\n詳細: "_s;
        QTest::newRow("a damaged record") << u"damaged"_s
            << u"CSVファイルを書き出せませんでした。\r\nデータファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
               "\n\n詳細: database disk image is malformed\r\nファイルの7行目を書き出すところで中断しました。"_s;
    }
    void exportThatCannotFinish()
    {
        QFETCH(QString, failure);
        QFETCH(QString, said);
        Store s;
        // Nine rows, so rows read well before the damaged sixth one.
        for (int id = 1; id <= 9; ++id)
            s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s, {id, u"t%1"_s.arg(id)});
        QString file = s.path(u"Book.csv"_s);
        if (failure == u"folder"_s) {
            // A file in a folder that does not exist, so creating the file fails.
            file = s.path(u"missing/Book.csv"_s);
        } else {
            // The connection is closed before damageRecord alters the data file. why receives its
            // reason if it fails.
            s.c.close();
            QString why;
            QVERIFY2(damageRecord(s.path(u"t.db3"_s), u"Book"_s, 6, &why), qPrintable(why));
        }
        auto book = s.book();
        QVERIFY(!TableToCsvUtf8(*book, file));
        QCOMPARE(s.fx.dialogs.shown.size(), 1);
        const QString shown = s.fx.dialogs.lastText();
        // Only a prefix is checked here, because the folder case's detail after the colon is left
        // unfixed by the test.
        QVERIFY2(shown.startsWith(said.replace(u"<file>"_s, QDir::toNativeSeparators(file))), qPrintable(shown));
        // Which line, and no row's values: the rows read before the damaged one are not told.
        QVERIFY2(failure == u"folder"_s || shown == said, qPrintable(shown));
        // Both failures leave no partial CSV behind.
        QVERIFY(!QFileInfo::exists(file));
    }

    void overwritePrompt_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the file") << false;
        QTest::newRow("Yes replaces it") << true;
    }

    // Answering no makes the exporter return false and keep "old". Answering yes writes the empty
    // Book table, whose file is only the CP932 heading line.
    void overwritePrompt()
    {
        QFETCH(bool, yes);
        Store s;
        const QString file = s.path(u"exists.csv"_s);
        // A file already in place, so the prompt must appear.
        Fixture::writeFile(file, "old");
        s.fx.dialogs.answerConfirm(yes);
        auto book = s.book();
        QCOMPARE(TableToCsvText(*book, file), yes);
        QCOMPARE(s.fx.dialogs.texts(), QStringList{kOverwrite});
        QCOMPARE(readFile(file), yes ? Text::encodeCp932(kBookHeader) : QByteArray("old"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<bool>("cached");
        QTest::newRow("UTF-8, row by row") << true << false;
        QTest::newRow("UTF-8, cached") << true << true;
        QTest::newRow("CP932, row by row") << false << false;
        QTest::newRow("CP932, cached") << false << true;
    }

    // What is exported reads back unchanged: quotes, commas, line breaks and Japanese text.
    void roundTrip()
    {
        QFETCH(bool, utf8);
        QFETCH(bool, cached);
        Store s;
        fillTrickyBooks(s.c);
        const QStringList before = s.books();
        auto book = s.book();
        const QString file = s.path(u"Book.CSV"_s);
        QVERIFY(utf8 ? TableToCsvUtf8(*book, file) : TableToCsvText(*book, file));
        // Emptying the table and adding row 99 means the comparison below only passes if Replace
        // removes rows absent from the file and restores all four exported ones.
        s.c.exec(u"DELETE FROM Book"_s);
        s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (99, 'replaced')"_s);
        // Each row is imported into the same DataSet the export used.
        CsvImportResult r = cached ? CsvToTableCached(file, *book, Replace) : CsvToTable(file, *book, Replace);
        QVERIFY(r.done);
        QCOMPARE(r.added, 4);
        QCOMPARE(s.books(), before);
        QVERIFY(s.fx.dialogs.shown.isEmpty());
        // Both paths close the DataSet. The cached path also leaves cached updates switched off
        // again.
        QVERIFY(!book->isActive());
        QVERIFY(!book->cachedUpdates());
    }

    void oldFormFiles_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("row by row") << false;
        QTest::newRow("cached") << true;
    }

    // Files of the earlier form: no doubled quotes, quotes only around whole values, CP932.
    void oldFormFiles()
    {
        // NDC_ID is FLOAT, so keys read back as 0.0, 10.0 and so on. 90,特別"資"料 is unquoted with
        // quotes inside; they are dropped and the characters joined, as in reader's "quote inside
        // an unquoted value". The comma inside the quoted 叢書, 全集 stays part of the value.
        QFETCH(bool, cached);
        Store s;
        const QString file = s.path(u"NDC.CSV"_s);
        Fixture::writeFile(file, Text::encodeCp932(u"\"NDC_ID\",\"NDC\"\r\n0,\"＜総　記＞\"\r\n10,\"図　書　館\"\r\n"
                                          "70,\"ｼﾞｬｰﾅﾘｽﾞﾑ、新 聞\"\r\n80,\"叢書, 全集\"\r\n90,特別\"資\"料\r\n"_s));
        // The NDC field definitions are taken from the application's own data module instead of
        // written out here.
        auto ndc = s.table(u"NDC"_s, DM->NDC->fieldDefs(), u"NDC_ID"_s);
        CsvImportResult r = cached ? CsvToTableCached(file, *ndc, Replace) : CsvToTable(file, *ndc, Replace);
        QCOMPARE(r.added, 5);
        QCOMPARE(s.rows(u"NDC"_s, u"NDC_ID, NDC"_s, u"NDC_ID"_s),
                 (QStringList{u"0.0|'＜総　記＞'"_s, u"10.0|'図　書　館'"_s, u"70.0|'ｼﾞｬｰﾅﾘｽﾞﾑ、新 聞'"_s,
                              u"80.0|'叢書, 全集'"_s, u"90.0|'特別資料'"_s}));
    }

    // Four file shapes, each run through both import paths: eight rows in all. Each must yield
    // exactly rows 1 and 2, with no dialog.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("cached");
        const QByteArray crlf = "\"ID\",\"x\"\r\n1,\"a\"\r\n2,\"b\"\r\n";
        const QByteArray lf = "\"ID\",\"x\"\n1,\"a\"\n2,\"b\"\n";
        const QByteArray noEnd = "\"ID\",\"x\"\r\n1,\"a\"\r\n2,\"b\"";
        // Blank lines inside and at the end must be skipped, not counted as short records.
        const QByteArray blank = "\"ID\",\"x\"\r\n1,\"a\"\r\n\r\n2,\"b\"\r\n\r\n";
        for (bool cached : {false, true}) {
            const char *how = cached ? "cached" : "row by row";
            QTest::addRow("CR LF, %s", how) << crlf << cached;
            QTest::addRow("LF only, %s", how) << lf << cached;
            QTest::addRow("no line break at the end, %s", how) << noEnd << cached;
            QTest::addRow("blank lines, %s", how) << blank << cached;
        }
    }

    void lineEnds()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, cached);
        Store s;
        const QString file = s.path(u"hkn.csv"_s);
        Fixture::writeFile(file, text);
        // No field definitions are given, so the DataSet is used as it stands.
        auto ndc = s.table(u"NDC"_s, {}, u"NDC_ID"_s);
        CsvImportResult r = cached ? CsvToTableCached(file, *ndc, Replace) : CsvToTable(file, *ndc, Replace);
        QVERIFY(r.done);
        QCOMPARE(s.rows(u"NDC"_s, u"NDC_ID, NDC"_s, u"NDC_ID"_s), (QStringList{u"1.0|'a'"_s, u"2.0|'b'"_s}));
        QVERIFY(s.fx.dialogs.shown.isEmpty());
    }

    // The mode number equals the count of key columns, and index lists those columns separated by
    // ';'.
    void updateOrInsert_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("cached");
        for (bool cached : {false, true}) {
            const char *how = cached ? "cached" : "row by row";
            // Row 10 exists with kenmei1 'keep'. The file has no kenmei1 column, so the update
            // changes the title and keeps 'keep'. Row 11 is added with NULL there.
            QTest::addRow("one key column, %s", how)
                << u"Book"_s << u"BOOK_ID"_s << 1
                << u"\"図書番号\",\"書名\"\r\n10,\"new title\"\r\n11,\"added\"\r\n"_s
                << QStringList{u"10|'new title'|'keep'"_s, u"11|'added'|NULL"_s} << cached;
            // (1,2) is updated and (2,1) added. (1,1) is not in the file and is left as it was.
            QTest::addRow("two key columns, %s", how)
                << u"yoyaku"_s << u"Book_ID;yoyaku_No"_s << 2
                << u"\"Book_ID\",\"yoyaku_No\",\"Name_ID\",\"Memo\"\r\n1,2,\"000009\",\"changed\"\r\n2,1,\"000003\",\"new\"\r\n"_s
                << QStringList{u"1|1|'000001'|'a'"_s, u"1|2|'000009'|'changed'"_s, u"2|1|'000003'|'new'"_s} << cached;
            // WTBL has no primary key, so only the three index columns match rows: (1,x,q) changes
            // old2 to new2, (1,y,q) is added and (1,x,p) stays.
            QTest::addRow("three key columns, %s", how)
                << u"WTBL"_s << u"a;b;c"_s << 3
                << u"\"a\",\"b\",\"c\",\"v\"\r\n1,\"x\",\"q\",\"new2\"\r\n1,\"y\",\"q\",\"added\"\r\n"_s
                << QStringList{u"1|'x'|'p'|'old1'"_s, u"1|'x'|'q'|'new2'"_s, u"1|'y'|'q'|'added'"_s} << cached;
        }
    }

    // Modes 1 to 3 edit the row with the same first one to three values and add the others;
    // fields beyond the line keep their values.
    void updateOrInsert()
    {
        QFETCH(QString, table);
        QFETCH(QString, index);
        QFETCH(int, mode);
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QFETCH(bool, cached);
        Store s;
        s.c.runScript(u"INSERT INTO yoyaku VALUES (1, 1, '000001', 'a');"
                      "INSERT INTO yoyaku VALUES (1, 2, '000002', 'b');"
                      "INSERT INTO WTBL VALUES (1, 'x', 'p', 'old1');"
                      "INSERT INTO WTBL VALUES (1, 'x', 'q', 'old2');"
                      "INSERT INTO Book (BOOK_ID, syomei2, kenmei1) VALUES (10, 'old', 'keep')"_s);
        std::unique_ptr<DataSet> ds;
        QString cols, order;
        if (table == u"Book"_s) {
            ds = s.table(table, {bookFields().at(0), bookFields().at(2), bookFields().at(6)}, index);
            cols = u"BOOK_ID, syomei2, kenmei1"_s;
            order = u"BOOK_ID"_s;
        } else {
            ds = s.table(table, {}, index);
            cols = table == u"WTBL"_s ? u"a, b, c, v"_s : u"Book_ID, yoyaku_No, Name_ID, Memo"_s;
            order = cols;
        }
        const QString path = s.path(u"in.csv"_s);
        // The cached rows get UTF-8 with a byte-order mark and the row-by-row rows get CP932, so
        // both encodings pass through the keyed update.
        Fixture::writeFile(path, encoded(file, cached));
        CsvImportResult r = cached ? CsvToTableCached(path, *ds, mode) : CsvToTable(path, *ds, mode);
        QVERIFY(r.done);
        // Each case is built so that exactly one line adds a row and one line edits an existing
        // one.
        QCOMPARE(r.added, 1);
        QCOMPARE(r.updated, 1);
        QCOMPARE(s.rows(table, cols, order), expected);
        QVERIFY(s.fx.dialogs.shown.isEmpty());
    }

    void badRowUndoesReplace_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        const QString header = u"\"図書番号\",\"登録日\",\"書名\"\r\n"_s;
        for (bool cached : {false, true}) {
            const char *how = cached ? "cached" : "row by row";
            QTest::addRow("repeated number, %s", how)
                << cached << header + u"1,\"2024/01/01\",\"a\"\r\n2,,\"b\"\r\n1,,\"c\"\r\n3,,\"d\"\r\n"_s << 4;
            QTest::addRow("no number, %s", how)
                << cached << header + u"1,,\"a\"\r\n,,\"b\"\r\n3,,\"d\"\r\n"_s << 3;
            QTest::addRow("line break in a value moves the line, %s", how)
                << cached << header + u"1,,\"a\r\nb\"\r\n1,,\"c\"\r\n"_s << 4;
        }
        // Only the row-by-row path appears here. cachedNotices shows the cached path storing such
        // a value as empty with a notice instead.
        QTest::newRow("a number field refuses letters, row by row")
            << false << header + u"1,,\"a\"\r\nX1,,\"b\"\r\n"_s << 3;
        QTest::newRow("a date field refuses its text, row by row")
            << false << header + u"1,\"2024/13/45\",\"a\"\r\n"_s << 2;
    }

    // Replacing either replaces the whole table or, on a row it cannot take, leaves it as it was.
    void badRowUndoesReplace()
    {
        QFETCH(bool, cached);
        QFETCH(QString, file);
        QFETCH(int, line);
        Store s;
        fillTrickyBooks(s.c);
        const QStringList before = s.books();
        const QString path = s.path(u"bad.csv"_s);
        // Every case is written as UTF-8 with a byte-order mark.
        Fixture::writeFile(path, encoded(file, true));
        auto book = s.book();
        CsvImportResult r = cached ? CsvToTableCached(path, *book, Replace) : CsvToTable(path, *book, Replace);
        QVERIFY(!r.done);
        QCOMPARE(r.refusedLines, QList<int>{line});
        // The tricky rows from fillTrickyBooks are all still there, so the rows already replaced
        // before the bad line were rolled back.
        QCOMPARE(s.books(), before);
        const QString last = s.fx.dialogs.lastText();
        QVERIFY2(last.startsWith(u"%1行目のデータを登録できませんでした。"_s.arg(line)), qPrintable(last));
        QVERIFY(last.contains(u"表の内容は読込前のままです。"_s));
        // No transaction is left open after the rollback.
        QVERIFY(!s.c.inTransaction());
    }

    void brokenQuote_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        // A well-formed row with its key in the title and ISBN and every other value empty.
        const auto row = [](int id) -> QString { return u"%1,,\"書名%1\",,,,,\"978%1\"\r\n"_s.arg(id); };
        // Row 10 (line 11) holds one quote too many: every quote after it pairs the wrong way.
        QString stray = kBookHeader;
        for (int i = 1; i <= 20; ++i)
            stray += i == 10 ? u"10,,\"19\" テレビ\",,,,,\"978\"\r\n"_s : row(i);
        // The stray-quote file runs through both paths in both Replace and ByKey1: four rows.
        for (bool cached : {false, true})
            for (int mode : {int(Replace), int(ByKey1)})
                QTest::addRow("stray quote in row 10, %s, mode %d", cached ? "cached" : "row by row", mode)
                    << cached << mode << stray << 11;
        QTest::newRow("quote open to the end of the file")
            << true << int(ByKey1) << QString(kBookHeader + row(1) + u"2,,\"終わらない,,,,,\r\n"_s) << 3;
        QTest::newRow("stray quote in the first row")
            << true << int(ByKey1) << QString(kBookHeader + u"1,,\"a\"b\",,,,,\r\n"_s + row(2) + row(3)) << 2;
    }

    // A quoted value that runs on into the next record, or to the end of the file, stops the
    // import at its line with nothing written.
    void brokenQuote()
    {
        QFETCH(bool, cached);
        QFETCH(int, mode);
        QFETCH(QString, file);
        QFETCH(int, line);
        Store s;
        fillTrickyBooks(s.c);
        const QStringList before = s.books();
        const QString path = s.path(u"stray.csv"_s);
        // Written as UTF-8 without a byte-order mark.
        Fixture::writeFile(path, file.toUtf8());
        auto book = s.book();
        const CsvImportResult r = cached ? CsvToTableCached(path, *book, mode) : CsvToTable(path, *book, mode);
        QVERIFY(!r.done);
        QCOMPARE(r.brokenQuoteLine, line);
        // Not even the rows before the broken line are counted as written.
        QCOMPARE(r.added + r.updated, 0);
        QCOMPARE(s.books(), before);
        QVERIFY(!s.c.inTransaction());
        const QString last = s.fx.dialogs.lastText();
        QVERIFY2(last.startsWith(u"%1行目の値の引用符（\"）が閉じられていません。"_s.arg(line)), qPrintable(last));
        // Shown as an error, not as information.
        QCOMPARE(s.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
    }

    void utf8WithoutMark_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("row by row") << false;
        QTest::newRow("cached") << true;
    }

    // UTF-8 without a byte-order mark, as current editors save it, is read as UTF-8.
    void utf8WithoutMark()
    {
        QFETCH(bool, cached);
        Store s;
        const QString path = s.path(u"utf8.csv"_s);
        // Each import path reads a UTF-8 file without a byte-order mark.
        Fixture::writeFile(path, QString(kBookHeader + u"1,\"2024/04/01\",\"吾輩は猫である\",,,,\"ｶﾞ～①\",\"\"\r\n"_s).toUtf8());
        auto book = s.book();
        QVERIFY((cached ? CsvToTableCached(path, *book, Replace) : CsvToTable(path, *book, Replace)).done);
        // The date 2024/04/01 is stored as 2024-04-01. Empty unquoted values and the quoted empty
        // ISBN "" are all stored as NULL, not as empty text.
        QCOMPARE(s.books(), QStringList{u"1|'2024-04-01'|'吾輩は猫である'|NULL|NULL|NULL|'ｶﾞ～①'|NULL"_s});
        // Decoding without a mark shows no dialog.
        QVERIFY(s.fx.dialogs.texts().isEmpty());
    }

    // Same two rows: row by row and cached.
    void cutTextsNamed_data() { utf8WithoutMark_data(); }

    // A text longer than its field is stored cut to the field's length; the end message names its line.
    void cutTextsNamed()
    {
        QFETCH(bool, cached);
        Store s;
        const QString path = s.path(u"long.csv"_s);
        Fixture::writeFile(path, encoded(kBookHeader + u"1,,\"短い\",,,,,\"\"\r\n2,,\""_s + QString(70, u'長')
                                             + u"\",,,,,\"97840000000019999\"\r\n3,,\"並\",,,,,\r\n"_s,
                                         false));
        auto book = s.book();
        QVERIFY((cached ? CsvToTableCached(path, *book, Replace) : CsvToTable(path, *book, Replace)).done);
        // The title is cut to 60 and the ISBN to 978400000000199, its first 15 digits. Row 1's
        // title 短い has length 2.
        QCOMPARE(s.rows(u"Book"_s, u"BOOK_ID, length(syomei2), ISBN"_s, u"BOOK_ID"_s),
                 (QStringList{u"1|2|NULL"_s, u"2|60|'978400000000199'"_s, u"3|1|NULL"_s}));
        QCOMPARE(s.fx.dialogs.texts(), QStringList{u"長すぎる文字を項目の長さで切り詰めて登録しました。\r\nファイルの行：3"_s});
    }

    void utf8Texts_data() { utf8WithoutMark_data(); }

    // Texts of a UTF-8 file as stored: a character outside the basic plane (𠮷, two UTF-16 units)
    // is kept whole or cut whole at the field's length, and characters lying across the pieces
    // the file is read in arrive whole.
    void utf8Texts()
    {
        QFETCH(bool, cached);
        Store s;
        const QString yoshi = u"𠮷"_s;
        // 58 units plus the two of the surrogate pair make exactly 60, the field's size, so the
        // value fits.
        const QString fits = QString(58, u'長') + yoshi;           // 60 units: kept
        // Cutting at 60 units would split the surrogate pair, so the cut comes before it and
        // leaves the 59 units of 長.
        const QString over = QString(59, u'長') + yoshi + u"野"_s; // 62 units: cut before 𠮷
        // Lines of three-byte characters, more than 3 MiB of them.
        const QString filler = QString(20, u'本');
        QString text = kBookHeader + u"1,,\""_s + fits + u"\",,,,,\r\n2,,\""_s + over + u"\",,,,,\r\n"_s;
        constexpr int kLines = 30000;
        // Rows 3 to 30000, each holding the 20-character filler twice at three bytes a character.
        // The file passes 3 MiB, so characters fall across the pieces it is read in.
        for (int i = 3; i <= kLines; ++i)
            text += u"%1,\"2024/04/01\",\"%2\",1200,1,True,\"%2\",\"978%1\"\r\n"_s.arg(i).arg(filler);
        const QByteArray bytes = encoded(text, true);
        // 3 << 20 is 3 MiB, 3145728 bytes.
        QVERIFY(bytes.size() > 3 << 20);
        const QString path = s.path(u"utf8.csv"_s);
        Fixture::writeFile(path, bytes);
        auto book = s.book();
        const CsvImportResult r = cached ? CsvToTableCached(path, *book, Replace) : CsvToTable(path, *book, Replace);
        QVERIFY(r.done);
        QCOMPARE(r.cutLines, QList<int>{3});
        QCOMPARE(s.rows(u"Book"_s, u"BOOK_ID, syomei2"_s, u"BOOK_ID LIMIT 2"_s),
                 (QStringList{u"1|'"_s + fits + u"'"_s, u"2|'"_s + QString(59, u'長') + u"'"_s}));
        // Used as a table by rows(). It counts rows whose filler came through whole in both texts
        // and whose ISBN, date, price and True flag read correctly.
        const QString whole = u"(SELECT * FROM Book WHERE syomei2 = '%1' AND kenmei1 = syomei2"
                              " AND ISBN = '978' || BOOK_ID AND tourokubi = '2024-04-01' AND kakaku = 1200"
                              " AND haikiF = 1)"_s.arg(filler);
        // rows() with count(*) gives a single value, which must be 29998: every filler row from 3
        // to 30000.
        QCOMPARE(s.rows(whole, u"count(*)"_s, u"1"_s), QStringList{QString::number(kLines - 2)});
    }

    // A file is read in the encoding its bytes call for over the whole file; one not clean in it
    // is refused, naming its bad lines, and nothing of it is written: no title is stored read in
    // another encoding, none with a replacement character.
    void uncleanTextRefused_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("named");
        // A Book.CSV of Japanese titles, over 1 MB, with one 0xFF near the end.
        QString titles = kBookHeader;
        // 10000 title rows, making a UTF-8 file over 1 MB.
        for (int i = 1; i <= 10000; ++i)
            titles += u"%1,\"2024/04/01\",\"吾輩は猫である　第%1巻\",1200,1,False,\"夏目漱石の長編小説\",\"978%1\"\r\n"_s.arg(i);
        QByteArray late = titles.toUtf8();
        late.insert(late.indexOf(u"第9990巻"_s.toUtf8()), '\xFF');
        QVERIFY(late.indexOf('\xFF') > 1 << 20); // in a later piece than the first
        QByteArray marked = encoded(kBookHeader + u"1,,\"猫\",,,,,\r\n2,,\"犬\",,,,,\r\n"_s, true);
        marked.replace("\xE7\x8A\xAC", "\xE7\x8A"); // 犬 without its last byte
        QByteArray pair = Text::encodeCp932(kBookHeader + u"1,,\"図書室\",,,,,\r\n2,,\"書庫\",,,,,\r\n"_s);
        pair.replace(Text::encodeCp932(u"庫"_s), "\x8C"); // a lead byte before the closing quote
        const QString utf8 = u"ファイルに UTF-8 の文字として読めないところがあります。\r\nファイルの行：%1"_s;
        // Each of the three files runs through both import paths.
        for (bool cached : {false, true}) {
            const char *how = cached ? "cached" : "row by row";
            QTest::addRow("UTF-8 without mark, one bad byte late, %s", how) << cached << late << utf8.arg(9991);
            QTest::addRow("UTF-8 with mark, one bad byte, %s", how) << cached << marked << utf8.arg(3);
            QTest::addRow("CP932, a broken byte pair, %s", how)
                << cached << pair << u"ファイルに シフトJIS の文字として読めないところがあります。\r\nファイルの行：3"_s;
        }
    }
    // Every case starts from the tricky rows and imports with ByKey1. Nothing may change and no
    // transaction may stay open.
    void uncleanTextRefused()
    {
        QFETCH(bool, cached);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        Store s;
        fillTrickyBooks(s.c);
        const QStringList before = s.books();
        const QString path = s.path(u"Book.CSV"_s);
        Fixture::writeFile(path, bytes);
        auto book = s.book();
        const CsvImportResult r = cached ? CsvToTableCached(path, *book, ByKey1) : CsvToTable(path, *book, ByKey1);
        QVERIFY(!r.done);
        QCOMPARE(s.books(), before);
        QVERIFY(!s.c.inTransaction());
        // Exactly one dialog: the fixed opening line followed by the encoding and line note.
        QCOMPARE(s.fx.dialogs.texts(), QStringList{u"CSVファイルを読み込めませんでした。\r\n"_s + named});
        QCOMPARE(s.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
    }

    void fileCutWhileRead_data()
    {
        QTest::addColumn<bool>("utf8");
        // The two rows name how each encoding is said to be read. Both go through the cached
        // import below.
        QTest::newRow("UTF-8, read as bytes") << true;
        QTest::newRow("CP932, read as text") << false;
    }

    // A file that shrinks while it is read is not taken as ending there: the import is undone
    // and says so.
    void fileCutWhileRead()
    {
        QFETCH(bool, utf8);
        Store s;
        fillTrickyBooks(s.c);
        const QStringList before = s.books();
        QString text = kBookHeader;
        // 40000 rows, making a file over 2 MiB so it is read in more than one piece.
        for (int i = 1; i <= 40000; ++i)
            text += u"%1,\"2024/04/01\",\"書名%1\",1200,1,False,\"内容\",\"978%1\"\r\n"_s.arg(i);
        const QByteArray bytes = utf8 ? text.toUtf8() : Text::encodeCp932(text);
        QVERIFY(bytes.size() > 2 << 20);
        const QString path = s.path(u"Book.CSV"_s);
        Fixture::writeFile(path, bytes);
        // Cuts the file at the first step, while its first piece is being written.
        struct Cutter : StepRecorder
        {
            // The file to shrink.
            QString path;
            // The size the file is cut to.
            qint64 to = 0;
            void step(int done) override
            {
                StepRecorder::step(done);
                // Only the first step cuts the file, so the cut happens once.
                if (steps == 1)
                    QVERIFY(QFile::resize(path, to));
            }
        } cutter;
        cutter.path = path;
        // Six tenths of the file's bytes: for example, a 3,000,000-byte file is cut to 1,800,000.
        cutter.to = bytes.size() * 6 / 10;
        auto book = s.book();
        const CsvImportResult r = CsvToTableCached(path, *book, ByKey1, &cutter);
        QVERIFY(cutter.steps > 0);
        // The file's size on disk shows the cut did happen during the pass.
        QCOMPARE(QFileInfo(path).size(), cutter.to);
        QVERIFY(!r.done);
        // Nothing counts as added or updated, even for rows read before the cut.
        QCOMPARE(r.added + r.updated, 0);
        QCOMPARE(s.books(), before);
        QVERIFY(!s.c.inTransaction());
        const QString shown = s.fx.dialogs.lastText();
        QVERIFY2(shown.startsWith(u"CSVファイルを読み込めませんでした。\r\nファイルを最後まで読めませんでした（読んでいる間にファイルの大きさが変わりました）。"_s),
                 qPrintable(shown));
        QVERIFY(shown.endsWith(u"表の内容は読込前のままです。"_s));
        QCOMPARE(s.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
    }

    // Outside replace mode, rows the table refuses are counted and named by line; the others are kept.
    void refusedRowsReported()
    {
        Store s;
        // A unique ISBN index gives the table a way to refuse a row whose key is otherwise fine.
        s.c.exec(u"CREATE UNIQUE INDEX isbn ON Book (ISBN)"_s);
        s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (1, 'one', '978A')"_s);
        const QString path = s.path(u"in.csv"_s);
        Fixture::writeFile(path, encoded(u"\"図書番号\",\"登録日\",\"書名\",\"価格\",\"保管場所コード\",\"廃棄フラグ\",\"内容紹介\",\"ISBN\"\n"
                                "2,,\"two\",,,,,\"978B\"\n"
                                "3,,\"dup isbn\",,,,,\"978A\"\n"
                                "1,,\"one again\",,,,,\"978A\"\n"
                                ",,\"no number\",,,,,\"978C\"\n"_s,
                                true));
        auto book = s.book();
        CsvImportResult r = CsvToTableCached(path, *book, ByKey1);
        QVERIFY(r.done);
        QCOMPARE(r.added, 1);
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.refused, 2);
        QCOMPARE(r.refusedLines, (QList<int>{3, 5}));
        QCOMPARE(s.rows(u"Book"_s, u"BOOK_ID, syomei2, ISBN"_s, u"BOOK_ID"_s),
                 (QStringList{u"1|'one again'|'978A'"_s, u"2|'two'|'978B'"_s}));
        QCOMPARE(s.fx.dialogs.texts(), QStringList{u"登録できなかったデータが2件ありました。\r\nファイルの行：3, 5"_s});
    }

    // The cached import passes over lines with another number of values and names each by its
    // line with what is wrong with it; a value a field refuses is left empty with a notice.
    void cachedNotices()
    {
        Store s;
        const QString path = s.path(u"in.csv"_s);
        Fixture::writeFile(path, Text::encodeCp932(u"\"図書番号\",\"書名\",\"保管場所コード\"\r\n"
                                          "1,\"a\",1\r\n"
                                          "2,\"b\",1,extra\r\n"
                                          "3,\"c\",X\r\n"
                                          "4\r\n"
                                          "5,\"e\",5\r\n"_s));
        QVector<FieldDef> f = bookFields();
        // Only key, title and shelf code are defined, matching the three headings.
        auto book = s.table(u"Book"_s, {f.at(0), f.at(2), f.at(4)}, u"BOOK_ID"_s);
        CsvImportResult r = CsvToTableCached(path, *book, Replace);
        QVERIFY(r.done);
        QCOMPARE(r.badLines, 2);
        QCOMPARE(s.rows(u"Book"_s, u"BOOK_ID, syomei2, HKN_ID"_s, u"BOOK_ID"_s),
                 (QStringList{u"1|'a'|1"_s, u"3|'c'|NULL"_s, u"5|'e'|5"_s}));
        const QStringList t = s.fx.dialogs.texts();
        QCOMPARE(t.size(), 2);
        QVERIFY2(t.at(0).startsWith(u"Db::Error\r\n4行目「保管場所コード」"_s), qPrintable(t.at(0)));
        QVERIFY(t.at(0).endsWith(u"\r\n処理は継続しますが、読込ファイルを確認してください。"_s));
        QCOMPARE(s.fx.dialogs.shown.at(0).caption, u"情報"_s);
        QCOMPARE(t.at(1), kBadLines.arg(u"3行目: 項目が多すぎます（4項目、見出しは3項目）\r\n"
                                        "5行目: 項目が足りません（1項目、見出しは3項目）"_s));
    }

    // An auto-increment first field numbers the rows itself; a filter passes new keys over.
    void autoIncrementAndFilter()
    {
        Store s;
        const QString path = s.path(u"log.csv"_s);
        // The file's 77 and 78 for AutoID are not stored: the table numbers the rows 1 and 2
        // itself.
        Fixture::writeFile(path, "\"AutoID\",\"BOOK_ID\",\"memo\"\r\n77,5,\"a\"\r\n78,6,\"b\"\r\n");
        FieldDef autoId = F(u"AutoID"_s, FieldType::AutoInc);
        auto log = s.table(u"Log"_s, {autoId, F(u"BOOK_ID"_s, FieldType::Integer), F(u"memo"_s, FieldType::String)});
        QVERIFY(CsvToTable(path, *log, Replace).done);
        QCOMPARE(s.rows(u"Log"_s, u"AutoID, BOOK_ID, memo"_s, u"AutoID"_s), (QStringList{u"1|5|'a'"_s, u"2|6|'b'"_s}));

        s.c.exec(u"INSERT INTO Name VALUES ('000001', 'old', 1)"_s);
        // 000001 exists with sex 1 and passes the filter, so it is updated. 000002 is a new key
        // and is counted in passed instead of being added.
        Fixture::writeFile(path, "\"NAME_ID\",\"NAME\"\r\n\"000001\",\"new\"\r\n\"000002\",\"other\"\r\n");
        auto name = s.table(u"Name"_s, {}, u"NAME_ID"_s);
        name->setFilter(u"sex = ?"_s, {1});
        CsvImportResult r = CsvToTableCached(path, *name, ByKey1);
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.passed, 1);
        QCOMPARE(s.rows(u"Name"_s, u"NAME_ID, NAME"_s, u"NAME_ID"_s), QStringList{u"'000001'|'new'"_s});
    }

    void missingFile()
    {
        Store s;
        auto book = s.book();
        // A missing file ends both paths with done false and no dialog.
        QVERIFY(!CsvToTable(s.path(u"none.csv"_s), *book, Replace).done);
        QVERIFY(!CsvToTableCached(s.path(u"none.csv"_s), *book, Replace).done);
        QVERIFY(s.fx.dialogs.shown.isEmpty());
    }

    // One row copies only rows whose keys are new. The other also overwrites rows that already
    // exist.
    void copies_data()
    {
        QTest::addColumn<bool>("merge");
        QTest::newRow("new rows only") << false;
        QTest::newRow("new and existing rows") << true;
    }

    // Columns go by name, whatever their order in the other file's table.
    void copies()
    {
        QFETCH(bool, merge);
        Store s;
        Db::Connection other(u"other"_s);
        other.setDatabase(s.path(u"other.db3"_s));
        // The source columns are in another order, include extra, which the target lacks, and lack
        // kakaku, which the target has.
        other.runScript(u"CREATE TABLE Book (syomei2 VARChar(60), extra TEXT, ISBN VARChar(15), BOOK_ID INTEGER Not null,"
                        " tourokubi DateTime, haikiF BOOLEAN, PRIMARY KEY (BOOK_ID));"
                        "INSERT INTO Book VALUES ('theirs 1', 'e', '111', 1, '2024-01-01', 1);"
                        "INSERT INTO Book VALUES ('theirs 2', 'e', NULL, 2, NULL, 0);"
                        "INSERT INTO Book VALUES ('theirs 3', 'e', '333', 3, '2024-03-03', NULL)"_s);
        // Row 1 already exists in the target with its own title, price and ISBN.
        s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, kakaku, ISBN) VALUES (1, 'ours 1', 500, '000')"_s);
        DataSet source(&other, u"Book"_s);
        source.setIndexFieldNames(u"BOOK_ID"_s);
        auto target = s.book();
        CopyResult r = merge ? MergeRecords(source, *target) : CopyNewRecords(source, *target);
        QVERIFY(r.ok());
        QCOMPARE(r.added, 2);
        QCOMPARE(r.updated, merge ? 1 : 0);
        // Without merging, row 1 is kept as it was. With merging, it is updated.
        QCOMPARE(r.kept, merge ? 0 : 1);
        // Merged row 1 takes the source's title, ISBN, date and flag but keeps price 500, since
        // the source has no kakaku.
        QCOMPARE(s.rows(u"Book"_s, u"BOOK_ID, syomei2, kakaku, ISBN, tourokubi, haikiF"_s, u"BOOK_ID"_s),
                 (QStringList{merge ? u"1|'theirs 1'|500.0|'111'|'2024-01-01'|1"_s : u"1|'ours 1'|500.0|'000'|NULL|NULL"_s,
                              u"2|'theirs 2'|NULL|NULL|NULL|0"_s, u"3|'theirs 3'|NULL|'333'|'2024-03-03'|NULL"_s}));
        // Both data sets are left closed after the copy.
        QVERIFY(!source.isActive());
        QVERIFY(!target->isActive());
        QVERIFY(s.fx.dialogs.shown.isEmpty());
        other.close();
    }

    // A row the target refuses is named in the result, so the caller never reports a partial
    // copy as done; a copy that cannot run at all changes nothing.
    void copyFailures()
    {
        Store s;
        // The unique ISBN index makes source row 2, with ISBN 111, collide with target row 1.
        s.c.exec(u"CREATE UNIQUE INDEX isbn ON Book (ISBN)"_s);
        s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (1, 'ours', '111')"_s);
        Db::Connection other(u"other"_s);
        other.setDatabase(s.path(u"other.db3"_s));
        other.runScript(u"CREATE TABLE Book (BOOK_ID INTEGER, syomei2 VARChar(60), ISBN VARChar(15));"
                        "INSERT INTO Book VALUES (2, 'dup isbn', '111');"
                        "INSERT INTO Book VALUES (3, 'fine', '333');"
                        "CREATE TABLE NoKey (syomei2 VARChar(60));"
                        "INSERT INTO NoKey VALUES ('x')"_s);
        DataSet source(&other, u"Book"_s);
        auto target = s.book();
        CopyResult r = MergeRecords(source, *target);
        QVERIFY(!r.ok());
        // The refused row is named by its key as text. Row 3 is still added.
        QCOMPARE(r.refusedKeys, QStringList{u"2"_s});
        QCOMPARE(r.added, 1);

        const QStringList before = s.books();
        // A source table without the target's key column.
        DataSet noKey(&other, u"NoKey"_s);
        r = CopyNewRecords(noKey, *target);
        QVERIFY(!r.ok());
        // The error names BOOK_ID, the key the source lacks, and the target's rows are unchanged.
        QVERIFY2(r.error.contains(u"BOOK_ID"_s), qPrintable(r.error));
        QCOMPARE(s.books(), before);
        QVERIFY(!s.c.inTransaction());
        QVERIFY(s.fx.dialogs.shown.isEmpty());
        other.close();
    }

    // A merge that cannot be read or written to its end leaves the target as it was and says why
    // in Japanese: a source row whose record is damaged (the rows before it read well), or a disk
    // that fills under a target whose trigger gives each statement a journal of its own, so that
    // SQLite fails the statement alone and keeps the transaction open for the rows after it.
    void mergeThatCannotFinish_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("said");
        QTest::newRow("a damaged source record")
            << u"damaged"_s << u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"_s;
        QTest::newRow("a full disk that fails one statement")
            << u"full"_s << u"ディスクの空き容量が足りないため、書き込めませんでした。不要なファイルを削除して空きを作ってから、もう一度実行してください。"_s;
    }
    void mergeThatCannotFinish()
    {
        QFETCH(QString, failure);
        QFETCH(QString, said);
        Store s;
        s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, 'ours')"_s);
        const QString otherFile = s.path(u"other.db3"_s);
        Db::Connection other(u"other"_s);
        other.setDatabase(otherFile);
        other.runScript(kSchema);
        // The full-disk case needs many longer rows, each title repeated four times, so the write
        // runs out of room. The damaged case needs only ten.
        const int rows = failure == u"full"_s ? 2000 : 10;
        {
            // The source rows are written inside one transaction, committed before the merge reads
            // them.
            Db::Transaction tr(other);
            for (int id = 2; id <= rows; ++id)
                other.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s,
                           {id, failure == u"full"_s ? u"書名%1"_s.arg(id).repeated(4) : u"t%1"_s.arg(id)});
            tr.commit();
        }
        std::unique_ptr<DiskRoom> disk;
        if (failure == u"damaged"_s) {
            // The source connection is closed before its file's sixth Book record is damaged.
            other.close();
            QString why;
            QVERIFY2(damageRecord(otherFile, u"Book"_s, 6, &why), qPrintable(why));
        } else {
            // Each Book insert also inserts into Log. The Log count checked below shows whether
            // any trigger row survived.
            s.c.exec(u"CREATE TRIGGER logged AFTER INSERT ON Book BEGIN INSERT INTO Log (BOOK_ID) VALUES (NEW.BOOK_ID); END"_s);
            // Held until the reset near the end of the test.
            disk = std::make_unique<DiskRoom>(s.c, 10);
        }
        const QStringList before = s.books();
        DataSet source(&other, u"Book"_s);
        source.setIndexFieldNames(u"BOOK_ID"_s);
        auto target = s.book();

        const CopyResult r = MergeRecords(source, *target);

        // The error is the exact Japanese text for its cause, with no detail appended.
        QCOMPARE(r.error, said);
        // Nothing counts as added, and the Book and Log tables match their state before the merge.
        QCOMPARE(r.added, 0);
        QCOMPARE(s.books(), before);
        QCOMPARE(s.c.scalar(u"SELECT count(*) FROM Log"_s).toInt(), 0);
        QVERIFY(!s.c.inTransaction());
        // The disk room is released before the other connection closes and the test ends.
        disk.reset();
        other.close();
    }

    // A refusal with which SQLite rolls back the whole transaction (a trigger's RAISE(ROLLBACK))
    // ends the pass: the rows before it are gone, and the ones after it must not be written on
    // their own. The connection takes the same pass afterwards.
    void refusalThatEndsTheTransaction_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::newRow("CsvToTableCached") << u"cached"_s;
        QTest::newRow("MergeRecords") << u"merge"_s;
    }

    void refusalThatEndsTheTransaction()
    {
        QFETCH(QString, pass);
        Store s;
        s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, 'ours')"_s);
        // Any insert of key 7 makes SQLite roll back the whole transaction.
        s.c.exec(u"CREATE TRIGGER no7 BEFORE INSERT ON Book WHEN NEW.BOOK_ID = 7 BEGIN SELECT RAISE(ROLLBACK, 'no 7'); END"_s);
        QString csv = kBookHeader;
        Db::Connection other(u"other"_s);
        other.setDatabase(s.path(u"other.db3"_s));
        other.runScript(kSchema);
        // Keys 2 to 10 go both into the CSV text and into the other file's Book table, so both
        // passes meet key 7 after keys 2 to 6.
        for (int id = 2; id <= 10; ++id) {
            csv += u"%1,\"2024/04/01\",\"t%1\",,,,,\r\n"_s.arg(id);
            other.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s, {id, u"t%1"_s.arg(id)});
        }
        const QString file = s.path(u"Book.csv"_s);
        Fixture::writeFile(file, encoded(csv, true));
        DataSet source(&other, u"Book"_s);
        source.setIndexFieldNames(u"BOOK_ID"_s);
        auto book = s.book();
        // The merge returns its error text directly. The cached import shows its result only in
        // dialogs, so they are cleared first and joined afterwards.
        const auto run = [&]() -> QString {
            if (pass == u"merge"_s)
                return MergeRecords(source, *book).error;
            s.fx.dialogs.clear();
            CsvToTableCached(file, *book, ByKey1);
            return s.fx.dialogs.texts().join(u"\n"_s);
        };
        const QStringList before = s.books();
        const QString cause = u"入力された値は登録できません（長すぎるか、使えない値です）。"_s;
        // The merge gives just the cause. The cached import wraps the same cause between the
        // opening line and the note that the table is as it was.
        QCOMPARE(run(), pass == u"merge"_s ? cause
                                            : u"CSVファイルを読み込めませんでした。\r\n"_s + cause
                                                  + u"\r\n表の内容は読込前のままです。"_s);
        QCOMPARE(s.books(), before);
        QVERIFY(!s.c.inTransaction());

        // With the trigger gone, the same pass on the same connection must succeed: 1 existing row
        // plus 9 imported make 10.
        s.c.exec(u"DROP TRIGGER no7"_s);
        QCOMPARE(run(), QString());
        QCOMPARE(s.c.scalar(u"SELECT count(*) FROM Book"_s).toInt(), 10);
        other.close();
    }

    // Long passes report their steps; a cancelled one leaves no file and no changed row.
    void cancelledPasses()
    {
        Store s;
        {
            Db::Transaction tr(s.c);
            // 600 rows inserted in one transaction.
            for (int i = 1; i <= 600; ++i)
                s.c.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s, {i, u"t%1"_s.arg(i)});
            tr.commit();
        }
        auto book = s.book();
        const QString file = s.path(u"all.csv"_s);
        StepRecorder seen;
        QVERIFY(TableToCsvUtf8(*book, file, &seen));
        // total is the table's row count, 600, passed to start.
        QCOMPARE(seen.total, 600);
        QVERIFY(seen.steps > 0);
        QVERIFY(seen.finished);

        StepRecorder cancel(true);
        // The cancelling recorder stops the export after its first step and no file is left.
        QVERIFY(!TableToCsvText(*book, s.path(u"cancelled.csv"_s), &cancel));
        QVERIFY(!QFile::exists(s.path(u"cancelled.csv"_s)));
        // Changing every title makes any import of all.csv visible, because that file still holds
        // the old titles.
        s.c.exec(u"UPDATE Book SET syomei2 = 'changed'"_s);
        const QStringList changed = s.books();
        // Both imports run after cancel already has steps, so they stop at their first check and
        // leave every title changed.
        QVERIFY(!CsvToTable(file, *book, Replace, &cancel).done);
        QVERIFY(!CsvToTableCached(file, *book, ByKey1, &cancel).done);
        QCOMPARE(s.books(), changed);

        Db::Connection other(u"other"_s);
        other.setDatabase(s.path(u"other.db3"_s));
        other.runScript(kSchema);
        DataSet target(&other, u"Book"_s);
        // The merge from the 600 rows into the other file's empty Book table is cancelled too.
        CopyResult r = MergeRecords(*book, target, &cancel);
        QCOMPARE(r.error, u"中止しました。"_s);
        QCOMPARE(other.scalar(u"SELECT count(*) FROM Book"_s).toInt(), 0);
        // Cancelling shows no dialog in any of the four passes.
        QVERIFY(s.fx.dialogs.shown.isEmpty());
        other.close();
    }

    // lines holds the line each record starts on, not the line it ends on.
    void reader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("doubled quote") << u"\"a\"\"b\",c"_s << QList<QStringList>{{u"a\"b"_s, u"c"_s}} << QList<int>{1};
        // Three quoted empty values give three empty strings.
        QTest::newRow("empty quoted values") << u"\"\",,\"\""_s << QList<QStringList>{{{}, {}, {}}} << QList<int>{1};
        QTest::newRow("line break inside quotes")
            << u"\"a\r\nb\",1\r\n2,3"_s << QList<QStringList>{{u"a\r\nb"_s, u"1"_s}, {u"2"_s, u"3"_s}} << QList<int>{1, 3};
        QTest::newRow("quote inside an unquoted value")
            << u"ab\"c,d\"e,f"_s << QList<QStringList>{{u"abc,de"_s, u"f"_s}} << QList<int>{1};
        // Spaces around values are kept, not trimmed.
        QTest::newRow("blanks are kept") << u" a , b "_s << QList<QStringList>{{u" a "_s, u" b "_s}} << QList<int>{1};
        QTest::newRow("line break in quotes, then a line that is no record")
            << u"\"h\",\"i\"\r\n1,\"a\r\n2,3\"\r\n4,\"b\""_s
            << QList<QStringList>{{u"h"_s, u"i"_s}, {u"1"_s, u"a\r\n2,3"_s}, {u"4"_s, u"b"_s}} << QList<int>{1, 2, 4};
    }

    void reader()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        QFETCH(QList<int>, lines);
        // Reads from text in memory.
        CsvReader r(text);
        QList<QStringList> got;
        QList<int> at;
        QStringList v;
        while (r.next(v)) {
            got << v;
            // line() after next() gives the start line of the record just read.
            at << r.line();
        }
        QCOMPARE(got, records);
        QCOMPARE(at, lines);
    }
};

LBX_TEST(TestMySQLite);
#include "TestMySQLite.moc"
