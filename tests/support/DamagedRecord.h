#pragma once
// Damage written into an SQLite file's bytes as a bad sector, a torn write or a copy cut short
// leaves it. One damaged record: the record's header claims more bytes than the record holds, so
// SQLite answers SQLITE_CORRUPT when a statement reads that row, while the rows before it read as
// usual. The other functions write into a page, the header or the free list, or cut the file.
#include <QByteArray>
#include <QList>
#include <QString>

// Damages the row with this rowid of the table. The file must be closed by every connection.
// False (with why) when the row is not found or its record is too large to damage this way.
bool damageRecord(const QString &file, const QString &table, qint64 rowid, QString *why);

// The page holding the row's record (its leaf page), 0 when not found; the page size in *pageSize.
quint32 leafPageOf(const QString &file, const QString &table, qint64 rowid, int *pageSize);
// Bytes written over the file at an offset. False when the file cannot be written.
bool writeBytes(const QString &file, qint64 at, const QByteArray &bytes);
// The file cut to so many bytes.
bool cutFile(const QString &file, qint64 size);
// The first trunk page of the file's free list (0 when the list is empty).
quint32 freeListTrunk(const QString &file);

// A field of the file's 100-byte header overwritten with a value the file format does not allow
// there (or, for the reserved bytes, that leaves the cells of full pages inside the reserved end).
enum class HeaderField {
    SchemaFormat,     // bytes 44-47, the schema format number (1 to 4)
    PageSize,         // bytes 16-17 (a power of two from 512 to 32768, or 1 for 65536)
    ReservedBytes,    // byte 20, the bytes kept unused at the end of each page
    PayloadFractions, // bytes 21-23 (64, 32, 32)
};
bool damageHeader(const QString &file, HeaderField field);

// One damaged page of a table, as a bad sector or a torn write leaves it: the leaf page in the
// middle of the table's b-tree zeroed or filled with random bytes. SQLite then answers
// SQLITE_CORRUPT for every statement that walks the table through that page, while the table's
// indexes still name every row.
enum class PageDamage { Zeroed, RandomBytes };

// Damages the middle leaf page of the table's b-tree. The file must be closed by every
// connection. rowids receives the rows the page held (in order). False (with why) when the table
// has fewer than three leaf pages or the file cannot be written.
bool damageLeafPage(const QString &file, const QString &table, PageDamage how, QList<qint64> *rowids, QString *why);
