/*
 * Lays out report bands on pages. ReportDocument holds the band definitions, the groups with their
 * key functions, and the named sums. layout runs a fresh Layout over a row source; for each row it
 * compares group keys, closes and opens groups, adds up sums and flows the bands into columns and
 * pages. Band's methods record items in band coordinates, with fonts mapped to installed faces.
 * make fills and fits a band, and place moves its items onto the last page. rowsOf turns a DataSet
 * or a count into the next() callback that layout calls.
 */
#include "platform/Report.h"

#include "platform/DataSet.h"
#include "platform/ReportDraw.h"

using namespace Qt::StringLiterals;

namespace Report {

// The name is first run through NFKC, which turns full-width letters into plain ones; then "@" and
// blanks are removed and it is lowercased. Mincho names get the serif CJK face, while empty,
// meiryo and gothic names get the sans face. For example, "＠ＭＳ 明朝" becomes the serif face. Any
// other name is returned unchanged.
QString fontFamily(const QString &windowsName)
{
    // The vertical-writing form of a face is named with a leading "@".
    const QString n = windowsName.normalized(QString::NormalizationForm_KC).remove(u'@').remove(u' ').toLower();
    if (n.contains(u"明朝"_s) || n.contains(u"mincho"_s))
        return u"Noto Serif CJK JP"_s;
    if (n.isEmpty() || n.contains(u"メイリオ"_s) || n.contains(u"meiryo"_s) || n.contains(u"ゴシック"_s)
        || n.contains(u"gothic"_s))
        return u"Noto Sans CJK JP"_s;
    return windowsName;
}

namespace {

void setRenderingOptions(QFont &f)
{
    // Unhinted outlines scale linearly, so lines measured at layout fit at any zoom and on any printer.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Shaped Latin runs take the CJK faces' alternate digit glyphs, which the PDF's text layer
    // cannot map back to characters ("1 of 3" would read " of ").
    f.setStyleStrategy(QFont::PreferNoShaping);
}

} // namespace

QFont font(const QString &windowsName, double points, bool bold)
{
    QFont f(fontFamily(windowsName));
    f.setPointSizeF(points);
    f.setBold(bold);
    setRenderingOptions(f);
    return f;
}

const QFont &defaultFont()
{
    // Built once, on the first call, from font() with its default arguments.
    static const QFont f = font();
    return f;
}

QString pageNumberText(const QString &format, int page, int pages)
{
    QString s = format;
    // Every occurrence is replaced: "[PAGE#]/[TOTALPAGES#]" with page 2 of 5 gives "2/5".
    s.replace(u"[PAGE#]"_s, QString::number(page));
    s.replace(u"[TOTALPAGES#]"_s, QString::number(pages));
    return s;
}

// ---- page set-up

PageSetup PageSetup::a4(Qt::Orientation o)
{
    PageSetup p;
    // Sizes are in millimetres, and Vertical means portrait.
    p.size = o == Qt::Vertical ? QSizeF(210, 297) : QSizeF(297, 210);
    return p;
}

PageSetup PageSetup::a5(Qt::Orientation o)
{
    PageSetup p;
    p.size = o == Qt::Vertical ? QSizeF(148, 210) : QSizeF(210, 148);
    return p;
}

PageSetup PageSetup::custom(double widthMm, double heightMm)
{
    PageSetup p;
    p.size = QSizeF(widthMm, heightMm);
    return p;
}

PageSetup PageSetup::labels(const QVector<double> &columnLefts, double columnWidth, int rows, const QMarginsF &margins,
                            QSizeF size)
{
    PageSetup p;
    p.size = size;
    p.margins = margins;
    p.columns = columnLefts;
    p.columnWidth = columnWidth;
    p.rowsPerColumn = rows;
    return p;
}

PageSetup &PageSetup::withMargins(double left, double top, double right, double bottom)
{
    margins = QMarginsF(left, top, right, bottom);
    return *this;
}

// ---- bands

Item &Band::add(Item::Kind kind, const QRectF &r, const QString &text, const Style &style)
{
    m_items.append(Item{});
    // The reference stays valid only until the next append; callers set their extra fields right
    // away.
    Item &it = m_items.last();
    it.kind = kind;
    it.rect = r;
    it.text = text;
    it.style = style;
    QFont &f = it.style.font;
    // A font that lacks either rendering option is taken as not made by font(), and its family
    // goes through the same mapping.
    if (f.hintingPreference() != QFont::PreferNoHinting || !(f.styleStrategy() & QFont::PreferNoShaping)) {
        // A font not made by Report::font: same face mapping and rendering options.
        f.setFamily(fontFamily(f.family()));
        setRenderingOptions(f);
    }
    return it;
}

Band &Band::text(const QRectF &r, const QString &text, const Style &style)
{
    add(Item::Text, r, text, style);
    return *this;
}

Band &Band::pageText(const QRectF &r, const QString &format, const Style &style)
{
    add(Item::Text, r, format, style).pageNumbers = true;
    return *this;
}

Band &Band::box(const QRectF &r, const Style &style, double radius)
{
    add(Item::Box, r, {}, style).extra = radius;
    return *this;
}

Band &Band::line(const QPointF &from, const QPointF &to, double widthPt, const QColor &color)
{
    // A line keeps its end points as the rectangle's corners, with its width and colour in the
    // frame fields.
    Item &it = add(Item::Line, QRectF(from, to), {}, {});
    it.style.frameWidth = widthPt;
    it.style.frameColor = color;
    return *this;
}

Band &Band::barcode(const QRectF &r, const QString &data, double narrowBar, const Style &textStyle, bool showText)
{
    Item &it = add(Item::Barcode, r, data, textStyle);
    it.extra = narrowBar;
    it.showText = showText;
    return *this;
}

Band &Band::picture(const QRectF &r, const QImage &image, bool keepAspect)
{
    Item &it = add(Item::Picture, r, {}, {});
    it.image = image;
    it.keepAspect = keepAspect;
    return *this;
}

// Bands made without sums, such as the detail and the headers, read 0 for every name.
double Band::sum(const QString &name) const { return m_sums ? m_sums->value(name) : 0.0; }

// ---- layout

// Places bands on pages: title and page header on top, page footer at the bottom, the rows in
// between, column after column.
class Layout
{
public:
    explicit Layout(const ReportDocument &d) : m_d(d), m_p(d.m_page) {}

    int offPaperRows() const { return m_offPaper; }

    QVector<Page> run(const std::function<bool()> &next)
    {
        const int groups = int(m_d.m_groups.size());
        QVector<QVariant> keys(groups);
        QVector<int> groupRows(groups, 0);
        QVector<QHash<QString, double>> groupSums(groups);
        bool started = false;

        newPage();
        while (next()) {
            QVector<QVariant> now(groups);
            for (int g = 0; g < groups; ++g)
                now[g] = m_d.m_groups[g].key ? m_d.m_groups[g].key() : QVariant();
            // On the first row, changed is 0, so every group header opens. Later rows take the
            // outermost group whose key differs, or groups when none differs. With keys (A,x) then
            // (A,y), changed is 1: group 1's footer closes x and its header opens y. With (A,y)
            // then (B,y), changed is 0: the footers of groups 1 and 0 close, then the headers of
            // groups 0 and 1 open.
            int changed = started ? groups : 0;
            for (int g = 0; started && g < groups; ++g) {
                if (now[g] != keys[g]) {
                    changed = g;
                    break;
                }
            }
            for (int g = groups - 1; started && g >= changed; --g)
                groupFooter(g, keys[g], groupRows[g], groupSums[g]);
            if (changed < groups)
                keepHeadersWithRow(changed, now);
            for (int g = changed; g < groups; ++g) {
                groupRows[g] = 0;
                groupSums[g].clear();
                groupHeader(g, now[g]);
            }
            keys = now;
            started = true;

            // Each sum function is called once per row, and its value goes into the totals and
            // into every group before the detail band is made.
            QVector<double> values;
            for (const auto &[name, value] : m_d.m_sums) {
                values << value();
                m_totalSums[name] += values.last();
                for (auto &gs : groupSums)
                    gs[name] += values.last();
            }
            ++m_totalRows;
            for (int &n : groupRows)
                ++n;
            if (m_d.m_detail.isSet())
                flow(make(m_d.m_detail, columnWidth(), 0, {}, nullptr), true);
            // Counted after the row is placed: it may have opened a new page.
            ++m_pageRows;
            // Like the row count, page sums are added after the row is placed, so they belong to
            // the page that shows the row.
            for (int i = 0; i < values.size(); ++i)
                m_pageSums[m_d.m_sums[i].first] += values[i];
        }
        // After the last row, all groups close, innermost first. With no rows, started stays false
        // and no group footer is printed.
        for (int g = groups - 1; started && g >= 0; --g)
            groupFooter(g, keys[g], groupRows[g], groupSums[g]);
        if (m_d.m_summary.isSet())
            flow(make(m_d.m_summary, m_p.bodyWidth(), m_totalRows, {}, &m_totalSums), false);
        endPage();
        return m_pages;
    }

private:
    // Column lefts are offsets from the left margin. A sheet without columns has one column at the
    // margin.
    double columnLeft(int col) const { return m_p.margins.left() + (m_p.columns.isEmpty() ? 0.0 : m_p.columns.at(col)); }
    double columnLeft() const { return columnLeft(m_col); }
    double columnWidth() const
    {
        if (m_p.columns.isEmpty())
            return m_p.bodyWidth();
        // A column width that is not positive splits the body evenly: a 180 mm body with 3 columns
        // gives 60 mm.
        return m_p.columnWidth > 0 ? m_p.columnWidth : m_p.bodyWidth() / m_p.columns.size();
    }
    int columnCount() const { return m_p.columns.isEmpty() ? 1 : int(m_p.columns.size()); }
    // The top of the page footer: rows must end above it.
    double bottom() const { return m_p.size.height() - m_p.margins.bottom() - m_d.m_pageFooter.height; }

    // Fills a band and fits its cells: growing cells take the height of their text, the band
    // the height of its tallest cell, stretching cells the height of the band.
    Band make(const ReportDocument::BandDef &def, double width, int count, const QVariant &key,
              const QHash<QString, double> *sums)
    {
        Band b;
        b.m_width = width;
        b.m_height = def.height;
        b.m_count = count;
        b.m_key = key;
        b.m_sums = sums;
        def.fill(b);
        // A band defined as 10 mm high, with a growing cell at y=2 that needs 12 mm, ends 14 mm
        // high. Its stretching cells are then extended to 14 mm as well.
        double h = b.m_height;
        for (Item &it : b.m_items) {
            if (it.kind == Item::Text && it.style.grow) {
                const double need = Draw::fitText(it);
                if (need > it.rect.height())
                    it.rect.setHeight(need);
                h = std::max(h, it.rect.bottom());
            }
        }
        for (Item &it : b.m_items) {
            if (it.style.stretch && (it.kind == Item::Text || it.kind == Item::Box))
                it.rect.setBottom(std::max(it.rect.bottom(), h));
        }
        b.m_height = h;
        return b;
    }

    void place(Band &b, double x, double y)
    {
        QVector<Item> &items = m_pages.last().items;
        for (Item &it : b.m_items) {
            it.rect.translate(x, y);
            items.append(std::move(it));
        }
        // The items have been moved out, so a band can be placed only once.
        b.m_items.clear();
    }

    // Counts everything flowed on the page, including group headers and footers on an ordinary
    // page.
    bool pageHasRows() const { return m_col > 0 || m_rowsInColumn > 0; }

    // Whether anything the band prints, placed at x, y, runs off the paper.
    bool offPaper(const Band &b, double x, double y) const
    {
        constexpr double kSlack = 1e-6;
        for (const Item &it : b.m_items) {
            const QRectF ink = Draw::inkRect(it).translated(x, y);
            // Items that print nothing cannot run off the paper.
            if (ink.isNull())
                continue;
            if (ink.left() < -kSlack || ink.top() < -kSlack || ink.right() > m_p.size.width() + kSlack
                || ink.bottom() > m_p.size.height() + kSlack)
                return true;
        }
        return false;
    }

    // A band in the flow of rows: on the current column when it fits, else on the next column or page.
    void flow(Band &&b, bool counted)
    {
        // A label sheet's positions are cut in the paper: every label goes to its own position,
        // wherever the user's adjustment moves the sheet, even where that is off the paper.
        const bool full = m_p.rowsPerColumn > 0 ? m_rowsInColumn >= m_p.rowsPerColumn
                                                : m_y + b.height() > bottom() + 1e-6;
        // On an ordinary page, a band taller than an empty column is placed there anyway, rather
        // than opening page after page. On a label sheet, a full column always moves on.
        if (full && (m_rowsInColumn > 0 || m_p.rowsPerColumn > 0))
            nextColumn();
        // Only detail rows on label sheets are counted as off the paper.
        if (m_p.rowsPerColumn > 0 && counted && offPaper(b, columnLeft(), m_y))
            ++m_offPaper;
        place(b, columnLeft(), m_y);
        m_y += b.height();
        // On a label sheet, only detail rows use up positions; headers and footers flowed there
        // still move m_y down.
        if (counted || m_p.rowsPerColumn == 0)
            ++m_rowsInColumn;
    }

    // Group headers that would stand alone at the foot of a column go to the next column with
    // the first row they introduce.
    void keepHeadersWithRow(int first, const QVector<QVariant> &keys)
    {
        if (m_p.rowsPerColumn > 0 || m_rowsInColumn == 0)
            return;
        double need = 0;
        for (int g = first; g < keys.size(); ++g) {
            const auto &def = m_d.m_groups[g];
            // Moving to the next column makes no sense here, because this group will begin on a
            // new page.
            if (def.startNewPage && pageHasRows())
                return; // the group starts a page of its own anyway
            if (def.header.isSet())
                need += make(def.header, columnWidth(), 0, keys[g], nullptr).height();
        }
        if (need <= 0)
            return;
        if (m_d.m_detail.isSet())
            need += make(m_d.m_detail, columnWidth(), 0, {}, nullptr).height();
        if (m_y + need > bottom() + 1e-6)
            nextColumn();
    }

    void groupHeader(int g, const QVariant &key)
    {
        const auto &def = m_d.m_groups[g];
        // A new page starts only when this page already has bands, so the first group does not
        // leave an empty page.
        if (def.startNewPage && pageHasRows()) {
            endPage();
            newPage();
        }
        if (def.header.isSet())
            flow(make(def.header, columnWidth(), 0, key, nullptr), false);
    }

    void groupFooter(int g, const QVariant &key, int rows, const QHash<QString, double> &sums)
    {
        const auto &def = m_d.m_groups[g];
        if (def.footer.isSet())
            flow(make(def.footer, columnWidth(), rows, key, &sums), false);
    }

    void nextColumn()
    {
        // A later column starts at the column top, below the title and page header, and repeats
        // the column header. After the last column, the page ends.
        if (m_col + 1 < columnCount()) {
            ++m_col;
            m_y = m_columnTop;
            m_rowsInColumn = 0;
            columnHeader();
            return;
        }
        endPage();
        newPage();
    }

    void columnHeader()
    {
        if (!m_d.m_columnHeader.isSet())
            return;
        // Placed directly rather than through flow, so the header neither counts as a row nor
        // moves to another column.
        Band b = make(m_d.m_columnHeader, columnWidth(), 0, {}, nullptr);
        place(b, columnLeft(), m_y);
        m_y += b.height();
    }

    void newPage()
    {
        m_pages.append(Page{m_p.size, {}});
        m_y = m_p.margins.top();
        m_col = 0;
        m_rowsInColumn = 0;
        m_pageRows = 0;
        m_pageSums.clear();
        auto full = [this](const ReportDocument::BandDef &def) {
            Band b = make(def, m_p.bodyWidth(), 0, {}, nullptr);
            place(b, m_p.margins.left(), m_y);
            m_y += b.height();
        };
        // The title appears only on the first page.
        if (m_pages.size() == 1 && m_d.m_title.isSet())
            full(m_d.m_title);
        if (m_d.m_pageHeader.isSet())
            full(m_d.m_pageHeader);
        // Later columns start from here, below the title and the page header.
        m_columnTop = m_y;
        columnHeader();
    }

    void endPage()
    {
        if (!m_d.m_pageFooter.isSet())
            return;
        // Placed at bottom(), the space that flow kept free, with the page's row count and page
        // sums.
        Band b = make(m_d.m_pageFooter, m_p.bodyWidth(), m_pageRows, {}, &m_pageSums);
        place(b, m_p.margins.left(), bottom());
    }

    const ReportDocument &m_d;
    const PageSetup &m_p;
    QVector<Page> m_pages;
    double m_y = 0;
    double m_columnTop = 0;
    int m_col = 0;
    int m_rowsInColumn = 0;
    int m_pageRows = 0;
    int m_totalRows = 0;
    int m_offPaper = 0;
    QHash<QString, double> m_pageSums;
    QHash<QString, double> m_totalSums;
};

// ---- document

ReportDocument::ReportDocument(const PageSetup &page) : m_page(page) {}
ReportDocument::~ReportDocument() = default;

void ReportDocument::setTitle(double height, BandFn fill) { m_title = {height, std::move(fill)}; }
void ReportDocument::setPageHeader(double height, BandFn fill) { m_pageHeader = {height, std::move(fill)}; }
void ReportDocument::setColumnHeader(double height, BandFn fill) { m_columnHeader = {height, std::move(fill)}; }
void ReportDocument::setDetail(double height, BandFn fill) { m_detail = {height, std::move(fill)}; }
void ReportDocument::setSummary(double height, BandFn fill) { m_summary = {height, std::move(fill)}; }
void ReportDocument::setPageFooter(double height, BandFn fill) { m_pageFooter = {height, std::move(fill)}; }

void ReportDocument::addGroup(std::function<QVariant()> key, double headerHeight, BandFn header, double footerHeight,
                              BandFn footer, bool startNewPage)
{
    m_groups.append(GroupDef{std::move(key), {headerHeight, std::move(header)}, {footerHeight, std::move(footer)},
                             startNewPage});
}

void ReportDocument::addSum(const QString &name, std::function<double()> value)
{
    m_sums.append({name, std::move(value)});
}

const QVector<Page> &ReportDocument::layout(const std::function<bool()> &next)
{
    // A fresh Layout on each call, so the pages of an earlier run are replaced rather than
    // extended.
    Layout layout(*this);
    m_pages = layout.run(next);
    m_offPaperRows = layout.offPaperRows();
    return m_pages;
}

const QVector<Page> &ReportDocument::layoutOnce()
{
    bool done = false;
    // The callback returns true once and false after that, giving one row for a report that has no
    // data rows.
    return layout([&done] { return !std::exchange(done, true); });
}

// ---- row sources

std::function<bool()> rowsOf(DataSet &ds)
{
    // Shared so that copies of the callback share one state. The first call goes to first() and
    // later calls to next(); eof ends the rows. ds is held by reference, so it must outlive the
    // callback.
    auto started = std::make_shared<bool>(false);
    return [&ds, started] {
        if (!*started) {
            *started = true;
            ds.first();
        } else {
            ds.next();
        }
        return !ds.eof();
    };
}

std::function<bool()> rowsOf(int n, int *index)
{
    *index = -1;
    return [n, index] { return ++*index < n; };
}

} // namespace Report
