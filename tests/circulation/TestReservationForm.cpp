// The book search's reservation form: reserving a copy for a user, and cancelling reservations.
#include "CirculationRows.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "circulation/U_Fyoyaku.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

// The milliseconds reach the stored reservation time, as in "10:30:15.250".
const QDateTime kNow(QDate(2025, 5, 20), QTime(10, 30, 15, 250));

struct Form
{
    Fixture fx;
    std::unique_ptr<TFyoyaku> f;
    Form()
    {
        Clock::set(kNow);
        fx.openDatabases();
        // The ISBNs these tests give to books are 12 characters long.
        ISBNLength = 12;
        // Each user has a six-digit user number, a pupil number and a name; reservations can find
        // a user by either number.
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s);
    }
    // Closes the form and the reservation dataset before the fixture goes.
    ~Form() { close(); }
    // Opened as the book search opens it: the copy's fields set and the reservation table
    // restricted to the copy.
    TFyoyaku &open(qint64 bookId)
    {
        // Only one form is open at a time, and YOYAKU is reopened with the new copy's filter.
        close();
        f = std::make_unique<TFyoyaku>();
        f->Edit2->setText(QString::number(bookId));
        f->Edit3->setText(one(u"SELECT syomei2 FROM Book WHERE BOOK_ID = ?"_s, {bookId}).toString());
        f->Edit7->setText(one(u"SELECT ISBN FROM Book WHERE BOOK_ID = ?"_s, {bookId}).toString());
        // The filter must be set before the dataset opens for the grid to list this copy's queue.
        DM->YOYAKU->setFilter(u"Book_ID="_s + QString::number(bookId));
        DM->YOYAKU->open();
        f->show();
        return *f;
    }
    void close()
    {
        if (!f)
            return;
        // The form is accepted and destroyed before YOYAKU closes.
        f->accept();
        f.reset();
        DM->YOYAKU->close();
    }
    void reserve(const QString &typed)
    {
        f->Edit1->setText(typed);
        // Return in the user edit is what starts the reservation.
        QTest::keyClick(f->Edit1, Qt::Key_Return);
    }
    // Every book as "id:yoyakuF", space-separated, e.g. "5:1 6:0".
    QString flags() { return one(u"SELECT group_concat(BOOK_ID || ':' || yoyakuF, ' ') FROM Book"_s).toString(); }
    QString queue()
    {
        QStringList out;
        // Column 1 of the grid holds the user number, so the queue reads e.g. "000001 000002".
        for (int r = 0; r < f->DBGrid1->model()->rowCount(); ++r)
            out << f->DBGrid1->model()->index(r, 1).data().toString();
        return out.join(u' ');
    }
};

} // namespace

class TestReservationForm : public QObject
{
    Q_OBJECT
private slots:
    void copyWithoutIsbnIsReservedAlone()
    {
        Form t;
        addBook(5, u"ひとつだけ"_s);
        addBook(6, u"べつのほん"_s);
        TFyoyaku &f = t.open(5);
        QVERIFY(!f.Panel1->isVisible());
        t.reserve(u"000001"_s);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"予約が完了しました。"_s});
        QVERIFY(f.Panel1->isVisible());
        QCOMPARE(f.Edit5->text(), u"000001"_s);
        QCOMPARE(f.Edit4->text(), u"あおき"_s);
        QVERIFY(f.Edit1->text().isEmpty());
        // Without an ISBN the copy is reserved under the key 9999999999999, with the pupil number,
        // the name, the date and the full time.
        QCOMPARE(one(u"SELECT Book_ID || '|' || yoyaku_No || '|' || Name_ID || '|' || Seito_No || '|' || Name || '|'"
                     " || yoyakubi || '|' || yoyakuDTime || '|' || ISBN_ID FROM yoyaku"_s)
                     .toString(),
                 u"5|1|000001|10101|あおき|2025-05-20|2025-05-20 10:30:15.250|9999999999999"_s);
        // Only copy 5 is marked; copy 6 keeps 0.
        QCOMPARE(t.flags(), u"5:1 6:0"_s);
        QCOMPARE(t.queue(), u"000001"_s);
    }

    void userNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reserved");
        QTest::addColumn<QStringList>("messages");
        const QStringList done{u"予約が完了しました。"_s};
        const QStringList nobody{u"該当する生徒はいません。"_s};
        QTest::newRow("user number") << u"000002"_s << u"000002"_s << done;
        QTest::newRow("pupil number") << u"10102"_s << u"000002"_s << done;
        // The 13-digit card and "U-000002" both resolve to user 000002.
        QTest::newRow("13-digit card") << u"2000000000002"_s << u"000002"_s << done;
        QTest::newRow("letters dropped") << u"U-000002"_s << u"000002"_s << done;
        QTest::newRow("unknown user") << u"000009"_s << QString() << nobody;
        // Four or seven digits match neither kind of number and give no message at all.
        QTest::newRow("4 digits: nothing") << u"1234"_s << QString() << QStringList();
        QTest::newRow("7 digits: nothing") << u"0000002"_s << QString() << QStringList();
    }
    void userNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reserved);
        QFETCH(QStringList, messages);
        Form t;
        addBook(1, u"ほん"_s, u"978400000001"_s);
        t.open(1);
        t.reserve(typed);
        QCOMPARE(t.fx.dialogs.texts(), messages);
        QCOMPARE(one(u"SELECT group_concat(Name_ID) FROM yoyaku"_s).toString(), reserved);
        QCOMPARE(t.flags(), reserved.isEmpty() ? u"1:0"_s : u"1:1"_s);
    }

    void sharedIsbnMarksEveryCopyUntilItsLastCancel()
    {
        Form t;
        const QString isbn = u"978400000001"_s;
        addBook(1, u"おなじほん"_s, isbn);
        addBook(2, u"おなじほん"_s, isbn);
        addBook(3, u"おなじほん"_s, isbn);
        addBook(4, u"ちがうほん"_s, u"978400000002"_s);
        TFyoyaku &f = t.open(1);
        t.reserve(u"000001"_s);
        // Each reservation is made a minute later than the one before, and the queue lists them in
        // that order.
        Clock::set(kNow.addSecs(60));
        t.reserve(u"10102"_s);
        // All three copies sharing the ISBN are marked; copy 4, with another ISBN, is not.
        QCOMPARE(t.flags(), u"1:1 2:1 3:1 4:0"_s);
        QCOMPARE(one(u"SELECT group_concat(yoyaku_No || Name_ID, ' ') FROM yoyaku"_s).toString(),
                 u"1000001 2000002"_s);
        QCOMPARE(t.queue(), u"000001 000002"_s);

        // The same user again for the same copy is refused; another copy of the title is not.
        t.reserve(u"000001"_s);
        QCOMPARE(t.fx.dialogs.lastText(), u"既に予約しています。"_s);
        QCOMPARE(one(u"SELECT count(*) FROM yoyaku"_s).toInt(), 2);
        TFyoyaku &g = t.open(2);
        QCOMPARE(t.queue(), u"000001 000002"_s); // the title's queue, whichever copy it was made on
        Clock::set(kNow.addSecs(120));
        t.reserve(u"000001"_s);
        QCOMPARE(t.fx.dialogs.lastText(), u"予約が完了しました。"_s);
        QCOMPARE(one(u"SELECT group_concat(Book_ID || ':' || yoyaku_No, ' ') FROM yoyaku WHERE Name_ID='000001'"_s)
                     .toString(),
                 u"1:1 2:1"_s);
        QCOMPARE(t.queue(), u"000001 000002 000001"_s);

        // Each cancel decides from what remains at that moment.
        g.DBGrid1->setCurrentIndex(g.DBGrid1->model()->index(2, 0));
        // Declining the confirmation leaves all three rows.
        t.fx.dialogs.answerConfirm(false);
        g.Button1->click();
        QCOMPARE(one(u"SELECT count(*) FROM yoyaku"_s).toInt(), 3);
        QCOMPARE(t.fx.dialogs.lastText(), u"ポインタ行の貸出予約を解消してもいいですか"_s);
        g.DBGrid1->setCurrentIndex(g.DBGrid1->model()->index(2, 0));
        t.fx.dialogs.answerConfirm(true);
        g.Button1->click();
        QCOMPARE(t.queue(), u"000001 000002"_s);
        QCOMPARE(t.flags(), u"1:1 2:0 3:1 4:0"_s); // copy 2 has no reservation of its own left

        TFyoyaku &h = t.open(1);
        // Cancelling from copy 1 leaves 000002's reservation, so the flags stay as they were.
        t.fx.dialogs.answerConfirm(true);
        h.Button1->click();
        QCOMPARE(t.queue(), u"000002"_s);
        QCOMPARE(t.flags(), u"1:1 2:0 3:1 4:0"_s);
        t.fx.dialogs.answerConfirm(true);
        h.Button1->click();
        QCOMPARE(t.queue(), QString());
        QCOMPARE(t.flags(), u"1:0 2:0 3:0 4:0"_s);
    }

    void failedReservationWritesNothing()
    {
        Form t;
        addBook(1, u"ほん"_s, u"978400000001"_s);
        addBook(2, u"ほん"_s, u"978400000001"_s);
        // The trigger makes every insert into yoyaku fail.
        DM->FDConnectionMain.exec(u"CREATE TRIGGER refuse BEFORE INSERT ON yoyaku BEGIN SELECT RAISE(ABORT, 'no'); END"_s);
        t.open(1);
        t.reserve(u"000001"_s);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"正常に予約が出来ませんでした。"_s});
        QCOMPARE(t.flags(), u"1:0 2:0"_s);
        QCOMPARE(one(u"SELECT count(*) FROM yoyaku"_s).toInt(), 0);
        // After the failure the dataset is back in browse mode, not left editing.
        QCOMPARE(DM->YOYAKU->state(), DataSet::Browse);
    }

    void listShowsTimeNumberAndName()
    {
        Form t;
        addBook(1, u"ほん"_s);
        // A reservation with no ISBN, made a day earlier.
        addReservation(1, 1, u"000002"_s, TFyoyaku::kNoIsbn, kNow.addDays(-1));
        TFyoyaku &f = t.open(1);
        QAbstractItemModel *m = f.DBGrid1->model();
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), u"予約日時"_s);
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), u"名　　前"_s);
        // The time shows to the second, without milliseconds.
        QCOMPARE(m->index(0, 0).data().toString(), u"2025/05/19 10:30:15"_s);
        QCOMPARE(m->index(0, 1).data().toString(), u"000002"_s);
        QCOMPARE(m->index(0, 2).data().toString(), u"いとう"_s);
        // Edit5 is shown in Panel1; Edit6 is hidden.
        QVERIFY(f.Edit5->isVisibleTo(f.Panel1));
        QVERIFY(!f.Edit6->isVisibleTo(f.Panel1));
    }
};

LBX_TEST(TestReservationForm);
#include "TestReservationForm.moc"
