// The counter's user-name search that cannot read the users: another PC's lock is answered in the
// counter's words, a damaged record by what is wrong with the file.
#include "CirculationRows.h"
#include "DamagedRecord.h"
#include "Fixture.h"
#include "TestRunner.h"

#include "circulation/U_Name_Search.h"
#include "core/U_DM.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

class TestNameSearch : public QObject
{
    Q_OBJECT
private slots:
    void searchThatCannotReadSaysWhy_data()
    {
        QTest::addColumn<bool>("damaged"); // else another PC holds the file
        QTest::addColumn<QString>("said");
        QTest::newRow("a damaged user record")
            << true
            << u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
               "\n\n詳細: database disk image is malformed"_s;
        QTest::newRow("another PC holds the file")
            << false << u"現在、他の場所で貸出処理をしていますので、お待ちください。"_s;
    }
    void searchThatCannotReadSaysWhy()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, said);
        Fixture fx;
        fx.openDatabases();
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s);
        addUser(u"000002"_s, u"10102"_s, u"あおやま"_s);
        addUser(u"000003"_s, u"10103"_s, u"いとう"_s);
        sqlite3 *otherPc = nullptr;
        const auto release = qScopeGuard([&] {
            if (otherPc) {
                sqlite3_exec(otherPc, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(otherPc);
            }
        });
        if (damaged) {
            const qint64 rowid = one(u"SELECT rowid FROM Name WHERE NAME_ID = '000002'"_s).toLongLong();
            DM->FDConnectionMain.close();
            QString why;
            QVERIFY2(damageRecord(fx.mainPath(), u"Name"_s, rowid, &why), qPrintable(why));
        } else {
            QCOMPARE(sqlite3_open(fx.mainPath().toUtf8().constData(), &otherPc), SQLITE_OK);
            QCOMPARE(sqlite3_exec(otherPc, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }

        TName_Search search;
        search.show();
        search.Edit1->setText(u"あお"_s); // a part of the name, as the input method gives it
        QTest::keyClick(search.Edit1, Qt::Key_Return); // waits out the busy time-out on a held file

        QCOMPARE(fx.dialogs.messages(), QStringList{said});
        QCOMPARE(search.currentNameId(), QString());
    }
};

LBX_TEST(TestNameSearch);
#include "TestNameSearch.moc"
