// The backup of the data folder: where a run copies to in each mode, what arrives there (the
// database as a copy that opens with its rows), refused and failing destinations, and the base
// folder and mode kept in the settings row.
#include "DamagedFile.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "core/U_DM.h"
#include "core/U_DataBackupB.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>
#include <string>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kRunAt(QDate(2024, 4, 4), QTime(9, 5, 30));

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stored base folder and mode.
QVariantList storedSettings()
{
    QSqlQuery q = DM->FDConnectionHM.exec(u"SELECT PathName2, PM10 FROM head"_s);
    return q.next() ? QVariantList{q.value(0), q.value(1)} : QVariantList{};
}

// The number of books in a database file, read through a connection of its own.
int booksIn(const QString &file)
{
    Db::Connection c(u"BackupCheck"_s);
    c.setDatabase(file);
    const int n = c.scalar(u"SELECT count(*) FROM Book"_s).toInt();
    c.close();
    return n;
}

// A data folder with its database (three books), a rich-text memo and a folder of its own.
struct Backup
{
    Fixture fx;
    std::unique_ptr<TdataBackUpB> form;

    Backup()
    {
        fx.openDatabases();
        Clock::set(kRunAt);
        for (int id : {1, 2, 3})
            DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"_s,
                                      {id, QString(u"本"_s + QString::number(id))});
        Fixture::writeFile(fx.dataDir + u"Memo1.txt"_s, "preamble");
        QDir(fx.dataDir).mkdir(u"rtf"_s);
        Fixture::writeFile(fx.dataDir + u"rtf/note.rtf"_s, "note");
    }
    void show()
    {
        form = std::make_unique<TdataBackUpB>();
        form->show();
    }
    void run() { form->findChild<QPushButton *>(u"RunButton"_s)->click(); }
    QString defaultBase() const { return fx.homeDir + u"/KodexBackup"_s; }
};

// A backup run by another process, which the test kills midway.
struct BackupProcess
{
    QProcess process;

    // Starts a run of the data folder into the destination that stops after `files` files
    // (0: runs to its end).
    void start(const QString &source, const QString &destination, int files)
    {
        process.start(QStringLiteral(LBX_BACKUP_PC), {source, destination, QString::number(files)});
        QVERIFY(process.waitForStarted());
    }
    bool waitUntilStopped()
    {
        QDeadlineTimer deadline(60000);
        while (!process.readAllStandardOutput().contains("stopped")) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
        }
        return true;
    }
    void kill()
    {
        process.kill();
        process.waitForFinished();
    }
};

// The identity of a file as the file system has it; 0 when it is not there.
quint64 inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every entry under the folder, links as links (not followed), with each file's size.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = base.relativeFilePath(it.filePath());
        if (info.isSymLink())
            entry += u" -> "_s + info.symLinkTarget();
        else if (info.isFile())
            entry += u" "_s + QString::number(info.size());
        entries << entry;
    }
    entries.sort();
    return entries;
}

// Every file under the folder with its bytes, by its path inside it.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// A disk that is full under one folder, as a USB stick with no room left: SQLite's writes to a
// file in it fail as on a full disk, everywhere else they go through. SQLite's default for the
// connections opened in its scope.
class FullDisk
{
public:
    explicit FullDisk(const QString &folder)
    {
        s_folder = QFile::encodeName(QFileInfo(folder).canonicalFilePath() + u'/').toStdString();
        s_real = sqlite3_vfs_find(nullptr);
        s_vfs = *s_real;
        s_vfs.pNext = nullptr;
        s_vfs.zName = "fulldisk";
        s_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        s_vfs.xOpen = &open;
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~FullDisk()
    {
        sqlite3_vfs_unregister(&s_vfs);
        sqlite3_vfs_register(s_real, 1);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    // A file of the full folder; the real file follows it in the same block.
    struct File
    {
        sqlite3_file base;
        sqlite3_file *real;
    };
    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

    static int open(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
    {
        if (!name || std::string(name).rfind(s_folder, 0) != 0)
            return s_real->xOpen(s_real, name, f, flags, outFlags);
        auto *file = reinterpret_cast<File *>(f);
        file->real = reinterpret_cast<sqlite3_file *>(file + 1);
        file->base.pMethods = nullptr;
        const int rc = s_real->xOpen(s_real, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            if (file->real->pMethods)
                file->real->pMethods->xClose(file->real);
            return rc;
        }
        file->base.pMethods = &s_methods;
        return SQLITE_OK;
    }

    static inline const sqlite3_io_methods s_methods = {
        1,
        [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
        [](sqlite3_file *, const void *, int, sqlite3_int64) { return SQLITE_FULL; },
        [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
        [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); },
        [](sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
        [](sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
        [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    static inline sqlite3_vfs s_vfs{};
    static inline sqlite3_vfs *s_real = nullptr;
    static inline std::string s_folder;
};

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void formShowsSourceAndDestination()
    {
        Backup b;
        b.show();
        QCOMPARE(b.form->windowTitle(), u"データのバックアップ"_s);
        QCOMPARE(b.form->Label4->text(), b.fx.dataDir);
        QCOMPARE(b.form->Edit2->text(), b.defaultBase());
        QVERIFY(b.form->RadioGroup1_0->isChecked());
        QCOMPARE(b.form->Edit1->text(), b.defaultBase() + u"/2024年04月04日09時05分"_s);
        b.form->RadioGroup1_1->click();
        QCOMPARE(b.form->Edit1->text(), b.defaultBase());
        // Emptying the base folder puts the default back at once.
        b.form->Edit2->setText(u"/media/usb/"_s);
        QCOMPARE(b.form->Edit1->text(), u"/media/usb"_s);
        b.form->Edit2->clear();
        QCOMPARE(b.form->Edit2->text(), b.defaultBase());
    }

    void runCopiesTheDataFolder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("folder"); // under the base folder
        QTest::newRow("time-stamped") << 0 << u"/2024年04月04日09時05分"_s;
        QTest::newRow("overwrite") << 1 << QString();
    }
    void runCopiesTheDataFolder()
    {
        QFETCH(int, mode);
        QFETCH(QString, folder);
        Backup b;
        const QString base = b.fx.root() + u"/usb/"_s;
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = ?"_s, {base, mode});
        b.show();
        QCOMPARE(b.form->mode(), mode);
        b.run();

        const QString destination = b.fx.root() + u"/usb"_s + folder;
        QCOMPARE(b.fx.dialogs.texts(), QStringList{u"データのバックアップは終わりました。\r\n保存先は　"_s + destination
                                                   + u"　のフォルダの中です。"_s});
        QVERIFY(!b.form->isVisible());
        const QString copy = destination + u"/data/"_s;
        QCOMPARE(readFile(copy + u"Memo1.txt"_s), QByteArray("preamble"));
        QCOMPARE(readFile(copy + u"rtf/note.rtf"_s), QByteArray("note"));
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 3);
        QCOMPARE(storedSettings(), (QVariantList{base, mode}));

        // A second run in the same minute goes to the same folder, over the first after a question.
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (4, '本4')"_s);
        Fixture::writeFile(b.fx.dataDir + u"Memo1.txt"_s, "preamble 2");
        Clock::set(kRunAt.addSecs(20));
        b.fx.dialogs.clear();
        b.fx.dialogs.answerConfirm(true);
        b.show();
        b.run();
        QCOMPARE(b.fx.dialogs.texts().size(), 2);
        QVERIFY(b.fx.dialogs.texts().first().contains(u"置き換えますか？"_s));
        QCOMPARE(readFile(copy + u"Memo1.txt"_s), QByteArray("preamble 2"));
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 4);
        QCOMPARE(QDir(b.fx.root() + u"/usb"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    void copyHoldsWhatWasCommitted()
    {
        // Another PC is in the middle of a write: the copy holds the rows committed before it,
        // opens without the live file's journal, and the write goes on undisturbed.
        Backup b;
        Db::Connection other(u"OtherPC"_s);
        other.setDatabase(b.fx.mainPath());
        other.begin();
        other.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (9, '書きかけ')"_s);
        QVERIFY(QFile::exists(b.fx.mainPath() + u"-journal"_s));

        b.show();
        b.form->Edit2->setText(b.fx.root() + u"/usb"_s);
        b.form->RadioGroup1_1->click();
        b.run();
        const QString copy = b.fx.root() + u"/usb/data/LbxNData.db3"_s;
        QVERIFY(!QFile::exists(copy + u"-journal"_s));
        QCOMPARE(booksIn(copy), 3);
        other.commit();
        other.close();
        QCOMPARE(booksIn(b.fx.mainPath()), 4);
    }

    void failedOverwriteKeepsTheEarlierBackup()
    {
        // An earlier backup in the overwrite mode, then a run while another PC holds the
        // database locked: the run fails and the earlier backup is still whole.
        Backup b;
        const QString base = b.fx.root() + u"/usb"_s;
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = 1"_s, {base});
        b.show();
        b.run();
        const QString copy = base + u"/data/"_s;
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 3);

        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (4, '本4')"_s);
        Fixture::writeFile(b.fx.dataDir + u"Memo1.txt"_s, "preamble 2");
        Fixture::writeFile(b.fx.dataDir + u"Added.txt"_s, "new file");
        Db::Connection other(u"OtherPC"_s);
        other.setDatabase(b.fx.mainPath());
        other.exec(u"BEGIN EXCLUSIVE"_s);

        b.fx.dialogs.clear();
        b.fx.dialogs.answerConfirm(true);
        b.show();
        b.run();
        other.exec(u"ROLLBACK"_s);
        other.close();
        const QStringList texts = b.fx.dialogs.texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.at(0).contains(u"置き換えますか？"_s));
        QVERIFY2(texts.at(1).startsWith(u"データベースをコピーできません。"_s), qPrintable(texts.at(1)));
        QVERIFY(b.form->isVisible());
        QVERIFY(QFileInfo(copy + u"LbxNData.db3"_s).size() > 0);
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 3);
        QCOMPARE(readFile(copy + u"Memo1.txt"_s), QByteArray("preamble"));
        QCOMPARE(readFile(copy + u"rtf/note.rtf"_s), QByteArray("note"));
        QVERIFY(!QFile::exists(copy + u"Added.txt"_s));
        // Nothing half-made is left beside it.
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"data"_s});

        // Once the lock is gone the same run replaces it.
        b.fx.dialogs.clear();
        b.fx.dialogs.answerConfirm(true);
        b.run();
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 4);
        QCOMPARE(readFile(copy + u"Memo1.txt"_s), QByteArray("preamble 2"));
        QCOMPARE(readFile(copy + u"Added.txt"_s), QByteArray("new file"));
        QVERIFY(!b.form->isVisible());
    }

    void timeStampedRunKilledMidwayLeavesNoBackupFolder()
    {
        // The machine goes off in the middle of a time-stamped backup: the librarian must not
        // find a folder named like a backup that holds part of one (or nothing but the hidden
        // start of the copy), and the next run clears what was left.
        Backup b;
        for (int i = 0; i < 10; ++i)
            Fixture::writeFile(b.fx.dataDir + u"page%1.txt"_s.arg(i), "page");
        const QString base = b.fx.root() + u"/usb"_s;
        const QString stamped = base + u"/2024年04月04日09時05分"_s;
        BackupProcess run;
        run.start(QDir::cleanPath(b.fx.dataDir), stamped, 4);
        QVERIFY(run.waitUntilStopped());
        run.kill();
        QVERIFY2(!QFileInfo::exists(stamped), qPrintable(everythingIn(stamped).join(u", "_s)));
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        Clock::set(kRunAt.addSecs(60));
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = 0"_s, {base});
        b.show();
        b.run();
        QCOMPARE(everythingIn(base), QStringList{u"2024年04月04日09時06分"_s});
        const QString copy = base + u"/2024年04月04日09時06分/data/"_s;
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 3);
        QCOMPARE(readFile(copy + u"page9.txt"_s), QByteArray("page"));
        QCOMPARE(everythingIn(base + u"/2024年04月04日09時06分"_s), QStringList{u"data"_s});
    }

    void overwriteRunKilledWhileMovingInKeepsOneWholeBackup()
    {
        // An overwrite backup over an earlier one is killed the moment the new database is in
        // the backup folder: the folder holds one backup, the earlier or the new, never the new
        // database beside the earlier files.
        Backup b;
        const int pages = 3000;
        for (int i = 0; i < pages; ++i)
            Fixture::writeFile(b.fx.dataDir + u"page%1.txt"_s.arg(i, 4, 10, QLatin1Char('0')), "earlier");
        const QString source = QDir::cleanPath(b.fx.dataDir);
        const QString base = b.fx.root() + u"/usb"_s;
        const QString copy = base + u"/data/"_s;
        QVERIFY(BackupDataFolder(nullptr, source, base));
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 3);

        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (4, '本4')"_s);
        for (int i = 0; i < pages; ++i)
            Fixture::writeFile(b.fx.dataDir + u"page%1.txt"_s.arg(i, 4, 10, QLatin1Char('0')), "new");
        const quint64 earlierDatabase = inodeOf(copy + u"LbxNData.db3"_s);
        QVERIFY(earlierDatabase != 0);
        BackupProcess run;
        run.start(source, base, 0);
        QDeadlineTimer deadline(120000);
        while (inodeOf(copy + u"LbxNData.db3"_s) == earlierDatabase && run.process.state() != QProcess::NotRunning
               && !deadline.hasExpired()) {
        }
        run.kill();

        const int books = booksIn(copy + u"LbxNData.db3"_s);
        QVERIFY(books == 3 || books == 4);
        const QByteArray expected = books == 4 ? "new" : "earlier";
        int same = 0;
        for (int i = 0; i < pages; ++i)
            same += readFile(copy + u"page%1.txt"_s.arg(i, 4, 10, QLatin1Char('0'))) == expected ? 1 : 0;
        QCOMPARE(same, pages);
        QCOMPARE(readFile(copy + u"Memo1.txt"_s), QByteArray("preamble"));

        // The next run finishes the job and nothing of the killed one is left beside it.
        b.fx.dialogs.answerConfirm(true);
        QVERIFY(BackupDataFolder(nullptr, source, base));
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 4);
        QCOMPARE(readFile(copy + u"page2999.txt"_s), QByteArray("new"));
        QCOMPARE(everythingIn(base), QStringList{u"data"_s});
    }

    void overwriteRunKilledWhileCopyingKeepsTheEarlierBackup()
    {
        Backup b;
        const QString source = QDir::cleanPath(b.fx.dataDir);
        const QString base = b.fx.root() + u"/usb"_s;
        const QString copy = base + u"/data/"_s;
        QVERIFY(BackupDataFolder(nullptr, source, base));
        const QStringList earlier = everythingIn(copy);

        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (4, '本4')"_s);
        Fixture::writeFile(b.fx.dataDir + u"Memo1.txt"_s, "preamble 2");
        Fixture::writeFile(b.fx.dataDir + u"Added.txt"_s, "new file");
        BackupProcess run;
        run.start(source, base, 2);
        QVERIFY(run.waitUntilStopped());
        run.kill();
        QCOMPARE(everythingIn(copy), earlier);
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 3);
        QCOMPARE(readFile(copy + u"Memo1.txt"_s), QByteArray("preamble"));

        b.fx.dialogs.answerConfirm(true);
        QVERIFY(BackupDataFolder(nullptr, source, base));
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 4);
        QCOMPARE(readFile(copy + u"Added.txt"_s), QByteArray("new file"));
        QCOMPARE(everythingIn(base), QStringList{u"data"_s});
    }

    void keepingTheEarlierBackupSaysNothingWasCopied()
    {
        Backup b;
        const QString base = b.fx.root() + u"/usb"_s;
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = 1"_s, {base});
        b.show();
        b.run();
        Fixture::writeFile(b.fx.dataDir + u"Memo1.txt"_s, "preamble 2");

        b.fx.dialogs.clear();
        b.fx.dialogs.answerConfirm(false);
        b.show();
        b.run();
        const QStringList texts = b.fx.dialogs.texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.at(0).contains(u"置き換えますか？"_s));
        QCOMPARE(texts.at(1), u"前のバックアップを置き換えなかったので、何もコピーしていません。\r\n保存先は　"_s + base
                                  + u"　のフォルダの中です。"_s);
        QVERIFY(b.form->isVisible());
        QCOMPARE(readFile(base + u"/data/Memo1.txt"_s), QByteArray("preamble"));
    }

    void destinationInsideTheDataFolderIsRefused_data()
    {
        QTest::addColumn<QString>("base"); // under the folder that holds the data folder
        QTest::addColumn<int>("mode");
        QTest::newRow("a folder inside it") << u"/data/backup"_s << 1;
        QTest::newRow("time-stamped inside it") << u"/data/"_s << 0;
        QTest::newRow("the data folder itself") << u"/data"_s << 1;
        QTest::newRow("through ..") << u"/other/../data/backup"_s << 1;
    }
    void destinationInsideTheDataFolderIsRefused()
    {
        QFETCH(QString, base);
        QFETCH(int, mode);
        Backup b;
        QDir().mkpath(b.fx.root() + u"/other"_s);
        const QString full = b.fx.root() + base;
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = ?"_s, {full, mode});
        const QStringList before = QDir(b.fx.dataDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        b.show();
        b.run();
        QCOMPARE(b.fx.dialogs.texts(), QStringList{u"保存先がデータのフォルダの中にあるので、バックアップできません。\r\n"
                                                   "データのフォルダの外を選んでください。"_s});
        QVERIFY(b.form->isVisible());
        QCOMPARE(QDir(b.fx.dataDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    void copyOntoTheDataFolderIsRefused_data()
    {
        // The data folder arrives as a folder of its own name inside the destination.
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("mode");
        QTest::newRow("overwrite into its parent") << QString() << 1;
        QTest::newRow("its parent through ..") << u"/data/.."_s << 1;
        QTest::newRow("its parent with a trailing separator") << u"/"_s << 1;
    }
    void copyOntoTheDataFolderIsRefused()
    {
        QFETCH(QString, base);
        QFETCH(int, mode);
        Backup b;
        const QString full = b.fx.root() + base;
        QCOMPARE(QDir::cleanPath(full), QFileInfo(QDir::cleanPath(b.fx.dataDir)).path());
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = ?"_s, {full, mode});
        const QString database = b.fx.dataDir + u"LbxNData.db3"_s;
        const QByteArray before = readFile(database);
        const QStringList entries = everythingIn(b.fx.dataDir);
        const QStringList beside = everythingIn(b.fx.root());
        b.show();
        b.run();
        const QString copy = QDir::toNativeSeparators(b.fx.root() + u"/data"_s);
        QCOMPARE(b.fx.dialogs.texts(),
                 QStringList{u"データのフォルダは保存先の中の　"_s + copy
                             + u"　にコピーされますが、そこはデータのフォルダそのもの（またはそれを含むフォルダ）なので、"
                               "バックアップできません。\r\n別の保存先を選んでください。"_s});
        QVERIFY(b.form->isVisible());
        QCOMPARE(everythingIn(b.fx.dataDir), entries);
        QCOMPARE(everythingIn(b.fx.root()), beside);
        QCOMPARE(readFile(database), before);
    }

    void destinationBesideTheDataFolderIsTaken()
    {
        // A sibling whose name begins like the data folder's is not inside it.
        Backup b;
        const QString sibling = QDir::cleanPath(b.fx.dataDir) + u"2"_s;
        b.show();
        b.form->RadioGroup1_1->click();
        b.form->Edit2->setText(sibling);
        b.run();
        QCOMPARE(b.fx.dialogs.texts().size(), 1);
        QVERIFY(b.fx.dialogs.texts().first().startsWith(u"データのバックアップは終わりました。"_s));
        QCOMPARE(booksIn(sibling + u"/data/LbxNData.db3"_s), 3);
    }

    void refusedDestinations_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("the root: no folder left") << u"/"_s;
        QTest::newRow("a drive without its root") << u"D:"_s;
        QTest::newRow("one character") << u"x"_s;
    }
    void refusedDestinations()
    {
        QFETCH(QString, base);
        Backup b;
        b.show();
        b.form->RadioGroup1_1->click();
        b.form->Edit2->setText(base);
        b.run();
        QCOMPARE(b.fx.dialogs.texts(), QStringList{u"保存先のデータパス名が正しくないので、確かめてください。"_s});
        QVERIFY(b.form->isVisible());
        QVERIFY(!QFile::exists(b.fx.progDir + base + u"/data"_s));
        b.form->close();
        QCOMPARE(storedSettings(), (QVariantList{base, 1}));
    }

    void failingDestinationSaysSoAndStaysOpen()
    {
        Backup b;
        const QString blocker = b.fx.root() + u"/file"_s;
        Fixture::writeFile(blocker, "not a folder");
        b.show();
        b.form->Edit2->setText(blocker + u"/backup"_s);
        b.run();
        const QStringList texts = b.fx.dialogs.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(u"コピー先のフォルダを作成できません。"_s), qPrintable(texts.first()));
        QVERIFY(b.form->isVisible());
    }

    void copyThroughAnotherPathIsRefused_data()
    {
        // The data folder is the fixture's "data"; links are made before the run (at: target,
        // under the temporary folder) and the data folder is configured under another path.
        QTest::addColumn<QStringList>("links");     // "link>target"
        QTest::addColumn<QString>("dataFolder");    // as configured, "" for the real one
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("copyPlace");     // named in the message, "" for the "inside" one
        const QString stamp = u"2024年04月04日09時05分"_s;
        QTest::newRow("overwrite into the folder holding a link to the data")
            << QStringList{u"home2/lbx>data"_s} << u"home2/lbx/"_s << u"home2"_s << 1 << u"home2/lbx"_s;
        QTest::newRow("time-stamped into the folder holding a link to the data")
            << QStringList{u"usb/%1/lbx>data"_s.arg(stamp)} << u"usb/%1/lbx/"_s.arg(stamp) << u"usb"_s << 0
            << u"usb/%1/lbx"_s.arg(stamp);
        QTest::newRow("destination through a link of its own")
            << QStringList{u"home2/lbx>data"_s, u"alias>home2"_s} << u"home2/lbx/"_s << u"alias"_s << 1
            << u"alias/lbx"_s;
        QTest::newRow("the copy's place is a link into the data folder")
            << QStringList{u"usb/data>data/rtf"_s} << QString() << u"usb"_s << 1 << QString();
    }
    void copyThroughAnotherPathIsRefused()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, dataFolder);
        QFETCH(QString, base);
        QFETCH(int, mode);
        QFETCH(QString, copyPlace);
        Backup b;
        const QString root = b.fx.root() + u'/';
        for (const QString &link : std::as_const(links)) {
            const QString at = root + link.section(u'>', 0, 0);
            QVERIFY(QDir().mkpath(QFileInfo(at).path()));
            QVERIFY(QFile::link(root + link.section(u'>', 1), at));
        }
        if (!dataFolder.isEmpty())
            DataFolder = root + dataFolder;
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = ?"_s, {QString(root + base), mode});
        const QByteArray database = readFile(b.fx.mainPath());
        const QStringList data = treeOf(b.fx.dataDir);
        const QStringList around = treeOf(root).filter(QRegularExpression(u"^(?!prog/)"_s));
        b.show();
        b.run();
        const QString refusal = copyPlace.isEmpty()
            ? u"保存先がデータのフォルダの中にあるので、バックアップできません。\r\nデータのフォルダの外を選んでください。"_s
            : u"データのフォルダは保存先の中の　"_s + QDir::toNativeSeparators(root + copyPlace)
                + u"　にコピーされますが、そこはデータのフォルダそのもの（またはそれを含むフォルダ）なので、"
                  "バックアップできません。\r\n別の保存先を選んでください。"_s;
        QCOMPARE(b.fx.dialogs.texts(), QStringList{refusal});
        QVERIFY(b.form->isVisible());
        QCOMPARE(readFile(b.fx.mainPath()), database);
        QCOMPARE(treeOf(b.fx.dataDir), data);
        QCOMPARE(treeOf(root).filter(QRegularExpression(u"^(?!prog/)"_s)), around);
    }

    void copyOntoAFullDiskSaysSoInJapanese()
    {
        // The USB stick has no room left: the box tells the cause in our words, SQLite's own
        // text only as the detail, and nothing is left on the stick.
        Backup b;
        const QString usb = b.fx.root() + u"/usb"_s;
        QVERIFY(QDir().mkpath(usb));
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = 1"_s, {usb});
        b.show();
        {
            FullDisk full(usb);
            b.run();
        }
        QCOMPARE(b.fx.dialogs.shown.size(), 1);
        QCOMPARE(b.fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        const QString text = b.fx.dialogs.shown.first().text;
        const QString head = u"データベースをコピーできません。\n"_s + QDir::toNativeSeparators(b.fx.mainPath()) + u"\n→ "_s
                             + QDir::toNativeSeparators(usb + u"/data/LbxNData.db3"_s)
                             + u"\nディスクの空き容量が足りないため、書き込めませんでした。不要なファイルを削除して空きを作ってから、もう一度実行してください。\n\n詳細: "_s;
        QVERIFY2(text.startsWith(head), qPrintable(text));
        QVERIFY2(text.mid(head.size()).contains(u"database or disk is full"_s), qPrintable(text));
        QVERIFY(!text.mid(head.size()).contains(u'\n'));
        QVERIFY(b.form->isVisible());
        QCOMPARE(everythingIn(usb), QStringList());
    }

    void damagedOrMissingDataNeverReplacesTheBackup_data()
    {
        // What SQLite answers the copy of each file is in the row's name; the file's quick check,
        // the copy's full check (or the file's absence) decide what is said and whether the last
        // backup is replaced.
        QTest::addColumn<FileDamage>("damage");
        QTest::addColumn<int>("seed");     // of the bytes written into a page
        QTest::addColumn<QString>("told"); // done, damaged or missing
        QTest::newRow("bytes in a page: copied, the copy damaged") << FileDamage::PageBytes << 0 << u"damaged"_s;
        QTest::newRow("bytes in a page: answered as a full disk") << FileDamage::PageBytes << 1 << u"damaged"_s;
        QTest::newRow("zeroed leaf of Book: answered as damaged") << FileDamage::ZeroedLeaf << 0 << u"damaged"_s;
        QTest::newRow("damaged free list: the copy would be whole") << FileDamage::FreeList << 0 << u"damaged"_s;
        QTest::newRow("header cut short") << FileDamage::HeaderCut << 0 << u"damaged"_s;
        QTest::newRow("whole hot journal: played back, the copy is whole") << FileDamage::HotJournal << 0 << u"done"_s;
        QTest::newRow("damaged hot journal") << FileDamage::DamagedJournal << 0 << u"damaged"_s;
        QTest::newRow("journal played back, the index wrong: the copy passes its quick check")
            << FileDamage::JournalIndexes << 0 << u"damaged"_s;
        QTest::newRow("schema format number of the header") << FileDamage::SchemaFormat << 0 << u"damaged"_s;
        QTest::newRow("page size of the header") << FileDamage::PageSize << 0 << u"damaged"_s;
        QTest::newRow("reserved bytes of the header") << FileDamage::ReservedBytes << 0 << u"damaged"_s;
        QTest::newRow("payload fractions of the header") << FileDamage::PayloadFractions << 0 << u"damaged"_s;
        QTest::newRow("removed while open") << FileDamage::Removed << 0 << u"missing"_s;
    }
    void damagedOrMissingDataNeverReplacesTheBackup()
    {
        QFETCH(FileDamage, damage);
        QFETCH(int, seed);
        QFETCH(QString, told);
        Backup b;
        fillForDamage(b.fx.mainPath());
        const QString base = b.fx.root() + u"/usb"_s;
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName2 = ?, PM10 = 1"_s, {base});
        b.show();
        b.run();
        const QString copy = base + u"/data/"_s;
        QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 600);
        const QMap<QString, QByteArray> earlier = filesIn(base);

        if (damage == FileDamage::Removed)
            QCOMPARE(DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book"_s).toInt(), 600);
        else
            DM->FDConnectionMain.close();
        QString why;
        QVERIFY2(damageFile(b.fx.mainPath(), damage, &why, seed), qPrintable(why));
        const bool there = QFile::exists(b.fx.mainPath());

        b.fx.dialogs.clear();
        if (told != u"missing"_s)
            b.fx.dialogs.answerConfirm(true); // replace the last backup
        b.show();
        b.run();
        const QList<ScriptedDialogs::Shown> shown = b.fx.dialogs.shown;
        QVERIFY(!shown.isEmpty());
        const ScriptedDialogs::Shown &box = shown.last();
        const QString file = QDir::toNativeSeparators(b.fx.mainPath());
        if (told == u"done"_s) {
            QVERIFY2(box.text.startsWith(u"データのバックアップは終わりました。"_s), qPrintable(box.text));
            QCOMPARE(booksIn(copy + u"LbxNData.db3"_s), 600);
            Db::Connection check(u"CopyCheck"_s);
            check.setDatabase(copy + u"LbxNData.db3"_s);
            QCOMPARE(check.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        } else {
            QCOMPARE(box.kind, Dialogs::Kind::Error);
            if (told == u"damaged"_s) {
                const QString head = u"データファイル "_s + file + u" が壊れているため、バックアップできませんでした。\r\n"
                                     "壊れたコピーで前のバックアップを置き換えないよう、保存先は元のままにしてあります。\r\n"
                                     "障害が生じる前にバックアップをしたデータファイルで復旧させるか、"
                                     "「データテーブルの修復」を実行してください。\n\n詳細: "_s;
                QVERIFY2(box.text.startsWith(head), qPrintable(box.text));
                const QString detail = box.text.mid(head.size());
                QVERIFY2(!detail.isEmpty() && !detail.contains(u'\n'), qPrintable(detail));
            } else {
                QCOMPARE(box.text, u"データファイル "_s + file + u" が見つからないため、バックアップできませんでした。\r\n"
                                       "使用中に削除または移動された可能性があります。保存先は元のままです。"_s);
                QCOMPARE(shown.size(), 1); // refused before the question of replacing
            }
            QVERIFY(!b.fx.dialogs.texts().join(u'\n').contains(u"データのバックアップは終わりました。"_s));
            QVERIFY(b.form->isVisible());
            // The last backup byte for byte, and nothing beside it.
            QCOMPARE(filesIn(base), earlier);
            QCOMPARE(everythingIn(base), QStringList{u"data"_s});

            // Nor does a time-stamped run leave a folder that looks like a backup.
            b.fx.dialogs.clear();
            b.form->RadioGroup1_0->click();
            b.run();
            QCOMPARE(b.fx.dialogs.shown.size(), 1);
            QCOMPARE(b.fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
            QCOMPARE(everythingIn(base), QStringList{u"data"_s});
        }
        // No file is made where the data file was not.
        QCOMPARE(QFile::exists(b.fx.mainPath()), there);
    }

    void browseStartsAtTheFieldAndCancelKeepsIt_data()
    {
        QTest::addColumn<QString>("typed"); // under the temporary folder when it begins with "/"
        QTest::addColumn<QString>("start"); // the same; "~" for the home folder
        QTest::newRow("an existing folder") << u"/usb"_s << u"/usb"_s;
        QTest::newRow("with a trailing separator") << u"/usb/"_s << u"/usb"_s;
        QTest::newRow("a folder not made yet") << u"/usb/2024/april"_s << u"/usb"_s;
        QTest::newRow("a file in the way") << u"/usb/file/backup"_s << u"/usb"_s;
        QTest::newRow("no folder at all") << u"backup"_s << u"~"_s;
    }
    void browseStartsAtTheFieldAndCancelKeepsIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, start);
        Backup b;
        const QString root = b.fx.root();
        QDir().mkpath(root + u"/usb"_s);
        Fixture::writeFile(root + u"/usb/file"_s, "not a folder");
        const QString text = typed.startsWith(u'/') ? root + typed : typed;
        b.show();
        b.form->RadioGroup1_1->click();
        // A folder picked earlier in the run does not take the place of what the field shows now.
        QDir().mkpath(root + u"/picked"_s);
        b.fx.dialogs.answerFile(root + u"/picked"_s);
        b.form->findChild<QPushButton *>(u"BrowseButton"_s)->click();
        b.fx.dialogs.clear();
        b.form->Edit2->setText(text);
        const QString destination = b.form->Edit1->text();
        b.form->findChild<QPushButton *>(u"BrowseButton"_s)->click(); // cancelled: no answer given
        QCOMPARE(b.fx.dialogs.shown.size(), 1);
        QCOMPARE(b.fx.dialogs.shown.first().kind, Dialogs::Kind::Folder);
        QCOMPARE(b.fx.dialogs.shown.first().caption, u"保存先のフォルダ選択"_s);
        QCOMPARE(b.fx.dialogs.shown.first().path, start == u"~"_s ? b.fx.homeDir : root + start);
        QCOMPARE(b.form->Edit2->text(), text);
        QCOMPARE(b.form->Edit1->text(), destination);
        b.form->close();
        QCOMPARE(storedSettings(), (QVariantList{text, 1}));
    }

    void cancelStoresBaseAndMode()
    {
        Backup b;
        b.show();
        b.fx.dialogs.answerFile(u"/media/usb"_s);
        b.form->findChild<QPushButton *>(u"BrowseButton"_s)->click();
        QCOMPARE(b.form->Edit2->text(), u"/media/usb"_s);
        b.form->RadioGroup1_1->click();
        b.form->findChild<QPushButton *>(u"CancelButton"_s)->click();
        QCOMPARE(storedSettings(), (QVariantList{u"/media/usb"_s, 1}));
        QVERIFY(!DM->Head->isActive());

        // A cancelled folder choice leaves the base as it was.
        b.show();
        QCOMPARE(b.form->Edit2->text(), u"/media/usb"_s);
        QVERIFY(b.form->RadioGroup1_1->isChecked());
        b.form->findChild<QPushButton *>(u"BrowseButton"_s)->click();
        QCOMPARE(b.form->Edit2->text(), u"/media/usb"_s);
    }
};

LBX_TEST(TestBackup);
#include "TestBackup.moc"
