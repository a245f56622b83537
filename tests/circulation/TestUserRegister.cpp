// The user register: users typed into the grids, found, numbered, deleted, exported, imported
// and made anonymous, against a real main database.
#include "DamagedRecord.h"
#include "DiskRoom.h"
#include "Fixture.h"
#include "TestRunner.h"
#include "Typing.h"

#include "circulation/U_FNAME.h"
#include "circulation/U_FNAME_WK1.h"
#include "circulation/U_FNAME_WK2.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Progress.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The message for an unfilled range; rangeDelete expects it when the end field is empty and then
// expects nothing removed.
const QString kRangeWrong = u"範囲指定に間違いがありますので、中止します。"_s;
// The six column headings that export writes and the imports in these tests begin with, ending in
// CRLF.
const QString kHeader = u"\"固定番号\",\"氏名\",\"性別\",\"郵便番号\",\"住所\",\"連絡電話\"\r\n"_s;
// UTF-8 byte-order mark.
const QByteArray kBom = "\xEF\xBB\xBF";

Db::Connection &db() { return DM->FDConnectionMain; }

QVariant one(const QString &sql) { return db().scalar(sql); }

// The rows of a query, one text per row, comma-separated.
QString rows(const QString &sql)
{
    QStringList out;
    QSqlQuery q = db().exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out.join(u',');
}

// Each user as number|name with a NULL name shown empty, e.g. "100001|既存,100005|".
QString users() { return rows(u"SELECT NAME_ID || '|' || ifnull(NAME, '') FROM Name ORDER BY NAME_ID"_s); }

void addUser(const QString &id, const QString &name)
{
    // The other columns stay NULL, mihenkyakuSU included; the numbering and import tests look at
    // this NULL.
    db().exec(u"INSERT INTO Name (NAME_ID, NAME) VALUES (?, ?)"_s, {id, name});
}

// A loan and a reservation of the user.
void addRecords(const QString &id, int book)
{
    // A loan row and a reservation row keyed by book, so deletions can be checked in both tables.
    db().exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (?, ?, '1')"_s, {book, id});
    db().exec(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Name) VALUES (?, 1, ?, '予約者')"_s, {book, id});
}

// Fresh databases for each test; open() builds a new register and waits for it to become active,
// warning instead of failing if it does not.
struct Screen
{
    Fixture fx;
    std::unique_ptr<TFNAME> f;

    Screen() { fx.openDatabases(); }
    TFNAME &open()
    {
        f = std::make_unique<TFNAME>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the user register did not become active");
        return *f;
    }
    void close()
    {
        f->accept();
        f.reset();
    }
    // Types into a cell of a grid as a user does, ended with Enter.
    static void typeCell(DataGrid *g, int row, const QString &field, const QString &text)
    {
        // The column comes from the field name, so the test does not depend on the grid's column
        // order.
        const QModelIndex cell = g->model()->index(row, g->dataModel()->columnOf(field));
        g->setCurrentIndex(cell);
        g->edit(cell);
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        // On failure QVERIFY returns from this helper only.
        QVERIFY(editor);
        editor->selectAll();
        // ASCII text is typed key by key; any other text is sent as one committed input-method
        // event.
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            QTest::keyClicks(editor, text);
        } else {
            QInputMethodEvent ev;
            ev.setCommitString(text);
            QCoreApplication::sendEvent(editor, &ev);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor hands its value over once control is back
        // Deleting the closed editor now leaves only a new editor for the next findChild to find.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void search(const QString &text)
    {
        // The search text replaces what Edit1 holds, and Enter runs the search.
        f->Edit1->setFocus();
        f->Edit1->selectAll();
        QTest::keyClicks(f->Edit1, text);
        QTest::keyClick(f->Edit1, Qt::Key_Return);
    }
    // Number of the user at the table cursor.
    QString current() { return f->Table1->fieldByName(u"NAME_ID"_s).asString(); }
    void click(QPushButton *b)
    {
        // The button's tab page is made current first, so the button is shown when clicked.
        f->PageControl1->setCurrentWidget(b->parentWidget());
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// Enter in the first field is relied on to move the focus to the second; to is never focused
// directly.
void typeRange(QLineEdit *from, QLineEdit *to, const QString &a, const QString &b)
{
    from->setFocus();
    from->selectAll();
    QTest::keyClicks(from, a);
    QTest::keyClick(from, Qt::Key_Return);
    to->selectAll();
    QTest::keyClicks(to, b);
}

} // namespace

class TestUserRegister : public QObject
{
    Q_OBJECT
private slots:
    void numberTypedInTheGrid_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // the users afterwards
        QTest::addColumn<QStringList>("messages");
        // A typed 7 is stored padded as 000007, and the new user sorts before 100001.
        QTest::newRow("7 is 000007") << u"7"_s << u"000007|山田,100001|既存"_s << QStringList();
        QTest::newRow("letters refused") << u"abc"_s << u"100001|既存"_s
                                         << QStringList{u"'abc' は有効な整数値ではありません。"_s};
        // A taken number shows the message with the database's constraint error as detail, and
        // nothing is stored.
        QTest::newRow("number taken") << u"100001"_s << u"100001|既存"_s
                                      << QStringList{u"利用者番号「100001」はすでに使われています。"
                                                     "\n\n詳細: UNIQUE constraint failed: Name.NAME_ID"_s};
    }

    void numberTypedInTheGrid()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QStringList, messages);
        Screen s;
        addUser(u"100001"_s, u"既存"_s);
        TFNAME &f = s.open();
        QCOMPARE(f.PageControl1->currentIndex(), 0);
        // Insert adds a row to the single existing user, so the grid shows two rows.
        QTest::mouseClick(f.DBNavigator1->button(DataNavigator::Insert), Qt::LeftButton);
        const int row = f.XDBGrid1->dataModel()->currentRow();
        QCOMPARE(f.XDBGrid1->model()->rowCount(), 2);

        Screen::typeCell(f.XDBGrid1, row, u"NAME_ID"_s, typed);
        // Enter on the number moves to the name column.
        QCOMPARE(f.XDBGrid1->currentIndex().column(), 1); // on to the name
        Screen::typeCell(f.XDBGrid1, row, u"NAME"_s, u"山田"_s);

        QCOMPARE(users(), stored);
        QCOMPARE(s.fx.dialogs.texts(), messages);
        // After a refused number the record stays in Insert; a stored one returns to Browse.
        QCOMPARE(f.Table1->state(), messages.isEmpty() ? DataSet::Browse : DataSet::Insert);
        if (!messages.isEmpty())
            return;
        s.search(u"100001"_s);
        QCOMPARE(s.current(), u"100001"_s);
        // The search finds a number only as stored, padding included.
        s.search(u"7"_s); // the number as typed, not filled up: not found, the cursor stays
        QCOMPARE(s.current(), u"100001"_s);
        s.search(u"000007"_s);
        QCOMPARE(s.current(), u"000007"_s);
        QVERIFY(s.fx.dialogs.texts().isEmpty());
    }

    // Numbers set, then the names typed down the name column, each from a click or Enter.
    void namesTypedDownTheGrid()
    {
        Screen s;
        // NumberUsers creates 100001 to 100005 without a progress object and returns the count
        // created.
        QCOMPARE(TFName_wk1::NumberUsers(db(), 100001, 100005, nullptr), 5);
        addUser(u"100006"_s, u"前の名"_s);
        TFNAME &f = s.open();
        DataGrid *g = f.XDBGrid1;
        const QModelIndex first = g->model()->index(0, g->dataModel()->columnOf(u"NAME"_s));
        // A click on the first name cell gives the grid the focus; typing then starts the edit.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(first).center());
        QCOMPARE(QApplication::focusWidget(), g);
        // Each name is committed through the input method, and Enter moves down to the next user's
        // name.
        for (const QString &name : {u"山田　太郎"_s, u"鈴木　花子"_s, u"佐藤　一郎"_s}) {
            Typing::commit(name);
            if (QTest::currentTestFailed())
                return;
            Typing::key(Qt::Key_Return);
        }
        Typing::keys(u"Abc"_s);
        Typing::key(Qt::Key_Return);
        // A name already there is replaced by what is typed; F2 edits it in place.
        const QModelIndex last = g->model()->index(5, first.column());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(last).center());
        Typing::commit(u"後の名"_s);
        Typing::key(Qt::Key_Return);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(first).center());
        // F2 edits the first name in place, so 様 is added to the end.
        Typing::key(Qt::Key_F2);
        Typing::commit(u"様"_s);
        Typing::key(Qt::Key_Return);
        s.close();
        // 100005 was skipped over by one Enter and stays empty.
        QCOMPARE(users(), u"100001|山田　太郎様,100002|鈴木　花子,100003|佐藤　一郎,100004|Abc,100005|,100006|後の名"_s);
        QVERIFY(s.fx.dialogs.texts().isEmpty());
    }

    // "+" with the focus in the number search: the new user's number is typed into its row.
    void newUserTypedAfterThePlus()
    {
        Screen s;
        addUser(u"100001"_s, u"既存"_s);
        TFNAME &f = s.open();
        s.search(u"100001"_s);
        // The search leaves the focus in Edit1, the case under test.
        QCOMPARE(QApplication::focusWidget(), f.Edit1);
        QTest::mouseClick(f.DBNavigator1->button(DataNavigator::Insert), Qt::LeftButton);
        // After the plus, keys typed go into the new row's number.
        Typing::keys(u"100009"_s);
        Typing::key(Qt::Key_Return);
        Typing::commit(u"新入生"_s);
        if (QTest::currentTestFailed())
            return;
        Typing::key(Qt::Key_Return);
        s.close();
        QCOMPARE(users(), u"100001|既存,100009|新入生"_s);
        QVERIFY(s.fx.dialogs.texts().isEmpty());
    }

    void navigatorTabsEnterAndClose()
    {
        Screen s;
        addUser(u"100001"_s, u"一"_s);
        addUser(u"100002"_s, u"二"_s);
        // Only 100002 has a loan count; 100001 keeps NULL until close.
        db().exec(u"UPDATE Name SET mihenkyakuSU = 2 WHERE NAME_ID = '100002'"_s);
        TFNAME &f = s.open();
        QVERIFY(f.Button9->isEnabled());

        // After any navigator button the current user is in edit.
        QTest::mouseClick(f.DBNavigator1->button(DataNavigator::Next), Qt::LeftButton);
        QCOMPARE(s.current(), u"100002"_s);
        // Next leaves the new current user in Edit, not Browse.
        QCOMPARE(f.Table1->state(), DataSet::Edit);
        QVERIFY(f.DBNavigator1->button(DataNavigator::First)->isEnabled());
        f.PageControl1->setCurrentIndex(1);
        // The navigator is disabled on the second tab and enabled again on the first.
        QVERIFY(!f.DBNavigator1->isEnabled());
        f.PageControl1->setCurrentIndex(0);
        QVERIFY(f.DBNavigator1->isEnabled());

        // Enter on a name of the first grid goes to the next user's name.
        f.XDBGrid1->setCurrentIndex(f.XDBGrid1->model()->index(0, 1));
        QTest::keyClick(f.XDBGrid1, Qt::Key_Return);
        QCOMPARE(f.XDBGrid1->currentIndex(), f.XDBGrid1->model()->index(1, 1));

        // In the second grid Enter goes right, and from the address to the next user.
        f.PageControl1->setCurrentIndex(1);
        f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(0, 0));
        QList<QPair<int, int>> cells;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(f.DBGrid1, Qt::Key_Return);
            cells.append({f.DBGrid1->currentIndex().row(), f.DBGrid1->currentIndex().column()});
        }
        // Five Enters cross columns 1 to 4 and then go to column 0 of the next user.
        QCOMPARE(cells, (QList<QPair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}}));

        // A change still in the grid is written when the form closes; empty counts become 0.
        Screen::typeCell(f.DBGrid1, 1, u"Adress"_s, u"みどり町1"_s);
        s.close();
        QCOMPARE(one(u"SELECT Adress FROM Name WHERE NAME_ID = '100002'"_s).toString(), u"みどり町1"_s);
        // The NULL count of 100001 becomes 0 on close; 100002 keeps its 2.
        QCOMPARE(rows(u"SELECT mihenkyakuSU FROM Name ORDER BY NAME_ID"_s), u"0,2"_s);
    }

    // A damaged user far down the register (past the rows read first): scrolled onto, the grid
    // says so once and marks the users it could not read; the form goes on and closes.
    void damagedUserScrolledIntoView()
    {
        Screen s;
        {
            Db::Transaction t(db());
            for (int i = 1; i <= 400; ++i)
                addUser(TFNAME::UserNumberText(QString::number(i)), u"利用者%1"_s.arg(i));
            t.commit();
        }
        const qint64 rowid = one(u"SELECT rowid FROM Name WHERE NAME_ID = '000300'"_s).toLongLong();
        // The connection is closed before the file is damaged and reopened by open().
        db().close();
        QString why;
        QVERIFY2(damageRecord(s.fx.mainPath(), u"Name"_s, rowid, &why), qPrintable(why));
        const QString damaged = u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                                "\n\n詳細: database disk image is malformed"_s;

        TFNAME &f = s.open();
        DataGrid *g = f.XDBGrid1;
        QAbstractItemModel *m = g->model();
        // All 400 rows are counted without the damaged one being read.
        QCOMPARE(m->rowCount(), 400);
        QVERIFY(s.fx.dialogs.shown.isEmpty());
        // Scrolling to row 295 brings row 299, user 300, into view, which makes the grid read it.
        g->scrollTo(m->index(295, 0), QAbstractItemView::PositionAtTop);
        QTRY_COMPARE(s.fx.dialogs.shown.size(), 1);
        QCOMPARE(s.fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(s.fx.dialogs.shown.first().text, u"一覧の一部の行を読み込めませんでした。\n"_s + damaged);
        // Row 298 (user 299) still reads, while both cells of row 299 show the unreadable marker.
        QCOMPARE(m->index(298, 1).data().toString(), u"利用者299"_s);
        QCOMPARE(m->index(299, 0).data().toString(), DataSetModel::unreadableText());
        QCOMPARE(m->index(299, 1).data().toString(), DataSetModel::unreadableText());
        // Scrolling away and back shows no second message: the failure is reported once.
        g->scrollToBottom();
        QTest::qWait(50);
        g->scrollToTop();
        QTest::qWait(50);
        QCOMPARE(s.fx.dialogs.shown.size(), 1);

        // Closing gives the users without a count one; that pass meets the damaged record too.
        f.accept();
        QVERIFY(f.isHidden());
        QCOMPARE(s.fx.dialogs.shown.size(), 2);
        QVERIFY2(s.fx.dialogs.lastText().startsWith(damaged), qPrintable(s.fx.dialogs.lastText()));
    }

    void deleteRemovesOneUsersRows()
    {
        Screen s;
        // Numbers sharing digits, so only an exact match may be deleted.
        for (const QString &id : {u"000007"_s, u"000070"_s, u"100007"_s}) {
            addUser(id, u"名"_s);
            // The book id is the number as an integer: 7, 70 and 100007.
            addRecords(id, id.toInt());
        }
        TFNAME &f = s.open();
        s.search(u"000070"_s);
        s.fx.dialogs.answerConfirm(true);
        s.click(f.Button10);
        QCOMPARE(s.fx.dialogs.texts(), QStringList{u"カーソル位置のレコードを削除しますか。"_s});
        QCOMPARE(users(), u"000007|名,100007|名"_s);
        QCOMPARE(rows(u"SELECT NAME_ID FROM kashibo ORDER BY NAME_ID"_s), u"000007,100007"_s);
        QCOMPARE(rows(u"SELECT Name_ID FROM yoyaku ORDER BY Name_ID"_s), u"000007,100007"_s);
        QCOMPARE(f.Table1->recordCount(), 2);

        // Answering No leaves every user.
        s.fx.dialogs.answerConfirm(false);
        s.click(f.Button10);
        QCOMPARE(users(), u"000007|名,100007|名"_s);
    }

    void rangeDelete_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("left"); // users, loans and reservations left
        const QString all = u"100001,100002,100003"_s;
        // The end left empty gives kRangeWrong and removes nothing.
        QTest::newRow("empty field") << u"100001"_s << QString() << true << QStringList{kRangeWrong}
                                     << all + u'/' + all + u'/' + all;
        QTest::newRow("answered No") << u"100001"_s << u"100002"_s << false
                                     << QStringList{u"削除してもいいですか。"_s} << all + u'/' + all + u'/' + all;
        QTest::newRow("range") << u"100001"_s << u"100002"_s << true << QStringList{u"削除してもいいですか。"_s}
                               << u"100003/100003/100003"_s;
    }

    void rangeDelete()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, yes);
        QFETCH(QStringList, messages);
        QFETCH(QString, left);
        Screen s;
        for (int n = 100001; n <= 100003; ++n) {
            addUser(QString::number(n), u"名"_s);
            addRecords(QString::number(n), n);
        }
        TFNAME &f = s.open();
        s.fx.dialogs.answerConfirm(yes);
        bool closed = false;
        // The handler fills the range and clicks OK; closed records that the dialog is gone after
        // that click.
        s.fx.dialogs.onModal(u"TFName_wk2"_s, [&](QDialog *d) {
            auto *w = static_cast<TFName_wk2 *>(d);
            w->REdit1->setText(from);
            w->REdit2->setText(to);
            QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
            closed = !w->isVisible();
            return w->result();
        });
        s.click(f.Button12);
        QVERIFY(closed);
        QCOMPARE(s.fx.dialogs.texts(), messages);
        QCOMPARE(rows(u"SELECT NAME_ID FROM Name ORDER BY 1"_s) + u'/' + rows(u"SELECT NAME_ID FROM kashibo ORDER BY 1"_s)
                     + u'/' + rows(u"SELECT Name_ID FROM yoyaku ORDER BY 1"_s),
                 left);
        // The table's record count must equal the users left, the first section of left.
        QCOMPARE(f.Table1->recordCount(), int(left.section(u'/', 0, 0).split(u',').size()));
    }

    void numbering_data()
    {
        QTest::addColumn<QVariantList>("regist"); // P1, P2 of row 11; empty: no row 11
        QTest::addColumn<QString>("shown");       // the two fields on opening
        QTest::addColumn<QString>("from");        // typed; empty: as shown
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("saved");
        // Without row 11 the fields open as 100001 and 000000. Numbering 100001 to 100005 keeps
        // 100003 and its name, and row 11 saves the typed range.
        QTest::newRow("no row 11, a number taken")
            << QVariantList() << u"100001-000000"_s << u"100001"_s << u"100005"_s
            << u"100001|,100002|,100003|既存,100004|,100005|"_s << u"100001-100005"_s;
        // An end below the start creates nothing, yet the range is saved as typed, 100005-100001.
        QTest::newRow("end below start") << QVariantList{100010, 100020} << u"100010-100020"_s << u"100005"_s
                                         << u"100001"_s << u"100003|既存"_s << u"100005-100001"_s;
        // A stored start of 50 is shown as the advised 100001, and that range is saved.
        QTest::newRow("stored start below the advised")
            << QVariantList{50, 100002} << u"100001-100002"_s << QString() << QString()
            << u"100001|,100002|,100003|既存"_s << u"100001-100002"_s;
    }

    void numbering()
    {
        QFETCH(QVariantList, regist);
        QFETCH(QString, shown);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, after);
        QFETCH(QString, saved);
        Screen s;
        if (!regist.isEmpty())
            DM->FDConnectionHM.exec(u"INSERT INTO Regist (ID, P1, P2) VALUES (11, ?, ?)"_s, regist);
        addUser(u"100003"_s, u"既存"_s);
        TFNAME &f = s.open();
        QString seen;
        s.fx.dialogs.onModal(u"TFName_wk1"_s, [&](QDialog *d) {
            auto *w = static_cast<TFName_wk1 *>(d);
            seen = w->REdit1->text() + u'-' + w->REdit2->text();
            if (!from.isEmpty())
                typeRange(w->REdit1, w->REdit2, from, to);
            QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
            return w->result();
        });
        s.click(f.Button8);
        QCOMPARE(seen, shown);
        QCOMPARE(users(), after);
        // One record per user in after, counted as commas + 1.
        QCOMPARE(f.Table1->recordCount(), int(after.count(u',') + 1));
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT P1 || '-' || P2 FROM Regist WHERE ID = 11"_s).toString(), saved);
        QVERIFY(s.fx.dialogs.texts().isEmpty());
        // New users hold no books: a count of 0, which the loan limit can count on.
        QCOMPARE(rows(u"SELECT NAME_ID FROM Name WHERE mihenkyakuSU IS NULL"_s), u"100003"_s);
    }

    void numberingRunsFromTheKeyboard()
    {
        Screen s;
        TFNAME &f = s.open();
        QString afterRange; // the dialog is gone once the modal returns: keep the name
        s.fx.dialogs.onModal(u"TFName_wk1"_s, [&](QDialog *d) {
            auto *w = static_cast<TFName_wk1 *>(d);
            // A dialog counts as active while its owner is: wait for the keys to reach it.
            if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }))
                qWarning("the numbering dialog did not become active");
            typeRange(w->REdit1, w->REdit2, u"100001"_s, u"100002"_s);
            // The first Enter moves from the end field to BitBtn1, and the second presses it.
            Typing::key(Qt::Key_Return);
            afterRange = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            Typing::key(Qt::Key_Return);
            return w->result();
        });
        s.click(f.Button8);
        QCOMPARE(afterRange, u"BitBtn1"_s);
        QCOMPARE(users(), u"100001|,100002|"_s);
    }

    // Leaving REdit2 pads 12 to 000012, and Enter on text that is no number gives 000000. Even a
    // cancelled dialog saves the range to row 11, as 0-12.
    void numberingAFieldLeft()
    {
        Screen s;
        TFName_wk1 w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.REdit2->setFocus();
        w.REdit2->setText(u"12"_s);
        w.REdit1->setFocus();
        QCOMPARE(w.REdit2->text(), u"000012"_s);
        w.REdit1->setText(u"x"_s);
        QTest::keyClick(w.REdit1, Qt::Key_Return);
        QCOMPARE(w.REdit1->text(), u"000000"_s);
        w.reject();
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT P1 || '-' || P2 FROM Regist WHERE ID = 11"_s).toString(),
                 u"0-12"_s);
    }

    void numberingIsOnePassThatACancelUndoes()
    {
        // Reports its steps and cancels after the second.
        struct Recorder : Progress
        {
            QList<int> steps;
            void start(int total, const QString &) override { steps << -total; }
            void step(int done) override { steps << done; }
            bool wasCanceled() const override { return steps.size() > 2; }
            void finish() override {}
        } progress;
        Screen s;
        addUser(u"000500"_s, u"既存"_s);
        // A cancelled numbering returns −1 and rolls back every user it created, leaving only
        // 000500.
        QCOMPARE(TFName_wk1::NumberUsers(db(), 1, 5000, &progress), -1);
        // Progress is reported every 1000 users.
        QCOMPARE(progress.steps, (QList<int>{-5000, 1000, 2000}));
        QCOMPARE(users(), u"000500|既存"_s);
        // 000500 already exists, so 4999 users are created and 5000 exist in all.
        QCOMPARE(TFName_wk1::NumberUsers(db(), 1, 5000, nullptr), 4999);
        QCOMPARE(one(u"SELECT min(NAME_ID) || '-' || max(NAME_ID) || '-' || count(*) FROM Name"_s).toString(),
                 u"000001-005000-5000"_s);
    }

    void csvExport()
    {
        Screen s;
        // Mixed NULLs and a seito_No, so the export shows how NULLs are written and which columns
        // are left out.
        db().exec(u"INSERT INTO Name (NAME_ID, NAME, sex, PostNo, Adress, Tel, seito_No) VALUES"
                  " ('100001', '鈴木', NULL, NULL, NULL, NULL, '12345'),"
                  " ('000007', '山田', 1, '123-4567', 'みどり町1', '03-1234', NULL)"_s);
        TFNAME &f = s.open();
        const QString file = s.fx.root() + u"/out/Name.CSV"_s;
        QDir().mkpath(s.fx.root() + u"/out"_s);
        s.fx.dialogs.answerFile(file);
        s.click(f.Button2);
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Rows go out by number, behind a byte-order mark, with CRLF. A NULL sex is written empty
        // without quotes, and the NULL text fields as "". seito_No is not written.
        QCOMPARE(out.readAll(), kBom
                                    + QString(kHeader + u"\"000007\",\"山田\",1,\"123-4567\",\"みどり町1\",\"03-1234\"\r\n"_s
                                              + u"\"100001\",\"鈴木\",,\"\",\"\",\"\"\r\n"_s)
                                          .toUtf8());
        QVERIFY(s.fx.dialogs.messages().isEmpty());
    }

    void csvImport_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("after"); // number|name|sex|address of every user
        QTest::addColumn<QStringList>("messages");
        // '8' is stored under a short number; after any import it reads 000008.
        const QString kept = u"000008|八||"_s; // stored under a short number: rewritten to six digits
        // 100001 is updated and 100002 added; 000007 is not in the file and stays unchanged.
        QTest::newRow("update and add, UTF-8 with byte-order mark")
            << kBom + QString(kHeader + u"\"100001\",\"新一\",2,\"111-1111\",\"新住所\",\"0123\"\r\n"_s
                              + u"\"100002\",\"二\",,\"\",\"\",\"\"\r\n"_s)
                          .toUtf8()
            << u"000007|旧七|1|旧住所,"_s + kept + u",100001|新一|2|新住所,100002|二||"_s
            << QStringList{u"2件のデータを読み込みました。"_s};
        // The file has two columns: "7" finds 000007 and changes only its name, keeping its sex
        // and address.
        QTest::newRow("7 is the user 000007")
            << QByteArray("\"\xE5\x9B\xBA\xE5\xAE\x9A\xE7\x95\xAA\xE5\x8F\xB7\",\"\xE6\xB0\x8F\xE5\x90\x8D\"\r\n"
                          "\"7\",\"\xE4\xB8\x83\"\r\n")
                   .prepend(kBom)
            << u"000007|七|1|旧住所,"_s + kept + u",100001|旧一||"_s << QStringList{u"1件のデータを読み込みました。"_s};
        QTest::newRow("a line with a column less is listed")
            << kBom + QString(kHeader + u"\"100002\",\"二\",1,\"\",\"\",\"\"\r\n"_s + u"\"100003\",\"三\",1,\"\",\"\"\r\n"_s
                              + u"\"100004\",\"四\",1,\"\",\"\",\"\",\"\"\r\n"_s + u"\"100005\",\"五\",2,\"\",\"\",\"\"\r\n"_s)
                          .toUtf8()
            << u"000007|旧七|1|旧住所,"_s + kept + u",100001|旧一||,100002|二|1|,100005|五|2|"_s
            << QStringList{u"項目の数が見出しと違う行がありました。これらの行は読み込んでいません。\r\n"
                           "3行目: 項目が足りません（5項目、見出しは6項目）\r\n"
                           "4行目: 項目が多すぎます（7項目、見出しは6項目）"_s,
                           u"2件のデータを読み込みました。"_s};
        QTest::newRow("UTF-8 without byte-order mark")
            << QString(kHeader + u"\"100001\",\"新一\",1,\"\",\"東京都\",\"\"\r\n"_s).toUtf8()
            << u"000007|旧七|1|旧住所,"_s + kept + u",100001|新一|1|東京都"_s
            << QStringList{u"1件のデータを読み込みました。"_s};
        QByteArray late = QString(kHeader + u"\"100001\",\"新一\",1,\"\",\"東京都\",\"\"\r\n"_s
                                  + u"\"100002\",\"二\",1,\"\",\"大阪府\",\"\"\r\n"_s)
                              .toUtf8();
        late.insert(late.indexOf(u"大阪"_s.toUtf8()), '\xFF');
        QTest::newRow("UTF-8 without byte-order mark, one bad byte")
            << late << u"000007|旧七|1|旧住所,"_s + kept + u",100001|旧一||"_s
            << QStringList{u"CSVファイルを読み込めませんでした。\r\n"
                           "ファイルに UTF-8 の文字として読めないところがあります。\r\nファイルの行：3"_s};
        // The same content encoded as CP932 without a mark must read as CP932.
        QTest::newRow("CP932 without byte-order mark")
            << Text::encodeCp932(kHeader + u"\"100001\",\"新一\",1,\"\",\"東京都\",\"\"\r\n"_s)
            << u"000007|旧七|1|旧住所,"_s + kept + u",100001|新一|1|東京都"_s
            << QStringList{u"1件のデータを読み込みました。"_s};
    }

    void csvImport()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, after);
        QFETCH(QStringList, messages);
        Screen s;
        db().exec(u"INSERT INTO Name (NAME_ID, NAME, sex, Adress) VALUES ('000007', '旧七', 1, '旧住所'),"
                  " ('100001', '旧一', NULL, NULL), ('8', '八', NULL, NULL)"_s);
        const QString path = s.fx.root() + u"/Name.CSV"_s;
        Fixture::writeFile(path, file);
        TFNAME &f = s.open();
        s.fx.dialogs.answerFile(path);
        s.click(f.Button3);
        QCOMPARE(rows(u"SELECT NAME_ID || '|' || ifnull(NAME, '') || '|' || ifnull(sex, '') || '|' || ifnull(Adress, '')"
                      " FROM Name ORDER BY NAME_ID"_s),
                 after);
        QCOMPARE(s.fx.dialogs.messages(), messages);
        // After an import no user keeps a NULL count, including the 000008 and 100001 rows
        // inserted with NULL.
        QCOMPARE(db().scalar(u"SELECT count(*) FROM Name WHERE mihenkyakuSU IS NULL"_s).toInt(), 0);
        QVERIFY(f.Table1->isActive());
        // The table is reopened on its first record.
        QCOMPARE(f.Table1->recNo(), 0);
        QCOMPARE(f.Table1->recordCount(), int(after.count(u',') + 1));
    }

    // The disk fills midway through the import of 3,000 users: none of them stays, the message says
    // why, and with room again the same file is read whole. A table with a trigger writes each row
    // in a statement of its own journal: a full disk then fails the statement alone, and SQLite
    // keeps the transaction open for the rows after it.
    void csvImportOnAFullDisk_data()
    {
        QTest::addColumn<bool>("trigger");
        QTest::newRow("the full disk ends the transaction") << false;
        QTest::newRow("the full disk fails one statement") << true;
    }
    void csvImportOnAFullDisk()
    {
        QFETCH(bool, trigger);
        Screen s;
        if (trigger) {
            // One statement each: a trigger's body holds semicolons of its own.
            db().exec(u"CREATE TABLE NameLog (NAME_ID VARChar(6), at DateTime)"_s);
            // With these triggers each write of Name also writes NameLog.
            db().exec(u"CREATE TRIGGER name_added AFTER INSERT ON Name"
                      " BEGIN INSERT INTO NameLog VALUES (NEW.NAME_ID, datetime('now')); END"_s);
            db().exec(u"CREATE TRIGGER name_changed AFTER UPDATE ON Name"
                      " BEGIN INSERT INTO NameLog VALUES (NEW.NAME_ID, datetime('now')); END"_s);
        }
        db().exec(u"INSERT INTO Name (NAME_ID, NAME, sex, Adress, mihenkyakuSU) VALUES"
                  " ('000007', '旧七', 1, '旧住所', 0), ('100001', '旧一', NULL, NULL, 0), ('100002', '旧二', 2, NULL, 0)"_s);
        // 100001 and 100002 are updates and 2998 users are new, so 3001 users exist with 000007.
        constexpr int kUsers = 3000; // 100001 to 103000, the first two already there
        QString text = kHeader;
        for (int i = 1; i <= kUsers; ++i)
            text += u"\"%1\",\"利用者%2\",1,\"123-4567\",\"みどり町%2丁目\",\"03-1234-5678\"\r\n"_s.arg(100000 + i).arg(i);
        const QString path = s.fx.root() + u"/Name.CSV"_s;
        Fixture::writeFile(path, kBom + text.toUtf8());
        const QString all = u"SELECT NAME_ID || '|' || ifnull(NAME, '') || '|' || ifnull(sex, '') || '|' || ifnull(Adress, '')"
                            " || '|' || ifnull(mihenkyakuSU, '-') FROM Name ORDER BY NAME_ID"_s;
        TFNAME &f = s.open();
        const QString before = rows(all);
        const auto import = [&] {
            s.fx.dialogs.clear();
            s.fx.dialogs.answerFile(path);
            s.click(f.Button3);
        };
        {
            // Limits the room left for the database to 15 while disk is alive.
            DiskRoom disk(db(), 15); // about a third of what the users take
            import();
            // After the failure the users, counts and addresses are as before the import.
            QCOMPARE(rows(all), before);
            QCOMPARE(s.fx.dialogs.messages(),
                     QStringList{u"CSVファイルを読み込めませんでした。\r\n"
                                 "ディスクの空き容量が足りないため、書き込めませんでした。不要なファイルを削除して空きを作ってから、もう一度実行してください。\r\n表の内容は読込前のままです。"_s});
            QVERIFY(!db().inTransaction());
            QCOMPARE(f.Table1->recordCount(), 3);
            if (trigger) // the three users written above, none of the import
                QCOMPARE(one(u"SELECT count(*) FROM NameLog"_s).toInt(), 3);

            // With room given back, the same file is imported again inside the same scope.
            disk.room();
            import();
        }
        QCOMPARE(s.fx.dialogs.messages(), QStringList{u"3000件のデータを読み込みました。"_s});
        QCOMPARE(one(u"SELECT count(*) FROM Name"_s).toInt(), kUsers + 1);
        QCOMPARE(one(u"SELECT NAME || '|' || Adress FROM Name WHERE NAME_ID = '100002'"_s).toString(),
                 u"利用者2|みどり町2丁目"_s);
        QCOMPARE(f.Table1->recordCount(), kUsers + 1);
    }

    void anonymisation()
    {
        Screen s;
        // Two users with and without contact data, plus a reservation holding a name.
        db().exec(u"INSERT INTO Name (NAME_ID, NAME, sex, PostNo, Adress, Tel) VALUES"
                  " ('100001', '山田', 1, '123-4567', 'みどり町1', '03-1234'), ('100002', '鈴木', 2, NULL, '青町', NULL)"_s);
        addRecords(u"100001"_s, 5);
        TFNAME &f = s.open();
        s.fx.dialogs.answerConfirm(true);
        s.click(f.Button4);
        QCOMPARE(s.fx.dialogs.texts(),
                 QStringList{u"氏名などはすべて”ああああああ”に変わります。これを実行すると元に戻すことが出来ません。"_s});
        QCOMPARE(rows(u"SELECT NAME_ID || '|' || NAME || '|' || sex || '|' || ifnull(PostNo, '-') || '|'"
                      " || ifnull(Adress, '-') || '|' || ifnull(Tel, '-') FROM Name ORDER BY NAME_ID"_s),
                 u"100001|ああああああ|1|-|-|-,100002|ああああああ|2|-|-|-"_s);
        // The reservation's copy of the name is overwritten too.
        QCOMPARE(rows(u"SELECT Name_ID || '|' || Name FROM yoyaku"_s), u"100001|ああああああ"_s);
        // The grid shows the new name without the form being opened again.
        QCOMPARE(f.XDBGrid1->model()->index(0, 1).data().toString(), u"ああああああ"_s);
    }
};

LBX_TEST(TestUserRegister);
#include "TestUserRegister.moc"
