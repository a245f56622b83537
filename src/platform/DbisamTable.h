#pragma once
// A read-only reader of the table files of the DBISAM engine (version 4 layout), the database
// engine of the program's previous edition: one table per "<name>.dat" file, memo and blob
// values in "<name>.blb" beside it. Text in the files is CP932.
//
// The layout follows the public reverse-engineered notes of the format (the pydbisam project):
// a 512-byte file header (row count at 0x29, row size at 0x2D, field count at 0x2F), one
// 768-byte field definition per field from 0x200 (number, name, type, string length, offset in
// the row), then the rows: a row header whose first word is 1 for a deleted row, and for every
// field a flag byte (0 = NULL) followed by its value. The files carry no version mark that the
// notes describe, so a file is recognised by its layout: field definitions numbered 1, 2, 3 ...
// with plain names, known types and values inside the row.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace Dbisam {

class Error : public std::runtime_error
{
public:
    enum class Reason {
        Unreadable,     // the file cannot be opened
        UnknownVersion, // not the layout this reader knows (another version of the engine)
        Encrypted,      // the frame fits the layout but the field definitions are scrambled
        Damaged,        // a record or memo cannot be read
    };
    Error(Reason reason, const QString &message)
        : std::runtime_error(message.toStdString()), m_reason(reason), m_message(message) {}
    Reason reason() const { return m_reason; }
    // A Japanese sentence for the user, without the table's name.
    QString message() const { return m_message; }

private:
    Reason m_reason;
    QString m_message;
};

// Type codes of the field definitions: the low byte is the base type, the high byte a subtype.
enum class FieldType : quint16 {
    String = 1,
    Date = 2,      // days, 0001-01-01 being day 1
    Blob = 3,      // address in the .blb file
    Boolean = 4,
    SmallInt = 5,
    Integer = 6,
    Float = 7,
    Time = 10,     // milliseconds since midnight
    Timestamp = 11, // milliseconds, 0001-01-01 00:00 being one day's worth
    Currency = 0x1507,
    Memo = 0x1603,
    AutoInc = 0x1D06,
};

struct Field
{
    QString name;
    FieldType type;
    int length = 0; // characters of a string field
    int offset = 0; // of the NULL flag within the row; the value follows it
};

class Table
{
public:
    // Opens "<name>.dat" and reads its header and field definitions. Throws Error
    // (Unreadable, UnknownVersion or Encrypted).
    explicit Table(const QString &datFile);
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    QString fileName() const; // "Book.dat"
    QString name() const;     // the file name without its extension
    // Records that are not deleted.
    int recordCount() const { return m_liveRows; }
    int fieldCount() const { return int(m_fields.size()); }
    QStringList fieldNames() const;
    const QList<Field> &fields() const { return m_fields; }

    // Moves to the next record that is not deleted, in file order, starting before the first.
    // False after the last. Throws Error (Damaged) when the file ends inside a record or
    // holds fewer rows than its header says.
    bool next();
    // The current record's number among the records that are not deleted, from 1.
    int recNo() const { return m_recNo; }

    bool isNull(int field) const;
    // The value as the engine gives it as text: dates "yyyy/MM/dd", timestamps with
    // " HH:mm:ss" when they have a time of day, booleans "True"/"False", numbers in plain
    // decimals, memos and strings decoded from CP932; NULL is empty. Throws Error (Damaged)
    // for a memo that cannot be read.
    QString asString(int field) const;

private:
    const uchar *row(qint64 slot) const;
    QByteArray readBlob(const uchar *address) const;

    QString m_path;
    QFile m_file;
    mutable QByteArray m_blob; // the .blb file, read when the first memo is
    mutable bool m_blobRead = false;
    const uchar *m_data = nullptr;
    QByteArray m_bytes; // when the file cannot be mapped
    qint64 m_size = 0;
    qint64 m_dataStart = 0;
    int m_rowSize = 0;
    qint64 m_headerRows = 0;
    qint64 m_slots = 0; // whole rows present in the file
    int m_liveRows = 0;
    QList<Field> m_fields;
    qint64 m_slot = -1;
    int m_recNo = 0;
};

} // namespace Dbisam
