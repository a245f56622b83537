#include "platform/Files.h"

#include "platform/Progress.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

bool Files::copyFolder(const QString &source, const QString &destination, Progress *progress,
                       const ReplaceQuestion &replace, QString *error, const CopyFile &copy)
{
    QString ignored;
    if (!error)
        error = &ignored;
    error->clear();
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
    const QString target = QDir(destination).absoluteFilePath(src.fileName());

    // The list is taken before copying, so a destination inside the source is not copied into itself.
    QStringList folders;
    QStringList files;
    QDirIterator it(srcDir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = srcDir.relativeFilePath(it.filePath());
        (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? folders : files) << rel;
    }
    folders.sort();
    files.sort();

    if (progress)
        progress->start(int(files.size()), u"コピーしています…\n"_s + QDir::toNativeSeparators(src.filePath()));
    auto done = [&](bool ok) {
        if (progress)
            progress->finish();
        return ok;
    };

    QDir out;
    if (!out.mkpath(target)) {
        *error = u"コピー先のフォルダを作成できません。\n"_s + QDir::toNativeSeparators(target);
        return done(false);
    }
    for (const QString &f : std::as_const(folders)) {
        const QString path = target + u'/' + f;
        if (!out.mkpath(path)) {
            *error = u"コピー先のフォルダを作成できません。\n"_s + QDir::toNativeSeparators(path);
            return done(false);
        }
    }
    int count = 0;
    for (const QString &f : std::as_const(files)) {
        if (progress && progress->wasCanceled())
            return done(false);
        const QString from = srcDir.filePath(f);
        const QString to = target + u'/' + f;
        bool wanted = true;
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            wanted = replace && replace(to);
            if (wanted && !QFile::remove(to)) {
                *error = u"ファイルを置き換えられません。\n"_s + QDir::toNativeSeparators(to);
                return done(false);
            }
        }
        if (wanted && !(copy ? copy(from, to, error) : copyFile(from, to, error)))
            return done(false);
        if (progress)
            progress->step(++count);
    }
    return done(true);
}

bool Files::removeTree(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}
