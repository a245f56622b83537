// Import of suppliers' MARC text files: the field rules alone, then both layouts through the
// screen into Book, taken numbers, broken records and the file encodings.
#include "CatalogueRows.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_BookMARCLoad.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Tools.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/Progress.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace MarcText;
using CatalogueRows::marcLine;

namespace {

// This is the final message of every finished pass, shown after any counts.
const QString kDone = u"図書データの読み込みは完了しました。"_s;
// The same date drives the clock and RegistrationDate, so an empty or short date field comes out
// as 2025-05-20.
const QDate kToday(2025, 5, 20);

// The three figures are the books entered, the books that failed and the books skipped as already
// present, with lines separated by "\n\r". For example, counts(2, 1, 0) is what a pass with one
// refused insert shows.
QString counts(int entered, int failed, int skipped)
{
    return u"正常に入力できた図書数 %1 冊\n\r入力できなかった図書数 %2 冊\n\r既に存在しているのでスキップした図書数 %3 冊"_s
        .arg(entered)
        .arg(failed)
        .arg(skipped);
}

// One book as SQLite holds it: every column the import fills and a flag it leaves alone.
QString book(qint64 id)
{
    // quote() keeps each value's SQLite type visible. Text appears in single quotes, NULL as NULL
    // and numbers bare, so a stored 710.0 differs from '710' and from an empty ''.
    static const char *const cols[] = {"tourokubi", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3",
                                       "cyosya4", "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu",
                                       "biko", "kenmei1", "NDC_ID", "HKN_ID", "ZAIGEN_ID", "UKEIRE_ID", "key1", "key2",
                                       "ISBN", "yobi1_ID", "kashidashiF"};
    QStringList parts;
    for (const char *c : cols)
        parts << u"quote(%1)"_s.arg(QString::fromLatin1(c));
    return DM->FDConnectionMain
        .scalar(u"SELECT "_s + parts.join(u" || '|' || "_s) + u" FROM Book WHERE BOOK_ID = ?"_s, {id})
        .toString();
}

QString bookIds()
{
    // The subquery's order gives "101 102 103". An empty Book table makes group_concat NULL, which
    // toString turns into an empty string.
    return DM->FDConnectionMain.scalar(u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM Book ORDER BY 1)"_s)
        .toString();
}

struct Load
{
    Fixture fx;
    std::unique_ptr<TBookMarcLoad> screen;

    Load()
    {
        // This fixes the clock at kToday 10:00 for the tests that go through the screen.
        Clock::set(QDateTime(kToday, QTime(10, 0)));
        fx.openDatabases();
        ISBNLength = 13;
        Db::Connection &c = DM->FDConnectionMain;
        // The three master tables are reset to known rows: HKN 1, 7 and 8, ZAIGEN 1 and 5, UKEIRE
        // 1 and 2. The combo boxes and the name-to-code lookups in the file tests depend on
        // exactly these.
        c.runScript(u"DELETE FROM HKN; DELETE FROM ZAIGEN; DELETE FROM UKEIRE;"
                    "INSERT INTO HKN VALUES (1, '書庫'), (7, '図書室'), (8, '閲覧室');"
                    "INSERT INTO ZAIGEN VALUES (1, '公費'), (5, '市費');"
                    "INSERT INTO UKEIRE VALUES (1, '本屋'), (2, '町の本屋')"_s);
    }
    // The fixed clock is cleared so later tests see real time.
    ~Load() { Clock::set({}); }
    TBookMarcLoad &open()
    {
        // The screen lives in a unique_ptr, so it outlives open() and the test can still read its
        // state after the dialog ends.
        screen = std::make_unique<TBookMarcLoad>(nullptr);
        screen->show();
        return *screen;
    }
    void run(const QString &file)
    {
        // The answer must be queued before the click, because the click is what opens the file
        // picker.
        fx.dialogs.answerFile(file);
        screen->Button1->click();
    }
    QString writeLines(const QStringList &lines)
    {
        const QString path = fx.root() + u"/marc.txt"_s;
        // Lines are joined and ended with CRLF and encoded as CP932, the form the supplier files
        // take in marctext_nissho_cp932.txt.
        Fixture::writeFile(path, Text::encodeCp932(lines.join(u"\r\n"_s) + u"\r\n"_s));
        return path;
    }
};

// Stops the pass after a number of lines, as the Cancel button of the progress dialog would.
class CancelAfter : public Progress
{
public:
    explicit CancelAfter(int lines) : m_lines(lines) {}
    void start(int, const QString &) override {}
    // Only the latest count is kept, and wasCanceled compares it.
    void step(int done) override { m_done = done; }
    // Cancellation is reported once the count reaches the limit. With CancelAfter(2), it begins
    // after step(2).
    bool wasCanceled() const override { return m_done >= m_lines; }
    void finish() override {}

private:
    int m_lines;
    int m_done = 0;
};

} // namespace

class TestMarcImport : public QObject
{
    Q_OBJECT
private slots:
    // ---- field rules ----------------------------------------------------------------------

    void nisshoClass_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("ndc");
        QTest::addColumn<QString>("biko");
        QTest::addColumn<QString>("callHead");
        QTest::addColumn<int>("mainClass");
        // For "913.6" the NDC is the tens, 910.0. The call-number head is the first three digits,
        // "913", and the main class is its first digit, 9. Shorter numbers are zero-padded on the
        // left ("91" gives "091" and 90.0). Only ASCII upper-case E and Y map to 913/910.0 and
        // 933/930.0, with classes 11 and 12. Any other text, including lower-case or full-width
        // letters, gives "000" and 0.0 and stays in biko.
        QTest::newRow("913.6") << u"913.6"_s << 910.0 << u"913.6"_s << u"913"_s << 9;
        QTest::newRow("two digits") << u"91"_s << 90.0 << u"91"_s << u"091"_s << 0;
        QTest::newRow("one digit") << u"4"_s << 0.0 << u"4"_s << u"004"_s << 0;
        QTest::newRow("E") << u"E"_s << 910.0 << u"913"_s << u"E"_s << 11;
        QTest::newRow("Y") << u"Y"_s << 930.0 << u"933"_s << u"Y"_s << 12;
        QTest::newRow("e is other text") << u"e"_s << 0.0 << u"e"_s << u"000"_s << 0;
        QTest::newRow("full-width Ｅ is other text") << u"Ｅ"_s << 0.0 << u"Ｅ"_s << u"000"_s << 0;
        QTest::newRow("text with digits first") << u"91x"_s << 0.0 << u"91x"_s << u"000"_s << 0;
        QTest::newRow("empty") << QString() << 0.0 << QString() << u"000"_s << 0;
    }

    void nisshoClass()
    {
        QFETCH(QString, field);
        // mainClass is a variant, so a null value compares as 0 through toInt.
        const ClassParts p = NisshoClass(field);
        QFETCH(double, ndc);
        QCOMPARE(p.ndc, ndc);
        QFETCH(QString, biko);
        QCOMPARE(p.biko, biko);
        QFETCH(QString, callHead);
        QCOMPARE(p.callHead, callHead);
        QFETCH(int, mainClass);
        QCOMPARE(p.mainClass.toInt(), mainClass);
    }

    void oplClass()
    {
        // Unlike the Nissho rule, the OPL rule keeps the whole field as call head, and text like
        // "絵本" gives an NDC of 0.0.
        QCOMPARE(OplClass(u"726.6"_s).ndc, 720.0);
        QCOMPARE(OplClass(u"726.6"_s).callHead, u"726.6"_s);
        QCOMPARE(OplClass(u"絵本"_s).ndc, 0.0);
        // The OPL rule sets no main class at all.
        QVERIFY(OplClass(u"726.6"_s).mainClass.isNull());
    }

    void nisshoAuthors_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("authors");
        // Names are split on "//". At most four are kept and each is cut to 29 characters.
        QTest::newRow("one") << u"夏目漱石"_s << QStringList{u"夏目漱石"_s};
        QTest::newRow("two") << u"中川李枝子//大村百合子"_s << QStringList{u"中川李枝子"_s, u"大村百合子"_s};
        QTest::newRow("five: the fifth is dropped")
            << u"一//二//三//四//五"_s << QStringList{u"一"_s, u"二"_s, u"三"_s, u"四"_s};
        QTest::newRow("a last name is cut to 29") << QString(u"一//"_s + QString(35, u'長'))
                                                  << QStringList{u"一"_s, QString(29, u'長')};
        // A separator starting at the thirtieth character falls after the 29-character cut, so
        // only the first name comes back.
        QTest::newRow("separator in the 30th place ends the names")
            << QString(QString(29, u'長') + u"//二//三"_s) << QStringList{QString(29, u'長')};
        // An empty field still gives a list holding one empty name.
        QTest::newRow("empty") << QString() << QStringList{QString()};
    }

    void nisshoAuthors()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, authors);
        QCOMPARE(NisshoAuthors(field), authors);
    }

    void isbn_data()
    {
        QTest::addColumn<bool>("opl");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("isbnLength");
        QTest::addColumn<QVariant>("stored");
        // A ten-digit ISBN gains the 978 prefix. With length 13 the check digit is worked out
        // again ("4101010013" becomes "9784101010014"). With length 12 it is dropped
        // ("978410101001").
        QTest::newRow("ten, 12 kept") << false << u"4101010013"_s << 12 << QVariant(u"978410101001"_s);
        QTest::newRow("ten, 13 kept") << false << u"4101010013"_s << 13 << QVariant(u"9784101010014"_s);
        QTest::newRow("thirteen, 12 kept") << false << u"9784001109993"_s << 12 << QVariant(u"978400110999"_s);
        QTest::newRow("thirteen, 13 kept") << false << u"9784001109993"_s << 13 << QVariant(u"9784001109993"_s);
        // A field of "・" marks no ISBN and is stored as NULL. An empty field stays an empty
        // string.
        QTest::newRow("none") << false << u"・"_s << 13 << QVariant();
        QTest::newRow("empty") << false << QString() << 13 << QVariant(u""_s);
        QTest::newRow("OPL, 12 kept") << true << u"4834000826"_s << 12 << QVariant(u"978483400082"_s);
        QTest::newRow("OPL, 13 kept") << true << u"4834000826"_s << 13 << QVariant(u"9784834000825"_s);
        QTest::newRow("OPL none") << true << u"・・・"_s << 13 << QVariant();
        QTest::newRow("OPL empty") << true << QString() << 13 << QVariant(u""_s);
    }

    void isbn()
    {
        QFETCH(bool, opl);
        QFETCH(QString, field);
        QFETCH(int, isbnLength);
        QFETCH(QVariant, stored);
        const QVariant v = opl ? OplIsbn(field, isbnLength) : NisshoIsbn(field, isbnLength);
        // Nullness is checked apart from the text because a null QVariant and an empty string both
        // read as "" through toString.
        QCOMPARE(v.isNull(), stored.isNull());
        QCOMPARE(v.toString(), stored.toString());
    }

    void registrationDate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QDate>("date");
        QTest::newRow("yyyymmdd") << u"20240401"_s << QDate(2024, 4, 1);
        // Parts that are not numbers fall back to 2000-01-01. An empty field or one shorter than
        // eight characters gives today.
        QTest::newRow("parts not numbers") << u"abcdxx01"_s << QDate(2000, 1, 1);
        QTest::newRow("empty is today") << QString() << kToday;
        QTest::newRow("seven characters is today") << u"2024041"_s << kToday;
        // An impossible date such as month 13, day 35 throws Db::Error, which the test marks with
        // an invalid expected date.
        QTest::newRow("no such date") << u"20241335"_s << QDate();
    }

    void registrationDate()
    {
        QFETCH(QString, field);
        QFETCH(QDate, date);
        // An invalid expected date marks the rows that must throw.
        if (date.isValid()) {
            QCOMPARE(RegistrationDate(field, kToday), date);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(Db::Error, RegistrationDate(field, kToday));
    }

    void price()
    {
        // An empty price is NULL, a number is kept as a double and text throws Db::Error.
        QVERIFY(Price(QString()).isNull());
        QCOMPARE(Price(u"1200.5"_s).toDouble(), 1200.5);
        QVERIFY_THROWS_EXCEPTION(Db::Error, Price(u"千円"_s));
    }

    void code_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("code");
        // The master rows are 1 書庫, 7 図書室 and 9 図書室, with 8 chosen on the screen. A number is
        // taken as it stands. A name takes the code of its row, and with two rows named 図書室 it
        // gives 7. An unknown name, -1 or an empty field falls back to the chosen 8.
        QTest::newRow("a number stands, even without its row") << u"2"_s << qint64(2);
        QTest::newRow("a name") << u"図書室"_s << qint64(7);
        QTest::newRow("a name not there") << u"倉庫"_s << qint64(8);
        QTest::newRow("-1 is no number") << u"-1"_s << qint64(8);
        QTest::newRow("empty") << QString() << qint64(8);
    }

    void code()
    {
        QFETCH(QString, field);
        QFETCH(qint64, code);
        MasterCodes m;
        m.rows = {{1, u"書庫"_s}, {7, u"図書室"_s}, {9, u"図書室"_s}};
        m.chosen = 8;
        QCOMPARE(Code(field, m), code);
        m.rows.append({3, QString()});
        // Once a row with an empty name exists, an empty field matches that row's code 3 in place
        // of the chosen one.
        QCOMPARE(Code(QString(), m), qint64(3)); // a row without a name takes an empty field
    }

    // ---- the screen -----------------------------------------------------------------------

    void screenOpensWithDefaultsAndNextNumber()
    {
        Load t;
        // With book 41 as the highest, the start number field offers 42.
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (41, 'あ')"_s);
        TBookMarcLoad &s = t.open();
        QCOMPARE(s.windowTitle(), u"BookMarcLoad"_s);
        // Each entry reads as code, space, name, and the first row is chosen by default.
        QCOMPARE(s.HknBox->currentText(), u"1 書庫"_s);
        QCOMPARE(s.ZaigenBox->currentData().toLongLong(), 1);
        QCOMPARE(s.UkeireBox->count(), 2);
        QCOMPARE(s.REdit4->text(), u"42"_s);
        QCOMPARE(s.marcLayout(), Nissho);
        // The start number field stays hidden until automatic numbering is turned on.
        QVERIFY(!s.autoNumber());
        QVERIFY(!s.REdit4->isVisible());
        s.setAutoNumber(true);
        QVERIFY(s.REdit4->isVisible());
    }

    void nisshoFileToBooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("CP932") << u"marctext_nissho_cp932.txt"_s;
        QTest::newRow("UTF-8") << u"marctext_nissho_utf8.txt"_s;
        QTest::newRow("UTF-8 without byte-order mark") << u"marctext_nissho_utf8_nobom.txt"_s;
    }

    void nisshoFileToBooks()
    {
        QFETCH(QString, file);
        Load t;
        TBookMarcLoad &s = t.open();
        // Index 2 is HKN 8. Book 102 takes it because its field is empty, while 101 and 103 take 7
        // and 3 from their own fields.
        s.HknBox->setCurrentIndex(2); // 閲覧室
        t.run(Fixture::testData(file));

        // The dialogs are the file picker, the counts and the final message, in that order.
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"TXTファイル"_s, counts(3, 0, 0), kDone}));
        QCOMPARE(s.result(), int(QDialog::Accepted));
        QCOMPARE(bookIds(), u"101 102 103"_s);
        // yobi1_ID holds the main class from the classification rule: 9 for "913.6", 11 for E and
        // 12 for Y.
        QCOMPARE(book(101), u"'2024-04-01'|'新潮文庫'|'吾輩は猫である'|'上巻'|'夏目漱石'|NULL|NULL|NULL|'新潮社'|'2003'|"
                            "'16cm'|'420p'|710.0|'913-ナ-1'|'913.6'|'猫の目から見た人間の話'|910.0|7|5|2|"
                            "'ﾜｶﾞﾊｲﾊﾈｺﾃﾞｱﾙ'|'ﾅﾂﾒ ｿｳｾｷ'|'9784101010014'|9|NULL"_s);
        // An empty registration date gives today and an empty ISBN field here is stored as NULL.
        QCOMPARE(book(102), u"'2025-05-20'|''|'ぐりとぐら'|''|'なかがわりえこ'|'おおむらゆりこ'|'三人目'|'四人目'|'福音館書店'|"
                            "'1967'|'27cm'|'28p'|NULL|'E-ナ-2'|'913'|''|910.0|8|1|1|'ｸﾞﾘﾄｸﾞﾗ'|''|NULL|11|NULL"_s);
        QCOMPARE(book(103), u"'2023-01-15'|''|'英語の絵本'|''|'Ａ．Ｂ．作者'|NULL|NULL|NULL|''|''|''|''|1200.5|'Y--'|"
                            "'933'|''|930.0|3|1|1|''|''|'9784001109993'|12|NULL"_s);
    }

    void nisshoIsbnKeptAtTwelve()
    {
        Load t;
        // This overrides the Load default of 13 before the screen opens.
        ISBNLength = 12;
        t.open();
        t.run(Fixture::testData(u"marctext_nissho_cp932.txt"_s));
        // ifnull shows NULL as "-", so the middle book's missing ISBN is visible between the two
        // twelve-character ones.
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT group_concat(x, ' ') FROM (SELECT ifnull(ISBN, '-') AS x FROM Book ORDER BY BOOK_ID)"_s).toString(),
                 u"978410101001 - 978400110999"_s);
    }

    void oplFileToBooks()
    {
        Load t;
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (5, '元の本')"_s);
        TBookMarcLoad &s = t.open();
        // OPL files differ from Nissho ones: they show no counts and skip a taken number silently.
        s.setMarcLayout(Opl);
        // Index 1 is ZAIGEN 5, 市費, which both OPL books then carry.
        s.ZaigenBox->setCurrentIndex(1); // 市費
        t.run(Fixture::testData(u"marctext_opl_cp932.txt"_s));

        // No counts, and the taken number is passed over without a word.
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"TXTファイル"_s, kDone}));
        // Book 5 keeps its original title, and the file's books come in as 201 and 202.
        QCOMPARE(bookIds(), u"5 201 202"_s);
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 5"_s).toString(), u"元の本"_s);
        QCOMPARE(book(201), u"'2025-05-20'|'こどものとも'|'ぐりとぐら'|'副題'|'中川李枝子'|'大村百合子'|''|NULL|'福音館書店'|"
                            "'1967'|'27cm'|'28p'|1000.0|'726.6-ナ-1'|'726.6'|'のねずみの話'|720.0|1|5|1|"
                            "'グリトグラ'|'ナカガワ リエコ オオムラ'|'9784834000825'|NULL|NULL"_s);
        // A non-numeric class gives NDC 0.0 and no main class. With no names, key2 is stored as
        // two spaces.
        QCOMPARE(book(202), u"'2025-05-20'|''|'えほん'|''|''|''|''|NULL|''|''|''|''|NULL|'絵本-エ-2'|'絵本'|''|0.0|1|5|1|"
                            "''|'  '|NULL|NULL|NULL"_s);
    }

    void takenNumbersAreSkippedAndKept()
    {
        Load t;
        // Book 102 already exists with its own title and ISBN '1'.
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (102, '元の本', '1')"_s);
        t.open();
        t.run(Fixture::testData(u"marctext_nissho_cp932.txt"_s));
        // Two books enter and one is skipped as already present, and the counts say so.
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"TXTファイル"_s, counts(2, 0, 1), kDone}));
        QCOMPARE(bookIds(), u"101 102 103"_s);
        // The skipped number keeps its original row.
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT syomei2 || ISBN FROM Book WHERE BOOK_ID = 102"_s).toString(),
                 u"元の本1"_s);
    }

    void numbers_data()
    {
        QTest::addColumn<bool>("autoNumber");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("numberFields");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("counts");
        // With file numbers, "0", an empty field and "abc" give no book, so only 7 is entered next
        // to the existing 60.
        QTest::newRow("file numbers; 0, empty and text passed over")
            << false << u"1"_s << QStringList{u"0"_s, QString(), u"abc"_s, u"7"_s} << u"7 60"_s << counts(1, 0, 0);
        QTest::newRow("from the start number")
            << true << u"50"_s << QStringList{u"9"_s, u"9"_s} << u"50 51 60"_s << counts(2, 0, 0);
        // With an empty start number the first line is numbered 0 and passed over, so the next two
        // take 1 and 2.
        QTest::newRow("empty start: the first line takes 0 and is passed over")
            << true << QString() << QStringList{u"9"_s, u"9"_s, u"9"_s} << u"1 2 60"_s << counts(2, 0, 0);
        // A taken number is used up all the same.
        QTest::newRow("from the start number over a taken one")
            << true << u"59"_s << QStringList{u"1"_s, u"1"_s, u"1"_s} << u"59 60 61"_s << counts(2, 0, 1);
    }

    void numbers()
    {
        QFETCH(bool, autoNumber);
        QFETCH(QString, start);
        QFETCH(QStringList, numberFields);
        QFETCH(QString, ids);
        QFETCH(QString, counts);
        Load t;
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (60, '元の本')"_s);
        QStringList lines;
        for (const QString &n : numberFields)
            lines << marcLine(29, {{2, n}, {3, u"書名"_s}});
        // The blank second line tests that numbering counts only lines holding a book.
        lines.insert(1, QString()); // a blank line holds no book and takes no number
        const QString file = t.writeLines(lines);
        TBookMarcLoad &s = t.open();
        s.setAutoNumber(autoNumber);
        // The start number is set even when automatic numbering is off, and then it has no effect.
        s.REdit4->setText(start);
        t.run(file);
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"TXTファイル"_s, counts, kDone}));
        QCOMPARE(bookIds(), ids);
    }

    void brokenRecordWritesNothing_data()
    {
        QTest::addColumn<QString>("badLine");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such date") << marcLine(29, {{0, u"20241335"_s}, {2, u"12"_s}})
                                      << u"3行目の図書データを読み込めません。\r\n登録日 '20241335' は正しい日付ではありません。"_s;
        QTest::newRow("price not a number") << marcLine(29, {{2, u"12"_s}, {21, u"千円"_s}})
                                            << u"3行目の図書データを読み込めません。\r\n価格 '千円' は数値ではありません。"_s;
        QTest::newRow("bad date on a line passed over") << marcLine(29, {{0, u"2024AB99"_s}, {2, u"0"_s}})
                                                        << u"3行目の図書データを読み込めません。\r\n登録日 '2024AB99'"_s;
        QTest::newRow("line over 3000 characters") << marcLine(29, {{2, u"12"_s}, {28, QString(3000, u'長')}})
                                                   << u"3行目の図書データを読み込めません。\r\n1行が3000文字を超えています。"_s;
    }

    void brokenRecordWritesNothing()
    {
        QFETCH(QString, badLine);
        QFETCH(QString, message);
        Load t;
        const QString file = t.writeLines({marcLine(29, {{2, u"10"_s}}), marcLine(29, {{2, u"11"_s}}), badLine,
                                           marcLine(29, {{2, u"13"_s}})});
        TBookMarcLoad &s = t.open();
        t.run(file);
        // Only the file picker and one error appear, with no counts and no final message.
        QCOMPARE(t.fx.dialogs.shown.size(), 2);
        QCOMPARE(t.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        const QString shown = t.fx.dialogs.lastText();
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
        QVERIFY(shown.endsWith(u"読込みは取り消しました。図書データは読込み前のままです。"_s));
        // Books 10 and 11, read before the bad line, are not written either.
        QCOMPARE(bookIds(), QString());
        QVERIFY(s.isVisible()); // the screen stays open
    }

    // A UTF-8 file with one byte UTF-8 does not allow is refused, naming its line, not read as CP932.
    void unreadableTextWritesNothing()
    {
        Load t;
        QFile f(Fixture::testData(u"marctext_nissho_utf8_nobom.txt"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // A 0xFF byte is never valid in UTF-8. Placing it in the third book's title makes the
        // reader reject that line.
        bytes.insert(bytes.indexOf(u"英語の絵本"_s.toUtf8()), '\xFF');
        const QString file = t.fx.root() + u"/marc.txt"_s;
        Fixture::writeFile(file, bytes);
        TBookMarcLoad &s = t.open();
        t.run(file);
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"TXTファイル"_s, u"ファイルを読み込めません。\r\n"
                                                                   "ファイルに UTF-8 の文字として読めないところがあります。\r\n"
                                                                   "ファイルの行：3"_s}));
        QCOMPARE(t.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(bookIds(), QString());
        QVERIFY(s.isVisible());
    }

    void failedWriteIsToldAndTheRestGoIn()
    {
        Load t;
        // The trigger aborts only the insert of book 102, so the rest of the pass can go on.
        DM->FDConnectionMain.exec(u"CREATE TRIGGER refuse BEFORE INSERT ON Book WHEN NEW.BOOK_ID = 102"
                                  " BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        t.open();
        t.run(Fixture::testData(u"marctext_nissho_cp932.txt"_s));
        // The refused row gets its own message with its line and number. The counts then show two
        // entered and one failed.
        QCOMPARE(t.fx.dialogs.texts(),
                 (QStringList{u"TXTファイル"_s, u"登録番号が重複している等の原因で登録できません。\r\n（2行目　登録番号 102）"_s,
                              counts(2, 1, 0), kDone}));
        QCOMPARE(bookIds(), u"101 103"_s);
    }

    void cancelledFileDialogClosesTheScreen()
    {
        Load t;
        TBookMarcLoad &s = t.open();
        // No file is queued, so the picker comes back cancelled and the screen ends rejected and
        // hidden.
        s.Button1->click();
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"TXTファイル"_s});
        QCOMPARE(s.result(), int(QDialog::Rejected));
        QVERIFY(!s.isVisible());
    }

    void cancelledPassWritesNothing()
    {
        Load t;
        Settings s;
        s.today = kToday;
        CancelAfter progress(2);
        // Import is called directly with three lines. CancelAfter(2) stops it after the second,
        // and the result reports cancelled with no books written.
        const Result r = Import(DM->FDConnectionMain,
                                {marcLine(29, {{2, u"1"_s}}), marcLine(29, {{2, u"2"_s}}), marcLine(29, {{2, u"3"_s}})}, s,
                                &progress);
        QVERIFY(r.canceled);
        QCOMPARE(bookIds(), QString());
    }

    // ---- from the book form's tools -------------------------------------------------------

    void toolsButtonRunsTheImport()
    {
        Load t;
        TFBOOK f;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        auto *page = f.findChild<TFBOOK_Tools *>();
        // Unlike the CSV import button, Button15 is enabled without any panel being revealed
        // first.
        QVERIFY(page->Button15->isEnabled());
        QObject *owner = nullptr;
        bool bookClosed = false;
        t.fx.dialogs.onModal(u"TBookMarcLoad"_s, [&](QDialog *dlg) {
            // The parent is recorded so the test can check that the dialog belongs to the form.
            owner = dlg->parent();
            bookClosed = !DM->BOOK->isActive();
            t.fx.dialogs.answerFile(Fixture::testData(u"marctext_nissho_utf8.txt"_s));
            static_cast<TBookMarcLoad *>(dlg)->Button1->click();
            return dlg->result();
        });
        page->Button15->click();
        QCOMPARE(t.fx.dialogs.modalsShown, QStringList{u"TBookMarcLoad"_s});
        QCOMPARE(owner, &f);
        QVERIFY(bookClosed);
        QVERIFY(DM->BOOK->isActive());
        // The form shows three books afterwards, and the current record is the last one imported,
        // 103.
        QCOMPARE(f.LSosuu->text(), u"3"_s);
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toLongLong(), 103);
    }
};

LBX_TEST(TestMarcImport);
#include "TestMarcImport.moc"
