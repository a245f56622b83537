#pragma once
// What the registration statistics share: the work table WTBL of one row per NDC middle class
// and ten cells, the rules that place a copy in it, the report of the table with a subtotal per
// main class, and the screen that runs one tally and shows its report.
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <optional>

class DataSet;
class Progress;
class QDateEdit;
class QProgressBar;
class QPushButton;
class QSqlQuery;
namespace Db { class Connection; }
namespace Report { class ReportDocument; }

namespace Statistics {

constexpr int kCells = 10;          // k01 .. k10
constexpr int kTotal = kCells;      // goukei, as a cell index of a report
constexpr int kEarlierYears = 9;    // k10 of the fiscal-year tables
constexpr int kUnclassified = -1;   // the row of copies without a master class

// The class key of an NDC number: the nearest whole number, a half going to the even neighbour.
int ClassKey(double ndc);
// The year a copy's registration date falls in, the year starting on 1 April. No date counts as
// 30 December 1899.
int FiscalYear(const QDateTime &registered);
// The cell of a fiscal year when the school year is nendo: the first singleYears cells hold one
// year each, newest first; every other year, later ones included, goes to the last cell.
int YearColumn(int nendo, int fiscalYear, int singleYears);
// A price in whole yen, the fraction cut off; no price is 0.
qint64 Amount(const QVariant &price);
// True for a NULL or empty value read from the database.
bool IsEmpty(const QVariant &v);

// The rows of WTBL as a tally builds them, kept by key until they are written.
class WorkTable
{
public:
    struct Row
    {
        QString name;
        std::array<std::optional<qint64>, kCells> cells; // a cell that received nothing stays NULL
        qint64 total = 0;
    };

    // Adds value to the row of key (made when missing) in the given cell and to its total. The
    // row keeps the first non-empty name it is given.
    void add(int key, const QString &name, int cell, qint64 value);
    const std::map<int, Row> &rows() const { return m_rows; }
    // Replaces the rows of WTBL with these, in one transaction.
    void write(Db::Connection &local) const;

private:
    std::map<int, Row> m_rows;
};

// Drops and creates WTBL on the local connection, which is closed first with every data set of
// the data module open on it.
void MakeWTBL();

// Runs a statement on the main database and hands each row to fn, reporting one step a row.
void ForEachCopy(const QString &sql, const QVariantList &params, Progress &progress,
                 const std::function<void(const QSqlQuery &)> &fn);

// How a statistics report shows the table.
struct ReportDef
{
    QString title;
    QStringList headings;   // one per value column
    QVector<int> cells;     // what each value column shows: 0..9 for k01..k10, kTotal for goukei
    double cellWidth = 13;  // mm
    double headingPoints = 8;
    Qt::Alignment align = Qt::AlignCenter;
    std::function<QString(int key)> keyText;
    // The text of a value column of a class row (the value may be NULL), and of a sum.
    std::function<QString(int column, const QVariant &value)> cellText;
    std::function<QString(double sum)> sumText;
};

// Lays out the rows of WTBL (in key order, read from data) with a subtotal per main class and
// a grand total.
void LayoutReport(Report::ReportDocument &doc, DataSet &data, const ReportDef &def);

// The report of a fiscal-year table: the single years newest first, the earlier years and the
// total, headed nendo, nendo-1, ... "年度", then "年度以前" and "合計"; three-digit class numbers.
ReportDef YearReport(const QString &title, int nendo, int singleYears);

// Whole numbers with thousands separators ("1,234").
QString Grouped(qint64 n);
// A cell value with thousands separators; nothing for NULL or 0.
QString GroupedOrBlank(const QVariant &v);

// The school year of the settings row (Head.nendo).
int SchoolYear();

// Positions DM->RegistTB on the row of a screen with a period; a new row starts with the seed
// dates of the settings row, D1 = Head.date1 and D2 = Head.date2.
void OpenPeriodRow(int id);
// The period D1..D2 of that row shown in two date pickers (today for none), and written back.
void ShowPeriod(QDateEdit *from, QDateEdit *to);
void PutPeriod(DataSet &row, const QDateEdit *from, const QDateEdit *to);

} // namespace Statistics

// A screen that loads its inputs when it is first shown and keeps them however it is closed.
class TSyukeiDialog : public QDialog
{
    Q_OBJECT
public:
    virtual void FormShow() {}
    virtual void FormClose() {}

protected:
    using QDialog::QDialog;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    bool m_shown = false;
    bool m_closed = false;
};

// A statistics screen: creates the work table when it opens; Button1 runs the tally into it,
// shows the report and, once the preview is closed, closes the screen.
class TStatisticsForm : public TSyukeiDialog
{
    Q_OBJECT
public:
    ~TStatisticsForm() override;

    QPushButton *Button1 = nullptr;
    QProgressBar *Gauge1 = nullptr;

    void FormShow() override;
    void Button1Click();

protected:
    explicit TStatisticsForm(QWidget *parent);
    void setUpStatistics(QPushButton *run, QProgressBar *gauge, QPushButton *cancel);

    // The tally of one run, and the report of its table.
    virtual Statistics::WorkTable Tally(Progress &progress) = 0;
    virtual Statistics::ReportDef ReportLayout() const = 0;
};
