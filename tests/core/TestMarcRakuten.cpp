// School MARC service and Rakuten Books look-ups against recorded answers on a local server.
#include "Fixture.h"
#include "HttpServer.h"
#include "LookupSupport.h"
#include "TestRunner.h"

#include "core/CompactJson.h"
#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The password holds '&' and '=' so that kAccount can check how the form body encodes it. "p&ss=w"
// must arrive as "p%26ss%3Dw", and the space in "user a" as "%20". marcFailures also checks that
// no shown message contains this password.
const QString kPassword = u"p&ss=w"_s;
const QString kAccount = u"id=user%20a&pw=p%26ss%3Dw"_s;
// The leading space belongs to the expected text. With the caption prefix from shownTexts it gives
// "情報: " followed by a second space before the message.
const QString kConnection = u" ウエブサイトへの接続が出来ませんので処理を中断します。"_s;
const QString kMarcNotFound = u"日書連マークからの引当は出来ませんでした。"_s;
// Used both to register the route on the local server and as the start of the expected request
// target, so the two cannot drift apart.
const QString kRakutenPath = u"/services/api/BooksBook/Search/20170404"_s;

// A missing data file ends the whole run through qFatal rather than failing one test, so a wrong
// file name shows up at once.
QByteArray dataFile(const QString &name)
{
    QFile f(Fixture::testData(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test data file %s", qPrintable(name));
    return f.readAll();
}

// Serves a data file, or the text itself when it names none, or nothing when empty (404).
void answer(HttpServer &server, const QString &path, const QString &source)
{
    // An empty source registers no route, so the server answers that path with 404. The failure
    // rows use this to stand for a service that cannot be reached.
    if (source.isEmpty())
        return;
    // The suffix decides the body: a name ending in ".json" is read from the test data, and any
    // other text is sent as it stands, e.g. "<html>Service Unavailable</html>". The status is
    // always 200 and the type is always JSON, so the code under test has to tell non-JSON answers
    // apart by their body, not by the header.
    server.route(path, source.endsWith(u".json"_s) ? dataFile(source) : source.toUtf8(), 200,
                 "application/json; charset=utf-8");
}

// The MARC service on the local server, with the library's account set.
void marcService(HttpServer &server, const QString &search, const QString &record)
{
    // init saved endpoints() and cleanup puts it back, so pointing the MARC base at the local
    // server lasts only for this test.
    endpoints().marcBase = server.base();
    answer(server, u"/search/"_s, search);
    answer(server, u"/book/"_s, record);
    // A space in the user id and '&' and '=' in the password make kAccount show that each value is
    // percent-encoded.
    MarcUserID = u"user a"_s;
    MarcPassword = kPassword;
}

// Creates the book tables and inserts one row with id 1 and ISBN '111' into Book, or into Book2
// for any other name. The failure tests look for '111' to prove the row was left as it was.
void bookRow(const QString &table)
{
    LookupTest::createBookTables();
    if (table == u"Book"_s) {
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, ISBN) VALUES (1, '111')"_s);
        DM->BOOK->open();
    } else {
        DM->FDConnectionMain.exec(u"INSERT INTO Book2 (BOOK2_ID, ISBN2) VALUES (1, '111')"_s);
        DM->Book2->open();
    }
}

// Closing and reopening the data set makes it read again what the look-up wrote, instead of its
// earlier buffer.
QStringList rowValues(const QString &table, const QStringList &columns)
{
    DataSet *ds = table == u"Book"_s ? DM->BOOK : DM->Book2;
    ds->close();
    ds->open();
    return LookupTest::values(ds, columns);
}

// A dialog with a caption appears as "caption: text". For example, caption "情報" with kConnection
// gives the `info` string built in marcFailures_data.
QStringList shownTexts(const ScriptedDialogs &d)
{
    QStringList out;
    for (const auto &s : d.shown)
        out << (s.caption.isEmpty() ? s.text : s.caption + u": "_s + s.text);
    return out;
}

} // namespace

class TestMarcRakuten : public QObject
{
    Q_OBJECT
    Endpoints m_old;

private slots:
    // Saves the endpoints for cleanup. It also empties LookupRecord and the silent flag, so no
    // test starts with the members or the bulk mode of the one before it.
    void init()
    {
        m_old = endpoints();
        LookupRecord = {};
        LookupSilentFlg = 0;
    }
    void cleanup() { endpoints() = m_old; }

    void compactJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("compact"); // "<none>" when not JSON
        // Members stay in source order ("b" before "a", not sorted) and only whitespace is
        // removed. A number keeps its written form: "-1.5e3" is not reformatted.
        QTest::newRow("members keep their order") << u"{ \"b\" : 1, \"a\" : [true, null, -1.5e3], \"A\":{} }"_s
                                                  << u"{\"b\":1,\"a\":[true,null,-1.5e3],\"A\":{}}"_s;
        QTest::newRow("escapes") << u"{\"s\":\"\\u3042\\/\\\"\\\\\\n\\u0009\\u00e9\"}"_s
                                 << u"{\"s\":\"あ/\\\"\\\\\\n\\té\"}"_s;
        // A leading byte-order mark is dropped before parsing.
        QTest::newRow("byte-order mark") << u"\uFEFF[\"x\"]"_s << u"[\"x\"]"_s;
        // Anything but exactly one complete JSON value gives no result: HTML, empty text, text
        // after the value, a missing value or an unterminated string.
        QTest::newRow("html") << u"<html>Service Unavailable</html>"_s << u"<none>"_s;
        QTest::newRow("empty") << QString() << u"<none>"_s;
        QTest::newRow("text after the value") << u"{\"a\":1} x"_s << u"<none>"_s;
        QTest::newRow("missing value") << u"{\"a\":}"_s << u"<none>"_s;
        QTest::newRow("unterminated string") << u"{\"a\":\"x}"_s << u"<none>"_s;
    }
    void compactJson()
    {
        QFETCH(QString, text);
        QFETCH(QString, compact);
        QCOMPARE(CompactJson(text).value_or(u"<none>"_s), compact);
    }

    void marcLookup()
    {
        Fixture fx;
        fx.openDatabases();
        // The 12-character ISBN below is sent with its check digit, 9784101092058, while the Book
        // row keeps the 12 characters as typed (ISBN=978410109205 in the expected row).
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        marcService(server, u"marc_search.json"_s, u"marc_record.json"_s);
        bookRow(u"Book"_s);
        // Members of an earlier look-up are not carried over.
        LookupRecord.URL = u"https://example.org/earlier"_s;
        LookupRecord.cyosya3 = u"前の本の著者"_s;

        DM->NewMarc(u"978410109205"_s, QString(), u"Book"_s, QString());

        // A successful look-up makes exactly two requests: the search, then the record fetch.
        QCOMPARE(server.requests.size(), 2);
        const auto &search = server.requests.at(0);
        QCOMPARE(search.method, QByteArray("POST"));
        QCOMPARE(search.path, u"/search/"_s);
        // The account parameters come first, then the ISBN as sent.
        QCOMPARE(QString::fromLatin1(search.body), kAccount + u"&isbn=9784101092058"_s);
        QCOMPARE(search.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(search.headers.value("accept"),
                 QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
        QCOMPARE(search.headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        // The token stands before the record number in the answer; a sorted reader would lose it.
        QCOMPARE(server.requests.at(1).path, u"/book/"_s);
        // The ksno and token come from the search answer. In the token, the space is sent as %20
        // and the slash as %2F.
        QCOMPARE(QString::fromLatin1(server.requests.at(1).body),
                 kAccount + u"&ksno=K0012345&token=tkA%201%2Fx"_s);

        QVERIFY(fx.dialogs.shown.isEmpty());
        // Only members filled from the record, plus the ISBN, are present. The URL and cyosya3
        // left from the earlier look-up are gone, so the record was emptied first. Here key1 and
        // key2 are full-width katakana.
        QCOMPARE(LookupTest::members(LookupRecord),
                 (QStringList{u"syomei1=新潮文庫"_s, u"syomei2=銀河鉄道の夜"_s, u"syomei3=宮沢賢治童話集"_s,
                              u"volume=2"_s, u"cyosya1=宮沢賢治"_s, u"cyosya2=天沢退二郎"_s,
                              u"key1=ギンガテツドウノヨル"_s, u"key2=ミヤザワ ケンジ"_s, u"syuppansya=新潮社"_s,
                              u"syuppannen=1989.6"_s, u"ookisa=19cm"_s, u"pageSuu=254p"_s, u"kakaku=1650"_s,
                              u"NDC=9136"_s, u"ISBN=9784101092058"_s, u"kenmei1=童話"_s}));
        // The row stores key1 and key2 in half-width katakana, and cyosya3 and URL stay NULL. The
        // derived fields line up with the record: NDC 9136 gives NDC_ID 910 and yobi1_ID 9, and
        // seikyu "913-ミ-2" joins the first three NDC digits, the first kana of key2 and volume 2.
        QCOMPARE(rowValues(u"Book"_s, {u"syomei2"_s, u"cyosya2"_s, u"cyosya3"_s, u"key1"_s, u"key2"_s,
                                       u"kakaku"_s, u"NDC_ID"_s, u"yobi1_ID"_s, u"seikyu"_s, u"ISBN"_s, u"URL"_s}),
                 (QStringList{u"syomei2=銀河鉄道の夜"_s, u"cyosya2=天沢退二郎"_s, u"cyosya3=NULL"_s,
                              u"key1=ｷﾞﾝｶﾞﾃﾂﾄﾞｳﾉﾖﾙ"_s, u"key2=ﾐﾔｻﾞﾜ ｹﾝｼﾞ"_s, u"kakaku=1650"_s,
                              u"NDC_ID=910"_s, u"yobi1_ID=9"_s, u"seikyu=913-ミ-2"_s, u"ISBN=978410109205"_s,
                              u"URL=NULL"_s}));
    }

    void marcIsbnSent_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("sent");
        // Only an ISBN of exactly 12 characters gains a check digit. A 13-character one, or a
        // hyphenated one of any other length, goes out as typed, hyphens included.
        QTest::newRow("12 characters get their check digit") << u"978406263883"_s << u"9784062638838"_s;
        QTest::newRow("13 characters unchanged") << u"9784101092058"_s << u"9784101092058"_s;
        QTest::newRow("hyphens kept") << u"978-4-10-109205-8"_s << u"978-4-10-109205-8"_s;
    }
    void marcIsbnSent()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, sent);
        Fixture fx;
        HttpServer server;
        // An error answer and no record route end the look-up after the search, so only the first
        // request's body is checked.
        marcService(server, u"marc_error.json"_s, QString());

        DM->NewMarc(isbn, QString(), u"Book"_s, QString());

        QCOMPARE(QString::fromLatin1(server.requests.at(0).body), kAccount + u"&isbn="_s + sent);
    }

    // Writes into Book2 from a record whose fields come in another order. A fifth author is joined
    // onto cyosya4 with "/" ("著者四/著者五").
    void marcCutOrderAndAuthors()
    {
        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        marcService(server, u"marc_search.json"_s, u"marc_record_reordered.json"_s);
        bookRow(u"Book2"_s);

        DM->NewMarc(u"9784101092058"_s, QString(), u"Book2"_s, QString());

        QCOMPARE(rowValues(u"Book2"_s, {u"syomei1"_s, u"syomei2"_s, u"cyosya1"_s, u"cyosya3"_s, u"cyosya4"_s,
                                        u"syuppansya"_s, u"kakaku"_s, u"kenmei1"_s, u"NDC_ID"_s, u"yobi1"_s,
                                        u"seikyu"_s}),
                 (QStringList{u"syomei1=叢書"_s, u"syomei2=題"_s, u"cyosya1=著者一"_s, u"cyosya3=著者三"_s,
                              u"cyosya4=著者四/著者五"_s, u"syuppansya=出版社"_s, u"kakaku=1200"_s,
                              u"kenmei1=NULL"_s, u"NDC_ID=490"_s, u"yobi1=4"_s, u"seikyu=49--"_s}));
    }

    void marcEscapesInValues_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("members");
        // Escaped quotes stay as plain quotes inside the stored title. TG251A fills syomei2 and
        // TG270B fills syuppansya.
        QTest::newRow("escaped quotes in the title")
            << u"{\"record\":{\"TG251A\":\"\\\"坊っちゃん\\\"の世界\",\"TG270B\":\"新潮社\"}}"_s
            << QStringList{u"syomei2=\"坊っちゃん\"の世界"_s, u"syuppansya=新潮社"_s};
        QTest::newRow("backslash, tab and unicode escape")
            << u"{\"record\":{\"TG251A\":\"題\\\\\\t\\u3042\",\"TG377A\":\"a\\/b\"}}"_s
            << QStringList{u"syomei2=題\\\tあ"_s, u"kenmei1=a/b"_s};
    }
    void marcEscapesInValues()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, members);
        Fixture fx;
        fx.openDatabases();
        HttpServer server;
        marcService(server, u"marc_search.json"_s, record);
        bookRow(u"Book"_s);

        DM->NewMarc(u"9784101092058"_s, QString(), u"Book"_s, QString());

        QVERIFY(fx.dialogs.shown.isEmpty());
        // A successful look-up also sets ISBN to the number searched. Both lists are sorted so the
        // check does not depend on member order.
        members << u"ISBN=9784101092058"_s;
        std::sort(members.begin(), members.end());
        QStringList got = LookupTest::members(LookupRecord);
        std::sort(got.begin(), got.end());
        QCOMPARE(got, members);
    }

    // "requests" is 1 when the look-up stops at the search and 2 when the search succeeds but the
    // record fails. Search-stage failures show the connection message under the "情報" caption. An
    // error member shows the service's own text. Record-stage failures show kMarcNotFound. A
    // silent value of 1 shows no dialog at all.
    void marcFailures_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("silent");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("requests");

        const QString info = u"情報: "_s + kConnection;
        QTest::newRow("search fails") << QString() << u"marc_record.json"_s << 0 << QStringList{info} << 1;
        QTest::newRow("search fails, bulk pass") << QString() << u"marc_record.json"_s << 1 << QStringList() << 1;
        QTest::newRow("search answer not JSON") << u"<html>Service Unavailable</html>"_s << u"marc_record.json"_s
                                                << 0 << QStringList{info} << 1;
        QTest::newRow("error member") << u"marc_error.json"_s << u"marc_record.json"_s << 0
                                      << QStringList{u"認証に失敗しました。"_s} << 1;
        QTest::newRow("error member, bulk pass") << u"marc_error.json"_s << u"marc_record.json"_s << 1
                                                 << QStringList() << 1;
        // An answer that is valid JSON but has an empty record counts as "not found", the same as
        // a failed fetch.
        QTest::newRow("record without title") << u"marc_search.json"_s << u"{\"status\":\"0\",\"record\":{}}"_s
                                              << 0 << QStringList{kMarcNotFound} << 2;
        QTest::newRow("record without title, bulk pass")
            << u"marc_search.json"_s << u"{\"status\":\"0\",\"record\":{}}"_s << 1 << QStringList() << 2;
        QTest::newRow("record fails") << u"marc_search.json"_s << QString() << 0 << QStringList{kMarcNotFound} << 2;
        // A truncated record cannot be parsed and is reported as not found.
        QTest::newRow("record not JSON") << u"marc_search.json"_s << u"{\"TG251A\":\"題\""_s << 0
                                         << QStringList{kMarcNotFound} << 2;
    }
    void marcFailures()
    {
        QFETCH(QString, search);
        QFETCH(QString, record);
        QFETCH(int, silent);
        QFETCH(QStringList, messages);
        QFETCH(int, requests);

        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        marcService(server, search, record);
        bookRow(u"Book"_s);
        LookupSilentFlg = silent;

        DM->NewMarc(u"9784101092058"_s, QString(), u"Book"_s, QString());

        QCOMPARE(shownTexts(fx.dialogs), messages);
        // A message may quote the request or answer. Whatever it shows, the password must not
        // appear in it.
        for (const QString &m : shownTexts(fx.dialogs))
            QVERIFY(!m.contains(kPassword));
        QCOMPARE(server.requests.size(), requests);
        // Every failure leaves the row as bookRow made it: no title, ISBN '111'.
        QCOMPARE(rowValues(u"Book"_s, {u"syomei2"_s, u"ISBN"_s}), (QStringList{u"syomei2=NULL"_s, u"ISBN=111"_s}));
    }

    // "members" is the whole LookupRecord in order. "row" lists only the Book columns to check;
    // LookupTest::columns takes the names from those same strings.
    void rakutenLookup_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("row");
        // Each author's reading goes into key2, joined with "/", and each of the three names fills
        // its own cyosya column.
        QTest::newRow("reading before the names")
            << u"rakuten_reading_first.json"_s
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"syomei3=宮沢賢治童話集"_s, u"cyosya1=宮沢 賢治"_s,
                           u"cyosya2=天沢 退二郎"_s, u"cyosya3=小林 敏也"_s,
                           u"key2=ミヤザワ ケンジ/アマザワ タイジロウ/コバヤシ トシヤ"_s, u"syuppansya=新潮社"_s,
                           u"syuppannen=1989年06月"_s, u"kakaku=1650"_s,
                           u"URL=https://books.rakuten.co.jp/rb/1234567/"_s, u"ISBN=9784101092058"_s,
                           u"kenmei1=ジョバンニ  カムパネルラ  銀河の旅。"_s}
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"cyosya3=小林 敏也"_s, u"kakaku=1650"_s,
                           u"URL=https://books.rakuten.co.jp/rb/1234567/"_s, u"ISBN=9784101092058"_s};
        // The item address in this answer is not kept: URL is missing from the members and NULL in
        // the row.
        QTest::newRow("reading after the name, lower-case price key, script address")
            << u"rakuten_service_order.json"_s
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"cyosya1=宮沢 賢治"_s, u"key2=ミヤザワ ケンジ"_s,
                           u"syuppansya=新潮社"_s, u"syuppannen=1989年06月"_s, u"kakaku=1650"_s,
                           u"ISBN=9784101092058"_s, u"kenmei1=表題作ほか全六編。"_s}
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"cyosya1=宮沢 賢治"_s, u"kakaku=1650"_s, u"URL=NULL"_s,
                           u"ISBN=9784101092058"_s};
        // With one author, cyosya2 stays NULL. key2 is full-width in LookupRecord and half-width
        // in the row.
        QTest::newRow("compact, commas in the caption")
            << u"rakuten_compact.json"_s
            << QStringList{u"syomei2=こころ"_s, u"cyosya1=夏目 漱石"_s, u"key2=ナツメ ソウセキ"_s,
                           u"syuppansya=新潮社"_s, u"syuppannen=2004年03月"_s, u"kakaku=506"_s,
                           u"URL=https://books.rakuten.co.jp/rb/1580163/"_s, u"ISBN=9784101092058"_s,
                           u"kenmei1=先生の遺書  両親と私。親友を裏切って恋人を得たが、罪の意識に苦しむ先生。"_s}
            << QStringList{u"syomei2=こころ"_s, u"cyosya1=夏目 漱石"_s, u"cyosya2=NULL"_s, u"key2=ﾅﾂﾒ ｿｳｾｷ"_s,
                           u"kakaku=506"_s, u"URL=https://books.rakuten.co.jp/rb/1580163/"_s,
                           u"kenmei1=先生の遺書  両親と私。親友を裏切って恋人を得たが、罪の意識に苦しむ先生。"_s};
        // A third author "他" still fills cyosya3, and cyosya4 stays NULL. key2 holds only two
        // readings.
        QTest::newRow("indented, three authors")
            << u"rakuten_indented.json"_s
            << QStringList{u"syomei2=はらぺこあおむし"_s, u"syomei3=改訂"_s, u"cyosya1=エリック・カール"_s,
                           u"cyosya2=もり ひさし"_s, u"cyosya3=他"_s, u"key2=カール エリック/モリ ヒサシ"_s,
                           u"syuppansya=偕成社"_s, u"syuppannen=1997年"_s, u"kakaku=1320"_s,
                           u"URL=https://books.rakuten.co.jp/rb/204858/"_s, u"ISBN=9784101092058"_s,
                           u"kenmei1=あおむしは食べて食べて大きくなった。"_s}
            << QStringList{u"syomei2=はらぺこあおむし"_s, u"syomei3=改訂"_s, u"cyosya1=エリック・カール"_s,
                           u"cyosya2=もり ひさし"_s, u"cyosya3=他"_s, u"cyosya4=NULL"_s, u"syuppansya=偕成社"_s,
                           u"kakaku=1320"_s};
        // The escaped quote and backslash in the caption reach kenmei1 decoded.
        QTest::newRow("escaped quote in the caption")
            << u"rakuten_escaped_quote.json"_s
            << QStringList{u"syomei2=長嶋茂雄 最後の日"_s, u"cyosya1=鷲田 康"_s, u"key2=ワシダ ヤスシ"_s,
                           u"syuppansya=文藝春秋"_s, u"syuppannen=2015年05月15日頃"_s, u"kakaku=1870"_s,
                           u"URL=https://books.rakuten.co.jp/rb/13200000/"_s, u"ISBN=9784101092058"_s,
                           u"kenmei1=\"ミスター\"と呼ばれた男の\\最後の一日。"_s}
            << QStringList{u"cyosya1=鷲田 康"_s, u"kakaku=1870"_s,
                           u"kenmei1=\"ミスター\"と呼ばれた男の\\最後の一日。"_s};
    }
    void rakutenLookup()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, members);
        QFETCH(QStringList, row);

        Fixture fx;
        fx.openDatabases();
        // bookRow runs with length 12, and the look-up then runs with ISBNLength 13. The stored
        // ISBN is the 13-digit form.
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().rakutenBase = server.base();
        answer(server, kRakutenPath, source);
        bookRow(u"Book"_s);
        ISBNLength = 13;
        // No expected member list holds cyosya4, so this value from an earlier look-up must be
        // cleared.
        LookupRecord.cyosya4 = u"前の本の著者"_s;

        // The hyphenated ten-character ISBN "4-10-109205-X" is sent as 9784101092058: the hyphens
        // go, 978 goes in front, and the check digit becomes 8.
        DM->rakuten(u"4-10-109205-X"_s, u"Book"_s);

        QCOMPARE(server.requests.size(), 1);
        // The whole target is compared as one string, so the parameter order format, isbn,
        // booksGenreId, applicationId is part of the contract.
        QCOMPARE(server.requests.at(0).target,
                 kRakutenPath + u"?format=json&isbn=9784101092058&booksGenreId=001&applicationId=5926138417265913842"_s);
        QVERIFY(fx.dialogs.shown.isEmpty());
        QCOMPARE(LookupTest::members(LookupRecord), members);
        QCOMPARE(rowValues(u"Book"_s, LookupTest::columns(row)), row);
        // The answer is also written as "$$RAKU" in the download folder.
        QVERIFY(QFile::exists(Paths::downloadFolder() + u"$$RAKU"_s));
    }

    // The message prefix tells the stages apart: "A." when the download fails (404 here), "B."
    // when an answer arrives but is an error or not JSON. A bulk pass shows nothing.
    void rakutenFailures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("silent");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("download fails") << QString() << 0 << QStringList{u"A.楽天からの引当が出来ませんでした。"_s};
        QTest::newRow("download fails, bulk pass") << QString() << 1 << QStringList();
        QTest::newRow("error answer") << u"rakuten_error.json"_s << 0
                                      << QStringList{u"B.楽天からの引当が出来ませんでした。"_s};
        QTest::newRow("error answer, bulk pass") << u"rakuten_error.json"_s << 1 << QStringList();
        QTest::newRow("not JSON") << u"<html>503</html>"_s << 0 << QStringList{u"B.楽天からの引当が出来ませんでした。"_s};
    }
    void rakutenFailures()
    {
        QFETCH(QString, source);
        QFETCH(int, silent);
        QFETCH(QStringList, messages);
        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        HttpServer server;
        endpoints().rakutenBase = server.base();
        answer(server, kRakutenPath, source);
        bookRow(u"Book"_s);
        LookupSilentFlg = silent;

        DM->rakuten(u"9784101092058"_s, u"Book"_s);

        QCOMPARE(fx.dialogs.texts(), messages);
        QCOMPARE(rowValues(u"Book"_s, {u"syomei2"_s, u"ISBN"_s}), (QStringList{u"syomei2=NULL"_s, u"ISBN=111"_s}));
    }

    // No route is registered, so the server answers 404, and silent mode keeps the failure message
    // away. The ISBN is sent as typed, with '&' encoded as %26 so it cannot start another
    // parameter. The application id comes from endpoints(), here "123".
    void rakutenIsbnIsEncoded()
    {
        Fixture fx;
        HttpServer server;
        endpoints().rakutenBase = server.base();
        endpoints().rakutenAppId = u"123"_s;
        LookupSilentFlg = 1;
        DM->rakuten(u"abc&x"_s, u"Book"_s);
        QCOMPARE(server.requests.at(0).target,
                 kRakutenPath + u"?format=json&isbn=abc%26x&booksGenreId=001&applicationId=123"_s);
    }
};

LBX_TEST(TestMarcRakuten);
#include "TestMarcRakuten.moc"
