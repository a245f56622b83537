// The conversion of the previous edition's data: hand-made old table files in ~/Book are read
// into the main database; the tables without an old counterpart keep their rows; failures and
// refused files leave the database as it was.
#include "DbisamWriter.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "core/U_ConvDBISAM.h"
#include "core/U_DM.h"
#include "platform/Db.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The texts the fixture's dialogs must record. kAsk is the confirmation the form asks before
// converting, and kDone is the message after a successful run. Tests compare the whole list of
// dialog texts against these.
const QString kAsk = u"改訂6版のデータを改訂7に読み込んで変換をします。"_s;
const QString kDone = u"データ変換が終わりました。"_s;

// The old Book table: the current columns up to URL.
DbisamWriter oldBook(DbisamWriter::Type placeType = DbisamWriter::SmallInt)
{
    // Fields are added in the order that bookRow fills them, 37 in all, so a value's index in a
    // row equals its field's position here. For example, index 18 is HKN_ID.
    DbisamWriter w;
    w.addField(u"BOOK_ID"_s, DbisamWriter::Integer);
    w.addField(u"tourokubi"_s, DbisamWriter::Timestamp);
    for (const char *n : {"syomei1", "syomei2", "syomei3"})
        w.addField(QString::fromLatin1(n), DbisamWriter::String, 60);
    for (const char *n : {"cyosya1", "cyosya2", "cyosya3", "cyosya4", "syuppansya"})
        w.addField(QString::fromLatin1(n), DbisamWriter::String, 30);
    w.addField(u"syuppannen"_s, DbisamWriter::String, 14);
    w.addField(u"ookisa"_s, DbisamWriter::String, 15);
    w.addField(u"pageSuu"_s, DbisamWriter::String, 10);
    w.addField(u"kakaku"_s, DbisamWriter::Currency);
    w.addField(u"seikyu"_s, DbisamWriter::String, 20);
    w.addField(u"biko"_s, DbisamWriter::String, 10);
    w.addField(u"kenmei1"_s, DbisamWriter::Memo);
    w.addField(u"NDC_ID"_s, DbisamWriter::Float);
    // Only a String storage place gets a width (10), and the numeric types pass 0. The String
    // variant lets a test store words where the current table expects a number.
    w.addField(u"HKN_ID"_s, placeType, placeType == DbisamWriter::String ? 10 : 0);
    for (const char *n : {"ZAIGEN_ID", "UKEIRE_ID"})
        w.addField(QString::fromLatin1(n), DbisamWriter::Integer);
    for (const char *n : {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF"})
        w.addField(QString::fromLatin1(n), DbisamWriter::Boolean);
    w.addField(u"key1"_s, DbisamWriter::String, 30);
    w.addField(u"key2"_s, DbisamWriter::String, 30);
    w.addField(u"ISBN"_s, DbisamWriter::String, 15);
    for (const char *n : {"yobi1_ID", "yobi2_ID", "yobi3_ID", "yobi4_ID", "yobi5_ID"})
        w.addField(QString::fromLatin1(n), DbisamWriter::Integer);
    w.addField(u"haiki_date"_s, DbisamWriter::Date);
    w.addField(u"URL"_s, DbisamWriter::String, 100);
    return w;
}

// Builds one old Book record in field order. kintai, haiki and discardDate fill kintaiF, haikiF
// and haiki_date, and memo fills kenmei1. The title goes into syomei2, so syomei1 stays empty.
QVariantList bookRow(int id, const QString &title, const QVariant &kintai, const QVariant &haiki,
                     const QVariant &discardDate, const QVariant &memo)
{
    // The day is 1 + id % 20, so book 1 is registered on April 2 and book 3 on April 4. Book 1's
    // midnight timestamp is expected back as the text 2010-04-02.
    return {id, QDateTime(QDate(2010, 4, 1 + id % 20), QTime(0, 0)), QVariant(), title, QVariant(),
            QString(u"作者"_s + QString::number(id)), QVariant(), QVariant(), QVariant(), u"出版社"_s,
            u"2009"_s, u"22cm"_s, u"123p"_s, 1500.0, u"913.6-サ"_s, QVariant(), memo, 913.6, 2, 1, 3,
            false, false, kintai, false, false, haiki, u"ﾃｽﾄ"_s, u"ｻｸｼｬ"_s, u"978416000000"_s,
            900, QVariant(), QVariant(), QVariant(), 0, discardDate, QVariant()};
}

void writeOldBook(const QString &folder)
{
    DbisamWriter w = oldBook();
    w.addRow(bookRow(1, u"吾輩は猫である"_s, true, QVariant(), QVariant(), u"あらすじ：猫が語る。"_s));
    // The true flag marks this record as deleted in the old file. The conversion must skip it,
    // which is why only books 1 and 3 arrive.
    w.addRow(bookRow(2, u"消された本"_s, false, false, QVariant(), QVariant()), true);
    // Book 3 has a discard date and haikiF set but no memo, which gives the checks for a date-only
    // haiki_date and an empty kenmei1.
    w.addRow(bookRow(3, u"坊っちゃん"_s, QVariant(), true, QDate(2023, 3, 31), QVariant()));
    w.save(folder, u"Book"_s);
}

void writeOldKashibo(const QString &folder)
{
    DbisamWriter w;
    w.addField(u"BOOK_ID"_s, DbisamWriter::Integer);
    w.addField(u"NAME_ID"_s, DbisamWriter::String, 6);
    w.addField(u"henkyakuyotei"_s, DbisamWriter::Date);
    w.addField(u"kashiFlg"_s, DbisamWriter::String, 1);
    w.addField(u"seitoNo"_s, DbisamWriter::String, 5);
    w.addField(u"kashidashibi"_s, DbisamWriter::Date);
    w.addField(u"henkyakubi"_s, DbisamWriter::Date);
    w.addField(u"ISBN_ID"_s, DbisamWriter::String, 15);
    // Loans are listed out of BOOK_ID order, so the test can see that loan numbers follow the
    // file's order: this record, for book 3, becomes AutoID 1. Its NULL kashiFlg is expected back
    // as an empty text.
    w.addRow({3, u"000012"_s, QDate(2024, 4, 11), QVariant(), u"10101"_s, QDate(2024, 4, 4), QDate(2024, 4, 8),
              u"978416000000"_s});
    // The absent return date stays NULL after conversion, while the absent ISBN_ID arrives as an
    // empty text, as the expected kashibo dump shows.
    w.addRow({1, u"000007"_s, QDate(2024, 4, 15), u"1"_s, u"20304"_s, QDate(2024, 4, 8), QVariant(), QVariant()});
    w.addRow({3, u"000007"_s, QDate(2024, 5, 1), u"1"_s, u"20304"_s, QDate(2024, 4, 24), QVariant(), QVariant()});
    w.save(folder, u"kashibo"_s);
}

void writeOldNdc(const QString &folder)
{
    DbisamWriter w;
    w.addField(u"NDC_ID"_s, DbisamWriter::Float);
    w.addField(u"NDC"_s, DbisamWriter::String, 24);
    w.addRow({0.0, u"総記"_s});
    w.addRow({913.6, u"日本の小説"_s});
    // The deleted class 990 must not reach the new table. The rows are stored out of order, so the
    // dump sorted by NDC_ID reads 0, 913.6, 933.
    w.addRow({990.0, u"その他"_s}, true);
    w.addRow({933.0, u"英米の小説"_s});
    w.save(folder, u"NDC"_s);
}

// An old table the current edition does not have.
void writeOldZasshi(const QString &folder)
{
    DbisamWriter w;
    w.addField(u"ID"_s, DbisamWriter::Integer);
    // One row is enough, because the conversion must leave Zasshi out entirely and the main
    // database must not gain a table of that name.
    w.addRow({1});
    w.save(folder, u"Zasshi"_s);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every row of a table as text, in the order given.
QStringList dump(const QString &table, const QString &order = u"rowid"_s)
{
    QStringList rows;
    // NULL cells become <null> so they differ from empty text, and cells are joined by '|'. The
    // default rowid order gives a stable text to compare before and after a run.
    QSqlQuery q = DM->FDConnectionMain.exec(u"SELECT * FROM "_s + table + u" ORDER BY "_s + order);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.isNull(i) ? u"<null>"_s : q.value(i).toString());
        rows << cells.join(u'|');
    }
    return rows;
}

QVariantList row(const QString &sql, const QVariantList &params = {})
{
    // Only the first result row is read. A query with no rows gives an empty list, and NULL cells
    // become invalid variants.
    QSqlQuery q = DM->FDConnectionMain.exec(sql, params);
    QVariantList out;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            out << (q.isNull(i) ? QVariant() : q.value(i));
    return out;
}

// The main database (with the masters' default rows, two books, a loan and a reservation)
// and the old data folder with Book, kashibo, NDC and a table the current edition lacks.
struct Conversion
{
    Fixture fx;
    QString oldFolder;
    std::unique_ptr<TConvDBISAM> form;

    // earlierLoans inserts that many loans for book 100 and reader 000001 before the conversion,
    // so a test can see whether loan numbering continues after them.
    explicit Conversion(int earlierLoans = 0)
    {
        fx.openDatabases();
        oldFolder = fx.homeDir + u"/Book"_s;
        Db::Connection &c = DM->FDConnectionMain;
        // Books 100 and 101 exist only in the current database. They must be gone after a
        // conversion, because the old Book table replaces the whole table.
        for (int id : {100, 101})
            c.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s, {id, u"今の本"_s});
        for (int i = 0; i < earlierLoans; ++i)
            c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID) VALUES (?, ?)"_s, {100, u"000001"_s});
        // The reservation refers to book 100, which the conversion removes. yoyaku has no old
        // file, so this row must survive unchanged.
        c.exec(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (?, ?, ?)"_s, {100, 1, u"000001"_s});
        // The old files are written after the database is opened and filled, into the Book folder
        // under the fixture's home.
        writeOldBook(oldFolder);
        writeOldKashibo(oldFolder);
        writeOldNdc(oldFolder);
        writeOldZasshi(oldFolder);
    }
    TConvDBISAM &show()
    {
        // Each call creates a new form, and reassigning the unique_ptr destroys the previous one.
        form = std::make_unique<TConvDBISAM>();
        form->show();
        return *form;
    }
    // Runs the form's command, answering its question.
    void run(bool yes = true)
    {
        // The form is created on first use, so run works without an earlier show.
        if (!form)
            show();
        // The answer is queued before the click, because the confirmation is asked while the click
        // is being handled.
        fx.dialogs.answerConfirm(yes);
        form->Button1->click();
    }
    // This is where the conversion keeps its copy of the old folder. Tests check that it is gone
    // after success, failure and refusal, but kept after a No.
    QString workCopy() const { return fx.progDir + u"Temp/Book"_s; }
    // The tables the conversion may touch, as they stand.
    QStringList state() const
    {
        // Each entry is the table name and a colon followed by its rows joined by newlines.
        // Comparing two state() lists therefore compares all eight tables row by row.
        QStringList all;
        for (const char *t : {"Book", "kashibo", "NDC", "HKN", "ZAIGEN", "UKEIRE", "yoyaku", "Reg"})
            all << QString::fromLatin1(t) + u':' + dump(QString::fromLatin1(t)).join(u'\n');
        return all;
    }
};

// Records what the conversion tells a progress bar.
struct ProgressLog : Progress
{
    QStringList starts;
    int last = -1;
    // Each start adds an entry "label total". finish appends " done" and the last step number to
    // the latest entry, so finish needs a start before it.
    void start(int total, const QString &label) override { starts << label + u' ' + QString::number(total); }
    void step(int done) override { last = done; }
    // Never cancels, so the conversion always runs through every table.
    bool wasCanceled() const override { return false; }
    void finish() override { starts.last() += u" done "_s + QString::number(last); }
};

} // namespace

class TestConvDBISAM : public QObject
{
    Q_OBJECT
private slots:
    void formShowsTheFolders()
    {
        Conversion t;
        TConvDBISAM &f = t.show();
        QCOMPARE(f.windowTitle(), u"データ変換"_s);
        // The old folder is shown with a trailing slash, and the new one is shown as the fixture's
        // data directory.
        QCOMPARE(f.Label1->text(), u"改訂6版のデータフォルダの場所　"_s + t.fx.homeDir + u"/Book/\n改訂7版のデータフォルダの場所　"_s
                                       + t.fx.dataDir);
        QCOMPARE(f.Label2->text(),
                 u"この処理を実行すると、\r\n改訂6版のデータは変わりませんが、\r改訂6版のデータがインポートされます。"_s);
    }

    void oldTablesReplaceTheirTables()
    {
        Conversion t;
        // These snapshots are taken before the run, of the tables that have no file in the old
        // folder.
        const QStringList hkn = dump(u"HKN"_s), zaigen = dump(u"ZAIGEN"_s), ukeire = dump(u"UKEIRE"_s),
                          yoyaku = dump(u"yoyaku"_s), reg = dump(u"Reg"_s);
        // The old Book.dat bytes are kept to prove the conversion only reads the old folder.
        const QByteArray oldBook = readAll(t.oldFolder + u"/Book.dat"_s);
        t.run();
        // Exactly two dialogs are shown: the question and the completion notice.
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{kAsk, kDone}));

        // Book: the two old rows that are not deleted, nothing of the rows before.
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1,3"_s);
        // Flags come back as 0 and 1, HKN_ID is 2 from row index 18, and yobi1_ID is 900 while
        // yobi2_ID stays NULL.
        QCOMPARE(row(u"SELECT tourokubi, syomei1, syomei2, cyosya1, kakaku, seikyu, biko, kenmei1, NDC_ID, HKN_ID,"
                     " kashidashiF, kintaiF, haikiF, key1, ISBN, yobi1_ID, yobi2_ID, haiki_date, URL"
                     " FROM Book WHERE BOOK_ID = 1"_s),
                 (QVariantList{u"2010-04-02"_s, QString(), u"吾輩は猫である"_s, u"作者1"_s, 1500.0, u"913.6-サ"_s,
                               QString(), u"あらすじ：猫が語る。"_s, 913.6, 2, 0, 1, 0, u"ﾃｽﾄ"_s, u"978416000000"_s,
                               900, QVariant(), QVariant(), QString()}));
        QCOMPARE(row(u"SELECT kintaiF, haikiF, haiki_date, kenmei1 FROM Book WHERE BOOK_ID = 3"_s),
                 (QVariantList{0, 1, u"2023-03-31"_s, QString()})); // no memo: an empty text

        // kashibo: numbered 1, 2, 3 in the old file's order.
        QCOMPARE(dump(u"kashibo"_s, u"AutoID"_s),
                 (QStringList{u"1|3|000012|2024-04-11||10101|2024-04-04|2024-04-08|978416000000"_s,
                              u"2|1|000007|2024-04-15|1|20304|2024-04-08|<null>|"_s,
                              u"3|3|000007|2024-05-01|1|20304|2024-04-24|<null>|"_s}));

        // NDC: the old classes instead of the 99 default ones.
        QCOMPARE(dump(u"NDC"_s, u"NDC_ID"_s), (QStringList{u"0|総記"_s, u"913.6|日本の小説"_s, u"933|英米の小説"_s}));

        // Tables without an old counterpart, and the old table without a new one.
        QCOMPARE(dump(u"HKN"_s), hkn);
        QCOMPARE(dump(u"ZAIGEN"_s), zaigen);
        QCOMPARE(dump(u"UKEIRE"_s), ukeire);
        QCOMPARE(dump(u"yoyaku"_s), yoyaku);
        QCOMPARE(dump(u"Reg"_s), reg);
        QVERIFY(!DM->FDConnectionMain.tableExists(u"Zasshi"_s));

        // The old folder as it was; the working copy gone, its folder Temp left empty.
        QCOMPARE(readAll(t.oldFolder + u"/Book.dat"_s), oldBook);
        // On success the working copy is deleted, but the Temp folder is kept and left empty.
        QVERIFY(!QFileInfo::exists(t.workCopy()));
        QVERIFY(QDir(t.fx.progDir + u"Temp"_s).exists());
        QVERIFY(QDir(t.fx.progDir + u"Temp"_s).isEmpty());
        // A successful run closes the form and accepts it. After a failure the form stays open
        // instead.
        QVERIFY(!t.form->isVisible());
        QCOMPARE(t.form->result(), int(QDialog::Accepted));
    }

    void loanNumbersContinueTheSequence_data()
    {
        QTest::addColumn<int>("earlier");
        QTest::addColumn<QString>("numbers");
        QTest::newRow("never a loan before") << 0 << u"1,2,3"_s;
        // The five earlier loans are replaced, yet numbering continues after them: the three old
        // loans become 6, 7 and 8, not 1, 2 and 3.
        QTest::newRow("five loans before") << 5 << u"6,7,8"_s;
    }
    void loanNumbersContinueTheSequence()
    {
        QFETCH(int, earlier);
        QFETCH(QString, numbers);
        Conversion t(earlier);
        t.run();
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT group_concat(AutoID) FROM (SELECT AutoID FROM kashibo ORDER BY AutoID)"_s)
                     .toString(),
                 numbers);
        // The readers in AutoID order still follow the old file's order, whatever numbers were
        // used.
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT group_concat(NAME_ID) FROM (SELECT NAME_ID FROM kashibo ORDER BY AutoID)"_s)
                     .toString(),
                 u"000012,000007,000007"_s);
    }

    void progressPerTable()
    {
        Conversion t;
        ProgressLog log;
        // Called directly, ConvertOldTables returns the replaced tables in processing order and
        // reports progress to the log. Zasshi is not listed.
        const QStringList replaced = ConvertOldTables(DM->FDConnectionMain, t.oldFolder, &log);
        QCOMPARE(replaced, (QStringList{u"Book"_s, u"kashibo"_s, u"NDC"_s}));
        // Each entry is start's label and total, then finish's " done" with the last step. For
        // example, Book starts with 1 and its last step is 2.
        QCOMPARE(log.starts, (QStringList{u"Book 1 done 2"_s, u"kashibo 2 done 3"_s, u"NDC 2 done 3"_s}));

        // The form's bar ends full for the last table.
        t.run();
        // After the form's run, the bar holds the figures of NDC, the last table processed:
        // maximum 2 and value 2.
        QCOMPARE(t.form->ProgressBar1->maximum(), 2);
        QCOMPARE(t.form->ProgressBar1->value(), 2);
    }

    void runningTwiceGivesTheSameContent()
    {
        Conversion t;
        t.run();
        const QStringList once = t.state();
        t.fx.dialogs.clear();
        t.run();
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{kAsk, kDone}));
        const QStringList twice = t.state();
        // Only the loans' record numbers move on.
        QCOMPARE(dump(u"kashibo"_s, u"AutoID"_s).first().section(u'|', 0, 0), u"4"_s);
        // mid(8) removes the eight characters "kashibo:", and section(u'|', 1) drops each row's
        // AutoID. So "4|3|000012|…" and "1|3|000012|…" both become "3|000012|…".
        const auto withoutLoanNumbers = [](QStringList tables) {
            for (QString &table : tables)
                if (table.startsWith(u"kashibo:"_s)) {
                    QStringList lines = table.mid(8).split(u'\n');
                    for (QString &l : lines)
                        l = l.section(u'|', 1);
                    table = u"kashibo:"_s + lines.join(u'\n');
                }
            return tables;
        };
        QCOMPARE(withoutLoanNumbers(twice), withoutLoanNumbers(once));
    }

    void failureRollsEverythingBack_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // Each row names the old file to spoil and the first line of the error expected for it.
        QTest::newRow("kashibo.dat cut off in its last record")
            << u"kashibo"_s << u"旧データのテーブル kashibo.dat の 3 件目のレコードを変換できませんでした。"_s;
        QTest::newRow("words where a storage-place number belongs")
            << u"Book"_s << u"旧データのテーブル Book.dat の 2 件目のレコードを変換できませんでした。"_s;
        QTest::newRow("a class without its number")
            << u"NDC"_s << u"旧データのテーブル NDC.dat の 2 件目のレコードを変換できませんでした。"_s;
    }
    void failureRollsEverythingBack()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        Conversion t;
        if (file == u"kashibo"_s) {
            const QString path = t.oldFolder + u"/kashibo.dat"_s;
            QFile f(path);
            // Cutting seven bytes damages the third and last loan, which the message counts from 1
            // as record 3.
            QVERIFY(f.resize(f.size() - 7));
        } else if (file == u"Book"_s) {
            // An old table that kept the storage place as text.
            DbisamWriter w = oldBook(DbisamWriter::String);
            w.addRow(bookRow(7, u"数の所"_s, false, false, QVariant(), QVariant()));
            QVariantList bad = bookRow(8, u"文字の所"_s, false, false, QVariant(), QVariant());
            // Index 18 is HKN_ID. Book 7 converts, but the words in book 8's storage place cannot
            // become a number, so record 2 fails.
            bad[18] = u"図書室"_s;
            w.addRow(bad);
            w.save(t.oldFolder, u"Book"_s);
        } else {
            // NDC_ID is NOT NULL in the current table.
            DbisamWriter w;
            w.addField(u"NDC_ID"_s, DbisamWriter::Float);
            w.addField(u"NDC"_s, DbisamWriter::String, 24);
            w.addRow({0.0, u"総記"_s});
            // A class without its number fails at record 2. Book and kashibo, already converted by
            // then, must be undone as well.
            w.addRow({QVariant(), u"番号なし"_s});
            w.save(t.oldFolder, u"NDC"_s);
        }
        // Failures happen partway through the run, so state() after the run must equal this
        // snapshot for every table.
        const QStringList before = t.state();
        t.run();
        // Exactly two dialogs: the question and one error. The error's first line names the table
        // and record, and its last line says that nothing was changed.
        QCOMPARE(t.fx.dialogs.shown.size(), 2);
        QCOMPARE(t.fx.dialogs.shown.at(1).kind, Dialogs::Kind::Error);
        const QString shown = t.fx.dialogs.shown.at(1).text;
        QVERIFY2(shown.startsWith(message + u'\n'), qPrintable(shown));
        QVERIFY(shown.endsWith(u"\n変換は取り消しましたので、データは変換前のままです。"_s));
        QCOMPARE(t.state(), before);
        QVERIFY(!QFileInfo::exists(t.workCopy()));
        // After a failure the form stays open.
        QVERIFY(t.form->isVisible());
    }

    void refusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("encrypted")
            << u"encrypted"_s
            << u"旧データのテーブルファイル NDC.dat を変換できません。\n暗号化されたテーブルファイルですので読めません。\nデータは何も変更していません。"_s;
        QTest::newRow("another version")
            << u"version"_s
            << u"旧データのテーブルファイル NDC.dat を変換できません。\nこの変換で読める形式のテーブルファイルではありません。\nデータは何も変更していません。"_s;
        QTest::newRow("cut inside its header")
            << u"header cut"_s
            << u"旧データのテーブルファイル NDC.dat を変換できません。\nファイルが途中で切れているか、壊れているので読めません。\nデータは何も変更していません。"_s;
        QTest::newRow("cut inside its field definitions")
            << u"definitions cut"_s
            << u"旧データのテーブルファイル NDC.dat を変換できません。\nファイルが途中で切れているか、壊れているので読めません。\nデータは何も変更していません。"_s;
        QTest::newRow("four bytes damaged")
            << u"four bytes"_s
            << u"旧データのテーブルファイル NDC.dat を変換できません。\n項目の定義が壊れているので読めません。\nデータは何も変更していません。"_s;
        QTest::newRow("a field over another")
            << u"overlap"_s
            << u"旧データのテーブルファイル NDC.dat を変換できません。\n項目 NDC の定義が壊れているので読めません（位置がほかの項目と重なるか、間が空いています）。\nデータは何も変更していません。"_s;
        QTest::newRow("more fields than columns")
            << u"fields"_s
            << u"旧データのテーブルファイル NDC.dat を変換できません。\n項目の数（3）が、テーブル NDC の列より多くあります。\nデータは何も変更していません。"_s;
    }
    // Each damaged NDC.dat must be rejected while files are checked, before any table is written.
    void refusedBeforeAnythingIsWritten()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        Conversion t;
        const QString path = t.oldFolder + u"/NDC.dat"_s;
        QByteArray bytes = readAll(path);
        if (damage == u"encrypted"_s) {
            // Every byte from offset 512 on is XORed with a value that depends on its position,
            // while the first 512 bytes stay as they were.
            for (qsizetype i = 512; i < bytes.size(); ++i)
                bytes[i] = char(bytes[i] ^ char(0x5A + i * 7));
        } else if (damage == u"version"_s) {
            // Keeps the first 512 bytes, then only 256 of the next 768, then the rest of the file.
            bytes = bytes.left(512) + bytes.mid(512, 256) + bytes.mid(512 + 768); // shorter definitions
        } else if (damage == u"header cut"_s) {
            bytes = bytes.left(200);
        } else if (damage == u"definitions cut"_s) {
            bytes = bytes.left(512 + 768 + 300);
        } else if (damage == u"four bytes"_s) {
            // Overwrites four single bytes. The expected refusal is about the field definitions in
            // general, not about one field.
            bytes[512] = char(3);
            bytes[512 + 2] = char(0);
            bytes[512 + 768] = char(1);
            bytes[512 + 768 + 5] = char(0x1F);
        } else if (damage == u"overlap"_s) {
            // The class name read from the bytes of the class number.
            bytes[512 + 768 + 0xAC] = bytes[512 + 0xAC];
            bytes[512 + 768 + 0xAD] = bytes[512 + 0xAD];
        } else {
            // A third field, Extra, gives three fields for the two columns of NDC. dat() returns
            // the file's bytes without saving them.
            DbisamWriter w;
            w.addField(u"NDC_ID"_s, DbisamWriter::Float);
            w.addField(u"NDC"_s, DbisamWriter::String, 24);
            w.addField(u"Extra"_s, DbisamWriter::String, 4);
            w.addRow({0.0, u"総記"_s, u"x"_s});
            bytes = w.dat();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();

        const QStringList before = t.state();
        // The connection is closed before the main file is read. The byte comparison after the run
        // then shows that nothing was written at all, not just that it was rolled back.
        DM->FDConnectionMain.close();
        const QByteArray file = readAll(t.fx.mainPath());
        t.run();
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{kAsk, message}));
        QCOMPARE(t.fx.dialogs.shown.at(1).kind, Dialogs::Kind::Error);
        // Closed again, so that both reads see the file with no connection open.
        DM->FDConnectionMain.close();
        QCOMPARE(readAll(t.fx.mainPath()), file);
        QCOMPARE(t.state(), before);
        QVERIFY(!QFileInfo::exists(t.workCopy()));
    }

    void memoFileWithOtherBlocksIsRefused()
    {
        // Book.blb written with blocks of 1024 bytes: read as blocks of 512, the first book's
        // memo would come from the file's header and a later one from another book's.
        Conversion t;
        DbisamWriter w = oldBook();
        // The memo file is written with 1024-byte blocks, which the conversion must reject rather
        // than misread.
        w.setBlobBlockSize(1024);
        w.addRow(bookRow(1, u"吾輩は猫である"_s, true, QVariant(), QVariant(), u"あらすじ：猫が語る。"_s));
        w.addRow(bookRow(2, u"坊っちゃん"_s, false, false, QVariant(), u"あらすじ：先生の話。"_s));
        w.save(t.oldFolder, u"Book"_s);
        const QStringList before = t.state();
        t.run();
        // The error appears at record 1, because the first book's memo is the first one read from
        // Book.blb.
        QCOMPARE(t.fx.dialogs.texts(),
                 (QStringList{kAsk, u"旧データのテーブル Book.dat の 1 件目のレコードを変換できませんでした。\n"
                                    "メモのファイル Book.blb のブロックの大きさが 1024 バイトです。この変換で読めるのは 512 バイトのブロックだけです。\n"
                                    "変換は取り消しましたので、データは変換前のままです。"_s}));
        QCOMPARE(t.state(), before);
        QVERIFY(!QFileInfo::exists(t.workCopy()));
    }

    void noOldFolder()
    {
        Conversion t;
        QDir(t.oldFolder).removeRecursively();
        const QStringList before = t.state();
        t.run();
        // With no old folder, only this message appears: no question is asked and nothing is
        // copied.
        QCOMPARE(t.fx.dialogs.texts(),
                 QStringList{u"改訂6版のデータフォルダ("_s + t.fx.homeDir + u"/Book/)がありませんのでこの作業は出来ません。"_s});
        QCOMPARE(t.state(), before);
        // Not even the Temp folder is created.
        QVERIFY(!QFileInfo::exists(t.fx.progDir + u"Temp"_s));
    }

    void answeredNo()
    {
        Conversion t;
        const QStringList before = t.state();
        t.run(false);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{kAsk});
        QCOMPARE(t.state(), before);
        // The working copy stays; the next run starts from a fresh copy.
        QVERIFY(QFileInfo::exists(t.workCopy() + u"/NDC.dat"_s));
        // NDC.dat is removed from the old folder only. If the stale copy were reused, NDC would be
        // replaced. Keeping the 99 default classes shows that a new copy was taken.
        QFile::remove(t.oldFolder + u"/NDC.dat"_s);
        t.fx.dialogs.clear();
        t.run();
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{kAsk, kDone}));
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT count(*) FROM NDC"_s).toInt(), 99);
    }

    void cancelCloses()
    {
        Conversion t;
        TConvDBISAM &f = t.show();
        // The cancel button is found by its object name, and clicking it must close the form
        // without any dialog.
        f.findChild<QPushButton *>(u"CancelButton"_s)->click();
        QVERIFY(!f.isVisible());
        QVERIFY(t.fx.dialogs.texts().isEmpty());
    }

    void valueConversion_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        // Text keeps its surrounding spaces.
        QTest::newRow("text stays text") << u"VARChar(60)"_s << u" 猫 "_s << QVariant(u" 猫 "_s);
        // An empty text becomes a null QString, which the database takes as NULL.
        QTest::newRow("empty text") << u"VARChar(1)"_s << QString() << QVariant(QString());
        // INTEGER, SMALLINT and AUTOINC all give a qlonglong.
        QTest::newRow("integer") << u"INTEGER"_s << u"-42"_s << QVariant(-42LL);
        QTest::newRow("small integer") << u"SMALLINT"_s << u"3"_s << QVariant(3LL);
        QTest::newRow("auto-increment") << u"AUTOINC"_s << u"10"_s << QVariant(10LL);
        // An empty integer gives an invalid variant, which also means NULL.
        QTest::newRow("empty integer") << u"INTEGER"_s << QString() << QVariant();
        QTest::newRow("real") << u"real"_s << u"913.6"_s << QVariant(913.6);
        QTest::newRow("float") << u"FLOAT"_s << u"0"_s << QVariant(0.0);
        // Booleans come back as the ints 1 and 0, matching the flags read from Book.
        QTest::newRow("true") << u"BOOLEAN"_s << u"True"_s << QVariant(1);
        QTest::newRow("false") << u"BOOLEAN"_s << u"False"_s << QVariant(0);
        QTest::newRow("empty boolean") << u"BOOLEAN"_s << QString() << QVariant();
        // Slashes become dashes. A timestamp also gets milliseconds, so 09:05:30 becomes
        // 09:05:30.000.
        QTest::newRow("date") << u"DateTime"_s << u"2024/04/04"_s << QVariant(u"2024-04-04"_s);
        QTest::newRow("date and time") << u"TIMESTAMP"_s << u"2024/04/04 09:05:30"_s
                                       << QVariant(u"2024-04-04 09:05:30.000"_s);
        QTest::newRow("empty date") << u"DateTime"_s << QString() << QVariant();
    }
    void valueConversion()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        const QVariant got = ConvertOldValue(type, text);
        QCOMPARE(got, value);
        // NULL for the database is an empty variant or a null text.
        QCOMPARE(!got.isValid() || (got.typeId() == QMetaType::QString && got.toString().isNull()),
                 !value.isValid());
    }

    void valueThatDoesNotConvert_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("words for a number") << u"INTEGER"_s << u"図書室"_s;
        // 1.5 is refused for an integer column rather than cut to 1.
        QTest::newRow("fraction for an integer") << u"INTEGER"_s << u"1.5"_s;
        QTest::newRow("words for a real") << u"real"_s << u"abc"_s;
        QTest::newRow("words for a flag") << u"BOOLEAN"_s << u"はい"_s;
        QTest::newRow("not a date") << u"DateTime"_s << u"2024/13/40"_s;
    }
    void valueThatDoesNotConvert()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        // Each unconvertible text must throw std::invalid_argument rather than give a value.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ConvertOldValue(type, text));
    }
};

LBX_TEST(TestConvDBISAM);
#include "TestConvDBISAM.moc"
