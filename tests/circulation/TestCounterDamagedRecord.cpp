// A counter look-up that meets a damaged record says that the file is damaged: it does not take
// the failed read for "no such row" (not on loan, no such user, not registered), nor a damaged
// record past the first of a list for the list's end.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "DamagedRecord.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"

#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kDamaged = u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"_s;

} // namespace

class TestCounterDamagedRecord : public QObject
{
    Q_OBJECT
private slots:
    void lookUpOfADamagedRecord_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row"); // the damaged row, as a condition on the table
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("scans"); // into the fields the counter makes ready
        QTest::addColumn<QString>("before");    // what the counter says first: what it could not do
        QTest::addColumn<QList<int>>("lent");   // the copies lent afterwards
        QTest::newRow("return: the lending record")
            << u"kashibo"_s << u"BOOK_ID = 100"_s << int(TFgyoumu1::ReturnPage) << QStringList{u"100"_s}
            << QString() << QList<int>{100, 101, 103};
        QTest::newRow("return: the copy's reservations, after the return")
            << u"yoyaku"_s << u"Book_ID = 100"_s << int(TFgyoumu1::ReturnPage) << QStringList{u"100"_s}
            << u"予約者の一覧を表示出来ませんでした。\n"_s << QList<int>{101, 103};
        QTest::newRow("lending: the user")
            << u"Name"_s << u"NAME_ID = '000001'"_s << int(TFgyoumu1::LendPage) << QStringList{u"000001"_s}
            << QString() << QList<int>{100, 101, 103};
        QTest::newRow("lending: the copy")
            << u"Book"_s << u"BOOK_ID = 102"_s << int(TFgyoumu1::LendPage)
            << QStringList{u"000002"_s, u"102"_s} << QString() << QList<int>{100, 101, 103};
        // The user's loans are read one after another: the first reads as usual, the second not.
        QTest::newRow("lending: the user's second loan")
            << u"kashibo"_s << u"BOOK_ID = 101"_s << int(TFgyoumu1::LendPage) << QStringList{u"000001"_s}
            << QString() << QList<int>{100, 101, 103};
        QTest::newRow("return: the borrower's other loans, past the first")
            << u"kashibo"_s << u"BOOK_ID = 103"_s << int(TFgyoumu1::ReturnPage) << QStringList{u"101"_s}
            << u"未返図書の一覧を表示出来ませんでした。\n"_s << QList<int>{100, 103};
    }
    void lookUpOfADamagedRecord()
    {
        QFETCH(QString, table);
        QFETCH(QString, row);
        QFETCH(int, page);
        QFETCH(QStringList, scans);
        QFETCH(QString, before);
        QFETCH(QList<int>, lent);
        CounterScreen c(kToday);
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 3);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s, 0);
        for (int id : {100, 101, 102, 103})
            addBook(id, u"本%1"_s.arg(id));
        for (int id : {100, 101, 103})
            addLoan(id, u"000001"_s, kToday.addDays(-14), kToday);
        addReservation(100, 1, u"000002"_s, QString(), QDateTime(kToday.addDays(-3), QTime(9, 0)));
        const qint64 rowid = one(u"SELECT rowid FROM "_s + table + u" WHERE "_s + row).toLongLong();
        QVERIFY(rowid > 0);
        DM->FDConnectionMain.close();
        QString why;
        QVERIFY2(damageRecord(c.fx.mainPath(), table, rowid, &why), qPrintable(why));

        TFgyoumu1 &f = c.open();
        f.PageControl1->setCurrentIndex(page);
        for (const QString &s : std::as_const(scans)) {
            QTest::keyClicks(QApplication::focusWidget(), s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }

        const QStringList said = c.fx.dialogs.messages();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.constFirst().startsWith(before), qPrintable(said.constFirst()));
        QCOMPARE(said.constFirst().mid(before.size()).section(u'\n', 0, 0), kDamaged);
        QVERIFY2(said.constFirst().contains(u"詳細: "_s), qPrintable(said.constFirst()));
        QCOMPARE(c.listed(), QString());
        c.close();
        // Nothing was written but what the scan did before the failed read: the copies lent are
        // lent still, and nothing else is. Rows are read by their keys, past the damaged one.
        for (int id : {100, 101, 103})
            QCOMPARE(one(u"SELECT kashidashiF FROM Book WHERE BOOK_ID = ?"_s, {id}).toInt() == 1, lent.contains(id));
        QCOMPARE(one(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = 102"_s).toInt(), 0);
    }
};

LBX_TEST(TestCounterDamagedRecord);
#include "TestCounterDamagedRecord.moc"
