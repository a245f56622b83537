#pragma once
// The conversion of the previous edition's data "データ変換": its tables (DBISAM files in the old
// data folder) are copied into the program folder's Temp and read into the main database.
#include <QDialog>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace Ui { class TConvDBISAM; }
namespace Db { class Connection; }
class Progress;
class QLabel;
class QProgressBar;
class QPushButton;

// A conversion that did not take place: the main database is as it was. The message names the
// table file, and the record when one failed.
class ConvError : public std::runtime_error
{
public:
    explicit ConvError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Reads the "*.dat" table files of folder (in alphabetical order) whose name, without regard
// to case, is a table of the main database into that table. First every such file is opened:
// a file of a version the reader does not know, an encrypted one, or one with more fields than
// its table has columns throws ConvError before anything is written. Then, in one transaction
// on main, each table's rows are deleted and every old record is added in file order, field by
// field in column order (kashibo from its second column on: its AutoID is numbered by SQLite);
// each value passes as text and is converted to its column's declared type. A record that
// cannot be read or a value that does not convert rolls everything back and throws ConvError.
// Last, in the same transaction, Book's empty not-for-loan and discard flags become 0.
// progress: start(record count - 1, table name) for each table, step(records done).
// Returns the names of the tables replaced.
QStringList ConvertOldTables(Db::Connection &main, const QString &folder, Progress *progress = nullptr);

// The old value's text as a column of the declared type holds it: empty is NULL (an empty text
// for text columns), numbers, 1/0 for True/False, "YYYY-MM-DD[ HH:MM:SS.SSS]" for dates.
// Throws std::invalid_argument when the text does not convert.
QVariant ConvertOldValue(const QString &declaredType, const QString &text);

class TConvDBISAM : public QDialog
{
    Q_OBJECT
public:
    explicit TConvDBISAM(QWidget *parent = nullptr);
    ~TConvDBISAM() override;

    QLabel *Label1; // the two data folders
    QLabel *Label2; // what the run does
    QPushButton *Button1; // 実行
    QProgressBar *ProgressBar1;

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TConvDBISAM> ui;
    bool m_shown = false;
};
