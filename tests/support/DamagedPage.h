#pragma once
// One damaged page of a table in an SQLite file, as a bad sector or a torn write leaves it: the
// leaf page in the middle of the table's b-tree is zeroed or filled with random bytes. SQLite then
// answers SQLITE_CORRUPT for every statement that walks the table through that page, while the
// table's indexes still name every row.
#include <QList>
#include <QString>

enum class PageDamage { Zeroed, RandomBytes };

// Damages the middle leaf page of the table's b-tree. The file must be closed by every
// connection. rowids receives the rows the page held (in order). False (with why) when the table
// has fewer than three leaf pages or the file cannot be written.
bool damageLeafPage(const QString &file, const QString &table, PageDamage how, QList<qint64> *rowids, QString *why);
