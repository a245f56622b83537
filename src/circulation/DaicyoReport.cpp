/*
 * Builds the SQL statements of the book registers and lays an A4 register out from their rows.
 * registerQuery, newBooksQuery and discardedQuery each return a Query whose text starts with
 * joinedSelect, the copies left-joined to their four masters. layoutReport runs that Query through
 * Rows, which reads forward one row at a time and resolves the column indexes once. doc.layout
 * moves Rows on through its row callback, and every band closure reads the row it is on, so those
 * closures hold Rows by reference and must not outlive the call. A grouped layout needs the query
 * ordered by the group key first, as registerQuery orders it.
 */
#include "circulation/DaicyoReport.h"

#include "platform/Db.h"
#include "platform/Progress.h"
#include "platform/Report.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace Daicyo {

namespace {

// Left joins, so a copy with no matching master row is still listed, with null master columns.
const QString kFrom =
    u" FROM Book LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID LEFT JOIN HKN ON Book.HKN_ID = HKN.HKN_ID"
    " LEFT JOIN ZAIGEN ON Book.ZAIGEN_ID = ZAIGEN.ZAIGEN_ID LEFT JOIN UKEIRE ON Book.UKEIRE_ID = UKEIRE.UKEIRE_ID"_s;

// The master's key column, qualified by its table; empty for None, which registerQuery never
// passes here because it tests for None first.
QString masterKey(Group g)
{
    switch (g) {
    case Group::Ndc:
        return u"NDC.NDC_ID"_s;
    case Group::Hkn:
        return u"HKN.HKN_ID"_s;
    case Group::Zaigen:
        return u"ZAIGEN.ZAIGEN_ID"_s;
    case Group::None:
        break;
    }
    return {};
}

// Dates are kept as "YYYY-MM-DD[ time]": the day after the last one bounds the period, so that
// a date with a time of day on the last day is inside it.
QVariantList period(const QDate &from, const QDate &to) { return {Db::dateText(from), Db::dateText(to.addDays(1))}; }

// ---- rows

// The columns the reports print.
enum Col {
    BookId, Tourokubi, Syomei1, Syomei2, Syomei3, Cyosya1, Cyosya2, Cyosya3, Cyosya4, NdcName, HknName, ZaigenName,
    UkeireName, Kakaku, Syuppansya, Syuppannen, Ookisa, PageSuu, Seikyu, Biko, HaikiDate, Kenmei1, NdcId, HknId,
    ZaigenId, ColCount
};
// Looked up in the result record by the index order of Col. NDC, HKN, ZAIGEN and UKEIRE are the
// name aliases of joinedSelect, while NDC_ID, HKN_ID and ZAIGEN_ID find Book's own key columns,
// since the masters' keys are renamed with _1.
const char *const kColNames[ColCount] = {
    "BOOK_ID", "tourokubi", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4", "NDC",
    "HKN", "ZAIGEN", "UKEIRE", "kakaku", "syuppansya", "syuppannen", "ookisa", "pageSuu", "seikyu", "biko",
    "haiki_date", "kenmei1", "NDC_ID", "HKN_ID", "ZAIGEN_ID",
};

// The rows of the statement, read forward one at a time: a register of a thousand pages never
// holds more than its current row.
class Rows
{
public:
    // The statement runs at construction; a column the record lacks gets index -1 and reads as
    // null from then on.
    Rows(Db::Connection &c, const Query &q) : m_q(c.exec(q.sql, q.params))
    {
        const QSqlRecord rec = m_q.record();
        for (int i = 0; i < ColCount; ++i)
            m_index[i] = rec.indexOf(QString::fromLatin1(kColNames[i]));
    }
    bool next() { return Db::next(m_q); }
    QVariant value(Col c) const { return m_index[c] < 0 ? QVariant() : m_q.value(m_index[c]); }
    QString text(Col c) const
    {
        const QVariant v = value(c);
        // Doubles are printed in 'g' form with up to 15 significant digits, so 1500.0 prints
        // "1500".
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }
    // A date in the short date form; empty when there is none.
    QString date(Col c) const
    {
        const QDateTime dt = Db::parseDateTime(value(c));
        // A value not after 1899-12-30 counts as no date and prints empty, as does one that does
        // not parse.
        return dt.isValid() && dt.date() > QDate(1899, 12, 30) ? dt.toString(u"yyyy/MM/dd"_s) : QString();
    }
    // One line per column, even when a value is empty, so each line of a cell stays level with the
    // same line of its heading.
    QString lines(std::initializer_list<Col> cols) const
    {
        QStringList out;
        for (Col c : cols)
            out << text(c);
        return out.join(u'\n');
    }

private:
    QSqlQuery m_q;
    int m_index[ColCount];
};

// ---- layout

constexpr double kRow = 15;      // least height of a row and of the headings
constexpr double kLine = 3.5;    // mm between the lines of a cell
constexpr double kTitle = 12.1;
constexpr double kGroupLine = 7;
constexpr double kTotal = 8;
constexpr double kFooter = 6;

// A column of the table: left edge, width and heading, in the same units as kRow.
struct Column
{
    double x, width;
    QString heading;
};

// Each heading's lines name the lines registerRow prints in that column; registerRow repeats these
// x positions and widths as numbers, so a change here must be made there too.
const QVector<Column> kRegisterColumns{
    {0, 20, u"登録番号\n\n登録日"_s},
    {20, 55, u"書　　名"_s},
    {75, 35, u"著作者"_s},
    {110, 20, u"NDC 分類\n保管場所\n財　　源\n受 入 先"_s},
    {130, 20, u"価　　格\n出 版 社\n出 版 年\n大 き さ"_s},
    {150, 20, u"ページ数\n請求記号\n備　　考\n廃 棄 日"_s},
};
// Same first three columns as the register; the fourth spans the register's last three, ending at
// 170 as well.
const QVector<Column> kNewBooksColumns{
    {0, 20, u"登録番号\n\n登録日"_s},
    {20, 55, u"書　　名"_s},
    {75, 35, u"著　作　者"_s},
    {110, 60, u"書籍紹介"_s},
};

Report::Style cellStyle()
{
    Report::Style s;
    s.font = Report::font(u"メイリオ"_s, 8);
    s.lineHeight = kLine;
    return s;
}

void headings(Report::Band &b, double y, const QVector<Column> &cols)
{
    // No wrapping, so each heading keeps exactly the line breaks written in it.
    Report::Style s = cellStyle().withFrame().withAlign(Qt::AlignCenter);
    s.wrap = false;
    for (const Column &c : cols)
        b.text(QRectF(c.x, y, c.width, kRow), c.heading, s);
}

// A framed cell of the row that takes the height of the tallest one.
void frame(Report::Band &b, double x, double width)
{
    // A growing box, so every frame of the row stretches to the tallest cell's height.
    b.box(QRectF(x, 0, width, kRow), Report::Style().withFrame().growing());
}

// Lines of text in a cell: lines below the first when `skip` lines are printed apart.
void cellText(Report::Band &b, double x, double width, const QString &text, int skip = 0,
              Qt::Alignment align = Qt::AlignLeft)
{
    // skip pushes the text down whole lines: skip 1 starts it at 3.5 with height 15 − 3.5 = 11.5.
    const double top = skip * kLine;
    b.text(QRectF(x, top, width, kRow - top), text, cellStyle().withAlign(align | Qt::AlignTop).growing(false));
}

// The book number at the top and the registration date lower down, both at the right.
void numberCell(Report::Band &b, const Rows &r, double dateTop)
{
    // The number is printed at top 2 and the date at dateTop; registerRow passes 8, newBooksRow 2
    // + 2 × 3.5 = 9, the third line, as in "登録番号\n\n登録日".
    frame(b, 0, 20);
    const Report::Style right = cellStyle().withAlign(Qt::AlignRight | Qt::AlignTop);
    b.text(QRectF(0, 2, 20, kLine + 1), r.text(BookId), right);
    b.text(QRectF(0, dateTop, 20, kLine + 1), r.date(Tourokubi), right);
}

void registerRow(Report::Band &b, const Rows &r)
{
    numberCell(b, r, 8);
    for (const Column &c : kRegisterColumns.mid(1))
        frame(b, c.x, c.width);
    cellText(b, 20, 55, r.lines({Syomei1, Syomei2, Syomei3}));
    cellText(b, 75, 35, r.lines({Cyosya1, Cyosya2, Cyosya3, Cyosya4}));
    cellText(b, 110, 20, r.lines({NdcName, HknName, ZaigenName, UkeireName}));
    const QVariant price = r.value(Kakaku);
    // A null price leaves the first line empty; otherwise the number with 円, right-aligned. The
    // next call prints publisher, year and size from the second line down, under the price.
    cellText(b, 130, 20, price.isNull() ? QString() : r.text(Kakaku) + u"円"_s, 0, Qt::AlignRight);
    cellText(b, 130, 20, r.lines({Syuppansya, Syuppannen, Ookisa}), 1);
    // Page count, call number and note, then the discard date as a fourth line, matching the
    // heading's "廃 棄 日".
    cellText(b, 150, 20, r.lines({PageSuu, Seikyu, Biko}) + u'\n' + r.date(HaikiDate));
}

void newBooksRow(Report::Band &b, const Rows &r)
{
    numberCell(b, r, 2 + 2 * kLine);
    for (const Column &c : kNewBooksColumns.mid(1))
        frame(b, c.x, c.width);
    cellText(b, 20, 55, r.lines({Syomei1, Syomei2, Syomei3}));
    cellText(b, 75, 35, r.lines({Cyosya1, Cyosya2, Cyosya3, Cyosya4}));
    cellText(b, 110, 60, r.text(Kenmei1));
}

void total(Report::Band &b, const QString &word, int rows)
{
    b.text(QRectF(0, 1, b.width(), kTotal - 1), u"%1　%2 冊"_s.arg(word).arg(rows),
           Report::Style().withFont(Report::font(u"メイリオ"_s, 10)).withAlign(Qt::AlignRight | Qt::AlignVCenter));
}

struct GroupCols
{
    Col key, name;
};

// default also covers Zaigen; layoutReport only calls this when the group is not None.
GroupCols groupCols(Group g)
{
    switch (g) {
    case Group::Ndc:
        return {NdcId, NdcName};
    case Group::Hkn:
        return {HknId, HknName};
    default:
        return {ZaigenId, ZaigenName};
    }
}

} // namespace

QString joinedSelect()
{
    return u"SELECT Book.*, NDC.NDC_ID AS NDC_ID_1, NDC.NDC AS NDC, HKN.HKN_ID AS HKN_ID_1, HKN.HKN AS HKN,"
           " ZAIGEN.ZAIGEN_ID AS ZAIGEN_ID_1, ZAIGEN.ZAIGEN AS ZAIGEN, UKEIRE.UKEIRE_ID AS UKEIRE_ID_1,"
           " UKEIRE.UKEIRE AS UKEIRE"_s
           + kFrom;
}

// "12a", "" or a number past the 32-bit range all give 0, so such a bound still yields a valid
// statement.
int numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

// For example by number "1" to "99", discarded copies kept, group Ndc codes 1 to 9: WHERE on
// BOOK_ID and NDC.NDC_ID, ORDER BY NDC.NDC_ID, Book.BOOK_ID, params 1, 99, 1, 9.
Query registerQuery(const Selection &s)
{
    Query q;
    QStringList where;
    QString order;
    if (s.byPeriod) {
        where << u"Book.tourokubi >= ? AND Book.tourokubi < ?"_s;
        // Parameters are appended in the order their placeholders appear: the range first, the
        // code range last.
        q.params << period(s.fromDate, s.toDate);
        order = u"Book.tourokubi, Book.BOOK_ID"_s;
    } else {
        where << u"Book.BOOK_ID >= ? AND Book.BOOK_ID <= ?"_s;
        q.params << numberOf(s.fromNumber) << numberOf(s.toNumber);
        order = u"Book.BOOK_ID"_s;
    }
    // A flag left empty is not "not discarded": only copies known to be kept are listed.
    if (s.leaveOutDiscarded)
        where << u"Book.haikiF = 0"_s;
    if (s.group != Group::None) {
        const QString key = masterKey(s.group);
        where << u"%1 >= ? AND %1 <= ?"_s.arg(key);
        q.params << s.fromCode << s.toCode;
        // The group key goes before the rest of the order so each group's rows come together,
        // which the group break of layoutReport needs.
        order = QString(key + u", "_s + order);
    }
    q.sql = joinedSelect() + u" WHERE "_s + where.join(u" AND "_s) + u" ORDER BY "_s + order;
    return q;
}

Query newBooksQuery(const QDate &from, const QDate &to)
{
    // No test of the discard flag, so discarded copies are listed too.
    return {joinedSelect() + u" WHERE Book.tourokubi >= ? AND Book.tourokubi < ? ORDER BY Book.tourokubi, Book.BOOK_ID"_s,
            period(from, to)};
}

Query discardedQuery(const QDate &from, const QDate &to)
{
    // Only copies whose flag is true and whose discard date falls in the period, ordered by that
    // date.
    return {joinedSelect()
                + u" WHERE Book.haikiF AND Book.haiki_date >= ? AND Book.haiki_date < ?"
                  " ORDER BY Book.haiki_date, Book.BOOK_ID"_s,
            period(from, to)};
}

QString numberRangeLine(const QString &from, const QString &to) { return u"図書番号 %1 ～　%2 "_s.arg(from, to); }

QString periodRangeLine(const QDate &from, const QDate &to)
{
    return u"期間 %1 ～　%2 "_s.arg(from.toString(u"yyyy/MM/dd"_s), to.toString(u"yyyy/MM/dd"_s));
}

int layoutReport(Report::ReportDocument &doc, Db::Connection &c, const Query &q, const ReportSpec &setup,
                 Progress *progress)
{
    using namespace Report;
    doc.page() = PageSetup::a4().withMargins(20, 10, 19, 5);
    doc.setName(setup.title);

    // The closure holds its own copy of setup: title centred, library name on the left half and
    // range line on the right half under it.
    doc.setTitle(kTitle, [setup](Band &b) {
        b.text(QRectF(0, 0, b.width(), 6), setup.title,
               Style().withFont(font(u"ＭＳ 明朝"_s, 12)).withAlign(Qt::AlignHCenter | Qt::AlignTop));
        const Style small = Style().withFont(font(u"ＭＳ 明朝"_s, 10));
        b.text(QRectF(0, 6, b.width() / 2, 6), setup.libraryName, Style(small).withAlign(Qt::AlignLeft | Qt::AlignTop));
        b.text(QRectF(b.width() / 2, 6, b.width() / 2, 6), setup.rangeLine,
               Style(small).withAlign(Qt::AlignRight | Qt::AlignTop));
    });
    doc.setPageFooter(kFooter, [](Band &b) {
        b.pageText(QRectF(0, 1, b.width(), kFooter - 1), u"[PAGE#] of [TOTALPAGES#]"_s,
                   Style().withAlign(Qt::AlignHCenter | Qt::AlignVCenter));
    });

    // Rows runs the statement here and must live until doc.layout returns, since the detail and
    // group closures hold it by reference.
    Rows rows(c, q);
    const QVector<Column> &cols = setup.layout == Layout::NewBooks ? kNewBooksColumns : kRegisterColumns;
    if (setup.layout == Layout::NewBooks)
        doc.setDetail(kRow, [&rows](Band &b) { newBooksRow(b, rows); });
    else
        doc.setDetail(kRow, [&rows](Band &b) { registerRow(b, rows); });

    // Ungrouped: headings at the top of every page and one total at the end.
    if (setup.group == Group::None) {
        doc.setPageHeader(kRow, [&cols](Band &b) { headings(b, 0, cols); });
        doc.setSummary(kTotal, [](Band &b) { total(b, u"合計"_s, b.count()); });
    } else {
        // Each group opens with its code and name over the headings and closes with its count.
        const GroupCols g = groupCols(setup.group);
        // The group key is read from the current row. Its header is kGroupLine + kRow tall: the
        // code and name line, then the headings just under it at kGroupLine.
        doc.addGroup([&rows, g] { return rows.value(g.key); }, kGroupLine + kRow,
                     [&rows, &cols, g](Band &b) {
                         b.text(QRectF(0, 1, b.width(), kGroupLine - 1), rows.text(g.key) + u"   "_s + rows.text(g.name),
                                Style().withFont(font(u"メイリオ"_s, 10)).withAlign(Qt::AlignLeft | Qt::AlignVCenter));
                         headings(b, kGroupLine, cols);
                     },
                     kTotal, [](Band &b) { total(b, u"合計"_s, b.count()); });
        doc.setSummary(kTotal, [](Band &b) { total(b, u"総合計"_s, b.count()); });
    }

    int printed = 0;
    bool cancelled = false;
    // The count wraps the same statement as a subquery with the same parameters, so the statement
    // runs a second time just to size the progress.
    if (progress)
        progress->start(c.scalar(u"SELECT count(*) FROM ("_s + q.sql + u')', q.params).toInt(),
                        u"帳票を作成しています…"_s);
    // Called before each row: progress is stepped and tested for cancel when printed is a multiple
    // of 200, 0 included, and a cancel seen there stops at once; the end of the rows stops it too.
    doc.layout([&] {
        if (progress && printed % 200 == 0) {
            progress->step(printed);
            cancelled = progress->wasCanceled();
        }
        if (cancelled || !rows.next())
            return false;
        ++printed;
        return true;
    });
    if (progress)
        progress->finish();
    return cancelled ? -1 : printed;
}

} // namespace Daicyo
