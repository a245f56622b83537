#pragma once
// What the book registers share: the statement over the copies joined to their masters, the
// choice of copies of each register, and the A4 register laid out from rows read one at a time.
#include <QDate>
#include <QString>
#include <QVariantList>

class Progress;
namespace Db { class Connection; }
namespace Report { class ReportDocument; }

namespace Daicyo {

// The master a register is grouped by.
enum class Group { None, Ndc, Hkn, Zaigen };

struct Query
{
    QString sql;
    QVariantList params;
};

// Every column of Book in table order, then each master's key (as NDC_ID_1 …) and name.
QString joinedSelect();

// The copies a register lists.
struct Selection
{
    bool byPeriod = false;       // false: by book number
    QString fromNumber, toNumber; // as typed; a text that is no 32-bit integer counts as 0
    QDate fromDate, toDate;      // both days included
    bool leaveOutDiscarded = false;
    Group group = Group::None;   // with a third range over the master's key
    int fromCode = 0, toCode = 0;
};
Query registerQuery(const Selection &s);
// Copies registered in the period, discarded ones included.
Query newBooksQuery(const QDate &from, const QDate &to);
// Copies discarded (flag set) with a discard date in the period.
Query discardedQuery(const QDate &from, const QDate &to);

// The integer of a book-number field: 0 for a text that is not a 32-bit integer.
int numberOf(const QString &text);
// "図書番号 1 ～　99 " and "期間 2025/04/01 ～　2025/04/30 ".
QString numberRangeLine(const QString &from, const QString &to);
QString periodRangeLine(const QDate &from, const QDate &to);

enum class Layout { Register, NewBooks };

struct ReportSpec
{
    QString title;
    QString rangeLine;
    QString libraryName;
    Layout layout = Layout::Register;
    Group group = Group::None; // the query must be ordered by this master's key
};

// Lays the report out over the rows of the query, read one at a time. Returns the number of
// rows, or -1 when the user cancelled the progress.
int layoutReport(Report::ReportDocument &doc, Db::Connection &c, const Query &q, const ReportSpec &setup,
                 Progress *progress = nullptr);

} // namespace Daicyo
