// The range delete of copies with their lending records, and the code conversion of a range.
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FBOOK_Tools.h"
#include "catalogue/U_FBOOK_WK4.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One text of every row, in order, separated by blanks ("" for none).
QString rows(const QString &sql)
{
    // The inner query must name its value column x. With no rows group_concat yields NULL, which
    // ifnull turns into an empty string, so an empty table compares equal to an empty QString.
    return DM->FDConnectionMain.scalar(u"SELECT ifnull(group_concat(x, ' '), '') FROM ("_s + sql + u")"_s).toString();
}

QString books() { return rows(u"SELECT BOOK_ID AS x FROM Book ORDER BY BOOK_ID"_s); }
QString lentBooks() { return rows(u"SELECT BOOK_ID AS x FROM kashibo ORDER BY BOOK_ID"_s); }
// The reservation table spells its column Book_ID, so this query uses that spelling.
QString reservedBooks() { return rows(u"SELECT Book_ID AS x FROM yoyaku ORDER BY Book_ID"_s); }
QString codes(const QString &column)
{
    // The column name is put into the SQL text twice, once for the NULL test and once inside
    // quote(). quote() writes a real value with its decimal point, which is why the expected
    // strings read 210.0 for an NDC inserted as 210.
    return rows(u"SELECT CASE WHEN %1 IS NULL THEN '-' ELSE quote(%1) END AS x FROM Book ORDER BY BOOK_ID"_s.arg(column));
}

// Copies 1 to 6 and 120; the even ones up to 6 are discarded. Lending records of 2, 3, 4, 6
// and 120, reservations of 2 and 3.
void addCatalogue()
{
    Db::Connection &c = DM->FDConnectionMain;
    // The discard flag is 1 only for even ids up to 6, so 2, 4 and 6 are discarded while 120,
    // though even, is kept.
    for (int id : {1, 2, 3, 4, 5, 6, 120})
        c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, haikiF) VALUES (?, ?, ?)"_s,
               {id, u"本%1"_s.arg(id), id % 2 == 0 && id <= 6 ? 1 : 0});
    // Copy 1 and copy 5 have no lending record. The deletes must therefore leave 6 and 120 in
    // kashibo whenever they fall outside the range.
    for (int id : {2, 3, 4, 6, 120})
        c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi) VALUES (?, '000001', '0', '2025-04-01')"_s,
               {id});
    // The reservations stay on copies 2 and 3 in every case, so each delete test can check that
    // reservations are never removed.
    for (int id : {2, 3})
        c.exec(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (?, 1, '000002')"_s, {id});
}

// Codes of the conversion cases: NDC, storage place, fund source, supplier.
void addCodedCatalogue()
{
    Db::Connection &c = DM->FDConnectionMain;
    // The values are BOOK_ID, NDC_ID, HKN_ID, ZAIGEN_ID and UKEIRE_ID in that order. Copy 1001
    // lies outside the 1-1000 range used by most conversion rows, so it keeps its codes.
    const QList<QVariantList> copies{{1, 913.6, 3, 4, 1},
                                     {2, QVariant(), QVariant(), 4, QVariant()},
                                     {3, 210, 3, QVariant(), 2},
                                     {4, 913.6, 4, 4, 1},
                                     {1001, 913.6, 3, 4, 1}};
    for (const QVariantList &v : copies)
        c.exec(u"INSERT INTO Book (BOOK_ID, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID) VALUES (?, ?, ?, ?, ?)"_s, v);
}

QString allCodes()
{
    // This is a snapshot of all four codes of every copy. Comparing it before and after proves
    // that a refused or declined conversion wrote nothing.
    return rows(u"SELECT BOOK_ID || ':' || ifnull(quote(NDC_ID), '-') || ',' || ifnull(HKN_ID, '-') || ','"
                " || ifnull(ZAIGEN_ID, '-') || ',' || ifnull(UKEIRE_ID, '-') AS x FROM Book ORDER BY BOOK_ID"_s);
}

void showActive(QWidget *w)
{
    // Key clicks and focus moves only reach the fields once the window is active. A window that
    // never becomes active only logs a warning, so any test that relies on it fails later at its
    // own comparison.
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        qWarning("the screen did not become active");
}

// Types into a field that has the focus, then moves the focus on as a click elsewhere would.
void typeAndLeave(QLineEdit *edit, const QString &text, QWidget *next)
{
    edit->setFocus(Qt::TabFocusReason);
    // Selecting all and pressing Backspace clears the field. With empty text this is all that
    // happens, leaving the field blank before the focus moves.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // Moving the focus away is what makes the screen rewrite the field's text, as the tests that
    // read it back afterwards expect.
    next->setFocus(Qt::TabFocusReason);
}

// Fills the conversion screen (item, then range start and end, old and new code) and runs it,
// answering its question with yes.
void convert(Fixture &fx, TFBook_wk4 &screen, int item, const QStringList &fields, bool yes)
{
    screen.setItem(item);
    screen.Edit3->setText(fields.at(0));
    screen.Edit4->setText(fields.at(1));
    screen.Edit1->setText(fields.at(2));
    screen.Edit2->setText(fields.at(3));
    // The answer is queued before the click because the click asks its question while it runs.
    fx.dialogs.answerConfirm(yes);
    screen.Button1->click();
}

struct ToolsForm
{
    std::unique_ptr<TFBOOK> f;
    TFBOOK_Tools *page = nullptr;
    ToolsForm()
    {
        f = std::make_unique<TFBOOK>();
        showActive(f.get());
        // The page control is turned to index 3 before the tools page is looked up among the
        // form's children. page stays null if no such child exists.
        f->PageControl1->setCurrentIndex(3);
        page = f->findChild<TFBOOK_Tools *>();
    }
};

} // namespace

// Each slot builds its own Fixture and opens the databases itself, so no rows carry over between
// tests or data rows.
class TestRangeDelete : public QObject
{
    Q_OBJECT
private slots:
    void deletesTheRangeWithItsLendingRecords_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("books");
        QTest::addColumn<QString>("lent");
        QTest::newRow("all of 2-4") << 0 << u"2"_s << u"4"_s << u"1 5 6 120"_s << u"6 120"_s;
        // Only the discarded copies 2 and 4 lie in 2-5. They go with their lending records, which
        // leaves books 1 3 5 6 120 and lending records 3 6 120.
        QTest::newRow("discarded of 2-5") << 1 << u"2"_s << u"5"_s << u"1 3 5 6 120"_s << u"3 6 120"_s;
        QTest::newRow("discarded of 1-200") << 1 << u"1"_s << u"200"_s << u"1 3 5 120"_s << u"3 120"_s;
        // A start above the end selects nothing, so every copy and lending record stays.
        QTest::newRow("the defaults 1-0") << 0 << u"1"_s << u"0"_s << u"1 2 3 4 5 6 120"_s << u"2 3 4 6 120"_s;
        QTest::newRow("all of 3-3") << 0 << u"3"_s << u"3"_s << u"1 2 4 5 6 120"_s << u"2 4 6 120"_s;
    }

    void deletesTheRangeWithItsLendingRecords()
    {
        QFETCH(int, choice);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, books);
        QFETCH(QString, lent);
        Fixture fx;
        fx.openDatabases();
        addCatalogue();
        DM->BOOK->open();
        TFBOOK_DEL screen;
        screen.show();
        QCOMPARE(screen.windowTitle(), u"図書の削除"_s);
        // A newly shown screen offers choice 1, and each data row then sets its own choice.
        QCOMPARE(screen.choice(), 1); // only the discarded copies, unless changed
        screen.setChoice(choice);
        screen.REdit1->setText(from);
        screen.REdit2->setText(to);
        fx.dialogs.answerConfirm(true);
        screen.Button1->click();

        QCOMPARE(fx.dialogs.texts(), QStringList{u"データを削除します。ほんとうに削除してもよいですか。"_s});
        QCOMPARE(::books(), books);
        QCOMPARE(lentBooks(), lent);
        QCOMPARE(reservedBooks(), u"2 3"_s); // reservations are not touched
        // After the delete the shared book table is left closed and the dialog has accepted
        // itself.
        QVERIFY(!DM->BOOK->isActive());
        QVERIFY(screen.isHidden());
        QCOMPARE(screen.result(), int(QDialog::Accepted));
    }

    void deletedLoansComeOffTheBorrowersCounts_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("counts");
        // Copies 2 (discarded) and 3 are on loan to user 1, copy 5 to user 2; copy 4's record is
        // finished. User 1 held a count of 3 with one more book outside the range.
        QTest::newRow("all of 2-5") << 0 << u"000001:1 000002:0 000003:0"_s;
        // With choice 1 only discarded copy 2 goes, so user 1 drops from 3 to 2 and user 2 keeps
        // 1. With choice 0, copies 2-5 go: user 1 loses 2 and 3 (3 to 1), user 2 loses 5 (1 to 0).
        // Copy 4's record has an empty kashiFlg, so user 3 stays NULL, shown as 0.
        QTest::newRow("discarded of 2-5") << 1 << u"000001:2 000002:1 000003:0"_s;
    }
    void deletedLoansComeOffTheBorrowersCounts()
    {
        QFETCH(int, choice);
        QFETCH(QString, counts);
        Fixture fx;
        fx.openDatabases();
        Db::Connection &c = DM->FDConnectionMain;
        for (int id : {1, 2, 3, 4, 5})
            c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, haikiF) VALUES (?, ?, ?)"_s, {id, u"本%1"_s.arg(id), id == 2});
        c.exec(u"INSERT INTO Name (NAME_ID, mihenkyakuSU) VALUES ('000001', 3), ('000002', 1), ('000003', NULL)"_s);
        c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (1, '000001', '1'), (2, '000001', '1'),"
               " (3, '000001', '1'), (4, '000003', ''), (5, '000002', '1')"_s);
        TFBOOK_DEL screen;
        screen.show();
        screen.setChoice(choice);
        screen.REdit1->setText(u"2"_s);
        screen.REdit2->setText(u"5"_s);
        fx.dialogs.answerConfirm(true);
        screen.Button1->click();
        QCOMPARE(rows(u"SELECT NAME_ID || ':' || ifnull(mihenkyakuSU, 0) AS x FROM Name ORDER BY NAME_ID"_s), counts);
    }

    void answeringNoClosesWithoutDeleting()
    {
        Fixture fx;
        fx.openDatabases();
        addCatalogue();
        TFBOOK_DEL screen;
        screen.show();
        screen.setChoice(0);
        screen.REdit1->setText(u"1"_s);
        screen.REdit2->setText(u"200"_s);
        fx.dialogs.answerConfirm(false);
        // Declining the question still hides the screen, but neither the copies nor the lending
        // records change.
        screen.Button1->click();
        QVERIFY(screen.isHidden());
        QCOMPARE(books(), u"1 2 3 4 5 6 120"_s);
        QCOMPARE(lentBooks(), u"2 3 4 6 120"_s);
    }

    void leavingTheFieldsRewritesThem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << u"120"_s << u"120"_s;
        QTest::newRow("letters") << u"abc"_s << u"0"_s;
        // Eleven digits do not fit a 32-bit integer, so the field is rewritten to 0 just as it is
        // for letters.
        QTest::newRow("beyond 32 bits") << u"99999999999"_s << u"0"_s;
        QTest::newRow("empty") << QString() << u"0"_s;
    }

    void leavingTheFieldsRewritesThem()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Fixture fx;
        fx.openDatabases();
        TFBOOK_DEL screen;
        showActive(&screen);
        QCOMPARE(screen.REdit1->text(), u"1"_s);
        QCOMPARE(screen.REdit2->text(), u"0"_s);
        typeAndLeave(screen.REdit1, typed, screen.REdit2);
        QCOMPARE(screen.REdit1->text(), shown);
        QCOMPARE(screen.REdit2->text(), shown); // the start is copied into the end
        // A trailing x makes any typed text non-numeric, so the end becomes 0. Leaving the end
        // does not copy it back into the start.
        typeAndLeave(screen.REdit2, typed + u"x"_s, screen.REdit1);
        QCOMPARE(screen.REdit2->text(), u"0"_s);
        QCOMPARE(screen.REdit1->text(), shown);
    }

    void aStartLeftAloneDeletesOneCopy()
    {
        Fixture fx;
        fx.openDatabases();
        addCatalogue();
        TFBOOK_DEL screen;
        showActive(&screen);
        screen.setChoice(0);
        // Leaving the start copies 120 into the end as well. The range 120-120 then removes copy
        // 120 and its lending record only.
        typeAndLeave(screen.REdit1, u"120"_s, screen.REdit2);
        fx.dialogs.answerConfirm(true);
        screen.Button1->click();
        QCOMPARE(books(), u"1 2 3 4 5 6"_s);
        QCOMPARE(lentBooks(), u"2 3 4 6"_s);
    }

    void aFailedDeleteLeavesEverything()
    {
        Fixture fx;
        fx.openDatabases();
        addCatalogue();
        // Another program's lock on the copies stands for any failure of the second statement.
        DM->FDConnectionMain.exec(
            u"CREATE TRIGGER keep_books BEFORE DELETE ON Book BEGIN SELECT RAISE(ABORT, 'locked'); END"_s);
        TFBOOK_DEL screen;
        screen.show();
        screen.setChoice(0);
        screen.REdit1->setText(u"1"_s);
        screen.REdit2->setText(u"200"_s);
        fx.dialogs.answerConfirm(true);
        screen.Button1->click();
        // The failure is reported as an error dialog and not as a normal confirmation.
        QCOMPARE(fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(books(), u"1 2 3 4 5 6 120"_s);
        // The lending records are still there although the trigger only refuses the delete on
        // Book. This shows both deletes are undone together when either one fails.
        QCOMPARE(lentBooks(), u"2 3 4 6 120"_s); // the lending records are not lost either
        QVERIFY(screen.isHidden());
    }

    void toolsPageOpensTheDeleteWithTheBookTableClosed()
    {
        Fixture fx;
        fx.openDatabases();
        addCatalogue();
        ToolsForm t;
        // All seven copies from addCatalogue are counted before the delete.
        QCOMPARE(t.f->LSosuu->text(), u"7"_s);
        QVERIFY(t.page->Button12->isEnabled());
        QVERIFY(t.page->Panel5->isHidden());
        bool bookOpen = true;
        QObject *owner = nullptr;
        // The handler runs in place of the modal dialog. It records whether the book table was
        // open at that moment and who owns the dialog, then drives a delete of 1-200 with choice
        // 0.
        fx.dialogs.onModal(u"TFBOOK_DEL"_s, [&](QDialog *dlg) {
            auto *d = static_cast<TFBOOK_DEL *>(dlg);
            bookOpen = DM->BOOK->isActive();
            owner = d->parent();
            d->setChoice(0);
            d->REdit1->setText(u"1"_s);
            d->REdit2->setText(u"200"_s);
            d->Button1->click();
            return d->result();
        });
        fx.dialogs.answerConfirm(true);
        t.page->Button12->click();

        QCOMPARE(fx.dialogs.modalsShown, QStringList{u"TFBOOK_DEL"_s});
        QVERIFY(!bookOpen);
        QCOMPARE(owner, t.f.get());
        // Range 1-200 with choice 0 covers every copy, so the catalogue ends empty.
        QCOMPARE(books(), QString());
        // Back on the form: the book table is open again and the opening steps have run.
        QVERIFY(DM->BOOK->isActive());
        QCOMPARE(t.f->LSosuu->text(), u"0"_s);
        QVERIFY(t.f->DBNavigator1->isEnabled());
        QVERIFY(!t.page->Panel5->isHidden()); // shown on an empty catalogue
    }

    // ---- code conversion ----------------------------------------------------------------

    void convertsTheCodesOfTheRange_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("codes");
        QTest::newRow("storage place 3 to 5") << 1 << u"1"_s << u"1000"_s << u"3"_s << u"5"_s << u"HKN_ID"_s
                                              << u"5 - 5 4 3"_s;
        QTest::newRow("no storage place to 2") << 1 << u"1"_s << u"1000"_s << QString() << u"2"_s << u"HKN_ID"_s
                                               << u"3 2 3 4 3"_s;
        QTest::newRow("fund 4 removed") << 2 << u"1"_s << u"1000"_s << u"4"_s << QString() << u"ZAIGEN_ID"_s
                                        << u"- - - - 4"_s;
        QTest::newRow("NDC 913.6 to 914") << 0 << u"1"_s << u"1000"_s << u"913.6"_s << u"914"_s << u"NDC_ID"_s
                                          << u"914.0 - 210.0 914.0 913.6"_s;
        QTest::newRow("supplier 1 to 2 in 2-4") << 3 << u"2"_s << u"4"_s << u"1"_s << u"2"_s << u"UKEIRE_ID"_s
                                                << u"1 - 2 2 1"_s;
    }

    void convertsTheCodesOfTheRange()
    {
        QFETCH(int, item);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, column);
        QFETCH(QString, codes);
        Fixture fx;
        fx.openDatabases();
        addCodedCatalogue();
        DM->BOOK->open();
        // The book table stands on copy 1, the copy the final comparison reads back from the
        // database.
        DM->BOOK->first();
        TFBook_wk4 screen;
        screen.show();
        QCOMPARE(screen.windowTitle(), u"FBook_wk4"_s);
        QCOMPARE(screen.item(), -1);
        convert(fx, screen, item, {from, to, before, after}, true);

        QCOMPARE(fx.dialogs.texts(), (QStringList{u"コード変換を実行します。"_s, u"変換が出来ました。"_s}));
        QCOMPARE(::codes(column), codes);
        // The shared book table shows the new code of its current copy.
        auto number = [](const QVariant &v) { return v.isNull() ? u"-"_s : QString::number(v.toDouble()); };
        QCOMPARE(number(DM->BOOK->value(column)),
                 number(DM->FDConnectionMain.scalar(u"SELECT %1 FROM Book WHERE BOOK_ID = 1"_s.arg(column))));
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        const QString noRange = u"図書番号が指定されていません。"_s;
        QTest::newRow("no item") << -1 << u"1"_s << u"1000"_s << u"3"_s << u"5"_s << u"変換対象が選択されていません。"_s;
        QTest::newRow("letters as start") << 1 << u"abc"_s << u"1000"_s << u"3"_s << u"5"_s << noRange;
        QTest::newRow("empty start") << 1 << QString() << u"1000"_s << u"3"_s << u"5"_s << noRange;
        QTest::newRow("end -1") << 1 << u"1"_s << u"-1"_s << u"3"_s << u"5"_s << noRange;
        // Copies 3 and 4 hold places 3 and 4 but none holds 7, so no row would change.
        QTest::newRow("nothing to convert") << 1 << u"3"_s << u"4"_s << u"7"_s << u"5"_s
                                            << u"変換対象のデータがありません。"_s;
        // The text is refused as a non-numeric code. The unchanged snapshot shows that no
        // statement built from it ran.
        QTest::newRow("letters as old code") << 1 << u"1"_s << u"1000"_s << u"3'; DELETE FROM Book; --"_s << u"5"_s
                                             << u"変換前のコードは数値で入力してください。"_s;
        QTest::newRow("letters as new code") << 2 << u"1"_s << u"1000"_s << u"4"_s << u"四"_s
                                             << u"変換後のコードは数値で入力してください。"_s;
        // The storage place must be a whole number, so 5.5 is refused where the NDC accepts
        // fractions such as 913.6.
        QTest::newRow("a fraction as storage place") << 1 << u"1"_s << u"1000"_s << u"3"_s << u"5.5"_s
                                                     << u"変換後のコードは数値で入力してください。"_s;
        QTest::newRow("both codes empty") << 1 << u"1"_s << u"1000"_s << QString() << QString()
                                          << u"変換前と変換後のコードがどちらも空白なので、変換するものがありません。"_s;
    }

    void refusesBadInput()
    {
        QFETCH(int, item);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, message);
        Fixture fx;
        fx.openDatabases();
        addCodedCatalogue();
        const QString unchanged = allCodes();
        TFBook_wk4 screen;
        screen.show();
        convert(fx, screen, item, {from, to, before, after}, true);
        QCOMPARE(fx.dialogs.texts(), QStringList{message});
        QCOMPARE(allCodes(), unchanged);
        // After a refusal the screen stays open so the input can be corrected.
        QVERIFY(screen.isVisible());
    }

    void answeringNoConvertsNothing()
    {
        Fixture fx;
        fx.openDatabases();
        addCodedCatalogue();
        const QString before = allCodes();
        TFBook_wk4 screen;
        screen.show();
        convert(fx, screen, 1, {u"1"_s, u"1000"_s, u"3"_s, u"5"_s}, false);
        // Declining shows only the question; no success message follows and no code changes.
        QCOMPARE(fx.dialogs.texts(), QStringList{u"コード変換を実行します。"_s});
        QCOMPARE(allCodes(), before);
    }

    void enterMovesThroughTheFields()
    {
        Fixture fx;
        fx.openDatabases();
        TFBook_wk4 screen;
        showActive(&screen);
        screen.Edit3->setFocus();
        QTest::keyClick(screen.Edit3, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), screen.Edit4);
        QTest::keyClick(screen.Edit4, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), screen.Edit1);
        QTest::keyClick(screen.Edit1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), screen.Edit2);
    }

    void toolsPageOpensTheConversion()
    {
        Fixture fx;
        fx.openDatabases();
        addCodedCatalogue();
        ToolsForm t;
        QVERIFY(t.page->Button32->isEnabled());
        QObject *owner = nullptr;
        // The handler accepts without touching the screen, so only the opening of the dialog and
        // its owner are checked.
        fx.dialogs.onModal(u"TFBook_wk4"_s, [&owner](QDialog *dlg) {
            owner = dlg->parent();
            return int(QDialog::Accepted);
        });
        t.page->Button32->click();
        QCOMPARE(fx.dialogs.modalsShown, QStringList{u"TFBook_wk4"_s});
        QCOMPARE(owner, t.f.get());
        // Unlike the delete, opening the conversion leaves the shared book table open.
        QVERIFY(DM->BOOK->isActive());
    }
};

LBX_TEST(TestRangeDelete);
#include "TestRangeDelete.moc"
