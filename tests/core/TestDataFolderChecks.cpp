// What the start-up finds out about the data folder and what follows from it: a network mount
// that keeps no locks between PCs is warned of once; on a main file that can only be read, every
// command that would write says so at once, naming the file, and writes nothing.
#include "Fixture.h"
#include "OtherUser.h"
#include "ReadingPc.h"
#include "StatementCount.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"
#include "app/U_Main.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The start-up with the data folder of the fixture and no password.
void startUp(Fixture &fx, TMain &main)
{
    DM->FDConnectionMain.close();
    DM->FDConnectionHM.exec(u"UPDATE head SET PathName1 = ?, PM5 = NULL"_s, {fx.dataDir});
    DM->FDConnectionHM.close();
    main.FormShow();
    main.FormActivate();
}

// A scan into a counter field as a scanner does it; the number of writes it tried on the main
// file (a try would wait for the file, or retry).
int scanTried(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    StatementCount tried(DM->FDConnectionMain.sqliteHandle());
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    return tried.writes;
}

} // namespace

class TestDataFolderChecks : public QObject
{
    Q_OBJECT
private slots:
    void lockLessMountWarnedOnce_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("named"); // what the warning names of the mount; empty: no warning
        QTest::newRow("SMB without byte-range locks") << u"cifs"_s << u"rw,vers=3.0,cache=strict,nobrl"_s
                                                     << u"cifs、nobrl"_s;
        QTest::newRow("SMB keeping locks") << u"cifs"_s << u"rw,vers=3.0,cache=strict"_s << QString();
        QTest::newRow("NFS without the lock manager") << u"nfs"_s << u"rw,vers=3,nolock,proto=tcp"_s
                                                      << u"nfs、nolock"_s;
        QTest::newRow("NFS 4") << u"nfs4"_s << u"rw,vers=4.2,local_lock=none"_s << QString();
    }
    void lockLessMountWarnedOnce()
    {
        QFETCH(QString, type);
        QFETCH(QString, options);
        QFETCH(QString, named);
        Fixture fx;
        fx.openDatabases();
        const QString share = QFileInfo(fx.dataDir).canonicalFilePath();
        Paths::setMountTable(u"/dev/sda1 / ext4 rw,relatime 0 0\n//nas/library "_s + share + u' ' + type + u' '
                             + options + u" 0 0\n"_s);
        const auto restore = qScopeGuard([] { Paths::setMountTable({}); });

        TMain main;
        startUp(fx, main);
        QVERIFY(!main.ending());
        const QStringList warned =
            named.isEmpty()
                ? QStringList()
                : QStringList{u"データフォルダ "_s + QDir::toNativeSeparators(fx.dataDir)
                              + u" は、ファイルのロックが他のパソコンに伝わらないネットワーク共有（"_s + named
                              + u"）にあります。\n複数のパソコンから同時に使うとデータが壊れるおそれがあるため、"
                                "同時には1台のパソコンだけで使ってください。"_s};
        QCOMPARE(fx.dialogs.texts(), warned);
        // The settings closing runs the folder step again: no second warning.
        main.Head1Closed();
        QCOMPARE(fx.dialogs.texts(), warned);
        // The program goes on as usual.
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID) VALUES (1)"_s);
    }

    void readOnlyFileRefusesWritesAtOnce()
    {
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        Fixture fx;
        fx.openDatabases();
        ISBNLength = 12;
        DM->FDConnectionMain.exec(u"INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES"
                                  " ('000001', '10101', 'あおき', 1)"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei2, kashidashiF, yoyakuF, kintaiF,"
                                  " heikaF, tenkenF, haikiF) VALUES (42, '2020-04-01', 'よんじゅうに', 1, 0, 0, 0, 0, 0),"
                                  " (7, '2020-04-01', 'なな', 0, 0, 0, 0, 0, 0)"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei,"
                                  " kashiFlg) VALUES (42, '000001', '10101', '2025-05-10', '2025-05-24', '1')"_s);
        const QString file = fx.mainPath();
        DM->FDConnectionMain.close();
        OtherUser librarian(fx.root());
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        const QString readOnly = u"データファイル "_s + QDir::toNativeSeparators(file)
            + u" は読み取り専用のため、データの閲覧だけができます。\n登録・変更・貸出・返却などの書き込みはできません。"_s;

        TMain main;
        startUp(fx, main);
        QCOMPARE(fx.dialogs.texts().size(), 1); // the start-up's own word on it
        fx.dialogs.clear();

        {
            // The counter takes no scan that would lead to a lend or a return.
            TFgyoumu1 f;
            f.show();
            f.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f));
            QCOMPARE(scanTried(f.Edit3, u"000001"_s), 0);
            QCOMPARE(fx.dialogs.texts(), QStringList{readOnly});
            QVERIFY(f.Edit3->text().isEmpty());
            QVERIFY(f.Edit6->text().isEmpty());
            QCOMPARE(scanTried(f.Edit4, u"7"_s), 0);
            QCOMPARE(fx.dialogs.texts(), QStringList(2, readOnly));
            QCOMPARE(f.DBGrid1->model()->rowCount(), 0); // nothing listed to lend
            f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
            QCOMPARE(scanTried(f.Edit5, u"42"_s), 0);
            QCOMPARE(fx.dialogs.texts(), QStringList(3, readOnly));
            // Reading is still allowed: the on-loan check answers.
            scanTried(f.Edit20, u"42"_s);
            QCOMPARE(fx.dialogs.texts().size(), 4);
            QVERIFY(fx.dialogs.texts().at(3).endsWith(u"さんに貸出中です。"_s));
            f.reject();
        }
        fx.dialogs.clear();

        {
            // The book form's new record says the same and leaves the catalogue as it was.
            TFBOOK b;
            b.show();
            b.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&b));
            StatementCount tried(DM->FDConnectionMain.sqliteHandle());
            QTest::keyClick(&b, Qt::Key_F2);
            QVERIFY2(tried.writes <= 1, qPrintable(u"%1 writes tried"_s.arg(tried.writes))); // refused, not tried again
            QCOMPARE(fx.dialogs.texts(), QStringList{readOnly});
            b.reject();
        }
        QCOMPARE(otherPcReads(file, u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM Book ORDER BY BOOK_ID)"_s), u"7 42"_s);
        QCOMPARE(otherPcReads(file, u"SELECT kashiFlg FROM kashibo WHERE BOOK_ID = 42"_s), u"1"_s);
    }
};

LBX_TEST(TestDataFolderChecks);
#include "TestDataFolderChecks.moc"
