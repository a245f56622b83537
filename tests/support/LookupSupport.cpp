/*
 * Backs the look-up tests with a table of TLookupRecord string members addressed by name through
 * pointers to members, so members() and member() walk the same list in the same order. columnsOf
 * builds the CREATE TABLE statement for Book or Book2, whose column names differ by a suffix.
 * serve rewrites recorded answers so that addresses inside them lead to the local server.
 */
#include "LookupSupport.h"

#include "core/U_DM.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

struct Member
{
    const char *name;
    // A pointer to member, applied to a record as r.*field.
    QString TLookupRecord::*field;
};

// This order is the order of members() output; a member left out here is never listed or found by
// name.
const Member kMembers[] = {
    {"syomei1", &TLookupRecord::syomei1},       {"syomei2", &TLookupRecord::syomei2},
    {"syomei3", &TLookupRecord::syomei3},       {"volume", &TLookupRecord::volume},
    {"cyosya1", &TLookupRecord::cyosya1},       {"cyosya2", &TLookupRecord::cyosya2},
    {"cyosya3", &TLookupRecord::cyosya3},       {"cyosya4", &TLookupRecord::cyosya4},
    {"key1", &TLookupRecord::key1},             {"key2", &TLookupRecord::key2},
    {"syuppansya", &TLookupRecord::syuppansya}, {"syuppannen", &TLookupRecord::syuppannen},
    {"ookisa", &TLookupRecord::ookisa},         {"pageSuu", &TLookupRecord::pageSuu},
    {"kakaku", &TLookupRecord::kakaku},         {"URL", &TLookupRecord::URL},
    {"NDC", &TLookupRecord::NDC},               {"ISBN", &TLookupRecord::ISBN},
    {"kenmei1", &TLookupRecord::kenmei1},
};

QString columnsOf(const QString &table, bool book)
{
    // Book gets BOOK_ID, tourokubi and the _ID suffix; Book2 gets BOOK2_ID, tourokubi2 and _ID2,
    // so HKN_ID in Book is HKN_ID2 in Book2.
    const QString id = book ? u"BOOK_ID"_s : u"BOOK2_ID"_s;
    const QString suffix = book ? u"_ID"_s : u"_ID2"_s;
    QString c = u"\"%1\" INTEGER Not null PRIMARY KEY, \"%2\" DateTime, "_s.arg(id, book ? u"tourokubi"_s : u"tourokubi2"_s);
    c += u"\"syomei1\" VARChar(60), \"syomei2\" VARChar(60), \"syomei3\" VARChar(60), "
         "\"cyosya1\" VARChar(30), \"cyosya2\" VARChar(30), \"cyosya3\" VARChar(30), \"cyosya4\" VARChar(30), "
         "\"syuppansya\" VARChar(30), \"syuppannen\" VARChar(14), \"ookisa\" VARChar(15), \"pageSuu\" VARChar(10), "
         "\"kakaku\" real, \"seikyu\" VARChar(20), \"biko\" VARChar(10), \"kenmei1\" TEXT, \"NDC_ID\" real, "_s;
    c += u"\"HKN%1\" INTEGER, \"ZAIGEN%1\" INTEGER, \"UKEIRE%1\" INTEGER, "_s.arg(suffix);
    c += u"\"kashidashiF\" BOOLEAN, \"yoyakuF\" BOOLEAN, \"kintaiF\" BOOLEAN, \"heikaF\" BOOLEAN, "
         "\"tenkenF\" BOOLEAN, \"haikiF\" BOOLEAN, \"key1\" VARChar(30), \"key2\" VARChar(30), "_s;
    c += book ? u"\"ISBN\" VARChar(15), "_s : u"\"ISBN2\" VARChar(15), "_s;
    // Book gets yobi1_ID to yobi5_ID, Book2 gets yobi1 to yobi5.
    for (int i = 1; i <= 5; ++i)
        c += book ? u"\"yobi%1_ID\" INTEGER, "_s.arg(i) : u"\"yobi%1\" INTEGER, "_s.arg(i);
    c += u"\"haiki_date\" DateTime, \"URL\" VARChar(100), \"sakujoF\" BOOLEAN, \"count\" INTEGER"_s;
    // IF NOT EXISTS leaves an existing table untouched, so a second call does nothing.
    return u"CREATE TABLE IF NOT EXISTS \"%1\" (%2)"_s.arg(table, c);
}

} // namespace

void LookupTest::createBookTables()
{
    DM->FDConnectionMain.exec(columnsOf(u"Book"_s, true));
    DM->FDConnectionMain.exec(columnsOf(u"Book2"_s, false));
}

void LookupTest::serve(HttpServer &server, const QString &target, const QString &file, const QString &host)
{
    QFile f(QStringLiteral(LBX_TEST_DATA) + u'/' + file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test data file %s", qPrintable(file));
    QByteArray body = f.readAll();
    body.replace(host.toUtf8(), server.base().toUtf8());
    server.route(target, body);
}

QStringList LookupTest::members(const TLookupRecord &r)
{
    QStringList out;
    for (const Member &m : kMembers)
        if (!(r.*m.field).isEmpty())
            out << QString::fromLatin1(m.name) + u'=' + r.*m.field;
    return out;
}

QString *LookupTest::member(TLookupRecord &r, const QString &name)
{
    for (const Member &m : kMembers)
        if (name == QLatin1StringView(m.name))
            return &(r.*m.field);
    return nullptr;
}

QStringList LookupTest::values(DataSet *ds, const QStringList &columns)
{
    QStringList out;
    for (const QString &c : columns) {
        const Field f = ds->fieldByName(c);
        // NULL is written as the word NULL, so it stays apart from an empty string.
        out << c + u'=' + (f.isNull() ? u"NULL"_s : f.asString());
    }
    return out;
}

QStringList LookupTest::columns(const QStringList &entries)
{
    QStringList out;
    for (const QString &e : entries)
        out << e.section(u'=', 0, 0);
    return out;
}
