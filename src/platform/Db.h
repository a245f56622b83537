#pragma once
// Named SQLite connections, bound statements, scripts, transactions and schema look-ups.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <stdexcept>

struct sqlite3;

namespace Db {

// A failed database operation. The message is what the user sees in the error box.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message, bool readOnly = false, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_readOnly(readOnly), m_code(code)
    {
    }
    // SQLite rolled back the transaction the failing statement ran in; code is the failure's.
    static Error transactionEnded(int code);

    QString message() const { return m_message; }
    // The database file the failure met ("" when not known).
    QString file() const { return m_file; }
    void setFile(const QString &file) { m_file = file; }
    // A write refused because the file may only be read; the message names the file.
    bool readOnly() const { return m_readOnly; }
    // SQLite's extended result code of the failure; 0 when it did not come from SQLite.
    int code() const { return m_code; }
    // The field a refused value was meant for, as its screen labels it, and that value ("" when
    // unknown); set by the data set whose record was written.
    QString fieldLabel() const { return m_fieldLabel; }
    QString fieldValue() const { return m_fieldValue; }
    void setField(const QString &label, const QString &value)
    {
        m_fieldLabel = label;
        m_fieldValue = value;
    }
    // Nothing of the transaction stays: SQLite ended it, and no further statement of it may run.
    bool endedTransaction() const { return m_ended; }
    // The file failed (full disk, I/O error, lock, read-only, damage), not the row that was written.
    bool fileFailed() const;
    // The failure is the whole operation's, not one row's: the transaction is gone or the file
    // failed. A loop that passes over a row the table refuses (a constraint, a bad value) stops
    // at such a failure and lets it through.
    bool endsOperation() const { return m_ended || fileFailed(); }

private:
    QString m_message;
    QString m_file;
    bool m_readOnly;
    int m_code;
    QString m_fieldLabel;
    QString m_fieldValue;
    bool m_ended = false;
};

// What is wrong with the file when an operation on it fails: each is told its own way, with what
// the librarian can do about it.
enum class Fault {
    None,      // nothing of the file's: a refused value, a statement of ours
    Damaged,   // the file's content is damaged: restore the last backup, or repair it
    DiskError, // the disk or the network share failed to read or write; the file may be whole
    ReadOnly,  // the file or its folder takes no writes
    NoAccess,  // no permission to read the file or its folder
    Busy,      // another PC, or another screen of this program, holds the file
    Missing,   // no file where it should be: no folder, a folder in its place, or gone while open
    DiskFull,  // the disk holding the file has no room left
};
// The one judgement of a failure, made from SQLite's code and, where the code leaves it open,
// from SQLite's words or the file itself (its folder, its header, the room on its disk): an
// SQLITE_ERROR is damage when SQLite says "unsupported file format" or "malformed database
// schema", or when the file's header is damaged.
Fault faultOf(const Error &e);
// What is said of a fault, with what to do; file tells apart the ways a file can be missing.
QString faultText(Fault f, const QString &file = {});
// Whether the file's header or size is not that of an SQLite database: a field of the header
// outside what the file format allows (page size, format versions, reserved bytes, payload
// fractions, page count, free list, schema format number, text encoding, vacuum settings, the
// bytes reserved for expansion), or the file cut short. An empty file is an empty database; a
// file that cannot be read is not judged here.
bool headerDamaged(const QString &file);

// What a librarian can make of an SQLite failure, in Japanese ("" for a code that has no
// words of ours); message is SQLite's text, which tells the kind of a refused value.
QString causeText(int code, const QString &message = {});
// The same for a failure, falling back on its own message where causeText has no words; for a
// sentence of the caller's own that says what was undone.
QString causeText(const Error &e);
// What is said of an SQLite failure that causeText has no words for.
QString unknownCause();
// What the error box says of a failure: the cause in Japanese (naming the field where the error
// knows it, unknownCause() where it has no words of ours), then SQLite's own text as a detail.
// A failure said in Japanese already is said as it is.
QString userMessage(const Error &e);
// The same for any exception: one that is not the database's is said as unexpectedCause(), with
// its own text as the detail.
QString userMessage(const std::exception &e);
// What is said of a failure that no part of the program foresaw.
QString unexpectedCause();
// A message of ours followed by the raw text of the failure as its detail line.
QString withDetail(const QString &cause, const QString &detail);
// The columns an SQLite constraint failure names ("UNIQUE constraint failed: T.A, T.B" gives
// {T.A, T.B}); empty for other failures.
QStringList constraintColumns(const QString &message);

// What every write on a file that may only be read answers, naming the file.
QString readOnlyMessage(const QString &file);
// The failure of the last call on an open SQLite handle, for work done on it directly.
Error lastError(sqlite3 *db);

class Connection
{
public:
    explicit Connection(const QString &name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString name() const { return m_name; }

    // Closes the connection and points it at another file; the next use opens it.
    void setDatabase(const QString &file);
    QString database() const { return m_file; }
    // Whether the file was found to take no writes (the start-up tries one); a command that writes
    // can refuse at once with readOnlyMessage(). Pointing the connection elsewhere clears it.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }
    QString readOnlyMessage() const { return Db::readOnlyMessage(m_file); }

    // Opens the file (SQLite creates a missing one). Throws Error when it cannot.
    void open();
    void close();
    bool isOpen() const;
    QSqlDatabase handle();
    // SQLite's own handle of the open connection, for work Qt's driver has no call for.
    sqlite3 *sqliteHandle();
    // For a file only this PC uses (never one on a share): a write-ahead log, whose commits do not
    // wait for the disk. A crash cannot damage the file; a power cut may lose the last commits.
    // Takes effect when the connection opens.
    void setLocalOnly(bool on) { m_localOnly = on; }
    // How long a statement waits for another connection's lock before it fails (5 s by default).
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }

    // A statement with its values bound in order; opens the connection when closed.
    QSqlQuery exec(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    QSqlQuery prepare(const QString &sql);
    // Like exec, for statements run at every scan: each text is prepared once and kept while the
    // connection stays open. The statement is the connection's: read it to its end or finish it
    // before the next use of the same text (an unfinished SELECT would keep the file's read lock).
    QSqlQuery &execKept(const QString &sql, const QVariantList &params = {});
    // Several statements separated by semicolons (outside quotes), run in order.
    void runScript(const QString &script);

    bool tableExists(const QString &table);
    bool columnExists(const QString &table, const QString &column);
    // The declared type of a column as written in its CREATE statement ("" when absent).
    QString columnType(const QString &table, const QString &column);
    QStringList columns(const QString &table);
    bool indexExists(const QString &index);

    void vacuum();

    // Called before a statement that may write runs here (anything but SELECT, WITH, PRAGMA,
    // EXPLAIN and VALUES), and before a transaction begins: a result read part by part reads
    // the rest while it is still the result it was. Dropped when the owner is destroyed.
    void addBeforeWrite(QObject *owner, std::function<void()> fn);
    void removeBeforeWrite(const QObject *owner);

    // Transactions nest: only the outermost begin/commit reaches SQLite. A COMMIT that cannot be
    // made is rolled back before commit throws: nothing is left half-written, and the connection
    // is free for the next transaction.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // Every statement meets these two, those run on sqliteHandle() directly included.
    // Before it runs: refuses to run inside a transaction SQLite has ended, or in one nobody
    // began here (a stray one is rolled back).
    void checkTransaction();
    // After it failed with e: when SQLite ended the transaction with that failure, the error that
    // says so (with e's code), and the transaction can only be rolled back; else e itself.
    Error statementFailed(const Error &e);

private:
    void beforeWrite(const QString &sql);

    QString m_name;
    QString m_file;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_beforeWrite;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_kept;
    sqlite3 *m_sqlite = nullptr; // while open
    int m_depth = 0;
    bool m_rollbackOnly = false;
    int m_endedCode = 0; // the failure with which SQLite ended the open transaction
    int m_busyTimeoutMs;
    bool m_localOnly = false;
    bool m_readOnly = false;
};

// Commits only when told to; leaving the scope without commit rolls back.
class Transaction
{
public:
    explicit Transaction(Connection &c) : m_c(c) { m_c.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try { m_c.rollback(); } catch (...) {}
        }
    }
    // A failed commit has rolled back already.
    void commit()
    {
        m_c.commit();
        m_done = true;
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Connection &m_c;
    bool m_done = false;
};

// Another busy time-out for the connection while it lives; the previous one comes back after.
class BusyTimeout
{
public:
    BusyTimeout(Connection &c, int ms) : m_c(c), m_old(c.busyTimeout()) { m_c.setBusyTimeout(ms); }
    ~BusyTimeout()
    {
        try { m_c.setBusyTimeout(m_old); } catch (...) {}
    }
    BusyTimeout(const BusyTimeout &) = delete;
    BusyTimeout &operator=(const BusyTimeout &) = delete;

private:
    Connection &m_c;
    int m_old;
};

// Executes a prepared statement with new values; throws on failure.
void execPrepared(QSqlQuery &q, const QVariantList &params);
// The one way to step a result to its next row: false at the end of the rows, and an Error with
// SQLite's cause when the step fails (a damaged page, an I/O error, a lock), which QSqlQuery::next()
// would report as the end. Inside a transaction the failure goes through the connection's checks.
bool next(QSqlQuery &q);

// Date-time text as SQLite keeps it: "YYYY-MM-DD", with " HH:MM:SS.SSS" when there is a time of day.
QString dateTimeText(const QDateTime &dt);
QString dateText(const QDate &d);
QDateTime parseDateTime(const QVariant &stored);
// Values as they are bound: dates become text, booleans 1/0, null stays null.
QVariant toDb(const QVariant &v);
// Splits a script into statements at semicolons outside quotes and comments.
QStringList splitScript(const QString &script);
QString quoteIdent(const QString &name);

} // namespace Db
