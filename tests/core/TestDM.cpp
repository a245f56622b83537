// ISBN check digits and the calculated fields of the data module.
#include "Fixture.h"
#include "TestRunner.h"

#include "core/U_DM.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Tests the static ISBN-13 helper, the calculated fields on the BOOK and NAME datasets, and that
// each Regist ID gets only one row.
class TestDM : public QObject
{
    Q_OBJECT
private slots:
    // The check digit uses the ISBN-13 weights 1 and 3 in turn: for 978410109205 the weighted sum
    // is 82, so the check digit is 10 − 2 = 8.
    void calcIsbn13_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The X check of the ISBN-10 is dropped, and 978 goes in front of its nine digits.
        QTest::newRow("ISBN-10 with hyphens and X") << u"4-10-109205-X"_s << u"9784101092058"_s;
        QTest::newRow("13 digits with hyphens") << u"978-4-10-109205-8"_s << u"9784101092058"_s;
        QTest::newRow("first 12 digits") << u"978410109205"_s << u"9784101092058"_s;
        QTest::newRow("9 digits") << u"410109205"_s << u"9784101092058"_s;
        QTest::newRow("wrong check digit replaced") << u"9784101092051"_s << u"9784101092058"_s;
        // The sum is 50, and 50 mod 10 = 0, so the check digit must wrap to 0 and not become 10.
        QTest::newRow("check digit 0, never 10") << u"978400000000"_s << u"9784000000000"_s;
        QTest::newRow("blanks and controls trimmed") << u" \t9784101092058\r\n"_s << u"9784101092058"_s;
        // Text too short to hold an ISBN comes back as it was, blanks included, unlike the trimmed
        // row above.
        QTest::newRow("short text returned as passed") << u" 123-45 "_s << u" 123-45 "_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void calcIsbn13()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(TDM::CalcISBN13(in), out);
    }

    void calcIsbn13RefusesLetters()
    {
        // A letter among the digits throws here, while the calculated field below counts it as 0.
        QVERIFY_THROWS_EXCEPTION(Db::Error, TDM::CalcISBN13(u"97841010920A"_s));
    }

    void calculatedFields_data()
    {
        QTest::addColumn<QVariant>("isbn");
        QTest::addColumn<QString>("isbn2");
        // Here isbn2 is filled only for 12-character ISBNs; 13 or 11 characters, or null, leave it
        // empty.
        QTest::newRow("12 digits") << QVariant(u"978410109205"_s) << u"9784101092058"_s;
        QTest::newRow("13 digits") << QVariant(u"9784101092058"_s) << QString();
        QTest::newRow("11 digits") << QVariant(u"97841010920"_s) << QString();
        QTest::newRow("null") << QVariant() << QString();
        // With A counted as 0 the weighted sum is 67, so the check digit is 3.
        QTest::newRow("non-digit counts as 0") << QVariant(u"97841010920A"_s) << u"97841010920A3"_s;
    }
    void calculatedFields()
    {
        QFETCH(QVariant, isbn);
        QFETCH(QString, isbn2);
        Fixture fx;
        fx.openDatabases();
        DM->FDConnectionMain.runScript(
            u"CREATE TABLE IF NOT EXISTS Book (BOOK_ID INTEGER Not null PRIMARY KEY, ISBN VARChar(15));"
            "CREATE TABLE IF NOT EXISTS Name (NAME_ID VARChar(6) Not null PRIMARY KEY, seito_No VARChar(6));"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, ISBN) VALUES (1, ?)"_s, {isbn});
        DM->FDConnectionMain.exec(u"INSERT INTO Name (NAME_ID) VALUES ('000123')"_s);
        DataSet book(&DM->FDConnectionMain, u"Book"_s);
        QVector<FieldDef> defs;
        // Only calculated fields and key columns are kept, so opening asks for no column the
        // two-column table lacks.
        for (const FieldDef &d : DM->BOOK->fieldDefs())
            if (d.calculated || d.name == u"BOOK_ID"_s || d.name == u"ISBN"_s)
                defs << d;
        DM->BOOK->setFieldDefs(defs);
        DM->BOOK->open();
        QCOMPARE(DM->BOOK->fieldByName(u"isbn2"_s).asString(), isbn2);
        QCOMPARE(DM->BOOK->fieldByName(u"Phaiki"_s).asString(), QString());
        QVector<FieldDef> names;
        for (const FieldDef &d : DM->NAME->fieldDefs())
            if (d.calculated || d.name == u"NAME_ID"_s)
                names << d;
        DM->NAME->setFieldDefs(names);
        DM->NAME->open();
        // With seito_No null, the field named 利用者番号 gives the NAME_ID with its leading zeros kept.
        QCOMPARE(DM->NAME->fieldByName(u"利用者番号"_s).asString(), u"000123"_s);
    }

    void registRowsAreMadeOnce()
    {
        Fixture fx;
        fx.openDatabases();
        DM->OpenRegist(31);
        DM->RegistTB->edit();
        DM->RegistTB->setValue(u"S1"_s, u"前回"_s);
        DM->RegistTB->post();
        // Closing makes the second OpenRegist look the row up again; it must find the posted S1
        // and not insert a second row for ID 31.
        DM->RegistTB->close();
        DM->OpenRegist(31);
        QCOMPARE(DM->RegistTB->value(u"S1"_s).toString(), u"前回"_s);
        QCOMPARE(DM->FDConnectionHM.scalar(u"SELECT count(*) FROM Regist WHERE ID = 31"_s).toInt(), 1);
    }
};

LBX_TEST(TestDM);
#include "TestDM.moc"
