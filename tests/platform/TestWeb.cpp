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

class TestWeb : public QObject
{
    Q_OBJECT
private slots:
    void getToFileWritesOnlyCompleteAnswers()
    {
        HttpServer server;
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
        QCOMPARE(server.requests.at(0).target, u"/ok?isbn=978%E3%81%82"_s);

        QString error;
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
        Http::Reply r = Http::get(QUrl(server.base() + u"/slow"_s), {}, 500);
        QVERIFY(!r.ok);
        QVERIFY(t.elapsed() < 5000);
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
        QCOMPARE(server.requests.at(0).headers.value("user-agent"), QByteArray("test"));
    }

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
        if (!web)
            QVERIFY(!Http::get(QUrl(url)).ok);
    }

    void codePages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        const QString text = u"図書,ｶﾞ,～,①"_s;
        QByteArray utf16le("\xFF\xFE");
        for (QChar c : text) {
            utf16le.append(char(c.unicode() & 0xFF));
            utf16le.append(char(c.unicode() >> 8));
        }
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF" + text.toUtf8()) << int(Text::Encoding::Utf8Bom);
        QTest::newRow("utf-16 le") << utf16le << int(Text::Encoding::Utf16LE);
        QTest::newRow("cp932") << Text::encodeCp932(text) << int(Text::Encoding::Cp932);
    }
    void codePages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(int(Text::detect(bytes)), encoding);
        QCOMPARE(Text::decode(bytes), u"図書,ｶﾞ,～,①"_s);
    }

    void cp932Bytes()
    {
        // Shift_JIS bytes as a Windows PC writes them.
        QCOMPARE(Text::encodeCp932(u"図書"_s), QByteArray("\x90\x7D\x8F\x91"));
        QCOMPARE(Text::decodeCp932(QByteArray("\x83\x4B")), u"ガ"_s);
        QCOMPARE(Text::encodeCp932(u"a😀b"_s), QByteArray("a?b"));
    }
};

LBX_TEST(TestWeb);
#include "TestWeb.moc"
