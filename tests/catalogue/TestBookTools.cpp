// The book form's tools: book CSV export and import, the merge of another main database, the
// hidden maintenance commands and the range dialog.
#include "CatalogueRows.h"
#include "DamagedRecord.h"
#include "DiskRoom.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Tools.h"
#include "catalogue/U_SetRenge0.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataWidgets.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using CatalogueRows::allBooks;

namespace {

QVariant one(const QString &sql, const QVariantList &params = {})
{
    return DM->FDConnectionMain.scalar(sql, params);
}

// One text of each book, in number order, separated by blanks.
QString books(const QString &expr)
{
    return DM->FDConnectionMain
        .scalar(u"SELECT group_concat(x, ' ') FROM (SELECT "_s + expr + u" AS x FROM Book ORDER BY BOOK_ID)"_s)
        .toString();
}

void addBook(Db::Connection &c, qint64 id, const QString &title, const QString &contents = {})
{
    c.exec(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei2, kenmei1, kashidashiF, yoyakuF, kintaiF, heikaF, tenkenF,"
           " haikiF) VALUES (?, '2024-04-01', ?, ?, 0, 0, 0, 0, 0, 0)"_s,
           {id, title, contents.isEmpty() ? QVariant() : QVariant(contents)});
}

// Tools holds one fixture and the book form with its tools page. open() must run before any helper
// that uses page, because page stays null until then.
struct Tools
{
    Fixture fx;
    std::unique_ptr<TFBOOK> f;
    TFBOOK_Tools *page = nullptr;

    // The clock is set before the databases open, so every test in the class starts from the same
    // moment.
    Tools()
    {
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
    }
    TFBOOK_Tools &open()
    {
        // Each call builds a new form. Reassigning the unique_ptr destroys any earlier form first.
        f = std::make_unique<TFBOOK>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the book form did not become active");
        // The tools page is reached by switching the form's tab control to index 3. It is then
        // looked up by type among the form's children.
        f->PageControl1->setCurrentIndex(3);
        page = f->findChild<TFBOOK_Tools *>();
        return *page;
    }
    // The range dialog answers with the range given, as if typed and confirmed.
    void answerRange(const QString &from, const QString &to)
    {
        // The handler must be registered before the button that opens the dialog is clicked. It
        // fills both edits, presses Button1 and hands Accepted back as the modal result.
        fx.dialogs.onModal(u"TSetRenge0"_s, [from, to](QDialog *dlg) {
            auto *d = static_cast<TSetRenge0 *>(dlg);
            d->REdit1->setText(from);
            d->REdit2->setText(to);
            d->findChild<QPushButton *>(u"Button1"_s)->click();
            return int(QDialog::Accepted);
        });
    }
    // Any earlier export file is removed so a leftover file cannot pass for this run's output. The
    // range and file answers are queued before Button11 is clicked, because the click opens the
    // range dialog and then the file picker.
    QString exportCsv(const QString &from, const QString &to, bool withContents)
    {
        const QString file = fx.root() + u"/Book.CSV"_s;
        QFile::remove(file);
        answerRange(from, to);
        fx.dialogs.answerFile(file);
        page->setWithContents(withContents);
        page->Button11->click();
        return file;
    }
    // Follows the same order as the export: the file answer is queued, the contents option is set,
    // then Button4 starts the import.
    void importCsv(const QString &file, bool withContents)
    {
        fx.dialogs.answerFile(file);
        page->setWithContents(withContents);
        page->Button4->click();
    }
    // A copy of this main database (schema and all) with books of its own.
    QString otherDatabase(const std::function<void(Db::Connection &)> &fill)
    {
        // VACUUM INTO refuses an existing target, so the old copy is removed first. The copy
        // carries the main database's whole schema and its other tables. Only its Book rows are
        // deleted, so the other file holds just the books fill adds.
        const QString path = fx.root() + u"/LbxKodex.db3"_s;
        QFile::remove(path);
        DM->FDConnectionMain.exec(u"VACUUM INTO ?"_s, {path});
        Db::Connection other(u"other"_s);
        other.setDatabase(path);
        other.exec(u"DELETE FROM Book"_s);
        fill(other);
        return path;
    }
    // Button9 runs the merge. The update flag decides whether books already in the catalogue take
    // the other file's values, as the merge test rows show.
    void merge(const QString &file, bool update)
    {
        fx.dialogs.answerFile(file);
        page->setMergeUpdates(update);
        page->Button9->click();
    }
};

// A UTF-8 file's text with its byte-order mark, shown as U+FEFF.
QString fileText(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty string, so a missing export fails the later
    // comparisons instead of stopping the test.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    // The three-byte UTF-8 mark is returned as the single character U+FEFF, so callers can check
    // it with startsWith while the rest is decoded without it.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    return (bom ? QString(QChar(0xFEFF)) : QString()) + QString::fromUtf8(bytes.mid(bom ? 3 : 0));
}

// Thirty-six quoted headings, one per exported column. The contents heading is appended only when
// contents are exported.
const QString kHeader = u"\"登録番号\",\"登録日\",\"シリーズ名\",\"書名\",\"サブタイトル\",\"著作者１\",\"著作者２\",\"著作者３\","
                        "\"著作者４\",\"出版社\",\"出版年\",\"大きさ(Cm)\",\"ページ数\",\"価格\",\"請求ラベル\",\"備考\","
                        "\"図書分類コード\",\"保管場所コード\",\"財源コード\",\"受入コード\",\"貸出フラグ\",\"予約フラグ\","
                        "\"禁貸フラグ\",\"閉架図書フラグ\",\"点検フラグ\",\"廃棄フラグ\",\"書名フリガナ\",\"著者フリガナ\","
                        "\"ISBNコード\",\"予備１\",\"予備２\",\"予備３\",\"予備４\",\"予備５\",\"廃棄日\",\"URL\""_s;

} // namespace

// Each slot builds its own Tools or Fixture, so no database state carries from one test to the
// next.
class TestBookTools : public QObject
{
    Q_OBJECT
private slots:
    // Every round trip runs twice, without and with the contents column.
    void csvExportAndImportRoundTrip_data()
    {
        QTest::addColumn<bool>("withContents");
        QTest::newRow("含めない") << false;
        QTest::newRow("含める") << true;
    }

    void csvExportAndImportRoundTrip()
    {
        QFETCH(bool, withContents);
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        // Book 1 fills every column by position, so the values must follow the table's column
        // order. It covers NULL authors, a real price, set flags and a contents text holding a
        // comma. Book 9 lies outside the exported range of 1 to 5.
        c.exec(u"INSERT INTO Book VALUES (1, '2024-04-01', 'シリーズ', '吾輩は猫である', '上', '夏目漱石', NULL, NULL, NULL,"
               " '新潮社', '2003', '16', '420', 710.5, '913-ナ', '備考', '猫の話、です', 913.6, 2, 3, 4, 0, 0, 1, 0, 1, 0,"
               " 'ﾜｶﾞﾊｲﾊ', 'ﾅﾂﾒ', '978410101001', 1, NULL, NULL, NULL, 1, NULL, 'https://example.jp/1', 0, NULL)"_s);
        addBook(c, 2, u"二冊目"_s, u"内容"_s);
        c.exec(u"UPDATE Book SET haikiF = 1, haiki_date = '2025-03-31' WHERE BOOK_ID = 2"_s);
        addBook(c, 9, u"範囲外"_s);
        TFBOOK_Tools &p = t.open();

        const QString file = t.exportCsv(u"1"_s, u"5"_s, withContents);
        const QString text = fileText(file);
        QVERIFY(text.startsWith(QChar(0xFEFF)));
        // The mark is dropped and the text split on CRLF. The final CRLF leaves an empty fourth
        // element, which is why there are 4 elements and lines[3] is empty.
        const QStringList lines = text.mid(1).split(u"\r\n"_s);
        QCOMPARE(lines.size(), 4); // header, two books, and the end of the last line
        QCOMPARE(lines[0], kHeader + (withContents ? u",\"内容紹介\""_s : QString()));
        // Texts are quoted and numbers are not. A NULL number becomes an empty field, a NULL text
        // becomes "". Dates use slashes, and the 0/1 flags are written as "False" and "True".
        QCOMPARE(lines[1], u"1,\"2024/04/01\",\"シリーズ\",\"吾輩は猫である\",\"上\",\"夏目漱石\",\"\",\"\",\"\",\"新潮社\","
                           "\"2003\",\"16\",\"420\",710.5,\"913-ナ\",\"備考\",913.6,2,3,4,\"False\",\"False\",\"True\","
                           "\"False\",\"True\",\"False\",\"ﾜｶﾞﾊｲﾊ\",\"ﾅﾂﾒ\",\"978410101001\",1,,,,1,\"\","
                           "\"https://example.jp/1\""_s
                               + (withContents ? u",\"猫の話、です\""_s : QString()));
        QCOMPARE(lines[2], u"2,\"2024/04/01\",\"\",\"二冊目\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",,\"\",\"\",,,,,"
                           "\"False\",\"False\",\"False\",\"False\",\"False\",\"True\",\"\",\"\",\"\",,,,,,"
                           "\"2025/03/31\",\"\""_s
                               + (withContents ? u",\"内容\""_s : QString()));
        QVERIFY(lines[3].isEmpty());
        // LSosuu shows the catalogue's book count, still 3 because book 9 stays even though it was
        // not exported.
        QCOMPARE(t.f->LSosuu->text(), u"3"_s);

        // The file puts the books back as they were: one changed, one deleted.
        const QStringList before = allBooks(c);
        // The snapshot above was taken first. Book 1 is then changed and book 2 deleted, so the
        // import must restore both to match it.
        c.exec(u"UPDATE Book SET syomei2 = '書き換え', kenmei1 = NULL WHERE BOOK_ID = 1"_s);
        c.exec(u"DELETE FROM Book WHERE BOOK_ID = 2"_s);
        t.fx.dialogs.clear();
        t.importCsv(file, withContents);
        // Only the file picker's text is recorded: a successful import shows no message of its
        // own.
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"CSV入力"_s});
        QStringList after = allBooks(c);
        // Without the contents column the import leaves kenmei1 NULL for all three books: book 1
        // lost it in the update and book 2 was re-added. Setting the two texts by hand lets the
        // other columns be compared with the snapshot.
        if (!withContents) {
            // Without the contents column the texts stay as the database holds them.
            QCOMPARE(books(u"ifnull(kenmei1, '-')"_s), u"- - -"_s);
            c.exec(u"UPDATE Book SET kenmei1 = '猫の話、です' WHERE BOOK_ID = 1"_s);
            c.exec(u"UPDATE Book SET kenmei1 = '内容' WHERE BOOK_ID = 2"_s);
            after = allBooks(c);
        }
        QCOMPARE(after, before);
        QVERIFY(DM->BOOK->isActive());
        // After the import the book dataset is open again and stands on the highest-numbered book,
        // 9.
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toInt(), 9); // on the last book
        QCOMPARE(t.f->LSosuu->text(), u"3"_s);
        QVERIFY(t.f->DBNavigator1->isEnabled());
        Q_UNUSED(p);
    }

    void initialRangeExportsTheHeaderOnly()
    {
        Tools t;
        addBook(DM->FDConnectionMain, 1, u"一"_s);
        t.open();
        const QString file = t.fx.root() + u"/Book.CSV"_s;
        // The dialog as it opens: 1 to 0.
        QString title, heading;
        // The handler records the title and heading and accepts without touching the edits, so the
        // dialog's starting values are used.
        t.fx.dialogs.onModal(u"TSetRenge0"_s, [&](QDialog *dlg) {
            title = dlg->windowTitle();
            heading = static_cast<TSetRenge0 *>(dlg)->Label3->text();
            dlg->findChild<QPushButton *>(u"Button1"_s)->click();
            return int(QDialog::Accepted);
        });
        t.fx.dialogs.answerFile(file);
        t.page->Button11->click();
        QCOMPARE(title, u"図書コード"_s);
        QCOMPARE(heading, u"図書コードを指定してください。"_s);
        // RengeFrom and RengeTo keep what the dialog ended with. The range 1 to 0 holds no book,
        // so the file is the header and one CRLF only.
        QCOMPARE(RengeFrom, u"1"_s);
        QCOMPARE(RengeTo, u"0"_s);
        QCOMPARE(fileText(file), QChar(0xFEFF) + kHeader + u"\r\n"_s);
    }

    void exportEndsOnABadRangeOrCancel_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("no number") << u"1x"_s << false
                                   << QStringList{u"'1x' は有効な整数値ではありません。"_s};
        QTest::newRow("cancelled") << u"1"_s << true << QStringList();
    }

    void exportEndsOnABadRangeOrCancel()
    {
        QFETCH(QString, from);
        QFETCH(bool, cancel);
        QFETCH(QStringList, messages);
        Tools t;
        addBook(DM->FDConnectionMain, 1, u"一"_s);
        t.open();
        // The handler returns whatever result the click left on the dialog. The form therefore
        // sees the dialog's own outcome for the invalid text and for the cancel alike.
        t.fx.dialogs.onModal(u"TSetRenge0"_s, [from, cancel](QDialog *dlg) {
            static_cast<TSetRenge0 *>(dlg)->REdit1->setText(from);
            dlg->findChild<QPushButton *>(cancel ? u"CancelButton"_s : u"Button1"_s)->click();
            return dlg->result();
        });
        // The navigator is disabled beforehand to show that the export enables it again even when
        // it ends early.
        t.f->DBNavigator1->setEnabled(false);
        t.fx.dialogs.clear();
        t.page->Button11->click();
        QCOMPARE(t.fx.dialogs.texts(), messages); // no file was asked for
        QVERIFY(t.f->DBNavigator1->isEnabled());
    }

    void importOfNewBooksWithoutContents()
    {
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        addBook(c, 1, u"一"_s, u"残る内容"_s);
        addBook(c, 2, u"二"_s, u"二の内容"_s);
        t.open();
        const QString file = t.exportCsv(u"1"_s, u"2"_s, false);
        c.exec(u"DELETE FROM Book WHERE BOOK_ID = 2"_s);
        // Asking for contents from a file without that column keeps book 1's stored contents. The
        // re-added book 2 gets none, shown as "-".
        t.importCsv(file, true); // the file has no contents column
        QCOMPARE(books(u"BOOK_ID || ':' || syomei2 || ':' || ifnull(kenmei1, '-')"_s),
                 u"1:一:残る内容 2:二:-"_s);
    }

    // Files as other programs and mishaps leave them: UTF-8 without a byte-order mark, a stray
    // quote that would swallow the rest of the file, a title longer than its column.
    void importOfOtherFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("after"); // number:title of every book
        QTest::addColumn<QString>("message"); // shown after the file picker, empty for none
        // A row is number, date, empty series and title, then 32 commas for 32 more empty fields:
        // 36 in all, matching kHeader.
        const auto row = [](int id, const QString &title) -> QString {
            return QString::number(id) + u",\"2024/04/01\",\"\",\""_s + title + u"\""_s + QString(32, u',') + u"\r\n"_s;
        };
        QTest::newRow("UTF-8 without byte-order mark")
            << QString(kHeader + u"\r\n"_s + row(1, u"吾輩は猫である"_s) + row(2, u"ぐりとぐら"_s))
            << u"1:吾輩は猫である 2:ぐりとぐら"_s << QString();
        QString stray = kHeader + u"\r\n"_s;
        for (int i = 1; i <= 30; ++i)
            stray += row(i, i == 15 ? u"19\" テレビ"_s : u"本%1"_s.arg(i));
        QTest::newRow("stray quote in row 15 of 30")
            << stray << u"1:元の一"_s << u"16行目の値の引用符（\"）が閉じられていません。"_s;
        QTest::newRow("quote open to the end of the file")
            << QString(kHeader + u"\r\n"_s + row(1, u"一"_s) + u"2,\"2024/04/01\",\"\",\"終わらない書名,,\r\n"_s)
            << u"1:元の一"_s << u"3行目の値の引用符（\"）が閉じられていません。"_s;
        // A 70-character title is stored as its first 60 characters. Book 1 is replaced by the
        // file's row, so the result is the file's two books.
        QTest::newRow("title longer than its column")
            << QString(kHeader + u"\r\n"_s + row(1, u"短い"_s) + row(2, QString(70, u'長')))
            << QString(u"1:短い 2:"_s + QString(60, u'長'))
            << u"長すぎる文字を項目の長さで切り詰めて登録しました。\r\nファイルの行：3"_s;
    }

    void importOfOtherFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, after);
        QFETCH(QString, message);
        Tools t;
        addBook(DM->FDConnectionMain, 1, u"元の一"_s);
        t.open();
        const QString path = t.fx.root() + u"/Book.CSV"_s;
        Fixture::writeFile(path, file.toUtf8());
        t.fx.dialogs.clear();
        t.importCsv(path, false);
        // Each book is listed as number:title, e.g. "1:元の一" when the import took nothing.
        QCOMPARE(books(u"BOOK_ID || ':' || syomei2"_s), after);
        const QStringList texts = t.fx.dialogs.texts();
        // The first recorded text is the file picker's. Rows with a message expect exactly one
        // more, matched by its start only since the message may go on.
        QCOMPARE(texts.size(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty())
            QVERIFY2(texts.last().startsWith(message), qPrintable(texts.last()));
    }

    void mergeTakesTheOtherBooks_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QList<int>>("otherIds");
        QTest::addColumn<QString>("want");
        QTest::addColumn<QString>("message");
        // Here the other file has books 2, 3 and 4. Book 2 already exists and is skipped without
        // updates, so 2 are added and 0 updated. In the next row book 2 is overwritten and book 3
        // added: 1 added, 1 updated.
        QTest::newRow("追加のみ") << false << QList<int>{2, 3, 4} << u"1:本1 2:本2 3:他3 4:他4"_s
                              << u"図書データを併合しました。\r\n追加：2件　更新：0件"_s;
        QTest::newRow("更新及び追加") << true << QList<int>{2, 3} << u"1:本1 2:他2 3:他3"_s
                                << u"図書データを併合しました。\r\n追加：1件　更新：1件"_s;
        QTest::newRow("all there already") << false << QList<int>{1, 2} << u"1:本1 2:本2"_s
                                           << u"図書データを併合しました。\r\n追加：0件　更新：0件"_s;
    }

    void mergeTakesTheOtherBooks()
    {
        QFETCH(bool, update);
        QFETCH(QList<int>, otherIds);
        QFETCH(QString, want);
        QFETCH(QString, message);
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        addBook(c, 1, u"本1"_s);
        addBook(c, 2, u"本2"_s);
        // Every incoming book has contents. A kashibo row is put into the copy to show that only
        // books come across.
        const QString other = t.otherDatabase([&otherIds](Db::Connection &o) {
            for (int id : otherIds)
                addBook(o, id, u"他%1"_s.arg(id), u"他の内容"_s);
            o.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (3, '000001', '1')"_s);
        });
        t.open();
        const QStringList before = allBooks(c);
        t.merge(other, update);
        QCOMPARE(t.fx.dialogs.lastText(), message);
        QCOMPARE(books(u"BOOK_ID || ':' || syomei2"_s), want);
        if (!update)
            QCOMPARE(allBooks(c).mid(0, 2), before); // the books this catalogue had are as they were
        else
            QCOMPARE(one(u"SELECT kenmei1 FROM Book WHERE BOOK_ID = 2"_s).toString(), u"他の内容"_s);
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 0); // only books are merged
        // The count label must equal the number of books in want, spaces plus one: 4 for "1:本1
        // 2:本2 3:他3 4:他4".
        QCOMPARE(t.f->LSosuu->text(), QString::number(want.count(u' ') + 1));
        QVERIFY(DM->BOOK->isActive());
        // The merge must leave FDConnection1 closed when it ends.
        QVERIFY(!DM->FDConnection1.isOpen());
    }

    void failedMergeChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a book refused") << u"refused"_s
                                        << u"併合できない図書がありました。\r\n図書番号：X7\r\n"
                                           "併合は取り消しました。図書データは併合前のままです。"_s;
        QTest::newRow("no Book table") << u"noBook"_s << u"図書データを併合できませんでした。"_s;
        QTest::newRow("not a database") << u"text"_s << u"図書データを併合できませんでした。"_s;
    }

    void failedMergeChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        addBook(c, 1, u"本1"_s);
        const QString path = t.fx.root() + u"/LbxKodex.db3"_s;
        // The text case writes repeated CSV lines, so the file is no SQLite database. The noBook
        // case is a database holding only a head table.
        if (kind == u"text"_s) {
            Fixture::writeFile(path, QByteArray("BOOK_ID,syomei2\r\n5,text\r\n").repeated(200));
        } else {
            Db::Connection other(u"other"_s);
            other.setDatabase(path);
            if (kind == u"refused"_s) {
                // A file of another program's making: its keys are not all numbers.
                other.exec(u"CREATE TABLE Book (BOOK_ID, syomei2)"_s);
                other.exec(u"INSERT INTO Book VALUES (5, '他5'), ('X7', '他7'), (9, '他9')"_s);
            } else {
                other.exec(u"CREATE TABLE head (meisyou TEXT)"_s);
            }
        }
        t.open();
        const QStringList before = allBooks(c);
        t.fx.dialogs.clear();
        t.merge(path, false);
        // A failed merge shows exactly one message after the file picker, and it must be an error.
        QCOMPARE(t.fx.dialogs.shown.size(), 2); // the file picker and one message
        QCOMPARE(t.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QVERIFY2(t.fx.dialogs.lastText().startsWith(message), qPrintable(t.fx.dialogs.lastText()));
        // SQLite's own text, if any, only as the last line.
        const QString said = t.fx.dialogs.lastText().section(u"\n\n詳細: "_s, 0, 0);
        QVERIFY2(said.endsWith(u"図書データは併合前のままです。"_s), qPrintable(said));
        // The line after the first line break must start with a non-ASCII character, so the user's
        // own text comes there rather than SQLite's.
        QVERIFY2(said.at(said.indexOf(u'\n') + 1).unicode() >= 0x80, qPrintable(said));
        QCOMPARE(allBooks(c), before);
        // After the failure no transaction may be left open on the main connection, and the
        // catalogue is open with its single book.
        QVERIFY(!c.inTransaction());
        QVERIFY(DM->BOOK->isActive());
        QCOMPARE(t.f->LSosuu->text(), u"1"_s);
    }

    // The disk fills midway through an import or a merge of 2,000 books: none of them stays, the
    // message says why, and with room again the same command takes them all. With a trigger on
    // Book each statement has a journal of its own: SQLite then undoes only the statement the
    // disk refused and keeps the transaction open, so the pass itself must stop.
    void fullDiskUndoesTheWholeCommand_data()
    {
        // Each of the three commands runs without and with triggers on Book. The import's done
        // message is empty because a successful import shows none.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("trigger");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("done"); // the message once there is room, empty for none
        const QString full = u"\r\nディスクの空き容量が足りないため、書き込めませんでした。不要なファイルを削除して空きを作ってから、もう一度実行してください。\r\n"_s;
        const QString notImported = u"CSVファイルを読み込めませんでした。"_s + full + u"表の内容は読込前のままです。"_s;
        const QString notMerged = u"図書データを併合できませんでした。"_s + full
                                  + u"併合は取り消しました。図書データは併合前のままです。"_s;
        // The other file holds books 3 to 2002, 2000 in all. Book 3 already exists, so 1999 are
        // added. With updates it is also overwritten: 1 updated.
        const QString added = u"図書データを併合しました。\r\n追加：1999件　更新：0件"_s;
        const QString updated = u"図書データを併合しました。\r\n追加：1999件　更新：1件"_s;
        for (const bool trigger : {false, true}) {
            const char *const with = trigger ? " (trigger)" : "";
            QTest::addRow("CSV入力%s", with) << u"import"_s << trigger << notImported << QString();
            QTest::addRow("併合 追加のみ%s", with) << u"add"_s << trigger << notMerged << added;
            QTest::addRow("併合 更新及び追加%s", with) << u"update"_s << trigger << notMerged << updated;
        }
    }

    void fullDiskUndoesTheWholeCommand()
    {
        QFETCH(QString, command);
        QFETCH(bool, trigger);
        QFETCH(QString, message);
        QFETCH(QString, done);
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        if (trigger) {
            // Every written book leaves a row in a log of its own.
            c.exec(u"CREATE TABLE BookLog (BOOK_ID INTEGER, at TEXT)"_s);
            c.exec(u"CREATE TRIGGER BookAdded AFTER INSERT ON Book BEGIN"
                   " INSERT INTO BookLog VALUES (NEW.BOOK_ID, 'added'); END"_s);
            c.exec(u"CREATE TRIGGER BookChanged AFTER UPDATE ON Book BEGIN"
                   " INSERT INTO BookLog VALUES (NEW.BOOK_ID, 'changed'); END"_s);
        }
        // Books 1 to 3 exist beforehand, so the first incoming book, 3, collides with one of the
        // catalogue's.
        for (int id = 1; id <= 3; ++id)
            addBook(c, id, u"元%1"_s.arg(id));
        // Books 3 to 2002, the first of them this catalogue's, with titles as long as they come.
        constexpr int kFirst = 3, kLast = 2002;
        // Each title is 他, the number and 50 filler characters, so 2000 of them outgrow the room
        // DiskRoom leaves.
        const auto title = [](int id) -> QString { return u"他%1"_s.arg(id) + QString(50, u'書'); };
        QString path;
        if (command == u"import"_s) {
            QString text = kHeader + u"\r\n"_s;
            for (int id = kFirst; id <= kLast; ++id)
                text += QString::number(id) + u",\"2024/04/01\",\"\",\""_s + title(id) + u"\""_s + QString(32, u',')
                        + u"\r\n"_s;
            path = t.fx.root() + u"/Book.CSV"_s;
            Fixture::writeFile(path, text.toUtf8());
        } else {
            path = t.otherDatabase([&](Db::Connection &o) {
                Db::Transaction tr(o);
                for (int id = kFirst; id <= kLast; ++id)
                    addBook(o, id, title(id));
                tr.commit();
            });
        }
        const auto run = [&] {
            t.fx.dialogs.clear();
            if (command == u"import"_s)
                t.importCsv(path, false);
            else
                t.merge(path, command == u"update"_s);
        };
        t.open();
        const QStringList before = allBooks(c);
        const int logged = trigger ? one(u"SELECT count(*) FROM BookLog"_s).toInt() : 0;
        {
            DiskRoom disk(c, 30); // about a third of what the books take
            run();
            // After the refused write the catalogue, the log, the transaction state and the count
            // label must all be as before. Exactly one error message is shown.
            QCOMPARE(allBooks(c), before);
            if (trigger)
                QCOMPARE(one(u"SELECT count(*) FROM BookLog"_s).toInt(), logged);
            QCOMPARE(t.fx.dialogs.messages(), QStringList{message});
            QCOMPARE(t.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
            QVERIFY(!c.inTransaction());
            QVERIFY(DM->BOOK->isActive());
            QCOMPARE(t.f->LSosuu->text(), u"3"_s);

            // The same command then runs again with room, inside the block so DiskRoom is still
            // alive.
            disk.room();
            run();
        }
        QCOMPARE(t.fx.dialogs.messages(), done.isEmpty() ? QStringList() : QStringList{done});
        // kLast books in all: 1, 2 and 3 to 2002. Titles from the other side number 2000 after an
        // import or an updating merge, where book 3 is replaced. An add-only merge gives 1999,
        // because book 3 keeps its own title.
        QCOMPARE(one(u"SELECT count(*) FROM Book"_s).toInt(), kLast);
        QCOMPARE(one(u"SELECT count(*) FROM Book WHERE syomei2 LIKE '他%'"_s).toInt(),
                 command == u"add"_s ? kLast - kFirst : kLast - kFirst + 1);
        QCOMPARE(t.f->LSosuu->text(), QString::number(kLast));
    }

    // A book of the other database that cannot be read, met after the books before it were
    // merged: the merge is undone and says why, whether it adds only or updates too.
    void damagedBookOfTheOtherDatabaseMergesNothing_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("併合 追加のみ") << false;
        QTest::newRow("併合 更新及び追加") << true;
    }

    void damagedBookOfTheOtherDatabaseMergesNothing()
    {
        QFETCH(bool, update);
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        for (int id = 1; id <= 3; ++id)
            addBook(c, id, u"元%1"_s.arg(id));
        // The copy holds books 3 to 300, and book 3 is the only one the catalogue already has.
        const QString path = t.otherDatabase([](Db::Connection &o) {
            Db::Transaction tr(o);
            for (int id = 3; id <= 300; ++id)
                addBook(o, id, u"他%1"_s.arg(id));
            tr.commit();
        });
        QString why;
        // damageRecord spoils record 290 of the copy's Book table. It returns false with a reason
        // in why when it cannot, and the test stops there.
        QVERIFY2(damageRecord(path, u"Book"_s, 290, &why), qPrintable(why));
        t.open();
        const QStringList before = allBooks(c);
        t.merge(path, update);
        QCOMPARE(t.fx.dialogs.messages(),
                 QStringList{u"図書データを併合できませんでした。\r\n"
                             "データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。\r\n"
                             "併合は取り消しました。図書データは併合前のままです。"_s});
        QCOMPARE(t.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(allBooks(c), before);
        QVERIFY(!c.inTransaction());
        QVERIFY(!DM->FDConnection1.isOpen());
    }

    void hiddenCommandsAppearOnDoubleClick()
    {
        Tools t;
        TFBOOK_Tools &p = t.open();
        // An empty catalogue shows Panel5 with its note and Button14 hidden. A double-click on the
        // panel reveals both.
        QVERIFY(!p.Panel5->isHidden()); // an empty catalogue shows the import panel
        auto *note = p.Panel5->findChild<QLabel *>(u"Label36"_s);
        QVERIFY(note->isHidden());
        QVERIFY(p.Button14->isHidden());
        QTest::mouseDClick(p.Panel5, Qt::LeftButton);
        QVERIFY(!note->isHidden());
        QVERIFY(!p.Button14->isHidden());

        QVERIFY(p.Button30->isHidden());
        // Button30 and Button37 are revealed the same way, by double-clicks on Panel10 and on
        // Label82.
        QTest::mouseDClick(p.Panel10, Qt::LeftButton);
        QVERIFY(!p.Button30->isHidden());
        QVERIFY(p.Button37->isHidden());
        QTest::mouseDClick(p.Label82, Qt::LeftButton);
        QVERIFY(!p.Button37->isHidden());
    }

    void importPanelStaysHiddenWithBooks()
    {
        Tools t;
        addBook(DM->FDConnectionMain, 1, u"一"_s);
        TFBOOK_Tools &p = t.open();
        // With a book in the catalogue Panel5 starts hidden. A double-click on Label32 shows it.
        QVERIFY(p.Panel5->isHidden());
        QTest::mouseDClick(p.Label32, Qt::LeftButton);
        QVERIFY(!p.Panel5->isHidden());
    }

    void isbnConversion()
    {
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        // Books 1 to 8 take these values and book 20 keeps a NULL ISBN. The expected result turns
        // "410109205" into "978410109205" and "4-1010920" into "9784-1010920". The other values
        // stay as they are: the empty one leaves the double space in want, and NULL shows as "-".
        const QStringList isbns{u"410109205"_s, u"978410109"_s, u"9.7841010"_s, u"978410109205"_s,
                                u"9784101092052"_s, u"41010920"_s, u""_s, u"4-1010920"_s};
        for (int i = 0; i < isbns.size(); ++i) {
            addBook(c, i + 1, u"本"_s);
            c.exec(u"UPDATE Book SET ISBN = ? WHERE BOOK_ID = ?"_s, {isbns[i], i + 1});
        }
        addBook(c, 20, u"ISBNなし"_s);
        TFBOOK_Tools &p = t.open();
        const QString all = u"ifnull(ISBN, '-')"_s;
        const QString was = books(all);

        // Refusing the confirmation leaves every ISBN unchanged.
        t.fx.dialogs.answerConfirm(false);
        p.Button30->click();
        QCOMPARE(books(all), was);

        const QString want = u"978410109205 978410109 9.7841010 978410109205 9784101092052 41010920  9784-1010920 -"_s;
        for (int run = 0; run < 2; ++run) { // a second run changes nothing more
            t.fx.dialogs.answerConfirm(true);
            p.Button30->click();
            QCOMPARE(books(all), want);
        }
        // The last text recorded is the confirmation's own question.
        QCOMPARE(t.fx.dialogs.texts().last(), u"この処理は、旧ISBNコードを新ISBNコードに変換します。"_s);
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toInt(), 1); // back on the first book
    }

    void textCleanUpCutsHalfCharacters()
    {
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        // 0xD842 on its own is a leading surrogate without its partner. The clean-up must cut it
        // from syomei2 and cyosya4, and keep syomei1 and syomei3, which hold whole pairs.
        const QString half = u"吾輩は猫"_s + QChar(0xD842);    // the title cut inside a pair
        const QString pair = u"𠮷野家"_s;                        // ends in a whole pair
        const QString pairEnd = u"野家𠮷"_s;
        addBook(c, 1, half);
        c.exec(u"UPDATE Book SET syomei1 = ?, cyosya4 = ?, syomei3 = ? WHERE BOOK_ID = 1"_s, {pair, half, pairEnd});
        addBook(c, 2, u"無傷"_s);
        TFBOOK_Tools &p = t.open();
        t.fx.dialogs.answerConfirm(true);
        p.Button37->click();
        QCOMPARE(t.fx.dialogs.texts().last(), u"処理は完了しました。"_s);
        // Book 2 has no half character and must come out untouched.
        QCOMPARE(one(u"SELECT syomei2 || '|' || cyosya4 || '|' || syomei1 || '|' || syomei3 FROM Book WHERE BOOK_ID = 1"_s)
                     .toString(),
                 u"吾輩は猫|吾輩は猫|"_s + pair + u"|"_s + pairEnd);
        QCOMPARE(one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 2"_s).toString(), u"無傷"_s);

        // Cancelled: nothing runs.
        c.exec(u"UPDATE Book SET syomei2 = ? WHERE BOOK_ID = 2"_s, {half});
        t.fx.dialogs.answerConfirm(false);
        p.Button37->click();
        // Fifteen bytes are four 3-byte characters plus the 3 bytes of the half, so the cancelled
        // run left the half in place.
        QCOMPARE(one(u"SELECT length(CAST(syomei2 AS BLOB)) FROM Book WHERE BOOK_ID = 2"_s).toInt(), 15);
    }

    // A book whose record cannot be read, met after the books before it read as usual, ends the
    // clean-up with the file's failure: the books after it, which the pass never looked at, are
    // not passed over as if it had been done.
    void textCleanUpStopsAtADamagedRecord()
    {
        Tools t;
        Db::Connection &c = DM->FDConnectionMain;
        // Books 291 to 300 end in the half character. They are the ones after the damaged record
        // that the pass would change.
        for (int id = 1; id <= 300; ++id)
            addBook(c, id, id > 290 ? QString(u"本%1"_s.arg(id) + QChar(0xD842)) : u"本%1"_s.arg(id));
        // The titles after the damaged book that still end in the half character (ED A1 82).
        const auto uncleaned = [&c] {
            return c.scalar(u"SELECT count(*) FROM Book WHERE BOOK_ID > 290"
                            " AND hex(CAST(syomei2 AS BLOB)) LIKE '%EDA182'"_s).toInt();
        };
        QCOMPARE(uncleaned(), 10);
        // The main connection is closed before damageRecord writes to the file. CleanBrokenTexts
        // is then handed that same connection directly, outside the form.
        c.close();
        QString why;
        QVERIFY2(damageRecord(t.fx.mainPath(), u"Book"_s, 290, &why), qPrintable(why));
        int code = 0;
        try {
            TFBOOK_Tools::CleanBrokenTexts(c);
        } catch (const Db::Error &e) {
            code = e.code();
        }
        // An extended SQLite result code keeps its primary code in the low byte, so masking with
        // 0xff compares with SQLITE_CORRUPT.
        QCOMPARE(code & 0xff, SQLITE_CORRUPT);
        QVERIFY(!c.inTransaction());
        // All ten titles after the damaged record still end in the half, because the pass stopped
        // at the error.
        QCOMPARE(uncleaned(), 10);
    }

    void leadingSurrogateInEachEncoding_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("cleaned"); // empty: left alone
        // The rows cover a final leading half in UTF-8 and in both UTF-16 byte orders, a trailing
        // half, a whole pair, the row named hangul and an empty value. A null cleaned value means
        // the bytes must stay as stored.
        QTest::newRow("UTF-8 half") << u"UTF-8"_s << QByteArray("ab\xED\xA1\x82") << QByteArray("ab");
        QTest::newRow("UTF-8 trailing half") << u"UTF-8"_s << QByteArray("ab\xED\xBF\xBF") << QByteArray();
        QTest::newRow("UTF-8 pair") << u"UTF-8"_s << QByteArray("ab\xF0\xA0\xAE\xB7") << QByteArray();
        QTest::newRow("UTF-8 hangul") << u"UTF-8"_s << QByteArray("\xED\x9F\xBB") << QByteArray();
        QTest::newRow("UTF-16le half") << u"UTF-16le"_s << QByteArray("a\0\x42\xD8", 4) << QByteArray("a\0", 2);
        QTest::newRow("UTF-16le pair") << u"UTF-16le"_s << QByteArray("\x42\xD8\xB7\xDF", 4) << QByteArray();
        QTest::newRow("UTF-16be half") << u"UTF-16be"_s << QByteArray("\0a\xD8\x42", 4) << QByteArray("\0a", 2);
        QTest::newRow("empty") << u"UTF-8"_s << QByteArray() << QByteArray();
    }

    void leadingSurrogateInEachEncoding()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, cleaned);
        QByteArray b = stored;
        // The return value says whether anything was cut. A non-null cleaned value such as "ab"
        // expects true and those bytes; a null one expects false and the bytes unchanged.
        QCOMPARE(TFBOOK_Tools::CutLeadingSurrogate(b, encoding), !cleaned.isNull());
        QCOMPARE(b, cleaned.isNull() ? stored : cleaned);
    }

    void rangeDialogKeepsItsValuesAndTellsNonNumbers()
    {
        Fixture fx;
        // SetRenge0 is one shared dialog whose edits start at 1 and 0.
        TSetRenge0 &d = *SetRenge0;
        QCOMPARE(d.REdit1->text(), u"1"_s);
        QCOMPARE(d.REdit2->text(), u"0"_s);
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.REdit1->setFocus();
        d.REdit1->setText(u"12a"_s);
        // Leaving REdit1 with a non-number shows one error message, keeps the text as typed and
        // lets the focus move on to REdit2.
        QTest::keyClick(d.REdit1, Qt::Key_Tab);
        QCOMPARE(fx.dialogs.texts(), QStringList{u"入力したデータは数値ではありません。"_s});
        QCOMPARE(fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(d.REdit1->text(), u"12a"_s); // the text stays
        QVERIFY(d.REdit2->hasFocus());         // and the focus is not forced back
        d.REdit2->setText(u"30"_s);
        QTest::keyClick(d.REdit2, Qt::Key_Tab);
        // A number in REdit2 adds no message.
        QCOMPARE(fx.dialogs.texts().size(), 1);
        d.reject();
        // Even a rejected dialog leaves its edits' texts in RengeFrom and RengeTo.
        QCOMPARE(RengeFrom, u"12a"_s);
        QCOMPARE(RengeTo, u"30"_s);
        QCOMPARE(d.REdit2->text(), u"30"_s);
    }
};

LBX_TEST(TestBookTools);
#include "TestBookTools.moc"
