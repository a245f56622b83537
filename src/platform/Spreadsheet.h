#pragma once
// A spreadsheet file (.xlsx) of one sheet of texts: captions in the first row, then the rows.
// Rows are written as they come, so a long list does not have to be held in memory.
#include <QString>
#include <QStringList>

struct lxw_workbook;
struct lxw_worksheet;

namespace Spreadsheet {

class Writer
{
public:
    explicit Writer(const QString &file);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool isOpen() const { return m_book != nullptr; }
    // Appends a row; rows past the sheet's last row are dropped (false).
    bool addRow(const QStringList &cells);
    // Writes the file; false when it could not be written (an earlier file of the name stays).
    bool close();
    // Why the sheet could not be written, in Japanese, naming the file; the library's and the
    // system's words follow as the detail. Empty while nothing failed.
    QString errorString() const { return m_error; }

private:
    void fail(const QString &detail, int err);

    QString m_error;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QString m_target;
    QString m_file; // written first, beside the target
    QByteArray m_tmpDir;
    quint32 m_row = 0;
};

// A new file name in the user's documents folder (made when missing; else the home folder).
QString newFile();
// Opens the file with the desktop's spreadsheet application (through Shell).
bool open(const QString &file);

} // namespace Spreadsheet
