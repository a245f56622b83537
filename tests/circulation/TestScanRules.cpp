// What the circulation fields make of scanned user and book numbers.
#include "TestRunner.h"

#include "circulation/ScanRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestScanRules : public QObject
{
    Q_OBJECT
private slots:
    // The rows show that every non-digit is dropped, a 13-digit card number keeps its last 6
    // digits, 12 digits or fewer pass through unchanged, and a scan with no digits yields an empty
    // string.
    void userNumber_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("number");
        QTest::newRow("user number") << u"000123"_s << u"000123"_s;
        QTest::newRow("pupil number") << u"10203"_s << u"10203"_s;
        QTest::newRow("13-digit card: last 6") << u"2000000000123"_s << u"000123"_s;
        QTest::newRow("other characters dropped") << u"U-000123 "_s << u"000123"_s;
        QTest::newRow("12 digits kept") << u"200000000012"_s << u"200000000012"_s;
        QTest::newRow("no digits") << u"RETURN"_s << QString();
    }
    void userNumber()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, number);
        QCOMPARE(UserScanNumber(scanned), number);
    }

    // The kept part depends on how many digits remain after other characters are dropped. Up to 9
    // digits pass unchanged; 10, 11, 14 and 15 keep the last 7; 13 keep the last 9. For 12 digits,
    // "123451234567" gives "1123456": a 1 followed by digits 6 to 11, "123456".
    void counterBookNumber_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("number");
        QTest::newRow("9 digits or fewer unchanged") << u"0000042"_s << u"0000042"_s;
        QTest::newRow("9 digits") << u"123456789"_s << u"123456789"_s;
        QTest::newRow("10 digits: last 7") << u"9990000042"_s << u"0000042"_s;
        QTest::newRow("11 digits: last 7") << u"99990000042"_s << u"0000042"_s;
        QTest::newRow("12 digits: 1 + 6th to 11th") << u"123451234567"_s << u"1123456"_s;
        QTest::newRow("13 digits: last 9") << u"1234000000042"_s << u"000000042"_s;
        QTest::newRow("14 digits: last 7") << u"12345670000042"_s << u"0000042"_s;
        QTest::newRow("15 digits: last 7") << u"123456780000042"_s << u"0000042"_s;
        QTest::newRow("letters dropped") << u"B0000042*"_s << u"0000042"_s;
        QTest::newRow("control barcode") << u"ACTION"_s << QString();
    }
    void counterBookNumber()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, number);
        // A control barcode such as ACTION has no digits, so it must give an empty number rather
        // than a book number.
        QCOMPARE(CounterBookNumber(scanned), number);
    }
};

LBX_TEST(TestScanRules);
#include "TestScanRules.moc"
