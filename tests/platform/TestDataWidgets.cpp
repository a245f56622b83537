// Controls bound to a record set, the navigator and Enter moving on, against a real SQLite file.
#include "Fixture.h"
#include "TestRunner.h"

#include "platform/DataSet.h"
#include "platform/DataWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A small book table with a storage-place master, and a form with one control of each kind.
struct Form
{
    // Members are built in declaration order, so the fixture exists before the constructor body
    // gives the connection a file under its root, and it is destroyed last.
    Fixture fx;
    Db::Connection conn{u"w"_s};
    // Both data sets hold a pointer to the connection; declared after it, they are destroyed
    // before it.
    std::unique_ptr<DataSet> book;
    std::unique_ptr<DataSet> hkn;
    // The window is declared after the data sets, so it and its controls (with the bindings that
    // findChild locates beneath them) are destroyed before the data sets they read.
    QWidget window;
    // The controls are created without a parent; adding them to the window's layout in the
    // constructor gives the window ownership.
    QLineEdit *id = new QLineEdit;
    QLineEdit *title = new QLineEdit;
    QLineEdit *pages = new QLineEdit;
    QLineEdit *date = new QLineEdit;
    QCheckBox *kintai = new QCheckBox(u"禁帯フラグ"_s);
    QComboBox *place = new QComboBox;
    QPlainTextEdit *memo = new QPlainTextEdit;
    DataNavigator *nav = new DataNavigator;

    Form()
    {
        conn.setDatabase(fx.root() + u"/w.db3"_s);
        // The rows are chosen for the tests: book 2 has NULL pages, date, flag and memo, book 3
        // has no storage place and a flag of 0, and book 1 has a value in every column.
        conn.runScript(u"CREATE TABLE Book (BOOK_ID INTEGER NOT NULL PRIMARY KEY, syomei2 VARChar(60),"
                       " pageSuu INTEGER, tourokubi DateTime, kintaiF BOOLEAN, HKN_ID INTEGER, kenmei1 TEXT);"
                       "CREATE TABLE HKN (HKN_ID INTEGER PRIMARY KEY, HKN VARChar(20));"
                       "INSERT INTO HKN VALUES (1, '図書室'), (2, '書庫');"
                       "INSERT INTO Book VALUES (1, '書名一', 120, '2020-04-01', 1, 1, '内容一');"
                       "INSERT INTO Book VALUES (2, '書名二', NULL, NULL, NULL, 2, NULL);"
                       "INSERT INTO Book VALUES (3, '書名三', 300, '2021-05-06', 0, NULL, NULL)"_s);
        book = std::make_unique<DataSet>(&conn, u"Book"_s);
        // The tests rely on the rows coming in BOOK_ID order, so record 1 is shown first, Next
        // reaches 2 and Last reaches 3.
        book->setIndexFieldNames(u"BOOK_ID"_s);
        hkn = std::make_unique<DataSet>(&conn, u"HKN"_s);
        hkn->setIndexFieldNames(u"HKN_ID"_s);
        // Both sets are open before any binding is made, so each control can show record 1 as soon
        // as the constructor returns, which the tests check at once.
        hkn->open();
        book->open();

        auto *layout = new QFormLayout(&window);
        for (QWidget *w : QList<QWidget *>{nav, id, title, pages, date, kintai, place, memo})
            layout->addRow(w);
        new LineEditBinding(id, book.get(), u"BOOK_ID"_s);
        new LineEditBinding(title, book.get(), u"syomei2"_s);
        new LineEditBinding(pages, book.get(), u"pageSuu"_s);
        new DateEditBinding(date, book.get(), u"tourokubi"_s);
        new CheckBoxBinding(kintai, book.get(), u"kintaiF"_s);
        // The list columns "HKN_ID;HKN" appear in each item joined by a space, so the first place
        // is listed as "1 図書室" while the key 1 is what is written to Book.
        new LookupComboBinding(place, book.get(), u"HKN_ID"_s, hkn.get(), u"HKN_ID"_s, u"HKN_ID;HKN"_s);
        new MemoBinding(memo, book.get(), u"kenmei1"_s);
        nav->setDataSet(book.get());
        // Key clicks and focus checks need an active window; if activation times out the tests
        // still run, with only a warning.
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the test window did not become active");
    }

    // Reads the file through the connection rather than the record set, so a test can tell a
    // posted value from one that is only in the edit buffer.
    QVariant stored(const QString &column, int id = 1)
    {
        return conn.scalar(u"SELECT "_s + column + u" FROM Book WHERE BOOK_ID = ?"_s, {id});
    }
    // Replaces the text the way a user does: select it, then type (through the input method
    // for Japanese, keys otherwise).
    static void type(QWidget *w, const QString &text)
    {
        // Ctrl+A selects the old text, so whatever follows replaces it instead of being appended.
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        // Empty text is typed as Delete on the selection, which leaves the control empty.
        if (text.isEmpty()) {
            QTest::keyClick(w, Qt::Key_Delete);
        } else if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c != u'\n'; })) {
            QTest::keyClicks(w, text);
        } else {
            QInputMethodEvent ev;
            ev.setCommitString(text);
            QCoreApplication::sendEvent(w, &ev);
        }
    }
    // Reports whether the navigator button is currently clickable, as the state checks below need.
    bool enabled(DataNavigator::Button b) { return nav->button(b)->isEnabled(); }
};

} // namespace

class TestDataWidgets : public QObject
{
    Q_OBJECT
private slots:
    void enterWritesTheTypedValue_data()
    {
        QTest::addColumn<bool>("moveOnEnter");
        QTest::newRow("Enter stays") << false;
        QTest::newRow("Enter moves on") << true;
    }
    // Run twice: with Enter moving focus to the next control and without; either way Return must
    // write the typed text into the record.
    void enterWritesTheTypedValue()
    {
        QFETCH(bool, moveOnEnter);
        Form f;
        if (moveOnEnter)
            EnterMovesFocus::install({f.title, f.pages});
        // 60 comes from the VARChar(60) declared for syomei2.
        QCOMPARE(f.title->maxLength(), 60);
        QCOMPARE(f.title->text(), u"書名一"_s);
        QSignalSpy written(f.book.get(), &DataSet::fieldChanged);

        Form::type(f.title, u"新しい書名"_s);
        // No field is written on typing, so the spy stays at zero until Return.
        QCOMPARE(f.book->state(), DataSet::Edit); // the first change starts the edit
        QCOMPARE(written.count(), 0);             // written when the user leaves the field
        QTest::keyClick(f.title, Qt::Key_Return);
        // After Return the record buffer holds the new title while the file still holds the old
        // one until Post.
        QCOMPARE(f.book->fieldByName(u"syomei2"_s).asString(), u"新しい書名"_s);
        QCOMPARE(f.pages->hasFocus(), moveOnEnter);
        QCOMPARE(f.stored(u"syomei2"_s).toString(), u"書名一"_s);

        // Post writes the buffer to the file and returns the set to Browse.
        QTest::mouseClick(f.nav->button(DataNavigator::Post), Qt::LeftButton);
        QCOMPARE(f.book->state(), DataSet::Browse);
        QCOMPARE(f.stored(u"syomei2"_s).toString(), u"新しい書名"_s);
        QCOMPARE(f.title->text(), u"新しい書名"_s);
    }

    void pendingTextIsWrittenBeforePostOrMove_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("navigator post") << true;
        QTest::newRow("move to the next record") << false;
    }
    // The memo text is written when focus moves on to the pages field; the pages text is still
    // only in the control, and both a Post and a move to another record must write it first.
    void pendingTextIsWrittenBeforePostOrMove()
    {
        QFETCH(bool, post);
        Form f;
        Form::type(f.memo, u"あらすじ\n二行目"_s);
        Form::type(f.pages, u"250"_s); // focus still in it: not yet written
        QVERIFY(f.pages->hasFocus());
        if (post)
            QTest::mouseClick(f.nav->button(DataNavigator::Post), Qt::LeftButton);
        else
            f.book->next();
        // Moving with next() stores the edit as well, and neither route shows a dialog.
        QCOMPARE(f.stored(u"kenmei1"_s).toString(), u"あらすじ\n二行目"_s);
        QCOMPARE(f.stored(u"pageSuu"_s).toInt(), 250);
        QVERIFY(f.fx.dialogs.shown.isEmpty());
    }

    // Moving to another record only refreshes the controls; neither fieldChanged nor stateChanged
    // may fire and the set stays unmodified.
    void scrollingShowsTheNextRecordWithoutEditing()
    {
        Form f;
        QCOMPARE(f.kintai->isChecked(), true);
        QCOMPARE(f.place->currentText(), u"1 図書室"_s);
        // The stored ISO date 2020-04-01 is shown with slashes.
        QCOMPARE(f.date->text(), u"2020/04/01"_s);
        QSignalSpy changed(f.book.get(), &DataSet::fieldChanged);
        QSignalSpy state(f.book.get(), &DataSet::stateChanged);

        QTest::mouseClick(f.nav->button(DataNavigator::Next), Qt::LeftButton);
        QCOMPARE(f.id->text(), u"2"_s);
        QCOMPARE(f.title->text(), u"書名二"_s);
        QCOMPARE(f.pages->text(), QString());
        QCOMPARE(f.date->text(), QString());
        // A NULL flag shows as unticked.
        QCOMPARE(f.kintai->isChecked(), false); // NULL
        QCOMPARE(f.place->currentText(), u"2 書庫"_s);
        QCOMPARE(f.memo->toPlainText(), QString());
        f.book->next();
        // Book 3 has no HKN_ID, so the combo selects nothing rather than the first place.
        QCOMPARE(f.place->currentIndex(), -1); // no place
        QCOMPARE(f.date->text(), u"2021/05/06"_s);

        QCOMPARE(changed.count(), 0);
        QCOMPARE(state.count(), 0);
        QCOMPARE(f.book->state(), DataSet::Browse);
        QVERIFY(!f.book->modified());
    }

    void lookupComboShowsTheNameAndWritesTheKey()
    {
        Form f;
        QCOMPARE(f.place->count(), 2);
        f.place->setFocus();
        // Down moves from "1 図書室" to the second item; that choice alone starts the edit.
        QTest::keyClick(f.place, Qt::Key_Down); // the user picks the next place
        QCOMPARE(f.place->currentText(), u"2 書庫"_s);
        QCOMPARE(f.book->state(), DataSet::Edit);
        f.book->post();
        // The key 2 is stored, not the shown name.
        QCOMPARE(f.stored(u"HKN_ID"_s).toInt(), 2);

        // A place added to the master appears in the list; renaming one shows the new name.
        f.hkn->append();
        f.hkn->setValue(u"HKN_ID"_s, 3);
        f.hkn->setValue(u"HKN"_s, u"学級文庫"_s);
        f.hkn->post();
        // The list follows the master set: a posted new place appears as the third item.
        QCOMPARE(f.place->count(), 3);
        QCOMPARE(f.place->itemText(2), u"3 学級文庫"_s);
        QVERIFY(f.hkn->locate(u"HKN_ID"_s, 2));
        f.hkn->edit();
        f.hkn->setValue(u"HKN"_s, u"閉架書庫"_s);
        f.hkn->post();
        // Renaming the current place updates the shown text without putting the book record into
        // Edit.
        QCOMPARE(f.place->currentText(), u"2 閉架書庫"_s);
        QCOMPARE(f.book->state(), DataSet::Browse);
    }

    void checkBoxWritesOneOrZero_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("expected");
        // Book 1 is ticked, so a click unticks it and 0 is stored; book 2 is NULL, shown unticked,
        // so a click ticks it and 1 is stored.
        QTest::newRow("ticked becomes 0") << 1 << 0;
        QTest::newRow("NULL becomes 1") << 2 << 1;
    }
    void checkBoxWritesOneOrZero()
    {
        QFETCH(int, id);
        QFETCH(int, expected);
        Form f;
        QVERIFY(f.book->locate(u"BOOK_ID"_s, id));
        // Clicking six pixels in at mid height lands on the check indicator rather than beside it.
        QTest::mouseClick(f.kintai, Qt::LeftButton, {}, QPoint(6, f.kintai->height() / 2));
        QCOMPARE(f.book->state(), DataSet::Edit);
        f.book->post();
        // typeof makes the test fail if the flag is stored as text or real instead of an integer.
        QCOMPARE(f.conn.scalar(u"SELECT typeof(kintaiF) || ':' || kintaiF FROM Book WHERE BOOK_ID = ?"_s, {id}).toString(),
                 u"integer:%1"_s.arg(expected));
    }

    void dateEditWritesIsoText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Every accepted spelling is stored as yyyy-MM-dd and shown back as yyyy/MM/dd; "2024/1/5"
        // becomes 2024-01-05 and 2024/01/05.
        QTest::newRow("slashes") << u"2024/01/05"_s << u"2024-01-05"_s << u"2024/01/05"_s;
        QTest::newRow("no leading zeros") << u"2024/1/5"_s << u"2024-01-05"_s << u"2024/01/05"_s;
        QTest::newRow("hyphens") << u"2024-12-31"_s << u"2024-12-31"_s << u"2024/12/31"_s;
        // Empty input stores NULL, which the coalesce below turns into the text NULL.
        QTest::newRow("empty is NULL") << QString() << u"NULL"_s << QString();
    }
    void dateEditWritesIsoText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Form f;
        Form::type(f.date, typed);
        QTest::keyClick(f.date, Qt::Key_Return);
        QCOMPARE(f.date->text(), shown);
        f.book->post();
        QCOMPARE(f.stored(u"coalesce(tourokubi, 'NULL')"_s).toString(), stored);
        QVERIFY(f.fx.dialogs.shown.isEmpty());
    }

    void refusedValueShowsTheErrorAndKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // A refused value is replaced by the stored one: 120 pages, or the date of book 1.
        QTest::addColumn<QString>("shown"); // what the control shows afterwards: the stored value
        QTest::newRow("letters in a number") << u"pages"_s << u"abc"_s << u"'abc' は有効な整数値ではありません。"_s
                                             << u"120"_s;
        // Month 13 makes the date invalid.
        QTest::newRow("no such date") << u"date"_s << u"2024/13/01"_s << u"'2024/13/01' は有効な日付ではありません。"_s
                                      << u"2020/04/01"_s;
    }
    void refusedValueShowsTheErrorAndKeepsTheFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Form f;
        QLineEdit *edit = control == u"pages"_s ? f.pages : f.date;
        // Enter is set to move focus on, so staying in the control after Return shows that a
        // refusal keeps the focus.
        EnterMovesFocus::install({f.pages, f.date, f.kintai});
        Form::type(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // Exactly one dialog, with the error text.
        QCOMPARE(f.fx.dialogs.texts(), QStringList{message});
        // Polled rather than checked once, so focus coming back after later event processing still
        // passes.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), shown);

        // Posting afterwards says nothing more and writes the record as it was.
        QTest::mouseClick(f.nav->button(DataNavigator::Post), Qt::LeftButton);
        QCOMPARE(f.fx.dialogs.texts(), QStringList{message});
        QCOMPARE(f.book->state(), DataSet::Browse);
        QCOMPARE(f.stored(u"pageSuu"_s).toInt(), 120);
        QCOMPARE(f.stored(u"tourokubi"_s).toString(), u"2020-04-01"_s);
        QCOMPARE(f.pages->text(), u"120"_s);
        QCOMPARE(f.date->text(), u"2020/04/01"_s);
    }

    void refusedValueOnPostIsSaidOnce_data() { refusedValueShowsTheErrorAndKeepsTheFocus_data(); }
    // The value is refused while posting, with focus still in the control: the first Post shows
    // the error, restores the stored text and leaves the set in Edit.
    void refusedValueOnPostIsSaidOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Form f;
        QLineEdit *edit = control == u"pages"_s ? f.pages : f.date;
        Form::type(edit, typed);
        // Posted straight from the control, without leaving it.
        f.nav->click(DataNavigator::Post);
        QCOMPARE(f.fx.dialogs.texts(), QStringList{message});
        QCOMPARE(edit->text(), shown);
        QCOMPARE(f.book->state(), DataSet::Edit);
        // The second Post writes the record unchanged and shows no further dialog.
        f.nav->click(DataNavigator::Post);
        QCOMPARE(f.fx.dialogs.texts(), QStringList{message});
        QCOMPARE(f.book->state(), DataSet::Browse);
        QCOMPARE(f.stored(u"pageSuu"_s).toInt(), 120);
        QCOMPARE(f.stored(u"tourokubi"_s).toString(), u"2020-04-01"_s);
    }

    void readOnlyControlsDoNotEdit()
    {
        Form f;
        // The binding is found as a child object of the line edit it serves.
        auto *b = f.title->findChild<LineEditBinding *>();
        QVERIFY(b);
        b->setReadOnly(true);
        // While the binding is read-only, typing neither changes the text nor starts an edit.
        Form::type(f.title, u"xyz"_s);
        QCOMPARE(f.title->text(), u"書名一"_s);
        QCOMPARE(f.book->state(), DataSet::Browse);
        b->setReadOnly(false);
        QVERIFY(!f.title->isReadOnly());

        auto *box = f.kintai->findChild<CheckBoxBinding *>();
        // For the check box, read-only means disabled, and moving to another record must not
        // enable it again.
        box->setReadOnly(true);
        QVERIFY(!f.kintai->isEnabled());
        f.book->next(); // a new record leaves it so
        QVERIFY(!f.kintai->isEnabled());
    }

    void navigatorButtonsFollowTheState()
    {
        Form f;
        using N = DataNavigator;
        // Compares every one of the ten buttons with the expected set and fails on the first
        // mismatch.
        auto check = [&](N::Buttons on) {
            for (N::Button b : {N::First, N::Prior, N::Next, N::Last, N::Insert, N::Delete, N::Edit, N::Post,
                                N::Cancel, N::Refresh})
                if (f.enabled(b) != on.testFlag(b))
                    return false;
            return true;
        };
        const N::Buttons browse = N::Insert | N::Delete | N::Edit | N::Refresh;
        // At the first record First and Prior are off; at the last, Next and Last.
        QVERIFY(check(browse | N::Next | N::Last)); // at the first record
        QTest::mouseClick(f.nav->button(N::Last), Qt::LeftButton);
        QCOMPARE(f.id->text(), u"3"_s);
        QVERIFY(check(browse | N::First | N::Prior));
        QTest::mouseClick(f.nav->button(N::Edit), Qt::LeftButton);
        QCOMPARE(f.book->state(), DataSet::Edit);
        // While editing only Delete, Post and Cancel are available.
        QVERIFY(check(N::Delete | N::Post | N::Cancel));
        QTest::mouseClick(f.nav->button(N::Cancel), Qt::LeftButton);
        QVERIFY(check(browse | N::First | N::Prior));
        QTest::mouseClick(f.nav->button(N::Insert), Qt::LeftButton);
        QCOMPARE(f.book->state(), DataSet::Insert);
        // Insert starts an empty record, so the title field is cleared.
        QCOMPARE(f.title->text(), QString());
        QVERIFY(check(N::Delete | N::Post | N::Cancel));
        f.book->close();
        // With the set closed every button is off and the controls show nothing.
        QVERIFY(check({}));
        QCOMPARE(f.title->text(), QString());

        f.nav->setVisibleButtons(N::Moves);
        // isVisibleTo the window is used because the window is shown; Moves keeps Next visible and
        // hides Post.
        QVERIFY(f.nav->button(N::Next)->isVisibleTo(&f.window));
        QVERIFY(!f.nav->button(N::Post)->isVisibleTo(&f.window));
        QCOMPARE(f.nav->button(N::Delete)->toolTip(), u"レコードの削除"_s);
    }

    // With moves allowed while editing, the move buttons stay enabled in Edit; First stays off
    // only because the record is the first one.
    void navigatorMovesWhileEditingWhenAsked()
    {
        Form f;
        using N = DataNavigator;
        f.nav->setMovesWhileEditing(true);
        f.book->edit();
        QVERIFY(f.enabled(N::Next) && f.enabled(N::Last) && f.enabled(N::Insert) && f.enabled(N::Refresh));
        QVERIFY(f.enabled(N::Post) && f.enabled(N::Cancel) && !f.enabled(N::Edit) && !f.enabled(N::First));
        Form::type(f.title, u"changed"_s);
        // Moving on posts the typed change before showing record 2.
        QTest::mouseClick(f.nav->button(N::Next), Qt::LeftButton); // the change is posted on the way
        QCOMPARE(f.id->text(), u"2"_s);
        QCOMPARE(f.stored(u"syomei2"_s).toString(), u"changed"_s);
    }

    void navigatorDeleteAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("left");
        QTest::newRow("No keeps the row") << false << 3;
        QTest::newRow("Yes deletes it") << true << 2;
    }
    // answerConfirm sets the fixture's reply to the confirmation before Delete is clicked.
    void navigatorDeleteAsksFirst()
    {
        QFETCH(bool, yes);
        QFETCH(int, left);
        Form f;
        QSignalSpy clicked(f.nav, &DataNavigator::clicked);
        f.fx.dialogs.answerConfirm(yes);
        QTest::mouseClick(f.nav->button(DataNavigator::Delete), Qt::LeftButton);
        QCOMPARE(f.fx.dialogs.texts(), QStringList{u"レコードを削除しますか？"_s});
        // Three rows stay on No; Yes leaves two.
        QCOMPARE(f.conn.scalar(u"SELECT count(*) FROM Book"_s).toInt(), left);
        // Counts the rows with BOOK_ID 1: none after a delete, one when kept.
        QCOMPARE(f.stored(u"count(*)"_s).toInt(), yes ? 0 : 1);
        // After a delete the set shows the next record, 2.
        QCOMPARE(f.id->text(), yes ? u"2"_s : u"1"_s);
        // The navigator reports the click once, whether or not the row was deleted.
        QCOMPARE(clicked.count(), 1);
    }
};

LBX_TEST(TestDataWidgets);
#include "TestDataWidgets.moc"
