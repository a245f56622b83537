#pragma once
// Moving rows between a data set and a comma-separated text file, and between two tables.
//
// The columns of a file are the fields of the data set the caller passes, in field order.
// Files are written with a header line of display labels, numbers bare, every other value
// in double quotes (a quote inside doubled), CR LF after every line. Imports read that form
// and the older one without doubled quotes, with CR LF or LF line ends, and run in one
// transaction with statements prepared once.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class DataSet;
class Progress;

namespace MySQLite {

// Import modes: replace every row, or update-or-add by the first one, two or three values.
enum CsvMode { Replace = 0, ByKey1 = 1, ByKey2 = 2, ByKey3 = 3 };

struct CsvImportResult
{
    bool done = false;  // false when the file is missing or the import was undone
    int added = 0;
    int updated = 0;
    int passed = 0;     // lines whose key is not in the filtered table (modes 1 to 3)
    int refused = 0;    // rows the table refused; their line numbers in refusedLines
    int badLines = 0;   // lines with another number of values than the header
    QList<int> refusedLines;
    QList<int> skippedLines; // lines left out after a value was refused and reported
    QList<int> cutLines;     // lines with a text longer than its field, stored cut
    int brokenQuoteLine = 0; // a quote left open there stopped the import
};

struct CopyResult
{
    int added = 0;
    int updated = 0;
    int kept = 0;             // rows whose key the target has already (CopyNewRecords)
    QStringList refusedKeys;  // rows the target refused, by key
    QString error;            // a failure (or a cancel) that undid the whole copy
    bool ok() const { return error.isEmpty() && refusedKeys.isEmpty(); }
};

// Every procedure reports its steps to progress when given; a cancelled pass writes nothing.

// Exports. An existing file is replaced only after the user says Yes; the file appears only
// when every row was written. True when the file was written.
// The visible fields, UTF-8 with a byte-order mark; a query is read row by row, never held whole.
bool QueryToCsvUtf8(DataSet &query, const QString &fileName, Progress *progress = nullptr);
// All fields, CP932 (see Text::encodeCp932); rows holding characters CP932 lacks are named
// by line in a warning once the file is written.
bool TableToCsvText(DataSet &table, const QString &fileName, Progress *progress = nullptr);
// All fields, UTF-8 with a byte-order mark.
bool TableToCsvUtf8(DataSet &table, const QString &fileName, Progress *progress = nullptr);

// Imports of a file, read and written in pieces (its encoding as Text::EncodingCheck decides:
// a file not clean in it is refused naming its lines, and one that cannot be read to its end is
// refused too, with nothing written); the first line is the header; an empty value is stored as
// NULL. A quote left open (CsvBrokenQuote) stops the import, naming its line, with nothing
// written. A text longer than its field is stored cut and the lines cut are named at the end.
// CsvToTable stops at the first row the table refuses and undoes the import, naming the line.
// CsvToTableCached passes over lines whose number of values differs from the header's (named at
// the end with what is wrong with them) and empties a value a field refuses, with notices (a row
// that cannot be written without that value is left out, its line named once); in mode 0 any
// other refused row undoes the import, in the other modes refused rows are listed and the rest
// is kept. Both leave the table closed.
CsvImportResult CsvToTable(const QString &fileName, DataSet &table, int mode, Progress *progress = nullptr);
// prepare, when given, may rewrite the values of each data line before they are keyed and written.
using LinePrepare = std::function<void(QStringList &values)>;
CsvImportResult CsvToTableCached(const QString &fileName, DataSet &table, int mode, Progress *progress = nullptr,
                                 const LinePrepare &prepare = {});

// Copies every source row whose key (the target's first index field) the target lacks;
// MergeRecords also overwrites the rows it has. Columns are matched by name. Runs in one
// transaction on the target's connection (inside the caller's when one is open: after an
// error that one can only be rolled back). No message: the caller reports the result.
CopyResult CopyNewRecords(DataSet &source, DataSet &target, Progress *progress = nullptr);
CopyResult MergeRecords(DataSet &source, DataSet &target, Progress *progress = nullptr);

// Thrown by CsvReader for a quoted value that runs on over a line end into a line shaped like
// the next record (its key and its number of values), or to the end of the text: a stray quote
// that would swallow the records after it. line: where the quoted value began.
struct CsvBrokenQuote
{
    int line = 0;
};
// What the user is told of it: the line, and that nothing was read.
QString brokenQuoteMessage(int line);

// The values of a CSV text, record by record, read from a text or from pieces of one. A quoted
// value may hold commas, line breaks and doubled quotes; a quote elsewhere only switches
// quoting, as older files expect. Text is QString, or QByteArray for UTF-8 read as bytes.
template <typename Text>
class BasicCsvReader
{
public:
    using Values = QList<Text>;
    using Source = std::function<Text()>; // the next piece of text, empty at the end
    explicit BasicCsvReader(const Text &text) : m_buf(text) {}
    explicit BasicCsvReader(Source more) : m_more(std::move(more)) {}
    // False at the end. Lines with no character at all are passed over. Throws CsvBrokenQuote.
    bool next(Values &values);
    int line() const { return m_recordLine; } // 1-based line where the last record began

private:
    bool fill();
    bool nextIs(char16_t c);
    bool nextLineStartsRecord();

    Text m_buf;
    qsizetype m_pos = 0;
    Source m_more;
    int m_line = 1;
    int m_recordLine = 0;
    qsizetype m_expected = -1; // values of the first record (the header)
    enum KeyShape { NoRecordYet, BareDigits, QuotedDigits, OtherKey } m_keyShape = NoRecordYet;
};

using CsvReader = BasicCsvReader<QString>;
using Utf8CsvReader = BasicCsvReader<QByteArray>;

} // namespace MySQLite
