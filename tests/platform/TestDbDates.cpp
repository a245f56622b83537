// Date-time texts as SQLite keeps them, and the other forms older files hold.
#include "TestRunner.h"

#include "platform/Db.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDbDates : public QObject
{
    Q_OBJECT
private slots:
    // Rows cover the forms accepted (dashes, slashes, a T, missing zeros, minutes or milliseconds)
    // and the texts that give a null QDateTime.
    void parseDateTime_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("expected");
        const QDate d(2024, 4, 1);
        QTest::newRow("date") << u"2024-04-01"_s << QDateTime(d, QTime(0, 0));
        QTest::newRow("slashes") << u"2024/04/01"_s << QDateTime(d, QTime(0, 0));
        QTest::newRow("time") << u"2024-04-01 10:20:30"_s << QDateTime(d, QTime(10, 20, 30));
        QTest::newRow("milliseconds") << u"2024-04-01 10:20:30.123"_s << QDateTime(d, QTime(10, 20, 30, 123));
        QTest::newRow("T between") << u"2024-04-01T10:20:30"_s << QDateTime(d, QTime(10, 20, 30));
        QTest::newRow("no leading zeros") << u"2024/4/1"_s << QDateTime(d, QTime(0, 0));
        QTest::newRow("minutes only") << u"2024-04-01 10:20"_s << QDateTime(d, QTime(10, 20));
        // An hour of 25 is not a valid time, yet the date part still parses and is kept at
        // midnight.
        QTest::newRow("hour out of range keeps the date") << u"2024-04-01 25:00:00"_s << QDateTime(d, QTime(0, 0));
        // February 30 does not exist, so the whole value is null, not moved to a nearby day.
        QTest::newRow("no such day") << u"2024-02-30"_s << QDateTime();
        QTest::newRow("letters") << u"abcd-01-01"_s << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }

    // The result must equal the expected value exactly, null included.
    void parseDateTime()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, expected);
        QCOMPARE(Db::parseDateTime(stored), expected);
    }
};

LBX_TEST(TestDbDates);
#include "TestDbDates.moc"
