// Files written for other programs: the CP932 CSV (characters CP932 holds under another code
// point, rows it cannot write named), and the PDF and spreadsheet exports, which replace a file
// of the same name only once they are complete.
#include "Fixture.h"
#include "TestRunner.h"

#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Progress.h"
#include "platform/Report.h"
#include "platform/Spreadsheet.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares like an empty
// one instead of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Cancels a pass at its first step.
struct CancelAtOnce : Progress
{
    void start(int, const QString &) override {}
    void step(int) override { ++steps; }
    // wasCanceled stays false until step has been called once, so a check made before any step
    // lets the pass begin, and the first check after a step ends it.
    bool wasCanceled() const override { return steps > 0; }
    void finish() override {}
    int steps = 0;
};

QStringList folderEntries(const QString &folder)
{
    // Hidden entries are listed too, so a temporary file left beside the target would show up even
    // if hidden; "." and ".." are dropped so a folder holding only the target lists just that one
    // name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestExports : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a text, the CP932 bytes it must become, and how many characters were written
    // as "?".
    void cp932Encoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("unwritable");
        // The codes of the CP932 table: ～ 8160, － 817C, ∥ 8161, ― 815C, ￠ 8191, ￡ 8192, ￢ 81CA.
        QTest::newRow("wave dash and minus") << u"〜−"_s << QByteArray("\x81\x60\x81\x7C") << 0;
        QTest::newRow("their full-width forms") << u"～－"_s << QByteArray("\x81\x60\x81\x7C") << 0;
        QTest::newRow("double bar, em dash") << u"‖—"_s << QByteArray("\x81\x61\x81\x5C") << 0;
        QTest::newRow("cent, pound, not") << u"¢£¬"_s << QByteArray("\x81\x91\x81\x92\x81\xCA") << 0;
        QTest::newRow("NEC extension") << u"①"_s << QByteArray("\x87\x40") << 0;
        // The first character is two UTF-16 units but still yields a single "?", and the heart
        // yields a second one, so the count of 2 is per character, not per unit.
        QTest::newRow("outside CP932") << u"𠮷野家♥"_s << QByteArray("?\x96\xEC\x89\xC6?") << 2;
        QTest::newRow("plain") << u"abc 漢字ｶﾅ"_s << QByteArray("abc \x8A\xBF\x8E\x9A\xB6\xC5") << 0;
    }
    void cp932Encoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(int, unwritable);
        // Starts at -1 so the row fails if encodeCp932 never stores a count.
        int counted = -1;
        QCOMPARE(Text::encodeCp932(text, &counted), bytes);
        QCOMPARE(counted, unwritable);
    }

    void cp932CsvKeepsWhatItCanAndNamesTheRest()
    {
        Fixture fx;
        fx.openDatabases();
        // Emptied first so the file holds only the four rows inserted below.
        DM->FDConnectionMain.exec(u"DELETE FROM HKN"_s);
        for (const auto &[id, name] : QList<QPair<int, QString>>{
                 {1, u"〜−‖¢£¬"_s}, {2, u"第１書庫"_s}, {3, u"𠮷の棚"_s}, {4, u"♥の棚"_s}})
            DM->FDConnectionMain.exec(u"INSERT INTO HKN (HKN_ID, HKN) VALUES (?, ?)"_s, {id, name});
        const QString file = fx.root() + u"/HKN.CSV"_s;
        // The export still returns true when characters were lost; the loss is reported by the
        // warning dialog checked below.
        QVERIFY(MySQLite::TableToCsvText(*DM->HKN, file));

        // Read back as a Japanese Windows program reads it.
        const QByteArray bytes = readFile(file);
        // Row 1 decodes to the full-width forms, the ID is written bare and the text quoted, and
        // lines end in CRLF; rows 3 and 4 each lost one character to "?".
        QCOMPARE(Text::decodeCp932(bytes), u"\"ID\",\"保管場所\"\r\n1,\"～－∥￠￡￢\"\r\n2,\"第１書庫\"\r\n"
                                            "3,\"?の棚\"\r\n4,\"?の棚\"\r\n"_s);
        QCOMPARE(fx.dialogs.shown.size(), 1);
        QCOMPARE(fx.dialogs.shown.at(0).kind, Dialogs::Kind::Warning);
        QCOMPARE(fx.dialogs.texts().at(0), u"Shift_JIS（CP932）にない文字は「?」として書き出しました。\r\n"
                                           "次の行を確かめてください。\r\n4行目：3\r\n5行目：4"_s);
    }

    void cp932CsvWithoutLossSaysNothing()
    {
        Fixture fx;
        fx.openDatabases();
        DM->FDConnectionMain.exec(u"DELETE FROM HKN"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO HKN (HKN_ID, HKN) VALUES (1, '〜図書室−')"_s);
        const QString file = fx.root() + u"/HKN.CSV"_s;
        QVERIFY(MySQLite::TableToCsvText(*DM->HKN, file));
        // Wave dash and minus have CP932 codes, so they count as no loss and no warning appears.
        QVERIFY(fx.dialogs.shown.isEmpty());
        QVERIFY(Text::decodeCp932(readFile(file)).endsWith(u"1,\"～図書室－\"\r\n"_s));
    }

    void pdfReplacesOnlyWhenComplete()
    {
        Fixture fx;
        Report::ReportDocument doc;
        doc.setDetail(10, [](Report::Band &b) { b.text({0, 0, 50, 8}, u"行"_s); });
        int row = 0;
        // 200 rows of height 10 must span more than one page, so the cancel falls inside the
        // export rather than after it.
        doc.layout(Report::rowsOf(200, &row));
        QVERIFY(doc.pageCount() > 1);
        const QString file = fx.root() + u"/out/report.pdf"_s;
        QDir().mkpath(fx.root() + u"/out"_s);
        Fixture::writeFile(file, "earlier file");

        CancelAtOnce cancel;
        // A canceled export returns false and leaves the earlier file byte for byte, with no
        // second entry in the folder.
        QVERIFY(!doc.exportPdf(file, &cancel));
        QCOMPARE(readFile(file), QByteArray("earlier file"));
        QCOMPARE(folderEntries(fx.root() + u"/out"_s), QStringList{u"report.pdf"_s});

        // Without a progress object nothing cancels; the "%PDF" start shows the file was replaced,
        // and again no other entry remains.
        QVERIFY(doc.exportPdf(file));
        QVERIFY(readFile(file).startsWith("%PDF"));
        QCOMPARE(folderEntries(fx.root() + u"/out"_s), QStringList{u"report.pdf"_s});
    }

    void spreadsheetReplacesOnlyWhenComplete()
    {
        Fixture fx;
        const QString folder = fx.root() + u"/out"_s;
        QDir().mkpath(folder);
        const QString file = folder + u"/list.xlsx"_s;
        Fixture::writeFile(file, "earlier file");
        {
            Spreadsheet::Writer sheet(file);
            QVERIFY(sheet.isOpen());
            sheet.addRow({u"書名"_s});
            // Left without close (a failure on the way): the earlier file stays.
        }
        // The writer went out of scope without close, so the earlier file was not replaced and no
        // other file stayed behind.
        QCOMPARE(readFile(file), QByteArray("earlier file"));
        QCOMPARE(folderEntries(folder), QStringList{u"list.xlsx"_s});

        Spreadsheet::Writer sheet(file);
        sheet.addRow({u"書名"_s});
        // close is the step that puts the workbook in place; an xlsx file is a zip archive, hence
        // the "PK" start.
        QVERIFY(sheet.close());
        QVERIFY(readFile(file).startsWith("PK"));
        QCOMPARE(folderEntries(folder), QStringList{u"list.xlsx"_s});
    }
};

LBX_TEST(TestExports);
#include "TestExports.moc"
