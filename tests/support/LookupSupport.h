#pragma once
// Helpers of the look-up tests: the book tables, recorded answers served as if from the
// service's own host, and the looked-up record as text.
#include "HttpServer.h"

#include "core/U_Lookup.h"

#include <QStringList>

class DataSet;

namespace LookupTest {

// Book and Book2 in the main database with their full column layout, when missing.
void createBookTables();
// Serves tests/data/<file> for the target, with the service's address `host` in it replaced by
// the local server's, as the answer would read had the service been asked there.
void serve(HttpServer &server, const QString &target, const QString &file, const QString &host);
// "member=value" for every non-empty member, in the record's order.
QStringList members(const TLookupRecord &r);
// The member of that name; nullptr for an unknown name.
QString *member(TLookupRecord &r, const QString &name);
// "column=value" of the given columns of the current record, "column=NULL" for NULL.
QStringList values(DataSet *ds, const QStringList &columns);
// The column names of "column=value" entries.
QStringList columns(const QStringList &entries);

} // namespace LookupTest
