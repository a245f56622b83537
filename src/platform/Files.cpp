#include "platform/Files.h"

#include "platform/Progress.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace Qt::StringLiterals;

int Files::createPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.isEmpty())
        return 0;
    int created = 0;
    qsizetype from = clean.startsWith(u'/') ? 1 : 0;
    for (;;) {
        const qsizetype cut = clean.indexOf(u'/', from);
        const QString folder = cut < 0 ? clean : clean.left(cut);
        if (!folder.isEmpty() && !QFileInfo(folder).isDir() && QDir().mkdir(folder))
            ++created;
        if (cut < 0)
            break;
        from = cut + 1;
    }
    return created;
}

bool Files::copyFile(const QString &from, const QString &to, QString *error)
{
    if (!QFile::copy(from, to)) {
        *error = u"ファイルをコピーできません。\n"_s + QDir::toNativeSeparators(from) + u"\n→ "_s
                 + QDir::toNativeSeparators(to);
        return false;
    }
    // A copy keeps the time stamp of its original, as the desktop's file copy does.
    QFile copied(to);
    if (copied.open(QIODevice::ReadWrite))
        copied.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

namespace {

// Puts from in the place of to in one step: a reader sees the old file or the new one, never
// neither. Qt's rename refuses an existing target.
bool replaceFile(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    return !ec;
}

// Puts two folders in each other's place in one step, where the file system can.
bool exchangeFolders(const QString &a, const QString &b)
{
#if defined(RENAME_EXCHANGE)
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE)
        == 0;
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    return false;
#endif
}

// The earlier copy's files that the new one does not replace go into it as they are: a hard
// link where the file system has them, else a copy.
bool carryOver(const QString &earlier, const QString &staging, QString *error)
{
    QDirIterator it(earlier, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir from(earlier);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString to = staging + u'/' + from.relativeFilePath(it.filePath());
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(to)) {
                *error = u"コピー先のフォルダを作成できません。\n"_s + QDir::toNativeSeparators(to);
                return false;
            }
            continue;
        }
        const QFileInfo there(to);
        if (there.exists() || there.isSymLink())
            continue;
        QDir().mkpath(there.path());
        if (info.isSymLink()) {
            std::error_code ec;
            std::filesystem::copy_symlink(QFile::encodeName(it.filePath()).toStdString(),
                                          QFile::encodeName(to).toStdString(), ec);
            if (!ec)
                continue;
        } else if (::link(QFile::encodeName(it.filePath()).constData(), QFile::encodeName(to).constData()) == 0) {
            continue;
        }
        if (!Files::copyFile(it.filePath(), to, error))
            return false;
    }
    return true;
}

} // namespace

QString Files::previousFolder(const QString &target)
{
    const QFileInfo t(QDir::cleanPath(target));
    return t.dir().filePath(u"."_s + t.fileName() + u".old"_s);
}

bool Files::recoverFolder(const QString &target)
{
    const QString previous = previousFolder(target);
    if (!QFileInfo::exists(previous))
        return true;
    // A run killed between moving the earlier copy aside and putting the new one in its place.
    if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
        return QDir().rename(previous, target);
    return removeTree(previous);
}

QString Files::copyPlace(const QString &source, const QString &destination)
{
    return QDir(destination).absoluteFilePath(QFileInfo(QDir::cleanPath(source)).fileName());
}

QString Files::stagingFolder(const QString &target)
{
    const QFileInfo t(QDir::cleanPath(target));
    return t.dir().filePath(u"."_s + t.fileName() + u".part"_s);
}

bool Files::commitFile(const QString &temporary, const QString &target, QString *error)
{
    if (replaceFile(temporary, target))
        return true;
    QFile::remove(temporary);
    if (error)
        *error = u"ファイルを置き換えられません。\n"_s + QDir::toNativeSeparators(target);
    return false;
}

bool Files::copyFolder(const QString &source, const QString &destination, Progress *progress,
                       const ReplaceQuestion &replace, QString *error, const CopyFile &copy, CopyCounts *counts)
{
    QString ignored;
    if (!error)
        error = &ignored;
    error->clear();
    CopyCounts none;
    if (!counts)
        counts = &none;
    *counts = {};
    const QFileInfo src(QDir::cleanPath(source));
    if (!src.isDir()) {
        *error = u"コピー元のフォルダがありません。\n"_s + QDir::toNativeSeparators(source);
        return false;
    }
    if (!QFileInfo(destination).isDir()) {
        *error = u"コピー先のフォルダを作成できません。\n"_s + QDir::toNativeSeparators(destination);
        return false;
    }
    const QDir srcDir(src.absoluteFilePath());
    const QString target = copyPlace(source, destination);
    // The whole copy is built beside the target and takes its place only once complete: a run
    // that fails, is cancelled or is killed leaves an earlier copy as it was.
    const QString staging = stagingFolder(target);
    recoverFolder(target);

    // The list is taken before copying, so a destination inside the source is not copied into itself.
    QStringList folders;
    QStringList files;
    QDirIterator it(srcDir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString path = it.filePath();
        if (QDir::cleanPath(path) == QDir::cleanPath(target) || QDir::cleanPath(path) == QDir::cleanPath(staging)
            || path.startsWith(target + u'/') || path.startsWith(staging + u'/'))
            continue;
        const QString rel = srcDir.relativeFilePath(path);
        (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? folders : files) << rel;
    }
    folders.sort();
    files.sort();

    // The question comes before anything is copied; a file kept is left out of the copy.
    QStringList wanted;
    for (const QString &f : std::as_const(files)) {
        const QString to = target + u'/' + f;
        if ((QFileInfo::exists(to) || QFileInfo(to).isSymLink()) && !(replace && replace(to))) {
            ++counts->kept;
            continue;
        }
        wanted << f;
    }

    if (progress)
        progress->start(int(wanted.size()), u"コピーしています…\n"_s + QDir::toNativeSeparators(src.filePath()));
    auto done = [&](bool ok) {
        removeTree(staging);
        if (progress)
            progress->finish();
        return ok;
    };

    // The folders, in the staging folder now and in the copy once everything is there.
    auto makeFolders = [&](const QString &base) {
        QDir out;
        for (const QString &f : QStringList{QString()} + folders) {
            const QString path = f.isEmpty() ? base : base + u'/' + f;
            if (!out.mkpath(path)) {
                *error = u"コピー先のフォルダを作成できません。\n"_s
                         + QDir::toNativeSeparators(QString(path).replace(staging, target));
                return false;
            }
        }
        return true;
    };
    removeTree(staging); // the rest of a run that was killed
    if (!makeFolders(staging))
        return done(false);
    int count = 0;
    for (const QString &f : std::as_const(wanted)) {
        if (progress && progress->wasCanceled())
            return done(false);
        const QString from = srcDir.filePath(f);
        const QString to = staging + u'/' + f;
        if (!(copy ? copy(from, to, error) : copyFile(from, to, error))) {
            // The message names the file where it belongs, not its place in the staging folder.
            error->replace(QDir::toNativeSeparators(staging), QDir::toNativeSeparators(target));
            return done(false);
        }
        if (progress)
            progress->step(++count);
    }
    int copied = 0;
    for (const QString &f : std::as_const(wanted))
        if (QFileInfo::exists(staging + u'/' + f))
            ++copied; // else a file the copy left out on purpose
    const bool earlier = QFileInfo(target).isDir();
    if (earlier && copied == 0)
        return done(true); // nothing new: the earlier copy stays as it is
    // What the earlier copy holds besides the files copied now stays in the new one.
    if (earlier && !carryOver(target, staging, error)) {
        error->replace(QDir::toNativeSeparators(staging), QDir::toNativeSeparators(target));
        return done(false);
    }
    const auto cannotReplace = [&] {
        *error = u"コピー先のフォルダを置き換えられません。\n"_s + QDir::toNativeSeparators(target);
        return done(false);
    };
    if (!earlier) {
        if (!QDir().rename(staging, target))
            return cannotReplace();
    } else if (exchangeFolders(staging, target)) {
        // The staging folder now holds the earlier copy.
    } else {
        // Without an exchange in one step: the earlier copy is moved aside under a name the
        // next run recognises, and put back by it should this run end between the two moves.
        const QString previous = previousFolder(target);
        if (!QDir().rename(target, previous))
            return cannotReplace();
        if (!QDir().rename(staging, target)) {
            QDir().rename(previous, target);
            return cannotReplace();
        }
        removeTree(previous);
    }
    counts->copied = copied;
    return done(true);
}

bool Files::removeTree(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}
