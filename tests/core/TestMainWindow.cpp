// The main window's menu and its commands without a screen of their own.
#include "DamagedFile.h"
#include "Fixture.h"
#include "HttpServer.h"
#include "ShellRecorder.h"
#include "TestRunner.h"

#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "app/U_Main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// The window's messages, compared word for word below.
const QString kNotYet = u"この画面はまだ利用できません。"_s;
const QString kRepairDone = u"修復作業は終了しました。"_s;
const QString kUpdateFailed = u"バージョンアップが正常に出来ませんでした。"_s;
const QString kToolFailed = u"メンテナンスツールが正常に出来ませんでした。"_s;
const QString kRemoteFailed = u"リモートメンテナンスが出来ませんでした。"_s;
// Two small scripts; only kTool matches the checksums the tests set, so kForged is a download or
// local file that must fail the check.
const QByteArray kTool = "#!/bin/sh\necho tool\n";
const QByteArray kForged = "#!/bin/sh\necho forged\n";

// Gives lower-case hex; versionUp passes it upper-cased and the updater still starts, so the
// window compares checksums without regard to case.
QString sha256(const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

// Puts the shared addresses back after each test.
struct EndpointsGuard
{
    // Copied when the guard is built, so it must be declared before a test changes endpoints();
    // the destructor assigns the whole copy back, undoing even a reset to Endpoints().
    Endpoints saved = endpoints();
    ~EndpointsGuard() { endpoints() = saved; }
};

// Counts the close events the window gets.
struct CloseSpy : QObject
{
    int closes = 0;
    // Returns false so the close event still reaches the window; it is only counted.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed open returns from this helper only; the test keeps running, already marked failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A widget showing the caption on the tab with the title; buttons first.
// tab empty: any tab.
QWidget *findCaption(TMain &main, const QString &tab, const QString &caption)
{
    // Tabs are searched in order and the first match wins; an empty tab title searches all of
    // them, and null comes back when no widget on a searched tab shows the caption.
    for (int i = 0; i < main.PageControl1->count(); ++i) {
        if (!tab.isEmpty() && main.PageControl1->tabText(i) != tab)
            continue;
        QWidget *page = main.PageControl1->widget(i);
        for (auto *b : page->findChildren<QPushButton *>())
            if (b->text() == caption)
                return b;
        for (auto *l : page->findChildren<QLabel *>())
            if (l->text() == caption)
                return l;
    }
    return nullptr;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void tabsInOrder()
    {
        Fixture fx;
        TMain main;
        QStringList tabs;
        for (int i = 0; i < main.PageControl1->count(); ++i)
            tabs << main.PageControl1->tabText(i);
        // Five tabs in this order; the window opens on the second one.
        QCOMPARE(tabs, (QStringList{u"データ入力"_s, u"運営業務"_s, u"資料作成"_s, u"補助作業"_s, u"操作説明書"_s}));
        QCOMPARE(main.PageControl1->currentIndex(), 1);
    }

    // A screen caption is expected enabled only when it is in built; every other screen caption
    // must be disabled with kNotYet as its tooltip, while commands are always enabled.
    void captions_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("available"); // false: a screen still to come, disabled with a note
        // Screens already built open from their button; the others are disabled with a note.
        // One line each, so that a screen's issue adds just its own line.
        static const QStringList built{
            u"日本十進分類"_s,
            u"書籍保管場所"_s,
            u"財　　　　源"_s,
            u"受 　入 　先"_s,
            u"図書登録・変更"_s,
            u"貸出簿ﾏｽﾀｰの編集"_s,
            u"貸出簿の削除"_s,
            u"貸出簿再調整"_s,
            u"貸出簿のチェック"_s,
            u"図書の貸出・返却"_s,
            u"図 書 台 帳"_s,
            u"ＮＤＣ別台帳"_s,
            u"保管場所別台帳"_s,
            u"財源別台帳"_s,
            u"新着図書一覧"_s,
            u"廃棄図書台帳"_s,
            u"国会図書館検索"_s,
            u"初期設定"_s,
            u"バックアップコピー"_s,
            u"利用者登録"_s,
            u"図書返却請求"_s,
            u"貸出中図書一覧"_s,
            u"貸出図書資料出力"_s,
            u"図書貸出ﾗﾝｷﾝｸﾞ"_s,
            u"登録年度別集計（冊数）"_s,
            u"登録年度別集計（金額）"_s,
            u"財源別集計(冊数)"_s,
            u"財源別集計(金額)"_s,
            u"図 書 検 索"_s,
            u"改訂6版⇒7版に変換"_s,
        };
        auto screen = [](const char *tab, const QString &caption) {
            // The row takes the caption itself as its name.
            QTest::newRow(caption.toUtf8().constData()) << QString::fromUtf8(tab) << caption << built.contains(caption);
        };
        auto command = [](const char *tab, const QString &caption) {
            QTest::newRow(caption.toUtf8().constData()) << QString::fromUtf8(tab) << caption << true;
        };
        for (const QString &c : {u"日本十進分類"_s, u"書籍保管場所"_s, u"財　　　　源"_s, u"受 　入 　先"_s, u"利用者登録"_s,
                                 u"図書登録・変更"_s, u"初期設定"_s, u"バックアップコピー"_s})
            screen("データ入力", c);
        for (const QString &c : {u"バージョンアップ"_s, u"リモートメンテナンス"_s, u"HPを開く"_s, u"最新情報"_s, u"閉じる"_s})
            command("データ入力", c);
        for (const QString &c : {u"図書の貸出・返却"_s, u"図書返却請求"_s, u"図 書 検 索"_s, u"貸出中図書一覧"_s, u"国会図書館検索"_s})
            screen("運営業務", c);
        command("運営業務", u"閉じる"_s);
        for (const QString &c : {u"図 書 台 帳"_s, u"ＮＤＣ別台帳"_s, u"保管場所別台帳"_s, u"財源別台帳"_s, u"新着図書一覧"_s,
                                 u"図書貸出ﾗﾝｷﾝｸﾞ"_s, u"登録年度別集計（冊数）"_s, u"登録年度別集計（金額）"_s,
                                 u"財源別集計(冊数)"_s, u"財源別集計(金額)"_s, u"廃棄図書台帳"_s, u"貸出図書資料出力"_s})
            screen("資料作成", c);
        for (const QString &c : {u"貸出簿ﾏｽﾀｰの編集"_s, u"貸出簿の削除"_s, u"貸出簿再調整"_s, u"貸出簿のチェック"_s,
                                 u"改訂6版⇒7版に変換"_s})
            screen("補助作業", c);
        for (const QString &c : {u"データテーブルの修復"_s, u"管理に関する説明"_s})
            command("補助作業", c);
        for (const QString &c :
             {u" 1．ソフトの概要"_s, u" 2．ソフトのダウンロードとセットアップ"_s, u" 3．ソフトの起動と初期設定事項"_s,
              u" 4．図書バーコード印刷"_s, u" 5．図書登録"_s, u" 6．利用者登録"_s, u" 7．図書の貸出・返却・貸出予約"_s,
              u" 8．未返却図書の一覧表及び督促状作成"_s, u" 9．図書検索と貸出予約"_s, u"10．図書台帳作成と各種の資料"_s,
              u"11．新年度更新処理"_s, u"12．貸出簿の管理と調整"_s, u"13．蔵書点検"_s, u"14．外部からの図書データのインポート"_s,
              u"15．ネットワークでの運用について"_s, u"16．書誌データの引当確認"_s, u"運用に関する参考事項及びトラブル対策"_s,
              u"ラベルシールの参考品番"_s, u"一括書誌データの引当て"_s,
              u"この画面の操作はインターネットに繋がっている状態で実施してください。"_s})
            command("操作説明書", c);
    }

    void screensOpenModally_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("form");
        QTest::newRow("book form") << u"図書登録・変更"_s << u"TFBOOK"_s;
        QTest::newRow("NDC classes") << u"日本十進分類"_s << u"TFNDC"_s;
        QTest::newRow("storage places") << u"書籍保管場所"_s << u"TFHKN"_s;
        QTest::newRow("fund sources") << u"財　　　　源"_s << u"TFZAIGEN"_s;
        QTest::newRow("suppliers") << u"受 　入 　先"_s << u"TFUKEIRE"_s;
        QTest::newRow("lending-record file") << u"貸出簿ﾏｽﾀｰの編集"_s << u"Tkashibo"_s;
        QTest::newRow("lending-record purge") << u"貸出簿の削除"_s << u"Tkoushin3"_s;
        QTest::newRow("lending-record readjustment") << u"貸出簿再調整"_s << u"TCyosei"_s;
        QTest::newRow("counter") << u"図書の貸出・返却"_s << u"TFgyoumu1"_s;
        QTest::newRow("book register") << u"図 書 台 帳"_s << u"TDaicyo_Prt"_s;
        QTest::newRow("register by class") << u"ＮＤＣ別台帳"_s << u"TDaicyo_NDC"_s;
        QTest::newRow("register by place") << u"保管場所別台帳"_s << u"TDaicyo_HKN"_s;
        QTest::newRow("register by fund") << u"財源別台帳"_s << u"TDaicyo_ZGN"_s;
        QTest::newRow("new books") << u"新着図書一覧"_s << u"TDaicyo_NewBooks"_s;
        QTest::newRow("discarded books") << u"廃棄図書台帳"_s << u"TDaicyo_haiki"_s;
        QTest::newRow("national-library title search") << u"国会図書館検索"_s << u"TNDL_Search"_s;
        QTest::newRow("settings") << u"初期設定"_s << u"THead1"_s;
        QTest::newRow("backup") << u"バックアップコピー"_s << u"TdataBackUpB"_s;
        QTest::newRow("conversion of the previous edition") << u"改訂6版⇒7版に変換"_s << u"TConvDBISAM"_s;
        QTest::newRow("user register") << u"利用者登録"_s << u"TFNAME"_s;
        QTest::newRow("overdue") << u"図書返却請求"_s << u"TFmihen"_s;
        QTest::newRow("books on loan") << u"貸出中図書一覧"_s << u"Tmihen2"_s;
        QTest::newRow("lending data look-up") << u"貸出図書資料出力"_s << u"TFkashidashiShiryo2"_s;
        QTest::newRow("lending ranking") << u"図書貸出ﾗﾝｷﾝｸﾞ"_s << u"Tsyukei01"_s;
        QTest::newRow("statistics by year, counts") << u"登録年度別集計（冊数）"_s << u"TSyukei04"_s;
        QTest::newRow("statistics by year, amounts") << u"登録年度別集計（金額）"_s << u"TSyukei04B"_s;
        QTest::newRow("statistics by fund, counts") << u"財源別集計(冊数)"_s << u"TSyukei05"_s;
        QTest::newRow("statistics by fund, amounts") << u"財源別集計(金額)"_s << u"TSyukei05B"_s;
        QTest::newRow("book search") << u"図 書 検 索"_s << u"TFkensaku"_s;
    }
    void screensOpenModally()
    {
        QFETCH(QString, caption);
        QFETCH(QString, form);
        Fixture fx;
        fx.openDatabases();
        TMain main;
        // Searches every tab, since each caption here appears on one tab only.
        auto *b = qobject_cast<QPushButton *>(findCaption(main, QString(), caption));
        QVERIFY(b);
        b->click();
        // A click records exactly one modal, named after the form; once the click returns no form
        // of that name is visible, so the screen ran modally and was closed before the click
        // ended.
        QCOMPARE(fx.dialogs.modalsShown, QStringList{form});
        QVERIFY(main.findChildren<QDialog *>(form).isEmpty() || !main.findChild<QDialog *>(form)->isVisible());
    }

    void captions()
    {
        QFETCH(QString, tab);
        QFETCH(QString, caption);
        QFETCH(bool, available);
        Fixture fx;
        TMain main;
        QWidget *w = findCaption(main, tab, caption);
        QVERIFY(w);
        // Disabled captions explain themselves through the tooltip.
        QCOMPARE(w->isEnabled(), available);
        if (!available)
            QCOMPARE(w->toolTip(), kNotYet);
    }

    void conversionButtonRevealed_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("Label3") << u"Label3"_s;
        QTest::newRow("Label6") << u"Label6"_s;
    }

    void conversionButtonRevealed()
    {
        QFETCH(QString, label);
        Fixture fx;
        {
            TMain main;
            auto *button = findCaption(main, u"補助作業"_s, u"改訂6版⇒7版に変換"_s);
            // The conversion button starts hidden; a single click on either label leaves it
            // hidden, a double click reveals it, and a second double click does not hide it again.
            QVERIFY(button->isHidden());
            QTest::mouseClick(main.findChild<QLabel *>(label), Qt::LeftButton);
            QVERIFY(button->isHidden());
            QTest::mouseDClick(main.findChild<QLabel *>(label), Qt::LeftButton);
            QVERIFY(!button->isHidden());
            QTest::mouseDClick(main.findChild<QLabel *>(label), Qt::LeftButton);
            QVERIFY(!button->isHidden());
        }
        TMain next;
        // A new window starts with the button hidden again, so the reveal lasts only for the
        // window that got the double click.
        QVERIFY(findCaption(next, u"補助作業"_s, u"改訂6版⇒7版に変換"_s)->isHidden());
    }

    void repairAnsweredNo()
    {
        Fixture fx;
        fx.openDatabases();
        DM->FDConnectionMain.close();
        const QByteArray before = readFile(fx.mainPath());
        TMain main;
        // Answered No, the repair stops at its question: one confirm dialog and the file unchanged
        // byte for byte.
        fx.dialogs.answerConfirm(false);
        QTest::mouseClick(findCaption(main, u"補助作業"_s, u"データテーブルの修復"_s), Qt::LeftButton);
        QCOMPARE(fx.dialogs.shown.size(), 1);
        QCOMPARE(fx.dialogs.shown.at(0).kind, Dialogs::Kind::Confirm);
        // Only the end of the question is compared.
        QVERIFY(fx.dialogs.shown.at(0).text.endsWith(u"を選んでください。　　 　　　　     "_s));
        QCOMPARE(readFile(fx.mainPath()), before);
    }

    void repairCompactsTheFile()
    {
        Fixture fx;
        fx.openDatabases();
        {
            Db::Connection c(u"fill"_s);
            c.setDatabase(fx.mainPath());
            c.exec(u"CREATE TABLE junk (t TEXT)"_s);
            Db::Transaction tx(c);
            QSqlQuery q = c.prepare(u"INSERT INTO junk VALUES (?)"_s);
            // 2000 rows of 200 characters, about 400,000 bytes, written in one transaction and
            // then deleted, leave the file full of free pages.
            for (int i = 0; i < 2000; ++i)
                Db::execPrepared(q, {QString(200, QChar(u'a' + i % 26))});
            tx.commit();
            c.exec(u"DELETE FROM junk"_s);
        }
        const qint64 before = QFileInfo(fx.mainPath()).size();
        TMain main;
        fx.dialogs.answerConfirm(true);
        main.RepairClick();
        QCOMPARE(fx.dialogs.lastText(), kRepairDone);
        // The repaired file must be under a quarter of its earlier size, pass integrity_check and
        // still hold the emptied junk table, so the repair rebuilds the file while keeping its
        // tables.
        QVERIFY2(QFileInfo(fx.mainPath()).size() < before / 4, "the free pages are gone");
        Db::Connection check(u"check"_s);
        check.setDatabase(fx.mainPath());
        QCOMPARE(check.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        QVERIFY(check.tableExists(u"junk"_s));
    }

    void repairOfALockedFile()
    {
        Fixture fx;
        fx.openDatabases();
        Db::Connection other(u"otherPc"_s);
        other.setDatabase(fx.mainPath());
        // A second connection holds the write lock on the main file while the repair runs.
        other.exec(u"BEGIN IMMEDIATE"_s);
        TMain main;
        fx.dialogs.answerConfirm(true);
        main.RepairClick(); // waits out the busy time-out
        // Released only after RepairClick returns, so the repair meets the lock the whole time.
        other.exec(u"ROLLBACK"_s);
        // The confirmation and one error; the success message must not follow, and the wait cursor
        // must be gone.
        QCOMPARE(fx.dialogs.shown.size(), 2);
        QCOMPARE(fx.dialogs.shown.at(1).kind, Dialogs::Kind::Error);
        // In our words; SQLite's only as the detail.
        QCOMPARE(fx.dialogs.shown.at(1).text,
                 u"データテーブルの修復が出来ませんでした。\n"
                 "他のパソコンがデータファイルを使用中のため、処理できませんでした。"
                 "しばらく待ってから、もう一度実行してください。"
                 "\n\n詳細: database is locked"_s);
        QVERIFY(!fx.dialogs.texts().contains(kRepairDone));
        QVERIFY(!QApplication::overrideCursor());
    }

    void repairTellsWhatTheCheckFound_data()
    {
        // What SQLite answers the rebuild of each file is in the row's name; the box follows
        // PRAGMA integrity_check (or the file's absence), whatever the answer was.
        QTest::addColumn<FileDamage>("damage");
        QTest::addColumn<int>("seed");     // of the bytes written into a page
        QTest::addColumn<int>("answer");   // SQLite's answer to the rebuild; -1: the file is gone
        QTest::addColumn<QString>("told"); // done, damaged or missing
        QTest::newRow("bytes in a page: rebuilt, still damaged") << FileDamage::PageBytes << 0 << SQLITE_OK << u"damaged"_s;
        QTest::newRow("bytes in a page: answered as a full disk") << FileDamage::PageBytes << 1 << SQLITE_FULL << u"damaged"_s;
        QTest::newRow("zeroed leaf of Book") << FileDamage::ZeroedLeaf << 0 << SQLITE_CORRUPT << u"damaged"_s;
        QTest::newRow("damaged free list: rebuilt whole") << FileDamage::FreeList << 0 << SQLITE_OK << u"done"_s;
        QTest::newRow("header cut short") << FileDamage::HeaderCut << 0 << SQLITE_CORRUPT << u"damaged"_s;
        QTest::newRow("damaged hot journal") << FileDamage::DamagedJournal << 0 << SQLITE_CORRUPT << u"damaged"_s;
        QTest::newRow("journal played back, the index wrong: rebuilt, still damaged")
            << FileDamage::JournalIndexes << 0 << SQLITE_OK << u"damaged"_s;
        QTest::newRow("schema format number of the header: a general error")
            << FileDamage::SchemaFormat << 0 << SQLITE_ERROR << u"damaged"_s;
        QTest::newRow("page size of the header") << FileDamage::PageSize << 0 << SQLITE_NOTADB << u"damaged"_s;
        // The rebuild lays every page out anew inside the bytes the header leaves usable.
        QTest::newRow("reserved bytes of the header: rebuilt whole") << FileDamage::ReservedBytes << 0 << SQLITE_OK << u"done"_s;
        QTest::newRow("payload fractions of the header") << FileDamage::PayloadFractions << 0 << SQLITE_NOTADB << u"damaged"_s;
        // The removed file has no rebuild answer, since it is gone before the repair starts.
        QTest::newRow("removed while open") << FileDamage::Removed << 0 << -1 << u"missing"_s;
    }
    void repairTellsWhatTheCheckFound()
    {
        QFETCH(FileDamage, damage);
        QFETCH(int, seed);
        QFETCH(int, answer);
        QFETCH(QString, told);
        Fixture fx;
        fx.openDatabases();
        fillForDamage(fx.mainPath());
        // In the Removed case the open connection reads the 600 Book rows, so the file is in use
        // when it is removed; every other case closes the connection before bytes are changed.
        if (damage == FileDamage::Removed)
            QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book"_s).toInt(), 600);
        else
            DM->FDConnectionMain.close();
        QString why;
        // damageFile reports why it could not damage the file, and that becomes the failure text.
        QVERIFY2(damageFile(fx.mainPath(), damage, &why, seed), qPrintable(why));
        const bool there = QFile::exists(fx.mainPath());
        if (there)
            QCOMPARE(vacuumAnswer(fx.mainPath()), answer);

        TMain main;
        fx.dialogs.answerConfirm(true);
        main.RepairClick();
        // Two boxes: the confirmation and the result.
        QCOMPARE(fx.dialogs.shown.size(), 2);
        const auto &box = fx.dialogs.shown.at(1);
        // Messages show the path with the platform's separators.
        const QString file = QDir::toNativeSeparators(fx.mainPath());
        if (told == u"done"_s) {
            QCOMPARE(box.text, kRepairDone);
            Db::Connection check(u"check"_s);
            check.setDatabase(fx.mainPath());
            QCOMPARE(check.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
            // A finished repair keeps all 600 Book rows.
            QCOMPARE(check.scalar(u"SELECT count(*) FROM Book"_s).toInt(), 600);
        } else if (told == u"damaged"_s) {
            QCOMPARE(box.kind, Dialogs::Kind::Error);
            // The fixed part of the message; SQLite's words follow it.
            const QString head = u"データファイル "_s + file + u" は壊れたままで、修復できませんでした。\n"
                                 "障害が生じる前にバックアップをしたデータファイルで復旧させてください。\n\n詳細: "_s;
            QVERIFY2(box.text.startsWith(head), qPrintable(box.text));
            // SQLite's own words, one line of them.
            const QString detail = box.text.mid(head.size());
            QVERIFY2(!detail.isEmpty() && !detail.contains(u'\n'), qPrintable(detail));
        } else {
            QCOMPARE(box.kind, Dialogs::Kind::Error);
            QCOMPARE(box.text, u"データファイル "_s + file + u" が見つからないため、修復できませんでした。\n"
                                   "使用中に削除または移動された可能性があります。"
                                   "バックアップをしたデータファイルをデータフォルダに戻してから、プログラムを起動し直してください。"_s);
        }
        // The repair makes no file where there was none.
        QCOMPARE(QFile::exists(fx.mainPath()), there);
        // The wait cursor is restored whatever the outcome.
        QVERIFY(!QApplication::overrideCursor());
    }

    void versionUp_data()
    {
        QTest::addColumn<int>("status");        // of the download
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<bool>("shellStarts");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("message");   // last message, empty for none
        QTest::addColumn<bool>("pageOpened");
        // A 404 download starts nothing and opens no page; the window stays open and kUpdateFailed
        // is the last message.
        QTest::newRow("download fails") << 404 << QByteArray() << true << false << false << kUpdateFailed << false;
        // Served bytes that do not match the checksum are not started; the download page opens
        // instead and the message names the program.
        QTest::newRow("checksum mismatch") << 200 << kForged << true << false << false
                                           << u"LBX5NUpdate が正しいプログラムであることを確認できないため、実行しませんでした。"_s
                                           << true;
        QTest::newRow("checked and started") << 200 << kTool << true << true << true << QString() << false;
        // started means a start was attempted: with shellStarts false the launch fails, the window
        // stays open, kUpdateFailed is shown and the checked file remains.
        QTest::newRow("start fails") << 200 << kTool << false << true << false << kUpdateFailed << false;
    }

    void versionUp()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, served);
        QFETCH(bool, shellStarts);
        QFETCH(bool, started);
        QFETCH(bool, closed);
        QFETCH(QString, message);
        QFETCH(bool, pageOpened);
        Fixture fx;
        EndpointsGuard guard;
        HttpServer server;
        ShellRecorder shell(shellStarts);
        server.route(u"/dl/LBX5NUpdate"_s, served, status, "application/octet-stream");
        endpoints().updaterUrl = server.base() + u"/dl/LBX5NUpdate"_s;
        endpoints().updaterSha256 = sha256(kTool).toUpper();
        endpoints().updaterPage = u"https://maker.example/download"_s;
        endpoints().programUrl = u"https://maker.example/dl/LBX5N.exe"_s;
        TMain main;
        CloseSpy spy;
        main.installEventFilter(&spy);
        fx.dialogs.answerConfirm(true);

        // One click runs the whole exchange: the question, one download, the check, then the start
        // or the page.
        QTest::mouseClick(findCaption(main, u"データ入力"_s, u"バージョンアップ"_s), Qt::LeftButton);

        QCOMPARE(fx.dialogs.shown.at(0).text, u"バージョンアップを実行しますか。"_s);
        QCOMPARE(server.requests.size(), 1);
        const QString file = fx.progDir + u"LBX5NUpdate"_s;
        QCOMPARE(shell.targets(Shell::Kind::StartProgram), started ? QStringList{file} : QStringList());
        if (started)
            QCOMPARE(shell.calls.last().arguments, (QStringList{u"https://maker.example/dl/LBX5N.exe"_s, QString()}));
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl),
                 pageOpened ? QStringList{u"https://maker.example/download"_s} : QStringList());
        QCOMPARE(spy.closes, closed ? 1 : 0);
        // Only messages after the confirmation count; a single dialog means nothing followed it.
        QCOMPARE(fx.dialogs.texts().size() > 1 ? fx.dialogs.lastText() : QString(), message);
        // The download stays in the program folder only when a start was attempted; otherwise it
        // is removed.
        QCOMPARE(QFile::exists(file), started); // nothing unchecked is left in the program folder
    }

    void versionUpNeverSavesUnderTheAddressName_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<bool>("started");
        QTest::newRow("forged") << kForged << false;
        QTest::newRow("checked") << kTool << true;
    }
    void versionUpNeverSavesUnderTheAddressName()
    {
        // An address ending in the local database's name: the download must not land on it.
        QFETCH(QByteArray, served);
        QFETCH(bool, started);
        Fixture fx;
        EndpointsGuard guard;
        HttpServer server;
        ShellRecorder shell(true);
        server.route(u"/dl/HM.db3"_s, served, 200, "application/octet-stream");
        // The address's last part is the local database's own file name.
        endpoints().updaterUrl = server.base() + u"/dl/HM.db3"_s;
        endpoints().updaterSha256 = sha256(kTool);
        endpoints().updaterPage = u"https://maker.example/download"_s;
        endpoints().programUrl = u"https://maker.example/dl/LBX5N.exe"_s;
        // Kept so the database can be compared byte for byte afterwards.
        const QByteArray database = readFile(fx.progDir + u"HM.db3"_s);
        QVERIFY(database.startsWith("SQLite format 3"));
        TMain main;
        fx.dialogs.answerConfirm(true);
        main.VersionUpClick();
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(readFile(fx.progDir + u"HM.db3"_s), database);
        // The updater is saved under its own fixed name, whatever the address ends with.
        const QString updater = fx.progDir + u"LBX5NUpdate"_s;
        QCOMPARE(shell.targets(Shell::Kind::StartProgram), started ? QStringList{updater} : QStringList());
        QCOMPARE(readFile(updater), started ? kTool : QByteArray());
        // Nothing else is left in the program folder.
        QStringList expected{u"HM.db3"_s};
        if (started)
            expected << u"LBX5NUpdate"_s;
        // Hidden files are listed so a leftover temporary download would show; the entry named
        // LBX5N is dropped before comparing.
        QStringList files = QDir(fx.progDir).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(u"LBX5N"_s);
        QCOMPARE(files, expected);
    }

    void versionUpNotConfigured()
    {
        Fixture fx;
        EndpointsGuard guard;
        ShellRecorder shell;
        endpoints().updaterUrl.clear();
        TMain main;
        fx.dialogs.answerConfirm(true);
        main.VersionUpClick();
        // The question comes before the address is checked: only after Yes is the missing address
        // reported, and no shell call is made.
        QVERIFY(fx.dialogs.lastText().startsWith(u"バージョンアップのアドレスが設定されていません。"_s));
        QVERIFY(shell.calls.isEmpty());

        fx.dialogs.clear();
        main.VersionUpClick(); // answered No
        // Answered No, the question is the only dialog, so the missing address is never reported.
        QCOMPARE(fx.dialogs.texts(), QStringList{u"バージョンアップを実行しますか。"_s});
    }

    void remoteSupport_data()
    {
        QTest::addColumn<QByteArray>("local");  // the tool beside the program, empty for none
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<bool>("shellStarts");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("pageOpened");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("leftBehind"); // the tool file afterwards, empty for none
        const QString unchecked = u"TeamViewerQS が正しいプログラムであることを確認できないため、実行しませんでした。"_s;
        // A matching tool already beside the program is started with no download.
        QTest::newRow("already there") << kTool << 200 << kTool << true << 0 << true << false << QString() << kTool;
        // A local file that fails the check is neither replaced nor started; the support page
        // opens and the file stays as found.
        QTest::newRow("already there, not the right one") << kForged << 200 << kTool << true << 0 << false << true
                                                          << unchecked << kForged;
        QTest::newRow("downloaded") << QByteArray() << 200 << kTool << true << 1 << true << false << QString() << kTool;
        QTest::newRow("download fails") << QByteArray() << 500 << QByteArray() << true << 1 << false << false
                                        << kToolFailed << QByteArray();
        // A download that fails the check is deleted, and a failed download leaves no file either.
        QTest::newRow("downloaded, checksum mismatch") << QByteArray() << 200 << kForged << true << 1 << false << true
                                                       << unchecked << QByteArray();
        // When the start fails, kRemoteFailed is shown and the checked file stays.
        QTest::newRow("start fails") << kTool << 200 << kTool << false << 0 << true << false << kRemoteFailed << kTool;
    }

    void remoteSupport()
    {
        QFETCH(QByteArray, local);
        QFETCH(int, status);
        QFETCH(QByteArray, served);
        QFETCH(bool, shellStarts);
        QFETCH(int, requests);
        QFETCH(bool, started);
        QFETCH(bool, pageOpened);
        QFETCH(QString, message);
        QFETCH(QByteArray, leftBehind);
        Fixture fx;
        EndpointsGuard guard;
        HttpServer server;
        ShellRecorder shell(shellStarts);
        server.route(u"/qs"_s, served, status, "application/octet-stream");
        endpoints().supportUrl = server.base() + u"/qs"_s;
        endpoints().supportSha256 = sha256(kTool);
        endpoints().supportPage = u"https://maker.example/support"_s;
        const QString file = fx.progDir + u"TeamViewerQS"_s;
        if (!local.isEmpty())
            writeFile(file, local);
        TMain main;
        fx.dialogs.answerConfirm(true);

        QTest::mouseClick(findCaption(main, u"データ入力"_s, u"リモートメンテナンス"_s), Qt::LeftButton);

        QVERIFY(fx.dialogs.shown.at(0).text.startsWith(u"リモートメンテナンスが出来ます。\r\n"_s));
        QCOMPARE(server.requests.size(), requests);
        QCOMPARE(shell.targets(Shell::Kind::StartProgram), started ? QStringList{file} : QStringList());
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl),
                 pageOpened ? QStringList{u"https://maker.example/support"_s} : QStringList());
        QCOMPARE(fx.dialogs.texts().size() > 1 ? fx.dialogs.lastText() : QString(), message);
        // readFile gives an empty array for a missing file, so an empty leftBehind means no file
        // remains.
        QCOMPARE(readFile(file), leftBehind);
    }

    void pages_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected"); // address opened; empty: a message instead
        // Each caption opens the address set for it; manual entries join manualBase with a file
        // name of their own.
        QTest::newRow("home page") << u"データ入力"_s << u"HPを開く"_s << u"https://maker.example/"_s;
        QTest::newRow("news") << u"データ入力"_s << u"最新情報"_s << u"https://maker.example/news.html"_s;
        QTest::newRow("first manual") << u"操作説明書"_s << u" 1．ソフトの概要"_s
                                      << u"https://maker.example/manual/manual01.pdf"_s;
        QTest::newRow("last manual") << u"操作説明書"_s << u"一括書誌データの引当て"_s
                                     << u"https://maker.example/manual/bulk-lookup.pdf"_s;
        QTest::newRow("management") << u"補助作業"_s << u"管理に関する説明"_s
                                    << u"https://maker.example/manual/management.pdf"_s;
    }

    void pages()
    {
        QFETCH(QString, tab);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        Fixture fx;
        EndpointsGuard guard;
        ShellRecorder shell;
        endpoints().homePage = u"https://maker.example/"_s;
        endpoints().newsPage = u"https://maker.example/news.html"_s;
        endpoints().manualBase = u"https://maker.example/manual"_s;
        TMain main;
        QWidget *w = findCaption(main, tab, caption);
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton);
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl), QStringList{expected});
        // No dialog appears when the address opens.
        QVERIFY(fx.dialogs.texts().isEmpty());

        // Without an address, or with one that is not a web page, the user is told and nothing opens.
        shell.calls.clear();
        // Reset to defaults, the click reports the missing address and opens nothing.
        endpoints() = Endpoints();
        QTest::mouseClick(w, Qt::LeftButton);
        QCOMPARE(fx.dialogs.texts().size(), 1);
        QVERIFY(fx.dialogs.lastText().contains(u"のアドレスが設定されていません。"_s));
        // Addresses with a file or javascript scheme are refused with a message, so only web
        // addresses reach the shell.
        endpoints().homePage = endpoints().newsPage = u"file:///etc/passwd"_s;
        endpoints().manualBase = u"javascript:alert(1)"_s;
        QTest::mouseClick(w, Qt::LeftButton);
        QCOMPARE(fx.dialogs.texts().size(), 2);
        QVERIFY(fx.dialogs.lastText().contains(u"を開けませんでした。"_s));
        // The shell received no call from either refused click.
        QVERIFY(shell.calls.isEmpty());
    }

    void settingsClosedWithANewDataFolder()
    {
        Fixture fx;
        fx.openDatabases();
        const QString folder = fx.root() + u"/newdata/"_s;
        {
            Db::Connection c(u"settings"_s);
            c.setDatabase(fx.hmPath());
            // The settings file holds the new data folder and school name, as the settings screen
            // saves them.
            c.exec(u"UPDATE head SET PathName1 = ?, meisyou = ?"_s, {folder, u"みどり小学校"_s});
        }
        TMain main;
        SchoolName = u"みどり小学校"_s;
        // Called directly, as when the settings screen closes: the label, DataFolder and the edit
        // box take the new values, and the main connection moves to the new folder.
        main.Head1Closed();
        QCOMPARE(main.L1->text(), u"みどり小学校"_s);
        QCOMPARE(DataFolder, folder);
        QCOMPARE(main.Edit1->text(), folder);
        // The folder ends in a slash, so the data file's name is appended directly; the file now
        // exists there.
        QVERIFY(QFile::exists(folder + u"LbxNData.db3"_s));
        QCOMPARE(DM->FDConnectionMain.database(), folder + u"LbxNData.db3"_s);
        // Changing the data folder does not close the window.
        QVERIFY(!main.ending());
    }
};

LBX_TEST(TestMainWindow);
#include "TestMainWindow.moc"
