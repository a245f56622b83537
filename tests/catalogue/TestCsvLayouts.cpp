// Import of another library program's export and of publishers' lists: each layout's file
// through the work table into books, quotes and commas, bad rows, encodings, and the way in
// from the book form's hidden panel.
#include "DamagedRecord.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_BookCsvLoad.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Tools.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

using Layout = TBookCSVLoad::Layout;

// The columns a layout can fill, one text a book, "~" for NULL, in number order.
QStringList books()
{
    // Each book becomes one string: every listed column is cast to text, NULL turns into "~", and
    // the values are joined with "|". For example, a book holding only BOOK_ID 500 and syomei2
    // "既存の本" reads "500|~|~|~|既存の本|~|…" with seventeen fields, the title in the fifth.
    static const char *const cols[] = {"BOOK_ID", "tourokubi", "ISBN",    "syomei1",    "syomei2",    "syomei3",
                                       "key1",    "cyosya1",   "cyosya2", "cyosya3",    "cyosya4",    "syuppansya",
                                       "syuppannen", "kakaku", "NDC_ID",  "seikyu",     "kenmei1"};
    QStringList parts;
    for (const char *c : cols)
        parts << u"coalesce(CAST(%1 AS TEXT), '~')"_s.arg(QString::fromLatin1(c));
    QStringList out;
    // The rows are ordered by BOOK_ID, so the list can be compared whole against an expected list
    // whatever order the import wrote the rows in.
    QSqlQuery q = DM->FDConnectionMain.exec(u"SELECT "_s + parts.join(u" || '|' || "_s) + u" FROM Book ORDER BY BOOK_ID"_s);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void addBook(qint64 id, const QString &title)
{
    // Only the number and syomei2 are filled, so every other column of such a book shows as "~" in
    // books().
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s, {id, title});
}

// Each test builds one Load. It fixes the clock so that any date taken from it is the same on
// every run, and it opens the fixture's databases before any screen or query touches DM.
struct Load
{
    Fixture fx;
    Load()
    {
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
    }
    // Clicks the layout's button with the file answered in the picker (none: cancelled);
    // true when the screen closed.
    bool run(Layout layout, const QString &file)
    {
        // A new screen is built for each call, so a test that calls run twice, as riiburuReadAgain
        // does, goes through two separate screens.
        TBookCSVLoad screen;
        screen.show();
        // An empty path queues no answer, so the file picker comes back cancelled.
        if (!file.isEmpty())
            fx.dialogs.answerFile(file);
        screen.layoutButton(layout)->click();
        // This is true only when the screen has both hidden and ended Accepted. A screen still
        // open after an error, or one closed as rejected, gives false.
        return !screen.isVisible() && screen.result() == QDialog::Accepted;
    }
    QString errors() const
    {
        // Only Error-kind dialogs are gathered, joined by newlines. An empty string means none was
        // shown, which is what the layouts test compares against.
        QStringList e;
        for (const auto &s : fx.dialogs.shown)
            if (s.kind == Dialogs::Kind::Error)
                e << s.text;
        return e.join(u"\n"_s);
    }
};

// This resolves a file name under the test data folder through Fixture::testData.
QString data(const char *name) { return Fixture::testData(QString::fromLatin1(name)); }

} // namespace

class TestCsvLayouts : public QObject
{
    Q_OBJECT
private slots:
    void layouts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("highest"); // a book already in the catalogue (0: none)
        QTest::addColumn<QStringList>("workColumns");
        QTest::addColumn<QStringList>("expected");

        // This appends the prefix plus a two-digit, zero-padded index. For example, cols({"ID"},
        // "A", 3) gives ID, A00, A01, A02, and the nested call for りいぶる gives ID, date, A00 to A05
        // and B00 to B07, sixteen names in all.
        const auto cols = [](QStringList head, const char *prefix, int count) {
            for (int i = 0; i < count; ++i)
                head << QString::fromLatin1(prefix) + u"%1"_s.arg(i, 2, 10, QChar(u'0'));
            return head;
        };
        // The りいぶる export keeps its own large IDs and dates as book numbers and registration
        // dates, and fills NDC_ID and seikyu where the file has them.
        QTest::newRow("りいぶる") << int(TBookCSVLoad::Riiburu) << data("csvlayout_riiburu.csv") << qint64(0)
                              << cols(cols({u"ID"_s, u"date"_s}, "A", 6), "B", 8)
                              << QStringList{
                                     u"1000055|2023-04-05|~|~|えほん|~|エホン|~|~|~|~|~|~|~|~|E-AB-C|~"_s,
                                     u"1000123|2023-04-01|~|~|ぐりとぐら|~|グリトグラ|なかがわりえこ|おおむらゆりこ|~|~|"
                                     "福音館書店|~|~|910.0|913.6-ナカ-01|のねずみのふたごのおはなし"_s,
                                     u"1000456|2023-04-02|~|~|はらぺこあおむし|~|ハラペコアオムシ|エリック・カール|"
                                     "もりひさし|~|~|偕成社|~|~|930.0|933-カー-　|~"_s,
                                     u"1000789|2023-04-03|~|~|モチモチの木|~|モチモチノキ|斎藤隆介|滝平二郎|~|~|岩崎書店|"
                                     "~|~|910.0|913-　-　|~"_s,
                                     u"1001000|2023-04-04|~|~|のりもの図鑑|はたらくくるま|ノリモノズカン|~|~|~|~|小学館|~|"
                                     "~|~|~|~"_s};
        // With book 500 already present, the file's three books come out as 501, 502 and 503, and
        // the existing row stays unchanged at the top.
        QTest::newRow("福音館") << int(TBookCSVLoad::Fukuinkan) << data("csvlayout_fukuinkan.csv") << qint64(500)
                             << cols({u"ID"_s}, "A", 3)
                             << QStringList{u"500|~|~|~|既存の本|~|~|~|~|~|~|~|~|~|~|~|~"_s,
                                            u"501|~|978483400001|~|ぐりとぐら|~|グリトグラ|なかがわりえこ|おおむらゆりこ|~|~|"
                                            "福音館|~|~|~|~|~"_s,
                                            u"502|~|978483400002|~|ぐりとぐらのえんそく|~|グリトグラノエンソク|さくあ|えい|"
                                            "やくう|えお|福音館|~|~|~|~|~"_s,
                                            u"503|~|978483400003|~|からすのパンやさん|~|カラスノパンヤサン|かこさとし|~|~|~|"
                                            "福音館|~|~|~|~|~"_s};
        // This layout also fills syomei1, syomei3, syuppannen and kakaku. A price is stored as a
        // real, so it reads back as "1400.0".
        QTest::newRow("岩崎書店") << int(TBookCSVLoad::Iwasaki) << data("csvlayout_iwasaki.csv") << qint64(0)
                              << cols({u"ID"_s}, "A", 13)
                              << QStringList{u"1|~|978426501234|創作絵本|モチモチの木|新装版|~|斎藤隆介|滝平二郎|~|~|岩崎書店|"
                                             "1971|1400.0|~|~|~"_s,
                                             u"2|~|978426598765|創作絵本|ソメコとオニ|~|~|斎藤隆介|滝平二郎|岩崎|~|岩崎書店|"
                                             "1987|1300.0|~|~|~"_s};
        // The 童心社 work table puts two X columns before ID.
        QTest::newRow("童心社") << int(TBookCSVLoad::Doshinsha) << data("csvlayout_doshinsha.csv") << qint64(0)
                             << cols({u"X01"_s, u"X02"_s, u"ID"_s}, "A", 11)
                             << QStringList{u"1|~|978449400101|ノンタンあそぼうよ|ノンタンぶらんこのせて|~|~|キヨノサチコ|~|~|"
                                            "~|童心社|~|600.0|~|~|~"_s,
                                            u"2|~|978449407654|かみしばい|おおきくおおきくおおきくなあれ|12場面|~|まついのりこ|"
                                            "まついのりこ|すずき|たなか|童心社|~|1800.0|~|~|~"_s};
        QTest::newRow("偕成社") << int(TBookCSVLoad::Kaiseisha) << data("csvlayout_kaiseisha.csv") << qint64(0)
                             << cols({u"ID"_s}, "A", 3)
                             << QStringList{u"1|~|978403327150|~|はらぺこあおむし|~|~|~|~|~|~|偕成社|~|1200.0|~|~|~"_s,
                                            u"2|~|978403435010|~|ぐるんぱのようちえん|~|~|~|~|~|~|偕成社|~|1000.0|~|~|~"_s};
        QTest::newRow("こぐま") << int(TBookCSVLoad::Koguma) << data("csvlayout_koguma.csv") << qint64(0)
                             << cols({u"ID"_s}, "A", 3)
                             << QStringList{u"1|~|978477210001|~|こぐまちゃんおはよう|~|~|~|~|~|~|こぐま社|~|~|~|~|~"_s};
    }
    void layouts()
    {
        QFETCH(int, layout);
        QFETCH(QString, file);
        QFETCH(qint64, highest);
        QFETCH(QStringList, workColumns);
        QFETCH(QStringList, expected);
        Load t;
        // The global ISBNLength is saved and the scope guard puts it back on every exit, including
        // the early return of a failed QVERIFY, so later tests see the old value.
        const int isbnLength = ISBNLength;
        const auto restore = qScopeGuard([isbnLength] { ISBNLength = isbnLength; });
        ISBNLength = 13; // the publishers' ISBNs are stored in their twelve-character form all the same
        // A highest of 0 means the catalogue starts empty.
        if (highest)
            addBook(highest, u"既存の本"_s);
        // A good import must close the screen as accepted, show no error, leave exactly the
        // expected books, give the work table the layout's columns and leave no transaction open
        // on the main connection.
        QVERIFY(t.run(Layout(layout), file));
        QCOMPARE(t.errors(), QString());
        QCOMPARE(books(), expected);
        QCOMPARE(DM->FDConnectionHM.columns(u"WTBL"_s), workColumns);
        QVERIFY(!DM->FDConnectionMain.inTransaction());
    }

    // Read again, a book is updated, not added; an ID a million higher gives the same number;
    // a book numbered with the ID itself is left alone.
    void riiburuReadAgain()
    {
        Load t;
        // Book 123 stands for a book whose number equals the ID part of a row in the file.
        addBook(123, u"もとの123番"_s);
        QVERIFY(t.run(TBookCSVLoad::Riiburu, data("csvlayout_riiburu.csv")));
        QVERIFY(t.run(TBookCSVLoad::Riiburu, data("csvlayout_riiburu_again.csv")));
        const QStringList b = books();
        // Six rows means book 123 plus the five from the first read, so the second file added no
        // new book.
        QCOMPARE(b.size(), 6);
        // Book 123 keeps its own title after both reads.
        QCOMPARE(b.at(0), u"123|~|~|~|もとの123番|~|~|~|~|~|~|~|~|~|~|~|~"_s);
        // Book 1000123 now carries the second file's date, title, second author and seikyu in
        // place of the first file's.
        QCOMPARE(b.at(2), u"1000123|2024-05-10|~|~|ぐりとぐらのえんそく|~|グリトグラノエンソク|なかがわりえこ|やまわきゆりこ|"
                          "~|~|福音館書店|~|~|910.0|913-ナカ-　|~"_s);
    }

    // A header that is no column name, a comma and a doubled quote inside quoted values.
    void quotesAndCommas()
    {
        Load t;
        QVERIFY(t.run(TBookCSVLoad::Fukuinkan, data("csvlayout_fukuinkan_quotes.csv")));
        // The first title keeps the comma that sat inside its quotes, and the second keeps a
        // doubled quote as a single one.
        QCOMPARE(books(),
                 (QStringList{u"1|~|978483400004|~|ぐりとぐら, えんそく|~|グリトグラ|なかがわりえこおおむらゆりこ|~|~|~|"
                              "福音館|~|~|~|~|~"_s,
                              u"2|~|978483400005|~|\"ちいさな\" おうち|~|チイサナオウチ|かこさとし|~|~|~|福音館|~|~|~|~|~"_s}));
        // The work table gets the layout's fixed names whatever the file's header row holds.
        QCOMPARE(DM->FDConnectionHM.columns(u"WTBL"_s), (QStringList{u"ID"_s, u"A00"_s, u"A01"_s, u"A02"_s}));
    }

    // A row that cannot be written: nothing of the file is kept, the row is named, the screen stays.
    void badRow_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // The three conversion failures share this opening sentence before naming the row and the
        // bad value. The duplicate-key row has its own message without it.
        const QString undone = u"読み込めないデータがありました。図書データは読込前のままです。\r\n"_s;
        QTest::newRow("price") << int(TBookCSVLoad::Iwasaki) << data("csvlayout_iwasaki_bad_price.csv")
                               << undone + u"「4-265-05555-1」の行：'千二百円' は有効な浮動小数点値ではありません。"_s;
        QTest::newRow("number") << int(TBookCSVLoad::Riiburu) << data("csvlayout_riiburu_bad_id.csv")
                                << undone + u"「A-12」の行：'A-12' は有効な整数値ではありません。"_s;
        QTest::newRow("date") << int(TBookCSVLoad::Riiburu) << data("csvlayout_riiburu_bad_date.csv")
                              << undone + u"「124」の行：'令和5年4月1日' は有効な日付ではありません。"_s;
        QTest::newRow("same key") << int(TBookCSVLoad::Doshinsha) << data("csvlayout_doshinsha_same_id.csv")
                                  << u"3行目のデータを登録できませんでした。"_s;
    }
    void badRow()
    {
        QFETCH(int, layout);
        QFETCH(QString, file);
        QFETCH(QString, message);
        Load t;
        // Book 1 gives the comparison with the earlier catalogue a row to check, so a rollback
        // that wiped the table would also fail.
        addBook(1, u"既存の本"_s);
        const QStringList before = books();
        // A refused file must not close the screen as accepted.
        QVERIFY(!t.run(Layout(layout), file));
        // Only the start is checked, so further text after the message is allowed. QVERIFY2 prints
        // everything shown when the check fails.
        QVERIFY2(t.errors().startsWith(message), qPrintable(t.errors()));
        QCOMPARE(books(), before);
        QVERIFY(!DM->FDConnectionMain.inTransaction());
    }

    // A row of the work table that cannot be read ends the pass: none of the 2,000 books is
    // written, not even those read before it.
    void damagedWorkRowWritesNothing()
    {
        Load t;
        addBook(1, u"既存の本"_s);
        const QStringList before = books();
        Db::Connection &hm = DM->FDConnectionHM;
        // The work table is built directly with the 福音館 layout, bypassing the screen and its file
        // picker.
        TBookCSVLoad::CreateWorkTable(hm, TBookCSVLoad::Fukuinkan);
        {
            // All 2,000 rows go in under one transaction. IDs step by ten from 4834000010 (i = 1)
            // to 4834020000 (i = 2000).
            Db::Transaction tr(hm);
            for (int i = 1; i <= 2000; ++i)
                hm.exec(u"INSERT INTO WTBL (ID, A00) VALUES (?, ?)"_s,
                        {QString::number(4834000000LL + i * 10), u"福音館の本%1"_s.arg(i)});
            tr.commit();
        }
        // The path is taken and the connection closed first, so damageRecord can change record 500
        // in the file on disk.
        const QString file = hm.database();
        hm.close();
        QString why;
        QVERIFY2(damageRecord(file, u"WTBL"_s, 500, &why), qPrintable(why));

        int code = 0;
        try {
            // WorkToBook is called directly, so the SQLite error reaches the test as a Db::Error
            // instead of a dialog.
            TBookCSVLoad::WorkToBook(TBookCSVLoad::Fukuinkan, hm, DM->FDConnectionMain);
        } catch (const Db::Error &e) {
            code = e.code();
        }
        // Masking with 0xff keeps SQLite's primary result code, so an extended corruption code
        // still compares equal to SQLITE_CORRUPT.
        QCOMPARE(code & 0xff, SQLITE_CORRUPT);
        // Nothing is written, not even the rows read before the damaged one, and the main
        // connection has no transaction left open.
        QCOMPARE(books(), before);
        QVERIFY(!DM->FDConnectionMain.inTransaction());
    }

    // The same list saved from Windows in its code page, as UTF-8 with a byte-order mark and
    // without one (as most current editors save it).
    void encodings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("CP932") << data("csvlayout_kaiseisha.csv");
        QTest::newRow("UTF-8 BOM") << data("csvlayout_kaiseisha_utf8bom.csv");
        QTest::newRow("UTF-8 without BOM") << data("csvlayout_kaiseisha_utf8.csv");
    }
    // All three files must give the same two books, so the reader has to tell the encoding apart
    // on its own.
    void encodings()
    {
        QFETCH(QString, file);
        Load t;
        QVERIFY(t.run(TBookCSVLoad::Kaiseisha, file));
        QCOMPARE(books(), (QStringList{u"1|~|978403327150|~|はらぺこあおむし|~|~|~|~|~|~|偕成社|~|1200.0|~|~|~"_s,
                                       u"2|~|978403435010|~|ぐるんぱのようちえん|~|~|~|~|~|~|偕成社|~|1000.0|~|~|~"_s}));
    }

    // No file chosen: the work table is empty with the layout's columns, no book, the screen closes.
    void cancelledPicker()
    {
        Load t;
        // A WTBL with unrelated columns is created first, to show that the screen replaces it with
        // the layout's table even when no file is chosen.
        DM->FDConnectionHM.exec(u"CREATE TABLE WTBL (NDC_ID INTEGER, NDC TEXT)"_s);
        // No file is answered, and run still reports the screen as closed and accepted.
        QVERIFY(t.run(TBookCSVLoad::Koguma, {}));
        QCOMPARE(DM->FDConnectionHM.columns(u"WTBL"_s), (QStringList{u"ID"_s, u"A00"_s, u"A01"_s, u"A02"_s}));
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT count(*) FROM WTBL"_s).toInt(), 0);
        QVERIFY(books().isEmpty());
        // The file picker is the only dialog, so a cancelled pick shows no message.
        QCOMPARE(t.fx.dialogs.shown.size(), 1); // the picker only
    }

    // From the book form: the hidden panel's button opens the screen with the catalogue closed,
    // and the form shows the new books afterwards.
    void openedFromBookForm()
    {
        Load t;
        TFBOOK f;
        f.show();
        f.activateWindow();
        // The form must be active before the double-click, so the mouse events reach the panel.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Tab 3 is selected first so the tools page is the one shown.
        f.PageControl1->setCurrentIndex(3);
        auto *page = f.findChild<TFBOOK_Tools *>();
        // The double-click on Panel5 is what makes Button14 visible and usable.
        QTest::mouseDClick(page->Panel5, Qt::LeftButton);
        QVERIFY(page->Button14->isVisible());
        QVERIFY(page->Button14->isEnabled());

        bool bookClosed = false;
        // The handler runs while the screen is modal. It records whether the BOOK data set was
        // closed at that moment, queues the file, clicks the import button and returns the
        // dialog's result as the modal result.
        t.fx.dialogs.onModal(u"TBookCSVLoad"_s, [&](QDialog *d) {
            bookClosed = !DM->BOOK->isActive();
            t.fx.dialogs.answerFile(data("csvlayout_kaiseisha.csv"));
            static_cast<TBookCSVLoad *>(d)->Button5->click();
            return d->result();
        });
        page->Button14->click();
        // Exactly one modal must appear, the import screen.
        QCOMPARE(t.fx.dialogs.modalsShown, QStringList{u"TBookCSVLoad"_s});
        QVERIFY(bookClosed);
        QCOMPARE(t.errors(), QString());
        // After the import the form reopens BOOK. Its count label shows the two new books and the
        // current record is book 2.
        QVERIFY(DM->BOOK->isActive());
        QCOMPARE(f.LSosuu->text(), u"2"_s);
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toLongLong(), 2);
    }
};

LBX_TEST(TestCsvLayouts);
#include "TestCsvLayouts.moc"
