#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
QString g_programFile;
}

QString Paths::exeFileName(const QString &stem)
{
#ifdef Q_OS_WIN
    return stem + u".exe"_s;
#else
    return stem;
#endif
}

QString Paths::programFile()
{
    return g_programFile.isEmpty() ? QCoreApplication::applicationFilePath() : g_programFile;
}

void Paths::setProgramFile(const QString &path) { g_programFile = path; }

QString Paths::separator() { return QString(QDir::separator()); }

QString Paths::withSeparator(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(u'/') || f.endsWith(QDir::separator())))
        f.chop(1);
    if (f == separator())
        return f;
    return f + separator();
}

QString Paths::defaultDataFolder() { return withSeparator(QDir::homePath() + u"/Kodex"_s); }

QString Paths::defaultBackupFolder() { return QDir::homePath() + u"/KodexBackup"_s; }

QString Paths::oldEditionFolder() { return QDir::homePath() + u"/Book"_s; }

QString Paths::downloadFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + u"/LBX5N"_s;
    QDir().mkpath(dir);
    return withSeparator(dir);
}
