#pragma once
// How the catalogue's screens tell a database failure: a taken book number apart from any other
// failure, bad data apart from a failing file, and a sentence of ours around SQLite's cause.
#include "platform/Db.h"

#include <QString>

namespace Causes {

// The table refused the row because its number is in use: a UNIQUE or PRIMARY KEY refusal on
// that column (named without its table, any case).
bool numberTaken(const Db::Error &e, const QString &column);
// A value refused by the table or by the program's own checks; not a failing file, a busy file or
// a transaction SQLite ended.
bool badData(const Db::Error &e);
// head, the cause in Japanese, then tail; SQLite's own text only as the last line "詳細: ".
QString told(const QString &head, const Db::Error &e, const QString &tail = {});
// The same for a cause given as text (as Db::causeText gives it: SQLite's text where it has no
// words of ours).
QString told(const QString &head, const QString &cause, const QString &tail);
// One row's failure among others: head and the cause, SQLite's text on a line "詳細: " of its own.
QString line(const QString &head, const Db::Error &e);
// The same failure said with told(), keeping its code.
Db::Error retold(const QString &head, const Db::Error &e, const QString &tail = {});

} // namespace Causes
