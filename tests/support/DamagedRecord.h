#pragma once
// One damaged record in an SQLite file, written into the file's bytes as a bad sector or a torn
// write leaves it: the record's header claims more bytes than the record holds, so SQLite answers
// SQLITE_CORRUPT when a statement reads that row, while the rows before it read as usual.
#include <QString>

// Damages the row with this rowid of the table. The file must be closed by every connection.
// False (with why) when the row is not found or its record is too large to damage this way.
bool damageRecord(const QString &file, const QString &table, qint64 rowid, QString *why);
