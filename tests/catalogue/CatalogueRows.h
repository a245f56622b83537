#pragma once
// What the catalogue tests read back from the main database and the files they hand to its
// imports, shared by the tests of this folder.
#include "Fixture.h"

#include "platform/Db.h"

#include <QFile>
#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace CatalogueRows {

using namespace Qt::StringLiterals;

// Every column of every book, one text a book, in number order.
inline QStringList allBooks(Db::Connection &c)
{
    QStringList parts;
    for (const QString &col : c.columns(u"Book"_s))
        parts << u"quote(%1)"_s.arg(col);
    QStringList out;
    QSqlQuery q = c.exec(u"SELECT "_s + parts.join(u" || '|' || "_s) + u" FROM Book ORDER BY BOOK_ID"_s);
    while (Db::next(q))
        out << q.value(0).toString();
    return out;
}

// A scan file of the stock check as the scanning tool writes it; a value of null stands for a
// NULL number.
inline QString writeScan(const Fixture &fx, const QVariantList &numbers)
{
    const QString file = fx.root() + u"/ChkData.db3"_s;
    QFile::remove(file);
    Db::Connection c(u"scanFileMaker"_s);
    c.setDatabase(file);
    Db::Transaction tr(c);
    c.exec(u"CREATE TABLE chkTBL (SNo INTEGER PRIMARY KEY, BOOK_ID INTEGER)"_s);
    QSqlQuery q = c.prepare(u"INSERT INTO chkTBL (BOOK_ID) VALUES (?)"_s);
    for (const QVariant &n : numbers)
        Db::execPrepared(q, {n});
    tr.commit();
    return file;
}

// A line of a MARC text file: tab-separated fields, the given ones filled.
inline QString marcLine(int fieldCount, const QMap<int, QString> &values)
{
    QStringList f(fieldCount);
    for (auto it = values.begin(); it != values.end(); ++it)
        f[it.key()] = it.value();
    return f.join(u'\t');
}

} // namespace CatalogueRows
