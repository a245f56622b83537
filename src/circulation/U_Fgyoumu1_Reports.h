#pragma once
// The counter's printouts: the daily lending and returns reports over a period, the list of
// reservations, and the sheet of control barcodes that let the librarian drive the counter from
// the scanner alone.
#include <QDate>
#include <QString>

class DataSet;
namespace Report { class ReportDocument; }

enum class DailyReport { Lending, Returns };

// The report's record set: borrower's pupil number and name, the lending record, the copy's title
// and class.
void DefineDailyReportRows(DataSet &rows);
// Every lending record lent (Lending) or returned (Returns) from the first to the last day, both
// included, by pupil number and return date; records of cancelled loans are gone. Throws Db::Error.
void OpenDailyReport(DataSet &rows, DailyReport kind, const QDate &from, const QDate &to);
// How many users those records are of, each counted once. Throws Db::Error.
int DailyReportUsers(DailyReport kind, const QDate &from, const QDate &to);

// "貸出図書一覧表" / "返却図書一覧表" over the open rows; fromText and toText are the period as the
// range dialog gave it.
void LayoutDailyReport(Report::ReportDocument &doc, DailyReport kind, DataSet &rows, const QString &library,
                       const QString &fromText, const QString &toText, int users);

// The list "予　約　者　一　覧　表" of the rows of a reservation list (DefineReservationList).
void LayoutReservationList(Report::ReportDocument &doc, DataSet &list, const QString &library);

// The fixed sheet: "LENDING" and "RETURN" switch the counter's tabs, "ACTION" and "CANCEL" lend or
// cancel the pending list, each as a Code 39 barcode with its caption.
void LayoutControlSheet(Report::ReportDocument &doc);
