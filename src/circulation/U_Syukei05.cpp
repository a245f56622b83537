/*
 * Tallies the copies registered in a period by class and fund source. It counts copies or, for the
 * amounts subclass, sums their prices. Tally first reads up to five funds into column codes and
 * m_headings, then adds each copy to its fund's column or to the others column. ReportLayout
 * reuses m_headings, so it must follow a tally. The period is kept in registration row 41, read on
 * show and written on close.
 */
#include "circulation/U_Syukei05.h"

#include "circulation/DaicyoForm.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "ui_U_Syukei05.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRegistRow = 41; // shared by the counts and the amounts screens
// The fund columns are indexes 0 to 4, and the others column is index 5.
constexpr int kFunds = 5;
constexpr int kOtherFunds = kFunds; // k06

} // namespace

// The public constructor makes the counts screen.
TSyukei05::TSyukei05(QWidget *parent) : TSyukei05(parent, false) {}

TSyukei05::TSyukei05(QWidget *parent, bool amounts)
    : TStatisticsForm(parent), ui(std::make_unique<Ui::TSyukei05>()), m_amounts(amounts)
{
    ui->setupUi(this);
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    setUpStatistics(ui->Button1, ui->Gauge1, ui->CancelButton);
    EnterMovesFocus::install({DateEdit1, DateEdit2});
}

TSyukei05::~TSyukei05() = default;

void TSyukei05::FormShow()
{
    // The base FormShow runs first, then the period is read from row 41.
    TStatisticsForm::FormShow();
    Statistics::OpenPeriodRow(kRegistRow);
    Statistics::ShowPeriod(DateEdit1, DateEdit2);
}

void TSyukei05::FormClose()
{
    SaveRegistRow(this, [this](DataSet &row) { Statistics::PutPeriod(row, DateEdit1, DateEdit2); });
}

Statistics::WorkTable TSyukei05::Tally(Progress &progress)
{
    using namespace Statistics;
    // The first five fund sources give the columns; one without a name takes no copies.
    QVector<std::optional<qint64>> codes;
    m_headings.clear();
    QSqlQuery funds = DM->FDConnectionMain.exec(u"SELECT ZAIGEN_ID, ZAIGEN FROM ZAIGEN ORDER BY ZAIGEN_ID LIMIT ?"_s,
                                                {kFunds});
    while (Db::next(funds)) {
        const QString name = funds.value(1).toString();
        m_headings << name;
        // A nameless fund keeps its place as a blank heading, but no code matches it, so its
        // copies fall to the others column.
        codes << (name.isEmpty() ? std::nullopt : std::optional<qint64>(funds.value(0).toLongLong()));
    }
    // With fewer than five funds, blank columns with no code fill the gap. For example, three
    // funds leave columns 3 and 4 blank.
    while (m_headings.size() < kFunds) {
        m_headings << QString();
        codes << std::nullopt;
    }
    // The others and total headings follow the five funds, making seven headings in all.
    m_headings << u"その他の財源"_s << u"合　　計"_s;

    const QString sql = u"Select NDC.NDC_ID, ZAIGEN_ID, kakaku , NDC from Book\n"
                        "  Left Join NDC On Book.NDC_ID=NDC.NDC_ID\n"
                        "  where tourokubi>= ? and tourokubi<= ? and not Book.haikiF=1"_s;
    const QVariantList period{DateEdit1->date().startOfDay(), DateEdit2->date().startOfDay()};
    WorkTable table;
    // A copy without a master class shares the row of class 0; one without a fund has fund 0.
    ForEachCopy(sql, period, progress, [&](const QSqlQuery &q) {
        // A null ZAIGEN_ID reads as 0, so it lands in a column only if a listed fund has id 0.
        const qint64 fund = q.value(1).toLongLong();
        // indexOf gives -1 when no listed fund has this id, and the copy then goes to kOtherFunds.
        const int column = int(codes.indexOf(std::optional<qint64>(fund)));
        table.add(ClassKey(q.value(0).toDouble()), q.value(3).toString(), column < 0 ? kOtherFunds : column,
                  m_amounts ? Amount(q.value(2)) : 1);
    });
    return table;
}

Statistics::ReportDef TSyukei05::ReportLayout() const
{
    using namespace Statistics;
    ReportDef def;
    def.title = m_amounts ? u"財源別登録図書集計（金額）"_s : u"財源別登録図書集計（冊数）"_s;
    def.headings = m_headings;
    // The printed cells are the five fund columns, then the others column, then the total.
    def.cells = {0, 1, 2, 3, 4, kOtherFunds, kTotal};
    def.cellWidth = 20;
    def.align = Qt::AlignRight;
    def.keyText = [](int key) { return QString::number(key); };
    def.cellText = [](int, const QVariant &v) { return GroupedOrBlank(v); };
    def.sumText = [](double sum) { return Grouped(qint64(sum)); };
    return def;
}
