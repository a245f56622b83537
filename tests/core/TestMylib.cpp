// The shared utilities: text helpers, folder creation and copy, download, grid export.
#include "Fixture.h"
#include "HttpServer.h"
#include "ShellRecorder.h"
#include "SheetTools.h"
#include "TestRunner.h"

#include "core/Mylib.h"
#include "platform/Progress.h"
#include "platform/Spreadsheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Records what a copy reports instead of showing it. Start stores the total and each step appends
// its count. wasCanceled turns true only when cancelAfterFirst is set and at least one step has
// arrived, so a copy can be stopped after its first file.
struct RecordedProgress : Progress
{
    // Stays -1 until start is called, so a test can tell a missing start from a zero total.
    int total = -1;
    QList<int> steps;
    bool finished = false;
    bool cancelAfterFirst = false;
    void start(int t, const QString &) override { total = t; }
    void step(int done) override { steps << done; }
    bool wasCanceled() const override { return cancelAfterFirst && !steps.isEmpty(); }
    void finish() override { finished = true; }
};

// Creates any missing parent folders before writing. A failed open fails the running test through
// QVERIFY and returns before anything is written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expectation.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes a folder take no new files, or take them again. Permissions hold no superuser back:
// the file system's immutable flag then does, where it has one. False when neither holds.
bool refuseWrites(const QString &dir, bool refuse)
{
    // Opens the folder itself to get a descriptor for the flag calls. When this or the flag read
    // fails, the immutable step is skipped and only permissions change.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // Setting or clearing touches only the immutable bit and keeps every other flag. The
            // result of the write call is not checked here; the probe below tests what actually
            // happened.
            flags = refuse ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    // Owner read and execute keep the folder listable and enterable while write is dropped;
    // restoring gives owner write back.
    QFile::setPermissions(dir, refuse ? QFile::ReadOwner | QFile::ExeOwner
                                      : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Restoring needs no probe, so it reports success at once.
    if (!refuse)
        return true;
    // A probe file shows whether the refusal holds. If it cannot be opened, writes are refused;
    // otherwise it is removed again and false says writes still pass.
    QFile probe(QDir(dir).filePath(u"probe"_s));
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.remove();
    return false;
}

} // namespace

// Each private slot is one test. A slot ending in _data adds rows that QFETCH reads in the slot of
// the same name, run once per row.
class TestMylib : public QObject
{
    Q_OBJECT
private slots:
    void halfWidth_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Full-width forms map to half-width ones. Voiced and semi-voiced katakana each become two
        // characters, a base plus a mark.
        QTest::newRow("digits and ideographic space") << u"１２３　４"_s << u"123 4"_s;
        QTest::newRow("letters") << u"ＡＢＣｘｙｚ"_s << u"ABCxyz"_s;
        QTest::newRow("symbols") << u"（＋）－＝"_s << u"(+)-="_s;
        QTest::newRow("voiced katakana") << u"ガ"_s << u"ｶﾞ"_s;
        QTest::newRow("semi-voiced katakana") << u"パ"_s << u"ﾊﾟ"_s;
        QTest::newRow("prolonged sound mark") << u"カード"_s << u"ｶｰﾄﾞ"_s;
        QTest::newRow("japanese punctuation") << u"「本」、。・"_s << u"｢本｣､｡･"_s;
        // Hiragana and kanji have no half-width form and pass through unchanged.
        QTest::newRow("hiragana and kanji unchanged") << u"ほん図書館"_s << u"ほん図書館"_s;
        QTest::newRow("half-width unchanged") << u"abc 123 ｶﾅ"_s << u"abc 123 ｶﾅ"_s;
        // 300 full-width digits convert one to one, and the result is cut to 256 characters.
        QTest::newRow("cut at 256") << QString(300, QChar(0xFF11)) << QString(256, u'1');
        // 200 voiced katakana would become 400 half-width characters. Expecting 128 pairs, which
        // is 256 characters, shows the cut is applied after conversion, not to the input length.
        QTest::newRow("cut after conversion") << QString(200, QChar(0x30AC)) << u"ｶﾞ"_s.repeated(128);
    }

    void halfWidth()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(ToHalfWidth(in), out);
    }

    // Only ASCII commas become spaces, one for one, so ",," gives two spaces and the ideographic
    // comma stays.
    void commaToSpace() { QCOMPARE(CommaToSpace(u"a,b,,「c」、"_s), u"a b  「c」、"_s); }

    void split_data()
    {
        QTest::addColumn<bool>("tab");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("values");
        // Used as max when a row sets no limit on the number of values.
        const int all = std::numeric_limits<int>::max();
        // In CSV rows quotes group text and are stripped. A comma inside quotes stays in the
        // value, a doubled quote yields one quote, and empty fields, a trailing one included, come
        // back as empty strings.
        QTest::newRow("csv second quoted") << false << u"10,\"図　書　館\",x"_s << all
                                           << QStringList{u"10"_s, u"図　書　館"_s, u"x"_s};
        QTest::newRow("csv comma inside quotes") << false << u"1,\"a,b\",3"_s << all
                                                 << QStringList{u"1"_s, u"a,b"_s, u"3"_s};
        QTest::newRow("csv doubled quote") << false << u"\"say \"\"hi\"\"\",x"_s << all
                                           << QStringList{u"say \"hi\""_s, u"x"_s};
        QTest::newRow("csv empty quoted") << false << u"\"\",b"_s << all << QStringList{QString(), u"b"_s};
        QTest::newRow("csv empty values") << false << u"a,,c,"_s << all
                                          << QStringList{u"a"_s, QString(), u"c"_s, QString()};
        // An empty line still yields exactly one empty value.
        QTest::newRow("csv empty line") << false << QString() << all << QStringList{QString()};
        // max caps the list; values past it are dropped.
        QTest::newRow("csv more values than room") << false << u"a,b,c,d"_s << 2 << QStringList{u"a"_s, u"b"_s};
        // 2999 letters plus ",b" make 3001 characters. Keeping the first value with an empty
        // second shows the line is cut to 3000 characters before splitting, leaving only the
        // comma.
        QTest::newRow("csv line cut at 3000") << false << QString(2999, u'a') + u",b"_s << all
                                              << QStringList{QString(2999, u'a'), QString()};
        // Tab splitting treats quotes as ordinary text: they stay in the values, a tab inside them
        // still splits, and commas are not separators.
        QTest::newRow("tab keeps quotes") << true << u"a\t\"b\"\t\tc"_s << all
                                          << QStringList{u"a"_s, u"\"b\""_s, QString(), u"c"_s};
        QTest::newRow("tab inside quotes splits") << true << u"\"a\tb\",c"_s << all
                                                  << QStringList{u"\"a"_s, u"b\",c"_s};
        QTest::newRow("tab more values than room") << true << u"0\t1\t2"_s << 2 << QStringList{u"0"_s, u"1"_s};
    }

    void split()
    {
        QFETCH(bool, tab);
        QFETCH(QString, line);
        QFETCH(int, max);
        QFETCH(QStringList, values);
        QCOMPARE(tab ? SplitTabLine(line, max) : SplitCsvLine(line, max), values);
    }

    void forceDirs_data()
    {
        QTest::addColumn<QString>("path");     // below the temporary root
        QTest::addColumn<bool>("created");
        QTest::addColumn<QStringList>("exist");
        QTest::addColumn<QStringList>("missing");
        // Only folders named up to the last separator are made, so "a/b" creates a but not b. The
        // result is true when something was created and false when the folder already exists or a
        // file blocks the path.
        QTest::newRow("ending in separator") << u"a/b/"_s << true << QStringList{u"a"_s, u"a/b"_s} << QStringList();
        QTest::newRow("without final separator") << u"a/b"_s << true << QStringList{u"a"_s} << QStringList{u"a/b"_s};
        QTest::newRow("already there") << u"old/"_s << false << QStringList{u"old"_s} << QStringList();
        // "file" is a regular file made by the test, so nothing can be created below it.
        QTest::newRow("below a file") << u"file/x/"_s << false << QStringList() << QStringList{u"file/x"_s};
    }

    void forceDirs()
    {
        QFETCH(QString, path);
        QFETCH(bool, created);
        QFETCH(QStringList, exist);
        QFETCH(QStringList, missing);
        // A fresh root for each row holds the folder "old" and the file "file" the rows above rely
        // on.
        QTemporaryDir root;
        QDir(root.path()).mkdir(u"old"_s);
        writeFile(root.filePath(u"file"_s), "x");
        QCOMPARE(ForceDirs(root.filePath(path)), created);
        for (const QString &d : std::as_const(exist))
            QVERIFY2(QFileInfo(root.filePath(d)).isDir(), qPrintable(d));
        for (const QString &d : std::as_const(missing))
            QVERIFY2(!QFileInfo::exists(root.filePath(d)), qPrintable(d));
    }

    // The source folder itself arrives inside dest, which is created along with its parents. Empty
    // folders and modification times carry over. Progress counts files only: two files give total
    // 2, steps 1 and 2, then finish, and success shows no dialog.
    void copyFolderArrivesInsideDestination()
    {
        Fixture fx;
        const QString src = fx.root() + u"/Kodex"_s;
        writeFile(src + u"/LbxNData.db3"_s, "db");
        writeFile(src + u"/rtf/1.rtf"_s, "rich");
        QDir().mkpath(src + u"/empty"_s);
        {
            QFile db(src + u"/LbxNData.db3"_s);
            QVERIFY(db.open(QIODevice::ReadWrite));
            // The block closes the file before the copy starts, so the time set here is the one
            // the copy sees.
            db.setFileTime(QDateTime(QDate(2024, 4, 4), QTime(9, 5)), QFileDevice::FileModificationTime);
        }
        // The destination name holds non-ASCII text, so the copy is checked on such paths.
        const QString dest = fx.root() + u"/backup/2024年04月04日09時05分"_s;

        RecordedProgress progress;
        QVERIFY(CopyFolder(nullptr, src, dest, &progress));
        QCOMPARE(readFile(dest + u"/Kodex/LbxNData.db3"_s), QByteArray("db"));
        QCOMPARE(readFile(dest + u"/Kodex/rtf/1.rtf"_s), QByteArray("rich"));
        QVERIFY(QFileInfo(dest + u"/Kodex/empty"_s).isDir());
        QCOMPARE(QFileInfo(dest + u"/Kodex/LbxNData.db3"_s).lastModified(), QDateTime(QDate(2024, 4, 4), QTime(9, 5)));
        QCOMPARE(progress.total, 2);
        QCOMPARE(progress.steps, (QList<int>{1, 2}));
        QVERIFY(progress.finished);
        QVERIFY(fx.dialogs.texts().isEmpty());
    }

    void copyFolderOverAnEarlierCopy_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replace") << true;
        QTest::newRow("keep") << false;
    }

    void copyFolderOverAnEarlierCopy()
    {
        QFETCH(bool, replace);
        Fixture fx;
        const QString src = fx.root() + u"/Kodex"_s;
        writeFile(src + u"/a.txt"_s, "new a");
        writeFile(src + u"/b.txt"_s, "new b");
        writeFile(src + u"/c.txt"_s, "new c");
        const QString dest = fx.root() + u"/backup/"_s;
        writeFile(dest + u"Kodex/a.txt"_s, "old a");
        writeFile(dest + u"Kodex/b.txt"_s, "old b");
        // One answer covers every clash. Files present in both places are replaced or kept
        // together, while c.txt, which exists only in the source, is copied either way.
        fx.dialogs.answerConfirm(replace);

        RecordedProgress progress;
        QVERIFY(CopyFolder(nullptr, src, dest, &progress));
        QCOMPARE(fx.dialogs.shown.size(), 1); // one question for all files
        QCOMPARE(fx.dialogs.shown.at(0).kind, Dialogs::Kind::Confirm);
        QCOMPARE(readFile(dest + u"Kodex/a.txt"_s), replace ? QByteArray("new a") : QByteArray("old a"));
        QCOMPARE(readFile(dest + u"Kodex/b.txt"_s), replace ? QByteArray("new b") : QByteArray("old b"));
        QCOMPARE(readFile(dest + u"Kodex/c.txt"_s), QByteArray("new c"));
    }

    void copyFolderFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("destination below a file") << u"file"_s;
        QTest::newRow("source missing") << u"nosource"_s;
        QTest::newRow("cancelled") << u"cancel"_s;
    }

    // Three rows fail in different ways: a destination below a regular file, a missing source, and
    // a cancel after the first file. Each returns false. Only the rows the user did not cause show
    // one error dialog.
    void copyFolderFailures()
    {
        QFETCH(QString, kind);
        Fixture fx;
        const QString src = fx.root() + u"/Kodex"_s;
        writeFile(src + u"/a.txt"_s, "a");
        writeFile(src + u"/b.txt"_s, "b");
        writeFile(fx.root() + u"/plain"_s, "x");
        QString dest = fx.root() + u"/backup"_s;
        if (kind == u"file"_s)
            dest = fx.root() + u"/plain/backup"_s;

        RecordedProgress progress;
        progress.cancelAfterFirst = kind == u"cancel"_s;
        QVERIFY(!CopyFolder(nullptr, kind == u"nosource"_s ? fx.root() + u"/none"_s : src, dest, &progress));
        if (kind == u"cancel"_s) {
            QVERIFY(fx.dialogs.texts().isEmpty()); // the user knows they cancelled
            // wasCanceled turns true once step 1 has arrived, so the copy stops before a second
            // file.
            QCOMPARE(progress.steps, QList<int>{1});
        } else {
            QCOMPARE(fx.dialogs.shown.size(), 1);
            QCOMPARE(fx.dialogs.shown.at(0).kind, Dialogs::Kind::Error);
        }
        // Checks the default backup path in every row; for the file row the copy was aimed
        // elsewhere.
        QVERIFY(!QFile::exists(fx.root() + u"/backup/Kodex/b.txt"_s));
    }

    void fetchUrlToFile()
    {
        HttpServer server;
        server.route(u"/tool.exe"_s, "MZ tool", 200, "application/octet-stream");
        QTemporaryDir dir;
        const QString file = dir.filePath(u"tool.exe"_s);
        QVERIFY(FetchUrlToFile(server.base() + u"/tool.exe"_s, file));
        QCOMPARE(readFile(file), QByteArray("MZ tool"));

        const QString other = dir.filePath(u"other"_s);
        QVERIFY(!FetchUrlToFile(server.base() + u"/missing"_s, other));
        QVERIFY(!FetchUrlToFile(u"file://"_s + file, other));
        QVERIFY(!FetchUrlToFile(QString(), other));
        QVERIFY(!QFile::exists(other));
    }

    // Only a lower bound is checked, since the wait may legitimately run longer.
    void waitMs()
    {
        QElapsedTimer t;
        t.start();
        WaitMs(60);
        QVERIFY(t.elapsed() >= 60);
    }

    // The hidden column 1 is left out of the sheet, the empty cell produces no text, and "<&>"
    // appears escaped as stored in the sheet's XML. One .xlsx is opened, and it exists when
    // checked.
    void gridToExcelWritesVisibleColumns()
    {
        Fixture fx;
        ShellRecorder shell;
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({u"書名"_s, u"隠し列"_s, u"著者"_s});
        model.appendRow({new QStandardItem(u"本A"_s), new QStandardItem(u"秘密1"_s), new QStandardItem(u"甲"_s)});
        model.appendRow({new QStandardItem(u"本B"_s), new QStandardItem(u"秘密2"_s), new QStandardItem()});
        model.appendRow({new QStandardItem(u"<&>"_s), new QStandardItem(u"秘密3"_s), new QStandardItem(u"丙"_s)});
        QTableView grid;
        grid.setModel(&model);
        grid.setColumnHidden(1, true);
        // Moving the current cell to row 2 lets the later check show that the export leaves it at
        // row 0.
        grid.setCurrentIndex(model.index(2, 0));
        fx.dialogs.answerConfirm(true);

        GridToExcel(&grid);

        QCOMPARE(fx.dialogs.texts(), QStringList{u"Excelに出力しますか？"_s});
        const QStringList opened = shell.targets(Shell::Kind::OpenDocument);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.at(0).endsWith(u".xlsx"_s));
        QVERIFY(QFile::exists(opened.at(0)));
        QCOMPARE(grid.currentIndex().row(), 0);

        // The file is removed before the possible skip, so it is not left behind when no reader is
        // available.
        const QStringList texts = xlsxTexts(opened.at(0));
        QFile::remove(opened.at(0));
        if (texts.isEmpty())
            QSKIP("neither unzip nor python3 to read the spreadsheet");
        QCOMPARE(texts, (QStringList{u"書名"_s, u"著者"_s, u"本A"_s, u"甲"_s, u"本B"_s, u"&lt;&amp;&gt;"_s, u"丙"_s}));
    }

    // Answering no leaves the shell untouched, and only the confirm question is shown.
    void gridToExcelAnsweredNo()
    {
        Fixture fx;
        ShellRecorder shell;
        QStandardItemModel model(1, 1);
        QTableView grid;
        grid.setModel(&model);
        fx.dialogs.answerConfirm(false);
        GridToExcel(&grid);
        QVERIFY(shell.calls.isEmpty());
        QCOMPARE(fx.dialogs.texts(), QStringList{u"Excelに出力しますか？"_s});
    }

    // A sheet that cannot be written is told as such, naming the file and why, not as a missing
    // spreadsheet program; the wait cursor is back and no program is asked to open anything.
    void gridToExcelIntoAFolderThatTakesNoFiles()
    {
        Fixture fx;
        ShellRecorder shell;
        const QString documents = fx.homeDir + u"/Documents"_s;
        QVERIFY(QDir().mkpath(documents));
        // If the probe could still write, restoring permissions before skipping keeps the
        // temporary home removable.
        if (!refuseWrites(documents, true)) {
            refuseWrites(documents, false);
            QSKIP("this file system lets every write through");
        }
        QStandardItemModel model(1, 1);
        QTableView grid;
        grid.setModel(&model);
        fx.dialogs.answerConfirm(true);
        GridToExcel(&grid);
        // Writes are allowed again straight after the call, before any QVERIFY can return early
        // and leave the folder locked.
        refuseWrites(documents, false);

        QVERIFY(shell.calls.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        const QString said = fx.dialogs.lastText();
        // The message names a file in Documents starting with LBX5N_, then gives the reason and a
        // detail part.
        QVERIFY2(said.startsWith(u"Excelに出力するファイルを書き出せませんでした。\r\n表計算のファイル "_s + documents + u"/LBX5N_"_s),
                 qPrintable(said));
        QVERIFY2(said.contains(u".xlsx を書き込めませんでした。\n保存先のフォルダに書き込むことが許されていません。\n\n詳細: "_s),
                 qPrintable(said));
        QVERIFY(!said.contains(u"起動"_s));
        // Hidden entries are listed too, so a leftover temporary file would show here.
        QCOMPARE(QDir(documents).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The sheet's own name taken by a folder: nothing replaces the folder, and the reason is told.
    void sheetOverAFolder()
    {
        Fixture fx;
        const QString out = fx.homeDir + u"/out"_s;
        const QString target = out + u"/list.xlsx"_s;
        // mkpath makes a folder at the very path the sheet should take. Opening still succeeds,
        // and the failure appears only at close.
        QVERIFY(QDir().mkpath(target));
        Spreadsheet::Writer sheet(target);
        QVERIFY(sheet.isOpen());
        sheet.addRow({u"書名"_s});
        QVERIFY(!sheet.close());
        QVERIFY(QFileInfo(target).isDir());
        // section keeps only the text before the detail marker, and the comparison covers just
        // that part.
        QCOMPARE(sheet.errorString().section(u"\n\n詳細: "_s, 0, 0),
                 u"表計算のファイル "_s + target + u" を書き込めませんでした。\n同じ名前のフォルダがあります。"_s);
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void gridToExcelWithoutSpreadsheetApplication()
    {
        Fixture fx;
        // The recorder is built with false, yet the one open call is still recorded. The dialog
        // then reports that the program could not be started and names the file kept in Documents.
        ShellRecorder shell(false);
        QStandardItemModel model(1, 1);
        QTableView grid;
        grid.setModel(&model);
        fx.dialogs.answerConfirm(true);
        GridToExcelByCell(&grid);
        QCOMPARE(shell.calls.size(), 1);
        // The sheet stays where the librarian can open it later, and the message names it.
        const QString file = shell.calls.at(0).target;
        QCOMPARE(QFileInfo(file).path(), fx.homeDir + u"/Documents"_s);
        QVERIFY(QFile::exists(file));
        QCOMPARE(fx.dialogs.lastText(),
                 u"Excelを起動できません。\r\n出力したファイルは　"_s + file + u"　です。"_s);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
LBX_TEST(TestMylib);
#include "TestMylib.moc"
