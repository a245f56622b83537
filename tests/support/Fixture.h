#pragma once
// A fresh program folder (with the build's HM.db3 and a program file), data folder and home
// folder for one test, the data module pointed at them, and scripted dialogs.
#include "ScriptedDialogs.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TDM;

class Fixture
{
public:
    // withHead: copy the shipped HM.db3 into the program folder.
    explicit Fixture(bool withHead = true);
    ~Fixture();

    QString root() const { return m_root.path(); }
    QString progDir;  // ends with a separator
    QString dataDir;  // ends with a separator
    QString homeDir;
    ScriptedDialogs dialogs;

    // Runs the start-up's database steps without the main window: the local database with
    // MakeHead, the main database in dataDir with MakeTBL. Sets DataFolder and ProgFolder.
    void openDatabases();

    QString hmPath() const { return progDir + QStringLiteral("HM.db3"); }
    QString mainPath() const { return dataDir + QStringLiteral("LbxNData.db3"); }

    static QString testData(const QString &name);
    // Writes a file whole, replacing what was there.
    static void writeFile(const QString &path, const QByteArray &bytes);

private:
    QTemporaryDir m_root;
    QString m_oldCwd;
    QByteArray m_oldHome;
};
