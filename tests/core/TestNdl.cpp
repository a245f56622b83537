// National library look-ups against recorded answers served by a local server.
#include "Fixture.h"
#include "HttpServer.h"
#include "LookupSupport.h"
#include "TestRunner.h"

#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "core/U_DM_NDL.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the national library look-ups of the data module: search by ISBN, fetch of the chosen
// record's detail, and search by title. A local HttpServer serves recorded answers, and each test
// checks the requests it received in order, the members of the shared LookupRecord, the row
// written to the book tables and any dialog texts. The look-ups read shared globals
// (endpoints().ndlBase, LookupRecord, LookupSilentFlg, ISBNLength), so init resets them and
// cleanup restores the base. Each table-driven slot pairs with a _data slot whose columns it
// fetches by name. kHost is the host given to LookupTest::serve with most recorded answers.
const QString kHost = u"https://ndlsearch.ndl.go.jp"_s;
const QString kSearch = u"/api/opensearch"_s;
const QString kDetail = u"/api/oaipmh"_s;
// Record id that the detail request must name after the one-hit ISBN answer.
const QString kFirstId = u"R100000002-I000002014556"_s;

// Lets a data row give either a test-data file name, read through ReadAnswerFile, or a short
// inline XML snippet that is used as the answer text unchanged.
QString answer(const QString &source)
{
    return source.endsWith(u".xml"_s) ? ReadAnswerFile(Fixture::testData(source)) : source;
}

// Keeps the order in which the server received requests, so a comparison checks both which
// requests were made and their order.
QStringList requestTargets(const HttpServer &server)
{
    QStringList out;
    for (const auto &r : server.requests)
        out << r.target;
    return out;
}

QString detailTarget(const QString &id)
{
    return u"/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:127.0.0.1:"_s + id;
}

// A book row 1 with a placeholder ISBN, BOOK positioned on it.
void newBookRow()
{
    // The tables must exist before row 1 can be inserted.
    LookupTest::createBookTables();
    // ISBN '111' is a placeholder: the failure tests check that it is still there when the look-up
    // writes nothing.
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, ISBN) VALUES (1, '111')"_s);
    // Opened after the insert so that BOOK holds row 1 for the look-up to write into.
    DM->BOOK->open();
}

} // namespace

// Qt Test runs init before and cleanup after every slot, including each data row, so every case
// starts with the same globals.
class TestNdl : public QObject
{
    Q_OBJECT
    QString m_oldBase;

private slots:
    void init()
    {
        // Saved because most tests point the base at their own local server.
        m_oldBase = endpoints().ndlBase;
        // Cleared so members left by an earlier test cannot appear in this test's member
        // comparisons.
        LookupRecord = {};
        // Zero is the interactive mode, in which failure messages reach the dialogs; the rows
        // marked bulk pass set 1 and expect no messages.
        LookupSilentFlg = 0;
    }
    // Restores the base so that a later slot or suite sees the original endpoint.
    void cleanup() { endpoints().ndlBase = m_oldBase; }

    // The extractors consume their text argument: each call cuts the text so that it starts at the
    // value found, and the next call searches from there. Each row makes three calls and also
    // checks what is left of the text afterwards.
    void extractors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");    // tag, between or nested
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QStringList>("results"); // three successive calls
        QTest::addColumn<QString>("left");

        // "<a>" is found twice, giving 1 then 2, which leaves "2</a>x". The third call finds no
        // tag, returns empty and does not cut the text.
        QTest::newRow("successive tags") << u"<a>1</a><a>2</a>x"_s << u"tag"_s << u"<a>"_s << QString()
                                         << QStringList{u"1"_s, u"2"_s, QString()} << u"2</a>x"_s;
        QTest::newRow("missing tag leaves the text") << u"<b>1</b>"_s << u"tag"_s << u"<a>"_s << QString()
                                                     << QStringList{QString(), QString(), QString()} << u"<b>1</b>"_s;
        // The text is cut past the opening tag even though there is no closing tag and no value is
        // returned, so "1" is left.
        QTest::newRow("no closing tag") << u"<a>1"_s << u"tag"_s << u"<a>"_s << QString()
                                        << QStringList{QString(), QString(), QString()} << u"1"_s;
        // Returns what lies between the two markers. Two calls read 913.6 and then 007.
        QTest::newRow("between markers")
            << u"<s r=\"/ndc9/913.6\"/><s r=\"/ndc9/007\"/>"_s << u"between"_s << u"/ndc9/"_s << u"\"/>"_s
            << QStringList{u"913.6"_s, u"007"_s, QString()} << u"007\"/>"_s;
        // The inner marker is looked for after the outer one, and may lie outside the element that
        // follows it. The second call finds the second " <c>", then the "<t>" after "</c>", and
        // returns B.
        QTest::newRow("nested") << u" <c><t>A</t></c> <c><n/></c><t>B</t>"_s << u"nested"_s << u" <c>"_s
                                << u"<t>"_s << QStringList{u"A"_s, u"B"_s, QString()} << u"B</t>"_s;
        // With the inner marker missing, the row expects an empty result and the text cut only by
        // the blank that begins the outer marker.
        QTest::newRow("nested, inner missing") << u"x <c>y"_s << u"nested"_s << u" <c>"_s << u"<t>"_s
                                               << QStringList{QString(), QString(), QString()} << u"<c>y"_s;
    }
    void extractors()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QStringList, results);
        QFETCH(QString, left);
        QStringList got;
        for (int i = 0; i < 3; ++i) {
            // The cut column picks the extractor. Any value other than tag or between selects the
            // nested one.
            if (cut == u"tag"_s)
                got << ExtractTagText(text, a);
            else if (cut == u"between"_s)
                got << ExtractBetween(text, a, b);
            else
                got << ExtractNestedTagText(text, a, b);
        }
        QCOMPARE(got, results);
        QCOMPARE(text, left);
    }

    // Each row gives an ISBN search answer and the members that NDLNA must leave in LookupRecord,
    // as name=value. Every row, including no hit, expects key2 to be at least three blanks.
    void hitMembers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("one hit") << u"ndl_isbn_one.xml"_s
                                 << QStringList{u"syomei1=新潮文庫"_s, u"syomei2=銀河鉄道の夜"_s,
                                                u"syomei3=宮沢賢治童話集 2"_s, u"cyosya1=宮沢賢治 著"_s,
                                                u"cyosya2=天沢退二郎 編"_s, u"key1=ギンガ テツドウ ノ ヨル"_s,
                                                u"key2=ミヤザワ, ケンジ アマザワ, タイジロウ  "_s, u"syuppansya=新潮社"_s,
                                                u"syuppannen=1989.6"_s, u"ookisa=19"_s, u"pageSuu=254p "_s,
                                                u"kakaku=1,650円(税込1,815円)"_s, u"NDC=913.6"_s};
        // NDLNA reads each tag at its first occurrence in the whole answer, so with two hits a
        // member can come from either hit.
        QTest::newRow("two hits: first occurrence anywhere")
            << u"ndl_isbn_two.xml"_s
            << QStringList{u"syomei1=青空文庫"_s, u"syomei2=冒険の島"_s, u"cyosya1=山田太郎 作"_s,
                           u"cyosya2=山田太郎 作"_s, u"cyosya3=鈴木花子 絵"_s, u"key1=ボウケン ノ シマ"_s,
                           u"key2=   "_s, u"syuppansya=青空書房"_s, u"pageSuu=190p"_s, u"kakaku=800円"_s,
                           u"NDC=913.6"_s};
        QTest::newRow("no hit") << u"ndl_isbn_none.xml"_s << QStringList{u"key2=   "_s};
        // Without a colon the whole title goes to syomei2, and a volume that follows goes to
        // syomei3.
        QTest::newRow("title without colon, volume as subtitle")
            << u"<dc:title>本の題</dc:title><dcndl:volume>第2巻</dcndl:volume>"_s
            << QStringList{u"syomei2=本の題"_s, u"syomei3=第2巻"_s, u"key2=   "_s};
        // The title is split at the colon and the blanks after it are dropped.
        QTest::newRow("colon without volume") << u"<dc:title>題:  副題</dc:title>"_s
                                              << QStringList{u"syomei2=題"_s, u"syomei3=副題"_s, u"key2=   "_s};
        // Blanks on both sides of the colon and at the end are trimmed.
        QTest::newRow("blanks around the colon") << u"<dc:title>Clean Architecture : 達人に学ぶ </dc:title>"_s
                                                 << QStringList{u"syomei2=Clean Architecture"_s,
                                                                u"syomei3=達人に学ぶ"_s, u"key2=   "_s};
        // An element that only begins with the same name (issuedX) is not read. The issued element
        // is found despite its attributes, and its full-width digits become ASCII.
        QTest::newRow("year with attributes")
            << u"<dcterms:issuedX>1</dcterms:issuedX><dcterms:issued xsi:type=\"dcterms:W3CDTF\">２００９</dcterms:issued>"_s
            << QStringList{u"key2=   "_s, u"syuppannen=2009"_s};
        // The volume is searched for only after the title, so a volume that comes before the title
        // is missed.
        QTest::newRow("volume before the title is not found")
            << u"<dcndl:volume>上</dcndl:volume><dc:title>題</dc:title>"_s
            << QStringList{u"syomei2=題"_s, u"key2=   "_s};
        QTest::newRow("no blank after the semicolon") << u"<dc:extent>254p;19cm</dc:extent>"_s
                                                      << QStringList{u"key2=   "_s, u"ookisa=9"_s, u"pageSuu=254p"_s};
        // With no semicolon the whole extent is the page count, and no size is set.
        QTest::newRow("extent without semicolon: pages") << u"<dc:extent>xii, 254p</dc:extent>"_s
                                                         << QStringList{u"key2=   "_s, u"pageSuu=xii, 254p"_s};
        // Full-width letters and digits are folded to lowercase ASCII. The blank before the
        // semicolon stays on the page count, and "cm" is dropped from the size.
        QTest::newRow("full-width capitals")
            << u"<dc:extent>２５４Ｐ ; ２１ＣＭ</dc:extent>"_s
            << QStringList{u"key2=   "_s, u"ookisa=21"_s, u"pageSuu=254p "_s};
        // Each reference is decoded once: &amp;lt; gives &lt;, not <. Decimal and hexadecimal
        // character references both give あ.
        QTest::newRow("references resolved once")
            << u"<dc:title>A&amp;B : &amp;lt;C&amp;gt; &#12354;&#x3042;</dc:title>"
               "<dc:publisher>&quot;P&apos;s&quot; &amp;amp;</dc:publisher>"_s
            << QStringList{u"syomei2=A&B"_s, u"syomei3=&lt;C&gt; ああ"_s, u"key2=   "_s,
                           u"syuppansya=\"P's\" &amp;"_s};
        // Unknown names, code point zero, a surrogate and a reference without a semicolon are all
        // left as written.
        QTest::newRow("references XML does not know stay")
            << u"<dc:title>A&nbsp;B &#0; &#xD800; &amp</dc:title>"_s
            << QStringList{u"syomei2=A&nbsp;B &#0; &#xD800; &amp"_s, u"key2=   "_s};
        // An extent holding only a size fills ookisa alone, with the full-width "cm" removed.
        QTest::newRow("extent of a size only") << u"<dc:extent>３１ｃｍ</dc:extent>"_s
                                               << QStringList{u"key2=   "_s, u"ookisa=31"_s};
        // Two dimensions are kept together with the × between them.
        QTest::newRow("extent of two sizes only") << u"<dc:extent>26×21cm</dc:extent>"_s
                                                  << QStringList{u"key2=   "_s, u"ookisa=26×21"_s};
        // The NDC10 class wins even though the NDC9 subject comes first.
        QTest::newRow("NDC10 preferred")
            << u"<dc:subject xsi:type=\"dcndl:NDC9\">913.6</dc:subject>"
               "<dc:subject xsi:type=\"dcndl:NDC10\">913.68</dc:subject>"_s
            << QStringList{u"key2=   "_s, u"NDC=913.68"_s};
    }
    void hitMembers()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, members);
        Fixture fx;
        // An earlier URL is set so that the comparison shows NDLNA does not keep it in the record.
        LookupRecord.URL = u"https://example.org/earlier"_s;
        const QString text = answer(source);
        DM->NDLNA(text);
        QCOMPARE(LookupTest::members(LookupRecord), members);
        // Unlike the extractors, NDLNA must leave the text it is given unchanged.
        QCOMPARE(text, answer(source));
    }

    // before pre-fills LookupRecord as the ISBN hit would. ParseNdlDetail then overwrites the
    // members the detail record gives, and the expected members show which earlier values survive.
    void detailMembers_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("members");
        // Commas in the reading and in the price are turned into blanks, so ", " becomes two
        // blanks and "1,650円" becomes "1 650円".
        QTest::newRow("full record")
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"key2=ミヤザワ, ケンジ   "_s, u"kakaku=550円"_s}
            << u"ndl_detail.xml"_s
            << QStringList{u"syomei1=新潮文庫"_s, u"syomei2=銀河鉄道の夜"_s, u"cyosya1=宮沢賢治 著"_s,
                           u"cyosya2=天沢退二郎 編"_s,
                           u"key2=ミヤザワ  ケンジ  1896-1933 アマザワ  タイジロウ  1936-  "_s,
                           u"syuppansya=新潮社"_s, u"syuppannen=1989.6"_s, u"ookisa=19"_s, u"pageSuu=254p "_s,
                           u"kakaku=1 650円"_s, u"NDC=913.6"_s, u"kenmei1=表題作ほか全六編の童話を収める。"_s};
        // The pre-set cyosya2 is gone afterwards, and the full-width price "８００円" is replaced with
        // the record's "800円".
        QTest::newRow("plain record")
            << QStringList{u"syomei2=冒険の島"_s, u"cyosya2=別の人"_s, u"pageSuu=190p"_s, u"kakaku=８００円"_s}
            << u"ndl_detail_plain.xml"_s
            << QStringList{u"syomei2=冒険の島"_s, u"cyosya1=山田太郎 作"_s, u"key2=アオゾラ ショボウ   "_s,
                           u"syuppansya=青空書房"_s, u"syuppannen=2001"_s, u"ookisa=21"_s, u"pageSuu=190p"_s,
                           u"kakaku=800円"_s, u"NDC=913.6"_s};
        QTest::newRow("references resolved")
            << QStringList{u"syomei2=冒険の島"_s} << u"ndl_detail_entities.xml"_s
            << QStringList{u"syomei2=冒険の島"_s, u"cyosya1=山田太郎 作"_s, u"key2=アオゾラ ショボウ   "_s,
                           u"syuppansya=青空&星の書房"_s, u"syuppannen=2001"_s, u"ookisa=21"_s, u"NDC=913.6"_s,
                           u"kenmei1=「<島>」の冒険 ― 全10話"_s};
        // An abstract does not replace contents that are already filled.
        QTest::newRow("contents kept when filled") << QStringList{u"kenmei1=既存"_s}
                                                   << u"<dcterms:abstract>新しい</dcterms:abstract>"_s
                                                   << QStringList{u"kenmei1=既存"_s};
        // A single transcription is enough to fill key2, which gets three trailing blanks.
        QTest::newRow("one reading")
            << QStringList() << u"<x> <dcterms:creator><dcndl:transcription>ア</dcndl:transcription>"_s
            << QStringList{u"key2=ア   "_s};
        // The comma in the extent becomes a blank, giving "xii  254p ".
        QTest::newRow("extent with a comma") << QStringList() << u"<dcterms:extent>xii, 254p ; 21cm</dcterms:extent>"_s
                                             << QStringList{u"ookisa=21"_s, u"pageSuu=xii  254p "_s};
        // The NDC class is also read from a subject typed by rdf:datatype.
        QTest::newRow("NDC in a typed element")
            << QStringList() << u"<dc:subject rdf:datatype=\"http://ndl.go.jp/dcndl/terms/NDC9\">007.1</dc:subject>"_s
            << QStringList{u"NDC=007.1"_s};
    }
    void detailMembers()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, source);
        QFETCH(QStringList, members);
        for (const QString &entry : before)
            *LookupTest::member(LookupRecord, entry.section(u'=', 0, 0)) = entry.section(u'=', 1);
        ParseNdlDetail(answer(source), LookupRecord);
        QCOMPARE(LookupTest::members(LookupRecord), members);
    }

    void isbnLookupFillsNewBookRow()
    {
        Fixture fx;
        fx.openDatabases();
        // With length 12 the stored ISBN is the thirteen-digit form without its check digit,
        // 978410109205.
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().ndlBase = server.base();
        LookupTest::serve(server, kSearch, u"ndl_isbn_one.xml"_s, kHost);
        LookupTest::serve(server, kDetail, u"ndl_detail.xml"_s, kHost);
        newBookRow();

        // A hyphenated ten-digit ISBN is passed in. The search asks for its thirteen-digit form,
        // 9784101092058.
        DM->NDLN(u"4-10-109205-X"_s, QString(), u"Book"_s);

        // The search comes first, then the detail of the first hit's record.
        QCOMPARE(requestTargets(server),
                 (QStringList{u"/api/opensearch?isbn=9784101092058"_s, detailTarget(kFirstId)}));
        QVERIFY(fx.dialogs.texts().isEmpty());
        // Reopening reads back what was posted to the database, not the dataset's buffer.
        DM->BOOK->close();
        DM->BOOK->open();
        // Values traced from NDC 913.6: NDC_ID 910 (first two digits and 0), yobi1_ID 9 (first
        // digit), biko 9136 (digits without the dot), and seikyu is "913-" plus the first kana of
        // the author reading plus "-". Readings become half-width katakana, key2 is cut shorter
        // than the record's reading, kakaku keeps only its digits, and URL stays NULL.
        QCOMPARE(LookupTest::values(DM->BOOK, {u"syomei1"_s, u"syomei2"_s, u"syomei3"_s, u"cyosya1"_s, u"cyosya2"_s,
                                               u"cyosya3"_s, u"key1"_s, u"key2"_s, u"syuppansya"_s,
                                               u"syuppannen"_s, u"ookisa"_s, u"pageSuu"_s, u"kakaku"_s,
                                               u"NDC_ID"_s, u"yobi1_ID"_s, u"seikyu"_s, u"biko"_s, u"ISBN"_s,
                                               u"kenmei1"_s, u"URL"_s}),
                 (QStringList{u"syomei1=新潮文庫"_s, u"syomei2=銀河鉄道の夜"_s, u"syomei3=宮沢賢治童話集 2"_s,
                              u"cyosya1=宮沢賢治 著"_s, u"cyosya2=天沢退二郎 編"_s, u"cyosya3=NULL"_s,
                              u"key1=ｷﾞﾝｶﾞ ﾃﾂﾄﾞｳ ﾉ ﾖﾙ"_s, u"key2=ﾐﾔｻﾞﾜ  ｹﾝｼﾞ  1896-1933 ｱﾏｻﾞﾜ  "_s,
                              u"syuppansya=新潮社"_s, u"syuppannen=1989.6"_s, u"ookisa=19"_s, u"pageSuu=254p "_s,
                              u"kakaku=1650"_s, u"NDC_ID=910"_s, u"yobi1_ID=9"_s, u"seikyu=913-ミ-"_s,
                              u"biko=9136"_s, u"ISBN=978410109205"_s, u"kenmei1=表題作ほか全六編の童話を収める。"_s,
                              u"URL=NULL"_s}));
        // The kept answer text is empty once the look-up has finished.
        QVERIFY(NDLAnswer.isEmpty());

        // The answers are kept in the per-user download folder, not in the program folder.
        QVERIFY(QFile::exists(Paths::downloadFolder() + u"$$NDLA"_s));
        QVERIFY(QFile::exists(Paths::downloadFolder() + u"$$NDL2B"_s));
        QVERIFY(!QFile::exists(fx.progDir + u"$$NDLA"_s));
    }

    void isbnLookupWithTwoHitsTakesTheFirst()
    {
        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().ndlBase = server.base();
        LookupTest::serve(server, kSearch, u"ndl_isbn_two.xml"_s, kHost);
        LookupTest::serve(server, kDetail, u"ndl_detail_plain.xml"_s, kHost);
        LookupTest::createBookTables();
        // Book2 stores its ISBN in ISBN2, so it checks that the look-up writes to the table it is
        // told to use.
        DM->FDConnectionMain.exec(u"INSERT INTO Book2 (BOOK2_ID) VALUES (5)"_s);
        DM->Book2->open();

        // Twelve digits are given, and the check digit is added for the request: 9784062638838.
        DM->NDLN(u"978406263883"_s, QString(), u"Book2"_s);

        QCOMPARE(requestTargets(server), (QStringList{u"/api/opensearch?isbn=9784062638838"_s,
                                                      detailTarget(u"R100000002-I000003000001"_s)}));
        DM->Book2->close();
        DM->Book2->open();
        QCOMPARE(LookupTest::values(DM->Book2, {u"syomei1"_s, u"syomei2"_s, u"cyosya1"_s, u"cyosya2"_s, u"key2"_s,
                                                u"syuppannen"_s, u"ookisa"_s, u"pageSuu"_s, u"kakaku"_s,
                                                u"NDC_ID"_s, u"yobi1"_s, u"seikyu"_s, u"ISBN2"_s}),
                 // Nothing of the second hit (its series title and price) comes into the row.
                 (QStringList{u"syomei1=NULL"_s, u"syomei2=冒険の島"_s, u"cyosya1=山田太郎 作"_s,
                              u"cyosya2=NULL"_s, u"key2=ｱｵｿﾞﾗ ｼｮﾎﾞｳ   "_s, u"syuppannen=2001"_s, u"ookisa=21"_s,
                              u"pageSuu=190p"_s, u"kakaku=NULL"_s, u"NDC_ID=910"_s, u"yobi1=9"_s,
                              u"seikyu=913-ア-"_s, u"ISBN2=978406263883"_s}));
    }

    void isbnItem_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("item"); // the title of the chosen item, "<whole>" for the answer
        // The two templates differ only in the record prefix of the link. %1 is filled by arg(),
        // and %2 is left for the host.
        const QString other = u"<item><dc:title>%1</dc:title><link>%2/books/R100000136-I%1</link></item>"_s;
        const QString own = u"<item><dc:title>%1</dc:title><link>%2/books/R100000002-I%1</link></item>"_s;
        // The first item whose link carries the library's own record prefix is chosen, wherever it
        // stands.
        QTest::newRow("own record last") << other.arg(u"1"_s) + other.arg(u"2"_s) + own.arg(u"3"_s) << u"3"_s;
        QTest::newRow("two own records: the first") << other.arg(u"1"_s) + own.arg(u"2"_s) + own.arg(u"3"_s)
                                                    << u"2"_s;
        QTest::newRow("no own record: the first item") << other.arg(u"1"_s) + other.arg(u"2"_s) << u"1"_s;
        // The own prefix counts only in the link. An rdfs:seeAlso with it does not make an item
        // preferred, so the first item is taken.
        QTest::newRow("own id elsewhere than the link")
            << u"<item><dc:title>1</dc:title><link>%1/books/R100000136-I1</link>"
               "<rdfs:seeAlso rdf:resource=\"%1/books/R100000002-I9\"/></item>"_s
            + other.arg(u"2"_s)
            << u"1"_s;
        // With no item at all, the whole answer comes back.
        QTest::newRow("no item") << u"<rss><channel></channel></rss>"_s << u"<whole>"_s;
    }
    void isbnItem()
    {
        QFETCH(QString, answer);
        QFETCH(QString, item);
        // The items' links begin with kHost, which matches the base set here.
        endpoints().ndlBase = kHost;
        // Fills the host placeholders: %2 in the templates, and %1 in the raw row, which arg()
        // never touched.
        answer = answer.replace(u"%1"_s, kHost).replace(u"%2"_s, kHost);
        const QString chosen = NdlIsbnItem(answer);
        if (item == u"<whole>"_s) {
            QCOMPARE(chosen, answer);
        } else {
            // The chosen text is the inside of one item, without its item tag.
            QVERIFY(!chosen.contains(u"<item>"_s));
            // A copy is needed because ExtractTagText cuts its argument and chosen is const.
            QString w = chosen;
            QCOMPARE(ExtractTagText(w, u"<dc:title>"_s), item);
        }
    }

    // Answers laid out as the service sends them. No detail record is served, so the row holds
    // what the chosen item gave; the request shows which record the detail was asked for.
    void isbnLookupRealAnswers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("detailId");
        QTest::addColumn<QStringList>("row");

        // Four items are served and the library's own record is the last, so the detail request
        // names it.
        QTest::newRow("library's record last of four")
            << u"ndl_isbn_catalogues.xml"_s << kHost << u"9784101010014"_s << u"R100000002-I000004158236"_s
            << QStringList{u"syomei1=新潮文庫"_s, u"syomei2=吾輩は猫である"_s, u"syomei3=NULL"_s,
                           u"cyosya1=夏目, 漱石, 1867-1916"_s, u"cyosya2=NULL"_s, u"cyosya3=NULL"_s,
                           u"cyosya4=NULL"_s, u"key2=ﾅﾂﾒ, ｿｳｾｷ, 1867-1916   "_s, u"syuppannen=2003.6"_s,
                           u"ookisa=16"_s, u"pageSuu=610p "_s, u"kakaku=790"_s, u"NDC_ID=910"_s, u"yobi1_ID=9"_s,
                           u"seikyu=913-ナ-"_s, u"biko=9136"_s, u"ISBN=9784101010014"_s};
        // NDC 007.63 traces to NDC_ID "000" stored as 0, yobi1_ID 0, biko 00763 and seikyu 007-マ-.
        QTest::newRow("NDC10 007.63")
            << u"ndl_isbn_ndc10.xml"_s << kHost << u"9784048930659"_s << u"R100000002-I028987654"_s
            << QStringList{u"syomei2=Clean Architecture"_s, u"syomei3=達人に学ぶソフトウェアの構造と設計"_s,
                           u"cyosya1=Martin, Robert C."_s, u"cyosya2=角, 征典"_s, u"cyosya3=高木, 正弘"_s,
                           u"cyosya4=NULL"_s, u"syuppansya=KADOKAWA"_s, u"syuppannen=2018.7"_s,
                           u"kakaku=2800"_s, u"NDC_ID=0"_s, u"yobi1_ID=0"_s, u"seikyu=007-マ-"_s,
                           u"biko=00763"_s, u"ISBN=9784048930659"_s};
        // A score: its title holds an ampersand, its extent only the size, and it has no reading.
        QTest::newRow("score without reading")
            << u"ndl_isbn_score.xml"_s << kHost << u"9784285148572"_s << u"R100000002-I032571234"_s
            << QStringList{u"syomei2=アニメ&ヒーローソング大全集"_s, u"syomei3=NULL"_s, u"cyosya1=NULL"_s,
                           u"key1=ｱﾆﾒ ｱﾝﾄﾞ ﾋｰﾛｰ ｿﾝｸﾞ ﾀﾞｲｾﾞﾝｼｭｳ"_s, u"syuppansya=ドレミ楽譜出版社"_s,
                           u"syuppannen=2023.3"_s, u"ookisa=31"_s, u"pageSuu=NULL"_s, u"kakaku=3800"_s,
                           u"NDC_ID=760"_s, u"yobi1_ID=7"_s, u"seikyu=767--"_s, u"biko=7678"_s,
                           u"ISBN=9784285148572"_s};
        // A price in dollars leaves kakaku NULL. With no reading, seikyu has nothing between its
        // dashes.
        QTest::newRow("foreign book priced in dollars")
            << u"ndl_isbn_foreign.xml"_s << kHost << u"9780593310342"_s << u"R100000002-I031987654"_s
            << QStringList{u"syomei2=The very hungry caterpillar & friends"_s, u"cyosya1=Carle, Eric"_s,
                           u"syuppansya=Penguin Young Readers"_s, u"ookisa=23"_s, u"pageSuu=1 v. "_s,
                           u"kakaku=NULL"_s, u"NDC_ID=930"_s, u"seikyu=933--"_s, u"ISBN=9780593310342"_s};
        // The answer was recorded from another host, and the record id keeps its "-00" suffix in
        // the detail request.
        QTest::newRow("older host, year with attributes")
            << u"ndl_isbn_oldhost.xml"_s << u"https://iss.ndl.go.jp"_s << u"9784834024173"_s
            << u"R100000002-I000010312345-00"_s
            << QStringList{u"syomei2=ぐりとぐらのおきゃくさま"_s, u"cyosya1=なかがわりえこ 作"_s,
                           u"cyosya2=やまわきゆりこ 絵"_s, u"syuppansya=福音館書店"_s, u"syuppannen=2009"_s,
                           u"ookisa=20"_s, u"pageSuu=27p "_s, u"kakaku=900"_s, u"NDC_ID=720"_s,
                           u"yobi1_ID=7"_s, u"seikyu=726-ナ-"_s, u"ISBN=9784834024173"_s};
    }
    void isbnLookupRealAnswers()
    {
        QFETCH(QString, source);
        QFETCH(QString, host);
        QFETCH(QString, isbn);
        QFETCH(QString, detailId);
        QFETCH(QStringList, row);

        Fixture fx;
        fx.openDatabases();
        // With length 13 the stored ISBN keeps its check digit.
        ISBNLength = 13;
        HttpServer server;
        endpoints().ndlBase = server.base();
        LookupTest::serve(server, kSearch, source, host);
        newBookRow();

        DM->NDLN(isbn, QString(), u"Book"_s);

        // The detail is still requested though no detail answer is routed.
        QCOMPARE(requestTargets(server), (QStringList{u"/api/opensearch?isbn="_s + isbn, detailTarget(detailId)}));
        QVERIFY(fx.dialogs.texts().isEmpty());
        DM->BOOK->close();
        DM->BOOK->open();
        // The columns to read are taken from the names in the expected row itself.
        QCOMPARE(LookupTest::values(DM->BOOK, LookupTest::columns(row)), row);
    }

    void isbnLookupFailures_data()
    {
        // An empty search or detail column means that path is not routed, so that request gets no
        // recorded answer.
        QTest::addColumn<QString>("search");  // answer file; empty: the request fails
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("silent");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("written");

        // A failed search request gives the message with the "A." prefix, a search with no hit
        // gives it without the prefix, and a hit without a title gives noTitle.
        const QString a = u"A.国会図書館からの引当が出来ませんでした。"_s;
        const QString none = u"国会図書館からの引当が出来ませんでした。"_s;
        const QString noTitle = u"図書の引当が出来ませんでした。"_s;
        const QString one = u"ndl_isbn_one.xml"_s;
        const QString detail = u"ndl_detail.xml"_s;
        // Only one request is made because no detail is asked for when the search gives nothing.
        QTest::newRow("search fails") << QString() << detail << 0 << QStringList{a} << 1 << false;
        QTest::newRow("search fails, bulk pass") << QString() << detail << 1 << QStringList() << 1 << false;
        QTest::newRow("no hit") << u"ndl_isbn_none.xml"_s << detail << 0 << QStringList{none} << 1 << false;
        QTest::newRow("no hit, bulk pass") << u"ndl_isbn_none.xml"_s << detail << 1 << QStringList() << 1 << false;
        // Without a detail answer the hit's members alone are written, and no message is shown.
        QTest::newRow("detail fails: the hit alone") << one << QString() << 0 << QStringList() << 2 << true;
        // The message about the missing title is shown, yet the row is still written.
        QTest::newRow("hit without title") << u"ndl_isbn_series_only.xml"_s << detail << 0 << QStringList{noTitle}
                                           << 2 << true;
        QTest::newRow("hit without title, bulk pass")
            << u"ndl_isbn_series_only.xml"_s << detail << 1 << QStringList() << 2 << true;
    }
    void isbnLookupFailures()
    {
        QFETCH(QString, search);
        QFETCH(QString, detail);
        QFETCH(int, silent);
        QFETCH(QStringList, messages);
        QFETCH(int, requests);
        QFETCH(bool, written);

        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().ndlBase = server.base();
        if (!search.isEmpty())
            LookupTest::serve(server, kSearch, search, kHost);
        if (!detail.isEmpty())
            LookupTest::serve(server, kDetail, detail, kHost);
        newBookRow();
        // Set after the fixture and row setup, just before the look-up.
        LookupSilentFlg = silent;

        DM->NDLN(u"9784101092058"_s, QString(), u"Book"_s);

        QCOMPARE(fx.dialogs.texts(), messages);
        QCOMPARE(server.requests.size(), requests);
        DM->BOOK->close();
        DM->BOOK->open();
        // A written row holds the twelve-digit ISBN, while an unwritten one keeps the placeholder.
        QCOMPARE(DM->BOOK->value(u"ISBN"_s).toString(), written ? u"978410109205"_s : u"111"_s);
        if (!written)
            QVERIFY(DM->BOOK->value(u"syuppansya"_s).isNull());
    }

    void answerTextsAreEncodedIntoRequests()
    {
        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().ndlBase = server.base();
        // An inline answer whose link carries characters that are special in a query, so the
        // record id taken from it must be encoded.
        server.route(kSearch, QString(u"<item><dc:title>題</dc:title><link>"_s + server.base()
                                      + u"/books/R1&verb=ListRecords x</link></item>"_s)
                                  .toUtf8());
        newBookRow();

        // An ISBN that is not digits is passed on as given, percent-encoded in the search request.
        DM->NDLN(u"abc&x=1"_s, QString(), u"Book"_s);

        QCOMPARE(requestTargets(server), (QStringList{u"/api/opensearch?isbn=abc%26x%3D1"_s,
                                                      detailTarget(u"R1%26verb%3DListRecords%20x"_s)}));
    }

    void titleSearch_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("publisher");
        QTest::addColumn<QString>("target");
        // Only a search by title alone adds cnt=100. Each term is added with a leading '&', so the
        // query begins "?&".
        QTest::newRow("title only: 100 hits") << u"銀河"_s << QString() << QString()
                                              << u"/api/opensearch?&title=%E9%8A%80%E6%B2%B3&cnt=100"_s;
        // Terms are percent-encoded as UTF-8, and the blank in the author name becomes %20.
        QTest::newRow("title and author") << u"銀河"_s << u"宮沢 賢治"_s << QString()
                                          << u"/api/opensearch?&title=%E9%8A%80%E6%B2%B3"
                                             "&creator=%E5%AE%AE%E6%B2%A2%20%E8%B3%A2%E6%B2%BB"_s;
        // A '&' inside a term is encoded as %26, so it cannot start another parameter.
        QTest::newRow("publisher only") << QString() << QString() << u"新潮社&x"_s
                                        << u"/api/opensearch?&publisher=%E6%96%B0%E6%BD%AE%E7%A4%BE%26x"_s;
    }
    void titleSearch()
    {
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(QString, publisher);
        QFETCH(QString, target);

        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().ndlBase = server.base();
        LookupTest::serve(server, kSearch, u"ndl_title_hits.xml"_s, kHost);

        DM->NDLN2(title, author, publisher);

        QCOMPARE(requestTargets(server), QStringList{target});
        // The search leaves NDLTB closed; the test opens it to read the hits.
        QVERIFY(!DM->NDLTB->isActive());
        QVERIFY(fx.dialogs.texts().isEmpty());
        DM->NDLTB->open();
        QStringList rows;
        for (DM->NDLTB->first(); !DM->NDLTB->eof(); DM->NDLTB->next()) {
            // Every row keeps its hit's own text in memo.
            QVERIFY(DM->NDLTB->value(u"memo"_s).toString().contains(u"<dc:title>"_s));
            rows << LookupTest::values(DM->NDLTB, {u"syomei"_s, u"URL"_s, u"cyosya"_s, u"publisher"_s, u"ISBN"_s,
                                                   u"token"_s, u"publicDate"_s, u"ksno"_s})
                        .join(u'|');
        }
        DM->NDLTB->close();
        // URL holds just the record id, and the ISBN keeps the hyphens the answer gave. token,
        // publicDate and ksno are not filled by this search.
        QCOMPARE(rows, (QStringList{
                           u"syomei=銀河鉄道の夜|URL=R100000002-I000002014556|cyosya=宮沢, 賢治, 1896-1933|"
                           "publisher=新潮社|ISBN=978-4-10-109205-8|token=NULL|publicDate=NULL|ksno=NULL"_s,
                           u"syomei=銀河のはなし|URL=R100000002-I000004000002|cyosya=NULL|publisher=星の社|"
                           "ISBN=NULL|token=NULL|publicDate=NULL|ksno=NULL"_s}));
        // The hit without a title ended the listing.
        QVERIFY(NDLItemText.contains(u"題名のない記録"_s));
    }

    void titleSearchResolvesReferences()
    {
        Fixture fx;
        fx.openDatabases();
        HttpServer server;
        endpoints().ndlBase = server.base();
        LookupTest::serve(server, kSearch, u"ndl_title_entities.xml"_s, kHost);

        DM->NDLN2(u"アニメ"_s, QString(), QString());

        DM->NDLTB->open();
        // The answer yields exactly one row.
        QCOMPARE(DM->NDLTB->recordCount(), 1);
        // Entity references are resolved in every field read from the hit.
        QCOMPARE(LookupTest::values(DM->NDLTB, {u"syomei"_s, u"URL"_s, u"cyosya"_s, u"publisher"_s, u"ISBN"_s}),
                 (QStringList{u"syomei=アニメ&ヒーローソング大全集"_s, u"URL=R100000002-I032571234"_s,
                              u"cyosya=Tom & Jerry"_s, u"publisher=ドレミ&楽譜出版社"_s,
                              u"ISBN=978-4-285-14857-2"_s}));
        // The hit's own text stays as the service wrote it: the pick reads it again.
        QVERIFY(DM->NDLTB->value(u"memo"_s).toString().contains(u"<dc:title>アニメ&amp;ヒーローソング大全集</dc:title>"_s));
        DM->NDLTB->close();
    }

    void titleSearchFailure_data()
    {
        QTest::addColumn<int>("silent");
        QTest::addColumn<QStringList>("messages");
        // With no route the search request gets no recorded answer, and the interactive mode shows
        // the message.
        QTest::newRow("interactive") << 0 << QStringList{u"国会図書館からの引当が出来ませんでした。"_s};
        QTest::newRow("bulk pass") << 1 << QStringList();
    }
    void titleSearchFailure()
    {
        QFETCH(int, silent);
        QFETCH(QStringList, messages);
        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().ndlBase = server.base();
        // A row from an earlier search is placed in wk to show that the table is emptied.
        DM->FDConnectionHM.exec(u"INSERT INTO wk (syomei) VALUES ('前の検索')"_s);
        LookupSilentFlg = silent;

        DM->NDLN2(u"銀河"_s, QString(), QString());

        QCOMPARE(fx.dialogs.texts(), messages);
        // wk is empty after the search, even though the request failed.
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT count(*) FROM wk"_s).toInt(), 0);
        // wk has a memo column afterwards.
        QVERIFY(DM->FDConnectionHM.columnExists(u"wk"_s, u"memo"_s));
    }
};

// TestNdl.moc is included below because the class declares Q_OBJECT in this .cpp, so its moc
// output must be compiled with this file.
LBX_TEST(TestNdl);
#include "TestNdl.moc"
