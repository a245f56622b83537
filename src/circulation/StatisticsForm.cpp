/*
 * Tallies copies into a table of class keys by cells, stores it in the local table WTBL and prints
 * it as a grouped A4 report. On first show the statistics screen drops and recreates WTBL; Button1
 * runs the screen's Tally with the progress bar, writes the WorkTable into WTBL, reads it back
 * ordered by NDC_ID and lays it out with LayoutReport before the preview. The helpers turn class
 * numbers, registration dates and prices into the keys, year columns and amounts the tally uses.
 * TSyukeiDialog runs FormShow once on the first show and FormClose once on the first hide the
 * program itself makes, both through runGuarded.
 */
#include "circulation/StatisticsForm.h"

#include "circulation/DaicyoForm.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Report.h"

#include <QDateEdit>
#include <QHideEvent>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <cfenv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Statistics {

namespace {

// Column names of the cells in cell order; cellName maps kTotal to goukei instead.
const QString kCellNames[kCells] = {u"k01"_s, u"k02"_s, u"k03"_s, u"k04"_s, u"k05"_s,
                                    u"k06"_s, u"k07"_s, u"k08"_s, u"k09"_s, u"k10"_s};

QString cellName(int cell) { return cell == kTotal ? u"goukei"_s : kCellNames[cell]; }

// A class key in three digits with leading zeros: 5 is "005", the unclassified -1 is "-001".
QString ThreeDigitKey(int key)
{
    // The digits come from the absolute value, so -1 gives "001" and then "-001"; 5 gives "005".
    const QString digits = u"%1"_s.arg(std::abs(key), 3, 10, QChar(u'0'));
    return key < 0 ? QString(u'-' + digits) : digits;
}

// The progress bar of the screen, filled once per copy.
class GaugeProgress : public Progress
{
public:
    explicit GaugeProgress(QProgressBar *gauge) : m_gauge(gauge) {}
    // At least 1, since a 0 to 0 range makes QProgressBar show a busy bar instead of an empty one.
    void start(int total, const QString &) override
    {
        m_gauge->setRange(0, std::max(total, 1));
        m_gauge->setValue(0);
    }
    void step(int done) override { m_gauge->setValue(done); }
    // This progress never cancels.
    bool wasCanceled() const override { return false; }
    void finish() override {}

private:
    QProgressBar *m_gauge;
};

} // namespace

// For example 2.5 gives 2 and 3.5 gives 4; the caller's rounding mode is restored before
// returning.
int ClassKey(double ndc)
{
    // Round to nearest, ties to even, whatever rounding mode a library left behind.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(ndc);
    std::fesetround(saved);
    return int(r);
}

int FiscalYear(const QDateTime &registered)
{
    // Months 1 to 3 belong to the year before. An invalid date falls back to 1899-12-30, which
    // gives fiscal year 1899.
    const QDate d = registered.isValid() ? registered.date() : QDate(1899, 12, 30);
    return d.month() <= 3 ? d.year() - 1 : d.year();
}

int YearColumn(int nendo, int fiscalYear, int singleYears)
{
    // A later year gives a negative difference, which as an unsigned 16-bit value is large.
    const auto d = quint16(nendo - fiscalYear);
    return d < singleYears ? int(d) : kEarlierYears;
}

qint64 Amount(const QVariant &price)
{
    // A null or empty price counts 0; others are cut toward zero, so 199.9 gives 199 and −0.5
    // gives 0.
    if (IsEmpty(price))
        return 0;
    return qint64(std::trunc(price.toDouble()));
}

bool IsEmpty(const QVariant &v) { return v.isNull() || v.toString().isEmpty(); }

QString Grouped(qint64 n)
{
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return japanese.toString(n);
}

QString GroupedOrBlank(const QVariant &v)
{
    const qint64 n = v.toLongLong();
    // Zero prints as blank; a value that converts to no number also gives 0 and so also blank.
    return n == 0 ? QString() : Grouped(n);
}

void WorkTable::add(int key, const QString &name, int cell, qint64 value)
{
    // The row of a key is made on first use, and its name is taken from the first add that brings
    // a non-empty one.
    Row &r = m_rows[key];
    if (r.name.isEmpty())
        r.name = name;
    // A cell never added stays empty and is written to WTBL as null; a cell added to, even with 0,
    // holds a number.
    r.cells[cell] = r.cells[cell].value_or(0) + value;
    r.total += value;
}

void WorkTable::write(Db::Connection &local) const
{
    QStringList columns{u"NDC_ID"_s, u"NDC"_s};
    for (int c = 0; c < kCells; ++c)
        columns << kCellNames[c];
    columns << u"goukei"_s << u"kubun"_s;
    const QString marks = QStringList(columns.size(), u"?"_s).join(u',');
    // The delete and every insert go into WTBL as one transaction, committed only after the last
    // row.
    Db::Transaction tr(local);
    local.exec(u"DELETE FROM WTBL"_s);
    QSqlQuery q = local.prepare(u"INSERT INTO WTBL ("_s + columns.join(u',') + u") VALUES ("_s + marks + u')');
    for (const auto &[key, row] : m_rows) {
        QVariantList values{key, row.name};
        for (const auto &cell : row.cells)
            values << (cell ? QVariant(*cell) : QVariant());
        values << row.total << key / 100; // the main class, cut toward zero: -1 falls in 0
        Db::execPrepared(q, values);
    }
    tr.commit();
}

void MakeWTBL()
{
    // Every DataSet child of DM on the HM connection is closed, then the connection itself, before
    // WTBL is dropped and made again.
    for (DataSet *ds : DM->findChildren<DataSet *>())
        if (ds->connection() == &DM->FDConnectionHM)
            ds->close();
    DM->FDConnectionHM.close();
    QString create = u"Create Table WTBL(NDC_ID integer, NDC VarChar(24), "_s;
    for (int c = 0; c < kCells; ++c)
        create += kCellNames[c] + u" integer, "_s;
    // NDC_ID is the key, one row per class key, as WorkTable holds one row per key.
    create += u"goukei integer, kubun integer, Primary key(NDC_ID))"_s;
    Db::Transaction tr(DM->FDConnectionHM);
    DM->FDConnectionHM.exec(u"Drop Table if Exists WTBL"_s);
    DM->FDConnectionHM.exec(create);
    tr.commit();
}

void ForEachCopy(const QString &sql, const QVariantList &params, Progress &progress,
                 const std::function<void(const QSqlQuery &)> &fn)
{
    Db::Connection &main = DM->FDConnectionMain;
    // The count runs the same statement as a subquery with its parameters, so it runs twice; the
    // progress steps once per copy before fn sees it.
    const int total = main.scalar(u"SELECT count(*) FROM ("_s + sql + u')', params).toInt();
    progress.start(total, QString());
    QSqlQuery q = main.exec(sql, params);
    int done = 0;
    while (Db::next(q)) {
        progress.step(++done);
        fn(q);
    }
    progress.finish();
}

int SchoolYear()
{
    // The nendo of the first head row; with no row it converts to 0.
    return DM->FDConnectionHM.scalar(u"SELECT nendo FROM head LIMIT 1"_s).toInt();
}

ReportDef YearReport(const QString &title, int nendo, int singleYears)
{
    ReportDef def;
    def.title = title;
    // For example nendo N and 3 single years: N年度, N−1年度, N−2年度, N−3年度以前 and 合計, with cells 0, 1,
    // 2, kEarlierYears and kTotal, the columns YearColumn picks.
    for (int i = 0; i < singleYears; ++i) {
        def.headings << QString::number(nendo - i) + u"年度"_s;
        def.cells << i;
    }
    def.headings << QString::number(nendo - singleYears) + u"年度以前"_s << u"合計"_s;
    def.cells << kEarlierYears << kTotal;
    def.keyText = ThreeDigitKey;
    return def;
}

void OpenPeriodRow(int id)
{
    DM->OpenRegist(id, [](DataSet &row) {
        // Head is opened only if it was closed and closed again afterwards, so a Head already open
        // elsewhere stays open; D1 and D2 are set only when Head has a row.
        DataSet *head = DM->Head;
        const bool opened = !head->isActive();
        if (opened)
            head->open();
        if (!head->isEmpty()) {
            row.setValue(u"D1"_s, head->value(u"date1"_s));
            row.setValue(u"D2"_s, head->value(u"date2"_s));
        }
        if (opened)
            head->close();
    });
}

void ShowPeriod(QDateEdit *from, QDateEdit *to)
{
    from->setDate(RegistDate(*DM->RegistTB, u"D1"_s));
    to->setDate(RegistDate(*DM->RegistTB, u"D2"_s));
}

void PutPeriod(DataSet &row, const QDateEdit *from, const QDateEdit *to)
{
    // Both ends are stored as the start of their day.
    row.setValue(u"D1"_s, from->date().startOfDay());
    row.setValue(u"D2"_s, to->date().startOfDay());
}

void LayoutReport(Report::ReportDocument &doc, DataSet &data, const ReportDef &def)
{
    using namespace Report;
    constexpr double kRow = 5;
    constexpr double kKey = 9;
    // The class number takes the first kKey of it and the name the rest.
    constexpr double kClass = 42; // the class number and name together
    doc.page() = PageSetup::a4().withMargins(20, 10, 5, 10);
    doc.setName(def.title);

    const QString title = def.title;
    const QString library = DM->frxHead().meisyou;
    doc.setTitle(14, [title, library](Band &b) {
        b.text(QRectF(0, 0, b.width(), 6), title, Style().withFont(font(u"ＭＳ 明朝"_s, 10)).withAlign(Qt::AlignCenter));
        b.text(QRectF(0, 7, b.width(), 6), library,
               Style().withFont(font(u"ＭＳ 明朝"_s, 12)).withAlign(Qt::AlignLeft | Qt::AlignVCenter));
    });

    Style heading = Style().withFont(font(u"ＭＳ 明朝"_s, 8)).withFrame().withAlign(Qt::AlignCenter);
    heading.wrap = false;
    const Style columnHeading = Style(heading).withFont(font(u"ＭＳ 明朝"_s, def.headingPoints));
    const double w = def.cellWidth;
    const QStringList headings = def.headings;
    doc.setPageHeader(kRow, [heading, columnHeading, headings, w](Band &b) {
        b.text(QRectF(0, 0, kClass, kRow), u"NDC中分類"_s, heading);
        for (int i = 0; i < headings.size(); ++i)
            b.text(QRectF(kClass + i * w, 0, w, kRow), headings.at(i), columnHeading);
    });

    Style cell = Style(heading).withAlign(def.align | Qt::AlignVCenter);
    const Style name = Style(heading).withAlign(Qt::AlignLeft | Qt::AlignVCenter);
    const Style key = Style(heading).withAlign(Qt::AlignCenter);
    // Each detail reads the row data is on; def and the styles are copies held by the closure.
    doc.setDetail(kRow, [&data, def, cell, name, key, w](Band &b) {
        b.text(QRectF(0, 0, kKey, kRow), def.keyText(data.value(u"NDC_ID"_s).toInt()), key);
        b.text(QRectF(kKey, 0, kClass - kKey, kRow), data.value(u"NDC"_s).toString(), name);
        for (int i = 0; i < def.cells.size(); ++i)
            b.text(QRectF(kClass + i * w, 0, w, kRow), def.cellText(i, data.value(cellName(def.cells.at(i)))), cell);
    });

    for (int c : def.cells) {
        const QString field = cellName(c);
        // One sum per cell column, read from the current row of data.
        doc.addSum(field, [&data, field] { return data.value(field).toDouble(); });
    }
    const Style sumLabel = Style(name).withFont(font(u"メイリオ"_s, 8)).withFill(QColor(0xD3, 0xD3, 0xD3));
    const Style sum = Style(cell).withFont(font(u"メイリオ"_s, 8)).withFill(QColor(0xD3, 0xD3, 0xD3));
    auto sums = [def, sumLabel, sum, w](const QString &label) {
        return [def, sumLabel, sum, w, label](Band &b) {
            b.text(QRectF(0, 0, kClass, kRow), label, sumLabel);
            for (int i = 0; i < def.cells.size(); ++i)
                b.text(QRectF(kClass + i * w, 0, w, kRow), def.sumText(b.sum(cellName(def.cells.at(i)))), sum);
        };
    };
    // Groups break on kubun, the main class WorkTable stores; data ordered by NDC_ID keeps each
    // kubun together, −1 falling just before 0. The group header is an empty band, its footer
    // prints the 合計 sums.
    doc.addGroup([&data] { return data.value(u"kubun"_s); }, 7.2, [](Band &) {}, kRow, sums(u"合計"_s));
    doc.setSummary(kRow, sums(u"総合計"_s));
    doc.setPageFooter(6, [](Band &b) {
        b.pageText(QRectF(0, 1, b.width(), 5), u"[PAGE#]"_s, Style().withAlign(Qt::AlignCenter));
    });
    doc.layout(rowsOf(data));
}

} // namespace Statistics

void TSyukeiDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown makes FormShow run on the first show only.
    if (!m_shown) {
        m_shown = true;
        runGuarded(this, [this] { FormShow(); });
    }
}

// However the screen ends, it is hidden.
void TSyukeiDialog::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Hides sent by the window system, such as minimising, are skipped; m_closed makes FormClose
    // run once.
    if (!e->spontaneous() && m_shown && !m_closed) {
        m_closed = true;
        runGuarded(this, [this] { FormClose(); });
    }
}

TStatisticsForm::TStatisticsForm(QWidget *parent) : TSyukeiDialog(parent) {}

TStatisticsForm::~TStatisticsForm() = default;

void TStatisticsForm::setUpStatistics(QPushButton *run, QProgressBar *gauge, QPushButton *cancel)
{
    Button1 = run;
    Gauge1 = gauge;
    connect(Button1, &QPushButton::clicked, this, &TStatisticsForm::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// WTBL is made empty again each time the screen opens.
void TStatisticsForm::FormShow() { Statistics::MakeWTBL(); }

void TStatisticsForm::Button1Click()
{
    // The button stays disabled through the run and is enabled again after runGuarded returns.
    Button1->setEnabled(false);
    bool shown = false;
    runGuarded(this, [&] {
        Statistics::GaugeProgress progress(Gauge1);
        Tally(progress).write(DM->FDConnectionHM);
        DataSet data(&DM->FDConnectionHM, QString());
        data.setSql(u"Select * From WTBL Order By NDC_ID"_s);
        data.open();
        Report::ReportDocument doc;
        Statistics::LayoutReport(doc, data, ReportLayout());
        data.close();
        doc.preview(this);
        // Set only after the preview returns, so the dialog is accepted only when the whole run
        // got that far.
        shown = true;
    });
    Button1->setEnabled(true);
    if (shown)
        accept();
}
