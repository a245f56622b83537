/*
 * Builds the lending ranking. Button1Click checks the threshold text, and OpenRanking groups the
 * loan records of the chosen lending-date period by title. LayoutRanking then lays out a title
 * band, a column header, one detail row per title and a footer rule, and the result is shown in a
 * preview. FormShow fills the period and threshold from registration row 21, and FormClose writes
 * them back with the radio choice.
 */
#include "circulation/U_Syukei01.h"

#include "circulation/DaicyoForm.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "ui_U_Syukei01.h"

#include <climits>

using namespace Qt::StringLiterals;

namespace {

// The registration row that holds this screen's period, its P1 threshold and its P3 choice.
constexpr int kRegistRow = 21;

QString shortDate(const QDate &d) { return d.toString(u"yyyy/MM/dd"_s); }

// The loans per title with lending dates from..to, for the titles lent at least threshold
// times, most first: columns cnt, syomei2, seikyu.
void OpenRanking(DataSet &query, const QDate &from, const QDate &to, int threshold)
{
    query.close();
    // Rows are grouped by syomei2 alone, so the copies sharing a title add up in one row and
    // seikyu comes from one of them. The having clause filters on the cnt alias, and both period
    // bounds are the start of their day.
    query.setSql(u"Select Count(*) cnt , syomei2 , seikyu from kashibo"
                 " Left join book On kashibo.book_ID = book.book_ID"
                 " Left join name On kashibo.name_ID = name.name_ID"
                 " where kashidashibi>=? and kashidashibi<=?"
                 " Group By Syomei2 having cnt >= ? Order By cnt Desc"_s,
                 {from.startOfDay(), to.startOfDay(), threshold});
    query.open();
}

void LayoutRanking(Report::ReportDocument &doc, DataSet &ranking, const QString &period)
{
    using namespace Report;
    // Sizes are in millimetres. The three columns total 20 + 20 + 135 = 175, the width the footer
    // rule spans.
    constexpr double kRow = 5;
    constexpr double kCount = 20, kCall = 20, kTitle = 135;
    doc.page() = PageSetup::a4().withMargins(20, 10, 15, 10);
    const QString title = u"貸出図書ランキング（書名別）"_s;
    doc.setName(title);

    const QString library = DM->frxHead().meisyou;
    // The title band is 17 high: the heading fills the first 9, and from 10 the library name takes
    // the left half and the period the right half.
    doc.setTitle(17, [title, library, period](Band &b) {
        b.text(QRectF(0, 0, b.width(), 9), title,
               Style().withFont(Report::font(u"メイリオ"_s, 14)).withAlign(Qt::AlignCenter));
        const QFont small = Report::font(u"メイリオ"_s, 10);
        b.text(QRectF(0, 10, b.width() / 2, 6), library, Style().withFont(small).withAlign(Qt::AlignLeft | Qt::AlignVCenter));
        b.text(QRectF(b.width() / 2, 10, b.width() / 2, 6), period,
               Style().withFont(small).withAlign(Qt::AlignRight | Qt::AlignVCenter));
    });

    // Cells carry lines only above and below, so the table has horizontal rules and no vertical
    // ones.
    Style centred = Style().withFrame(FrameTop | FrameBottom).withAlign(Qt::AlignCenter);
    doc.setColumnHeader(kRow, [centred](Band &b) {
        b.text(QRectF(0, 0, kCount, kRow), u"貸出数"_s, centred);
        b.text(QRectF(kCount, 0, kCall, kRow), u"請求記号"_s, centred);
        b.text(QRectF(kCount + kCall, 0, kTitle, kRow), u"書　　名"_s, centred);
    });

    // A long title makes its row taller; the other cells and their lines follow it.
    centred.growing();
    const Style left = Style(centred).withAlign(Qt::AlignLeft | Qt::AlignVCenter);
    // The detail band reads the ranking's current row on each call, so it depends on rowsOf
    // stepping through the data set. ranking is captured by reference and must stay open until
    // layout returns.
    doc.setDetail(kRow, [&ranking, centred, left](Band &b) {
        b.text(QRectF(0, 0, kCount, kRow), ranking.value(u"cnt"_s).toString(), centred);
        b.text(QRectF(kCount, 0, kCall, kRow), ranking.value(u"seikyu"_s).toString(), centred);
        // The leading space keeps the left-aligned title off the cell edge.
        b.text(QRectF(kCount + kCall, 0, kTitle, kRow), u' ' + ranking.value(u"syomei2"_s).toString(), left);
    });
    // A one-high footer draws a rule across the three columns at the foot of each page.
    doc.setPageFooter(1, [](Band &b) { b.line(QPointF(0, 0), QPointF(kCount + kCall + kTitle, 0)); });
    doc.layout(rowsOf(ranking));
}

} // namespace

Tsyukei01::Tsyukei01(QWidget *parent) : TSyukeiDialog(parent), ui(std::make_unique<Ui::Tsyukei01>())
{
    ui->setupUi(this);
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    SpinEdit1 = ui->SpinEdit1;
    RadioGroup2 = ui->RadioGroup2;
    Button1 = ui->Button1;
    // The threshold has no bounds of its own; the screen lifts a stored value below 1 to 1.
    SpinEdit1->setRange(INT_MIN, INT_MAX);
    connect(Button1, &QPushButton::clicked, this, &Tsyukei01::Button1Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Enter moves focus on through the two dates and the threshold.
    EnterMovesFocus::install({DateEdit1, DateEdit2, SpinEdit1});
}

Tsyukei01::~Tsyukei01() = default;

// Returns 1 only when RadioGroup2_1 is checked; any other state counts as 0.
int Tsyukei01::RadioGroup2Index() const { return ui->RadioGroup2_1->isChecked() ? 1 : 0; }


void Tsyukei01::FormShow()
{
    // Row 21 is opened before reg is read, because the P1 threshold below is taken from it.
    Statistics::OpenPeriodRow(kRegistRow);
    DataSet *reg = DM->RegistTB;
    Statistics::ShowPeriod(DateEdit1, DateEdit2);
    // A stored value of 0 or less shows as 1: 0 becomes 1, and 5 stays 5.
    SpinEdit1->setValue(std::max(reg->value(u"P1"_s).toInt(), 1));
    // Users are always known by their fixed number, so the ranking never lists borrowers,
    // whatever choice the row holds.
    ui->RadioGroup2_0->setChecked(true);
    RadioGroup2->hide();
}

void Tsyukei01::FormClose()
{
    // P3 stores the hidden radio choice, which FormShow always sets to 0.
    SaveRegistRow(this, [this](DataSet &row) {
        Statistics::PutPeriod(row, DateEdit1, DateEdit2);
        row.setValue(u"P1"_s, SpinEdit1->value());
        row.setValue(u"P3"_s, RadioGroup2Index());
    });
}

void Tsyukei01::Button1Click()
{
    // The button stays disabled while the report is built and is enabled again once runGuarded
    // returns, so a second click cannot start a second run.
    Button1->setEnabled(false);
    runGuarded(this, [this] {
        bool whole = false;
        // cleanText gives the typed text without any prefix or suffix. Text such as "abc" fails
        // toInt and raises an error that shows the text, before any query runs.
        const QString count = SpinEdit1->cleanText();
        const int threshold = count.toInt(&whole);
        if (!whole)
            throw Db::Error(u"'%1' は有効な整数値ではありません。"_s.arg(count));
        DataSet ranking(&DM->FDConnectionMain, QString());
        OpenRanking(ranking, DateEdit1->date(), DateEdit2->date(), threshold);
        Report::ReportDocument doc;
        LayoutRanking(doc, ranking,
                      u"期間 %1 ～　%2 "_s.arg(shortDate(DateEdit1->date()), shortDate(DateEdit2->date())));
        // The ranking is closed before the preview, so the document is complete once layout
        // returns.
        ranking.close();
        doc.preview(this);
    });
    Button1->setEnabled(true);
}
