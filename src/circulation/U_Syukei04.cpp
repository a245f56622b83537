/*
 * Counts the copies not discarded into a table by class and by year of registration, for the
 * shared statistics form. Tally reads each such copy with its class and registration date, and
 * ReportLayout describes the printed table. Tally sets m_nendo, which ReportLayout reads for its
 * year columns, so a report must follow a tally.
 */
#include "circulation/U_Syukei04.h"

#include "platform/Db.h"
#include "ui_U_Syukei04.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {
// Nine single fiscal years; YearColumn places any older year in one more column.
constexpr int kSingleYears = 9;
} // namespace

TSyukei04::TSyukei04(QWidget *parent) : TStatisticsForm(parent), ui(std::make_unique<Ui::TSyukei04>())
{
    ui->setupUi(this);
    RadioGroup1 = ui->RadioGroup1;
    setUpStatistics(ui->Button1, ui->Gauge1, ui->CancelButton);
}

TSyukei04::~TSyukei04() = default;

int TSyukei04::RadioGroup1Index() const { return ui->RadioGroup1_1->isChecked() ? 1 : 0; }

void TSyukei04::setRadioGroup1Index(int index) { (index == 1 ? ui->RadioGroup1_1 : ui->RadioGroup1_0)->setChecked(true); }

Statistics::WorkTable TSyukei04::Tally(Progress &progress)
{
    using namespace Statistics;
    // The class key comes from the master, or from the copy itself.
    const QString keyColumn = RadioGroup1Index() == 0 ? u"NDC.NDC_ID"_s : u"Book.NDC_ID"_s;
    // Columns by index: 0 is the class key, 1 the registration date and 2 the class name from the
    // master, which is null when the master has no row.
    const QString sql = u"Select "_s + keyColumn
                        + u",tourokubi , NDC.NDC  from Book Left Join NDC On Book.NDC_ID=NDC.NDC_ID"
                          " where not Book.haikiF=1"_s;
    // The current school year anchors the year columns and is kept for ReportLayout.
    m_nendo = SchoolYear();
    WorkTable table;
    ForEachCopy(sql, {}, progress, [&](const QSqlQuery &q) {
        // An empty key goes to kUnclassified under the fixed name and does not pass through
        // ClassKey.
        const bool unclassified = IsEmpty(q.value(0));
        const int key = unclassified ? kUnclassified : ClassKey(q.value(0).toDouble());
        const int year = FiscalYear(Db::parseDateTime(q.value(1)));
        // Each copy adds 1 to its cell.
        table.add(key, unclassified ? u"未分類"_s : q.value(2).toString(), YearColumn(m_nendo, year, kSingleYears), 1);
    });
    return table;
}

Statistics::ReportDef TSyukei04::ReportLayout() const
{
    using namespace Statistics;
    ReportDef def = YearReport(u"登録年度別集計（冊数）"_s, m_nendo, kSingleYears);
    def.cellWidth = 13;
    def.headingPoints = 6; // "2015年度以前" in a 13 mm cell
    def.align = Qt::AlignHCenter;
    // A null cell prints blank instead of 0.
    def.cellText = [](int, const QVariant &v) { return v.isNull() ? QString() : v.toString(); };
    // Sums print as whole numbers through the qint64 cast.
    def.sumText = [](double sum) { return QString::number(qint64(sum)); };
    return def;
}
