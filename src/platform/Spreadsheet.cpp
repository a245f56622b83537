#include "platform/Spreadsheet.h"

#include "platform/Files.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Spreadsheet {

namespace {
// What an errno of a failed file operation means to the librarian; "" when we have no words.
QString causeOf(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return u"保存先のフォルダに書き込むことが許されていません。"_s;
    case ENOSPC:
    case EDQUOT:
        return u"ディスクの空き容量が足りません。"_s;
    case ENOENT:
    case ENOTDIR:
        return u"保存先のフォルダがありません。"_s;
    case EISDIR:
        return u"同じ名前のフォルダがあります。"_s;
    }
    return {};
}
} // namespace

void Writer::fail(const QString &detail, int err)
{
    const QString cause = causeOf(err);
    m_error = u"表計算のファイル %1 を書き込めませんでした。"_s.arg(QDir::toNativeSeparators(m_target));
    if (!cause.isEmpty())
        m_error += u"\n"_s + cause;
    QString said = detail;
    if (err)
        said += u": "_s + QString::fromLocal8Bit(std::strerror(err));
    m_error += u"\n\n詳細: "_s + said;
}

Writer::Writer(const QString &file) : m_target(file)
{
    // The sheet is written beside the target under a name of its own and takes the target's
    // place only when complete: a failure leaves an earlier file of that name as it was.
    const QFileInfo target(file);
    m_file = target.dir().filePath(u"."_s + target.fileName() + u".%1.part"_s.arg(QCoreApplication::applicationPid()));
    QFile::remove(m_file);
    m_tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options = {};
    // Each row goes to disk when the next one starts: memory stays flat for long lists.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpDir.data();
    options.use_zip64 = LXW_TRUE;
    errno = 0;
    m_book = workbook_new_opt(QFile::encodeName(m_file).constData(), &options);
    if (m_book)
        m_sheet = workbook_add_worksheet(m_book, nullptr);
    if (!m_sheet) {
        // The rows go through a temporary file first; the library could not make it.
        const int err = errno;
        fail(u"the workbook could not be started in "_s + QDir::toNativeSeparators(QDir::tempPath()), err);
    }
    if (m_book && !m_sheet) {
        workbook_close(m_book);
        m_book = nullptr;
    }
}

Writer::~Writer()
{
    // A sheet that was not closed is not complete: it never takes the target's place.
    if (m_book)
        workbook_close(m_book);
    QFile::remove(m_file);
}

bool Writer::addRow(const QStringList &cells)
{
    if (!m_sheet || m_row >= LXW_ROW_MAX)
        return false;
    lxw_col_t col = 0;
    for (const QString &cell : cells) {
        if (col >= LXW_COL_MAX)
            break;
        if (!cell.isEmpty())
            worksheet_write_string(m_sheet, m_row, col, cell.toUtf8().constData(), nullptr);
        ++col;
    }
    ++m_row;
    return true;
}

bool Writer::close()
{
    if (!m_book)
        return false;
    errno = 0;
    const lxw_error result = workbook_close(m_book);
    const int err = errno;
    m_book = nullptr;
    m_sheet = nullptr;
    if (result != LXW_NO_ERROR) {
        QFile::remove(m_file);
        fail(QString::fromUtf8(lxw_strerror(result)), err);
        return false;
    }
    errno = 0;
    if (Files::commitFile(m_file, m_target))
        return true;
    const int moved = errno;
    fail(u"rename "_s + QDir::toNativeSeparators(m_file), moved);
    return false;
}

QString newFile()
{
    // The user's documents folder, not the temporary one: where no program opens the sheet at
    // once, the librarian is told its name and must still find it later.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    return QDir(folder).filePath(u"LBX5N_"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmsszzz"_s)
                                 + u".xlsx"_s);
}

bool open(const QString &file) { return Shell::openDocument(file); }

} // namespace Spreadsheet
