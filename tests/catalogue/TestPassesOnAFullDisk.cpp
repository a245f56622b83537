// The catalogue's passes that go on past a book the table refuses stop at a failure of the file
// itself, also when SQLite keeps their transaction open. With a trigger on Book every write has
// a statement journal of its own: a full disk then undoes only the statement that met it, and a
// pass that went on would commit the books written before it.
#include "CatalogueRows.h"
#include "DiskRoom.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_BookCsvLoad.h"
#include "catalogue/U_BookMARCLoad.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Check.h"
#include "catalogue/U_FBOOK_Tools.h"
#include "core/U_DM.h"
#include "platform/Clock.h"

#include <QScopeGuard>
#include <QTest>
#include <optional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace CatalogueRows;

namespace {

const QDate kToday(2025, 5, 20);
constexpr int kBooks = 60; // each pass writes every one of them; the disk fills after about twenty

int logged() { return DM->FDConnectionMain.scalar(u"SELECT count(*) FROM BookLog"_s).toInt(); }

// Books 1 to kBooks, not checked, each title ending in the first half of a surrogate pair (as a
// title cut by an old program is stored).
void addBooks()
{
    Db::Connection &c = DM->FDConnectionMain;
    Db::Transaction tr(c);
    for (int id = 1; id <= kBooks; ++id)
        c.exec(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei2, kashidashiF, yoyakuF, kintaiF, heikaF, tenkenF, haikiF)"
               " VALUES (?, '2024-04-01', ?, 0, 0, 0, 0, 0, 0)"_s,
               {id, QString(u"本%1"_s.arg(id) + QChar(0xD842))});
    tr.commit();
}

// Every book written leaves a row of about a kilobyte in a log of its own.
void logEveryWrite()
{
    Db::Connection &c = DM->FDConnectionMain;
    c.exec(u"CREATE TABLE BookLog (BOOK_ID INTEGER, pad BLOB)"_s);
    c.exec(u"CREATE TRIGGER BookAdded AFTER INSERT ON Book BEGIN"
           " INSERT INTO BookLog VALUES (NEW.BOOK_ID, zeroblob(1000)); END"_s);
    c.exec(u"CREATE TRIGGER BookChanged AFTER UPDATE ON Book BEGIN"
           " INSERT INTO BookLog VALUES (NEW.BOOK_ID, zeroblob(1000)); END"_s);
}

// A pass of the catalogue over kBooks books, called as its screen calls it.
struct Pass
{
    QString name;
    Fixture &fx;
    std::unique_ptr<TFBOOK> form; // the stock check is a page of the book form
    QString scanFile;
    QStringList marc;

    Pass(const QString &n, Fixture &f) : name(n), fx(f)
    {
        if (name == u"stock check"_s) {
            QVariantList numbers;
            for (int id = 1; id <= kBooks; ++id)
                numbers << id;
            scanFile = writeScan(fx, numbers);
            form = std::make_unique<TFBOOK>();
            form->show();
        } else if (name == u"MARC load"_s) {
            for (int id = kBooks + 1; id <= 2 * kBooks; ++id)
                marc << marcLine(29, {{2, QString::number(id)}}); // 日書連MARC: the book number alone
        } else if (name == u"CSV layouts"_s) {
            Db::Connection &hm = DM->FDConnectionHM;
            TBookCSVLoad::CreateWorkTable(hm, TBookCSVLoad::Fukuinkan);
            Db::Transaction tr(hm);
            for (int i = 1; i <= kBooks; ++i)
                hm.exec(u"INSERT INTO WTBL (ID, A00) VALUES (?, ?)"_s,
                        {QString::number(4834000000LL + i * 10), u"福音館の本%1"_s.arg(i)});
            tr.commit();
        }
    }
    ~Pass()
    {
        if (form)
            form->accept();
    }

    // The failure the pass ended with, if any.
    std::optional<Db::Error> run()
    {
        try {
            Db::Connection &main = DM->FDConnectionMain;
            if (name == u"stock check"_s) {
                const auto closeScan = qScopeGuard([] { DM->FDConnection1.close(); });
                form->findChild<TFBOOK_Check *>()->LoadScan(scanFile);
            } else if (name == u"text clean-up"_s) {
                TFBOOK_Tools::CleanBrokenTexts(main);
            } else if (name == u"MARC load"_s) {
                MarcText::Settings s;
                s.today = kToday;
                MarcText::Import(main, marc, s, nullptr);
            } else {
                TBookCSVLoad::WorkToBook(TBookCSVLoad::Fukuinkan, DM->FDConnectionHM, main);
            }
        } catch (const Db::Error &e) {
            return e;
        }
        return std::nullopt;
    }
};

} // namespace

class TestPassesOnAFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void fullDiskEndsThePass_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::newRow("蔵書点検の読込") << u"stock check"_s;
        QTest::newRow("文字の修復") << u"text clean-up"_s;
        QTest::newRow("MARCデータの読込み") << u"MARC load"_s;
        QTest::newRow("CSVレイアウトの読込") << u"CSV layouts"_s;
    }

    void fullDiskEndsThePass()
    {
        QFETCH(QString, pass);
        Fixture fx;
        Clock::set(QDateTime(kToday, QTime(10, 0)));
        const auto clock = qScopeGuard([] { Clock::set({}); });
        fx.openDatabases();
        addBooks();
        logEveryWrite();
        Pass p(pass, fx);
        Db::Connection &c = DM->FDConnectionMain;
        const QStringList before = allBooks(c);
        {
            DiskRoom disk(c, 5);
            const std::optional<Db::Error> failed = p.run();
            QVERIFY(!c.inTransaction());
            QCOMPARE(allBooks(c), before);
            QCOMPARE(logged(), 0);
            QVERIFY2(failed, "the pass ended as if every book had been written");
            QCOMPARE(failed->code() & 0xff, SQLITE_FULL);
            QVERIFY2(Db::userMessage(*failed).contains(u"ディスクの空き容量が足りないため、書き込めませんでした。不要なファイルを削除して空きを作ってから、もう一度実行してください。"_s),
                     qPrintable(Db::userMessage(*failed)));

            // With room again the same pass writes every book: the disk was all that stopped it.
            disk.room();
            QCOMPARE(p.run().has_value(), false);
            QCOMPARE(logged(), kBooks);
        }
    }
};

LBX_TEST(TestPassesOnAFullDisk);
#include "TestPassesOnAFullDisk.moc"
