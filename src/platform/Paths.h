#pragma once
// Where the program and its files live on this platform.
#include <QString>
#include <QStringList>
#include <optional>

namespace Paths {

// The program file's name as the platform spells it ("LBX5N" here, "LBX5N.exe" on Windows).
QString exeFileName(const QString &stem);
// The running program's full path; a test may put another in its place.
QString programFile();
void setProgramFile(const QString &path);

QString separator();
// The folder with exactly one trailing separator.
QString withSeparator(const QString &folder);

// The Windows defaults of the original program, mapped under the user's home folder.
QString defaultDataFolder();   // "C:\Kodex\"
QString defaultBackupFolder(); // "C:\KodexBackup"
QString oldEditionFolder();    // "C:\Book"

// A per-user writable folder for the answers of web look-ups; created on demand.
QString downloadFolder();

// A mounted file system as the system's mount table lists it.
struct Mount
{
    QString device;
    QString point;
    QString type;
    QStringList options;
};
// The mount table's text: /proc/self/mounts, unless a test has put a table of its own in place
// (an empty text gives the system's back).
QString mountTable();
void setMountTable(const QString &text);
// The mount an absolute path lies on: the longest mount point of the table that holds it, the
// last listed of equal ones (a later mount covers an earlier). Reads nothing but the table.
std::optional<Mount> mountOf(const QString &table, const QString &path);
// A network mount whose byte-range locks stay on this PC, so that SQLite on another PC cannot see
// them: CIFS/SMB mounted with "nobrl", NFS with "nolock" (or locks kept local).
bool dropsLocks(const Mount &mount);

} // namespace Paths
