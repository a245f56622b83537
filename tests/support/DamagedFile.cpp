#include "DamagedFile.h"
#include "DamagedRecord.h"

#include "platform/Db.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

int pageSizeOf(const QByteArray &header)
{
    const int size = qFromBigEndian<quint16>(header.constData() + 16);
    return size == 1 ? 65536 : size;
}

bool writeAt(const QString &file, qint64 at, const QByteArray &bytes, QString *why)
{
    if (writeBytes(file, at, bytes))
        return true;
    *why = u"cannot write "_s + file;
    return false;
}

QByteArray randomBytes(int seed, int n)
{
    QRandomGenerator random{quint32(seed)};
    QByteArray bytes(n, '\0');
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

bool headerField(const QString &file, HeaderField field, QString *why)
{
    if (damageHeader(file, field))
        return true;
    *why = u"cannot write "_s + file;
    return false;
}

// Another PC in the middle of a long write goes off: the sqlite3 shell, with a cache too small to
// hold the update, has written its rollback journal and some changed pages into the file when it
// is killed. The journal is then hot: the next connection to open the file plays it back.
bool killWriterMidway(const QString &file, const QByteArray &update, QString *why)
{
    QTemporaryDir dir;
    const QString mark = dir.filePath(u"writing"_s);
    QProcess shell;
    shell.start(u"sqlite3"_s, {file});
    if (!shell.waitForStarted()) {
        *why = u"no sqlite3 shell"_s;
        return false;
    }
    shell.write(".bail on\nPRAGMA cache_size = 2;\nBEGIN;\n" + update + "\n.shell touch '" + mark.toUtf8() + "'\n");
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(mark) && !deadline.hasExpired() && shell.state() == QProcess::Running)
        QTest::qWait(10);
    shell.kill();
    shell.waitForFinished();
    if (!QFile::exists(mark) || !QFile::exists(file + u"-journal"_s)) {
        *why = u"the writer left no journal: "_s + QString::fromUtf8(shell.readAllStandardError());
        return false;
    }
    return true;
}

// Damages the journal's copy of a leaf page of Book, keeping the bytes the journal's checksum
// samples (every 200th from the end of the page), so that the playback takes the page as sound.
bool damageJournalPage(const QString &file, const QList<quint32> &leaves, QString *why)
{
    QFile f(file + u"-journal"_s);
    if (!f.open(QIODevice::ReadWrite)) {
        *why = f.errorString();
        return false;
    }
    QByteArray journal = f.readAll();
    // The header: the number of page records played back (all that fit when unknown), the sector
    // the records start at, the page size.
    const quint32 records = qFromBigEndian<quint32>(journal.constData() + 8);
    const int sector = qFromBigEndian<quint32>(journal.constData() + 20);
    const int page = qFromBigEndian<quint32>(journal.constData() + 24);
    const QByteArray noise = randomBytes(1, page);
    qint64 at = sector;
    for (quint32 n = 0; (records == 0xffffffff || n < records) && at + 8 + page <= journal.size(); ++n, at += 8 + page) {
        if (!leaves.contains(qFromBigEndian<quint32>(journal.constData() + at)))
            continue;
        for (int i = 300; i < 1200; ++i)
            if ((page - i) % 200 != 0)
                journal[at + 4 + i] = noise.at(i);
        f.seek(0);
        if (f.write(journal) != journal.size()) {
            *why = f.errorString();
            return false;
        }
        return true;
    }
    *why = u"no page of Book in the journal"_s;
    return false;
}

// Damages the page number of every journal record of the pages given, in every part of the
// journal (a writer that spilled pages more than once wrote a header for each part). A record
// numbered past the file's pages of the time is passed over by the playback, while the checksum,
// which covers only the page's bytes, still holds: those pages keep what the writer left in them.
bool damageJournalPageNumbers(const QString &file, const QList<quint32> &pages, QString *why)
{
    QFile f(file + u"-journal"_s);
    if (!f.open(QIODevice::ReadWrite)) {
        *why = f.errorString();
        return false;
    }
    QByteArray journal = f.readAll();
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    int damaged = 0;
    qint64 header = 0;
    while (header + 28 <= journal.size() && journal.mid(header, 8) == magic) {
        const quint32 records = qFromBigEndian<quint32>(journal.constData() + header + 8);
        const qint64 sector = qFromBigEndian<quint32>(journal.constData() + header + 20);
        const qint64 page = qFromBigEndian<quint32>(journal.constData() + header + 24);
        if (sector < 512 || page < 512)
            break;
        qint64 at = header + sector;
        for (quint32 n = 0; (records == 0xffffffff || n < records) && at + 8 + page <= journal.size(); ++n, at += 8 + page) {
            if (!pages.contains(qFromBigEndian<quint32>(journal.constData() + at)))
                continue;
            qToBigEndian<quint32>(0x7ffffff0, journal.data() + at);
            ++damaged;
        }
        header = (at + sector - 1) / sector * sector;
    }
    if (!damaged) {
        *why = u"no record of those pages in the journal"_s;
        return false;
    }
    f.seek(0);
    if (f.write(journal) != journal.size()) {
        *why = f.errorString();
        return false;
    }
    return true;
}

} // namespace

void fillForDamage(const QString &file, int books)
{
    Db::Connection c(u"fillForDamage"_s);
    c.setDatabase(file);
    {
        Db::Transaction tx(c);
        QSqlQuery q = c.prepare(u"INSERT OR REPLACE INTO Book (BOOK_ID, syomei2, cyosya1, key1, ISBN) VALUES (?, ?, ?, ?, ?)"_s);
        for (int id = 1; id <= books; ++id)
            Db::execPrepared(q, {id, u"図書館の本 第%1巻　サンプルの書名"_s.arg(id), u"著者 %1"_s.arg(id),
                                 u"ﾄｼｮｶﾝﾉﾎﾝ %1"_s.arg(id), u"978412345%1"_s.arg(id, 4, 10, QChar(u'0'))});
        tx.commit();
    }
    c.exec(u"DELETE FROM Book WHERE BOOK_ID > ?"_s, {books * 2 / 3});
    c.close();
}

QList<quint32> leafPages(const QString &file, const QString &table)
{
    QList<quint32> pages;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno", -1,
                           &st, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            pages << quint32(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return pages;
}

bool damageFile(const QString &file, FileDamage damage, QString *why, int seed)
{
    if (damage == FileDamage::Removed) {
        if (!QFile::remove(file)) {
            *why = u"cannot remove "_s + file;
            return false;
        }
        return true;
    }
    QByteArray header;
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || (header = f.read(100)).size() < 100) {
            *why = u"no database at "_s + file;
            return false;
        }
    }
    const int page = pageSizeOf(header);
    const QList<quint32> leaves = leafPages(file, u"Book"_s);
    if (leaves.size() < 4) {
        *why = u"too few pages of Book"_s;
        return false;
    }
    const qint64 middle = qint64(leaves.at(leaves.size() / 2) - 1) * page;
    switch (damage) {
    case FileDamage::PageBytes:
        return writeAt(file, middle + 200, randomBytes(seed, 64), why);
    case FileDamage::ZeroedLeaf:
        return writeAt(file, middle, QByteArray(page, '\0'), why);
    case FileDamage::FreeList: {
        const quint32 trunk = qFromBigEndian<quint32>(header.constData() + 32);
        if (!trunk) {
            *why = u"no free pages"_s;
            return false;
        }
        // The trunk's count of leaves and its first entries.
        return writeAt(file, qint64(trunk - 1) * page + 4, QByteArray(16, '\xff'), why);
    }
    case FileDamage::HeaderCut: {
        QFile f(file);
        if (!f.resize(50)) {
            *why = f.errorString();
            return false;
        }
        return true;
    }
    case FileDamage::HotJournal:
        return killWriterMidway(file, "UPDATE Book SET syomei2 = syomei2 || '（改）';", why);
    case FileDamage::DamagedJournal:
        return killWriterMidway(file, "UPDATE Book SET syomei2 = syomei2 || '（改）';", why)
               && damageJournalPage(file, leaves, why);
    case FileDamage::JournalIndexes:
        // Each key keeps its length, so each row is rewritten in its place: the table's tree
        // stays as it was whichever of its pages the writer had written.
        return killWriterMidway(file, "UPDATE Book SET key1 = replace(key1, ' ', '!');", why)
               && damageJournalPageNumbers(file, leaves, why);
    case FileDamage::SchemaFormat:
        return headerField(file, HeaderField::SchemaFormat, why);
    case FileDamage::PageSize:
        return headerField(file, HeaderField::PageSize, why);
    case FileDamage::ReservedBytes:
        return headerField(file, HeaderField::ReservedBytes, why);
    case FileDamage::PayloadFractions:
        return headerField(file, HeaderField::PayloadFractions, why);
    case FileDamage::Removed:
        break;
    }
    return true;
}

int vacuumAnswer(const QString &file)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(u"copy.db3"_s);
    if (!QFile::copy(file, copy))
        return -1;
    if (QFile::exists(file + u"-journal"_s))
        QFile::copy(file + u"-journal"_s, copy + u"-journal"_s);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc & 0xff;
}
