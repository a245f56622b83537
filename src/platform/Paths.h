#pragma once
// Where the program and its files live on this platform.
#include <QString>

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

} // namespace Paths
