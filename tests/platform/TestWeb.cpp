// Blocking web requests against the local test server, and the code pages of files.
#include "HttpServer.h"
#include "TestRunner.h"

#include "platform/Http.h"
#include "platform/Text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Exercises Http's blocking calls against HttpServer, which records every request it receives, and
// Text's detection, decoding and checking of file encodings.
class TestWeb : public QObject
{
    Q_OBJECT
private slots:
    void getToFileWritesOnlyCompleteAnswers()
    {
        HttpServer server;
        // The route is registered under the percent-encoded target. The request matches only if
        // the query's あ is sent as its UTF-8 bytes, percent-escaped.
        server.route(u"/ok?isbn=978%E3%81%82"_s, "<a>本</a>");
        QTemporaryDir dir;
        const QString file = dir.filePath(u"answer"_s);

        QUrl url(server.base() + u"/ok"_s);
        url.setQuery(u"isbn=978あ"_s);
        QVERIFY(Http::getToFile(url, file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), u"<a>本</a>"_s);
        QCOMPARE(server.requests.size(), 1);
        // The recorded target confirms the encoding the route relied on, and the count confirms
        // that exactly one request was made.
        QCOMPARE(server.requests.at(0).target, u"/ok?isbn=978%E3%81%82"_s);

        QString error;
        // A path with no route fails. The test then expects that no file was created under the
        // given name and that an error text was filled in.
        QVERIFY(!Http::getToFile(QUrl(server.base() + u"/missing"_s), dir.filePath(u"other"_s), 5000, &error));
        QVERIFY(!QFile::exists(dir.filePath(u"other"_s)));
        QVERIFY(!error.isEmpty());
    }

    void stalledServerTimesOut()
    {
        HttpServer server;
        server.setHang(true);
        QElapsedTimer t;
        t.start();
        // The third argument is the time-out in milliseconds: 500 here, checked against the
        // elapsed time below.
        Http::Reply r = Http::get(QUrl(server.base() + u"/slow"_s), {}, 500);
        // The server never answers: only the time-out ends the request, and not before its time.
        QVERIFY(t.elapsed() >= 450); // a coarse timer may fire a little early
        QVERIFY(!r.ok);
        // Status 0 means no HTTP status line ever arrived, unlike an error status from a server
        // that answered.
        QCOMPARE(r.status, 0);
        QVERIFY(!r.error.isEmpty());
        // The hanging server saw the request exactly once, so a time-out does not lead to a second
        // attempt.
        QCOMPARE(server.requests.size(), 1);
    }

    void postSendsTheBody()
    {
        HttpServer server;
        server.route(u"/search"_s, "{\"errmsg\":\"\"}", 200, "application/json");
        Http::Reply r = Http::post(QUrl(server.base() + u"/search"_s), "a=1&b=%E3%81%82",
                                   "application/x-www-form-urlencoded", {{"User-Agent", "test"}});
        QVERIFY(r.ok);
        QCOMPARE(r.body, QByteArray("{\"errmsg\":\"\"}"));
        QCOMPARE(server.requests.at(0).method, QByteArray("POST"));
        QCOMPARE(server.requests.at(0).body, QByteArray("a=1&b=%E3%81%82"));
        // The recorded header is looked up by its lowercase name, though it was sent as
        // "User-Agent".
        QCOMPARE(server.requests.at(0).headers.value("user-agent"), QByteArray("test"));
    }

    // Only http and https addresses with a host count as web addresses. A file path, a script
    // scheme or an empty host do not.
    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << u"http://example.org/x"_s << true;
        QTest::newRow("https") << u"https://example.org/x"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("no host") << u"http:///x"_s << false;
    }
    void onlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(Http::isWebUrl(QUrl(url)), web);
        // For the refused schemes, get must also return a reply that is not ok.
        if (!web)
            QVERIFY(!Http::get(QUrl(url)).ok);
    }

    // The same text appears in four byte forms: kanji, half-width katakana with a separate voiced
    // mark, ～ and ①. The rows are reused by piecewiseDecoding.
    void codePages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        const QString text = u"図書,ｶﾞ,～,①"_s;
        // UTF-16LE is built by hand: the FF FE mark, then each UTF-16 unit low byte first. Every
        // character here is in the BMP, so each is one unit.
        QByteArray utf16le("\xFF\xFE");
        for (QChar c : text) {
            utf16le.append(char(c.unicode() & 0xFF));
            utf16le.append(char(c.unicode() >> 8));
        }
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF" + text.toUtf8()) << int(Text::Encoding::Utf8Bom);
        QTest::newRow("utf-16 le") << utf16le << int(Text::Encoding::Utf16LE);
        // With no mark, UTF-8 must be recognised from the bytes alone.
        QTest::newRow("utf-8 without bom") << text.toUtf8() << int(Text::Encoding::Utf8);
        QTest::newRow("cp932") << Text::encodeCp932(text) << int(Text::Encoding::Cp932);
    }
    void codePages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(int(Text::detect(bytes)), encoding);
        QCOMPARE(Text::decode(bytes), u"図書,ｶﾞ,～,①"_s);
    }

    // A file read in pieces decodes as the whole would, wherever a piece ends.
    void piecewiseDecoding_data() { codePages_data(); }
    void piecewiseDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        // Mark is the byte-order mark's length: 3 for UTF-8, 2 for UTF-16LE and 0 otherwise. The
        // Decoder is handed only the bytes after it.
        const qsizetype mark = encoding == int(Text::Encoding::Utf8Bom) ? 3 : encoding == int(Text::Encoding::Utf16LE) ? 2 : 0;
        // Every cut from just after the mark to the end is tried, including an empty first or last
        // piece. Cuts fall inside multi-byte sequences, such as a 3-byte UTF-8 kanji split after 1
        // or 2 bytes or a UTF-16 unit split between its two bytes.
        for (qsizetype cut = mark; cut <= bytes.size(); ++cut) {
            Text::Decoder d{Text::Encoding(encoding)};
            QString out = d.decode(bytes.constData() + mark, cut - mark, false);
            // The first piece is decoded with final false, so a split sequence must be held back.
            // The last is decoded with final true, so anything held must be finished.
            out += d.decode(bytes.constData() + cut, bytes.size() - cut, true);
            QCOMPARE(out, u"図書,ｶﾞ,～,①"_s);
            if (encoding == int(Text::Encoding::Utf8)) {
                // EncodingCheck, too, must accept plain UTF-8 fed in two pieces, whatever the cut,
                // and still name UTF-8 as the encoding.
                Text::EncodingCheck check;
                check.feed(bytes.constData(), cut);
                check.feed(bytes.constData() + cut, bytes.size() - cut);
                QVERIFY(check.verdict().clean());
                QCOMPARE(int(check.verdict().encoding), encoding);
            }
        }
    }

    // Strict UTF-8 validity: overlong forms, surrogate code points, values past U+10FFFF and a
    // sequence cut short at the end are all invalid. So are the CP932 bytes.
    void utf8Check_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("Book,1,\"a\"\r\n") << true;
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << true;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("cut at the end") << QByteArray("abc\xE3\x81") << false;
        QTest::newRow("CP932 kanji") << QByteArray("\x90\x7D\x8F\x91") << false;
        QTest::newRow("CP932 half-width kana") << QByteArray("\xB6\xDE") << false;
    }
    void utf8Check()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        // Behind a byte-order mark the bytes can only be UTF-8.
        const QByteArray marked = QByteArray("\xEF\xBB\xBF") + bytes;
        Text::EncodingCheck check;
        check.feed(marked.constData(), marked.size());
        QCOMPARE(check.verdict().clean(), valid);
    }

    // A file's encoding is decided over the whole of it; bytes not clean in it are refused,
    // naming their lines, instead of being read in another encoding or replaced.
    void encodingDecision_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");    // as decoded
        QTest::addColumn<QString>("refusal"); // or the message that refuses it
        QString titles = u"\"図書番号\",\"書名\",\"著者\"\r\n"_s;
        for (int i = 1; i <= 12000; ++i)
            titles += u"%1,\"吾輩は猫である　第%1巻\",\"夏目漱石\"\r\n"_s.arg(i);
        QTest::newRow("a spreadsheet's CP932 export") << Text::encodeCp932(titles) << int(Text::Encoding::Cp932) << titles
                                                      << QString();
        QByteArray late = titles.toUtf8();
        late.insert(late.indexOf(u"第11990巻"_s.toUtf8()), '\xFF');
        QTest::newRow("UTF-8 with one bad byte late in it")
            << late << int(Text::Encoding::Utf8) << QString()
            << u"ファイルに UTF-8 の文字として読めないところがあります。\r\nファイルの行：11991"_s;
        const QString kana = u"ID,HKN\r\n1,ﾎｰﾑｽ\r\n2,ﾃｽ\r\n"_s; // also valid UTF-8: ΰѽ, ý
        // These bytes would also pass as UTF-8, yet the expected decision is CP932.
        QTest::newRow("CP932 half-width katakana only") << Text::encodeCp932(kana) << int(Text::Encoding::Cp932) << kana
                                                       << QString();
        const QString kanji = u"ID,HKN\r\n1,図書\r\n"_s; // also valid CP932: kanji and half-width katakana
        // The reverse case: the bytes would also pass as CP932, yet UTF-8 is expected.
        QTest::newRow("UTF-8 kanji CP932 could read") << kanji.toUtf8() << int(Text::Encoding::Utf8) << kanji << QString();
        QByteArray pair = Text::encodeCp932(u"ID,HKN\r\n1,図書室\r\n2,書庫\r\n3,閲覧室\r\n"_s);
        pair.replace(Text::encodeCp932(u"庫"_s), "\x8C"); // a lead byte before the closing line break
        QTest::newRow("CP932 with a broken byte pair")
            << pair << int(Text::Encoding::Cp932) << QString()
            << u"ファイルに シフトJIS の文字として読めないところがあります。\r\nファイルの行：3"_s;
        QByteArray marked = QByteArray("\xEF\xBB\xBF") + u"ID,HKN\n1,猫\n2,犬\n"_s.toUtf8();
        marked.replace("\xE7\x8A\xAC", "\xE7\x8A"); // 犬 without its last byte
        QTest::newRow("UTF-8 with a byte-order mark and a bad byte")
            << marked << int(Text::Encoding::Utf8Bom) << QString()
            << u"ファイルに UTF-8 の文字として読めないところがあります。\r\nファイルの行：3"_s;
    }
    void encodingDecision()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        // Detection returns an encoding even for refused bytes. Only decode throws Text::Error,
        // whose message must match exactly, and refused output leaves decoded empty.
        QCOMPARE(int(Text::detect(bytes)), encoding);
        QString decoded, refused;
        try {
            decoded = Text::decode(bytes);
        } catch (const Text::Error &e) {
            refused = e.message();
        }
        QCOMPARE(refused, refusal);
        QCOMPARE(decoded, text);
    }

    void cp932Bytes()
    {
        // Shift_JIS bytes as a Windows PC writes them.
        QCOMPARE(Text::encodeCp932(u"図書"_s), QByteArray("\x90\x7D\x8F\x91"));
        QCOMPARE(Text::decodeCp932(QByteArray("\x83\x4B")), u"ガ"_s);
        // 😀 has no CP932 form, and its surrogate pair becomes a single "?" while the neighbouring
        // characters are kept.
        QCOMPARE(Text::encodeCp932(u"a😀b"_s), QByteArray("a?b"));
    }
};

LBX_TEST(TestWeb);
#include "TestWeb.moc"
