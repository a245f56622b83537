#include "platform/Db.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <QSet>
#include <QSqlError>
#include <QThread>
#include <QSqlDriver>
#include <QSqlRecord>
#include <algorithm>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The statements that failed, for a developer (QT_LOGGING_RULES="lbx.db.debug=true"); the user's
// box never shows SQL.
Q_LOGGING_CATEGORY(lcDb, "lbx.db", QtInfoMsg)

namespace Db {

namespace {
// Another PC may hold the shared file's write lock for a moment: wait for it instead of failing.
constexpr int kBusyTimeoutMs = 5000;

// "YYYY-MM-DD", optionally followed by " HH:MM:SS" and ".SSS"; invalid for any other text.
QDateTime parseIsoDateTime(const QString &s)
{
    const qsizetype n = s.size();
    if (n != 10 && n != 19 && n != 23)
        return {};
    auto num = [&s](qsizetype from, qsizetype len) {
        int v = 0;
        for (qsizetype i = from; i < from + len; ++i) {
            const char16_t c = s.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    if (s.at(4) != u'-' || s.at(7) != u'-')
        return {};
    const int y = num(0, 4), m = num(5, 2), day = num(8, 2);
    const QDate d = y > 0 && m > 0 && day > 0 ? QDate(y, m, day) : QDate();
    if (!d.isValid())
        return {};
    QTime t(0, 0);
    if (n > 10) {
        if (s.at(10) != u' ' || s.at(13) != u':' || s.at(16) != u':' || (n == 23 && s.at(19) != u'.'))
            return {};
        t = QTime(num(11, 2), num(14, 2), num(17, 2), n == 23 ? num(20, 3) : 0);
        if (!t.isValid())
            return {};
    }
    return QDateTime(d, t);
}

// Statements that only read. Anything else may write.
bool onlyReads(const QString &sql)
{
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    qsizetype j = i;
    while (j < sql.size() && sql.at(j).isLetter())
        ++j;
    const QStringView word = QStringView(sql).mid(i, j - i);
    for (const char16_t *w : {u"SELECT", u"WITH", u"PRAGMA", u"EXPLAIN", u"VALUES"})
        if (word.compare(QStringView(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    return t;
}

// The file of each open handle, as its connection was given it: a refused write names it.
QHash<const sqlite3 *, QString> &openFiles()
{
    static QHash<const sqlite3 *, QString> files;
    return files;
}

// The connection of each open handle: a statement prepared on it meets its transaction checks.
QHash<const sqlite3 *, Connection *> &openConnections()
{
    static QHash<const sqlite3 *, Connection *> connections;
    return connections;
}

// Handles on which a statement run through the connection outside its own begin/commit left a
// transaction open ("BEGIN" run as a statement): the caller's to end, not a stray one.
QSet<const sqlite3 *> &callerTransactions()
{
    static QSet<const sqlite3 *> handles;
    return handles;
}

sqlite3 *sqliteOf(const QSqlDriver *driver)
{
    const QVariant h = driver ? driver->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

// After a statement run outside the connection's own transactions.
void noteCallerTransaction(sqlite3 *db, int depth)
{
    if (depth == 0 && db && sqlite3_get_autocommit(db) == 0)
        callerTransactions().insert(db);
}

// A write refused because the file takes no writes. A file moved or deleted while open
// (SQLITE_READONLY_DBMOVED) is another matter: the file itself is fine, the program's hold on it is not.
bool isReadOnlyCode(int code) { return (code & 0xff) == SQLITE_READONLY && code != SQLITE_READONLY_DBMOVED; }

Error readOnlyError(const sqlite3 *db)
{
    const QString file = openFiles().value(db);
    Error e(readOnlyMessage(file), true, SQLITE_READONLY);
    e.setFile(file);
    return e;
}

QString fileOf(sqlite3 *db)
{
    if (!db)
        return {};
    const QString file = openFiles().value(db);
    if (!file.isEmpty())
        return file;
    const char *name = sqlite3_db_filename(db, "main");
    return name ? QString::fromUtf8(name) : QString();
}

// A number a pragma answers on the handle; -1 when it cannot be read.
qint64 pragmaNumber(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The folder SQLite puts its temporary files in (a VACUUM's copy, a large sort), as its Unix
// layer chooses it.
QString temporaryFolder()
{
    for (const char *var : {"SQLITE_TMPDIR", "TMPDIR"}) {
        const QString d = qEnvironmentVariable(var);
        if (!d.isEmpty() && QFileInfo(d).isDir())
            return d;
    }
    for (const QString &d : {u"/var/tmp"_s, u"/usr/tmp"_s, u"/tmp"_s})
        if (QFileInfo(d).isDir())
            return d;
    return u"."_s;
}

// Room a write on the file may take beyond the file's own size twice over (a VACUUM writes a
// copy of the file and a journal).
constexpr qint64 kRoomMargin = 64ll * 1024 * 1024;

// Whether a "full" answer can be the disk's: the disk of the file, or that of SQLite's temporary
// files, has less room than a write on the file may take, or the connection may not make the
// file that much larger. Otherwise SQLite was led past the file's end by damaged pages.
bool roomShort(sqlite3 *db, const QString &file)
{
    const qint64 pageSize = pragmaNumber(db, "PRAGMA page_size");
    const qint64 pages = pragmaNumber(db, "PRAGMA page_count");
    const qint64 maxPages = pragmaNumber(db, "PRAGMA max_page_count");
    if (pageSize > 0 && pages >= 0 && maxPages > 0 && (maxPages - pages) * pageSize < kRoomMargin)
        return true;
    if (file.isEmpty())
        return true; // nothing to look at: take SQLite's word
    const qint64 need = 2 * QFileInfo(file).size() + kRoomMargin;
    for (const QString &folder : {QFileInfo(file).absolutePath(), temporaryFolder()}) {
        const QStorageInfo disk(folder);
        if (!disk.isValid() || disk.bytesAvailable() < need)
            return true;
    }
    return false;
}

// Whether SQLite's quick check finds the file damaged; a check that cannot run (another PC
// holds the file) finds nothing.
bool quickCheckFails(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
    bool failed = false;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            failed = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok") != 0;
    }
    sqlite3_finalize(st);
    return failed || (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// SQLite's code where SQLite cannot know the cause: a "full" answer with room on the file's disk
// from a file that fails the quick check, and a file taken to be read-only because its header's
// format bytes are damaged, are damage. (A full answer from a whole file is another disk's: the
// one a copy goes to.)
int judged(sqlite3 *db, int code)
{
    if (!db)
        return code;
    if ((code & 0xff) == SQLITE_FULL && !roomShort(db, fileOf(db)) && quickCheckFails(db))
        return SQLITE_CORRUPT;
    if (code == SQLITE_READONLY && headerDamaged(fileOf(db)))
        return SQLITE_CORRUPT;
    return code;
}

// A statement's failure in the user's words where there are any; else SQLite's. The statement
// stays out of it: the user's box shows no SQL.
Error failure(const QSqlQuery &q, const QString &sql = {})
{
    const QSqlError e = q.lastError();
    // The handle still holds the failure's extended code; Qt's error keeps only the primary one.
    sqlite3 *db = sqliteOf(q.driver());
    int code = e.nativeErrorCode().toInt();
    if (db && (sqlite3_extended_errcode(db) & 0xff) == (code & 0xff))
        code = sqlite3_extended_errcode(db);
    qCDebug(lcDb).noquote() << "failed:" << errorText(e) << (sql.isEmpty() ? q.lastQuery() : sql);
    code = judged(db, code);
    if (isReadOnlyCode(code))
        return readOnlyError(db);
    Error err(errorText(e), false, code);
    err.setFile(fileOf(db));
    return err;
}

// A part of a transaction failed and was undone: the whole is undone with it.
const QString kPartUndone = u"処理の途中で一部が失敗したため、処理全体を取り消しました。データは処理の前のままです。"_s;

// Binds and runs a prepared statement, its transaction checked by the caller.
void run(QSqlQuery &q, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, toDb(params.at(i)));
    if (!q.exec())
        throw failure(q);
}
} // namespace

Error Error::transactionEnded(int code)
{
    QString text = causeText(code);
    if (text.isEmpty())
        text = u"書き込みの途中でエラーが起きたため、処理を取り消しました。"_s;
    Error e(text, false, code);
    e.m_ended = true;
    return e;
}

bool Error::fileFailed() const
{
    if (m_readOnly)
        return true;
    switch (m_code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_NOMEM:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
    case SQLITE_INTERRUPT:
    case SQLITE_NOLFS:
    case SQLITE_PERM:
    case SQLITE_ABORT:
        return true;
    case SQLITE_ERROR:
        return faultOf(*this) == Fault::Damaged;
    }
    return false;
}

QString readOnlyMessage(const QString &file)
{
    return u"データファイル %1 は読み取り専用のため、データの閲覧だけができます。\n"
           "登録・変更・貸出・返却などの書き込みはできません。"_s.arg(QDir::toNativeSeparators(file));
}

Error lastError(sqlite3 *db)
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = judged(db, sqlite3_extended_errcode(db));
    if (isReadOnlyCode(code))
        return readOnlyError(db);
    Error e(text, false, code);
    e.setFile(fileOf(db));
    return e;
}

namespace {
enum class Refusal { None, Taken, Empty, Other };

// What a constraint failure refused: the extended code tells, or else SQLite's text does.
Refusal refusal(int code, const QString &message)
{
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        return Refusal::Taken;
    if (code == SQLITE_CONSTRAINT_NOTNULL)
        return Refusal::Empty;
    if ((code & 0xff) != SQLITE_CONSTRAINT)
        return Refusal::None;
    if (message.contains(u"UNIQUE constraint failed"_s))
        return Refusal::Taken;
    if (message.contains(u"NOT NULL constraint failed"_s))
        return Refusal::Empty;
    return Refusal::Other;
}

const QString kRefused = u"入力された値は登録できません（長すぎるか、使えない値です）。"_s;

// Messages of ours are in Japanese, though one may begin with the value it refuses; SQLite's
// always begin in English, though they may name Japanese names further on.
bool saidInOurWords(const Error &e)
{
    const QString m = e.message();
    if (e.code())
        return !m.isEmpty() && m.at(0).unicode() >= 0x80;
    return std::any_of(m.cbegin(), m.cend(), [](QChar c) { return c.unicode() >= 0x80; });
}
} // namespace

namespace {
const QString kMoved = u"データファイルが、使用中に移動または削除されたため、書き込めませんでした。"
                       "プログラムを終了して、もう一度起動してください。"_s;

// What SQLite says, with SQLITE_ERROR, only of a file whose header or schema is damaged: a schema
// format number it does not know, schema rows it cannot read.
bool damageSaid(int code, const QString &message)
{
    if ((code & 0xff) != SQLITE_ERROR)
        return false;
    return message.contains(u"unsupported file format"_s) || message.contains(u"malformed database schema"_s);
}

// The fault a code tells by itself, with no file to look at.
Fault faultOfCode(int code)
{
    if (code == SQLITE_READONLY_DBMOVED)
        return Fault::Missing;
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Fault::Damaged;
    case SQLITE_IOERR:
        // A read past the end of the file: the file is shorter than its pages say.
        return code == SQLITE_IOERR_SHORT_READ ? Fault::Damaged : Fault::DiskError;
    case SQLITE_CANTOPEN:
        return Fault::DiskError;
    case SQLITE_FULL:
        return Fault::DiskFull;
    case SQLITE_READONLY:
        return Fault::ReadOnly;
    case SQLITE_PERM:
        return Fault::NoAccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Fault::Busy;
    }
    return Fault::None;
}

// As the running user may (its effective ids), not as whoever started it.
bool canAccess(const QString &path, int mode)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// Why SQLite could not open the file, from what stands at its place.
Fault cannotOpen(const QString &file)
{
    if (file.isEmpty())
        return Fault::DiskError;
    const QFileInfo fi(file);
    const QString folder = fi.absolutePath();
    if (!QFileInfo(folder).isDir())
        return Fault::Missing;
    if (!canAccess(folder, X_OK))
        return Fault::NoAccess;
    if (fi.isDir())
        return Fault::Missing;
    if (fi.exists() && !canAccess(file, R_OK))
        return Fault::NoAccess;
    // Neither the file nor a journal beside it can be written.
    if (!canAccess(folder, W_OK) || (fi.exists() && !canAccess(file, W_OK)))
        return Fault::ReadOnly;
    if (headerDamaged(file))
        return Fault::Damaged;
    return Fault::DiskError;
}

QString causeFor(int code, const QString &message, const Error *e)
{
    switch (refusal(code, message)) {
    case Refusal::Taken:
        return u"この番号（値）はすでに使われています。"_s;
    case Refusal::Empty:
        return u"入力が必要な項目が空欄です。"_s;
    case Refusal::Other:
        return kRefused;
    case Refusal::None:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return kRefused;
    case SQLITE_LOCKED:
        // Another statement of this program holds the table, not another PC.
        return u"このプログラムの別の画面または処理が同じ表を使用中のため、処理できませんでした。"
               "その画面を閉じるか処理が終わってから、もう一度実行してください。"_s;
    case SQLITE_READONLY:
        if (code != SQLITE_READONLY_DBMOVED)
            return u"データファイルが読み取り専用のため、書き込めませんでした。"_s;
        break;
    }
    const Fault f = e ? faultOf(*e) : damageSaid(code, message) ? Fault::Damaged : faultOfCode(code);
    return f == Fault::None ? QString() : faultText(f, e ? e->file() : QString());
}
} // namespace

Fault faultOf(const Error &e)
{
    if (e.readOnly())
        return Fault::ReadOnly;
    switch (e.code() & 0xff) {
    case SQLITE_CANTOPEN:
        return cannotOpen(e.file());
    case SQLITE_ERROR:
        // SQLite's general answer: its words, or the file's header, tell damage from a statement
        // it refuses.
        if (damageSaid(e.code(), e.message()) || headerDamaged(e.file()))
            return Fault::Damaged;
        return Fault::None;
    }
    return faultOfCode(e.code());
}

QString faultText(Fault f, const QString &file)
{
    switch (f) {
    case Fault::None:
        break;
    case Fault::Damaged:
        return u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"_s;
    case Fault::DiskError:
        return u"データファイルの読み書き中にエラーが起きました（ディスクまたはネットワークの障害）。"
               "ファイルが壊れているとは限りません。ディスクやネットワークの接続を確かめてから、もう一度実行してください。"_s;
    case Fault::ReadOnly:
        return u"データファイルまたはデータフォルダが読み取り専用のため、書き込めません。"
               "書き込みの権限を確かめてください。"_s;
    case Fault::NoAccess:
        return u"データファイルまたはデータフォルダを読む権限がありません。"
               "ファイルとフォルダの権限を確かめてください。"_s;
    case Fault::Busy:
        return u"他のパソコンがデータファイルを使用中のため、処理できませんでした。"
               "しばらく待ってから、もう一度実行してください。"_s;
    case Fault::Missing: {
        const QFileInfo fi(file);
        if (!file.isEmpty() && !QFileInfo(fi.absolutePath()).isDir())
            return u"データフォルダが見つかりません。ネットワーク上にデータを置いている場合は、"
                   "ネットワーク接続をご確認ください。"_s;
        if (!file.isEmpty() && fi.isDir())
            return u"データファイルの場所に、同じ名前のフォルダがあります。"
                   "そのフォルダを別の場所に移してから、データファイルを最後に取ったバックアップから戻してください。"_s;
        return kMoved;
    }
    case Fault::DiskFull:
        return u"ディスクの空き容量が足りないため、書き込めませんでした。"
               "不要なファイルを削除して空きを作ってから、もう一度実行してください。"_s;
    }
    return {};
}

bool headerDamaged(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size == 0)
        return false;
    QByteArray h = f.read(100);
    if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return true;
    // The header of the file format, field by field, and the b-tree header of page 1 after it
    // (the schema's own page), where the file is long enough to hold it.
    h += f.read(8);
    const auto *b = reinterpret_cast<const uchar *>(h.constData());
    auto be = [b](int at, int n) {
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | b[at + i];
        return v;
    };
    // Page size: a power of two from 512 to 32768, or 1 for 65536.
    const quint32 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return true;
    // The format versions (1 rollback journal, 2 write-ahead log) and the fixed payload fractions.
    if (b[18] < 1 || b[18] > 2 || b[19] < 1 || b[19] > 2 || b[21] != 64 || b[22] != 32 || b[23] != 32)
        return true;
    // Reserved bytes at the end of each page: at least 480 bytes of a page stay usable.
    if (b[20] > pageSize - 480)
        return true;
    // The page count counts where it is kept up to date: the file holds every page of it, and
    // the free list lies inside them.
    const quint32 pages = be(28, 4);
    const bool pagesValid = pages > 0 && be(92, 4) == be(24, 4);
    if (pagesValid && size < qint64(pages) * pageSize)
        return true;
    if (pagesValid && (be(32, 4) > pages || be(36, 4) >= pages))
        return true;
    // The schema format number (1 to 4) and the text encoding (1 to 3) are written with the
    // first table; only a file without a schema may hold 0 in them.
    const bool schemaEmpty = h.size() >= 105 && b[100] == 0x0d && be(103, 2) == 0;
    const quint32 schemaFormat = be(44, 4);
    if (schemaFormat > 4 || (schemaFormat == 0 && !schemaEmpty))
        return true;
    const quint32 encoding = be(56, 4);
    if (encoding > 3 || (encoding == 0 && !schemaEmpty))
        return true;
    // Incremental vacuum only where the file keeps the pages for it (auto-vacuum).
    if (be(64, 4) != 0 && be(52, 4) == 0)
        return true;
    // Reserved for expansion: zero.
    for (int at = 72; at < 92; ++at)
        if (b[at] != 0)
            return true;
    return size % pageSize != 0;
}

QString causeText(int code, const QString &message) { return causeFor(code, message, nullptr); }

QString unknownCause() { return u"データファイルの処理中にエラーが起きました。"_s; }

QString unexpectedCause() { return u"予期しないエラーが起きたため、処理を中断しました。"_s; }

QString withDetail(const QString &cause, const QString &detail) { return cause + u"\n\n詳細: "_s + detail; }

QString userMessage(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return userMessage(*db);
    return withDetail(unexpectedCause(), QString::fromUtf8(e.what()));
}

QString userMessage(const Error &e)
{
    const QString detail = e.message();
    QString cause = causeFor(e.code(), detail, &e);
    if (e.readOnly() || saidInOurWords(e))
        return detail;
    if (cause.isEmpty())
        cause = unknownCause();
    const QString label = e.fieldLabel();
    if (!label.isEmpty()) {
        switch (refusal(e.code(), detail)) {
        case Refusal::Taken:
            cause = e.fieldValue().isEmpty() ? u"この%1はすでに使われています。"_s.arg(label)
                                             : u"%1「%2」はすでに使われています。"_s.arg(label, e.fieldValue());
            break;
        case Refusal::Empty:
            cause = u"入力が必要な項目「%1」が空欄です。"_s.arg(label);
            break;
        default:
            break;
        }
    }
    return withDetail(cause, detail);
}

QStringList constraintColumns(const QString &message)
{
    const QString line = message.section(u'\n', 0, 0);
    for (const QString &head : {u"UNIQUE constraint failed: "_s, u"NOT NULL constraint failed: "_s})
        if (line.startsWith(head))
            return line.mid(head.size()).split(u", "_s, Qt::SkipEmptyParts);
    return {};
}

QString causeText(const Error &e)
{
    if (e.readOnly())
        return e.message(); // names the file
    const QString cause = causeFor(e.code(), e.message(), &e);
    return cause.isEmpty() ? e.message() : cause;
}

Connection::Connection(const QString &name) : m_name(name), m_busyTimeoutMs(kBusyTimeoutMs)
{
    QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
}

Connection::~Connection()
{
    m_kept.clear();
    openFiles().remove(m_sqlite);
    openConnections().remove(m_sqlite);
    callerTransactions().remove(m_sqlite);
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::setDatabase(const QString &file)
{
    close();
    m_file = file;
    m_readOnly = false;
}

void Connection::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        return;
    if (m_file.isEmpty())
        throw Error(u"データベースファイルが指定されていません。"_s);
    auto failed = [this](const QString &text, int code) {
        Error e(text + u": "_s + m_file, false, code);
        e.setFile(m_file);
        return e;
    };
    QFileInfo fi(m_file);
    if (!fi.absoluteDir().exists())
        throw failed(u"unable to open database file"_s, SQLITE_CANTOPEN);
    // SQLite takes a file cut short inside its header for an empty database, and fails only the
    // first write; its tables are gone all the same.
    if (fi.isFile() && fi.size() > 0 && fi.size() < 100)
        throw failed(u"file is not a database"_s, SQLITE_NOTADB);
    db.setDatabaseName(m_file);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(m_busyTimeoutMs));
    if (!db.open())
        throw failed(errorText(db.lastError()), db.lastError().nativeErrorCode().toInt());
    // Opening creates nothing until the first write; make sure the file really is a database.
    QSqlQuery q(db);
    if (!q.exec(u"PRAGMA schema_version"_s)) {
        // A damaged file says so here, at its first read.
        const QString msg = errorText(q.lastError());
        const int code = q.lastError().nativeErrorCode().toInt();
        q.finish();
        db.close();
        throw failed(msg, code);
    }
    if (m_localOnly) {
        q.exec(u"PRAGMA journal_mode = WAL"_s);
        q.exec(u"PRAGMA synchronous = NORMAL"_s);
    }
    m_sqlite = sqliteOf(db.driver());
    openFiles().insert(m_sqlite, m_file);
    openConnections().insert(m_sqlite, this);
    m_depth = 0;
    m_endedCode = 0;
}

void Connection::close()
{
    m_kept.clear();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
    openFiles().remove(m_sqlite);
    openConnections().remove(m_sqlite);
    callerTransactions().remove(m_sqlite);
    m_sqlite = nullptr;
    m_depth = 0;
    m_endedCode = 0;
}

void Connection::setBusyTimeout(int ms)
{
    m_busyTimeoutMs = ms;
    if (!isOpen())
        return;
    // Straight on SQLite: the return changes it around every scan.
    sqlite3_busy_timeout(sqliteHandle(), ms);
}

bool Connection::isOpen() const { return QSqlDatabase::database(m_name, false).isOpen(); }

QSqlDatabase Connection::handle()
{
    open();
    return QSqlDatabase::database(m_name, false);
}

sqlite3 *Connection::sqliteHandle()
{
    sqlite3 *db = sqliteOf(handle().driver());
    if (!db)
        throw Error(u"SQLite の接続がありません。"_s);
    return db;
}

void execPrepared(QSqlQuery &q, const QVariantList &params)
{
    Connection *c = openConnections().value(sqliteOf(q.driver()));
    if (!c) {
        run(q, params);
        return;
    }
    c->checkTransaction();
    try {
        run(q, params);
    } catch (const Error &e) {
        throw c->statementFailed(e);
    }
}

bool next(QSqlQuery &q)
{
    if (q.next())
        return true;
    if (!q.lastError().isValid())
        return false;
    const Error e = failure(q);
    Connection *c = openConnections().value(sqliteOf(q.driver()));
    throw c ? c->statementFailed(e) : e;
}

// SQLite ends a transaction of its own accord after some failures (an I/O error, a full disk), and
// one it could not end stays open. A statement never runs inside a transaction nobody is going to
// end, nor outside the one its caller began: that would leave an operation half-written.
void Connection::checkTransaction()
{
    if (!m_sqlite)
        return;
    const bool open = sqlite3_get_autocommit(m_sqlite) == 0;
    if (m_depth == 0 && !open) {
        callerTransactions().remove(m_sqlite);
    } else if (m_depth == 0 && !callerTransactions().contains(m_sqlite)) {
        sqlite3_exec(m_sqlite, "ROLLBACK", nullptr, nullptr, nullptr);
    } else if (m_depth > 0 && !open) {
        m_rollbackOnly = true;
        throw Error::transactionEnded(m_endedCode);
    }
}

Error Connection::statementFailed(const Error &e)
{
    if (m_depth == 0 || !m_sqlite || sqlite3_get_autocommit(m_sqlite) == 0)
        return e;
    // Whatever the failure was, a refused row included, the rows written before it are gone.
    m_rollbackOnly = true;
    if (!m_endedCode)
        m_endedCode = e.code();
    return e.endedTransaction() ? e : Error::transactionEnded(m_endedCode);
}

void Connection::addBeforeWrite(QObject *owner, std::function<void()> fn)
{
    removeBeforeWrite(owner);
    m_beforeWrite.append({QPointer<QObject>(owner), std::move(fn)});
}

void Connection::removeBeforeWrite(const QObject *owner)
{
    m_beforeWrite.removeIf([owner](const auto &w) { return w.first.isNull() || w.first.data() == owner; });
}

void Connection::beforeWrite(const QString &sql)
{
    if (m_beforeWrite.isEmpty() || (!sql.isEmpty() && onlyReads(sql)))
        return;
    // A callback reads, and may take itself off the list.
    const auto calls = m_beforeWrite;
    for (const auto &[owner, fn] : calls)
        if (owner)
            fn();
    m_beforeWrite.removeIf([](const auto &w) { return w.first.isNull(); });
}

QSqlQuery Connection::prepare(const QString &sql)
{
    beforeWrite(sql);
    QSqlQuery q(handle());
    checkTransaction();
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw statementFailed(failure(q, sql));
    return q;
}

QSqlQuery Connection::exec(const QString &sql, const QVariantList &params)
{
    beforeWrite(sql);
    QSqlQuery q(handle());
    checkTransaction();
    q.setForwardOnly(true);
    try {
        if (params.isEmpty()) {
            if (!q.exec(sql))
                throw failure(q, sql);
        } else {
            if (!q.prepare(sql))
                throw failure(q, sql);
            run(q, params);
        }
    } catch (const Error &e) {
        throw statementFailed(e);
    }
    noteCallerTransaction(m_sqlite, m_depth);
    return q;
}

QSqlQuery &Connection::execKept(const QString &sql, const QVariantList &params)
{
    std::unique_ptr<QSqlQuery> &q = m_kept[sql];
    if (!q) {
        q = std::make_unique<QSqlQuery>(prepare(sql));
    } else {
        beforeWrite(sql);
        checkTransaction();
    }
    try {
        run(*q, params);
    } catch (const Error &e) {
        throw statementFailed(e);
    }
    noteCallerTransaction(m_sqlite, m_depth);
    return *q;
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = exec(sql, params);
    return Db::next(q) ? q.value(0) : QVariant();
}

void Connection::runScript(const QString &script)
{
    for (const QString &stmt : splitScript(script))
        exec(stmt);
}

bool Connection::tableExists(const QString &table)
{
    return scalar(u"SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"_s, {table})
               .toInt() > 0;
}

bool Connection::columnExists(const QString &table, const QString &column)
{
    return columns(table).contains(column, Qt::CaseInsensitive);
}

QString Connection::columnType(const QString &table, const QString &column)
{
    QSqlQuery q = exec(u"SELECT name, type FROM pragma_table_info(?)"_s, {table});
    while (Db::next(q))
        if (q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0)
            return q.value(1).toString();
    return {};
}

QStringList Connection::columns(const QString &table)
{
    QStringList out;
    QSqlQuery q = exec(u"SELECT name FROM pragma_table_info(?)"_s, {table});
    while (Db::next(q))
        out << q.value(0).toString();
    return out;
}

bool Connection::indexExists(const QString &index)
{
    return scalar(u"SELECT count(*) FROM sqlite_master WHERE type='index' AND lower(name)=lower(?)"_s, {index})
               .toInt() > 0;
}

void Connection::vacuum()
{
    if (m_depth > 0)
        throw Error(u"cannot VACUUM inside a transaction"_s);
    exec(u"VACUUM"_s);
}

void Connection::begin()
{
    if (m_depth == 0) {
        execKept(u"BEGIN IMMEDIATE"_s);
        callerTransactions().remove(m_sqlite); // the connection's own
        m_rollbackOnly = false;
        m_endedCode = 0;
    }
    ++m_depth;
}

void Connection::commit()
{
    if (m_depth == 0)
        throw Error(u"commit without a transaction"_s);
    if (m_depth > 1) {
        --m_depth;
        return;
    }
    if (m_rollbackOnly) {
        const bool ended = m_sqlite && sqlite3_get_autocommit(m_sqlite) != 0;
        const int code = m_endedCode;
        rollback();
        if (ended)
            throw Error::transactionEnded(code);
        throw Error(kPartUndone);
    }
    if (!m_sqlite) {
        m_depth = 0;
        throw Error(u"commit without a transaction"_s);
    }
    // Another PC still reading the file holds the COMMIT back. SQLite's busy handler waits for it;
    // a COMMIT refused as busy all the same is tried again while the busy time lasts. The
    // transaction stays whole meanwhile, and one that cannot be committed is rolled back.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = sqlite3_exec(m_sqlite, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            m_depth = 0;
            return;
        }
        if ((rc & 0xff) != SQLITE_BUSY || waited.elapsed() >= m_busyTimeoutMs
            || sqlite3_get_autocommit(m_sqlite) != 0) {
            const Error failed = lastError(m_sqlite);
            rollback();
            throw failed;
        }
        QThread::msleep(10);
    }
}

void Connection::rollback()
{
    if (m_depth == 0)
        return;
    if (m_depth > 1) {
        --m_depth;
        m_rollbackOnly = true;
        return;
    }
    m_depth = 0;
    m_rollbackOnly = false;
    m_endedCode = 0;
    if (!m_sqlite)
        return;
    sqlite3_exec(m_sqlite, "ROLLBACK", nullptr, nullptr, nullptr);
    // A transaction SQLite could not roll back ends with the connection: closing drops its changes.
    if (sqlite3_get_autocommit(m_sqlite) == 0)
        close();
}

QString dateText(const QDate &d) { return d.toString(u"yyyy-MM-dd"_s); }

QString dateTimeText(const QDateTime &dt)
{
    if (dt.time() == QTime(0, 0))
        return dateText(dt.date());
    return dt.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

QDateTime parseDateTime(const QVariant &stored)
{
    if (stored.isNull())
        return {};
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime();
    if (stored.typeId() == QMetaType::QDate)
        return stored.toDate().startOfDay();
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong
        || stored.typeId() == QMetaType::Int) {
        // A date stored as a number by another program: days since 1899-12-30.
        double days = stored.toDouble();
        QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        return base.addMSecs(qint64(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5)));
    }
    QString s = stored.toString().trimmed();
    if (s.isEmpty())
        return {};
    s.replace(u'T', u' ');
    s.replace(u'/', u'-');
    // The forms SQLite keeps, read without QDateTime::fromString: a table of 100k copies
    // holds 200k dates, and the format parser costs several microseconds a try.
    if (QDateTime dt = parseIsoDateTime(s); dt.isValid())
        return dt;
    static const QString formats[] = {u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"yyyy-MM-dd HH:mm:ss"_s,
                                      u"yyyy-MM-dd HH:mm"_s, u"yyyy-MM-dd"_s, u"yyyy-M-d"_s,
                                      u"yyyy-M-d H:mm:ss"_s};
    for (const QString &f : formats) {
        QDateTime dt = QDateTime::fromString(s, f);
        if (dt.isValid())
            return dt;
    }
    QDate d = QDate::fromString(s.left(10), u"yyyy-MM-dd"_s);
    return d.isValid() ? d.startOfDay() : QDateTime();
}

QVariant toDb(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return dateTimeText(v.toDateTime());
    case QMetaType::QDate:
        return dateText(v.toDate());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

QStringList splitScript(const QString &script)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (qsizetype i = 0; i < script.size(); ++i) {
        QChar c = script.at(i);
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
            cur += c;
        } else if (c == u'-' && i + 1 < script.size() && script.at(i + 1) == u'-') {
            while (i < script.size() && script.at(i) != u'\n')
                ++i;
            cur += u'\n';
        } else if (c == u';') {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(u'"', u"\"\""_s);
    return u'"' + n + u'"';
}

} // namespace Db
