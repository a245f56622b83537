// The book form's bulk page: scanning and importing provisional rows, releasing them, the
// look-up pass against recorded answers, and the final registration into Book.
#include "Fixture.h"
#include "HttpServer.h"
#include "LookupSupport.h"
#include "DiskRoom.h"
#include "TestRunner.h"
#include "WriteLock.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Bulk.h"
#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Passed to each LookupTest::serve call of the look-up tests.
const QString kHost = u"https://ndlsearch.ndl.go.jp"_s;
// Path on which every Rakuten request arrives; the tests route it to an error answer, so Rakuten
// never supplies a title.
const QString kRakutenPath = u"/services/api/BooksBook/Search/20170404"_s;
// Expected when a scanned number already belongs to a Book row or to a released Book2 row.
const QString kTaken = u"この図書番号はすでに登録されています。"_s;
const QString kNotIsbn = u"ISBNの番号ではありません。バーコードの読み取りをやり直してください。"_s;
const QString kBlankIsbn = u"ISBNコードは空白で登録しますか"_s;
// Begins the message listing numbers refused because Book already has them; the tests append the
// numbers after the two line breaks.
const QString kInBook = u"次の図書番号はすでに登録されていますので、登録できません。\n\r\n\r"_s;
const QString kStopped = u"予期しない事が起こりましたので、処理を停止します。"_s;
// %1 is the number of released rows still without a title when the look-up pass ends.
const QString kPassEnded = u"一括引当てが終了しました。\n\r書名が無いデータ：%1件"_s;
const QString kBadFile = u"データが不正です。データの確認をお願いします。\n\rデータの並びは次のようにしてください\n\r\r"
                         "図書番号（9桁以下の数字）\n\r受入日（例：2020/01/01）\n\rISBN（13桁以下の数字）\n\r"
                         "保管場所（数字）\n\r購入財源（数字）\n\r受入先（数字）\n\r"_s;
const QString kBusy = u"他のパソコンがデータファイルを使用中のため、処理できませんでした。"_s;
// The seven columns the CSV import reads and the export writes, in this order, with CRLF line
// ends.
const QString kCsvHeader = u"\"BOOK2_ID\",\"tourokubi2\",\"ISBN2\",\"HKN_ID2\",\"ZAIGEN_ID2\",\"UKEIRE_ID2\",\"yobi2\"\r\n"_s;

// Returns the first column of the first row that the query gives on the main connection.
QVariant one(const QString &sql, const QVariantList &params = {})
{
    return DM->FDConnectionMain.scalar(sql, params);
}

void exec(const QString &sql, const QVariantList &params = {}) { DM->FDConnectionMain.exec(sql, params); }

// "id|date|ISBN|HKN|ZAIGEN|UKEIRE" of the rows of Book2 in the given state, in number order.
QStringList provisional(const QString &state)
{
    QStringList out;
    // state is pasted into the WHERE clause as SQL text, so only kEnteredRows or kReleasedRows is
    // passed.
    QSqlQuery q = DM->FDConnectionMain.exec(
        u"SELECT BOOK2_ID || '|' || ifnull(tourokubi2,'') || '|' || ifnull(ISBN2,'') || '|' || ifnull(HKN_ID2,'')"
        " || '|' || ifnull(ZAIGEN_ID2,'') || '|' || ifnull(UKEIRE_ID2,'') FROM Book2 WHERE "_s
        + state + u" ORDER BY BOOK2_ID"_s);
    while (q.next())
        out << q.value(0).toString();
    return out;
}
// Rows that are entered but not yet released have yobi2 NULL; released rows have yobi2 = 1.
const QString kEnteredRows = u"yobi2 IS NULL"_s;
const QString kReleasedRows = u"yobi2 = 1"_s;

// Inserts a Book row whose title the tests later check is unchanged, showing that bulk actions
// never overwrite an existing book.
void addBook(qint64 id) { exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, '既存')"_s, {id}); }

// Every row gets the date 2025-05-01. An empty ISBN is stored as NULL. A null title is stored as
// NULL, but an empty, non-null title is stored as ''.
void addRow(qint64 id, const QVariant &state, const QString &isbn = {}, const QString &title = {})
{
    exec(u"INSERT INTO Book2 (BOOK2_ID, tourokubi2, ISBN2, syomei2, yobi2) VALUES (?, '2025-05-01', ?, ?, ?)"_s,
         {id, isbn.isEmpty() ? QVariant() : QVariant(isbn), title.isNull() ? QVariant() : QVariant(title), state});
}

// Builds the book form on a fresh fixture database, with the clock fixed, and drives the bulk page
// through keys and clicks the way a user would.
struct Page
{
    Fixture fx;
    std::unique_ptr<TFBOOK> f;
    TFBOOKBulkPage *p = nullptr;

    Page()
    {
        // Fixing the clock at 2025-05-20 makes the date on scanned rows and the date field Edit6
        // predictable.
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
    }
    // A new form is created on each call. It must become the active window, because focused() and
    // the checks on focus read QApplication::focusWidget.
    TFBOOKBulkPage &open()
    {
        f = std::make_unique<TFBOOK>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the book form did not become active");
        // Sheet 5 of PageControl1 is the sheet that holds the bulk page.
        f->PageControl1->setCurrentIndex(5);
        p = f->sheet(5)->findChild<TFBOOKBulkPage *>();
        return *p;
    }
    // The field is cleared first, so the text replaces whatever a refused scan left behind.
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, text);
    }
    // processEvents lets the queued handlers for Return run before the test checks anything.
    void enter(QWidget *w)
    {
        QTest::keyClick(w, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // A number and an ISBN scanned one after the other, as a barcode reader sends them.
    void scan(const QString &number, const QString &isbn)
    {
        type(p->Edit3, number);
        enter(p->Edit3);
        // A refused number keeps focus off Edit4, so the ISBN is not typed into the wrong field.
        if (QApplication::focusWidget() != p->Edit4)
            return;
        type(p->Edit4, isbn);
        enter(p->Edit4);
    }
    QString focused() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    // The file is encoded in CP932, the same encoding the export is decoded from in
    // csvExportReadsBack.
    QString csv(const QString &text)
    {
        const QString path = fx.root() + u"/provisional.csv"_s;
        Fixture::writeFile(path, Text::encodeCp932(text));
        return path;
    }
};

} // namespace

class TestBulkRegistration : public QObject
{
    Q_OBJECT
    Endpoints m_endpoints;

private slots:
    // Endpoints are saved here because the look-up tests point them at a local server.
    void init() { m_endpoints = endpoints(); }
    // Restores the endpoints and resets LookupSilentFlg, so a redirected service or a pass left
    // silent cannot leak into the next test.
    void cleanup()
    {
        endpoints() = m_endpoints;
        LookupSilentFlg = 0;
    }

    void scanEntry_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("yes");           // the answer to the blank-ISBN question
        QTest::addColumn<QStringList>("entered"); // rows besides the one already entered
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focus");

        // A valid 13-digit ISBN is stored as it is. Focus then returns to Edit3 for the next book.
        QTest::newRow("ISBN-13") << u"101"_s << u"9784101092058"_s << false
                                 << QStringList{u"101|2025-05-20|9784101092058|||"_s} << QStringList() << u"Edit3"_s;
        // 406263883X becomes 9784062638838: the prefix 978 is added and the check digit is worked
        // out again.
        QTest::newRow("ISBN-10 with a final X gets its ISBN-13")
            << u"102"_s << u"406263883X"_s << false << QStringList{u"102|2025-05-20|9784062638838|||"_s}
            << QStringList() << u"Edit3"_s;
        // The hyphenated form keeps the row with a blank ISBN, shows kNotIsbn and leaves focus on
        // Edit4 so the ISBN can be scanned again.
        QTest::newRow("13 characters with hyphens are refused")
            << u"103"_s << u"4-06-263883-X"_s << false << QStringList{u"103|2025-05-20||||"_s}
            << QStringList{kNotIsbn} << u"Edit4"_s;
        // With yes true, the blank-ISBN question is answered yes, the row stays without an ISBN
        // and focus goes back to Edit3.
        QTest::newRow("no ISBN, kept blank") << u"104"_s << QString() << true
                                             << QStringList{u"104|2025-05-20||||"_s} << QStringList{kBlankIsbn}
                                             << u"Edit3"_s;
        // Answering no still leaves the row stored without an ISBN, but focus stays on Edit4 so
        // the code can be scanned again.
        QTest::newRow("no ISBN, scan again") << u"105"_s << QString() << false
                                             << QStringList{u"105|2025-05-20||||"_s} << QStringList{kBlankIsbn}
                                             << u"Edit4"_s;
        QTest::newRow("ten-digit number") << u"1234567890"_s << QString() << false << QStringList()
                                          << QStringList{u"登録番号として使用できません。"_s} << u"Edit3"_s;
        // 500 is set up by addBook below, and 600 by addRow(600, 1). Both are refused with kTaken,
        // and no row is added.
        QTest::newRow("number of a copy") << u"500"_s << QString() << false << QStringList() << QStringList{kTaken}
                                          << u"Edit3"_s;
        QTest::newRow("number of a released row")
            << u"600"_s << QString() << false << QStringList() << QStringList{kTaken} << u"Edit3"_s;
        QTest::newRow("letters in the number") << u"12a"_s << QString() << false << QStringList()
                                               << QStringList{u"'12a' は有効な整数値ではありません。"_s} << u"Edit3"_s;
        QTest::newRow("no number") << QString() << QString() << false << QStringList()
                                   << QStringList{u"図書番号を入力してください"_s} << u"Edit3"_s;
    }
    void scanEntry()
    {
        QFETCH(QString, number);
        QFETCH(QString, isbn);
        QFETCH(bool, yes);
        QFETCH(QStringList, entered);
        QFETCH(QStringList, messages);
        QFETCH(QString, focus);
        // Row 90 is entered before the page opens. The count field Edit10 therefore starts at 1
        // and rises by one for each accepted row.
        Page t;
        addBook(500);
        addRow(600, 1);
        addRow(90, QVariant(), u"9784101092058"_s);
        TFBOOKBulkPage &p = t.open();
        QCOMPARE(p.BulkPages->currentIndex(), 0);
        QCOMPARE(p.Edit6->text(), u"2025/05/20"_s);
        QCOMPARE(p.Edit10->text(), u"1"_s);
        QCOMPARE(t.focused(), u"Edit3"_s);
        // Every confirmation dialog in this case gets this answer; it matters only for the
        // blank-ISBN cases.
        t.fx.dialogs.answerConfirm(yes);

        t.scan(number, isbn);

        QCOMPARE(t.fx.dialogs.texts(), messages);
        QCOMPARE(provisional(kEnteredRows), QStringList{u"90|2025-05-01|9784101092058|||"_s} + entered);
        QCOMPARE(t.focused(), focus);
        // A refusal keeps what was scanned so that the scan can be repeated; an accepted pair
        // leaves both fields empty for the next book.
        const bool done = focus == u"Edit3"_s && !entered.isEmpty();
        // Example: "no ISBN, scan again" adds a row but leaves focus on Edit4, so Edit3 still
        // holds "105". "ISBN-13" returns focus to Edit3 with Edit3 empty.
        QCOMPARE(p.Edit3->text(), done ? QString() : number);
        QCOMPARE(p.Edit10->text(), QString::number(1 + entered.size()));
    }

    // A scanned number, or a released row's number changed by hand, is said to be taken only when
    // it is; a file another PC is writing is told as such, and the row stays as it was.
    void numberWriteTellsTheCause_data()
    {
        QTest::addColumn<bool>("released"); // the released row's number field, else the scan field
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("locked"); // another PC holds the file's write lock
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message"); // how the message begins
        const int warning = int(Dialogs::Kind::Warning), error = int(Dialogs::Kind::Error);
        QTest::newRow("scanned: number in use") << false << u"600"_s << false << warning << kTaken;
        QTest::newRow("scanned: file in use") << false << u"700"_s << true << error << kBusy;
        const QString checkNumber = u"登録番号の重複が無いかどうかを確認してください。"_s;
        QTest::newRow("released: number in use") << true << u"601"_s << false << warning << checkNumber;
        QTest::newRow("released: file in use") << true << u"700"_s << true << error << kBusy;
    }

    // Each case writes a number either through the scan field or through a released row's number
    // field, and expects exactly one dialog of the kind and opening words given.
    void numberWriteTellsTheCause()
    {
        QFETCH(bool, released);
        QFETCH(QString, number);
        QFETCH(bool, locked);
        QFETCH(int, kind);
        QFETCH(QString, message);
        Page t;
        addRow(600, 1);
        addRow(601, 1);
        TFBOOKBulkPage &p = t.open();
        QLineEdit *field = p.Edit3;
        // On sheet 1 the first released row is 600. Typing 601 into its number field clashes with
        // the other released row.
        if (released) {
            p.BulkPages->setCurrentIndex(1);
            p.Book2hiki->first();
            field = p.DBEdit29;
        }
        {
            std::unique_ptr<WriteLock> lock;
            if (locked) {
                lock = std::make_unique<WriteLock>(DM->FDConnectionMain.database());
                QVERIFY(lock->held());
            }
            // A short busy timeout makes the locked case fail quickly rather than wait.
            Db::BusyTimeout shortWait(DM->FDConnectionMain, 100);
            t.type(field, number);
            t.enter(field);
        }
        QCOMPARE(t.fx.dialogs.shown.size(), 1);
        QCOMPARE(int(t.fx.dialogs.shown.at(0).kind), kind);
        const QString text = t.fx.dialogs.lastText();
        QVERIFY2(text.startsWith(message), qPrintable(text));
        // SQLite's own words come only as the detail below the cause.
        QCOMPARE(text.contains(u"\n\n詳細: "_s), locked);
        // In all four cases no row is entered, and both released rows keep their numbers, because
        // the failed write changes nothing.
        QCOMPARE(provisional(kEnteredRows), QStringList());
        QCOMPARE(provisional(kReleasedRows), (QStringList{u"600|2025-05-01||||"_s, u"601|2025-05-01||||"_s}));
    }

    void takenNumberAfterRefusedIsbnSaidOnce_data()
    {
        QTest::addColumn<bool>("byMouse"); // the number field clicked, else typed into at once
        QTest::newRow("number field clicked") << true;
        QTest::newRow("number typed") << false;
    }

    // After a refused ISBN leaves focus on Edit4, a taken number typed into Edit3 must produce
    // kTaken once and no repeated dialog, whether Edit3 was reached by a click or by typing at
    // once.
    void takenNumberAfterRefusedIsbnSaidOnce()
    {
        QFETCH(bool, byMouse);
        Page t;
        addBook(500);
        TFBOOKBulkPage &p = t.open();
        t.scan(u"103"_s, u"4-06-263883-X"_s);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{kNotIsbn});
        QCOMPARE(t.focused(), u"Edit4"_s);
        QCoreApplication::processEvents();

        if (byMouse)
            QTest::mouseClick(p.Edit3, Qt::LeftButton);
        t.type(p.Edit3, u"500"_s);
        t.enter(p.Edit3);
        QCoreApplication::processEvents();
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{kNotIsbn, kTaken}));
        // Row 103 stays entered with a blank ISBN from the first scan, and the taken 500 is kept
        // in Edit3 so it can be corrected.
        QCOMPARE(provisional(kEnteredRows), QStringList{u"103|2025-05-20||||"_s});
        QCOMPARE(p.Edit3->text(), u"500"_s);
    }

    // The place chosen in HknBox goes into the rows scanned while it is chosen. Ticking HknNone
    // empties the box, so later rows get no place.
    void defaultsGoIntoNewRows()
    {
        Page t;
        TFBOOKBulkPage &p = t.open();
        auto *box = p.findChild<QComboBox *>(u"HknBox"_s);
        auto *none = p.findChild<QCheckBox *>(u"HknNone"_s);
        QVERIFY(none->isChecked());
        QCOMPARE(box->currentIndex(), -1);
        // "なし" stays ticked while the box holds no place.
        QTest::mouseClick(none, Qt::LeftButton);
        QVERIFY(none->isChecked());
        // Two Down presses choose 書庫１. Row 11 then stores 2 as its HKN_ID2.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->currentText(), u"書庫１"_s);
        QVERIFY(!none->isChecked());

        t.scan(u"11"_s, u"9784101092058"_s);
        // click() is used here rather than a mouse click; the box is cleared before the next scan.
        none->click();
        QCOMPARE(box->currentIndex(), -1);
        t.scan(u"12"_s, u"9784101092058"_s);

        QCOMPARE(provisional(kEnteredRows), (QStringList{u"11|2025-05-20|9784101092058|2||"_s,
                                                         u"12|2025-05-20|9784101092058|||"_s}));
    }

    // One file exercises every import rule. A line whose number is already in Book is refused. A
    // repeated number or the number of a released row keeps only the first of its lines. A
    // non-numeric id column is blanked. A bad ISBN is blanked. A line with a final value of 1
    // arrives as released. The existing row 660, whose state is neither entered nor released, is
    // removed.
    void csvImport()
    {
        Page t;
        addBook(500);
        addRow(600, 1);
        addRow(650, QVariant());
        addRow(660, 5);
        TFBOOKBulkPage &p = t.open();
        t.fx.dialogs.answerFile(t.csv(kCsvHeader
                                      + u"701,\"2024-04-01\",\"9784101092058\",1,2,3,\r\n"
                                        "500,\"2024/04/01\",\"9784101092058\",,,,\r\n"
                                        "701,\"2024/04/01\",,,,,\r\n"
                                        "600,\"2024/04/01\",,,,,\r\n"
                                        "702,\"2024/4/2\",\"4101092058\",x,1,1,\r\n"
                                        // cut to the field's 15 characters: 12 digits are left
                                        "703,\"2024/04/03\",\"978-4-06-263883-8\",,,,\r\n"
                                        "704,\"2024/04/04\",\"9784101092058\",,,,1\r\n"
                                        "705,\"2024/04/05\",\"97841\",,,,\r\n"
                                        "706,\"2024/04/06\",\"9784101092058\",,,,"_s));

        t.click(p.Button43);

        // The last message lists 650, whose stored ISBN is NULL, together with 702 and 705. Their
        // ISBNs become blank: 4101092058 and 97841 are not accepted.
        QCOMPARE(t.fx.dialogs.texts(),
                 (QStringList{u"CSV入力"_s, kInBook + u"500"_s,
                              u"次の図書番号はすでに読込みをしているか，読込データ内に重複があります。\n\r"
                              "２件目以降のデータは登録できませんので，データの確認をしてください。\n\r\n\r701 600"_s,
                              u"次の図書番号のデータが不正です。考えられる原因は\n\r"
                              "保管場所、財源財源、受入先等が文字になっている。\n\r\n\r702"_s,
                              u"次の図書番号のISBNコードは正しくありませんので、空白で登録します。\n\r\n\r650 702 705"_s}));
        // Both date forms, "2024-04-01" and "2024/4/2", are stored as yyyy-MM-dd. In 702 the x is
        // dropped and 1|1 keep their columns.
        QCOMPARE(provisional(kEnteredRows),
                 (QStringList{u"650|2025-05-01||||"_s, u"701|2024-04-01|9784101092058|1|2|3"_s,
                              u"702|2024-04-02|||1|1"_s, u"703|2024-04-03|978406263883|||"_s,
                              u"705|2024-04-05||||"_s,
                              u"706|2024-04-06|9784101092058|||"_s})); // the last line has no line end
        QCOMPARE(provisional(kReleasedRows),
                 (QStringList{u"600|2025-05-01||||"_s, u"704|2024-04-04|9784101092058|||"_s}));
        // Row 660 was stored with yobi2 = 5, and the import removes it.
        QCOMPARE(one(u"SELECT count(*) FROM Book2 WHERE BOOK2_ID = 660"_s).toInt(), 0);
        // Edit10 counts the 6 entered rows: 650, 701, 702, 703, 705 and 706.
        QCOMPARE(p.Edit10->text(), u"6"_s);
    }

    void csvWithLineFeedsOnly()
    {
        // As a spreadsheet on Linux saves it: no carriage returns at all.
        Page t;
        TFBOOKBulkPage &p = t.open();
        QString text = kCsvHeader + u"801,\"2024/04/01\",\"9784101092058\",,,,\r\n802,\"2024/04/02\",,,,,"_s;
        // Removing every '\r' also strips the header's CRLF, so each line of the file ends with LF
        // only.
        text.remove(u'\r');
        t.fx.dialogs.answerFile(t.csv(text));
        t.click(p.Button43);
        // Both rows must arrive, including 802 on the last line, which has no line end.
        QCOMPARE(one(u"SELECT group_concat(BOOK2_ID) FROM (SELECT BOOK2_ID FROM Book2 ORDER BY BOOK2_ID)"_s).toString(),
                 u"801,802"_s);
    }

    void csvImportFailure_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("full"); // the disk has room for a page or two
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in a number") << u"801,\"2024/04/01\",,,,,\r\n8a2,\"2024/04/01\",,,,,\r\n"_s << false
                                             << kBadFile;
        // Good rows on a full disk: the disk is told, not the data.
        QString many;
        // A thousand good rows, 2001 to 3000, need more space than the one unit DiskRoom leaves.
        for (int id = 2001; id <= 3000; ++id)
            many += u"%1,\"2024/04/01\",\"9784101092058\",1,1,1,\r\n"_s.arg(id);
        QTest::newRow("full disk") << many << true
                                   << u"CSVファイルを読み込めませんでした。\n"
                                      "ディスクの空き容量が足りないため、書き込めませんでした。不要なファイルを削除して空きを作ってから、もう一度実行してください。\n"
                                      "このファイルのデータは１件も読み込んでいません。"_s;
        // Row 1003 (line 4) opens a quote it never closes.
        QString stray;
        for (int id = 1001; id <= 1010; ++id)
            stray += id == 1003 ? u"1003,\"2024/04/03\",\"9784101092058,,,,\r\n"_s
                                : u"%1,\"2024/04/01\",\"9784101092058\",1,1,1,\r\n"_s.arg(id);
        QTest::newRow("stray quote in row 3 of 10")
            << stray + u",,,,,,\r\n"_s << false
            << u"4行目の値の引用符（\"）が閉じられていません。\r\n"
               "読込を取り消しました。表の内容は読込前のままです。ファイルを確認してください。"_s;
    }
    // A file that cannot be stored whole stores nothing, and the rows entered before stay.
    void csvImportFailure()
    {
        QFETCH(QString, lines);
        QFETCH(bool, full);
        QFETCH(QString, message);
        Page t;
        addRow(600, 1);
        addRow(650, QVariant());
        TFBOOKBulkPage &p = t.open();
        t.fx.dialogs.answerFile(t.csv(kCsvHeader + lines));

        {
            // DiskRoom exists only while Button43 runs. After the block the disk has room again
            // for the checks.
            std::unique_ptr<DiskRoom> disk;
            if (full)
                disk = std::make_unique<DiskRoom>(DM->FDConnectionMain, 1);
            t.click(p.Button43);
        }

        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"CSV入力"_s, message}));
        QCOMPARE(provisional(kEnteredRows), QStringList{u"650|2025-05-01||||"_s});
        QCOMPARE(provisional(kReleasedRows), QStringList{u"600|2025-05-01||||"_s});
        QCOMPARE(p.Edit10->text(), u"1"_s);
    }

    // Empty lines, and lines of empty values as a spreadsheet saves below its rows, are no rows.
    void csvWithEmptyLines()
    {
        Page t;
        TFBOOKBulkPage &p = t.open();
        t.fx.dialogs.answerFile(t.csv(kCsvHeader + u"801,\"2024/04/01\",\"9784101092058\",,,,\r\n\r\n"
                                                   "802,\"2024/04/02\",\"9784062638838\",,,,\r\n,,,,,,\r\n,,,,,,\r\n"_s));
        t.click(p.Button43);
        // Only the "CSV入力" message appears, so blank lines and lines of commas cause no error
        // message either.
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"CSV入力"_s});
        QCOMPARE(provisional(kEnteredRows),
                 (QStringList{u"801|2024-04-01|9784101092058|||"_s, u"802|2024-04-02|9784062638838|||"_s}));
        QCOMPARE(p.Edit10->text(), u"2"_s);
    }

    // The export writes dates as yyyy/MM/dd and takes HKN_ID2 from the table, as the value set by
    // UPDATE shows. Deleting every row and importing the export gives the same rows back.
    void csvExportReadsBack()
    {
        Page t;
        TFBOOKBulkPage &p = t.open();
        t.scan(u"21"_s, u"9784101092058"_s);
        // Set directly in the database, so the export must read the table rather than the page's
        // fields.
        exec(u"UPDATE Book2 SET HKN_ID2 = 2 WHERE BOOK2_ID = 21"_s);
        t.scan(u"22"_s, u"406263883X"_s);
        const QStringList before = provisional(kEnteredRows);
        const QString file = t.fx.root() + u"/Book_karimae.CSV"_s;
        t.fx.dialogs.answerFile(file);
        t.click(p.Button47);

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(Text::decodeCp932(f.readAll()),
                 kCsvHeader + u"21,\"2025/05/20\",\"9784101092058\",2,,,\r\n22,\"2025/05/20\",\"9784062638838\",,,,\r\n"_s);

        t.fx.dialogs.answerConfirm(true);
        // Button44 asks the delete-all question, answered yes above, and empties the entered rows.
        t.click(p.Button44);
        QCOMPARE(provisional(kEnteredRows), QStringList());
        QCOMPARE(p.Edit10->text(), u"0"_s);
        t.fx.dialogs.answerFile(file);
        t.click(p.Button43);
        QCOMPARE(provisional(kEnteredRows), before);
        // The exact three dialogs confirm that the round trip raised no import warnings.
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"CSV出力"_s, u"全てのデータを削除しますか。"_s, u"CSV入力"_s}));
    }

    void release_data()
    {
        QTest::addColumn<QList<int>>("entered");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("sheet");
        QTest::newRow("rows move to the look-up")
            << QList<int>{901, 500, 903}
            << QStringList{u"次の図書番号のレコードは既に登録済みの図書です。\n\r500"_s} << 1;
        QTest::newRow("nothing entered") << QList<int>() << QStringList() << 0;
    }
    // Button40 moves every entered row to the released state except those already in Book, which
    // are reported, dropped from Book2 and left untouched in Book. The page switches to sheet 1
    // only when something was entered.
    void release()
    {
        QFETCH(QList<int>, entered);
        QFETCH(QStringList, messages);
        QFETCH(int, sheet);
        Page t;
        addBook(500);
        addRow(600, 1);
        for (int id : entered)
            addRow(id, QVariant());
        TFBOOKBulkPage &p = t.open();

        t.click(p.Button40);

        QCOMPARE(t.fx.dialogs.texts(), messages);
        QCOMPARE(provisional(kEnteredRows), QStringList());
        // The expected released list starts with 600, which was already released, and the test
        // adds every entered id except 500.
        QStringList released{u"600|2025-05-01||||"_s};
        for (int id : entered)
            if (id != 500)
                released << u"%1|2025-05-01||||"_s.arg(id);
        QCOMPARE(provisional(kReleasedRows), released);
        QCOMPARE(one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 500"_s).toString(), u"既存"_s);
        QCOMPARE(p.BulkPages->currentIndex(), sheet);
        QCOMPARE(p.Edit10->text(), u"0"_s);
        // Edit9 counts the released rows: for the first case 600, 901 and 903, which is 3.
        if (sheet == 1)
            QCOMPARE(p.Edit9->text(), QString::number(released.size()));
    }

    // Source 0 asks only the NDL search. Source 2 asks it before Rakuten for each ISBN, and source
    // 3 asks Rakuten first. A hit is followed by the request to /api/oaipmh.
    void lookupPass_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("requests");
        const QString hit = u"/api/opensearch?isbn=9784101092058"_s;
        const QString none = u"/api/opensearch?isbn=9784062638838"_s;
        const QString detail = u"/api/oaipmh"_s;
        QTest::newRow("国会図書") << 0 << QStringList{hit, detail, none};
        QTest::newRow("国会+楽天") << 2 << QStringList{hit, detail, kRakutenPath, none, kRakutenPath};
        QTest::newRow("楽天+国会") << 3 << QStringList{kRakutenPath, hit, detail, kRakutenPath, none};
    }
    // Only released rows with an ISBN are looked up. 203 has no ISBN and 204 is only entered, so
    // each list holds requests for 201 and 202 alone.
    void lookupPass()
    {
        QFETCH(int, source);
        QFETCH(QStringList, requests);
        Page t;
        HttpServer server;
        endpoints().ndlBase = server.base();
        endpoints().rakutenBase = server.base();
        LookupTest::serve(server, u"/api/opensearch?isbn=9784101092058"_s, u"ndl_isbn_one.xml"_s, kHost);
        LookupTest::serve(server, u"/api/opensearch?isbn=9784062638838"_s, u"ndl_isbn_none.xml"_s, kHost);
        LookupTest::serve(server, u"/api/oaipmh"_s, u"ndl_detail.xml"_s, kHost);
        server.routeFile(kRakutenPath, u"rakuten_error.json"_s);
        addRow(201, 1, u"9784101092058"_s);
        addRow(202, 1, u"9784062638838"_s);
        addRow(203, 1);
        addRow(204, QVariant(), u"9784101092058"_s);
        TFBOOKBulkPage &p = t.open();
        p.BulkPages->setCurrentIndex(1);
        QCOMPARE(p.Edit9->text(), u"3"_s);
        p.setLookupSource(source);

        t.click(p.Button39);

        QStringList got;
        // Search requests are compared with their query, since the ISBN picks the answer; other
        // requests are compared by path alone.
        for (const auto &r : server.requests)
            got << (r.path.startsWith(u"/api/opensearch"_s) ? r.target : r.path);
        QCOMPARE(got, requests);
        // No message of the look-ups during the pass, one at its end: 202 found nothing, 203 has no ISBN.
        QCOMPARE(t.fx.dialogs.texts(), QStringList{kPassEnded.arg(2)});
        // The pass must leave LookupSilentFlg at 0 and Book2 closed once it ends.
        QCOMPARE(LookupSilentFlg, 0);
        QVERIFY(!DM->Book2->isActive());
        // The looked-up data reaches row 201 in Book2, and NDC_ID reads back as 910.0.
        QCOMPARE(one(u"SELECT syomei2 || '|' || cyosya1 || '|' || NDC_ID || '|' || yobi1 || '|' || ISBN2"
                     " FROM Book2 WHERE BOOK2_ID = 201"_s)
                     .toString(),
                 u"銀河鉄道の夜|宮沢賢治 著|910.0|9|9784101092058"_s);
        QCOMPARE(one(u"SELECT count(*) FROM Book2 WHERE syomei2 IS NOT NULL"_s).toInt(), 1);
        // The released row shown beside the list has its looked-up data.
        p.Book2hiki->first();
        QCOMPARE(p.findChild<QLineEdit *>(u"Hiki_syomei2"_s)->text(), u"銀河鉄道の夜"_s);
    }

    // Row 302's answer carries the class "9,13". The pass then shows kStopped and stops at once:
    // 301 keeps its title, and 302 and 303 stay without one.
    void lookupPassStopsAtTheFirstFailure()
    {
        Page t;
        HttpServer server;
        endpoints().ndlBase = server.base();
        LookupTest::serve(server, u"/api/opensearch?isbn=9784101092058"_s, u"ndl_isbn_one.xml"_s, kHost);
        LookupTest::serve(server, u"/api/oaipmh"_s, u"ndl_detail.xml"_s, kHost);
        // A class with a comma among its first two characters is no number for the row.
        server.route(u"/api/opensearch?isbn=9784000000000"_s,
                     u"<rss><channel><item><dc:title>壊れた分類</dc:title>"
                     "<dc:subject xsi:type=\"dcndl:NDC10\">9,13</dc:subject></item></channel></rss>"_s.toUtf8());
        addRow(301, 1, u"9784101092058"_s);
        addRow(302, 1, u"9784000000000"_s);
        addRow(303, 1, u"9784101092058"_s);
        TFBOOKBulkPage &p = t.open();
        p.BulkPages->setCurrentIndex(1);
        p.setLookupSource(0);

        t.click(p.Button39);

        QCOMPARE(t.fx.dialogs.texts(), QStringList{kStopped});
        // The three requests are the search and detail for 301 and the search for 302.
        QCOMPARE(server.requests.size(), 3); // 303 was not asked for
        QCOMPARE(LookupSilentFlg, 0);
        QVERIFY(!DM->Book2->isActive());
        QCOMPARE(one(u"SELECT group_concat(BOOK2_ID || ':' || ifnull(syomei2, '-')) FROM Book2"_s).toString(),
                 u"301:銀河鉄道の夜,302:-,303:-"_s);
        // Book2hiki is back in Browse, so no edit is left open after the stop.
        QCOMPARE(p.Book2hiki->state(), DataSet::Browse);
    }

    void lookupPassWithServicesUnreachable_data()
    {
        QTest::addColumn<int>("source");
        QTest::newRow("国会+楽天") << 2;
        QTest::newRow("楽天+国会") << 3;
    }
    // A server that is created and destroyed leaves a base address where nothing answers. The pass
    // still ends normally: 401 and 402 stay untitled, 403 keeps its typed title and 404 is only
    // entered.
    void lookupPassWithServicesUnreachable()
    {
        QFETCH(int, source);
        Page t;
        QString closed;
        {
            HttpServer gone;
            closed = gone.base();
        }
        endpoints().ndlBase = closed;
        endpoints().rakutenBase = closed;
        addRow(401, 1, u"9784101092058"_s);
        addRow(402, 1, u"9784062638838"_s);
        addRow(403, 1, u"9784834024173"_s, u"手で入れた題"_s);
        addRow(404, QVariant(), u"9784101092058"_s);
        TFBOOKBulkPage &p = t.open();
        p.BulkPages->setCurrentIndex(1);
        p.setLookupSource(source);

        t.click(p.Button39);

        QCOMPARE(t.fx.dialogs.texts(), QStringList{kPassEnded.arg(2)});
        QCOMPARE(LookupSilentFlg, 0);
    }

    // With only an entered row, the look-up button shows no dialog and does nothing.
    void lookupPassWithoutReleasedRows()
    {
        Page t;
        addRow(501, QVariant(), u"9784101092058"_s);
        TFBOOKBulkPage &p = t.open();
        p.BulkPages->setCurrentIndex(1);
        t.click(p.Button39);
        QCOMPARE(t.fx.dialogs.texts(), QStringList());
    }

    // Button28 moves each released row that has syomei1 or syomei2 into Book, with the same id.
    // 402 is refused because Book has it, 403 and 405 lack a title, and the entered row 406 is not
    // considered.
    void finalRegistration()
    {
        Page t;
        addBook(402);
        exec(u"INSERT INTO Book2 (BOOK2_ID, tourokubi2, syomei1, syomei2, syomei3, cyosya1, cyosya2, cyosya3, cyosya4,"
             " syuppansya, syuppannen, ookisa, pageSuu, kakaku, seikyu, biko, kenmei1, NDC_ID, key1, key2, URL,"
             " HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2, ISBN2, yobi1, yobi2) VALUES (401, '2024-04-01', '文庫', '坊っちゃん',"
             " '改版', '夏目漱石', '二', '三', '四', '新潮社', '2003', '16', '200p', 550, '913-ナ-', '9136', '紹介',"
             " 910, 'ﾎﾞｯﾁｬﾝ', 'ﾅﾂﾒ', 'https://books.example/1', 1, 2, 3, '9784101010038', 9, 1)"_s);
        addRow(402, 1, {}, u"重複"_s);
        addRow(403, 1);
        exec(u"INSERT INTO Book2 (BOOK2_ID, syomei1, yobi2) VALUES (404, '叢書のみ', 1)"_s);
        exec(u"INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) VALUES (405, '', 1)"_s); // a title typed and erased
        addRow(406, QVariant(), {}, u"未公開"_s);
        TFBOOKBulkPage &p = t.open();
        p.BulkPages->setCurrentIndex(1);

        t.click(p.Button28);

        QCOMPARE(t.fx.dialogs.texts(), (QStringList{kInBook + u"402"_s,
                                                    u"書名に記入が無い物は本登録できません。\n\r書名を登録してください。"_s}));
        QCOMPARE(one(u"SELECT group_concat(BOOK2_ID) FROM (SELECT BOOK2_ID FROM Book2 ORDER BY 1)"_s).toString(),
                 u"402,403,405,406"_s);
        // HKN_ID, ZAIGEN_ID and UKEIRE_ID come from the row's 1, 2 and 3, and give "123". The six
        // flags read 000000 and kakaku reads 550.0.
        QCOMPARE(one(u"SELECT BOOK_ID || '|' || tourokubi || '|' || syomei1 || '|' || syomei2 || '|' || syomei3 || '|'"
                     " || cyosya1 || cyosya2 || cyosya3 || cyosya4 || '|' || syuppansya || '|' || syuppannen || '|' ||"
                     " ookisa || '|' || pageSuu || '|' || kakaku || '|' || seikyu || '|' || biko || '|' || kenmei1 ||"
                     " '|' || NDC_ID || '|' || key1 || '|' || key2 || '|' || URL || '|' || HKN_ID || ZAIGEN_ID ||"
                     " UKEIRE_ID || '|' || ISBN || '|' || yobi1_ID || '|' || kashidashiF || yoyakuF || kintaiF ||"
                     " heikaF || tenkenF || haikiF FROM Book WHERE BOOK_ID = 401"_s)
                     .toString(),
                 u"401|2024-04-01|文庫|坊っちゃん|改版|夏目漱石二三四|新潮社|2003|16|200p|550.0|913-ナ-|9136|紹介|910.0|"
                 "ﾎﾞｯﾁｬﾝ|ﾅﾂﾒ|https://books.example/1|123|9784101010038|9|000000"_s);
        // A row without a date is registered on day 0 of the date count.
        QCOMPARE(one(u"SELECT tourokubi || '|' || syomei1 FROM Book WHERE BOOK_ID = 404"_s).toString(),
                 u"1899-12-30|叢書のみ"_s);
        // Book's 402 still has its own title, not the released row's "重複".
        QCOMPARE(one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 402"_s).toString(), u"既存"_s);
        QCOMPARE(p.Edit9->text(), u"2"_s);
        QCOMPARE(p.Book2hiki->recordCount(), 3);
        // LSosuu counts Book rows: 402, 401 and 404.
        QCOMPARE(t.f->LSosuu->text(), u"3"_s);
    }

    // Button46 opens the title search for the current released row (502, the last one) with
    // "Book2" and its number, while Book2 is open. The dialog is owned by the form, and Book2 is
    // closed after it returns.
    void titleSearchForAReleasedRow()
    {
        Page t;
        addRow(501, 1);
        addRow(502, 1);
        TFBOOKBulkPage &p = t.open();
        p.BulkPages->setCurrentIndex(1);
        p.Book2hiki->last();
        QStringList seen;
        // The handler runs while the modal dialog is shown and records its fields and state before
        // accepting.
        t.fx.dialogs.onModal(u"TBook_Marc_Search_NDL"_s, [&](QDialog *d) {
            seen << d->findChild<QLineEdit *>(u"Edit1"_s)->text() << d->findChild<QLineEdit *>(u"Edit2"_s)->text();
            seen << (DM->Book2->isActive() ? u"open"_s : u"closed"_s);
            seen << (d->parent() == t.f.get() ? u"owned"_s : u"loose"_s);
            return int(QDialog::Accepted);
        });

        t.click(p.Button46);

        QCOMPARE(seen, (QStringList{u"Book2"_s, u"502"_s, u"open"_s, u"owned"_s}));
        QVERIFY(!DM->Book2->isActive());
    }

    // Button36 deletes only the current entered row (1). Button44 deletes all entered rows only
    // when the question is answered yes. On sheet 1, Button45 deletes the current released row
    // (9).
    void deleteRows()
    {
        Page t;
        for (int id : {1, 2, 3})
            addRow(id, QVariant());
        addRow(9, 1);
        TFBOOKBulkPage &p = t.open();
        QCOMPARE(p.Edit10->text(), u"3"_s);

        t.fx.dialogs.answerConfirm(true);
        t.click(p.Button36);
        QCOMPARE(provisional(kEnteredRows).size(), 2);
        QCOMPARE(p.Edit10->text(), u"2"_s);
        // Answering no leaves both remaining rows.
        t.fx.dialogs.answerConfirm(false);
        t.click(p.Button44);
        QCOMPARE(provisional(kEnteredRows).size(), 2);
        t.fx.dialogs.answerConfirm(true);
        t.click(p.Button44);
        QCOMPARE(provisional(kEnteredRows), QStringList());
        QCOMPARE(p.Edit10->text(), u"0"_s);

        p.BulkPages->setCurrentIndex(1);
        t.fx.dialogs.answerConfirm(true);
        t.click(p.Button45);
        // The dialogs appear in order: the single delete, the refused delete-all, the accepted
        // delete-all, then the released row's delete.
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{u"1を削除します。"_s, u"全てのデータを削除しますか。"_s,
                                                    u"全てのデータを削除しますか。"_s, u"9を削除します。"_s}));
        QCOMPARE(one(u"SELECT count(*) FROM Book2"_s).toInt(), 0);
        QCOMPARE(p.Edit9->text(), u"0"_s);
    }
};

LBX_TEST(TestBulkRegistration);
#include "TestBulkRegistration.moc"
