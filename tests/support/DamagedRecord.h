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

// One damaged page of a table, as a bad sector or a torn write leaves it: the leaf page in the
// middle of the table's b-tree zeroed or filled with random bytes. SQLite then answers
// SQLITE_CORRUPT for every statement that walks the table through that page, while the table's
// indexes still name every row.
enum class PageDamage { Zeroed, RandomBytes };

// Damages the middle leaf page of the table's b-tree. The file must be closed by every
// connection. rowids receives the rows the page held (in order). False (with why) when the table
// has fewer than three leaf pages or the file cannot be written.
bool damageLeafPage(const QString &file, const QString &table, PageDamage how, QList<qint64> *rowids, QString *why);
