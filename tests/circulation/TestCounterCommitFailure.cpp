// The counter while another PC reads the shared file across its commit: a return or lend either
// writes whole or not at all, the librarian is told which, and the next one goes through.
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "ReadingPc.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kReturned = u"返却が正常に出来ました。"_s;
const QString kLendFailed = u"貸出処理が正常に出来なかったので、もう一度実行してください。"_s;
const QString kReturnFailed = u"返却処理が正常に出来ませんでした。もう一度実行してください。"_s;

// The lendings as another PC sees them: copy, borrower, open mark and return date; then each
// borrower's count and each copy's lent flag.
QString seenElsewhere(const QString &file)
{
    return otherPcReads(file, u"SELECT (SELECT ifnull(group_concat(v, ' '), '') FROM (SELECT BOOK_ID || ':' || NAME_ID"
                              " || ':' || ifnull(kashiFlg, '') || ':' || ifnull(henkyakubi, '-') AS v FROM kashibo"
                              " ORDER BY AutoID)) || ' | ' || (SELECT group_concat(v, ' ') FROM (SELECT NAME_ID || ':'"
                              " || ifnull(mihenkyakuSU, '-') AS v FROM Name ORDER BY NAME_ID)) || ' | ' ||"
                              " (SELECT group_concat(v, ' ') FROM (SELECT BOOK_ID || ':' || kashidashiF AS v FROM Book"
                              " ORDER BY BOOK_ID))"_s);
}

// Another counter PC lending in a process of its own.
QString otherPcLends(const QString &dataDir, const QString &user, const QString &book)
{
    QProcess p;
    p.start(QStringLiteral(LBX_COUNTER_PC), {u"lend"_s, dataDir, user, book});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return u"did not finish"_s;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Counter : TwoUsersCounter
{
    Counter() : TwoUsersCounter(kToday) {}
};

} // namespace

class TestCounterCommitFailure : public QObject
{
    Q_OBJECT
private slots:
    void returnWhileAnotherPcReads_data()
    {
        QTest::addColumn<int>("holdMs"); // 0: past every try of the return
        QTest::addColumn<bool>("returned");
        QTest::newRow("reading ends after 2 s") << 2000 << true;
        QTest::newRow("reading outlasts the tries") << 0 << false;
    }
    void returnWhileAnotherPcReads()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, returned);
        Counter c;
        const QString file = c.fx.mainPath();
        DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashiFlg)"
                                  " VALUES (42, '000001', '10101', '2025-05-10', '2025-05-24', '1')"_s);
        DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = 1 WHERE NAME_ID = '000001'"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET kashidashiF = 1 WHERE BOOK_ID = 42"_s);
        TFgyoumu1 &f = c.open();
        f.setConfirmReturn(true);
        f.PageControl1->setCurrentIndex(TFgyoumu1::ReturnPage);
        {
            ReadingPc reader(file, u"kashibo"_s, holdMs);
            QVERIFY(reader.reading());
            c.back(u"42"_s);
        }
        if (returned) {
            QCOMPARE(c.fx.dialogs.texts(), QStringList());
            QCOMPARE(c.confirmations, QStringList{kReturned});
            QCOMPARE(seenElsewhere(file), u"42:000001::2025-05-20 | 000001:0 000002:0 | 7:0 42:0"_s);
        } else {
            QCOMPARE(c.fx.dialogs.texts(), QStringList{kReturnFailed});
            QCOMPARE(c.confirmations, QStringList());
            QCOMPARE(seenElsewhere(file), u"42:000001:1:- | 000001:1 000002:0 | 7:0 42:1"_s);
            // Tried again once the other PC is done, it goes through.
            c.back(u"42"_s);
            QCOMPARE(c.confirmations, QStringList{kReturned});
            QCOMPARE(seenElsewhere(file), u"42:000001::2025-05-20 | 000001:0 000002:0 | 7:0 42:0"_s);
        }

        // The next lend is written and another PC sees it.
        c.back(u"LENDING"_s);
        f.setConfirmLending(false);
        c.user(u"000002"_s);
        c.book(u"7"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(seenElsewhere(file),
                 u"42:000001::2025-05-20 7:000002:1:- | 000001:0 000002:1 | 7:1 42:0"_s);
        QCOMPARE(otherPcLends(c.fx.dataDir, u"000001"_s, u"7"_s), u"lent 0 refused 1"_s);
        QCOMPARE(c.fx.dialogs.texts(), returned ? QStringList() : QStringList{kReturnFailed});
    }

    void lendWhileAnotherPcReads_data()
    {
        QTest::addColumn<int>("holdMs"); // 0: past the lend's wait
        QTest::addColumn<bool>("lent");
        QTest::newRow("reading ends after 2 s") << 2000 << true;
        QTest::newRow("reading outlasts the wait") << 0 << false;
    }
    void lendWhileAnotherPcReads()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, lent);
        Counter c;
        addBook(9, u"きゅう"_s);
        const QString file = c.fx.mainPath();
        TFgyoumu1 &f = c.open();
        f.setConfirmLending(false);
        c.user(u"000001"_s);
        c.book(u"42"_s);
        c.book(u"7"_s);
        const QString lentBoth = u"7:000001:1:- 42:000001:1:- | 000001:2 000002:0 | 7:1 9:0 42:1"_s;
        {
            ReadingPc reader(file, u"kashibo"_s, holdMs);
            QVERIFY(reader.reading());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            if (!lent) {
                QCOMPARE(c.fx.dialogs.texts(), QStringList{kLendFailed});
                // Nothing written, and the file is free for the other PCs while the reader reads on.
                QCOMPARE(seenElsewhere(file), u" | 000001:0 000002:0 | 7:0 9:0 42:0"_s);
                QCOMPARE(otherPcReads(file, u"SELECT ifnull(A1, '') FROM Reg WHERE ID = 1"_s), QString());
                QCOMPARE(f.Edit3->text(), u"000001"_s);
                QCOMPARE(c.listed(), u"7 42"_s);
            }
        }
        if (!lent) {
            // Repeated once the other PC is done, the lend goes through.
            QCOMPARE(QApplication::focusWidget(), f.Edit4);
            QTest::keyClick(f.Edit4, Qt::Key_F1);
        }
        QCOMPARE(seenElsewhere(file), lentBoth);
        QCOMPARE(c.fx.dialogs.texts(), lent ? QStringList() : QStringList{kLendFailed});
        QCOMPARE(otherPcLends(c.fx.dataDir, u"000002"_s, u"42"_s), u"lent 0 refused 1"_s);

        // The next lend as well.
        c.user(u"000002"_s);
        c.book(u"9"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(seenElsewhere(file),
                 u"7:000001:1:- 42:000001:1:- 9:000002:1:- | 000001:2 000002:1 | 7:1 9:1 42:1"_s);
        QCOMPARE(c.fx.dialogs.texts(), lent ? QStringList() : QStringList{kLendFailed});
    }
};

LBX_TEST(TestCounterCommitFailure);
#include "TestCounterCommitFailure.moc"
