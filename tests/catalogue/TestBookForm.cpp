// The book form's record page: registering, copying, writing, deleting and finding copies.
#include "Fixture.h"
#include "HttpServer.h"
#include "LookupSupport.h"
#include "ModalBoxes.h"
#include "ShellRecorder.h"
#include "TestRunner.h"
#include "WriteLock.h"

#include "catalogue/U_FBOOK.h"
#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every test reads the catalogue back through this: the first column of the first row of sql, run
// with params on the main database connection.
QVariant one(const QString &sql, const QVariantList &params = {})
{
    return DM->FDConnectionMain.scalar(sql, params);
}

// The copy gets the codes 2, 3 and 4 and every flag 0, and the test that takes codes from the last
// copy relies on these. An empty isbn is stored as NULL, not as empty text.
void addBook(qint64 id, const QString &title, const QString &isbn = {})
{
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2, ISBN, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF,"
                              " yoyakuF, kintaiF, heikaF, tenkenF, haikiF) VALUES (?, ?, ?, 2, 3, 4, 0, 0, 0, 0, 0, 0)"_s,
                              {id, title, isbn.isEmpty() ? QVariant() : QVariant(isbn)});
}

// Book made again from its own statement with a part of it changed, its rows and indexes kept:
// the table of a file that another tool made stricter. False when the part is not there.
bool changeBookTable(const QString &from, const QString &to)
{
    Db::Connection &c = DM->FDConnectionMain;
    // The table's CREATE statement as SQLite keeps it, which is the text that from is looked for
    // in and replaced.
    const QString sql = one(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Book'"_s).toString();
    // Nothing is changed when the part is missing, so a test can QVERIFY the result before any
    // rebuild.
    if (!sql.contains(from))
        return false;
    // The index statements are read before the rename. Renaming makes SQLite rewrite them to name
    // Book_old, and dropping Book_old drops them. Indexes whose sql is NULL are the ones SQLite
    // makes itself for UNIQUE or PRIMARY KEY constraints, so the new statement makes them again.
    QStringList indexes;
    QSqlQuery q = c.exec(u"SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Book' AND sql IS NOT NULL"_s);
    while (Db::next(q))
        indexes << q.value(0).toString();
    // The rename, rebuild, copy and drop run in one transaction that is committed only after the
    // indexes are back.
    Db::Transaction tr(c);
    c.exec(u"ALTER TABLE Book RENAME TO Book_old"_s);
    c.exec(QString(sql).replace(from, to));
    // SELECT * copies by position, which works because only a constraint or a type was changed and
    // the column order is the same. Every existing row must meet the new constraint or this insert
    // fails.
    c.exec(u"INSERT INTO Book SELECT * FROM Book_old"_s);
    c.exec(u"DROP TABLE Book_old"_s);
    // The indexes are made again only after Book_old is dropped, because their names stay taken
    // while its indexes exist.
    for (const QString &index : std::as_const(indexes))
        c.exec(index);
    tr.commit();
    return true;
}

// Each test's setup: a fixed clock, the opened databases, and the form, which is made only by
// open().
struct Form
{
    Fixture fx;
    std::unique_ptr<TFBOOK> f;
    Form()
    {
        // Every date the form stamps (tourokubi, haiki_date) is today by this clock, so tests
        // compare against 2025-05-20.
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
    }
    // Each call makes a fresh form in place of any earlier one, so a test can close() and open()
    // again to see what a new form reads from the database. If the window does not become active,
    // only a warning is written.
    TFBOOK &open()
    {
        f = std::make_unique<TFBOOK>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the book form did not become active");
        return *f;
    }
    // Found by object name, and null when the form has no line edit of that name.
    QLineEdit *edit(const char *name) { return f->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    // The field is focused and its text selected first, so the sent text replaces what the field
    // held instead of adding to it.
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        e->setFocus();
        e->selectAll();
        // QTest::keyClicks knows only ASCII: a key event carrying the text stands for the input method.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        // Sent at once, so the field holds the text when type returns.
        QApplication::sendEvent(e, &press);
    }
    // Return is how tests leave a field and set off its check, such as the number check on
    // RDBEdit1.
    void enter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }
    // The form is accepted and then destroyed. The tests show that closing is what drops a new row
    // never written, while written rows and copies stay.
    void close()
    {
        f->accept();
        f.reset();
    }
};

} // namespace

// Drives the book form by keys and buttons: F1 edits the shown copy, F2 makes a new one, F4
// writes, and B4, B5 and B6 write, delete and cancel. Each test checks both the form's mode and
// widgets and the Book rows.
class TestBookForm : public QObject
{
    Q_OBJECT
private slots:
    // With no copies, the count shows 0 and the field panel is disabled until F2.
    void newRecordOnEmptyCatalogue()
    {
        Form t;
        TFBOOK &f = t.open();
        QCOMPARE(f.LSosuu->text(), u"0"_s);
        QVERIFY(!f.Panel1->isEnabled());
        QTest::keyClick(&f, Qt::Key_F2);
        QCOMPARE(f.mode(), TFBOOK::Mode::New);
        QVERIFY(f.Panel1->isEnabled());
        QVERIFY(!f.DBNavigator1->isEnabled());
        // F2 inserts the new row straight away: number 1, today's date, no HKN_ID because there is
        // no earlier copy to take it from, and haikiF 0.
        QCOMPARE(one(u"SELECT BOOK_ID || '|' || tourokubi || '|' || ifnull(HKN_ID,'') || '|' || haikiF FROM Book"_s)
                     .toString(),
                 u"1|2025-05-20||0"_s);
        QCOMPARE(f.LSosuu->text(), u"1"_s);

        // Only the title is typed, and B4 writes it to the row that F2 made.
        t.type("DBEdit6", u"坊っちゃん"_s);
        QTest::mouseClick(f.B4, Qt::LeftButton);
        QCOMPARE(f.mode(), TFBOOK::Mode::Browse);
        QCOMPARE(one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 1"_s).toString(), u"坊っちゃん"_s);
        t.close();
        QCOMPARE(one(u"SELECT count(*) FROM Book"_s).toInt(), 1); // written rows stay
    }

    // B2 also makes a new copy. It is numbered one past the last (7 gives 8) and takes the last
    // copy's three codes, which addBook set to 2, 3 and 4, read back here as "234".
    void newRecordTakesCodesOfTheLast()
    {
        Form t;
        addBook(7, u"前"_s);
        TFBOOK &f = t.open();
        QTest::mouseClick(f.B2, Qt::LeftButton);
        QCOMPARE(one(u"SELECT HKN_ID || ZAIGEN_ID || UKEIRE_ID FROM Book WHERE BOOK_ID = 8"_s).toString(), u"234"_s);
    }

    // A second F2 while the new row is still blank drops that row before adding the next one, so
    // the rows are 1,2 and not 1,2,3.
    void unwrittenNewRowsDoNotStay()
    {
        Form t;
        addBook(1, u"既存"_s);
        TFBOOK &f = t.open();
        QTest::keyClick(&f, Qt::Key_F2);
        QTest::keyClick(&f, Qt::Key_F2); // the first new row is still blank: it goes
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1,2"_s);
        t.type("DBEdit6", u"入力あり"_s);
        QTest::keyClick(&f, Qt::Key_F2); // a typed row is kept
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1,2,3"_s);
        t.close(); // the last unwritten one goes
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1,2"_s);
        QCOMPARE(one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = 2"_s).toString(), u"入力あり"_s);
    }

    // The copy is numbered 6, one past 5, and answers yes to the confirmation queued before B3.
    void copyTakesTheBookNotTheCopysState()
    {
        Form t;
        addBook(5, u"原本"_s, u"978410109205"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET tenkenF=1, haikiF=1, haiki_date='2024-03-01', sakujoF=1,"
                                  " yobi1_ID=3, yobi5_ID=1, kintaiF=1, seikyu='913-ナ', kashidashiF=1"_s);
        TFBOOK &f = t.open();
        t.fx.dialogs.answerConfirm(true);
        QTest::mouseClick(f.B3, Qt::LeftButton);
        QCOMPARE(f.mode(), TFBOOK::Mode::Copy);
        // Title, ISBN, seikyu, yobi1_ID, kintaiF and HKN_ID come from the original. tenkenF,
        // haikiF and sakujoF start at 0, and haiki_date, yobi5_ID and kashidashiF are NULL (shown
        // as -).
        QCOMPARE(one(u"SELECT syomei2 || '|' || ISBN || '|' || seikyu || '|' || yobi1_ID || '|' || kintaiF || '|' ||"
                     " HKN_ID || '|' || tenkenF || '|' || haikiF || '|' || ifnull(haiki_date,'-') || '|' || sakujoF"
                     " || '|' || ifnull(yobi5_ID,'-') || '|' || ifnull(kashidashiF,'-') FROM Book WHERE BOOK_ID=6"_s)
                     .toString(),
                 u"原本|978410109205|913-ナ|3|1|2|0|0|-|0|-|-"_s);
        t.close();
        QCOMPARE(one(u"SELECT count(*) FROM Book"_s).toInt(), 2); // a copy stays without 書込
    }

    // Copy 1 and copy 2 each have a loan, and copy 2 also has a reservation. Deleting copy 2 must
    // take its loan and reservation and leave copy 1's loan.
    void deleteRemovesLoansAndReservations()
    {
        Form t;
        addBook(1, u"残す"_s);
        addBook(2, u"消す"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (2, '000001', '1'), (1, '000001', '1')"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (2, 1, '000002')"_s);
        TFBOOK &f = t.open();
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toInt(), 2); // opens on the last copy
        QCOMPARE(f.RDBEdit1->text(), u"2"_s);
        QCOMPARE(t.edit("DBEdit6")->text(), u"消す"_s);
        QTest::mouseClick(f.B1, Qt::LeftButton);
        // The answer is queued before B5, because the confirmation is answered while the click is
        // being handled. Answering no leaves both copies.
        t.fx.dialogs.answerConfirm(false);
        QTest::mouseClick(f.B5, Qt::LeftButton);
        QCOMPARE(one(u"SELECT count(*) FROM Book"_s).toInt(), 2);
        QCOMPARE(t.fx.dialogs.lastText(), u"削除します。"_s);
        t.fx.dialogs.answerConfirm(true);
        // F1 puts the form back into editing before the second delete, which is answered yes.
        QTest::keyClick(&f, Qt::Key_F1);
        QTest::mouseClick(f.B5, Qt::LeftButton);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1"_s);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM kashibo"_s).toString(), u"1"_s);
        QCOMPARE(one(u"SELECT count(*) FROM yoyaku"_s).toInt(), 0);
        QCOMPARE(f.LSosuu->text(), u"1"_s);
    }

    // A number already in use gives the duplicate warning. A free number (50) renumbers the new
    // row in the database at once.
    void takenNumberIsRefused()
    {
        Form t;
        addBook(1, u"一"_s);
        TFBOOK &f = t.open();
        QTest::keyClick(&f, Qt::Key_F2);
        t.type("RDBEdit1", u"1"_s);
        t.enter(f.RDBEdit1);
        QCOMPARE(t.fx.dialogs.lastText(), u"登録番号の重複が無いかどうかを確認してください。"_s);
        t.type("RDBEdit1", u"50"_s);
        t.enter(f.RDBEdit1);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1,50"_s);
        // Only the new row goes on close: the number it carries when the form closes decides
        // nothing.
        t.close(); // the renumbered unwritten row is the one that goes
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1"_s);

        // A fresh form on the same catalogue. A ten-digit number is refused with a message of its
        // own, not the duplicate warning.
        TFBOOK &g = t.open();
        QTest::keyClick(&g, Qt::Key_F2);
        t.type("RDBEdit1", u"1234567890"_s);
        t.enter(g.RDBEdit1);
        QCOMPARE(t.fx.dialogs.lastText(), u"登録番号として使用できません。"_s);
    }

    // The number field says a number is taken only when it is; another failure is told with its
    // own cause, and the new copy keeps its number.
    void numberFieldTellsTheCause_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("locked"); // another PC holds the file's write lock
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message"); // how the message begins
        // Without the lock, a taken number gives a warning with no detail.
        QTest::newRow("number in use") << u"1"_s << false << int(Dialogs::Kind::Warning)
                                       << u"登録番号の重複が無いかどうかを確認してください。"_s;
        // With the lock held elsewhere, the failure is an error that names the busy file, followed
        // by SQLite's detail.
        QTest::newRow("file in use by another PC")
            << u"50"_s << true << int(Dialogs::Kind::Error)
            << u"他のパソコンがデータファイルを使用中のため、処理できませんでした。"_s;
    }

    void numberFieldTellsTheCause()
    {
        QFETCH(QString, number);
        QFETCH(bool, locked);
        QFETCH(int, kind);
        QFETCH(QString, message);
        Form t;
        addBook(1, u"一"_s);
        TFBOOK &f = t.open();
        QTest::keyClick(&f, Qt::Key_F2);
        {
            // The lock and the short busy timeout live only in this block, so both are gone before
            // the checks and before the form is destroyed.
            std::unique_ptr<WriteLock> lock;
            if (locked) {
                lock = std::make_unique<WriteLock>(DM->FDConnectionMain.database());
                QVERIFY(lock->held());
            }
            // Shortens how long the write waits for the held lock, so the number check fails
            // quickly instead of waiting.
            Db::BusyTimeout shortWait(DM->FDConnectionMain, 100);
            t.type("RDBEdit1", number);
            t.enter(f.RDBEdit1);
        }
        // Exactly one message in either case: the failure is not reported twice, and it is not
        // also reported as a duplicate.
        QCOMPARE(t.fx.dialogs.shown.size(), 1);
        QCOMPARE(int(t.fx.dialogs.shown.at(0).kind), kind);
        const QString text = t.fx.dialogs.lastText();
        QVERIFY2(text.startsWith(message), qPrintable(text));
        // SQLite's own words come only as the detail below the cause.
        QCOMPARE(text.contains(u"\n\n詳細: "_s), locked);
        // The refused number stays in the field and row 2 keeps its old number, so the user can
        // correct it.
        QCOMPARE(f.RDBEdit1->text(), number);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1,2"_s);
    }

    // A value the file's table refuses for another reason than a number in use (a CHECK or a
    // NOT NULL constraint) is told with its own cause, never as a taken number, and the new copy
    // stays as typed, to be corrected or dropped.
    void otherRefusalIsNotATakenNumber_data()
    {
        QTest::addColumn<QString>("from");  // a part of the table's statement
        QTest::addColumn<QString>("to");    // what it becomes
        QTest::addColumn<QString>("field"); // typed into: a number ends with Enter, anything else with F4
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // how the message begins
        QTest::newRow("CHECK on the number, from the number field")
            << u"PRIMARY KEY (\"BOOK_ID\")"_s << u"PRIMARY KEY (\"BOOK_ID\"), CHECK (\"BOOK_ID\" < 1000)"_s
            << u"RDBEdit1"_s << u"5000"_s
            << u"入力された値は登録できません（長すぎるか、使えない値です）。\n\n詳細: CHECK constraint failed"_s;
        QTest::newRow("NOT NULL on the date, written with F4")
            << u"\"tourokubi\" DateTime"_s << u"\"tourokubi\" DateTime NOT NULL"_s << u"DBEdit4"_s << QString()
            << u"入力が必要な項目「登録日」が空欄です。\n\n詳細: NOT NULL constraint failed: Book.tourokubi"_s;
        // Declared INT, the number is a column of its own, not the row's key: an empty one is refused.
        QTest::newRow("NOT NULL on the number, written with F4")
            << u"\"BOOK_ID\" INTEGER Not null"_s << u"\"BOOK_ID\" INT Not null"_s << u"RDBEdit1"_s << QString()
            << u"入力が必要な項目「図書番号」が空欄です。\n\n詳細: NOT NULL constraint failed: Book.BOOK_ID"_s;
    }

    void otherRefusalIsNotATakenNumber()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Form t;
        addBook(1, u"一"_s);
        // The rebuild copies row 1 into the stricter table. Without a date, the NOT NULL on
        // tourokubi would reject that copy.
        DM->FDConnectionMain.exec(u"UPDATE Book SET tourokubi = '2020-04-01'"_s);
        QVERIFY(changeBookTable(from, to));
        TFBOOK &f = t.open();
        // F2 makes row 2 in the stricter table. It gets today's date, so only what is typed or
        // cleared afterwards breaks the constraint.
        QTest::keyClick(&f, Qt::Key_F2);
        QLineEdit *edit = t.edit(field.toLatin1().constData());
        edit->setFocus();
        edit->selectAll();
        // Delete empties the field, so a row with no text leaves it empty for the NOT NULL cases.
        QTest::keyClick(edit, Qt::Key_Delete);
        if (!text.isEmpty())
            t.type(field.toLatin1().constData(), text);
        // A number is checked on Enter. A cleared field is checked only when F4 writes the row.
        if (edit == f.RDBEdit1 && !text.isEmpty())
            t.enter(edit);
        else
            QTest::keyClick(&f, Qt::Key_F4);
        QCOMPARE(t.fx.dialogs.shown.size(), 1);
        QCOMPARE(t.fx.dialogs.shown.at(0).kind, Dialogs::Kind::Error);
        const QString said = t.fx.dialogs.lastText();
        QVERIFY2(said.startsWith(message), qPrintable(said));
        // After the error the form is still in New with cancel available, the field keeps the
        // typed text, and row 2 is unchanged with an empty title.
        QCOMPARE(f.mode(), TFBOOK::Mode::New);
        QVERIFY(f.B6->isEnabled());
        QCOMPARE(edit->text(), text);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || ifnull(syomei2, '')) FROM Book"_s).toString(), u"1:一,2:"_s);
    }

    void writeWithTakenNumberStaysInItsState_data()
    {
        QTest::addColumn<bool>("byKey"); // F4, else the button
        QTest::newRow("F4") << true;
        QTest::newRow("button") << false;
    }

    // The title and a taken number are both typed, and writing must stop at the number with a
    // single warning.
    void writeWithTakenNumberStaysInItsState()
    {
        QFETCH(bool, byKey);
        Form t;
        addBook(1, u"一"_s);
        TFBOOK &f = t.open();
        ModalBoxes boxes(t.fx.dialogs); // the message takes the focus from the number field
        QTest::keyClick(&f, Qt::Key_F2);
        t.type("DBEdit6", u"新しい本"_s);
        t.type("RDBEdit1", u"1"_s);
        if (byKey)
            QTest::keyClick(&f, Qt::Key_F4);
        else
            f.B4->click();
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"登録番号の重複が無いかどうかを確認してください。"_s});
        QCOMPARE(t.fx.dialogs.shown.at(0).kind, Dialogs::Kind::Warning);
        QCOMPARE(f.mode(), TFBOOK::Mode::New);
        QVERIFY(f.Panel1->isEnabled());
        QVERIFY(f.B4->isEnabled());
        QVERIFY(f.B6->isEnabled());
        // Editing the shown copy stays unavailable while the new copy is unwritten.
        QVERIFY(!f.B1->isEnabled());
        QCOMPARE(f.RDBEdit1->text(), u"1"_s);
        // Row 2 is still blank: the title was not written with the taken number.
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || ifnull(syomei2, '')) FROM Book"_s).toString(), u"1:一,2:"_s);

        // "取　消" drops the change and the row "新規登録" wrote, and goes back to browse.
        QTest::mouseClick(f.B6, Qt::LeftButton);
        // B6 drops row 2 and leaves the data set in Browse, with no further message.
        QCOMPARE(f.mode(), TFBOOK::Mode::Browse);
        QCOMPARE(t.fx.dialogs.texts().size(), 1);
        QCOMPARE(DM->BOOK->state(), DataSet::Browse);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || ifnull(syomei2, '')) FROM Book"_s).toString(), u"1:一"_s);
    }

    // The number check on leaving the field, with a real message box taking the focus from it.
    void takenNumberSaidOnceThenCancelled()
    {
        // The number check on Enter, with real message boxes.
        Form t;
        addBook(1, u"一"_s);
        TFBOOK &f = t.open();
        ModalBoxes boxes(t.fx.dialogs);
        QTest::keyClick(&f, Qt::Key_F2);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1,2"_s);
        t.type("RDBEdit1", u"1"_s);
        t.enter(f.RDBEdit1);
        QCOMPARE(boxes.boxesWithoutFocus, 0);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"登録番号の重複が無いかどうかを確認してください。"_s});
        // Focus comes back to the field only after the box closes, so the comparison is retried
        // while events are processed.
        QTRY_COMPARE(QApplication::focusWidget(), f.RDBEdit1);
        QCOMPARE(f.RDBEdit1->text(), u"1"_s);

        // "取　消" leaves the catalogue as it was before "新規登録".
        QVERIFY(f.B6->isEnabled());
        QTest::mouseClick(f.B6, Qt::LeftButton);
        QCOMPARE(t.fx.dialogs.texts().size(), 1);
        QCOMPARE(f.mode(), TFBOOK::Mode::Browse);
        QCOMPARE(DM->BOOK->state(), DataSet::Browse);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || ifnull(syomei2, '')) FROM Book"_s).toString(), u"1:一"_s);
        QCOMPARE(f.LSosuu->text(), u"1"_s);
        QCOMPARE(f.RDBEdit1->text(), u"1"_s); // the copy shown
        t.close();
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || ifnull(syomei2, '')) FROM Book"_s).toString(), u"1:一"_s);
    }

    void deleteAnsweredNoLeavesTheForm_data()
    {
        QTest::addColumn<bool>("newRecord"); // else 修正 of the shown copy
        QTest::newRow("edit") << false;
        QTest::newRow("new") << true;
    }

    // Runs once on editing the shown copy (F1) and once on a new copy (F2). Answering no to the
    // delete must leave each state exactly as it was.
    void deleteAnsweredNoLeavesTheForm()
    {
        QFETCH(bool, newRecord);
        Form t;
        addBook(1, u"一"_s);
        TFBOOK &f = t.open();
        QTest::keyClick(&f, newRecord ? Qt::Key_F2 : Qt::Key_F1);
        // The mode and the B6 and navigator states are read after typing and before the delete, so
        // the checks compare against the state the user saw.
        const TFBOOK::Mode mode = f.mode();
        t.type("DBEdit6", u"書きかけ"_s);
        const bool b6 = f.B6->isEnabled();
        const bool navigator = f.DBNavigator1->isEnabled();
        const QString before = one(u"SELECT group_concat(BOOK_ID || ':' || ifnull(syomei2, '')) FROM Book"_s).toString();

        // Queued before B5 so that the delete confirmation is answered no.
        t.fx.dialogs.answerConfirm(false);
        QTest::mouseClick(f.B5, Qt::LeftButton);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"削除します。"_s});
        QCOMPARE(f.mode(), mode);
        QVERIFY(f.Panel1->isEnabled());
        QVERIFY(f.B4->isEnabled());
        QVERIFY(f.B5->isEnabled());
        QCOMPARE(f.B6->isEnabled(), b6);
        QCOMPARE(f.DBNavigator1->isEnabled(), navigator);
        QVERIFY(!f.B1->isEnabled());
        QCOMPARE(t.edit("DBEdit6")->text(), u"書きかけ"_s);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || ifnull(syomei2, '')) FROM Book"_s).toString(), before);

        // The change is still there for "書　込".
        QTest::keyClick(&f, Qt::Key_F4);
        QCOMPARE(f.mode(), TFBOOK::Mode::Browse);
        // With F4 the typed title lands in row 2 for a new copy and in row 1 when editing, and no
        // second message appears.
        QCOMPARE(one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = ?"_s, {newRecord ? 2 : 1}).toString(), u"書きかけ"_s);
        QCOMPARE(t.fx.dialogs.texts().size(), 1);
    }

    void invalidValueSaidOnceAndStoredValueShown_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("leaveFirst"); // Enter in the field before "書　込"
        const QString badDate = u"'2024/13/45' は有効な日付ではありません。"_s;
        const QString badPrice = u"'千円' は有効な浮動小数点値ではありません。"_s;
        // shown is the stored value as the field shows it: the date 2020-04-01 as 2020/04/01 and
        // the price as 1200.
        QTest::newRow("date, field left") << u"DBEdit4"_s << u"2024/13/45"_s << badDate << u"2020/04/01"_s << true;
        QTest::newRow("date, written at once") << u"DBEdit4"_s << u"2024/13/45"_s << badDate << u"2020/04/01"_s << false;
        QTest::newRow("price, field left") << u"DBEdit23"_s << u"千円"_s << badPrice << u"1200"_s << true;
        QTest::newRow("price, written at once") << u"DBEdit23"_s << u"千円"_s << badPrice << u"1200"_s << false;
    }

    void invalidValueSaidOnceAndStoredValueShown()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QFETCH(bool, leaveFirst);
        Form t;
        addBook(1, u"一"_s);
        // The stored values that the field must show again after the bad value is refused.
        DM->FDConnectionMain.exec(u"UPDATE Book SET tourokubi = '2020-04-01', kakaku = 1200"_s);
        TFBOOK &f = t.open();
        QTest::keyClick(&f, Qt::Key_F1);
        const QByteArray name = field.toLatin1();
        t.type(name.constData(), typed);
        if (leaveFirst)
            t.enter(t.edit(name.constData()));
        QTest::keyClick(&f, Qt::Key_F4);
        if (!leaveFirst) {
            // Refused on writing: still editing, the field showing the stored value.
            QCOMPARE(f.mode(), TFBOOK::Mode::Edit);
            QCOMPARE(t.edit(name.constData())->text(), shown);
            // The second F4 writes with the stored value back in the field, and ends in Browse.
            QTest::keyClick(&f, Qt::Key_F4);
        }
        // The bad value is reported once, whether it was caught on leaving the field or on
        // writing.
        QCOMPARE(t.fx.dialogs.texts(), QStringList{message});
        QCOMPARE(f.mode(), TFBOOK::Mode::Browse);
        QCOMPARE(t.edit(name.constData())->text(), shown);
        // kakaku holds a real, so it reads back as 1200.0. Both columns are unchanged.
        QCOMPARE(one(u"SELECT tourokubi || '|' || kakaku FROM Book"_s).toString(), u"2020-04-01|1200.0"_s);
    }

    void numberSearchKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("isbn");
        // The keys the form searches with for each typed entry. For example, ten digits give their
        // last seven (1234567890 gives 4567890), and only a 13-digit entry starting 9784 is kept
        // whole and marked as an ISBN.
        QTest::newRow("short number") << u"123"_s << u"123"_s << false;
        QTest::newRow("9 digits kept") << u"000001234"_s << u"000001234"_s << false;
        QTest::newRow("10 digits: last 7") << u"1234567890"_s << u"4567890"_s << false;
        QTest::newRow("12 digits") << u"123456789012"_s << u"1678901"_s << false;
        QTest::newRow("13 digits 9784: ISBN") << u"9784101092058"_s << u"9784101092058"_s << true;
        QTest::newRow("13 digits other") << u"2000000123456"_s << u"0123456"_s << false;
        QTest::newRow("non-digits dropped") << u"A-12 3"_s << u"123"_s << false;
    }
    void numberSearchKey()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(bool, isbn);
        bool isIsbn = false;
        // isIsbn is set by the call, and it is true only for the ISBN row.
        QCOMPARE(TFBOOK::NumberSearchKey(typed, &isIsbn), key);
        QCOMPARE(isIsbn, isbn);
    }

    void numberSearchFindsCopies()
    {
        Form t;
        // With ISBNLength at 12, a typed 13-digit ISBN must find the copy stored with 12
        // characters.
        ISBNLength = 12; // a catalogue that stored its ISBNs without check digit
        // 1678901 is the key that the data row above gives for the twelve digits typed next.
        addBook(1678901, u"十二桁"_s);
        addBook(3, u"ISBNあり"_s, u"978410109205"_s);
        addBook(4, u"最後"_s);
        TFBOOK &f = t.open();
        t.type("Edit1", u"123456789012"_s);
        t.enter(f.Edit1);
        QCOMPARE(DM->BOOK->value(u"syomei2"_s).toString(), u"十二桁"_s);
        // A found copy clears the search field for the next entry.
        QVERIFY(f.Edit1->text().isEmpty());

        t.type("Edit1", u"9784101092058"_s); // stored with 12 characters
        t.enter(f.Edit1);
        QCOMPARE(DM->BOOK->value(u"syomei2"_s).toString(), u"ISBNあり"_s);

        // An ISBN that no copy has gives its own message and keeps the typed text in the field.
        t.type("Edit1", u"9784000000000"_s);
        t.enter(f.Edit1);
        QCOMPARE(t.fx.dialogs.lastText(), u"この図書のISBNコードは、まだ登録されていません。"_s);
        QCOMPARE(f.Edit1->text(), u"9784000000000"_s);

        // A number with no copy gives the general not-found message.
        t.type("Edit1", u"99"_s);
        t.enter(f.Edit1);
        QCOMPARE(t.fx.dialogs.lastText(), u"該当する本はありません。"_s);
    }

    void isbnEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        // Hyphens go, and a ten-character ISBN becomes 978 followed by its ten characters, X
        // included. A letter inside a 13-digit entry is dropped, and short or empty entries come
        // back as they are.
        QTest::newRow("ISBN-10 with X") << u"4-10-109205-X"_s << u"978410109205X"_s;
        QTest::newRow("13 digits") << u"978-4-10-109205-8"_s << u"9784101092058"_s;
        QTest::newRow("letter inside dropped") << u"97841A0109205"_s << u"978410109205"_s;
        QTest::newRow("one character") << u"9"_s << u"9"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void isbnEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(TFBOOK::NormaliseIsbnEntry(typed), key);
    }

    void isbnLookUpFillsTheRecord()
    {
        Form t;
        // The local server stands in for the NDL search, serving a one-book ISBN answer and its
        // detail record.
        HttpServer server;
        endpoints().ndlBase = server.base();
        LookupTest::serve(server, u"/api/opensearch"_s, u"ndl_isbn_one.xml"_s, u"https://ndlsearch.ndl.go.jp"_s);
        LookupTest::serve(server, u"/api/oaipmh"_s, u"ndl_detail.xml"_s, u"https://ndlsearch.ndl.go.jp"_s);
        TFBOOK &f = t.open();
        // Source 0 is the one whose requests this server answers.
        f.setLookupSource(0);
        QTest::keyClick(&f, Qt::Key_F2);
        t.type("DBEdit3", u"978-4-10-109205-8"_s);
        t.enter(f.DBEdit3);
        // The first request carries the ISBN without hyphens.
        QVERIFY(server.requests.size() >= 1);
        QVERIFY(server.requests.at(0).target.contains(u"9784101092058"_s));
        QVERIFY(!one(u"SELECT ifnull(syomei2,'') FROM Book WHERE BOOK_ID = 1"_s).toString().isEmpty());
        // A catalogue that was empty at the start stores the whole 13 digits.
        QCOMPARE(one(u"SELECT ISBN FROM Book WHERE BOOK_ID = 1"_s).toString(), u"9784101092058"_s);
        t.close();
        endpoints() = Endpoints();
    }

    // The form starts on source 2 and stores the chosen source in PM8 of head on the HM database
    // when it closes, and a new form reads it back.
    void lookUpSourceIsRemembered()
    {
        Form t;
        TFBOOK &f = t.open();
        QCOMPARE(f.lookupSource(), 2);
        f.setLookupSource(4);
        t.close();
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT PM8 FROM head"_s).toInt(), 4);
        TFBOOK &g = t.open();
        QCOMPARE(g.lookupSource(), 4);
    }

    // The recorder catches what the form asks the system to open, so no browser starts.
    void rakutenUrlOpensOnlyWebAddresses()
    {
        Form t;
        ShellRecorder shell;
        addBook(1, u"本"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET URL = 'file:///etc/passwd'"_s);
        addBook(2, u"本2"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET URL = 'https://books.example/2' WHERE BOOK_ID = 2"_s);
        TFBOOK &f = t.open();
        // The form opens on copy 2, whose address is a web one.
        QVERIFY(f.Button38->isVisibleTo(&f));
        QTest::keyClick(&f, Qt::Key_F1); // the field panel works in the edit states only
        QTest::mouseClick(f.Button38, Qt::LeftButton);
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl), QStringList{u"https://books.example/2"_s});
        // Copy 1's file address is not passed to the system, so the count stays at 1, and the
        // message shown names the address.
        DM->BOOK->first();
        QTest::mouseClick(f.Button38, Qt::LeftButton);
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl).size(), 1);
        QVERIFY(t.fx.dialogs.lastText().contains(u"file:///etc/passwd"_s));
    }

    void spineColour_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("colour");
        // Codes 0 to 12 have colours of their own. 13 and any code that is not a number fall back
        // to the page colour #c5c1a3.
        QTest::newRow("0 black") << u"0"_s << u"#000000"_s;
        QTest::newRow("9 red") << u"9"_s << u"#ff0000"_s;
        QTest::newRow("12 purple") << u"12"_s << u"#8000ff"_s;
        QTest::newRow("13 page") << u"13"_s << u"#c5c1a3"_s;
        QTest::newRow("text page") << u"赤"_s << u"#c5c1a3"_s;
    }
    void spineColour()
    {
        QFETCH(QString, code);
        QFETCH(QString, colour);
        QCOMPARE(TFBOOK::SpineColour(code).name(), colour);
    }

    // Ticking the discard box while editing sets haikiF and stamps haiki_date with today by the
    // fixed clock.
    void discardFlagStampsTheDate()
    {
        Form t;
        addBook(1, u"本"_s);
        TFBOOK &f = t.open();
        QTest::keyClick(&f, Qt::Key_F1);
        auto *box = f.findChild<QCheckBox *>(u"DBCheckBox6"_s);
        box->setFocus();
        box->click();
        QVERIFY(box->isChecked());
        // Focus is moved off the box before writing, so the path checked is ticking the box and
        // then leaving it.
        t.edit("DBEdit6")->setFocus(); // leaving the box
        QVERIFY(!box->hasFocus());
        QTest::mouseClick(f.B4, Qt::LeftButton);
        QCOMPARE(one(u"SELECT haikiF || '|' || haiki_date FROM Book"_s).toString(), u"1|2025-05-20"_s);
    }
};

LBX_TEST(TestBookForm);
#include "TestBookForm.moc"
