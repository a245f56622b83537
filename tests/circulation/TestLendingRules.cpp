// The counter's tests of a scanned copy: loan limit, new-book embargo and the copy's flags.
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A fixed "today" keeps the embargo and refusal rows independent of the date the tests run; both
// pass it where the code takes the current date.
const QDate kToday(2025, 5, 20);
}

class TestLendingRules : public QObject
{
    Q_OBJECT
private slots:
    // Every row is checked against a limit of 5. Reaching the limit already refuses: 4 passes, but
    // 5 and 7 refuse. The control barcodes ACTION and CANCEL pass at the limit, and only in upper
    // case, so "action" is refused like a book. A group loan is not refused even with 9 out.
    void loanLimit_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("onLoan");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<bool>("refused");
        QTest::newRow("below the limit") << false << 4 << u"42"_s << false;
        QTest::newRow("at the limit") << false << 5 << u"42"_s << true;
        QTest::newRow("above the limit") << false << 7 << u"42"_s << true;
        QTest::newRow("ACTION passes") << false << 5 << u"ACTION"_s << false;
        QTest::newRow("CANCEL passes") << false << 5 << u"CANCEL"_s << false;
        QTest::newRow("lower case is no control barcode") << false << 5 << u"action"_s << true;
        QTest::newRow("団体貸出 has no limit") << true << 9 << u"42"_s << false;
    }
    void loanLimit()
    {
        QFETCH(bool, group);
        QFETCH(int, onLoan);
        QFETCH(QString, scanned);
        QFETCH(bool, refused);
        // The third argument is the loan limit, fixed here at 5, so each row's onLoan is read
        // against it.
        QCOMPARE(LoanLimitReached(group, onLoan, 5, scanned), refused);
    }

    // A copy counts as new while fewer than `days` days have passed since its registration time.
    // The full date-time is compared, not only the date. With 7 days, 7 days ago at midnight is no
    // longer new, but 7 days ago at 09:00 still is. With 0 days, today at midnight is not new and
    // tomorrow is. A null registration date never counts as new.
    void embargo_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QDateTime>("registered");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("7 days, registered 6 days ago") << 7 << kToday.addDays(-6).startOfDay() << true;
        QTest::newRow("7 days, registered 7 days ago") << 7 << kToday.addDays(-7).startOfDay() << false;
        QTest::newRow("7 days, 7 days ago with a time of day") << 7 << QDateTime(kToday.addDays(-7), QTime(9, 0)) << true;
        QTest::newRow("0 days, registered today") << 0 << kToday.startOfDay() << false;
        QTest::newRow("0 days, registered tomorrow") << 0 << kToday.addDays(1).startOfDay() << true;
        QTest::newRow("no registration date") << 30 << QDateTime() << false;
    }
    void embargo()
    {
        QFETCH(int, days);
        QFETCH(QDateTime, registered);
        QFETCH(bool, isNew);
        QCOMPARE(WithinEmbargo(days, kToday, registered), isNew);
    }

    // Letters in "flags" set the three copy flags. Where several reasons apply, the row expects
    // the first in this order: new book, then not for loan, then discarded, then on loan. "Already
    // listed" shows only when no flag or embargo applies. An empty message means the copy may be
    // lent.
    void refusal_data()
    {
        QTest::addColumn<QDate>("registered");
        QTest::addColumn<QString>("flags"); // k kintaiF, h haikiF, l kashidashiF
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("message");
        // 2020 is far outside the 7-day embargo, so only the flags and "listed" decide these rows.
        const QDate old(2020, 4, 1);
        QTest::newRow("lendable") << old << QString() << false << QString();
        QTest::newRow("new book first") << kToday << u"khl"_s << true << u"この本は新刊図書ですので、まだ貸出が出来ません。"_s;
        QTest::newRow("not for loan") << old << u"khl"_s << true << u"この本は「貸出禁止図書」です。"_s;
        QTest::newRow("discarded") << old << u"hl"_s << true << u"この本は「廃棄図書」です。"_s;
        QTest::newRow("on loan") << old << u"l"_s << true << u"この本は現在、貸出中です。"_s;
        QTest::newRow("already listed") << old << QString() << true << u"既に選択しています。"_s;
    }
    void refusal()
    {
        QFETCH(QDate, registered);
        QFETCH(QString, flags);
        QFETCH(bool, listed);
        QFETCH(QString, message);
        CounterBook b;
        b.id = 42;
        // Registered at the start of kToday, so with 7 days the copy is 0 days old and inside the
        // embargo.
        b.tourokubi = registered.startOfDay();
        b.kintaiF = flags.contains(u'k');
        b.haikiF = flags.contains(u'h');
        b.kashidashiF = flags.contains(u'l');
        // The 7 is the embargo length in days.
        QCOMPARE(LendRefusal(b, 7, kToday, listed), message);
    }

    // With ISBNLength 12, a 13-character ISBN is cut to its first 12 characters (9784000000019
    // becomes 978400000001). With 13 it is kept. A 12-character value, other lengths and an empty
    // string pass unchanged.
    void isbnAsCompared_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("compared");
        QTest::newRow("13 cut to 12") << 12 << u"9784000000019"_s << u"978400000001"_s;
        QTest::newRow("13 kept") << 13 << u"9784000000019"_s << u"9784000000019"_s;
        QTest::newRow("12 kept") << 12 << u"978400000001"_s << u"978400000001"_s;
        QTest::newRow("other kept") << 12 << u"4000000019"_s << u"4000000019"_s;
        QTest::newRow("empty") << 12 << QString() << QString();
    }
    void isbnAsCompared()
    {
        QFETCH(int, length);
        QFETCH(QString, stored);
        QFETCH(QString, compared);
        // ISBNLength is a global read by CounterIsbn and is not restored, so every row sets it
        // before the call.
        ISBNLength = length;
        QCOMPARE(CounterIsbn(stored), compared);
    }
};

LBX_TEST(TestLendingRules);
#include "TestLendingRules.moc"
