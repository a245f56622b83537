// The counter's reservation tabs driven as a librarian does: a copy's queue, reserving, the memo,
// and the status list with its searches, delete, print and export.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "PdfTools.h"
#include "ShellRecorder.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/GridFilterRow.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

// The fixed day for the counter screen; the reservation date stored in
// reservingAddsToTheEndOfTheQueue comes from it.
const QDate kToday(2025, 5, 20);
// 42 and 43 share this ISBN, so they are two copies of one title and share one queue.
const QString kIsbn = u"978400000001"_s;
// The base reservation time; tests add seconds to it to set the order within a queue.
const QDateTime kAt(QDate(2025, 5, 1), QTime(9, 0));

// A counter screen with three pupils. 42 and 43 are one title, 44 is another, and 7 has no ISBN.
struct Counter : CounterScreen
{
    Counter() : CounterScreen(kToday)
    {
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s);
        addUser(u"000003"_s, u"10103"_s, u"うえだ"_s);
        addBook(42, u"ハリーのぼうけん"_s, kIsbn);
        addBook(43, u"ハリーのぼうけん"_s, kIsbn);
        addBook(44, u"べつのほん"_s, u"978400000009"_s);
        addBook(7, u"ななばんのほん"_s);
    }
    // Opens the counter and switches to the given tab; the tab's own behaviour runs on that
    // switch.
    TFgyoumu1 &openTab(int page)
    {
        open();
        f->PageControl1->setCurrentIndex(page);
        return *f;
    }
    // On the reservation tab, Edit11 takes the book number and Edit8 the user.
    void book(const QString &text) { scan(f->Edit11, text); }
    void user(const QString &text) { scan(f->Edit8, text); }
    // One column of a grid, row by row.
    static QString column(DataGrid *g, int col)
    {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, col).data().toString();
        return out.join(u' ');
    }
    // Every cell of a row joined by '|', and the rows joined by newlines.
    static QString rows(DataGrid *g)
    {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                cells << g->model()->index(r, c).data().toString();
            out << cells.join(u'|');
        }
        return out.join(u'\n');
    }
    QString queue() const { return column(f->DBGrid5, 1); }  // the reservers' user numbers in order
    // The status list as book number:user number, row by row.
    QString status() const
    {
        QStringList out;
        for (int r = 0; r < f->XDBGrid1->model()->rowCount(); ++r)
            out << f->XDBGrid1->model()->index(r, 0).data().toString() + u':'
                    + f->XDBGrid1->model()->index(r, 4).data().toString();
        return out.join(u' ');
    }
    static QString reservations()
    {
        return one(u"SELECT group_concat(Book_ID || '/' || yoyaku_No || ':' || Name_ID, ' ') FROM"
                   " (SELECT * FROM yoyaku ORDER BY Book_ID, yoyaku_No)"_s)
            .toString();
    }
    // Each book's yoyakuF as book:flag.
    static QString flags() { return one(u"SELECT group_concat(BOOK_ID || ':' || yoyakuF, ' ') FROM Book"_s).toString(); }
};

} // namespace

class TestCounterReserve : public QObject
{
    Q_OBJECT
private slots:
    // A scan is reduced to the copy number and shown in seven digits. For 10 digits the last 7 are
    // kept, so 9990000042 gives 0000042. For 13 digits the last 9 are kept, so 1234000000042 gives
    // 000000042, shown as 0000042.
    void bookStepShowsTheCopyAndItsQueue_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << u"42"_s << u"0000042"_s;
        QTest::newRow("leading zeros") << u"0000042"_s << u"0000042"_s;
        QTest::newRow("13 digits: last 9") << u"1234000000042"_s << u"0000042"_s;
        QTest::newRow("10 digits: last 7") << u"9990000042"_s << u"0000042"_s;
    }
    void bookStepShowsTheCopyAndItsQueue()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, field);
        Counter c;
        // The title's queue by time, whichever copy of it was reserved; another title's is apart.
        addReservation(43, 1, u"000002"_s, kIsbn, kAt.addSecs(60), u"でんわずみ"_s);
        addReservation(42, 1, u"000001"_s, kIsbn, kAt);
        addReservation(44, 1, u"000003"_s, u"978400000009"_s, kAt);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::ReservePage);
        QVERIFY(f.Edit11->hasFocus());
        c.book(scanned);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
        QCOMPARE(f.Edit11->text(), field);
        QCOMPARE(f.Edit15->text(), u"ハリーのぼうけん"_s);
        QVERIFY(f.Edit8->hasFocus());
        QCOMPARE(Counter::rows(f.DBGrid5), u"2025/05/01 09:00:00|000001|\n2025/05/01 09:01:00|000002|でんわずみ"_s);
        QCOMPARE(f.DBGrid5->footerText(), u"2"_s);
        QCOMPARE(f.DBEdit1->text(), QString()); // the memo of the first row
    }

    void unknownCopy()
    {
        Counter c;
        TFgyoumu1 &f = c.openTab(TFgyoumu1::ReservePage);
        c.book(u"42"_s);
        // A found copy moves the focus to the user field, so Edit11 is clicked again before the
        // second scan.
        CounterScreen::click(f.Edit11); // found, the focus went on to the user field
        c.book(u"99"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"該当図書がありません。"_s});
        QVERIFY(f.Edit11->text().isEmpty());
        QVERIFY(f.Edit15->text().isEmpty());
        // A copy that is not found closes the queue, and a user scanned afterwards reserves
        // nothing.
        QVERIFY(!f.yoyakuQry->isActive());
        CounterScreen::click(f.Edit8);
        c.user(u"000001"_s); // no copy: nothing to reserve
        QCOMPARE(Counter::reservations(), QString());
    }

    // Every form of scan must resolve to user 000002.
    void reservingAddsToTheEndOfTheQueue_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::newRow("pupil number") << u"10102"_s;
        QTest::newRow("user number") << u"000002"_s;
        QTest::newRow("13-digit card") << u"2000000000002"_s;
    }
    void reservingAddsToTheEndOfTheQueue()
    {
        QFETCH(QString, scanned);
        Counter c;
        // 43's reservation is number 1 and the new one on 42 is also number 1, so numbers count
        // per copy while the queue covers the title.
        addReservation(43, 1, u"000001"_s, kIsbn, kAt);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::ReservePage);
        c.book(u"42"_s);
        c.user(scanned);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"予約が完了しました。"_s});
        // The stored row takes its pupil number and name from the user, today as the reservation
        // date, the copy's ISBN, and a NULL memo, shown here as '-'.
        QCOMPARE(one(u"SELECT yoyaku_No || '|' || Name_ID || '|' || Seito_No || '|' || Name || '|' || yoyakubi || '|'"
                     " || yoyakuDTime || '|' || ISBN_ID || '|' || ifnull(Memo, '-') FROM yoyaku WHERE Book_ID = 42"_s)
                     .toString(),
                 u"1|000002|10102|いとう|2025-05-20|2025-05-20 10:00:00.000|978400000001|-"_s);
        // Every copy of the title is marked reserved; other titles are not.
        QCOMPARE(Counter::flags(), u"7:0 42:1 43:1 44:0"_s);
        QCOMPARE(c.queue(), u"000001 000002"_s);
        QCOMPARE(f.Edit10->text(), u"いとう"_s);
        // After reserving, the user field is cleared and the focus goes back to the book field
        // with the copy still in it, so the next user can be scanned.
        QVERIFY(f.Edit8->text().isEmpty());
        QVERIFY(f.Edit11->hasFocus());
        QCOMPARE(f.Edit11->text(), u"0000042"_s);
    }

    void numberingAndRepeatedReservations()
    {
        Counter c;
        // The existing number 2 makes the next reservations 3 and then 4: the new number follows
        // the highest one there, not the count of rows.
        addReservation(42, 2, u"000001"_s, kIsbn, kAt); // number 1 was deleted
        TFgyoumu1 &f = c.openTab(TFgyoumu1::ReservePage);
        c.book(u"42"_s);
        c.user(u"000002"_s);
        c.book(u"42"_s);
        c.user(u"000002"_s); // no test refuses a second reservation of the same user
        QCOMPARE(Counter::reservations(), u"42/2:000001 42/3:000002 42/4:000002"_s);
        QCOMPARE(c.queue(), u"000001 000002 000002"_s);
        QCOMPARE(f.DBGrid5->footerText(), u"3"_s);
    }

    void copyWithoutIsbnIsMarkedAlone()
    {
        Counter c;
        addBook(8, u"ISBNなし"_s);
        c.openTab(TFgyoumu1::ReservePage);
        c.book(u"7"_s);
        c.user(u"000001"_s);
        // A copy without an ISBN stores an empty string, and quote shows it as ''.
        QCOMPARE(one(u"SELECT quote(ISBN_ID) FROM yoyaku WHERE Book_ID = 7"_s).toString(), u"''"_s);
        // Only 7 is flagged. 8 also has no ISBN, but an empty ISBN does not make copies one title.
        QCOMPARE(Counter::flags(), u"7:1 8:0 42:0 43:0 44:0"_s);
    }

    void userNotReserved_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown user") << u"000009"_s << u"該当する生徒はいません。"_s;
        // Four digits or no digits at all are dropped without any message, and nothing is written.
        QTest::newRow("4 digits") << u"1234"_s << QString();
        QTest::newRow("no digits") << u"abc"_s << QString();
    }
    void userNotReserved()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, message);
        Counter c;
        addReservation(42, 1, u"000001"_s, kIsbn, kAt);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::ReservePage);
        c.book(u"42"_s);
        c.user(scanned);
        QCOMPARE(c.fx.dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(Counter::reservations(), u"42/1:000001"_s);
        QCOMPARE(c.queue(), u"000001"_s); // the queue is shown again
        QVERIFY(f.Edit8->text().isEmpty());
    }

    void failedReservationWritesNothing()
    {
        Counter c;
        // The trigger aborts the update of 43's flag, the second copy of the title. Neither the
        // reservation nor 42's flag may stay written; the user field keeps the scan and the queue
        // stays open.
        DM->FDConnectionMain.exec(u"CREATE TRIGGER refuse AFTER UPDATE OF yoyakuF ON Book WHEN NEW.BOOK_ID = 43"
                                  " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::ReservePage);
        c.book(u"42"_s);
        c.user(u"000002"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"正常に予約が出来ませんでした。"_s});
        QCOMPARE(Counter::reservations(), QString());
        QCOMPARE(Counter::flags(), u"7:0 42:0 43:0 44:0"_s);
        QCOMPARE(f.Edit8->text(), u"000002"_s);
        QVERIFY(f.yoyakuQry->isActive());
    }

    void memoOfTheReservationUnderTheCursor()
    {
        Counter c;
        addReservation(42, 1, u"000001"_s, kIsbn, kAt);
        addReservation(42, 2, u"000002"_s, kIsbn, kAt.addSecs(60), u"でんわずみ"_s);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::ReservePage);
        c.book(u"42"_s);
        // Moving the cursor to the second row shows that row's memo in DBEdit1.
        f.DBGrid5->setCurrentIndex(f.DBGrid5->model()->index(1, 0));
        QCOMPARE(f.DBEdit1->text(), u"でんわずみ"_s);
        f.DBEdit1->setText(u"あしたくる"_s); // as the input method gives it
        // Return saves the memo into the row under the cursor only.
        QTest::keyClick(f.DBEdit1, Qt::Key_Return);
        QCOMPARE(one(u"SELECT group_concat(yoyaku_No || ':' || ifnull(Memo, '-'), ' ') FROM yoyaku"_s).toString(),
                 u"1:- 2:あしたくる"_s);
        QCOMPARE(Counter::column(f.DBGrid5, 2), u" あしたくる"_s);
        QCOMPARE(f.yoyakuQry->recNo(), 1);

        // Enter in the queue keeps the memos as they are and shows the queue again.
        f.DBGrid5->setFocus();
        QTest::keyClick(f.DBGrid5, Qt::Key_Return);
        QCOMPARE(Counter::column(f.DBGrid5, 2), u" あしたくる"_s);
        QCOMPARE(c.fx.dialogs.texts(), QStringList());
    }

    void statusTabListsEveryReservation()
    {
        Counter c;
        addReservation(43, 1, u"000002"_s, kIsbn, kAt.addSecs(60));
        addReservation(42, 1, u"000003"_s, kIsbn, kAt.addSecs(120), u"でんわずみ"_s);
        addReservation(44, 1, u"000001"_s, u"978400000009"_s, kAt);
        // 43 is on loan (flag '1') with a due date. 44 has a loan row whose flag is empty, so its
        // on-loan and due-date cells stay empty, as 42's do.
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, henkyakuyotei) VALUES"
                                  " (43, '000001', '1', '2025-05-25'), (44, '000002', '', '2025-05-10')"_s);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::StatusPage);
        QCOMPARE(f.PageControl1->currentIndex(), int(TFgyoumu1::StatusPage));
        QAbstractItemModel *m = f.XDBGrid1->model();
        QStringList heads;
        for (int col = 0; col < m->columnCount(); ++col)
            heads << m->headerData(col, Qt::Horizontal).toString();
        QCOMPARE(heads, (QStringList{u"図書番号"_s, u"書名"_s, u"貸出中"_s, u"返却予定日"_s, u"利用者番号"_s, u"予約者"_s,
                                     u"予約日時"_s, u"メモ"_s}));
        // At first the two copies of the shared title come together, earlier reservation first,
        // and then the other title.
        QCOMPARE(Counter::rows(f.XDBGrid1),
                 u"0000043|ハリーのぼうけん|1|2025/05/25|000002|いとう|2025/05/01 09:01:00|\n"
                 "0000042|ハリーのぼうけん|||000003|うえだ|2025/05/01 09:02:00|でんわずみ\n"
                 "0000044|べつのほん|||000001|あおき|2025/05/01 09:00:00|"_s);
        QCOMPARE(f.XDBGrid1->footerText(), u"3"_s);
        // No search choice is checked at first, and both search fields are hidden.
        QVERIFY(!f.findChild<QRadioButton *>(u"RadioGroup3_0"_s)->isChecked());
        QVERIFY(f.Edit12->isHidden());
        QVERIFY(f.Edit14->isHidden());

        // The third choice orders by pupil number, then by time: 000001, 000002, 000003.
        QTest::mouseClick(f.findChild<QRadioButton *>(u"RadioGroup3_2"_s), Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(c.status(), u"0000044:000001 0000043:000002 0000042:000003"_s); // by pupil number, then time

        // The filter row narrows the list; the reservation tab shows its queues whole.
        GridFilterRow *filter = f.filterRow;
        // Typed 150 ms a key apart so that it is taken as typing and not as a scan; QTRY waits
        // until the text has arrived before the filter is applied.
        QTest::keyClicks(filter->entry(u"Book_ID"_s), u"43"_s, Qt::NoModifier, 150); // typed by hand
        QTRY_COMPARE(filter->entry(u"Book_ID"_s)->text(), u"43"_s);
        filter->apply();
        QCOMPARE(c.status(), u"0000043:000002"_s);
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReservePage);
        c.book(u"42"_s);
        // The filter does not reach the reservation tab: 42's queue still shows both reservations
        // of the title.
        QCOMPARE(c.queue(), u"000002 000003"_s);
    }

    void statusSearch_data()
    {
        // Choice 0 searches by user in Edit12, and choice 1 by copy in Edit14.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("message");
        QTest::newRow("pupil number") << 0 << u"10102"_s << u"0000043:000002 0000044:000002"_s << QString();
        QTest::newRow("user number") << 0 << u"000002"_s << u"0000043:000002 0000044:000002"_s << QString();
        // An unknown user gets a message and leaves the whole list shown.
        QTest::newRow("unknown user") << 0 << u"000009"_s
                                      << u"0000042:000001 0000043:000002 1123456:000003 0000044:000002"_s
                                      << u"該当者はいません"_s;
        // A copy search lists every reservation of its title, so 42 also brings up 43.
        QTest::newRow("copy") << 1 << u"42"_s << u"0000043:000002 0000042:000001"_s << QString();
        // 123451234567: the 6th to 11th digits are 123456, and with a leading 1 that gives
        // 1123456.
        QTest::newRow("copy, 12 digits: 1 + 6th to 11th") << 1 << u"123451234567"_s << u"1123456:000003"_s << QString();
        QTest::newRow("copy, 13 digits: last 7") << 1 << u"1234560000043"_s << u"0000043:000002 0000042:000001"_s
                                                 << QString();
        QTest::newRow("copy without reservation") << 1 << u"7"_s << QString() << u"この図書は予約者がいません"_s;
    }
    void statusSearch()
    {
        QFETCH(int, choice);
        QFETCH(QString, typed);
        QFETCH(QString, listed);
        QFETCH(QString, message);
        Counter c;
        addBook(1123456, u"じゅうにけた"_s);
        addReservation(42, 1, u"000001"_s, kIsbn, kAt.addSecs(60));
        addReservation(43, 1, u"000002"_s, kIsbn, kAt);
        // This copy's reservation has no ISBN, so it is listed on its own.
        addReservation(1123456, 1, u"000003"_s, QString(), kAt);
        addReservation(44, 1, u"000002"_s, u"978400000009"_s, kAt.addSecs(120));
        TFgyoumu1 &f = c.openTab(TFgyoumu1::StatusPage);
        auto *button = f.findChild<QRadioButton *>(u"RadioGroup3_"_s + QString::number(choice));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        QLineEdit *field = choice == 0 ? f.Edit12 : f.Edit14;
        QVERIFY(field->isVisible());
        QVERIFY((choice == 0 ? f.Edit14 : f.Edit12)->isHidden());
        QVERIFY(field->hasFocus());
        CounterScreen::scan(field, typed);
        QCOMPARE(c.fx.dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(c.status(), listed);
        // The search field is cleared after each search, whatever it found.
        QVERIFY(field->text().isEmpty());
    }

    void deleteTheReservationUnderTheCursor_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("flags");
        // The last reservation of the title frees every copy of it; one left keeps them marked.
        QTest::newRow("one of two of the title") << 0 << true << u"43/1:000002 44/1:000001"_s << u"7:0 42:1 43:1 44:1"_s;
        QTest::newRow("No") << 0 << false << u"42/1:000001 42/2:000001 43/1:000002 44/1:000001"_s
                            << u"7:0 42:1 43:1 44:1"_s;
        QTest::newRow("the last of its title") << 2 << true << u"42/1:000001 42/2:000001 43/1:000002"_s
                                               << u"7:0 42:1 43:1 44:0"_s;
    }
    void deleteTheReservationUnderTheCursor()
    {
        QFETCH(int, row);
        QFETCH(bool, yes);
        QFETCH(QString, left);
        QFETCH(QString, flags);
        Counter c;
        addReservation(42, 1, u"000001"_s, kIsbn, kAt);
        addReservation(42, 2, u"000001"_s, kIsbn, kAt.addSecs(30)); // the same user twice: both go
        addReservation(43, 1, u"000002"_s, kIsbn, kAt.addSecs(60));
        addReservation(44, 1, u"000001"_s, u"978400000009"_s, kAt.addSecs(90));
        // The flags are set by hand, so that the test sees them cleared only by the delete.
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID IN (42, 43, 44)"_s);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::StatusPage);
        QTest::mouseClick(f.findChild<QRadioButton *>(u"RadioGroup3_2"_s), Qt::LeftButton, {}, QPoint(6, 6));
        f.XDBGrid1->setCurrentIndex(f.XDBGrid1->model()->index(row, 0));
        // The answer is set before the click, because the confirmation comes up inside it.
        c.fx.dialogs.answerConfirm(yes);
        QTest::mouseClick(f.Button5, Qt::LeftButton);
        QCOMPARE(c.fx.dialogs.texts(), QStringList{u"ポインタ行の貸出予約を解消してもいいですか。"_s});
        QCOMPARE(Counter::reservations(), left);
        QCOMPARE(Counter::flags(), flags);
        // After the delete the list is read again, so its row count equals the number of
        // reservations left, one per ':'.
        QCOMPARE(f.XDBGrid1->model()->rowCount(), int(left.count(u':'))); // the list is read again
    }

    void deleteWhenTheCopyIsGone()
    {
        Counter c;
        addReservation(42, 1, u"000001"_s, kIsbn, kAt);
        TFgyoumu1 &f = c.openTab(TFgyoumu1::StatusPage);
        // The copy is removed after the list has loaded, so the list still offers it; the delete
        // then reports the missing book and keeps the reservation.
        DM->FDConnectionMain.exec(u"DELETE FROM Book WHERE BOOK_ID = 42"_s);
        c.fx.dialogs.answerConfirm(true);
        QTest::mouseClick(f.Button5, Qt::LeftButton);
        QCOMPARE(c.fx.dialogs.lastText(), u"図書データが見つかりません。"_s);
        QCOMPARE(Counter::reservations(), u"42/1:000001"_s);
    }

    void printAndExportTheList()
    {
        Counter c;
        DM->SetHeadValue(u"meisyou"_s, u"さくら小学校"_s);
        addReservation(42, 1, u"000003"_s, kIsbn, kAt, u"でんわずみ"_s);
        addReservation(44, 1, u"000001"_s, u"978400000009"_s, kAt.addSecs(60));
        TFgyoumu1 &f = c.openTab(TFgyoumu1::StatusPage);
        const QString pdf = c.previewedPdf([&f] { QTest::mouseClick(f.Button11, Qt::LeftButton); });
        QVERIFY2(!pdf.isEmpty(), "no preview");
        const QString text = pdfText(pdf);
        for (const QString &s : {u"予約者一覧表"_s, u"さくら小学校"_s, u"図書番号"_s, u"書籍"_s, u"氏名"_s,
                                 u"0000042ハリーのぼうけんうえだ"_s, u"でんわずみ"_s, u"0000044べつのほんあおき"_s})
            QVERIFY2(printed(text, s), qPrintable(s + u"\n"_s + text));
        // うえだ's row, reserved first, is printed before あおき's.
        QVERIFY(printedAt(text, u"うえだ"_s) < printedAt(text, u"あおき"_s));

        // ShellRecorder captures the documents handed to the shell. The export must open exactly
        // one .xlsx, which is then removed.
        ShellRecorder shell;
        c.fx.dialogs.answerConfirm(true);
        QTest::mouseClick(f.Button10, Qt::LeftButton);
        const QStringList opened = shell.targets(Shell::Kind::OpenDocument);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.at(0).endsWith(u".xlsx"_s));
        QFile::remove(opened.at(0));
    }
};

LBX_TEST(TestCounterReserve);
#include "TestCounterReserve.moc"
