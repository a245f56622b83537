// Rich-text files beside the data, including the RTF ones an earlier Windows program left.
#include "TestRunner.h"

#include "platform/RichTextFile.h"
#include "platform/Text.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

// Checks that RTF is reduced to plain text and that RichTextFile loads the RTF files an earlier
// program left, then saves and reloads formatted text.
class TestRichTextFile : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs raw RTF bytes with the exact text expected. Control words, the font and
    // colour tables and destinations marked with \* drop out. \par and \line become a line break,
    // \tab a tab, and \{ and \} literal braces.
    void rtfText_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        // The last \par comes just before the closing brace, yet the expected text ends at "Due
        // date": a final paragraph mark adds no trailing line break.
        QTest::newRow("cp932 escapes and paragraphs")
            << QByteArray("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 "
                          "\\'96\\'be\\'92\\'a9;}}{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                          "\\viewkind4\\uc1\\pard\\lang1041\\f0\\fs20 \\'96\\'7b\\'82\\'f0\\'95\\'d4\\'82\\'b5\\'82"
                          "\\'c4\\'82\\'ad\\'82\\'be\\'82\\'b3\\'82\\'a2\\'81\\'42\\par\r\n"
                          "\\cf1\\b Due \\b0 date\\par\r\n}")
            << u"本を返してください。\nDue date"_s;
        QTest::newRow("unicode escape skips its fallback")
            << QByteArray("{\\rtf1\\uc1 A\\u26412?B\\tab C\\{x\\}}") << u"A本B\tC{x}"_s;
        QTest::newRow("ignored destinations") << QByteArray("{\\rtf1{\\*\\generator Riched20;}Hello\\line World}")
                                              << u"Hello\nWorld"_s;
    }
    void rtfText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QCOMPARE(RichTextFile::rtfToPlainText(rtf), text);
    }

    void roundTripAndOldFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"Memo1.txt"_s);
        QTextEdit edit;
        // The temporary directory is new, so the file does not exist yet and load must report
        // failure.
        QVERIFY(!RichTextFile::load(file, &edit));

        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{\\rtf1\\ansi\\ansicpg932 " + QByteArray("\\'90\\'7d\\'8f\\'91\\'8a\\'d9\\'82\\'e6\\'82\\'e8\\par}"));
        old.close();
        QVERIFY(RichTextFile::load(file, &edit));
        QCOMPARE(edit.toPlainText(), u"図書館より"_s);

        edit.setHtml(u"<p><b>督促</b>のお知らせ</p>"_s);
        RichTextFile::save(file, &edit);
        QTextEdit back;
        QVERIFY(RichTextFile::load(file, &back));
        QCOMPARE(back.toPlainText(), u"督促のお知らせ"_s);
        // Plain text alone would also match the line above. The font-weight in the reloaded HTML
        // shows that save kept the bold run.
        QVERIFY(back.toHtml().contains(u"font-weight"_s));
    }
};

LBX_TEST(TestRichTextFile);
#include "TestRichTextFile.moc"
