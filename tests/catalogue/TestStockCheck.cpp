// The book form's stock check: a scan file loaded, the six lists, the printed list, and copies
// marked and then discarded or deleted in bulk.
#include "CatalogueRows.h"
#include "DamagedRecord.h"
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Check.h"
#include "catalogue/U_FBook_chkOut.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/ReportPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using CatalogueRows::writeScan;

namespace {

// Runs a single-value query on the main catalogue connection and hands back that value; every
// database check in this file goes through it or through ids.
QVariant one(const QString &sql, const QVariantList &params = {})
{
    return DM->FDConnectionMain.scalar(sql, params);
}

// Returns the BOOK_IDs that match the condition as one comma-joined string in ascending order,
// since the inner ORDER BY fixes the order group_concat reads. When no row matches, group_concat
// yields NULL and toString gives an empty QString, which is why checks compare against QString()
// for "none". The condition is pasted into the SQL as written, so a bare column such as "sakujoF"
// means any non-zero value.
QString ids(const QString &where)
{
    return one(u"SELECT group_concat(BOOK_ID) FROM (SELECT BOOK_ID FROM Book WHERE "_s + where + u" ORDER BY BOOK_ID)"_s)
        .toString();
}

// One sample copy: its book number, its place (stored as HKN_ID), and the 0/1 flags for on loan
// (kashidashiF), found (tenkenF) and discarded (haikiF).
struct Copy
{
    qint64 id;
    int place;
    int onLoan, found, discarded;
};

// A small catalogue: places 1 to 3, copies on loan, found and not found, discarded or not, and
// copy 8 with no flags set.
void addCatalogue()
{
    // Seven copies spread over places 1 to 3 so that each of the six stock lists gets a different,
    // known selection.
    const Copy copies[] = {
        {1, 1, 0, 1, 0}, // found
        {2, 1, 0, 0, 0}, // not found
        {3, 3, 0, 0, 0}, // not found, place 3
        {4, 3, 0, 1, 0}, // found, place 3
        {5, 2, 1, 0, 0}, // on loan
        {6, 2, 0, 1, 1}, // discarded and found
        {7, 2, 0, 0, 1}, // discarded, not found
    };
    // Values are bound in placeholder order: id, series, title, call number, place, on loan,
    // found, discarded. The literal zeros are yoyakuF, kintaiF, heikaF and sakujoF, so no copy
    // starts with a processing mark.
    for (const Copy &c : copies)
        DM->FDConnectionMain.exec(
            u"INSERT INTO Book (BOOK_ID, syomei1, syomei2, seikyu, HKN_ID, kashidashiF, yoyakuF, kintaiF, heikaF,"
            " tenkenF, haikiF, sakujoF) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?, 0)"_s,
            {c.id, u"シリーズ%1"_s.arg(c.id), u"本%1"_s.arg(c.id), u"913-ホ-%1"_s.arg(c.id), c.place, c.onLoan, c.found,
             c.discarded});
    // Copy 8 sets only its title and place 1, leaving every flag to the column defaults.
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2, HKN_ID) VALUES (8, '本8', 1)"_s);
    // The borrower of copy 5. The pupil number 12 and the name appear on the printed on-loan list
    // and in the grid.
    DM->FDConnectionMain.exec(u"INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('000123', '12', '山田花子')"_s);
    // Lends copy 5 on the fixed clock date, due 2025-06-03; the grid shows that due date as
    // 25/06/03.
    DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, henkyakuyotei, kashiFlg, kashidashibi)"
                              " VALUES (5, '000123', '2025-06-03', '1', '2025-05-20')"_s);
}

// The book form opened on its stock-check tab over the sample catalogue. The fixture owns the
// databases and the scripted dialog answers, f owns the form, and p points into it, so p is valid
// only while f lives.
struct Page
{
    Fixture fx;
    std::unique_ptr<TFBOOK> f;
    TFBOOK_Check *p = nullptr;

    Page()
    {
        // Fixing the clock before the form opens keeps dates stable, such as 2025/05/20 on the
        // printed list.
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
        // This library name is the heading that printedList expects on the printed list.
        DM->FDConnectionHM.exec(u"UPDATE head SET meisyou = '桜小学校図書館'"_s);
        addCatalogue();
        f = std::make_unique<TFBOOK>();
        f->show();
        f->activateWindow();
        // A form that never becomes active only logs a warning; the test carries on and fails
        // later if focus matters.
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the book form did not become active");
        // Showing the form repairs NULL flags; copy 8 gets them back: "Not X is 1" counts a NULL flag
        // as not set, "not X" leaves the copy out.
        DM->FDConnectionMain.exec(u"UPDATE Book SET kashidashiF = NULL, haikiF = NULL WHERE BOOK_ID = 8"_s);
        // Tab 4 is the stock-check page, and the page object is looked up after it has been made
        // current.
        f->PageControl1->setCurrentIndex(4);
        p = f->findChild<TFBOOK_Check *>();
    }
    // Accepting closes the form at the end of every test, before the fixture is torn down.
    ~Page() { f->accept(); }

    // Finds a radio button by object name; the result is null if no child has that name.
    QRadioButton *radio(const QString &name) { return p->findChild<QRadioButton *>(name); }
    // Clicks RadioGroup4_<item>. Going by selections_data, items 0 to 5 are on loan, not found,
    // found, found with discarded copies, discarded, and discarded and found.
    void choose(int item) { radio(u"RadioGroup4_%1"_s.arg(item))->click(); }
    // The book numbers of the listed rows, in the grid's order.
    QString listed()
    {
        // Reads column 0 of every grid row, so an empty grid gives an empty string and not a lone
        // comma.
        QStringList out;
        QAbstractItemModel *m = p->DBGrid2->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out.join(u',');
    }
    // The dialog of the load, as it was shown: its memo and its three labels.
    QStringList load(const QString &file)
    {
        QStringList shown;
        // The handler captures shown by reference and runs inside the click below, while shown is
        // still in scope.
        fx.dialogs.onModal(u"TFBook_chkOut"_s, [&shown](QDialog *) {
            shown << FBook_chkOut->Memo1->toPlainText() << FBook_chkOut->Label1->text()
                  << FBook_chkOut->Label2->text() << FBook_chkOut->Label3->text();
            return 0;
        });
        // The file dialog answer has to be queued before the click that asks for it.
        fx.dialogs.answerFile(file);
        p->Button20->click();
        return shown;
    }
    // Removes any earlier PDF so that an old file cannot pass for a new print, sends the preview
    // to a PDF export, and clicks Button18. It returns the extracted text, or an empty string when
    // no PDF was written.
    QString printToPdf()
    {
        const QString pdf = fx.root() + u"/list.pdf"_s;
        QFile::remove(pdf);
        exportPreviewsTo(fx.dialogs, pdf);
        p->Button18->click();
        return QFile::exists(pdf) ? pdfText(pdf) : QString();
    }
};

} // namespace

class TestStockCheck : public QObject
{
    Q_OBJECT
private slots:
    void loadSetsFoundFlagsAndListsUnregistered()
    {
        Page t;
        // Clearing every found flag first means only the scan decides which copies end up marked.
        DM->FDConnectionMain.exec(u"UPDATE Book SET tenkenF = 0"_s);
        // The found list is chosen before the load, so the count starts at 0冊 and the same list is
        // rebuilt afterwards.
        t.choose(2);
        QCOMPARE(t.p->Label58->text(), u"0冊"_s);

        // 2 scanned twice, 99 and 120 not in the catalogue, a text and a NULL that are no numbers.
        const QString file = writeScan(t.fx, {3, 2, 99, 2, u"abc"_s, QVariant(), 120, 6});
        const QStringList shown = t.load(file);
        // Worked through: 8 records are read; 3, 2, 2 and 6 are checked, giving 4 with the repeat
        // counted twice; 99 and 120 are unregistered, giving 2, and the memo lists them one per
        // line. "abc" and NULL count only as read records.
        QCOMPARE(shown, (QStringList{u"99\n120\n"_s, u"読込したレコード数　　：8"_s, u"チェック出来た図書数　：4"_s,
                                      u"登録されていない図書数：2"_s}));
        // Each checked copy is marked once, whether it was scanned twice (2) or is discarded (6).
        QCOMPARE(ids(u"tenkenF = 1"_s), u"2,3,6"_s);
        // The progress bar is expected back at 0 once the load is over.
        QCOMPARE(t.p->ProgressBar1->value(), 0);
        // The second connection, FDConnection1, is expected closed once the load is done.
        QVERIFY(!DM->FDConnection1.isOpen());
        // The chosen list is made again from the new flags.
        QCOMPARE(t.listed(), u"2,3"_s);
        QCOMPARE(t.p->Label58->text(), u"2冊"_s);
    }

    // 250 records, all for copy 1, to see where the progress bar steps.
    void progressMovesEveryHundredRows()
    {
        Page t;
        QVariantList numbers;
        for (int i = 0; i < 250; ++i)
            numbers << 1;
        const QString file = writeScan(t.fx, numbers);
        // Resetting first means the spy sees the load start the bar at 0.
        t.p->ProgressBar1->reset();
        // Records every value the bar takes during the load.
        QSignalSpy steps(t.p->ProgressBar1, &QProgressBar::valueChanged);
        const QStringList shown = t.load(file);
        // Index 2 is the checked-count label (memo first, then the three labels); all 250 records
        // count, repeats included.
        QCOMPARE(shown.value(2), u"チェック出来た図書数　：250"_s);
        // The maximum is the record count minus one: 250 − 1 = 249.
        QCOMPARE(t.p->ProgressBar1->maximum(), 249);
        QList<int> values;
        for (const QList<QVariant> &s : steps)
            values << s.at(0).toInt();
        // The bar starts at 0, steps at records 100 and 200, and returns to 0 at the end; with 250
        // records there is no step at 300.
        QCOMPARE(values, (QList<int>{0, 100, 200, 0}));
    }

    // Three bad files: plain text that is no database, a database without chkTBL, and no file at
    // all.
    void badScanFile_data()
    {
        // The content "sqlite" is a marker: badScanFile builds a real database for it instead of
        // writing the bytes.
        QTest::addColumn<QByteArray>("content"); // empty: the file does not exist
        QTest::addColumn<QString>("message");
        QTest::newRow("no database") << QByteArray("BOOK_ID\n1\n2\n") << u"点検データを読み込めません。"_s;
        QTest::newRow("no chkTBL") << QByteArray("sqlite") << u"このファイルには点検データ（chkTBL）がありません。"_s;
        QTest::newRow("missing file") << QByteArray() << u"点検データのファイルがありません。"_s;
    }

    void badScanFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Page t;
        const QString file = t.fx.root() + u"/bad.db3"_s;
        // A separate connection name keeps this database apart from the form's own connections;
        // its only table is scans.
        if (content == "sqlite") {
            Db::Connection c(u"otherFileMaker"_s);
            c.setDatabase(file);
            c.exec(u"CREATE TABLE scans (BOOK_ID INTEGER)"_s);
        } else if (!content.isEmpty()) {
            // Any other content is written as is, and empty content writes nothing, so the file
            // does not exist.
            Fixture::writeFile(file, content);
        }
        // The flags are taken before the load so the check below proves the failed load changed
        // none of them.
        const QString before = ids(u"tenkenF = 1"_s);
        // Clearing the dialog log makes lastText the load's own message.
        t.fx.dialogs.clear();
        t.load(file);
        // On failure the actual dialog text is printed, to show which message came instead.
        QVERIFY2(t.fx.dialogs.lastText().contains(message), qPrintable(t.fx.dialogs.lastText()));
        // A rejected file never reaches the summary dialog.
        QVERIFY(!t.fx.dialogs.modalsShown.contains(u"TFBook_chkOut"_s));
        QCOMPARE(ids(u"tenkenF = 1"_s), before);
        // The load neither creates nor deletes the file: it exists exactly when content was
        // written.
        QCOMPARE(QFile::exists(file), !content.isEmpty());
    }

    // A scan file of 2,000 records whose 500th cannot be read: no copy is marked found, the load
    // is not reported as done, and the librarian reads which file failed and why in Japanese.
    void damagedScanRecordMarksNothing()
    {
        Page t;
        // With every flag cleared, any flag set by the partial read would show up below.
        DM->FDConnectionMain.exec(u"UPDATE Book SET tenkenF = 0"_s);
        QVariantList numbers;
        // 2,000 records that cycle through copies 1 to 7 (i % 7 + 1), so every copy is scanned
        // before record 500.
        for (int i = 0; i < 2000; ++i)
            numbers << i % 7 + 1;
        const QString file = writeScan(t.fx, numbers);
        QString why;
        // damageRecord makes record 500 of chkTBL unreadable; if it cannot, why holds the reason
        // for the failure output.
        QVERIFY2(damageRecord(file, u"chkTBL"_s, 500, &why), qPrintable(why));
        t.fx.dialogs.clear();

        t.load(file);

        // Not even the records read before the damaged one leave a flag set.
        QCOMPARE(ids(u"tenkenF = 1"_s), QString());
        QVERIFY(!t.fx.dialogs.modalsShown.contains(u"TFBook_chkOut"_s));
        // The last dialog shown is of the Error kind.
        QCOMPARE(t.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        const QString text = t.fx.dialogs.lastText();
        // The message starts with the heading, the full path of the file and the line saying the
        // data file is damaged.
        QVERIFY2(text.startsWith(u"点検データを読み込めません。\n"_s + file
                                 + u"\nデータファイルが壊れています。"_s),
                 qPrintable(text));
        // The message also says the check flags are as they were before the load, followed by a
        // details line.
        QVERIFY2(text.contains(u"点検フラグは読込前のままです。\n\n詳細: "_s), qPrintable(text));
        // No transaction is left open on the main connection after the failure.
        QVERIFY(!DM->FDConnectionMain.inTransaction());
        QVERIFY(!DM->FDConnection1.isOpen());
        QCOMPARE(t.p->ProgressBar1->value(), 0);
    }

    // item is the list's radio button, place is how many Down presses go to the place box (0
    // leaves it alone), and listed is the expected grid order. In the expected orders place 1
    // comes before place 2 and place 3, for example 2,8,3. Copy 8 appears as not found because its
    // NULL flags count as not set, while 5 (on loan) and 7 (discarded) are left out.
    void selections_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("place"); // 0: every place
        QTest::addColumn<QString>("listed");
        QTest::newRow("on loan") << 0 << 0 << u"5"_s;
        QTest::newRow("not found") << 1 << 0 << u"2,8,3"_s;
        QTest::newRow("found") << 2 << 0 << u"1,4"_s;
        QTest::newRow("found, discarded too") << 3 << 0 << u"1,6,4"_s;
        QTest::newRow("discarded") << 4 << 0 << u"6,7"_s;
        QTest::newRow("discarded and found") << 5 << 0 << u"6"_s;
        QTest::newRow("not found in place 3") << 1 << 3 << u"3"_s;
        QTest::newRow("on loan in place 3") << 0 << 3 << QString();
    }

    void selections()
    {
        QFETCH(int, item);
        QFETCH(int, place);
        QFETCH(QString, listed);
        Page t;
        t.choose(item);
        // Each Down press moves one entry in the place box, starting from no choice.
        for (int i = 0; i < place; ++i)
            QTest::keyClick(t.p->DBLookupComboBox14, Qt::Key_Down);
        // Choosing a place unticks "every place"; with no presses it stays ticked.
        QCOMPARE(t.p->CheckBox4->isChecked(), place == 0);
        QCOMPARE(t.listed(), listed);
        // The count label and the grid footer both give the number of listed copies: commas plus
        // one, or 0 for an empty list.
        QCOMPARE(t.p->Label58->text(), u"%1冊"_s.arg(listed.isEmpty() ? 0 : listed.count(u',') + 1));
        QCOMPARE(t.p->DBGrid2->footerText(), QString::number(listed.isEmpty() ? 0 : listed.count(u',') + 1));
    }

    void onLoanListShowsBorrower()
    {
        Page t;
        t.choose(0);
        QAbstractItemModel *m = t.p->DBGrid2->model();
        QStringList row, titles;
        for (int c = 0; c < m->columnCount(); ++c) {
            row << m->index(0, c).data().toString();
            titles << m->headerData(c, Qt::Horizontal).toString();
        }
        // Eight columns, ending with the borrower's fixed number and name.
        QCOMPARE(titles, (QStringList{u"図書番号"_s, u"シリーズ名"_s, u"書名"_s, u"請求記号"_s, u"保管場所"_s,
                                      u"返却予定日"_s, u"固定番号"_s, u"氏名"_s}));
        // Place 1 is named 書庫１, and the due date 2025-06-03 is shown as 25/06/03.
        QCOMPARE(row, (QStringList{u"5"_s, u"シリーズ5"_s, u"本5"_s, u"913-ホ-5"_s, u"書庫１"_s, u"25/06/03"_s,
                                   u"000123"_s, u"山田花子"_s}));
        // A stock list keeps the borrower's columns, empty.
        t.choose(1);
        // Switching to the not-found list keeps all eight columns; its first row, copy 2, has no
        // borrower.
        QCOMPARE(m->columnCount(), 8);
        QCOMPARE(m->index(0, 7).data().toString(), QString());
    }

    void everyPlaceCannotBeClearedWithoutAPlace()
    {
        Page t;
        t.choose(2);
        // Clicking the box while no place is chosen leaves it ticked and the list still covers
        // every place.
        t.p->CheckBox4->click();
        QVERIFY(t.p->CheckBox4->isChecked());
        QCOMPARE(t.listed(), u"1,4"_s);

        // Three Down presses reach 書庫２, the name of place 3, so only copy 4 of the found list
        // remains.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(t.p->DBLookupComboBox14, Qt::Key_Down);
        QCOMPARE(t.p->DBLookupComboBox14->currentText(), u"書庫２"_s);
        QCOMPARE(t.listed(), u"4"_s);
        t.p->CheckBox4->click(); // ticked: every place again
        // Ticking "every place" again clears the place box to no choice and lists every place.
        QCOMPARE(t.p->DBLookupComboBox14->currentIndex(), -1);
        QCOMPARE(t.listed(), u"1,4"_s);
    }

    void changingPageClearsTheSelection()
    {
        Page t;
        // Sub-tab 1 and a chosen list are set up so the checks below can show that leaving tab 4
        // and coming back resets both.
        t.p->CheckPages->setCurrentIndex(1);
        t.choose(2);
        t.f->PageControl1->setCurrentIndex(0);
        t.f->PageControl1->setCurrentIndex(4);
        // After the round trip no list is chosen, the second query is closed, the grid is empty
        // and the first sub-tab is shown.
        QCOMPARE(TFBOOK_Check::itemIndex(t.p->RadioGroup4), -1);
        QVERIFY(!t.p->ChkQry2->isActive());
        QCOMPARE(t.p->DBGrid2->model()->rowCount(), 0);
        QCOMPARE(t.p->CheckPages->currentIndex(), 0);
    }

    void initialisationClearsFoundFlags_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void initialisationClearsFoundFlags()
    {
        QFETCH(bool, yes);
        Page t;
        // The confirmation answer is queued before Button17 asks for it.
        t.fx.dialogs.answerConfirm(yes);
        t.p->Button17->click();
        QCOMPARE(t.fx.dialogs.lastText(), u"点検フラグを初期化します、実行しますか。"_s);
        // Yes clears every found flag; No leaves the sample's 1, 4 and 6 marked.
        QCOMPARE(ids(u"tenkenF = 1"_s), yes ? QString() : u"1,4,6"_s);
        // After a Yes the found list is chosen and shows 0冊; after a No nothing is chosen and the
        // count label stays empty.
        QCOMPARE(TFBOOK_Check::itemIndex(t.p->RadioGroup4), yes ? 2 : -1);
        QCOMPARE(t.p->Label58->text(), yes ? u"0冊"_s : QString());
        QVERIFY(t.p->Button17->isEnabled());
    }

    void printedList_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("texts");
        // The on-loan print carries the library name, the fixed date, the pupil number 12 and the
        // borrower taken from Name, and a page count of one page.
        QTest::newRow("on loan") << 0
                                 << QStringList{u"貸出中図書"_s, u"桜小学校図書館"_s, u"2025/05/20"_s, u"図書番号"_s,
                                                u"番号"_s, u"氏名"_s, u"返却予定日"_s, u"本5"_s, u"12"_s,
                                                u"山田花子"_s, u"25/06/03"_s, u"1 of 1"_s};
        // The found list's heading is expected as two separate text pieces, and its rows show
        // series, title, call number and place, such as 本4 in 書庫２.
        QTest::newRow("found") << 2
                               << QStringList{u"確認図書(貸出除く"_s, u"廃棄図書を除く)"_s, u"桜小学校図書館"_s,
                                              u"請求記号"_s, u"保管場所"_s, u"シリーズ1"_s, u"本4"_s, u"913-ホ-4"_s,
                                              u"書庫２"_s, u"1 of 1"_s};
    }

    void printedList()
    {
        QFETCH(int, item);
        QFETCH(QStringList, texts);
        Page t;
        t.choose(item);
        const QString text = t.printToPdf();
        QVERIFY(!text.isEmpty());
        for (const QString &s : texts)
            QVERIFY2(printed(text, s), qPrintable(s + u"\n"_s + text));
        // The found list leaves out discarded copy 6, so its title must not be printed.
        if (item == 2)
            QVERIFY(!printed(text, u"本6"_s));
        // After printing, the query behind the list is back at its first record: ChkQry for the
        // on-loan list, ChkQry2 for the others.
        QCOMPARE((item == 0 ? t.p->ChkQry : t.p->ChkQry2)->recNo(), 0);
    }

    void printWithoutChoicePrintsNothing()
    {
        Page t;
        // With no list chosen, Button18 opens no preview, so no PDF is produced.
        t.printToPdf();
        QVERIFY(!t.fx.dialogs.modalsShown.contains(u"Report::ReportPreview"_s));
    }

    void markAndProcess_data()
    {
        // mode picks discard (RadioGroup3_0) or delete (RadioGroup3_1), and item is the radio
        // button in RadioGroup6 or RadioGroup2. marked is the set of copies with sakujoF set after
        // choosing, untick leaves the first grid row out, and after is the expected outcome.
        QTest::addColumn<int>("mode"); // 0 discard, 1 delete
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("untick");  // the first marked copy is left out in the grid
        QTest::addColumn<QString>("after"); // discarded copies (mode 0) or the copies left (mode 1)
        QTest::newRow("discard on loan") << 0 << 0 << u"5"_s << false << u"5,6,7"_s;
        // Worked through: not found marks 2 and 3, and unticking the first row spares 2, so the
        // discarded set becomes 3 plus the already discarded 6 and 7.
        QTest::newRow("discard not found") << 0 << 1 << u"2,3"_s << true << u"3,6,7"_s;
        QTest::newRow("delete on loan") << 1 << 0 << u"5"_s << false << u"1,2,3,4,6,7,8"_s;
        // In RadioGroup2 item 1 marks the discarded copies 6 and 7; unticking the first row spares
        // 6, so only 7 is deleted.
        QTest::newRow("delete discarded") << 1 << 1 << u"6,7"_s << true << u"1,2,3,4,5,6,8"_s;
        QTest::newRow("delete not found") << 1 << 2 << u"2,3"_s << false << u"1,4,5,6,7,8"_s;
    }

    void markAndProcess()
    {
        QFETCH(int, mode);
        QFETCH(int, item);
        QFETCH(QString, marked);
        QFETCH(bool, untick);
        QFETCH(QString, after);
        Page t;
        t.p->CheckPages->setCurrentIndex(1);
        // Copy 1 starts marked, and choosing a list drops that old mark: no marked list below
        // contains 1.
        DM->FDConnectionMain.exec(u"UPDATE Book SET sakujoF = 1 WHERE BOOK_ID = 1"_s); // an old mark goes
        t.radio(u"RadioGroup3_%1"_s.arg(mode))->click();
        // Only the list group of the chosen mode is visible.
        QCOMPARE(t.p->RadioGroup6->isVisible(), mode == 0);
        QCOMPARE(t.p->RadioGroup2->isVisible(), mode == 1);
        t.radio(u"RadioGroup%1_%2"_s.arg(mode == 0 ? 6 : 2).arg(item))->click();
        QCOMPARE(ids(u"sakujoF"_s), marked);
        // Every data row marks at least one copy, so commas plus one gives the count.
        const int count = int(marked.count(u',')) + 1;
        QCOMPARE(t.p->Label47->text(), u"%1冊"_s.arg(count));
        // XDBGrid1 shows exactly the marked copies.
        QCOMPARE(t.p->XDBGrid1->model()->rowCount(), count);

        if (untick) {
            // Left pending in the grid: the execution posts it first.
            DataGrid *g = t.p->XDBGrid1;
            g->setFocus();
            g->setCurrentIndex(g->model()->index(0, 0));
            // Space toggles the mark of the current row, the first in the grid, and leaves ChkQry3
            // in Edit with the change not yet posted.
            QTest::keyClick(g, Qt::Key_Space);
            QCOMPARE(t.p->ChkQry3->state(), DataSet::Edit);
        }
        t.fx.dialogs.answerConfirm(true);
        // Button7 runs the processing once the queued Yes answers its question.
        t.p->Button7->click();
        QCOMPARE(t.fx.dialogs.lastText(), u"処理対象マークがついたデータを実行します。"_s);
        // Discarding is checked through haikiF; deletion through every remaining BOOK_ID, since
        // "1=1" matches all rows.
        QCOMPARE(ids(mode == 0 ? u"haikiF = 1"_s : u"1=1"_s), after);
        // After processing no list is chosen in the mode's group.
        QCOMPARE(TFBOOK_Check::itemIndex(mode == 0 ? t.p->RadioGroup6 : t.p->RadioGroup2), -1);
        // Lending records of deleted copies stay; discarding sets no date.
        QCOMPARE(one(u"SELECT count(*) FROM kashibo"_s).toInt(), 1);
        // Discarding leaves haiki_date empty on every copy.
        QCOMPARE(one(u"SELECT count(*) FROM Book WHERE haiki_date IS NOT NULL"_s).toInt(), 0);
    }

    void processingWithoutChoiceOrAnsweredNo()
    {
        Page t;
        t.p->CheckPages->setCurrentIndex(1);
        // With no list chosen, Button7 shows no dialog at all.
        t.p->Button7->click(); // nothing chosen: no question
        QVERIFY(t.fx.dialogs.shown.isEmpty());
        // Not found in the discard group marks copies 2 and 3.
        t.radio(u"RadioGroup6_1"_s)->click();
        t.fx.dialogs.answerConfirm(false);
        t.p->Button7->click();
        // Answering No discards nothing and keeps the marks in place.
        QCOMPARE(ids(u"haikiF = 1"_s), u"6,7"_s);
        QCOMPARE(ids(u"sakujoF"_s), u"2,3"_s);
    }
};

LBX_TEST(TestStockCheck);
#include "TestStockCheck.moc"
