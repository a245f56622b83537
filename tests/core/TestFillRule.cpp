// The fill rule: what a looked-up record writes into a book row or a provisional row.
#include "Fixture.h"
#include "LookupSupport.h"
#include "TestRunner.h"

#include "core/U_DM.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Any name other than "Book" selects Book2.
DataSet *target(const QString &name) { return name == u"Book"_s ? DM->BOOK : DM->Book2; }

// Opens the target table on one row holding the given "column=value" entries.
DataSet *rowWith(const QString &name, const QStringList &before)
{
    // Opens the table and appends one row with ID 1; each entry is split at its first "=", so a
    // value keeps any later "=". Posting stores the row before SetBookData reads it.
    DataSet *ds = target(name);
    ds->open();
    ds->append();
    ds->setValue(name == u"Book"_s ? u"BOOK_ID"_s : u"BOOK2_ID"_s, 1);
    for (const QString &entry : before)
        ds->setValue(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    ds->post();
    return ds;
}

void setRecord(const QStringList &members)
{
    // Every member is reset first, so members not listed stay empty and nothing carries over from
    // the previous row.
    LookupRecord = {};
    for (const QString &entry : members)
        *LookupTest::member(LookupRecord, entry.section(u'=', 0, 0)) = entry.section(u'=', 1);
}

} // namespace

class TestFillRule : public QObject
{
    Q_OBJECT
private slots:
    // Only yen prices yield digits: with "円", "¥", "JPY" or no sign at all. The first number is
    // taken, and a comma or blank joins it to the next three digits, so "1 650円(税込1 815円)" gives
    // 1650, while "12,34円" stops at 12 because only two digits follow the comma. Dollars, pounds
    // and euros give an empty string.
    void priceDigits_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("digits");
        QTest::newRow("thousands comma and tax note") << u"1,650円+税"_s << u"1650"_s;
        QTest::newRow("price with tax after it") << u"1500円(税込1650円)"_s << u"1500"_s;
        QTest::newRow("comma turned blank") << u"1 650円(税込1 815円)"_s << u"1650"_s;
        QTest::newRow("currency sign") << u"¥2,000"_s << u"2000"_s;
        QTest::newRow("number then blank") << u"1650 "_s << u"1650"_s;
        QTest::newRow("no digits") << u"価格未定"_s << QString();
        QTest::newRow("comma before two digits ends it") << u"12,34円"_s << u"12"_s;
        QTest::newRow("yen by its code") << u"JPY 1,500"_s << u"1500"_s;
        QTest::newRow("yen with a note in capitals") << u"1,500円+TAX"_s << u"1500"_s;
        QTest::newRow("US dollars") << u"US$9.99"_s << QString();
        QTest::newRow("dollars, full width") << u"＄１２"_s << QString();
        QTest::newRow("pounds") << u"£12.99"_s << QString();
        QTest::newRow("euro by its code") << u"EUR 20.00"_s << QString();
        QTest::newRow("dollars in katakana") << u"9.99ドル"_s << QString();
    }
    void priceDigits()
    {
        QFETCH(QString, price);
        QFETCH(QString, digits);
        QCOMPARE(PriceDigits(price), digits);
    }

    // Every list holds "column=value" entries; in "after", NULL means the column must be null.
    void fill_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("isbnLength");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QStringList>("after");

        const QStringList full{u"syomei1=新潮文庫"_s, u"syomei2=銀河鉄道の夜"_s, u"syomei3=宮沢賢治童話集"_s,
                               u"cyosya1=宮沢賢治"_s, u"cyosya2=天沢退二郎"_s, u"key1=ギンガ テツドウ ノ ヨル"_s,
                               u"key2=ナカムラ ヒロシ"_s, u"syuppansya=新潮社"_s, u"syuppannen=１９８９．６"_s,
                               u"ookisa=１９"_s, u"pageSuu=２５４ｐ"_s, u"kakaku=1,650円+税"_s, u"NDC=913.6"_s,
                               u"ISBN=9784101092058"_s, u"kenmei1=童話六編"_s,
                               u"URL=https://ndlsearch.ndl.go.jp/books/R1"_s};
        // Worked through: ISBNLength 12 keeps the first twelve digits of 9784101092058; readings
        // become half-width katakana and full-width digits ASCII; NDC 913.6 gives NDC_ID 910,
        // yobi1_ID 9, the call number "913-ナ-" from the class and the first kana of key2, and biko
        // 9136, the NDC without its dot. cyosya3 stays null because the record has no third
        // author.
        QTest::newRow("new book row takes every member")
            << u"Book"_s << 12 << QStringList() << full
            << QStringList{u"syomei1=新潮文庫"_s, u"syomei2=銀河鉄道の夜"_s, u"syomei3=宮沢賢治童話集"_s,
                           u"cyosya1=宮沢賢治"_s, u"cyosya2=天沢退二郎"_s, u"cyosya3=NULL"_s,
                           u"key1=ｷﾞﾝｶﾞ ﾃﾂﾄﾞｳ ﾉ ﾖﾙ"_s, u"key2=ﾅｶﾑﾗ ﾋﾛｼ"_s, u"syuppansya=新潮社"_s,
                           u"syuppannen=1989.6"_s, u"ookisa=19"_s, u"pageSuu=254p"_s, u"kakaku=1650"_s,
                           u"ISBN=978410109205"_s, u"NDC_ID=910"_s, u"yobi1_ID=9"_s, u"seikyu=913-ナ-"_s,
                           u"biko=9136"_s, u"kenmei1=童話六編"_s, u"URL=https://ndlsearch.ndl.go.jp/books/R1"_s};
        // A provisional row is checked on fewer columns: the ISBN goes to ISBN2 and the first
        // class digit to yobi1 rather than yobi1_ID.
        QTest::newRow("new provisional row")
            << u"Book2"_s << 12 << QStringList() << full
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"ISBN2=978410109205"_s, u"NDC_ID=910"_s, u"yobi1=9"_s,
                           u"seikyu=913-ナ-"_s, u"biko=9136"_s, u"kakaku=1650"_s};
        // A column already holding text keeps it and only empty ones are filled; biko keeps its
        // own text although the record carries an NDC.
        QTest::newRow("typed title kept, empty author filled")
            << u"Book"_s << 12 << QStringList{u"syomei2=自分で付けた題"_s, u"biko=寄贈"_s}
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"cyosya1=宮沢賢治"_s, u"NDC=913.6"_s}
            << QStringList{u"syomei2=自分で付けた題"_s, u"cyosya1=宮沢賢治"_s, u"biko=寄贈"_s};
        QTest::newRow("ISBNLength 13 keeps 13")
            << u"Book"_s << 13 << QStringList() << QStringList{u"ISBN=9784101092058"_s}
            << QStringList{u"ISBN=9784101092058"_s};
        // An ISBN-10 is stored in its 13-digit form with the check digit worked out again:
        // 410109205X becomes 9784101092058.
        QTest::newRow("ISBN-10 stored as ISBN-13")
            << u"Book"_s << 13 << QStringList() << QStringList{u"ISBN=410109205X"_s}
            << QStringList{u"ISBN=9784101092058"_s};
        // Unlike the other columns, the ISBN is written even when the row already holds one.
        QTest::newRow("ISBN rewritten whatever it held")
            << u"Book2"_s << 12 << QStringList{u"ISBN2=111111111111"_s} << QStringList{u"ISBN=9784101092058"_s}
            << QStringList{u"ISBN2=978410109205"_s};
        // With NDC_ID already set, the call number is kept and yobi1_ID stays null, yet biko and
        // the ISBN are still written from the record.
        QTest::newRow("class set: call number kept")
            << u"Book"_s << 12 << QStringList{u"NDC_ID=910"_s, u"seikyu=913-ミヤ-2"_s}
            << QStringList{u"NDC=913.6"_s, u"key2=ナ"_s, u"ISBN=9784101092058"_s}
            << QStringList{u"NDC_ID=910"_s, u"yobi1_ID=NULL"_s, u"seikyu=913-ミヤ-2"_s, u"biko=9136"_s,
                           u"ISBN=978410109205"_s};
        // The two tables turn the class into an ID differently: on a book row 49 gives 40, 093.45
        // gives 90 and 913.6 gives 910; on a provisional row 49 gives 490 and 767.8 gives 760. In
        // every row yobi1 is the first character of the class.
        QTest::newRow("NDC 49 on a book row")
            << u"Book"_s << 12 << QStringList() << QStringList{u"NDC=49"_s}
            << QStringList{u"NDC_ID=40"_s, u"yobi1_ID=4"_s, u"seikyu=49--"_s, u"biko=49"_s};
        QTest::newRow("NDC 49 on a provisional row")
            << u"Book2"_s << 12 << QStringList() << QStringList{u"NDC=49"_s}
            << QStringList{u"NDC_ID=490"_s, u"yobi1=4"_s, u"seikyu=49--"_s, u"biko=49"_s};
        QTest::newRow("NDC 007")
            << u"Book"_s << 12 << QStringList() << QStringList{u"NDC=007"_s}
            << QStringList{u"NDC_ID=0"_s, u"yobi1_ID=0"_s, u"seikyu=007--"_s, u"biko=007"_s};
        // The reading's first kana sits between the class and the volume; biko keeps the leading
        // zeros, so 007.63 gives 00763.
        QTest::newRow("NDC 007.63 keeps its place on a book row")
            << u"Book"_s << 12 << QStringList() << QStringList{u"NDC=007.63"_s, u"key2=マ"_s}
            << QStringList{u"NDC_ID=0"_s, u"yobi1_ID=0"_s, u"seikyu=007-マ-"_s, u"biko=00763"_s};
        QTest::newRow("NDC 007.63 on a provisional row")
            << u"Book2"_s << 12 << QStringList() << QStringList{u"NDC=007.63"_s}
            << QStringList{u"NDC_ID=0"_s, u"yobi1=0"_s, u"seikyu=007--"_s, u"biko=00763"_s};
        QTest::newRow("NDC 093.45 on a book row")
            << u"Book"_s << 12 << QStringList() << QStringList{u"NDC=093.45"_s}
            << QStringList{u"NDC_ID=90"_s, u"yobi1_ID=0"_s, u"seikyu=093--"_s, u"biko=09345"_s};
        // A reading of blanks counts as none, so the middle part of the call number is empty.
        QTest::newRow("no reading: no initial in the call number")
            << u"Book"_s << 12 << QStringList() << QStringList{u"NDC=913.6"_s, u"key2=   "_s}
            << QStringList{u"NDC_ID=910"_s, u"seikyu=913--"_s};
        // The volume is the last part of the call number: class 767 with volume 2 gives "767--2".
        QTest::newRow("no reading on a provisional row")
            << u"Book2"_s << 12 << QStringList() << QStringList{u"NDC=767.8"_s, u"key2=   "_s, u"volume=2"_s}
            << QStringList{u"NDC_ID=760"_s, u"seikyu=767--2"_s};
        QTest::newRow("price in dollars")
            << u"Book"_s << 12 << QStringList() << QStringList{u"kakaku=US$9.99"_s} << QStringList{u"kakaku=NULL"_s};
        QTest::newRow("volume ends the call number")
            << u"Book"_s << 12 << QStringList() << QStringList{u"NDC=913.6"_s, u"key2=ミヤザワ"_s, u"volume=2"_s}
            << QStringList{u"seikyu=913-ミ-2"_s};
        // Without an NDC all four class columns stay null.
        QTest::newRow("no NDC: no class")
            << u"Book"_s << 12 << QStringList() << QStringList{u"syomei2=本"_s}
            << QStringList{u"NDC_ID=NULL"_s, u"yobi1_ID=NULL"_s, u"seikyu=NULL"_s, u"biko=NULL"_s};
        QTest::newRow("price with tax: first number")
            << u"Book"_s << 12 << QStringList() << QStringList{u"kakaku=1500円(税込1650円)"_s}
            << QStringList{u"kakaku=1500"_s};
        QTest::newRow("price without digits")
            << u"Book"_s << 12 << QStringList() << QStringList{u"kakaku=価格未定"_s} << QStringList{u"kakaku=NULL"_s};
        // 0 counts as a value, so a stored 0 is not replaced by the record's price.
        QTest::newRow("stored price 0 counts as filled")
            << u"Book"_s << 12 << QStringList{u"kakaku=0"_s} << QStringList{u"kakaku=1,650円"_s}
            << QStringList{u"kakaku=0"_s};
        // Only a web address is stored; any other scheme leaves the column null.
        QTest::newRow("address that is not a web address")
            << u"Book"_s << 12 << QStringList() << QStringList{u"URL=javascript:alert(1)"_s}
            << QStringList{u"URL=NULL"_s};
    }

    void fill()
    {
        QFETCH(QString, table);
        QFETCH(int, isbnLength);
        QFETCH(QStringList, before);
        QFETCH(QStringList, record);
        QFETCH(QStringList, after);

        Fixture fx;
        fx.openDatabases();
        LookupTest::createBookTables();
        // The global ISBNLength decides how many ISBN digits SetBookData writes, so it is set
        // before the call.
        ISBNLength = isbnLength;
        DataSet *ds = rowWith(table, before);
        setRecord(record);

        DM->SetBookData(table);

        // SetBookData leaves the table in Browse, its changes posted.
        QCOMPARE(ds->state(), DataSet::Browse);
        // Closing and reopening reads the stored row, so the check is on what reached the table
        // rather than on the dataset's buffer.
        ds->close();
        ds->open();
        QCOMPARE(LookupTest::values(ds, LookupTest::columns(after)), after);

        // A second call with the same record writes the same values.
        DM->SetBookData(table);
        ds->close();
        ds->open();
        QCOMPARE(LookupTest::values(ds, LookupTest::columns(after)), after);
    }

    // A comma in the NDC makes SetBookData throw Db::Error before any column of the row is
    // written.
    void commaInClassStopsBeforeWriting()
    {
        Fixture fx;
        fx.openDatabases();
        LookupTest::createBookTables();
        DataSet *ds = rowWith(u"Book2"_s, {u"syomei2=元の題"_s});
        setRecord({u"syomei1=叢書"_s, u"NDC=4,9"_s});

        QVERIFY_THROWS_EXCEPTION(Db::Error, DM->SetBookData(u"Book2"_s));

        // After the throw the table is back in Browse, and the row still has a null syomei1 and
        // NDC_ID and keeps its own title, so nothing from the record was written.
        QCOMPARE(ds->state(), DataSet::Browse);
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book2 WHERE syomei1 IS NULL AND NDC_ID IS NULL"
                                             " AND syomei2='元の題'"_s).toInt(), 1);
    }
};

LBX_TEST(TestFillRule);
#include "TestFillRule.moc"
