// The grid over a data set: titles, cells, check boxes, current row, sorting, footer count.
#include "DamagedRecord.h"
#include "Fixture.h"
#include "StatementCount.h"
#include "TestRunner.h"
#include "Typing.h"

#include "platform/DataGrid.h"
#include "platform/Db.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QScrollBar>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// A table of copies in a database file of the fixture, and a data set over it.
struct Shelf
{
    // Declared before ds, which is given its address: members are built in order and destroyed in
    // reverse, so the connection exists before the data set and outlives it.
    Db::Connection db{u"grid"_s};
    DataSet ds{&db, u"items"_s};

    // Each title becomes row i with id i + 1, price 100 × (i + 1) and haikiF i % 2. With three
    // titles the third row is id 3, price 300, unchecked, and the second is id 2, checked; the
    // cell checks below rely on this.
    Shelf(const Fixture &fx, const QStringList &titles)
    {
        db.setDatabase(fx.root() + u"/grid.db3"_s);
        db.exec(u"CREATE TABLE items (id INTEGER PRIMARY KEY, title VARCHAR(60), price REAL, haikiF BOOLEAN)"_s);
        // All inserts run in one transaction committed at the end, so even the 100000-row shelf is
        // written in one go rather than one implicit SQLite transaction per statement.
        Db::Transaction t(db);
        QSqlQuery q = db.prepare(u"INSERT INTO items (id, title, price, haikiF) VALUES (?, ?, ?, ?)"_s);
        for (int i = 0; i < titles.size(); ++i) {
            q.addBindValue(i + 1);
            q.addBindValue(titles[i]);
            q.addBindValue(100.0 * (i + 1));
            q.addBindValue(i % 2);
            q.exec();
        }
        t.commit();
        // The fourth argument is the field's column title; the grid shows these titles in its
        // header unless setTitle replaces one.
        ds.addField({u"id"_s, FieldType::Integer, 0, u"図書番号"_s, false, true});
        ds.addField(u"title"_s, FieldType::String, 60, u"書名"_s);
        ds.addField(u"price"_s, FieldType::Float, 0, u"価格"_s);
        ds.addField(u"haikiF"_s, FieldType::Boolean, 0, u"廃棄フラグ"_s);
        // Ordering by id makes grid row r hold id r + 1: row 39 is id 40, row 41 is id 42. The row
        // and key checks below count on this.
        ds.setIndexFieldNames(u"id"_s);
        ds.open();
    }
    ~Shelf()
    {
        ds.close();
        db.close();
    }
};

// Reads each row's display text through the model, so every row of the column is asked for; used
// to compare a whole column, for instance after a sort.
QStringList column(const DataGrid &g, int c)
{
    QStringList out;
    for (int r = 0; r < g.model()->rowCount(); ++r)
        out << g.model()->index(r, c).data().toString();
    return out;
}

// Zero-padded to at least five digits so text order equals number order: 42 gives 本00042, while
// 100000 is wider than the padding and gives 本100000.
QStringList numbered(int n)
{
    QStringList t;
    for (int i = 1; i <= n; ++i)
        t << u"本%1"_s.arg(i, 5, 10, QChar(u'0'));
    return t;
}

// The cell editor the grid has open; closed ones linger hidden until deleted.
QLineEdit *openEditor(const DataGrid &g)
{
    // findChildren searches recursively and hidden leftovers are skipped, so a null result means
    // no editor is open.
    for (auto *e : g.viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}

void clickTitle(DataGrid &g, int c)
{
    QHeaderView *h = g.horizontalHeader();
    // sectionViewportPosition gives the section's left edge in header viewport coordinates; 8 px
    // in and halfway down lands inside column c's title.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + 8, h->height() / 2));
}

} // namespace

class TestDataGrid : public QObject
{
    Q_OBJECT
private slots:
    // Checks the model against the fields: header text from field titles or setTitle, display text
    // per cell, and boolean fields as a check state with empty display text.
    void titlesCellsAndCheckBoxes()
    {
        Fixture fx(false);
        Shelf shelf(fx, {u"こころ"_s, u"坊っちゃん"_s, u"三四郎"_s});
        DataGrid g;
        g.setDataSet(&shelf.ds);
        g.setTitle(u"price"_s, u"価　　格"_s);
        QAbstractItemModel *m = g.model();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < 4; ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{u"図書番号"_s, u"書名"_s, u"価　　格"_s, u"廃棄フラグ"_s}));
        QCOMPARE(column(g, 1), (QStringList{u"こころ"_s, u"坊っちゃん"_s, u"三四郎"_s}));
        // Row 2 is id 3, so its price of 100 × 3 shows as 300 with no decimals.
        QCOMPARE(m->index(2, 2).data().toString(), u"300"_s);
        // Row 1 was inserted with haikiF 1 % 2 = 1 and shows as checked; row 0 got 0 and shows
        // unchecked and without text.
        QCOMPARE(m->index(1, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(m->index(0, 3).data().toString().isEmpty());

        // setColumns both picks and orders the fields shown; the column count, titles and cells
        // follow the named fields, so column 1 is now id.
        g.setColumns({u"title"_s, u"id"_s});
        QCOMPARE(m->columnCount(), 2);
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), u"図書番号"_s);
        QCOMPARE(m->index(0, 1).data().toString(), u"1"_s);
    }

    void currentRowFollowsTheDataSetAndBack()
    {
        Fixture fx(false);
        Shelf shelf(fx, numbered(50));
        DataGrid g;
        g.setDataSet(&shelf.ds);
        // A sized and exposed window is needed so that visualRect and the viewport check measure
        // real positions.
        g.resize(500, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));

        // Moving the data set moves the grid: id 40 is row 39, and the grid scrolls that row into
        // view.
        QVERIFY(shelf.ds.locate(u"id"_s, 40));
        QCOMPARE(g.currentIndex().row(), 39);
        QVERIFY(g.viewport()->rect().intersects(g.visualRect(g.currentIndex())));

        const QModelIndex cell = g.model()->index(41, 1);
        // scrollTo makes sure the cell is inside the 300 px window, so that a click at its
        // visualRect centre hits it.
        g.scrollTo(cell);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(cell).center());
        // Clicking row 41 moves the data set to id 42; Down then moves both on to id 43, whose
        // title is 本00043.
        QCOMPARE(shelf.ds.fieldByName(u"id"_s).asInteger(), 42);
        QTest::keyClick(&g, Qt::Key_Down);
        QCOMPARE(shelf.ds.fieldByName(u"title"_s).asString(), u"本00043"_s);
    }

    void checkBoxCellChangesTheFieldWhenEditable_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << false;
        QTest::newRow("read-only") << true;
    }

    void checkBoxCellChangesTheFieldWhenEditable()
    {
        QFETCH(bool, readOnly);
        Fixture fx(false);
        Shelf shelf(fx, numbered(5));
        DataGrid g;
        g.setDataSet(&shelf.ds);
        g.setReadOnly(readOnly);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));

        g.setCurrentIndex(g.model()->index(2, 3)); // copy 3, not discarded
        // Space on the current check box cell toggles it. In the editable run this puts the record
        // into Edit; in the read-only run it leaves Browse and the box unchecked.
        QTest::keyClick(&g, Qt::Key_Space);
        QCOMPARE(shelf.ds.state(), readOnly ? DataSet::Browse : DataSet::Edit);
        QCOMPARE(g.model()->index(2, 3).data(Qt::CheckStateRole).toInt(), int(readOnly ? Qt::Unchecked : Qt::Checked));
        // Leaving the row posts the change.
        QTest::keyClick(&g, Qt::Key_Down);
        QCOMPARE(shelf.ds.state(), DataSet::Browse);
        // The stored flag becomes 1 only in the editable run; the read-only run must leave the
        // file as it was.
        QCOMPARE(shelf.db.scalar(u"SELECT haikiF FROM items WHERE id = 3"_s).toInt(), readOnly ? 0 : 1);
    }

    void editableGridTypesIntoCellsAndShowsTheNewRecord()
    {
        Fixture fx(false);
        Shelf shelf(fx, numbered(3));
        DataGrid g;
        g.setDataSet(&shelf.ds);
        g.setEditable(true);
        // The row indicator fills the vertical header with the markers checked below: ✎ while
        // editing, ▶ on the current row, ＊ on a new record.
        g.setRowIndicator(true);
        // Counts enterPressed, which Return in the cell editor must emit exactly once.
        QSignalSpy enter(&g, &DataGrid::enterPressed);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QAbstractItemModel *m = g.model();

        // Opening a cell edits the record; Enter hands the value over and the row's move posts it.
        g.setCurrentIndex(m->index(1, 1));
        // Opening the editor is enough on its own to put the data set into Edit.
        g.edit(m->index(1, 1));
        QCOMPARE(shelf.ds.state(), DataSet::Edit);
        QCOMPARE(m->headerData(1, Qt::Vertical).toString(), u"✎"_s);
        QLineEdit *e = openEditor(g);
        QVERIFY(e);
        // selectAll makes the typed text replace the title instead of adding to it.
        e->selectAll();
        QTest::keyClicks(e, u"abc"_s);
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(enter.size(), 1);
        QVERIFY(!openEditor(g));
        // After Return the editor is gone, but the file still holds the old title: the value sits
        // in the record until the row is left.
        QCOMPARE(shelf.db.scalar(u"SELECT title FROM items WHERE id = 2"_s).toString(), u"本00002"_s);
        // Down posts the edited record and moves the ▶ marker to row 2.
        QTest::keyClick(&g, Qt::Key_Down);
        QCOMPARE(shelf.db.scalar(u"SELECT title FROM items WHERE id = 2"_s).toString(), u"abc"_s);
        QCOMPARE(m->headerData(2, Qt::Vertical).toString(), u"▶"_s);
        QVERIFY(m->headerData(1, Qt::Vertical).toString().isEmpty());

        // Down on the last row starts a new record, shown as a row of its own.
        QTest::keyClick(&g, Qt::Key_Down);
        QCOMPARE(shelf.ds.state(), DataSet::Insert);
        // The new record is an extra fourth row, current and marked ＊, before anything is typed
        // into it.
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(g.currentIndex().row(), 3);
        QCOMPARE(m->headerData(3, Qt::Vertical).toString(), u"＊"_s);
        g.setCurrentIndex(m->index(3, 0));
        g.edit(m->index(3, 0));
        QTest::keyClicks(openEditor(g), u"9"_s);
        // Tab hands 9 over to the id field and opens the editor on the next cell, which the Escape
        // below closes.
        QTest::keyClick(openEditor(g), Qt::Key_Tab);
        QCOMPARE(m->index(3, 0).data().toString(), u"9"_s);
        // Esc closes the next cell Tab opened, a second one drops the record; Insert starts
        // another above the current row, and a move up posts it.
        QVERIFY(openEditor(g));
        // The first Escape only closes that editor and keeps the insert. The second, sent to the
        // grid itself, cancels the record and removes its row.
        QTest::keyClick(openEditor(g), Qt::Key_Escape);
        QCOMPARE(shelf.ds.state(), DataSet::Insert);
        QTest::keyClick(&g, Qt::Key_Escape);
        QCOMPARE(shelf.ds.state(), DataSet::Browse);
        QCOMPARE(m->rowCount(), 3);
        g.setCurrentIndex(m->index(1, 0));
        // Insert opens a new record above row 1: the current row index stays 1, and id 2's row
        // (title abc) moves down to row 2.
        QTest::keyClick(&g, Qt::Key_Insert);
        QCOMPARE(g.currentIndex().row(), 1);
        QCOMPARE(m->index(2, 1).data().toString(), u"abc"_s); // the rows below moved down
        // The current column is 0, so the 7 typed next goes into id.
        g.edit(g.currentIndex());
        QTest::keyClicks(openEditor(g), u"7"_s);
        QTest::keyClick(openEditor(g), Qt::Key_Return);
        // Up from the new row posts it. The record keeps row 1, where it was inserted, instead of
        // moving to id 7's place after id 3, and the grid ends up on row 0.
        QTest::keyClick(&g, Qt::Key_Up);
        QCOMPARE(shelf.ds.state(), DataSet::Browse);
        QTRY_COMPARE(g.currentIndex(), m->index(0, 0)); // the grid follows once the post has laid the rows out
        QCOMPARE(shelf.db.scalar(u"SELECT count(*) FROM items WHERE id = 7"_s).toInt(), 1);
        QCOMPARE(m->index(1, 0).data().toString(), u"7"_s);

        // Ctrl+Delete deletes after a Yes.
        fx.dialogs.answerConfirm(false);
        // The first confirm is answered No and must keep all four rows. The second, Yes, deletes
        // the current record (id 1 on row 0), leaving ids 2, 3 and 7; both prompts ask the same
        // question.
        QTest::keyClick(&g, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(m->rowCount(), 4);
        fx.dialogs.answerConfirm(true);
        QTest::keyClick(&g, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(fx.dialogs.texts(), (QStringList{u"レコードを削除しますか？"_s, u"レコードを削除しますか？"_s}));
        QCOMPARE(shelf.db.scalar(u"SELECT group_concat(id) FROM items"_s).toString(), u"2,3,7"_s);
    }

    void typingOnACellReplacesItsValue_data()
    {
        QTest::addColumn<QString>("how"); // keys, input method, or F2 then keys
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("keys") << u"keys"_s << u"Abc"_s << u"Abc"_s;
        QTest::newRow("input method") << u"input method"_s << u"山田　太郎"_s << u"山田　太郎"_s;
        // F2 opens the editor keeping the current text, so the typed text is added to 本00002
        // instead of replacing it.
        QTest::newRow("F2 edits in place") << u"F2"_s << u"bc"_s << u"本00002bc"_s;
    }

    void typingOnACellReplacesItsValue()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Fixture fx(false);
        Shelf shelf(fx, numbered(3));
        DataGrid g;
        g.setDataSet(&shelf.ds);
        g.setEditable(true);
        g.setRowIndicator(true);
        g.resize(500, 300);
        g.show();
        // The test waits for the window to become active, not just exposed, so that the click can
        // give the grid keyboard focus, which is checked next.
        g.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&g));

        // A click on the title of copy 2, then typing as on any spreadsheet.
        const QModelIndex cell = g.model()->index(1, 1);
        // A single click only selects the cell; the typing below must open the editor by itself.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(cell).center());
        QCOMPARE(QApplication::focusWidget(), &g);
        if (how == u"F2"_s)
            Typing::key(Qt::Key_F2);
        // The input-method run commits the whole string at once, as composed text would arrive;
        // the other runs send key presses.
        if (how == u"input method"_s)
            Typing::commit(typed);
        else
            Typing::keys(typed);
        // A failed check inside the Typing helpers cannot return from this function, so the test
        // stops here instead of piling up follow-on failures.
        if (QTest::currentTestFailed())
            return;
        Typing::key(Qt::Key_Return);
        // Return hands the value over and Down posts it, leaving the grid on id 3's title.
        Typing::key(Qt::Key_Down);
        QCOMPARE(shelf.db.scalar(u"SELECT title FROM items WHERE id = 2"_s).toString(), stored);

        // The next row alike, from its own first key.
        Typing::keys(u"Xy"_s);
        // Typing on id 3's title starts a fresh replacement and Up posts it, so the titles in id
        // order read 本00001, then the stored value, then Xy.
        Typing::key(Qt::Key_Return);
        Typing::key(Qt::Key_Up);
        QCOMPARE(shelf.db.scalar(u"SELECT group_concat(title, '|') FROM items"_s).toString(),
                 u"本00001|"_s + stored + u"|Xy"_s);
        // No confirmation or error dialog may appear on any of these paths.
        QVERIFY(fx.dialogs.texts().isEmpty());
    }

    void untouchedNewRecordGoesWhenTheGridMovesOn()
    {
        Fixture fx(false);
        Shelf shelf(fx, numbered(3));
        DataGrid g;
        g.setDataSet(&shelf.ds);
        g.setEditable(true);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.setCurrentIndex(g.model()->index(1, 1));
        // Insert at row 1 adds an empty record above it, so the rows read id 1, the new record, id
        // 2, id 3.
        QTest::keyClick(&g, Qt::Key_Insert);
        QCOMPARE(g.model()->rowCount(), 4);
        g.setCurrentIndex(g.model()->index(3, 1)); // the row of copy 3, below the new one
        // Leaving an untouched new record cancels it rather than posting it: the data set is back
        // in Browse with three rows, on id 3.
        QCOMPARE(shelf.ds.state(), DataSet::Browse);
        QCOMPARE(g.model()->rowCount(), 3);
        QCOMPARE(shelf.ds.fieldByName(u"id"_s).asInteger(), 3);
        // With the new row gone, id 3 is row 2; the grid catches up later, hence the retrying
        // compare.
        QTRY_COMPARE(g.currentIndex(), g.model()->index(2, 1));
        // Nothing was written for the dropped record and no confirmation was asked.
        QCOMPARE(shelf.db.scalar(u"SELECT count(*) FROM items"_s).toInt(), 3);
        QVERIFY(fx.dialogs.texts().isEmpty());
    }

    void titleClickSortsAscendingDescendingThenBack_data()
    {
        QTest::addColumn<bool>("query");
        QTest::newRow("table") << false;
        QTest::newRow("query") << true;
    }

    void titleClickSortsAscendingDescendingThenBack()
    {
        QFETCH(bool, query);
        Fixture fx(false);
        Shelf shelf(fx, {u"う"_s, u"あ"_s, u"え"_s, u"い"_s});
        // The query run replaces the table with SQL that has its own ORDER BY id and no index
        // fields, so sorting must also work on a query result; the parameter 0 keeps every row.
        if (query) {
            shelf.ds.close();
            shelf.ds.setSql(u"SELECT id, title, price, haikiF FROM items WHERE id > ? ORDER BY id"_s, {0});
            shelf.ds.setIndexFieldNames({});
            shelf.ds.open();
        }
        DataGrid g;
        g.setDataSet(&shelf.ds);
        g.setSortable(true);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));

        // Ids 1 to 4 hold う, あ, え, い. Three clicks on one title give ascending order, then
        // descending, then the data set's own id order again.
        clickTitle(g, 1);
        QCOMPARE(column(g, 1), (QStringList{u"あ"_s, u"い"_s, u"う"_s, u"え"_s}));
        clickTitle(g, 1);
        QCOMPARE(column(g, 1), (QStringList{u"え"_s, u"う"_s, u"い"_s, u"あ"_s}));
        clickTitle(g, 1);
        QCOMPARE(column(g, 1), (QStringList{u"う"_s, u"あ"_s, u"え"_s, u"い"_s}));
        // A click on another title starts again at ascending. Price is 100 × id, so sorting by
        // price orders the ids 1 to 4, then 4 to 1.
        clickTitle(g, 2);
        QCOMPARE(column(g, 0), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
        clickTitle(g, 2);
        QCOMPARE(column(g, 0), (QStringList{u"4"_s, u"3"_s, u"2"_s, u"1"_s}));
    }

    void footerCountsTheRows()
    {
        Fixture fx(false);
        Shelf shelf(fx, numbered(12));
        DataGrid g;
        g.setDataSet(&shelf.ds);
        // The footer shows the number of rows, counted on id.
        g.setFooterCount(u"id"_s);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // The footer is found by its object name and must sit below the rows' viewport.
        auto *footer = g.findChild<QWidget *>(u"footer"_s);
        QVERIFY(footer && footer->isVisible());
        QVERIFY(footer->geometry().top() > g.viewport()->geometry().bottom());
        QCOMPARE(g.footerText(), u"12"_s);
        // The footer follows a refresh: the filter's placeholder is bound to 5, leaving ids 1 to
        // 5.
        shelf.ds.setFilter(u"id <= ?"_s, {5});
        shelf.ds.refresh();
        QCOMPARE(g.footerText(), u"5"_s);
    }

    void columnDialogShowsTheTickedColumns_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("cancel") << false;
    }
    void columnDialogShowsTheTickedColumns()
    {
        QFETCH(bool, ok);
        Fixture fx(false);
        Shelf shelf(fx, numbered(3));
        DataGrid g;
        g.setDataSet(&shelf.ds);
        // Price is hidden beforehand, so the dialog must open with its box unticked.
        g.setColumnHidden(2, true);
        QStringList listed;
        // The fixture hands the modal dialog named GridColumnDialog to this lambda in place of a
        // user. The lambda records each title with + for ticked and - for unticked, swaps title
        // and price, and its return value becomes the dialog's result.
        fx.dialogs.onModal(u"GridColumnDialog"_s, [&](QDialog *d) {
            auto *list = d->findChild<QListWidget *>(u"Columns"_s);
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? u"+"_s : u"-"_s);
            list->item(1)->setCheckState(Qt::Unchecked); // 書名 hidden
            list->item(2)->setCheckState(Qt::Checked);   // 価格 shown
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
        // chooseColumns reports whether the dialog was accepted. Only then do the hidden columns
        // change; a cancel keeps the columns as they were.
        QCOMPARE(g.chooseColumns(), ok);
        QCOMPARE(listed, (QStringList{u"図書番号+"_s, u"書名+"_s, u"価格-"_s, u"廃棄フラグ+"_s}));
        QCOMPARE(g.isColumnHidden(1), ok);
        QCOMPARE(g.isColumnHidden(2), !ok);
        shelf.ds.setFilter(u"id <= ?"_s, {2});
        shelf.ds.refresh(); // the rows change, the choice stays
        QCOMPARE(g.isColumnHidden(1), ok);
        QCOMPARE(g.isColumnHidden(2), !ok);
    }

    void largeTableOpensAndScrollsWithoutReadingEveryRow()
    {
        Fixture fx(false);
        Shelf shelf(fx, numbered(100000));
        // Closed here and reopened below so that the counter sees every read made on opening.
        shelf.ds.close();
        // The rows whose values are read (the ids of every row are read on opening).
        StatementCount reads(shelf.db.sqliteHandle(), u"WHERE rowid IN"_s);
        shelf.ds.open();
        DataGrid g;
        g.resize(600, 400);
        g.setDataSet(&shelf.ds);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // grab paints the grid, which makes it ask for the rows on screen. This is done once at
        // the top and once after jumping to the bottom.
        g.grab();
        g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
        g.grab();
        QCOMPARE(g.model()->rowCount(), 100000);
        // The last row is id 100000, whose number is wider than the five-digit padding.
        QCOMPARE(g.model()->index(99999, 1).data().toString(), u"本100000"_s);
        // The first screen and the last: a chunk or two each.
        QVERIFY2(reads.rows > 0 && reads.rows <= 4 * 256, qPrintable(u"%1 rows read"_s.arg(reads.rows)));
    }

    // Rows past the first chunk that cannot be read, scrolled into view: the grid says so once,
    // shows the rows it could not read as such (not as empty rows) without reading them again at
    // every paint, and goes on; a pass that asks for such a row reads it again, and meets the
    // failure if it is still there, not an empty record.
    void unreadableRowsScrolledIntoView_data()
    {
        QTest::addColumn<bool>("query");
        QTest::addColumn<bool>("locked");     // else a damaged record
        QTest::addColumn<int>("unreadable");  // the first row not read
        // A damaged record 300 makes row 299 the first unreadable row. When the file is held, the
        // whole chunk that starts at row 256 fails, so row 256 is the first unreadable one.
        QTest::newRow("table, damaged record") << false << false << 299;
        QTest::newRow("query read in parts, damaged record") << true << false << 299;
        QTest::newRow("table, another PC holds the file") << false << true << 256;
        QTest::newRow("query read in parts, another PC holds the file") << true << true << 256;
    }
    void unreadableRowsScrolledIntoView()
    {
        QFETCH(bool, query);
        QFETCH(bool, locked);
        QFETCH(int, unreadable);
        Fixture fx(false);
        Shelf shelf(fx, numbered(600)); // three chunks: the last one fails anew while the file is held
        // Both the data set and the connection are closed before damageRecord changes the file.
        shelf.ds.close();
        shelf.db.close();
        QString why;
        if (!locked)
            QVERIFY2(damageRecord(shelf.db.database(), u"items"_s, 300, &why), qPrintable(why));
        // byQuery reads the same rows through SQL ordered by id and uses the table data set's
        // field definitions, so both runs show the same columns; ds names the one under test.
        DataSet byQuery(&shelf.db, {});
        byQuery.setSql(u"SELECT id, title, price, haikiF FROM items"_s);
        byQuery.setQueryOrder(u"id"_s);
        byQuery.setFieldDefs(shelf.ds.fieldDefs());
        DataSet &ds = query ? byQuery : shelf.ds;
        ds.open();
        DataGrid g;
        g.resize(600, 300);
        g.setDataSet(&ds);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QAbstractItemModel *m = g.model();
        // The first chunk, rows 0 to 255, was read without trouble and without a dialog.
        QCOMPARE(m->index(0, 1).data().toString(), u"本00001"_s);
        QVERIFY(fx.dialogs.shown.isEmpty());
        // otherPc is a second, raw SQLite connection acting as the other PC. release rolls back
        // its exclusive transaction and closes it; the scope guard does the same if a failed check
        // ends the test early, so the file is not left held.
        sqlite3 *otherPc = nullptr;
        const auto release = [&] {
            sqlite3_exec(otherPc, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(otherPc);
            otherPc = nullptr;
        };
        const auto releaseAtEnd = qScopeGuard([&] {
            if (otherPc)
                release();
        });
        constexpr int kWait = 1000;
        // For the rest of the test, bounds how long the grid's connection waits on a held file to
        // kWait ms.
        Db::BusyTimeout wait(shelf.db, kWait);
        if (locked) {
            QCOMPARE(sqlite3_open(shelf.db.database().toUtf8().constData(), &otherPc), SQLITE_OK);
            // BEGIN EXCLUSIVE holds the file, so reads on the grid's connection fail with database
            // is locked, the detail expected in the message.
            QCOMPARE(sqlite3_exec(otherPc, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }

        // Putting row 295 at the top brings rows past 255 into view, so the second chunk is read
        // and fails. The dialog may come after the paint, hence the retrying compare.
        g.scrollTo(m->index(295, 1), QAbstractItemView::PositionAtTop);
        QTRY_COMPARE(fx.dialogs.shown.size(), 1);
        QCOMPARE(fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        // The message is a general line, then the cause, which ends with SQLite's own error text
        // after 詳細.
        const QString cause = locked ? u"他のパソコンがデータファイルを使用中のため、処理できませんでした。"
                                       "しばらく待ってから、もう一度実行してください。\n\n詳細: database is locked"_s
                                     : u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                                       "\n\n詳細: database disk image is malformed"_s;
        const QString said = fx.dialogs.shown.first().text;
        QVERIFY2(said.startsWith(u"一覧の一部の行を読み込めませんでした。\n"_s + cause), qPrintable(said));
        // The row just before the first unreadable one still shows its title: row 298 shows 本00299
        // for the damaged record, and row 255 shows 本00256 for the held file.
        QCOMPARE(m->index(unreadable - 1, 1).data().toString(), u"本%1"_s.arg(unreadable, 5, 10, QChar(u'0')));
        {
            // Counts every statement while the failed rows are asked for again; row 399 lies in
            // the same failed chunk. These rows answer with unreadableText, and their check boxes
            // as partly checked, from what the grid already holds.
            StatementCount asked(shelf.db.sqliteHandle());
            for (int row : {unreadable, 399}) {
                QCOMPARE(m->index(row, 0).data().toString(), DataSetModel::unreadableText());
                QCOMPARE(m->index(row, 1).data().toString(), DataSetModel::unreadableText());
                QCOMPARE(m->index(row, 3).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
            }
            QVERIFY2(asked.statements == 0, "the rows that failed are not read again for the view");
        }

        // Scrolled on and back, and moved about with the keys: nothing more to say, even where
        // another read fails.
        g.scrollToBottom();
        QTest::qWait(50);
        g.scrollToTop();
        QTest::qWait(50);
        g.setFocus();
        // From two rows above, two presses of Down land on the first unreadable row, so the data
        // set's record number equals unreadable; there is still only the one dialog.
        g.setCurrentIndex(m->index(unreadable - 2, 1));
        QTest::keyClick(&g, Qt::Key_Down);
        QTest::keyClick(&g, Qt::Key_Down);
        QTest::qWait(50);
        QCOMPARE(fx.dialogs.shown.size(), 1);
        QCOMPARE(ds.recNo(), unreadable);
        // Once the file is released, the record at that row reads normally as id unreadable + 1.
        // The damaged record throws Db::Error instead of giving an empty record.
        if (locked) {
            release();
            QCOMPARE(ds.fieldByName(u"title"_s).asString(), u"本%1"_s.arg(unreadable + 1, 5, 10, QChar(u'0')));
        } else {
            QVERIFY_THROWS_EXCEPTION(Db::Error, ds.fieldByName(u"title"_s).asString());
        }
        // Up returns to a row that was read, which gives its title again.
        QTest::keyClick(&g, Qt::Key_Up);
        QCOMPARE(ds.fieldByName(u"title"_s).asString(), u"本%1"_s.arg(unreadable, 5, 10, QChar(u'0')));
    }
};

LBX_TEST(TestDataGrid);
#include "TestDataGrid.moc"
