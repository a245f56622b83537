/*
 * Builds a throwaway program, data and home folder under a temporary directory for one test,
 * points HOME and the working directory at them, and creates the data module and the form objects
 * that the code under test reaches through global pointers. The destructor deletes those objects
 * in reverse order of creation and puts back the program file, the clock, the working directory
 * and HOME. openDatabases relies on the folders and the data module made by the constructor, so it
 * can only run after it.
 */
#include "Fixture.h"

#include "catalogue/U_FBook_chkOut.h"
#include "catalogue/U_SetRenge0.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_SetRenge1.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "core/U_ListData.h"
#include "core/U_MakeTable.h"
#include "core/U_PW.h"
#include "core/U_SetPathName.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

Fixture::Fixture(bool withHead)
{
    QDir root(m_root.path());
    root.mkpath(u"prog"_s);
    root.mkpath(u"data"_s);
    root.mkpath(u"home"_s);
    progDir = root.filePath(u"prog"_s) + u'/';
    dataDir = root.filePath(u"data"_s) + u'/';
    homeDir = root.filePath(u"home"_s);

    m_oldHome = qgetenv("HOME");
    // HOME is pointed at the temporary home and the XDG variables are unset, so Qt's standard
    // locations on Unix derive from this folder and not from the real user's.
    qputenv("HOME", homeDir.toUtf8());
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");

    // With withHead false, or when the copy fails, there is no HM.db3 in the program folder.
    if (withHead)
        QFile::copy(QStringLiteral(LBX_SHIPPED_DIR) + u"/HM.db3"_s, hmPath());
    // An empty file at the executable's path, so that the program file given to
    // Paths::setProgramFile exists on disk.
    QFile exe(progDir + Paths::exeFileName(u"LBX5N"_s));
    exe.open(QIODevice::WriteOnly);
    exe.close();
    Paths::setProgramFile(progDir + Paths::exeFileName(u"LBX5N"_s));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(progDir);
    // The clock is set with an empty value here and again in the destructor, so a clock setting
    // made by one test does not reach the next.
    Clock::set({});

    DM = new TDM;
    PW = new TPW;
    SetRenge0 = new TSetRenge0;
    SetRenge1 = new TSetRenge1;
    Name_Search = new TName_Search;
    FBook_chkOut = new TFBook_chkOut;
    kakunin = new Tkakunin;
    Fgyoumu1_W2 = new TFgyoumu1_W2;
    ListData = new TListData;
    SetPathName = new TSetPathName;
    // The globals are reset so that values left by an earlier test cannot leak in; DataFolder
    // stays empty until openDatabases sets it.
    ProgFolder = progDir;
    DataFolder.clear();
    SchoolName.clear();
    RengeFrom.clear();
    RengeTo.clear();
    NDLItemText.clear();
    NDLAnswer.clear();
    MarcUserID.clear();
    MarcPassword.clear();
    Nendo = 0;
    UserNoMode = 0;
}

Fixture::~Fixture()
{
    delete SetPathName;
    delete ListData;
    delete Fgyoumu1_W2;
    delete kakunin;
    delete FBook_chkOut;
    delete Name_Search;
    delete SetRenge1;
    delete SetRenge0;
    delete PW;
    delete DM;
    Paths::setProgramFile({});
    Clock::set({});
    // Restored last, after the objects that may use the working directory and HOME are gone.
    QDir::setCurrent(m_oldCwd);
    qputenv("HOME", m_oldHome);
}

void Fixture::openDatabases()
{
    ProgFolder = progDir;
    DataFolder = dataDir;
    UserNoMode = 5;
    // Both connections must point at their files before MakeHead and MakeTBL build the tables in
    // them.
    DM->FDConnectionHM.setDatabase(hmPath());
    DM->FDConnectionMain.setDatabase(mainPath());
    TMakeTable mt;
    mt.MakeHead();
    mt.MakeTBL();
}

QString Fixture::testData(const QString &name) { return QStringLiteral(LBX_TEST_DATA) + u'/' + name; }

void Fixture::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // On failure QVERIFY2 marks the test failed and returns from this function, so nothing is
    // written.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}
