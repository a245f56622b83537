// The four code-table forms: rows added, changed and deleted through the grid and the navigator,
// Enter stepping through the cells, closing with a pending edit, the printed list, and the
// CSV export and import of the table.
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "core/U_DM.h"
#include "core/U_FHKN.h"
#include "core/U_FNDC.h"
#include "core/U_FUKEIRE.h"
#include "core/U_FZAIGEN.h"
#include "app/U_Main.h"
#include "platform/DataGrid.h"
#include "platform/DataWidgets.h"
#include "platform/ReportPreview.h"
#include "platform/Text.h"

#include <QAbstractButton>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Both texts are compared exactly with what the dialogs received.
const QString kConfirmDelete = u"レコードを削除しますか？"_s;
const QString kOverwrite = u"同名のファイルがあります。上書をしてもよいですか？"_s;

// The table, key column, name column and labels of one code-table form. csvHeader must match the
// first exported line byte for byte. heading is printed after "コード". firstCode is "0" for NDC and
// "1" for the other forms.
struct Master
{
    QString table, key, name;
    QString csvHeader; // the display labels of the two fields
    QString title, heading;
    QString firstCode; // code of the first default row
};

// Any name other than the first three maps to UKEIRE. makeForm falls back the same way, so Shown's
// table and form always agree.
Master master(const QString &form)
{
    if (form == u"TFNDC"_s)
        return {u"NDC"_s, u"NDC_ID"_s, u"NDC"_s, u"\"NDC_ID\",\"NDC\""_s, u"NDCコード一覧表"_s, u"ＮＤＣ分類名"_s, u"0"_s};
    if (form == u"TFHKN"_s)
        return {u"HKN"_s, u"HKN_ID"_s, u"HKN"_s, u"\"ID\",\"保管場所\""_s, u"図書の保管場所一覧表"_s, u"名　　称"_s, u"1"_s};
    if (form == u"TFZAIGEN"_s)
        return {u"ZAIGEN"_s, u"ZAIGEN_ID"_s, u"ZAIGEN"_s, u"\"ID\",\"財源\""_s, u"購入財源一覧表"_s, u"名　　称"_s, u"1"_s};
    return {u"UKEIRE"_s, u"UKEIRE_ID"_s, u"UKEIRE"_s, u"\"ID\",\"受入先\""_s, u"受入先一覧表"_s, u"名　　称"_s, u"1"_s};
}

std::unique_ptr<TMasterForm> makeForm(const QString &form)
{
    if (form == u"TFNDC"_s)
        return std::make_unique<TFNDC>();
    if (form == u"TFHKN"_s)
        return std::make_unique<TFHKN>();
    if (form == u"TFZAIGEN"_s)
        return std::make_unique<TFZAIGEN>();
    return std::make_unique<TFUKEIRE>();
}

// One data row per form. The class name is both the row tag and the value.
void addForms()
{
    QTest::addColumn<QString>("form");
    for (const char *f : {"TFNDC", "TFHKN", "TFZAIGEN", "TFUKEIRE"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// The rows of a table as "code name", in code order.
QStringList stored(const Master &m)
{
    QStringList out;
    QSqlQuery q = DM->FDConnectionMain.exec(u"SELECT %1, %2 FROM %3 ORDER BY %1"_s.arg(m.key, m.name, m.table));
    while (q.next())
        out << q.value(0).toString() + u' ' + q.value(1).toString();
    return out;
}

// A form shown on the databases of its own fixture, closed at the end.
struct Shown
{
    Fixture fx;
    Master m;
    std::unique_ptr<TMasterForm> form;
    DataGrid *grid = nullptr;
    DataNavigator *nav = nullptr;

    explicit Shown(const QString &cls) : m(master(cls))
    {
        fx.openDatabases();
        form = makeForm(cls);
        grid = form->grid();
        // The navigator is found by its object name and is null if the form has none.
        nav = form->findChild<DataNavigator *>(u"DBNavigator1"_s);
        form->show();
    }
    ~Shown()
    {
        // The destructor body runs before the members are destroyed, so the form is still alive
        // when it is rejected.
        form->reject();
    }
    DataSet *table() const { return form->master().table; }
    QPushButton *button(const QString &name) const { return form->findChild<QPushButton *>(name); }
    // Scans column 0 by displayed text. The first match wins, and -1 means no row has that code.
    int rowOf(const QString &code) const
    {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == code)
                return r;
        return -1;
    }
    // Opens a cell, types the text over its value and, with enter, ends it with Enter.
    // False when the cell did not open.
    [[nodiscard]] bool type(int row, int column, const QString &text, bool enter = true) const
    {
        const QModelIndex i = grid->model()->index(row, column);
        grid->setCurrentIndex(i);
        grid->edit(i);
        QLineEdit *editor = nullptr;
        for (auto *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e; // closed editors linger, hidden, until deleted
        if (!editor)
            return false;
        // Selecting everything makes the typed text replace the old value instead of adding to it.
        editor->selectAll();
        // Latin-1 bytes equal UTF-8 bytes only for ASCII. So "5" is typed key by key, while "学級文庫"
        // fails the check and is committed through the input method.
        if (QStringView(text).toLatin1().size() == text.size() && text.toLatin1() == text.toUtf8()) {
            QTest::keyClicks(editor, text);
        } else {
            // Japanese text arrives through the input method.
            QInputMethodEvent im;
            im.setCommitString(text);
            QCoreApplication::sendEvent(editor, &im);
        }
        if (enter)
            QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }
};

// A missing file gives empty bytes, so a missing export fails a comparison instead of stopping the
// run.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestMasters : public QObject
{
    Q_OBJECT
private slots:
    void opensWithTheDefaultRowsAndClosesTheTable_data() { addForms(); }
    // The grid shows as many rows as the table holds, and its first row matches the lowest code,
    // so it is in code order. Closing also deactivates the table.
    void opensWithTheDefaultRowsAndClosesTheTable()
    {
        QFETCH(QString, form);
        Shown s(form);
        QVERIFY(s.table()->isActive());
        const QStringList rows = stored(s.m);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(s.grid->model()->rowCount(), rows.size());
        QCOMPARE(s.grid->model()->index(0, 0).data().toString() + u' ' + s.grid->model()->index(0, 1).data().toString(),
                 rows.first());
        QVERIFY(s.button(u"CloseButton"_s)->text() == u"閉じる"_s);
        s.button(u"CloseButton"_s)->click();
        QVERIFY(!s.form->isVisible());
        QVERIFY(!s.table()->isActive());
    }

    void rowsAddedChangedAndDeletedThroughGridAndNavigator_data() { addForms(); }
    void rowsAddedChangedAndDeletedThroughGridAndNavigator()
    {
        QFETCH(QString, form);
        Shown s(form);
        const QStringList before = stored(s.m);

        // A new row: the navigator inserts, Enter goes from the code to the name and posts.
        s.nav->button(DataNavigator::Insert)->click();
        QCOMPARE(s.table()->state(), DataSet::Insert);
        QCOMPARE(s.grid->model()->rowCount(), before.size() + 1);
        const int row = s.grid->currentIndex().row();
        // Enter on the code moves to the name column while the row stays in Insert. Only Enter on
        // the name posts it.
        QVERIFY(s.type(row, 0, u"5"_s));
        QCOMPARE(s.grid->currentIndex().column(), 1);
        QCOMPARE(s.table()->state(), DataSet::Insert);
        QVERIFY(s.type(row, 1, u"学級文庫"_s));
        QCOMPARE(s.table()->state(), DataSet::Browse);
        QVERIFY(stored(s.m).contains(u"5 学級文庫"_s));
        // After posting, the cursor goes to the code column of the next row.
        QCOMPARE(s.grid->currentIndex(), s.grid->model()->index(row + 1, 0));

        // A changed code is posted, then the same row is changed again under its new code.
        QVERIFY(s.type(s.rowOf(u"5"_s), 0, u"6"_s));
        // Typing the code left the cursor in the name column. This second Return ends the edit,
        // and the row is back in Browse.
        QTest::keyClick(s.grid, Qt::Key_Return);
        QCOMPARE(s.table()->state(), DataSet::Browse);
        QVERIFY(s.type(s.rowOf(u"6"_s), 1, u"移動図書"_s));
        QStringList rows = stored(s.m);
        QVERIFY(rows.contains(u"6 移動図書"_s));
        QVERIFY(!rows.contains(u"5 学級文庫"_s));
        // One row more than before, not two, so changing the code updated the row instead of
        // inserting another.
        QCOMPARE(rows.size(), before.size() + 1);

        // Ctrl+Delete in the grid asks first.
        s.grid->setCurrentIndex(s.grid->model()->index(s.rowOf(u"6"_s), 0));
        // The first Ctrl+Delete is answered No and keeps the row. The second is answered Yes and
        // deletes it.
        s.fx.dialogs.answerConfirm(false);
        QTest::keyClick(s.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(s.fx.dialogs.lastText(), kConfirmDelete);
        QVERIFY(stored(s.m).contains(u"6 移動図書"_s));
        s.fx.dialogs.answerConfirm(true);
        QTest::keyClick(s.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(stored(s.m), before);

        // The navigator's delete asks too.
        s.grid->setCurrentIndex(s.grid->model()->index(s.rowOf(s.m.firstCode), 1));
        s.fx.dialogs.clear();
        s.fx.dialogs.answerConfirm(true);
        s.nav->button(DataNavigator::Delete)->click();
        QCOMPARE(s.fx.dialogs.texts(), QStringList{kConfirmDelete});
        QCOMPARE(stored(s.m), before.mid(1));
        QCOMPARE(s.grid->model()->rowCount(), before.size() - 1);
    }

    // Enter in the name of the last row posts it, puts the cursor on that row's code and appends
    // no new row.
    void enterInTheNameOfTheLastRowPostsAndStays()
    {
        Shown s(u"TFZAIGEN"_s);
        const int last = s.grid->model()->rowCount() - 1;
        QVERIFY(s.type(last, 1, u"図書館費"_s));
        QCOMPARE(s.table()->state(), DataSet::Browse);
        // Code 3 is the last default row of this table.
        QCOMPARE(stored(s.m).last(), u"3 図書館費"_s);
        QCOMPARE(s.grid->currentIndex(), s.grid->model()->index(last, 0));
        QCOMPARE(s.grid->model()->rowCount(), last + 1);
    }

    void duplicateCodeIsRefusedAndTheRowStaysInEdit_data() { addForms(); }
    void duplicateCodeIsRefusedAndTheRowStaysInEdit()
    {
        QFETCH(QString, form);
        Shown s(form);
        const QStringList before = stored(s.m);
        s.nav->button(DataNavigator::Insert)->click();
        const int row = s.grid->currentIndex().row();
        QVERIFY(s.type(row, 0, s.m.firstCode));
        QVERIFY(s.type(row, 1, u"重複"_s));
        QVERIFY(!s.fx.dialogs.shown.isEmpty());
        // A duplicate code shows an error box and keeps the row in Insert, with nothing written.
        // Cancel then removes the pending row.
        QCOMPARE(s.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(s.table()->state(), DataSet::Insert);
        QCOMPARE(stored(s.m), before);
        s.nav->button(DataNavigator::Cancel)->click();
        QCOMPARE(s.grid->model()->rowCount(), before.size());
    }

    // Closing treats a pending edit differently per form: fund sources drop it, storage places
    // post it.
    void closingWithAPendingEdit_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("stored");
        QTest::newRow("fund sources drop it") << u"TFZAIGEN"_s << false;
        QTest::newRow("storage places keep it") << u"TFHKN"_s << true;
    }
    void closingWithAPendingEdit()
    {
        QFETCH(QString, form);
        QFETCH(bool, stored);
        Shown s(form);
        // The bool named `stored` hides the helper here, so the helper is called through ::stored.
        const QStringList before = ::stored(s.m);
        QVERIFY(s.type(0, 0, u"7"_s)); // Enter moves to the name; the row is still being edited
        QCOMPARE(s.table()->state(), DataSet::Edit);
        s.button(u"CloseButton"_s)->click();
        QVERIFY(!s.form->isVisible());
        QVERIFY(!s.table()->isActive());
        QStringList after = before;
        if (stored) {
            after.removeFirst();
            // Code 1 becomes 7, which now sorts last: "1 X" turns into "7 X" at the end. mid(1)
            // cuts only a one-character code.
            after.append(u"7"_s + before.first().mid(1));
        }
        QCOMPARE(::stored(s.m), after);
    }

    void storagePlaceAddAndDeleteButtons()
    {
        Shown s(u"TFHKN"_s);
        const QStringList before = stored(s.m);
        s.button(u"AddButton"_s)->click();
        QCOMPARE(s.table()->state(), DataSet::Insert);
        // The add button opens a new row at the end, at row index before.size().
        QCOMPARE(s.grid->currentIndex().row(), before.size());
        QVERIFY(s.type(before.size(), 0, u"4"_s));
        QVERIFY(s.type(before.size(), 1, u"学級文庫"_s));
        QCOMPARE(stored(s.m), QStringList(before) << u"4 学級文庫"_s);

        // "削除" deletes at once.
        s.grid->setCurrentIndex(s.grid->model()->index(s.rowOf(u"4"_s), 0));
        s.fx.dialogs.clear();
        // This button deletes without asking.
        s.button(u"DeleteButton"_s)->click();
        QVERIFY(s.fx.dialogs.texts().isEmpty());
        QCOMPARE(stored(s.m), before);

        // On an empty table it ends with the error box.
        for (int i = 0; i < before.size(); ++i)
            s.button(u"DeleteButton"_s)->click();
        QVERIFY(stored(s.m).isEmpty());
        QVERIFY(s.fx.dialogs.texts().isEmpty());
        // On an empty table, one more click gives exactly one error box and changes nothing.
        s.button(u"DeleteButton"_s)->click();
        QCOMPARE(s.fx.dialogs.shown.size(), 1);
        QCOMPARE(s.fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        QVERIFY(stored(s.m).isEmpty());
    }

    void printedListHoldsTitleHeadingsAndRows_data() { addForms(); }
    void printedListHoldsTitleHeadingsAndRows()
    {
        QFETCH(QString, form);
        Shown s(form);
        const QString pdf = s.fx.root() + u"/list.pdf"_s;
        // Print previews are sent to this PDF instead of the screen.
        exportPreviewsTo(s.fx.dialogs, pdf);
        s.grid->setCurrentIndex(s.grid->model()->index(1, 1));
        QCOMPARE(s.button(u"PrintButton"_s)->text(), u"印　刷"_s);
        s.button(u"PrintButton"_s)->click();
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "no PDF written");
        QCOMPARE(text.count(u'\f'), 1); // one page: three columns hold every default row
        QVERIFY(pdfCompact(text).startsWith(pdfCompact(s.m.title)));
        QVERIFY(printed(text, u"コード"_s + s.m.heading));
        QSqlQuery q = DM->FDConnectionMain.exec(u"SELECT %1, %2 FROM %3"_s.arg(s.m.key, s.m.name, s.m.table));
        while (q.next())
            QVERIFY2(printed(text, q.value(0).toString() + q.value(1).toString()), qPrintable(q.value(1).toString()));
        // The grid stays on the row it was on.
        QCOMPARE(s.table()->recNo(), 1);
    }

    void printedListFillsThreeColumns()
    {
        Shown s(u"TFNDC"_s);
        // Codes 1001 to 1040 are added, and the list must still fit on one page.
        for (int i = 1; i <= 40; ++i)
            DM->FDConnectionMain.exec(u"INSERT INTO NDC VALUES (?, ?)"_s, {1000 + i, u"分類%1"_s.arg(i)});
        s.table()->refresh();
        Report::ReportDocument doc;
        LayoutMasterList(doc, *s.table(), s.form->master());
        QCOMPARE(doc.pageCount(), 1);
        // The codes stand in cells 10 mm wide at the three column edges.
        QSet<int> lefts;
        // Only text items exactly 10 mm wide are the code cells. Their left edges are kept in
        // hundredths of a millimetre.
        for (const Report::Item &i : doc.pages().first().items)
            if (i.kind == Report::Item::Text && i.rect.width() == 10.0)
                lefts.insert(qRound(i.rect.left() * 100));
        // The code cells start at 20.00, 76.67 and 133.33 mm, so the three column edges sit about
        // 56.67 mm apart.
        QCOMPARE(lefts, (QSet<int>{2000, 7667, 13333}));
    }

    void csvExportThenImportRoundTrip_data() { addForms(); }
    void csvExportThenImportRoundTrip()
    {
        QFETCH(QString, form);
        Shown s(form);
        const QStringList before = stored(s.m);
        const QString file = s.fx.root() + u"/master.CSV"_s;

        s.fx.dialogs.answerFile(file);
        s.button(u"CsvOutButton"_s)->click();
        QVERIFY(s.table()->isActive());
        const QByteArray bytes = readFile(file);
        // Each row is written as the code unquoted, then the name in quotes, ending with CRLF. For
        // example, "5 学級文庫" becomes 5,"学級文庫" followed by \r\n. The split is at the first space
        // only.
        QString expected = s.m.csvHeader + u"\r\n"_s;
        for (const QString &row : before) {
            const qsizetype blank = row.indexOf(u' ');
            expected += row.left(blank) + u",\""_s + row.mid(blank + 1) + u"\"\r\n"_s;
        }
        QCOMPARE(Text::decodeCp932(bytes), expected);
        QCOMPARE(bytes, Text::encodeCp932(expected)); // the system code page, no byte-order mark

        // The table changes; an export over the same file asks, and No keeps the file.
        DM->FDConnectionMain.exec(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(s.m.table, s.m.key), {s.m.firstCode});
        DM->FDConnectionMain.exec(u"INSERT INTO %1 VALUES (8, 'よそ')"_s.arg(s.m.table));
        s.fx.dialogs.answerFile(file);
        s.fx.dialogs.answerConfirm(false);
        s.button(u"CsvOutButton"_s)->click();
        QCOMPARE(s.fx.dialogs.lastText(), kOverwrite);
        QCOMPARE(readFile(file), bytes);

        // The import replaces the whole table with the file's rows.
        s.fx.dialogs.answerFile(file);
        // The import puts back the rows from before the change. The table stays open and the
        // navigator stays bound to it.
        s.button(u"CsvInButton"_s)->click();
        QCOMPARE(stored(s.m), before);
        QVERIFY(s.table()->isActive());
        QCOMPARE(s.grid->model()->rowCount(), before.size());
        QCOMPARE(s.nav->dataSet(), s.table());
    }

    void csvImportSkipsTheFirstLineAndReplacesTheTable()
    {
        Shown s(u"TFUKEIRE"_s);
        const QString file = s.fx.root() + u"/受入先マスタ.CSV"_s;
        // The file has no header line, yet its first line is still skipped, so "1 県立図書館" never
        // reaches the table.
        Fixture::writeFile(file, Text::encodeCp932(u"1,\"県立図書館\"\r\n2,\"寄贈\"\r\n5,\"書店Ｄ\"\r\n"_s));
        s.fx.dialogs.answerFile(file);
        s.button(u"CsvInButton"_s)->click();
        QCOMPARE(stored(s.m), (QStringList{u"2 寄贈"_s, u"5 書店Ｄ"_s}));
        // The grid shows the imported rows at once, in code order.
        QCOMPARE(s.grid->model()->index(1, 1).data().toString(), u"書店Ｄ"_s);
    }

    // A list typed on a Japanese PC holds only half-width katakana, whose CP932 bytes happen to be
    // valid UTF-8 as well; one with a broken byte pair is refused, naming its line.
    void csvImportOfCp932Lists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("half-width katakana only")
            << Text::encodeCp932(u"\"ID\",\"HKN\"\r\n1,\"ﾎｰﾑｽ\"\r\n2,\"ﾃｽ\"\r\n"_s)
            << QStringList{u"1 ﾎｰﾑｽ"_s, u"2 ﾃｽ"_s} << QStringList();
        QByteArray broken = Text::encodeCp932(u"\"ID\",\"保管場所\"\r\n1,\"図書室\"\r\n2,\"書庫\"\r\n"_s);
        // The two bytes of the last character are replaced by one byte, leaving an incomplete pair
        // in the third line of the file.
        broken.replace(Text::encodeCp932(u"庫"_s), "\x8C");
        QTest::newRow("a broken byte pair")
            << broken << QStringList{u"1 図書室"_s, u"2 書庫１"_s, u"3 書庫２"_s}
            << QStringList{u"CSVファイルを読み込めませんでした。\r\n"
                           "ファイルに シフトJIS の文字として読めないところがあります。\r\nファイルの行：3"_s};
    }
    void csvImportOfCp932Lists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, after);
        QFETCH(QStringList, messages);
        Shown s(u"TFHKN"_s);
        const QString file = s.fx.root() + u"/保管場所マスタ.CSV"_s;
        Fixture::writeFile(file, bytes);
        s.fx.dialogs.answerFile(file);
        s.button(u"CsvInButton"_s)->click();
        QCOMPARE(stored(s.m), after);
        QCOMPARE(s.fx.dialogs.messages(), messages);
    }

    // No file answer is queued, so both file dialogs come back with nothing. Neither the export
    // nor the import happens, and the table stays open.
    void csvDialogsCancelledChangeNothing()
    {
        Shown s(u"TFNDC"_s);
        const QStringList before = stored(s.m);
        s.button(u"CsvOutButton"_s)->click();
        s.button(u"CsvInButton"_s)->click();
        QCOMPARE(s.fx.dialogs.shown.size(), 2);
        QCOMPARE(s.fx.dialogs.shown.at(0).kind, Dialogs::Kind::SaveFile);
        QCOMPARE(s.fx.dialogs.shown.at(1).kind, Dialogs::Kind::OpenFile);
        QCOMPARE(stored(s.m), before);
        QVERIFY(s.table()->isActive());
    }

    void mainWindowOpensTheNdcFormUnderItsCaption()
    {
        Fixture fx;
        fx.openDatabases();
        TMain main;
        QString seen;
        bool open = false;
        // The handler records the window title and whether the NDC table is open while the form is
        // modal, then rejects it.
        fx.dialogs.onModal(u"TFNDC"_s, [&](QDialog *dlg) {
            seen = dlg->windowTitle();
            open = DM->NDC->isActive();
            dlg->reject();
            return int(QDialog::Rejected);
        });
        main.findChild<QPushButton *>(u"NDCButton"_s)->click();
        QCOMPARE(seen, u"図書分類マスタ"_s);
        QVERIFY(open);
        // After the dialog ends, the table is closed and no TFNDC is left under the main window.
        QVERIFY(!DM->NDC->isActive());
        QVERIFY(main.findChildren<TFNDC *>().isEmpty());
    }
};

LBX_TEST(TestMasters);
#include "TestMasters.moc"
