/*
 * Builds the counter's printouts with the report layer. For a daily report, the caller defines the
 * record set once, then opens it over a period by the lending-date or return-date column. It
 * counts the distinct users over that same range and lays out the title, page header, per-row
 * detail and summary bands before doc.layout walks the rows. The detail lambdas capture the
 * DataSet by reference and read its current record, so the set must stay open and alive until
 * layout returns. The control sheet uses no records: one fixed detail band is laid out once.
 */
#include "circulation/U_Fgyoumu1_Reports.h"

#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Report.h"

using namespace Qt::StringLiterals;

namespace {

// The date column each report picks its records by.
QString dateColumn(DailyReport kind) { return kind == DailyReport::Lending ? u"kashidashibi"_s : u"henkyakubi"_s; }

// A date cell: an empty date prints nothing, so an open loan shows no return date.
QString dateText(DataSet &rows, const QString &field)
{
    // An invalid date time, such as a null return date on an open loan, gives an empty cell
    // instead of a formatted date.
    const QDateTime d = rows.fieldByName(field).asDateTime();
    return d.isValid() ? d.toString(u"yyyy/MM/dd"_s) : QString();
}

// Shared height of every page-header and detail row, so the header cells and the data cells line
// up vertically.
constexpr double kRow = 6;

// One row of cells side by side, each of its width; from centredFrom on the text is centred.
void cellRow(Report::Band &b, const QVector<double> &widths, const QStringList &texts, const Report::Style &style,
             int centredFrom = -1)
{
    // Cells are placed left to right by summing widths: widths {35, 15, 60} put cells at x = 0, 35
    // and 50. texts.value(i) yields an empty string when fewer texts than widths are given, and
    // centredFrom -1 centres none.
    double x = 0;
    for (int i = 0; i < widths.size(); ++i) {
        Report::Style s = style;
        if (centredFrom >= 0 && i >= centredFrom)
            s.align = Qt::AlignCenter;
        b.text(QRectF(x, 0, widths.at(i), kRow), texts.value(i), s);
        x += widths.at(i);
    }
}

Report::Style headStyle() { return Report::Style().withFrame().withAlign(Qt::AlignCenter); }

Report::Style cellStyle() { return Report::Style().withFrame().withAlign(Qt::AlignLeft | Qt::AlignVCenter).growing(); }

} // namespace

void DefineDailyReportRows(DataSet &rows)
{
    // Field names must match the columns the select in OpenDailyReport returns, since the detail
    // band reads them by name.
    rows.addField(u"name_ID"_s, FieldType::String, 6);
    rows.addField(u"seito_No"_s, FieldType::String, 6);
    rows.addField(u"name"_s, FieldType::String, 40);
    rows.addField(u"BOOK_ID"_s, FieldType::Integer, 0);
    rows.addField(u"kashidashibi"_s, FieldType::DateTime, 0);
    rows.addField(u"henkyakuyotei"_s, FieldType::DateTime, 0);
    rows.addField(u"henkyakubi"_s, FieldType::DateTime, 0);
    rows.addField(u"syomei2"_s, FieldType::String, 60);
    rows.addField(u"NDC_ID"_s, FieldType::Float, 0);
}

void OpenDailyReport(DataSet &rows, DailyReport kind, const QDate &from, const QDate &to)
{
    const QString column = dateColumn(kind);
    rows.close();
    // Only dateColumn's two fixed names are spliced into the SQL, and the dates are bound as
    // parameters. Both bounds are inclusive through >= and <=.
    rows.setSql(u"Select Name.name_ID, Name.seito_No,Name.name, kashibo.*, BOOK.syomei2,Book.NDC_ID From kashibo"
                " Left Join Book On kashibo.BOOK_ID=BOOK.BOOK_ID Left Join Name On kashibo.name_ID=NAME.name_ID"
                " where "_s
                    + column + u">=? and "_s + column + u"<=? Order By  Seito_No,  henkyakubi "_s,
                {from, to});
    rows.open();
}

int DailyReportUsers(DailyReport kind, const QDate &from, const QDate &to)
{
    const QString column = dateColumn(kind);
    // Uses the same column and bounds as OpenDailyReport, so the user count covers exactly the
    // records printed.
    return DM->FDConnectionMain
        .scalar(u"Select Count(distinct(Name_ID)) From kashibo where "_s + column + u">=? and "_s + column + u"<=?"_s,
                {from, to})
        .toInt();
}

void LayoutDailyReport(Report::ReportDocument &doc, DailyReport kind, DataSet &rows, const QString &library,
                       const QString &fromText, const QString &toText, int users)
{
    using namespace Report;
    const bool lending = kind == DailyReport::Lending;
    // The trailing space is kept for the printed title; the document name is trimmed.
    const QString title = lending ? u"貸出図書一覧表 "_s : u"返却図書一覧表 "_s;
    const QString period = (lending ? u"貸出期日 "_s : u"返却期日 "_s) + fromText + u" ～ "_s + toText;
    doc.page() = PageSetup::a4().withMargins(15, 10, 15, 10);
    doc.setName(title.trimmed());
    doc.setTitle(20, [title, period, library](Band &b) {
        b.text(QRectF(0, 0, b.width(), 9), title,
               Style().withFont(Report::font(u"メイリオ"_s, 14)).withAlign(Qt::AlignCenter));
        const Style small = Style().withFont(Report::font(u"メイリオ"_s, 10)).withAlign(Qt::AlignLeft | Qt::AlignBottom);
        b.text(QRectF(0, 11, 100, 7), library, small);
        b.text(QRectF(100, 11, b.width() - 100, 7), period, Style(small).withAlign(Qt::AlignRight | Qt::AlignBottom));
    });
    doc.setPageHeader(kRow, [](Band &b) {
        cellRow(b, {35, 75, 10, 20, 20, 20},
                {u"氏　　名"_s, u"書　　　名"_s, u"NDC"_s, u"貸　出　日"_s, u"返済予定日"_s, u"返　済　日"_s}, headStyle());
    });
    doc.setDetail(kRow, [&rows](Band &b) {
        // A zero NDC value prints as an empty cell instead of "0".
        const double ndc = rows.fieldByName(u"NDC_ID"_s).asFloat();
        // "%.7lld" pads the book ID to seven digits, so 42 prints as 0000042. centredFrom 3
        // centres the NDC and the three date cells.
        cellRow(b, {35, 15, 60, 10, 20, 20, 20},
                {rows.fieldByName(u"seito_No"_s).asString() + u' ' + rows.fieldByName(u"name"_s).asString(),
                 QString::asprintf("%.7lld", rows.fieldByName(u"BOOK_ID"_s).asLargeInt()),
                 rows.fieldByName(u"syomei2"_s).asString(), ndc == 0 ? QString() : QString::number(ndc),
                 dateText(rows, u"kashidashibi"_s), dateText(rows, u"henkyakuyotei"_s), dateText(rows, u"henkyakubi"_s)},
                cellStyle(), 3);
    });
    // The summary shows the band's count next to the distinct-user figure passed in from
    // DailyReportUsers.
    doc.setSummary(14, [users](Band &b) {
        const Style big = Style().withFont(Report::font(u"メイリオ"_s, 12));
        b.line(QPointF(0, 0), QPointF(b.width(), 0));
        b.text(QRectF(0, 2, 60, 7), u"件数　　"_s + QString::number(b.count()), big);
        b.text(QRectF(60, 2, 80, 7), u"利用者人数 "_s + QString::number(users), big);
    });
    doc.layout(rowsOf(rows));
}

void LayoutReservationList(Report::ReportDocument &doc, DataSet &list, const QString &library)
{
    using namespace Report;
    doc.page() = PageSetup::a4().withMargins(20, 10, 10, 10);
    doc.setName(u"予約者一覧表"_s);
    doc.setTitle(20, [library](Band &b) {
        b.text(QRectF(0, 0, b.width(), 10), u"予　約　者　一　覧　表"_s,
               Style().withFont(Report::font(u"メイリオ"_s, 16, true)).withAlign(Qt::AlignCenter));
        b.text(QRectF(0, 12, 120, 6), library, Style().withFont(Report::font(u"メイリオ"_s, 10)));
    });
    // Static, so the header and detail lambdas read the same widths without capturing them, and
    // both rows keep one column layout.
    static const QVector<double> widths{15, 60, 40, 20, 45};
    doc.setPageHeader(kRow, [](Band &b) {
        cellRow(b, widths, {u"図書番号"_s, u"書　　　籍"_s, u"氏　　　名"_s, u"予約日時"_s, u"メモ"_s}, headStyle());
    });
    doc.setDetail(kRow, [&list](Band &b) {
        QStringList cells;
        // Every column, including the reservation time, is read as a string and printed as the
        // data set formats it.
        for (const QString &f : {u"Book_ID"_s, u"syomei2"_s, u"Name"_s, u"yoyakuDTime"_s, u"Memo"_s})
            cells << list.fieldByName(f).asString();
        cellRow(b, widths, cells, cellStyle());
    });
    doc.setSummary(2, [](Band &b) { b.line(QPointF(0, 0), QPointF(b.width(), 0)); });
    doc.setPageFooter(8, [](Band &b) {
        b.pageText(QRectF(b.width() - 30, 2, 30, 5), u"[PAGE#]"_s, Style().withAlign(Qt::AlignRight));
    });
    doc.layout(rowsOf(list));
}

void LayoutControlSheet(Report::ReportDocument &doc)
{
    using namespace Report;
    doc.page() = PageSetup::a4().withMargins(10, 10, 10, 10);
    doc.setName(u"制御バーコード"_s);
    // The band is 277 high: A4's 297 less the 10 top and 10 bottom margins, so the single detail
    // fills exactly one page.
    doc.setDetail(277, [](Band &b) {
        const Style heading = Style().withFont(Report::font(u"メイリオ"_s, 22, true)).withAlign(Qt::AlignCenter);
        const Style caption = Style().withFont(Report::font(u"メイリオ"_s, 16, true)).withAlign(Qt::AlignCenter);
        const Style reading = Style().withFont(Report::font(u"メイリオ"_s, 11)).withAlign(Qt::AlignCenter);
        const Style code = Style().withFont(Report::font(u"メイリオ"_s, 10)).withAlign(Qt::AlignHCenter);
        // Zoom 2 of the report layer's barcodes: bars two screen pixels wide.
        const double narrow = px96(2);
        // kHalf is 85, so the two columns of each frame start at x = 10 and x = 95.
        constexpr double kFrameLeft = 10, kFrameWidth = 170, kFrameHeight = 63, kHalf = kFrameWidth / 2;
        // Draws a coloured two-wide border, then for each half a caption, its reading and the
        // barcode of the third text, stacked at offsets 5, 15 and 25 below the frame top.
        auto frame = [&](double top, const QColor &colour, const QString (&texts)[2][3]) {
            Style border = Style().withFrame();
            border.frameColor = colour;
            border.frameWidth = 2;
            b.box(QRectF(kFrameLeft, top, kFrameWidth, kFrameHeight), border);
            for (int side = 0; side < 2; ++side) {
                const double left = kFrameLeft + side * kHalf;
                b.text(QRectF(left, top + 5, kHalf, 9), texts[side][0], caption);
                b.text(QRectF(left, top + 15, kHalf, 6), texts[side][1], reading);
                b.barcode(QRectF(left, top + 25, kHalf, 25), texts[side][2], narrow, code);
            }
        };
        b.text(QRectF(0, 18, b.width(), 14), u"画面切替(がめんきりかえ)"_s, heading);
        const QString screens[2][3] = {{u"貸出画面"_s, u"(かしだしがめん)"_s, u"LENDING"_s},
                                       {u"返却画面"_s, u"(へんきゃくがめん)"_s, u"RETURN"_s}};
        // The screen frame sits at 38, under its heading at 18; the command frame repeats this at
        // 182, under its heading at 166.
        frame(38, Qt::blue, screens);
        b.text(QRectF(0, 166, b.width(), 14), u"貸出処理(かしだししょり)"_s, heading);
        const QString commands[2][3] = {{u"貸出"_s, u"(かしだし)"_s, u"ACTION"_s}, {u"取消"_s, u"(とりけし)"_s, u"CANCEL"_s}};
        frame(182, Qt::red, commands);
    });
    // The sheet has no record set, so the document is laid out in a single pass rather than once
    // per row.
    doc.layoutOnce();
}
