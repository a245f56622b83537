// The lists that join a record with its copy and its user, over a file with one damaged page of
// the lending records, the copies or the users: each lists every row it can read, in its order,
// marks the rows it cannot read, and says so once.
#include "CounterScreen.h"
#include "DamagedRecord.h"
#include "TestRunner.h"

#include "circulation/U_Fyoyaku.h"
#include "circulation/U_kashibo.h"
#include "circulation/U_mihen2.h"

#include <QSet>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 6, 2);
const QString kDamaged = u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                         "\n\n詳細: database disk image is malformed"_s;
constexpr int kUsers = 301;
constexpr int kBooks = 900;
constexpr int kReturned = 2100; // finished records; then one open loan of every copy
constexpr int kReserved = 23;   // every copy whose number it divides is reserved, and only lent now
const QString kReservedIsbn = u"4000000000"_s; // the reserved copies are one title
QString userId(int n) { return u"%1"_s.arg(100000 + n); }
QDate lentOn(int record) { return QDate(2015, 1, 1).addDays(record); } // one day for each record

// Users, copies and lending records made so that each table has many pages, and each record is
// known by its lending date. The open loans are written amid the finished ones, so that the middle
// pages hold some of each; the reserved copies have one record, their open loan.
void seed()
{
    Db::Connection &c = DM->FDConnectionMain;
    Db::Transaction tx(c);
    for (int u = 1; u <= kUsers; ++u)
        c.exec(u"INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU, Adress, Tel) VALUES (?, ?, ?, 0, ?, ?)"_s,
               {userId(u), u"%1"_s.arg(20000 + (u * 37) % 1000, 5, 10, QChar(u'0')), u"利用者 %1"_s.arg(u),
                u"東京都千代田区一番町%1"_s.arg(u), u"03-0000-%1"_s.arg(u, 4, 10, QChar(u'0'))});
    for (int b = 1; b <= kBooks; ++b)
        c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, seikyu, ISBN, kashidashiF, yoyakuF, kintaiF, heikaF, tenkenF, haikiF)"
               " VALUES (?, ?, ?, ?, 1, ?, 0, 0, 0, 0)"_s,
               {b, u"本%1 どうぶつのくらしとしぜんのふしぎ"_s.arg(b), u"480/%1"_s.arg(b % 97),
                b % kReserved == 0 ? QVariant(kReservedIsbn) : QVariant(), b % kReserved == 0 ? 1 : 0});
    int record = 0;
    const auto returned = [&](int i) {
        int book = 1 + i % kBooks;
        if (book % kReserved == 0)
            ++book;
        c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, henkyakubi, kashiFlg)"
               " VALUES (?, ?, '', ?, ?, ?, '')"_s,
               {book, userId(1 + i % kUsers), lentOn(record), lentOn(record).addDays(14), lentOn(record).addDays(7)});
        ++record;
    };
    for (int i = 0; i < kReturned / 2; ++i)
        returned(i);
    for (int b = 1; b <= kBooks; ++b) {
        c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashiFlg)"
               " VALUES (?, ?, '', ?, ?, '1')"_s,
               {b, userId(1 + (b * 7) % kUsers), lentOn(record), lentOn(record).addDays(14)});
        ++record;
    }
    for (int i = kReturned / 2; i < kReturned; ++i)
        returned(i);
    int no = 0;
    for (int b = kReserved; b <= kBooks; b += kReserved) {
        ++no;
        addReservation(b, 1, userId(1 + (b * 3) % kUsers), QString(), QDateTime(kToday.addDays(-no % 9), QTime(9, no % 60)));
    }
    tx.commit();
}

enum class List { LendingRecords, OnLoan, ReservationStatus, ReservationForm };

// The rows a list shows: the columns that tell its rows apart, "?" for a row it cannot read.
QStringList shown(DataGrid *g, const QStringList &fields)
{
    QAbstractItemModel *m = g->model();
    for (int r = 0; r < m->rowCount(); ++r)
        m->index(r, 0).data(); // read through once: a read that steps over damage may list rows anew
    QCoreApplication::processEvents();
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (const QString &f : fields)
            cells << m->index(r, g->dataModel()->columnOf(f)).data().toString();
        if (cells.contains(DataSetModel::unreadableText())) {
            if (cells.count(DataSetModel::unreadableText()) != cells.size())
                qWarning("a row partly read: %s", qPrintable(cells.join(u'|')));
            rows << u"?"_s;
        } else {
            rows << cells.join(u'|');
        }
    }
    return rows;
}

struct Opened
{
    std::unique_ptr<QDialog> form;
    DataGrid *grid = nullptr;
    QStringList fields;
};

Opened open(CounterScreen &c, List list)
{
    Opened o;
    switch (list) {
    case List::LendingRecords: {
        auto *f = new Tkashibo;
        o.form.reset(f);
        o.grid = f->DBGrid1;
        o.fields = {u"BOOK_ID"_s, u"NAME_ID"_s, u"NAME"_s, u"kashidashibi"_s};
        f->show();
        break;
    }
    case List::OnLoan: {
        auto *f = new Tmihen2;
        o.form.reset(f);
        o.grid = f->DBGrid1;
        o.fields = {u"NAME_ID"_s, u"NAME"_s, u"BOOK_ID"_s, u"syomei2"_s, u"kashidashibi"_s};
        f->show();
        break;
    }
    case List::ReservationStatus: {
        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(TFgyoumu1::StatusPage);
        o.grid = f.XDBGrid1;
        o.fields = {u"Book_ID"_s, u"Name_ID"_s, u"syomei2"_s, u"henkyakuyotei"_s};
        break;
    }
    case List::ReservationForm: { // the title's reservations, as the book search opens them
        auto *f = new TFyoyaku;
        o.form.reset(f);
        o.grid = f->DBGrid1;
        o.fields = {u"yoyakuDTime"_s, u"Name_ID"_s, u"Name"_s}; // what it shows
        f->Edit2->setText(QString::number(kReserved));
        f->Edit7->setText(kReservedIsbn);
        f->show();
        break;
    }
    }
    return o;
}

} // namespace

class TestJoinedListsDamaged : public QObject
{
    Q_OBJECT
private slots:
    // A zeroed page of each table under each list. A row is lost when its own record or a row it
    // joins stood on the page; the records on a damaged page of the lending records are all
    // listed as unreadable, as their indexes name them, since whether the list takes them cannot
    // be read. A list that joins nothing of the damaged table reads as usual.
    void zeroedPageUnderAJoinedList_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("table");
        const std::pair<List, const char *> lists[] = {{List::LendingRecords, "貸出簿ファイル"},
                                                      {List::OnLoan, "貸出中図書一覧"},
                                                      {List::ReservationStatus, "予約状況"},
                                                      {List::ReservationForm, "貸出予約"}};
        for (const auto &[list, name] : lists)
            for (const QString table : {u"kashibo"_s, u"Book"_s, u"Name"_s})
                QTest::newRow(qPrintable(QString::fromUtf8(name) + u": "_s + table)) << int(list) << table;
    }
    void zeroedPageUnderAJoinedList()
    {
        QFETCH(int, list);
        QFETCH(QString, table);
        CounterScreen c(kToday);
        seed();

        // The list as it reads over the sound file.
        QStringList before;
        {
            Opened o = open(c, List(list));
            before = shown(o.grid, o.fields);
            c.close();
        }
        QVERIFY(!before.isEmpty());
        QVERIFY(c.fx.dialogs.texts().isEmpty());

        QList<qint64> lost;
        QString why;
        // What the rows on the page are known by in the lists: a record by its lending date, a
        // copy by its number, a user by theirs.
        QSet<QString> lostKeys;
        QSet<QString> lostLoansOfCopies; // the copies whose open loan is on the page
        DM->FDConnectionMain.close();
        QVERIFY2(damageLeafPage(c.fx.mainPath(), table, PageDamage::Zeroed, &lost, &why), qPrintable(why));
        QVERIFY2(lost.size() > 5 && lost.size() < 200, qPrintable(QString::number(lost.size())));
        // Rows are numbered as they were seeded.
        for (qint64 rowid : std::as_const(lost)) {
            if (table == u"kashibo"_s) {
                const int record = int(rowid) - 1;
                lostKeys << lentOn(record).toString(u"yyyy/MM/dd"_s);
                if (record >= kReturned / 2 && record < kReturned / 2 + kBooks)
                    lostLoansOfCopies << u"%1"_s.arg(record - kReturned / 2 + 1, 7, 10, QChar(u'0'));
            } else if (table == u"Book"_s) {
                lostKeys << QString::number(rowid);
            } else {
                lostKeys << userId(int(rowid));
            }
        }

        // What each list should show: the rows of before, those lost taken out, in the same order;
        // then the rows it cannot read.
        const auto isLost = [&](const QString &row) {
            const QStringList cells = row.split(u'|');
            switch (List(list)) {
            case List::LendingRecords:
                return table == u"kashibo"_s ? lostKeys.contains(cells.at(3))
                    : table == u"Book"_s     ? lostKeys.contains(cells.at(0))
                                             : lostKeys.contains(cells.at(1));
            case List::OnLoan:
                return table == u"kashibo"_s ? lostKeys.contains(cells.at(4))
                    : table == u"Book"_s     ? lostKeys.contains(cells.at(2))
                                             : lostKeys.contains(cells.at(0));
            case List::ReservationStatus:
            case List::ReservationForm: {
                // The form shows no copy: the minute of a reservation's time is its number.
                const int copy = List(list) == List::ReservationStatus
                    ? cells.at(0).toInt()
                    : QDateTime::fromString(cells.at(0), u"yyyy/MM/dd HH:mm:ss"_s).time().minute() * kReserved;
                return table == u"kashibo"_s ? lostLoansOfCopies.contains(u"%1"_s.arg(copy, 7, 10, QChar(u'0')))
                    : table == u"Book"_s     ? lostKeys.contains(QString::number(copy))
                                             : false;
            }
            }
            return false;
        };
        QStringList expected;
        int unreadable = 0;
        for (const QString &row : std::as_const(before)) {
            if (isLost(row))
                ++unreadable;
            else
                expected << row;
        }
        if (table == u"kashibo"_s && (List(list) == List::LendingRecords || List(list) == List::OnLoan))
            unreadable = int(lost.size()); // every record of the page is listed
        for (int i = 0; i < unreadable; ++i)
            expected << u"?"_s;
        QVERIFY2(unreadable > 0 || table == u"Name"_s, "the damaged page holds rows the list joins");

        Opened o = open(c, List(list));
        const QStringList after = shown(o.grid, o.fields);
        QCOMPARE(after.size(), expected.size());
        QCOMPARE(after, expected);
        QTest::qWait(50);
        const QStringList told = unreadable > 0 ? QStringList{u"一覧の一部の行を読み込めませんでした。\n"_s + kDamaged}
                                                : QStringList();
        QCOMPARE(c.fx.dialogs.texts(), told);
        if (o.form)
            o.form->reject();
        c.close();
        QCOMPARE(c.fx.dialogs.texts(), told);
    }
};

LBX_TEST(TestJoinedListsDamaged);
#include "TestJoinedListsDamaged.moc"
