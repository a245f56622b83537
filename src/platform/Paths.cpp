/*
 * Says where the program's files live and which mounted file system a path lies on. The program
 * path and the mount table are kept in file-scope strings; when one is set non-empty, it takes the
 * place of the real application path or /proc/self/mounts. mountOf parses the table line by line,
 * unescapes its fields and keeps the longest mount point that holds the path. dropsLocks then
 * judges that mount by its type and options.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
QString g_programFile;
QString g_mountTable;

// A field of the mount table: blanks, tabs, newlines and backslashes are written as octal escapes.
QString unescapeMountField(QStringView field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape is a backslash and three octal digits, so "\040" becomes 4*8+0 = 32, a space.
        // Only a backslash with at least three characters after it is tried; anything else is
        // copied as it stands.
        if (field.at(i) == u'\\' && i + 3 < field.size()) {
            const QStringView digits = field.mid(i + 1, 3);
            bool octal = digits.size() == 3;
            int code = 0;
            for (const QChar c : digits) {
                if (c < u'0' || c > u'7')
                    octal = false;
                // A digit outside 0–7 still adds to code, but that value is dropped because octal
                // is false.
                code = code * 8 + (c.unicode() - u'0');
            }
            if (octal) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return out;
}

// A point holds a path when the two are equal or when the path goes on with '/' right after the
// point: "/mnt" holds "/mnt/a" but not "/mnt2". The root holds every absolute path. The at() call
// is reached only when path starts with point and is not equal to it, so it is longer.
bool holds(const QString &point, const QString &path)
{
    if (point == u"/"_s)
        return path.startsWith(u'/');
    return path == point || (path.startsWith(point) && path.at(point.size()) == u'/');
}
} // namespace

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
    // Trailing separators are chopped but one character is always kept, so "a//" gives "a/" and
    // "/" comes back alone.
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
    // With no cache location, a folder under the temp folder is used instead.
    if (dir.isEmpty())
        dir = QDir::tempPath() + u"/LBX5N"_s;
    // Made on each call; a folder that already exists is left as it is.
    QDir().mkpath(dir);
    return withSeparator(dir);
}

QString Paths::mountTable()
{
    // A table set by a test wins. An unreadable /proc file gives an empty text, and then no mount
    // is found.
    if (!g_mountTable.isEmpty())
        return g_mountTable;
    QFile f(u"/proc/self/mounts"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void Paths::setMountTable(const QString &text) { g_mountTable = text; }

std::optional<Paths::Mount> Paths::mountOf(const QString &table, const QString &path)
{
    std::optional<Mount> best;
    for (const QStringView line : QStringView(table).split(u'\n')) {
        // Fields are separated by single spaces, since spaces inside a field are escaped. Lines
        // with fewer than four fields, such as a trailing empty line, are skipped.
        const QList<QStringView> f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 4)
            continue;
        QString point = unescapeMountField(f.at(1));
        // Trailing slashes are trimmed so that "/mnt/" compares like "/mnt".
        while (point.size() > 1 && point.endsWith(u'/'))
            point.chop(1);
        // Only a strictly longer best point wins. An equal one is replaced, so the later line of
        // the table takes the place of the earlier.
        if (!holds(point, path) || (best && best->point.size() > point.size()))
            continue;
        best = Mount{unescapeMountField(f.at(0)), point, unescapeMountField(f.at(2)),
                     unescapeMountField(f.at(3)).split(u',')};
    }
    return best;
}

bool Paths::dropsLocks(const Mount &mount)
{
    const QString type = mount.type.toLower();
    // The type is compared lowercase, and the options are matched only as whole entries.
    if (type == u"cifs"_s || type == u"smb3"_s || type == u"smbfs"_s)
        return mount.options.contains(u"nobrl"_s);
    if (type == u"nfs"_s || type == u"nfs4"_s)
        return mount.options.contains(u"nolock"_s) || mount.options.contains(u"local_lock=all"_s)
            || mount.options.contains(u"local_lock=posix"_s);
    return false;
}
