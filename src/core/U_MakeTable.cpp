#include "core/U_MakeTable.h"

#include "core/U_DM.h"
#include "platform/Clock.h"

using namespace Qt::StringLiterals;

QString TMakeTable::MakeHeadQry()
{
    return u"CREATE TABLE IF NOT EXISTS chk (f1 INTEGER PRIMARY KEY, f2 INTEGER, F3 INTEGER, f4 INTEGER, f5 INTEGER);"
           "CREATE TABLE IF NOT EXISTS wk (syomei VARChar(100), cyosya VARChar(100), publisher Char(100),"
           " URL VARChar(100), ISBN VARChar(100));"
           "CREATE TABLE IF NOT EXISTS \"Head\" (\"meisyou\" VARChar(100), \"daihyou\" VARChar(20),"
           " \"PostNo\" VARChar(15), \"jyusyo\" VARChar(100), \"tel\" VARChar(15), \"PM1\" INTEGER,"
           " \"PM2\" INTEGER, \"PM3\" INTEGER, \"PM4\" INTEGER, \"PM5\" INTEGER, \"nendo\" INTEGER,"
           " \"PathName1\" VARChar(100), \"PathName2\" VARChar(100), \"date1\" DateTime, \"date2\" DateTime,"
           " \"kashisuu\" INTEGER, \"seito_No1\" VARChar(5), \"seito_No2\" VARChar(5), \"UserName\" VARChar(100),"
           " \"UserPW\" VARChar(100), \"HostName\" VARChar(100), \"portNo\" INTEGER, \"DataBaseName\" VARChar(100),"
           " \"PM8\" INTEGER, \"PM9\" INTEGER, \"PM10\" INTEGER, \"PathName3\" VARChar(100),"
           " \"PathName4\" VARChar(100));"
           "CREATE TABLE IF NOT EXISTS \"Regist\" (\"ID\" INTEGER PRIMARY KEY,"
           " \"S1\" VARCHAR(50), \"S2\" VARCHAR(50), \"S3\" VARCHAR(50), \"S4\" VARCHAR(50), \"S5\" VARCHAR(50),"
           " \"S6\" VARCHAR(50), \"S7\" VARCHAR(50), \"S8\" VARCHAR(50), \"S9\" VARCHAR(50), \"S10\" VARCHAR(50),"
           " \"P1\" INTEGER, \"P2\" INTEGER, \"P3\" INTEGER, \"P4\" INTEGER, \"P5\" INTEGER,"
           " \"P6\" INTEGER, \"P7\" INTEGER, \"P8\" INTEGER, \"P9\" INTEGER, \"P10\" INTEGER,"
           " \"F1\" FLOAT, \"F2\" FLOAT, \"F3\" FLOAT, \"F4\" FLOAT, \"F5\" FLOAT,"
           " \"F6\" FLOAT, \"F7\" FLOAT, \"F8\" FLOAT, \"F9\" FLOAT, \"F10\" FLOAT,"
           " \"D1\" DateTime, \"D2\" DateTime, \"D3\" DateTime, \"D4\" DateTime, \"D5\" DateTime,"
           " \"D6\" DateTime, \"D7\" DateTime, \"D8\" DateTime, \"D9\" DateTime, \"D10\" DateTime,"
           " \"image\" TEXT, \"strtxt\" TEXT);"_s;
}

void TMakeTable::MakeHead()
{
    Db::Connection &hm = DM->FDConnectionHM;
    hm.runScript(MakeHeadQry());

    // Defaults go only into a row created here: the librarian's own settings survive every start.
    DM->Head->close();
    DM->Head->open();
    if (DM->Head->isEmpty()) {
        const QDate today = Clock::today();
        DM->Head->append();
        DM->Head->setValue(u"PM1"_s, 5);
        DM->Head->setValue(u"PM5"_s, 8063);
        DM->Head->setValue(u"nendo"_s, today.month() <= 3 ? today.year() - 1 : today.year());
        DM->Head->setValue(u"date1"_s, today.startOfDay());
        DM->Head->setValue(u"date2"_s, today.startOfDay());
        DM->Head->setValue(u"kashisuu"_s, 5);
        DM->Head->post();
    }
    DM->Head->close();

    if (hm.columnType(u"Head"_s, u"HostName"_s).compare(u"VARChar(20)"_s, Qt::CaseInsensitive) == 0) {
        Db::Transaction tr(hm);
        hm.exec(u"ALTER TABLE Head RENAME TO Head_old;"_s);
        hm.runScript(MakeHeadQry());
        hm.exec(u"INSERT INTO Head SELECT * FROM Head_old;"_s);
        tr.commit();
    }

    DM->RegistTB->close();
    if (!hm.columnExists(u"Regist"_s, u"image"_s))
        hm.runScript(u"Alter Table regist Add image TEXT;Alter Table regist Add Strtxt TEXT"_s);
}

void TMakeTable::MakeTBL()
{
    // The main schema is built in its own step; until then only the connection is opened.
    DM->FDConnectionMain.open();
}
