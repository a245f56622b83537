#include "platform/Spreadsheet.h"

#include "platform/Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace Spreadsheet {

Writer::Writer(const QString &file)
{
    m_tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options = {};
    // Each row goes to disk when the next one starts: memory stays flat for long lists.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpDir.data();
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    if (m_book)
        m_sheet = workbook_add_worksheet(m_book, nullptr);
    if (m_book && !m_sheet) {
        workbook_close(m_book);
        m_book = nullptr;
    }
}

Writer::~Writer()
{
    if (m_book)
        close();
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
    const lxw_error result = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    return result == LXW_NO_ERROR;
}

QString newFile()
{
    return QDir(QDir::tempPath()).filePath(u"LBX5N_"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmsszzz"_s)
                                           + u".xlsx"_s);
}

bool open(const QString &file) { return Shell::openDocument(file); }

} // namespace Spreadsheet
