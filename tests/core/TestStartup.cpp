// Start-up of the program: program file, local database, password, data folder.
#include "DamagedRecord.h"
#include "Fixture.h"
#include "OtherUser.h"
#include "TestRunner.h"

#include "core/U_DM.h"
#include "core/U_MakeTable.h"
#include "app/U_Main.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Message expected when the local settings file is missing or has no head table; start-up then
// ends without any password prompt.
const QString kNoEnv = u"実行できる環境ではありませんので、終了します。"_s;
const QString kWrongPw = u"パスワードが違います。"_s;
// Expected when the stored data folder is /dev/null/Kodex/, which can never be a folder. The
// driver's own detail is appended after "詳細:", and both path mentions must match the path the
// data-folder tests write into head.
const QString kNoDataFolder = u"データファイル /dev/null/Kodex/LbxNData.db3 を開けません。\n"
                              "データフォルダが見つかりません。ネットワーク上にデータを置いている場合は、"
                              "ネットワーク接続をご確認ください。\n\n詳細: unable to open database file: "
                              "/dev/null/Kodex/LbxNData.db3"_s;
// Expected after a folder is typed into the data-folder dialog that holds no data file, as the
// empty folder in dataFolderDialog does.
const QString kBadFolder =
    u"データパスが通りません。ネットワーク上にデータを置いている場合は、ネットワーク接続をご確認ください。"_s;

// Runs a statement on a file with a connection of its own.
QVariant sql(const QString &file, const QString &statement)
{
    // A connection named apart from the DM connections, so reading a file here leaves the
    // program's own connections as they are. It is closed before returning, so the file is not
    // held open afterwards.
    Db::Connection c(u"probe"_s);
    c.setDatabase(file);
    QVariant v = c.scalar(statement);
    c.close();
    return v;
}

// Scripts the TPW password prompt: each time it comes up, the next attempt is typed and Enter
// pressed. Once the attempts run out, the prompt is rejected, as if closed. The list lives in a
// shared pointer because the handler is copied into the dialogs object and must keep its place
// across calls.
void typePassword(ScriptedDialogs &d, const QStringList &attempts)
{
    auto left = std::make_shared<QStringList>(attempts);
    d.onModal(u"TPW"_s, [left](QDialog *dlg) {
        if (left->isEmpty()) {
            dlg->reject();
            return int(QDialog::Rejected);
        }
        auto *e = dlg->findChild<QLineEdit *>(u"Edit1"_s);
        // A prompt that already shows text is answered with -1, neither accepted nor rejected,
        // instead of being typed into.
        if (!e->text().isEmpty())
            return -1; // the prompt must come up empty
        QTest::keyClicks(e, left->takeFirst());
        QTest::keyClick(e, Qt::Key_Return);
        // The outcome is whatever the prompt's own Enter handling set.
        return dlg->result();
    });
}

// Replaces every head row with a single one: empty name, PM1 7, PathName1 NULL, and PM5 from pm5,
// or NULL when pm5 is empty. toInt drops leading zeros, so "0123" is stored as 123; the "leading
// zero" row checks that typing "0123" is still accepted.
void writeHeadRow(const QString &hm, const QString &pm5)
{
    Db::Connection c(u"setup"_s);
    c.setDatabase(hm);
    c.exec(u"DELETE FROM head"_s);
    c.exec(u"INSERT INTO head (meisyou, PM1, PM5, PathName1) VALUES ('', 7, ?, NULL)"_s,
           {pm5.isEmpty() ? QVariant() : QVariant(pm5.toInt())});
    c.close();
}

// A populated main file in the fixture's data folder with free pages in its free list, named in
// the settings row as the data folder's; no password. Gives the file.
QString populatedMainFile(Fixture &fx)
{
    // The databases are created and opened through DM first, so Book exists before rows go in.
    fx.openDatabases();
    Db::Connection &c = DM->FDConnectionMain;
    {
        Db::Transaction tr(c);
        // 300 rows with a twenty-fold repeated subject spread Book over many pages. This gives
        // leafPageOf a leaf to find and leaves a half-size cut inside the data.
        for (int id = 1; id <= 300; ++id)
            c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, kenmei1) VALUES (?, ?, ?)"_s,
                   {id, u"図書%1"_s.arg(id), u"件名"_s.repeated(20)});
        // 100 rows of 200 characters fill some pages. Dropping the table after the commit moves
        // those pages to the free list, so freeListTrunk finds a trunk page.
        c.exec(u"CREATE TABLE scrap (x TEXT)"_s);
        for (int i = 0; i < 100; ++i)
            c.exec(u"INSERT INTO scrap VALUES (?)"_s, {QString(200, u'x')});
        tr.commit();
    }
    c.exec(u"DROP TABLE scrap"_s); // its pages go to the free list
    c.close();
    // PathName1 points at the fixture's data folder and PM5 is cleared, so start-up opens this
    // file with no password prompt.
    DM->FDConnectionHM.exec(u"UPDATE head SET PathName1 = ?, PM5 = NULL"_s, {fx.dataDir});
    // Both connections are closed, so the TMain under test opens the files itself.
    DM->FDConnectionHM.close();
    return fx.mainPath();
}

// Whether a message shows an SQL statement.
bool holdsSql(const QString &text)
{
    // Compiled once for all calls. The word boundaries keep a keyword inside another word from
    // matching, so "SELECTION" does not count but "select x" does, since case is ignored.
    static const QRegularExpression statement(
        u"\\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|VACUUM|PRAGMA|BEGIN|COMMIT)\\b"_s,
        QRegularExpression::CaseInsensitiveOption);
    return statement.match(text).hasMatch();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    // hm is one of four starting states: missing (no file), nohead (a file without a head table),
    // empty (a head table with no row) and row (one row written by writeHeadRow with pm5).
    void localDatabaseDecision_data()
    {
        QTest::addColumn<QString>("hm");       // missing, nohead, empty, row
        QTest::addColumn<QString>("pm5");      // stored password for "row"
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("prompts");

        // The first two states end start-up with kNoEnv, before any prompt.
        QTest::newRow("missing file") << u"missing"_s << QString() << QStringList() << false << QStringList{kNoEnv} << 0;
        QTest::newRow("no head table") << u"nohead"_s << QString() << QStringList() << false << QStringList{kNoEnv} << 0;
        // With an empty head, start-up fills in a row whose password is the default, so typing
        // 8063 once goes on.
        QTest::newRow("empty head, default password") << u"empty"_s << QString() << QStringList{u"8063"_s} << true
                                                      << QStringList() << 1;
        QTest::newRow("row without password") << u"row"_s << QString() << QStringList() << true << QStringList() << 0;
        QTest::newRow("row, right password") << u"row"_s << u"1234"_s << QStringList{u"1234"_s} << true
                                             << QStringList() << 1;
        // The wrong attempt brings one kWrongPw message and a second prompt, where the right one
        // is accepted.
        QTest::newRow("row, wrong then right") << u"row"_s << u"1234"_s << QStringList{u"4321"_s, u"1234"_s} << true
                                               << QStringList{kWrongPw} << 2;
        QTest::newRow("leading zero") << u"row"_s << u"0123"_s << QStringList{u"0123"_s} << true << QStringList() << 1;
        // With no attempts given, typePassword rejects the first prompt, and start-up ends without
        // a message.
        QTest::newRow("prompt closed") << u"row"_s << u"1234"_s << QStringList() << false << QStringList() << 1;
        QTest::newRow("wrong, then closed") << u"row"_s << u"1234"_s << QStringList{u"9999"_s} << false
                                            << QStringList{kWrongPw} << 2;
    }

    void localDatabaseDecision()
    {
        QFETCH(QString, hm);
        QFETCH(QString, pm5);
        QFETCH(QStringList, typed);
        QFETCH(bool, goesOn);
        QFETCH(QStringList, messages);
        QFETCH(int, prompts);

        // For missing and nohead, the Fixture is built with false; nohead then creates the file
        // holding only an unrelated table.
        Fixture fx(hm != u"missing"_s && hm != u"nohead"_s);
        if (hm == u"nohead"_s) {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.hmPath());
            c.exec(u"CREATE TABLE other (x INTEGER)"_s);
        }
        if (hm == u"row"_s)
            writeHeadRow(fx.hmPath(), pm5);
        typePassword(fx.dialogs, typed);

        // FormShow then FormActivate, the order the window's events run in; start-up is checked
        // after the activation.
        TMain main;
        main.FormShow();
        main.FormActivate();

        QCOMPARE(fx.dialogs.texts(), messages);
        QCOMPARE(fx.dialogs.modalsShown.count(u"TPW"_s), prompts);
        QCOMPARE(main.ending(), !goesOn);
        // The home data file is created exactly when start-up goes on.
        QCOMPARE(QFile::exists(fx.homeDir + u"/Kodex/LbxNData.db3"_s), goesOn);
    }

    void firstStartOnNewPc()
    {
        Fixture fx;
        // A fixed clock makes date1, date2 and nendo known: 10 June 2025 is after 1 April, so the
        // school year is 2025.
        Clock::set(QDateTime(QDate(2025, 6, 10), QTime(9, 0)));
        typePassword(fx.dialogs, {u"8063"_s});
        TMain main;
        main.FormShow();
        main.FormActivate();
        QVERIFY(!main.ending());

        const QString folder = fx.homeDir + u"/Kodex/"_s;
        QVERIFY(QFile::exists(folder + u"LbxNData.db3"_s));
        QCOMPARE(DataFolder, folder);
        QCOMPARE(main.Edit1->text(), folder);
        QCOMPARE(main.Edit2->text(), folder);
        QCOMPARE(main.PageControl1->currentIndex(), 1);
        QCOMPARE(main.L3->text(), u"最新更新日2024年04月04日"_s);
        QCOMPARE(UserNoMode, 5);
        QCOMPARE(Nendo, 2025);

        Db::Connection c(u"check"_s);
        c.setDatabase(fx.hmPath());
        // count(*) in the same statement checks that the head table has exactly one row as well as
        // its values.
        QSqlQuery q = c.exec(u"SELECT PM1, PM5, kashisuu, nendo, date1, date2, PathName1, count(*) FROM head"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
        QCOMPARE(q.value(1).toInt(), 8063);
        QCOMPARE(q.value(2).toInt(), 5);
        QCOMPARE(q.value(3).toInt(), 2025);
        QCOMPARE(q.value(4).toString(), u"2025-06-10"_s);
        QCOMPARE(q.value(5).toString(), u"2025-06-10"_s);
        QCOMPARE(q.value(6).toString(), folder);
        QCOMPARE(q.value(7).toInt(), 1);
        // The query is finished before tableExists runs more statements on the same connection.
        q.finish();
        QVERIFY(c.tableExists(u"Regist"_s));
        QVERIFY(c.tableExists(u"chk"_s));
        QVERIFY(c.tableExists(u"wk"_s));
        QVERIFY(c.columnExists(u"Regist"_s, u"strtxt"_s));
    }

    void reactivationRunsNothing()
    {
        Fixture fx;
        // Two attempts are offered but only one prompt may appear, so a second run of the password
        // step would show as a second modal.
        typePassword(fx.dialogs, {u"8063"_s, u"8063"_s});
        TMain main;
        main.FormShow();
        main.FormActivate();
        QCOMPARE(fx.dialogs.modalsShown.size(), 1);
        // Another folder in the settings row would show up if SetPath ran again.
        QDir().mkpath(fx.dataDir);
        // The head row is rewritten with PathName1 NULL after the first activation; the later
        // activations must neither prompt nor change DataFolder.
        writeHeadRow(fx.hmPath(), {});
        main.FormActivate();
        main.FormActivate();
        QCOMPARE(fx.dialogs.modalsShown.size(), 1);
        QCOMPARE(DataFolder, fx.homeDir + u"/Kodex/"_s);
    }

    void passwordPromptNamesTheDefault()
    {
        Fixture fx;
        QString label1, label2, field, title;
        // Width left in the dialog once the title's width in a bold face is taken away.
        int titleRoom = 0; // the window's width beside its title in the bold face of title bars
        int titleWidth = 0;
        int line = 0;
        fx.dialogs.onModal(u"TPW"_s, [&](QDialog *dlg) {
            title = dlg->windowTitle();
            QFont bold = dlg->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(title);
            titleRoom = dlg->width() - titleWidth;
            line = dlg->fontMetrics().height();
            label1 = dlg->findChild<QLabel *>(u"Label1"_s)->text();
            label2 = dlg->findChild<QLabel *>(u"Label2"_s)->text();
            field = dlg->findChild<QLineEdit *>(u"Edit1"_s)->text();
            QTest::keyClicks(dlg->findChild<QLineEdit *>(u"Edit1"_s), u"8063"_s);
            QTest::keyClick(dlg->findChild<QLineEdit *>(u"Edit1"_s), Qt::Key_Return);
            return dlg->result();
        });
        TMain main;
        main.FormShow();
        main.FormActivate();
        QCOMPARE(label1, u"４桁のパスワード（数値）を入れてください。"_s);
        QCOMPARE(label2, u"パスワードの既定値は'8063'です。"_s);
        QCOMPARE(field, QString());
        // The title bar keeps the whole title beside the window's icon and its buttons.
        QCOMPARE(title, u"ユーザーパスワード入力"_s);
        // Needs width ≥ 2 × titleWidth + 6 × line. For example, a 150 px title with 16 px lines
        // needs a dialog at least 150 + 150 + 96 = 396 px wide.
        QVERIFY2(titleRoom >= titleWidth + 6 * line, qPrintable(u"%1 px beside the title"_s.arg(titleRoom)));
        QVERIFY(!main.ending());
        QVERIFY(fx.dialogs.texts().isEmpty());
    }

    void programFileLookedForBesideTheProgram_data()
    {
        // The name the program file is renamed to inside progDir; only "LBX5N" is expected to run.
        QTest::addColumn<QString>("programName"); // the running program's file name
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("started from the home folder") << u"LBX5N"_s << true;
        // Lower case counts as a rename: start-up stops with the rename message before any
        // password prompt.
        QTest::newRow("renamed program file") << u"lbx5n"_s << false;
    }

    void programFileLookedForBesideTheProgram()
    {
        QFETCH(QString, programName);
        QFETCH(bool, goesOn);
        Fixture fx;
        writeHeadRow(fx.hmPath(), {});
        if (programName != u"LBX5N"_s) {
            QVERIFY(QFile::rename(fx.progDir + u"LBX5N"_s, fx.progDir + programName));
            // Tells the code under test the running program's new path, so it looks for that file
            // name.
            Paths::setProgramFile(fx.progDir + programName);
        }
        // With the current folder away from progDir, ProgFolder must come from the program's path,
        // not from the folder the program was started in.
        QDir::setCurrent(fx.homeDir); // a desktop launcher starts programs in the home folder
        TMain main;
        main.FormShow();
        main.FormActivate();
        QCOMPARE(main.ending(), !goesOn);
        if (goesOn) {
            QVERIFY(fx.dialogs.texts().isEmpty());
            QCOMPARE(ProgFolder, fx.progDir);
            QVERIFY(QFile::exists(fx.homeDir + u"/Kodex/LbxNData.db3"_s));
            QCOMPARE(main.L1->text(), SchoolName);
        } else {
            QCOMPARE(fx.dialogs.texts(),
                     QStringList{u"実行プログラムのファイル名が変更されているために実行できません。\nファイル名を　LBX5N に戻して実行してください。"_s});
            QVERIFY(fx.dialogs.modalsShown.isEmpty());
        }
    }

    void readOnlyMainDatabaseSaidAtStartUp_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only file") << u"file"_s;
        QTest::newRow("read-only folder") << u"folder"_s;
    }

    void readOnlyMainDatabaseSaidAtStartUp()
    {
        QFETCH(QString, how);
        Fixture fx;
        const QString file = populatedMainFile(fx);
        // Gives owner read and write back to the file and folder at scope exit, even after a
        // failed check, so the fixture can remove them.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(fx.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        // Declared after the guard, so it is destroyed before the guard restores the permissions.
        OtherUser librarian(fx.root());
        // "file" leaves the file readable but not writable. "folder" removes every write bit from
        // the data folder while keeping it readable and enterable.
        if (how == u"file"_s)
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        else
            QFile::setPermissions(fx.dataDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                  | QFileDevice::ExeUser);

        TMain main;
        main.FormShow();
        main.FormActivate();
        QVERIFY(!main.ending());
        QCOMPARE(fx.dialogs.texts().size(), 1);
        QCOMPARE(fx.dialogs.texts().at(0),
                 u"データファイル "_s + QDir::toNativeSeparators(file)
                     + u" に書き込みができません。\nファイルまたはデータフォルダが読み取り専用になっているか、書き込みの権限がありません。\n"
                       "このままではデータの閲覧だけができ、登録・変更・貸出・返却などはできません。"_s);
        QCOMPARE(fx.dialogs.shown.at(0).kind, Dialogs::Kind::Warning);
        // The connection stays open in read-only mode, so the rows can still be read.
        QVERIFY(DM->FDConnectionMain.readOnly());
        // Still open to read.
        QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 1"_s).toString(), u"図書1"_s);
        // No check table may be left behind in the main file after the write test.
        QVERIFY(!DM->FDConnectionMain.tableExists(u"lbx_write_check"_s));
    }

    // A main file damaged the ways disks, memory sticks and shares damage files is named at
    // start-up, with what to do: before the data-folder dialog when it cannot be opened, and as
    // damaged, not read-only, when it opens but takes no writes; it stays open to read then.
    void damagedMainFileNamedAtStartUp_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("reads"); // the rows of a file that opens
        QTest::addColumn<QString>("said"); // <file> stands for the file's path

        const QString damaged = u"データファイルが壊れています。最後に取ったバックアップから戻すか、"
                                "「データテーブルの修復」を実行してください。"_s;
        QTest::newRow("header overwritten") << u"header"_s << false << false << damaged;
        QTest::newRow("header cut short") << u"header cut"_s << false << false << damaged;
        QTest::newRow("file cut short") << u"file cut"_s << false << false << damaged;
        QTest::newRow("format bytes of the header") << u"format"_s << true << true << damaged;
        QTest::newRow("schema format number of the header") << u"schema format"_s << true << false << damaged;
        QTest::newRow("page size of the header") << u"page size"_s << false << false << damaged;
        QTest::newRow("payload fractions of the header") << u"payload fractions"_s << false << false << damaged;
        QTest::newRow("free list beyond the file") << u"free list"_s << true << true << damaged;
        QTest::newRow("a bad trunk page of the free list") << u"trunk"_s << true << true << damaged;
        QTest::newRow("no read permission")
            << u"unreadable"_s << false << false
            << u"データファイルまたはデータフォルダを読む権限がありません。ファイルとフォルダの権限を確かめてください。"_s;
        QTest::newRow("a folder in the file's place")
            << u"folder"_s << false << false
            << u"データファイルの場所に、同じ名前のフォルダがあります。"
               "そのフォルダを別の場所に移してから、データファイルを最後に取ったバックアップから戻してください。"_s;
    }

    void damagedMainFileNamedAtStartUp()
    {
        QFETCH(QString, damage);
        QFETCH(bool, opens);
        QFETCH(bool, reads);
        QFETCH(QString, said);
        // Three damage names map to header fields changed through damageHeader; the other damages
        // are written as bytes below.
        static const QMap<QString, HeaderField> headerFields{
            {u"schema format"_s, HeaderField::SchemaFormat},
            {u"page size"_s, HeaderField::PageSize},
            {u"payload fractions"_s, HeaderField::PayloadFractions},
        };
        Fixture fx;
        const QString file = populatedMainFile(fx);
        int pageSize = 0;
        // leafPageOf also gives the file's page size, used by the cuts and offsets below; a
        // positive page means Book row 1 was found in a leaf.
        QVERIFY(leafPageOf(file, u"Book"_s, 1, &pageSize) > 0);
        const qint64 size = QFileInfo(file).size();
        std::unique_ptr<OtherUser> librarian;
        if (damage == u"header"_s) {
            QVERIFY(writeBytes(file, 0, "this is no db!!!"));
        } else if (damage == u"header cut"_s) {
            QVERIFY(cutFile(file, 60));
        } else if (damage == u"file cut"_s) {
            // Half the size, rounded down to whole pages. For example, 409600 bytes with 4096-byte
            // pages gives 204800 / 4096 = 50 pages, so the cut falls at 204800.
            QVERIFY(cutFile(file, size / 2 / pageSize * pageSize));
        } else if (damage == u"format"_s) {
            // In the SQLite header, offset 18 is the write version. A value above 2 lets the file
            // be read but not written, which is why this row opens and reads.
            QVERIFY(writeBytes(file, 18, QByteArray(1, '\xff')));
        } else if (headerFields.contains(damage)) {
            QVERIFY(damageHeader(file, headerFields.value(damage)));
        } else if (damage == u"free list"_s) {
            QVERIFY(freeListTrunk(file) > 0);
            // Offset 32 of the SQLite header holds the first free-list trunk page. The value
            // written is a page number far beyond the file's end.
            QVERIFY(writeBytes(file, 32, QByteArray("\x00\xff\xff\x00", 4)));
        } else if (damage == u"trunk"_s) {
            const quint32 trunk = freeListTrunk(file);
            QVERIFY(trunk > 0);
            // The count of leaves the trunk lists, far beyond what a page holds.
            QVERIFY(writeBytes(file, qint64(trunk - 1) * pageSize + 4, QByteArray("\x00\xff\xff\x00", 4)));
        } else if (damage == u"unreadable"_s) {
            librarian = std::make_unique<OtherUser>(fx.root());
            // No permission bits at all; the file cannot be read by its owner either.
            QVERIFY(QFile::setPermissions(file, {}));
        } else {
            // The file is replaced by a folder of the same name.
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkpath(file));
        }
        // 閉じる pressed on the folder as it stands, then the window closed: the way out.
        int shown = 0;
        // The first time the data-folder dialog comes up, Button1 is pressed with the folder as it
        // stands. The second time, the dialog is rejected, which ends start-up.
        fx.dialogs.onModal(u"TSetPathName"_s, [&shown](QDialog *dlg) {
            if (shown++ > 0) {
                dlg->reject();
                return int(QDialog::Rejected);
            }
            QTest::mouseClick(dlg->findChild<QPushButton *>(u"Button1"_s), Qt::LeftButton);
            return dlg->result();
        });

        TMain main;
        main.FormShow();
        main.FormActivate();

        const QStringList texts = fx.dialogs.texts();
        // No message shown during start-up may include an SQL statement.
        for (const QString &t : texts)
            QVERIFY2(!holdsSql(t), qPrintable(t));
        QVERIFY(!texts.isEmpty());
        // A file that opens is reported as not writable; one that does not open is reported as not
        // openable. Both are followed by the damage-specific text.
        const QString head = (opens ? u"データファイル %1 に書き込めません。\n"_s : u"データファイル %1 を開けません。\n"_s)
                                 .arg(QDir::toNativeSeparators(file));
        QVERIFY2(texts.at(0).startsWith(head + said), qPrintable(texts.at(0)));
        if (opens) {
            QCOMPARE(texts.size(), 1);
            QCOMPARE(fx.dialogs.modalsShown.count(u"TSetPathName"_s), 0);
            QVERIFY(!main.ending());
            // Not read-only: a write that meets no damage goes through; and the rows read, or
            // a screen that reads them tells the damage as start-up did.
            QVERIFY(!DM->FDConnectionMain.readOnly());
            if (reads) {
                QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 1"_s).toString(), u"図書1"_s);
            } else {
                fx.dialogs.clear();
                // A read through runGuarded must report the damage as one message starting with
                // the same text start-up used.
                runGuarded(nullptr, [] { DM->FDConnectionMain.exec(u"SELECT syomei2 FROM Book"_s); });
                QCOMPARE(fx.dialogs.texts().size(), 1);
                QVERIFY2(fx.dialogs.texts().at(0).startsWith(said), qPrintable(fx.dialogs.texts().at(0)));
            }
        } else {
            // Named before each dialog. A folder in the file's place is no matter of the network
            // for the dialog either. Leaving the dialog ends the program.
            QCOMPARE(fx.dialogs.modalsShown.count(u"TSetPathName"_s), 2);
            // The expected order: the first message; for a folder in the file's place, its own
            // extra text; the first message again before the second dialog; then the message that
            // ends the program.
            QStringList expected{texts.at(0)};
            if (damage == u"folder"_s)
                expected << said;
            expected << texts.at(0) << u"データフォルダが設定されていないため、終了します。"_s;
            QCOMPARE(texts, expected);
            QVERIFY(main.ending());
        }
    }

    void writableMainDatabaseSaysNothing()
    {
        Fixture fx;
        // A freshly made main file with no extra rows, pointed to by head with no password.
        fx.openDatabases();
        DM->FDConnectionMain.close();
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName1 = ?, PM5 = NULL"_s, {fx.dataDir});
        DM->FDConnectionHM.close();
        TMain main;
        main.FormShow();
        main.FormActivate();
        QVERIFY(!main.ending());
        QVERIFY(fx.dialogs.texts().isEmpty());
        QVERIFY(!DM->FDConnectionMain.tableExists(u"lbx_write_check"_s));
        // Must go through, which shows the file was opened writable.
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID) VALUES (2)"_s);
    }

    void dataFolderDialog()
    {
        Fixture fx;
        writeHeadRow(fx.hmPath(), {});
        {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.hmPath());
            // A stored path under /dev/null, which can never be created, so start-up must ask for
            // a folder.
            c.exec(u"UPDATE head SET PathName1 = '/dev/null/Kodex/'"_s);
        }
        const QString good = fx.root() + u"/share"_s;
        QDir().mkpath(good);
        // An empty LbxNData.db3 in the share folder is enough for that folder to be accepted.
        QFile f(good + u"/LbxNData.db3"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString empty = fx.root() + u"/empty/"_s;
        QDir().mkpath(empty);

        // The empty folder is rejected with kBadFolder and the dialog comes up again. The share
        // path, typed without a trailing separator, is stored and used with a "/" added.
        QStringList answers{empty, good}; // the second one typed without its trailing separator
        fx.dialogs.onModal(u"TSetPathName"_s, [&answers](QDialog *dlg) {
            auto *e = dlg->findChild<QLineEdit *>(u"DBEdit1"_s);
            e->clear();
            QTest::keyClicks(e, answers.takeFirst());
            QTest::mouseClick(dlg->findChild<QPushButton *>(u"Button1"_s), Qt::LeftButton);
            return dlg->result();
        });
        TMain main;
        main.FormShow();
        main.FormActivate();

        QCOMPARE(fx.dialogs.modalsShown.count(u"TSetPathName"_s), 2);
        // Each time the stored folder fails, the start-up says why before the dialog.
        QCOMPARE(fx.dialogs.texts(), (QStringList{kNoDataFolder, kBadFolder, kNoDataFolder}));
        QVERIFY(!main.ending());
        QCOMPARE(DataFolder, good + u"/"_s);
        QCOMPARE(sql(fx.hmPath(), u"SELECT PathName1 FROM head"_s).toString(), good + u"/"_s);
    }

    void dataFolderDialogClosed()
    {
        Fixture fx;
        writeHeadRow(fx.hmPath(), {});
        {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.hmPath());
            c.exec(u"UPDATE head SET PathName1 = '/dev/null/Kodex/'"_s);
        }
        fx.dialogs.onModal(u"TSetPathName"_s, [](QDialog *dlg) {
            dlg->reject();
            return int(QDialog::Rejected);
        });
        TMain main;
        main.FormShow();
        main.FormActivate();
        QCOMPARE(fx.dialogs.modalsShown.count(u"TSetPathName"_s), 1);
        QVERIFY(main.ending());
        QCOMPARE(fx.dialogs.texts(),
                 (QStringList{kNoDataFolder, u"データフォルダが設定されていないため、終了します。"_s}));
        // Closing the dialog leaves the stored path as it was.
        QCOMPARE(sql(fx.hmPath(), u"SELECT PathName1 FROM head"_s).toString(), u"/dev/null/Kodex/"_s);
    }

    void schoolYearAroundFirstApril_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("nendo");
        // The school year starts on 1 April, so 31 March 2025 falls in 2024 and 1 January 2026
        // still in 2025. The 23:59 time checks the last minute of each day.
        QTest::newRow("31 March") << QDate(2025, 3, 31) << 2024;
        QTest::newRow("1 April") << QDate(2025, 4, 1) << 2025;
        QTest::newRow("1 January") << QDate(2026, 1, 1) << 2025;
        QTest::newRow("31 December") << QDate(2025, 12, 31) << 2025;
    }

    void schoolYearAroundFirstApril()
    {
        QFETCH(QDate, today);
        QFETCH(int, nendo);
        Fixture fx;
        Clock::set(QDateTime(today, QTime(23, 59)));
        fx.openDatabases();
        QCOMPARE(sql(fx.hmPath(), u"SELECT nendo FROM head"_s).toInt(), nendo);
    }

    void existingRowKeepsItsValues()
    {
        Fixture fx;
        writeHeadRow(fx.hmPath(), u"1111"_s); // library name empty, loan period 7
        fx.openDatabases();
        // Opened twice, so a repeated start neither adds a row nor overwrites PM1 or PM5.
        fx.openDatabases();
        QCOMPARE(sql(fx.hmPath(), u"SELECT PM1 FROM head"_s).toInt(), 7);
        QCOMPARE(sql(fx.hmPath(), u"SELECT PM5 FROM head"_s).toInt(), 1111);
        QCOMPARE(sql(fx.hmPath(), u"SELECT count(*) FROM head"_s).toInt(), 1);
    }

    void oldHeadLayoutIsUpgraded()
    {
        Fixture fx(false);
        {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.hmPath());
            // The third ';'-separated statement of MakeHeadQry, the one that creates Head, is
            // rebuilt here with the narrower column widths.
            QString ddl = TMakeTable::MakeHeadQry().section(u';', 2, 2);
            ddl.replace(u"\"HostName\" VARChar(100)"_s, u"\"HostName\" VARChar(20)"_s);
            ddl.replace(u"\"meisyou\" VARChar(100)"_s, u"\"meisyou\" VARChar(40)"_s);
            // Without IF NOT EXISTS, an existing Head makes this statement fail instead of being
            // skipped.
            ddl.replace(u"IF NOT EXISTS "_s, QString());
            c.exec(ddl);
            c.exec(u"INSERT INTO Head (meisyou, PM1, HostName) VALUES ('市立図書館', 9, 'pc1')"_s);
            // An old Regist without the image and Strtxt columns, which opening must add.
            c.exec(u"CREATE TABLE Regist (ID INTEGER PRIMARY KEY, S1 VARCHAR(50))"_s);
        }
        fx.openDatabases();
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.hmPath());
        QCOMPARE(c.columnType(u"Head"_s, u"HostName"_s), u"VARChar(100)"_s);
        QCOMPARE(c.scalar(u"SELECT meisyou || '/' || PM1 || '/' || HostName FROM Head"_s).toString(),
                 u"市立図書館/9/pc1"_s);
        // The upgrade keeps the old table as Head_old with its single row.
        QCOMPARE(c.scalar(u"SELECT count(*) FROM Head_old"_s).toInt(), 1);
        QVERIFY(c.columnExists(u"Regist"_s, u"image"_s));
        QVERIFY(c.columnExists(u"Regist"_s, u"Strtxt"_s));
    }

    void failedHeadUpgradeLeavesFileAsItWas()
    {
        Fixture fx(false);
        {
            Db::Connection c(u"setup"_s);
            c.setDatabase(fx.hmPath());
            QString ddl = TMakeTable::MakeHeadQry().section(u';', 2, 2);
            ddl.replace(u"\"HostName\" VARChar(100)"_s, u"\"HostName\" VARChar(20)"_s);
            c.exec(ddl);
            c.exec(u"INSERT INTO Head (meisyou, PM1) VALUES ('x', 9)"_s);
            // A Head_old already present makes the upgrade's rename fail. openDatabases must then
            // throw Db::Error and leave Head at its old width with its row.
            c.exec(u"CREATE TABLE Head_old (leftover INTEGER)"_s); // the rename will fail
        }
        bool threw = false;
        try {
            fx.openDatabases();
        } catch (const Db::Error &) {
            threw = true;
        }
        QVERIFY(threw);
        Db::Connection c(u"check"_s);
        c.setDatabase(fx.hmPath());
        QCOMPARE(c.columnType(u"Head"_s, u"HostName"_s), u"VARChar(20)"_s);
        QCOMPARE(c.scalar(u"SELECT PM1 FROM Head"_s).toInt(), 9);
        // The table that was already there stays with only its own column.
        QCOMPARE(c.columns(u"Head_old"_s), QStringList{u"leftover"_s});
    }
};

LBX_TEST(TestStartup);
#include "TestStartup.moc"
