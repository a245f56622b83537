/*
 * Sums the prices of the copies not discarded into a table by class and by fiscal year of
 * registration, with five single years, for the shared statistics form. Tally fills the table and
 * sets m_nendo, which ReportLayout reads for its year headings, so a report must follow a tally.
 */
#include "circulation/U_Syukei04B.h"

#include "platform/Db.h"
#include "ui_U_Syukei04B.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSingleYears = 5;
} // namespace

TSyukei04B::TSyukei04B(QWidget *parent) : TStatisticsForm(parent), ui(std::make_unique<Ui::TSyukei04B>())
{
    ui->setupUi(this);
    setUpStatistics(ui->Button1, ui->Gauge1, ui->CancelButton);
}

TSyukei04B::~TSyukei04B() = default;

Statistics::WorkTable TSyukei04B::Tally(Progress &progress)
{
    using namespace Statistics;
    // Columns by index: 0 is the class id, 1 the registration date, 2 the price and 3 the class
    // name.
    const QString sql = u"Select NDC.NDC_ID,Book.tourokubi, Book.kakaku , NDC.NDC from Book\n"
                        " Left Join NDC On Book.NDC_ID=NDC.NDC_ID\n"
                        " where Not haikiF=1"_s;
    m_nendo = SchoolYear();
    WorkTable table;
    // A copy without a master class shares the row of class 0.
    ForEachCopy(sql, {}, progress, [&](const QSqlQuery &q) {
        const int year = FiscalYear(Db::parseDateTime(q.value(1)));
        // Each copy adds its price through Amount instead of 1.
        table.add(ClassKey(q.value(0).toDouble()), q.value(3).toString(), YearColumn(m_nendo, year, kSingleYears),
                  Amount(q.value(2)));
    });
    return table;
}

Statistics::ReportDef TSyukei04B::ReportLayout() const
{
    using namespace Statistics;
    ReportDef def = YearReport(u"登録年度別集計（金額）"_s, m_nendo, kSingleYears);
    def.cellWidth = 20;
    def.align = Qt::AlignRight;
    // The earlier-years cell shows its plain digits.
    def.cellText = [](int column, const QVariant &v) {
        if (column == kSingleYears)
            return v.isNull() ? QString() : QString::number(v.toLongLong());
        return GroupedOrBlank(v);
    };
    // Sums are cut to integers by the qint64 cast before grouping, so 1234.9 is grouped as 1234.
    def.sumText = [](double sum) { return Grouped(qint64(sum)); };
    return def;
}
