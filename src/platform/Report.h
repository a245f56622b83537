#pragma once
// Reports: a report is laid out once into pages of drawn items, then previewed, printed or
// exported from those pages. Screens describe the bands in code and feed rows from their
// own queries; all positions and sizes are millimetres, font sizes points.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class DataSet;
class Progress;
class QPainter;
class QPrinter;
class QWidget;

namespace Report {

enum Frame : int { NoFrame = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

// A Windows font name as the report templates use it ("メイリオ", "ＭＳ 明朝", "ＭＳ ゴシック") mapped
// to the Noto CJK face installed here; any other family is kept.
QString fontFamily(const QString &windowsName);
QFont font(const QString &windowsName = QStringLiteral("メイリオ"), double points = 9, bool bold = false);
const QFont &defaultFont(); // 9-point "メイリオ"
// Millimetres of a size given in pixels at 96 dpi, the unit some templates use.
constexpr double px96(double pixels) { return pixels * 25.4 / 96.0; }
// Points of a font size given in pixels at 96 dpi.
constexpr double pt96(double pixels) { return pixels * 72.0 / 96.0; }

// How a cell, box or line looks. Fonts are best made with Report::font(); any other is given the
// same rendering options when it is placed.
struct Style
{
    QFont font = defaultFont();
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    QColor color = Qt::black;
    QColor fill;                  // invalid: transparent
    int frame = NoFrame;          // Frame flags
    double frameWidth = 0.5;      // points
    QColor frameColor = Qt::black;
    bool wrap = true;             // break long text into lines
    bool grow = false;            // the cell grows downwards to hold all its text
    bool stretch = false;         // the cell takes the height of its band once the band has grown
    int rotation = 0;             // 0, or 90 (text runs top to bottom) or 270
    double lineHeight = 0;        // mm between lines; 0: the font's own
    QMarginsF padding{0.5, 0.3, 0.5, 0.3}; // mm inside the cell

    Style &withFont(const QFont &f) { font = f; return *this; }
    Style &withAlign(Qt::Alignment a) { align = a; return *this; }
    Style &withFrame(int f = FrameAll) { frame = f; return *this; }
    Style &withFill(const QColor &c) { fill = c; return *this; }
    Style &withColor(const QColor &c) { color = c; return *this; }
    Style &growing(bool stretchToBand = true) { grow = true; stretch = stretchToBand; return *this; }
};

// One drawn thing on a page.
struct Item
{
    enum Kind : quint8 { Text, Box, Line, Barcode, Picture };
    Kind kind = Text;
    bool pageNumbers = false; // text holding [PAGE#] and [TOTALPAGES#]
    bool keepAspect = false;  // picture: scaled without distortion, centred
    bool showText = true;     // barcode: its text printed under the bars
    QRectF rect;              // mm from the page's top-left corner; a line runs from topLeft() to bottomRight()
    QString text;             // text; barcode data
    Style style;
    double extra = 0;         // box: corner radius; barcode: narrow bar width (mm)
    QImage image;
};

struct Page
{
    QSizeF size; // mm
    QVector<Item> items;
};

// The paper and how the body is divided.
struct PageSetup
{
    QSizeF size{210, 297};          // mm, as it is printed (a landscape page is wider than high)
    QMarginsF margins{10, 10, 10, 10}; // mm: left, top, right, bottom
    // Page columns: left edges from the left margin; empty for one column over the whole width.
    // Detail rows fill a column from top to bottom, then the next column, then the next page.
    QVector<double> columns;
    double columnWidth = 0;
    int rowsPerColumn = 0; // label sheets: rows of each column; 0: as many as fit above the bottom margin

    static PageSetup a4(Qt::Orientation o = Qt::Vertical);
    static PageSetup a5(Qt::Orientation o = Qt::Vertical);
    static PageSetup custom(double widthMm, double heightMm);
    // A sheet of labels of the given pitch, filled column by column.
    static PageSetup labels(const QVector<double> &columnLefts, double columnWidth, int rows,
                            const QMarginsF &margins, QSizeF size = {210, 297});
    PageSetup &withMargins(double left, double top, double right, double bottom);
    double bodyWidth() const { return size.width() - margins.left() - margins.right(); }
};

class Layout;

// A band being filled: items are placed in band coordinates (mm from the band's top-left).
class Band
{
public:
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setHeight(double h) { m_height = h; }

    Band &text(const QRectF &r, const QString &text, const Style &style = {});
    // A text whose [PAGE#] and [TOTALPAGES#] become the page number and the number of pages.
    Band &pageText(const QRectF &r, const QString &format, const Style &style = {});
    // A filled and/or framed rectangle, optionally with rounded corners.
    Band &box(const QRectF &r, const Style &style, double radius = 0);
    Band &line(const QPointF &from, const QPointF &to, double widthPt = 0.5, const QColor &color = Qt::black);
    // Code 39 of data, no check character; bars narrowBar mm wide, placed by the style's horizontal
    // alignment inside r; the text in the style's font under the bars when showText.
    Band &barcode(const QRectF &r, const QString &data, double narrowBar = 0.26, const Style &textStyle = {},
                  bool showText = true);
    Band &picture(const QRectF &r, const QImage &image, bool keepAspect = false);

    // Rows of the group that ends (group footer), of the page (page footer) or of the report (summary).
    int count() const { return m_count; }
    // The total of a value added with ReportDocument::addSum, over the same rows.
    double sum(const QString &name) const;
    // The key of the group whose header or footer this is.
    QVariant groupKey() const { return m_key; }

private:
    friend class Layout;
    Item &add(Item::Kind kind, const QRectF &r, const QString &text, const Style &style);
    double m_width = 0;
    double m_height = 0;
    int m_count = 0;
    QVariant m_key;
    const QHash<QString, double> *m_sums = nullptr;
    QVector<Item> m_items;
};

using BandFn = std::function<void(Band &)>;

class ReportDocument
{
public:
    explicit ReportDocument(const PageSetup &page = PageSetup::a4());
    ~ReportDocument();

    PageSetup &page() { return m_page; }
    const PageSetup &page() const { return m_page; }
    // The name a preview shows and export files are offered under.
    void setName(const QString &name) { m_name = name; }
    QString name() const { return m_name; }

    // Bands, each with its least height; the function fills it for the current row.
    void setTitle(double height, BandFn fill);        // once, at the top of the first page
    void setPageHeader(double height, BandFn fill);   // at the top of every page
    void setColumnHeader(double height, BandFn fill); // at the top of every page column
    void setDetail(double height, BandFn fill);       // once per row
    void setSummary(double height, BandFn fill);      // once, after the last row
    void setPageFooter(double height, BandFn fill);   // at the bottom of every page
    // Groups, outermost first: a header when key() changes, a footer when the group ends.
    void addGroup(std::function<QVariant()> key, double headerHeight, BandFn header, double footerHeight = 0,
                  BandFn footer = {}, bool startNewPage = false);
    // A value added up per row for Band::sum.
    void addSum(const QString &name, std::function<double()> value);

    // Lays the report out: next() moves to the next row (the first call to the first row) and
    // returns false after the last one. Replaces the pages of an earlier layout.
    const QVector<Page> &layout(const std::function<bool()> &next);
    // The same for a report without rows (one detail band, e.g. a fixed sheet).
    const QVector<Page> &layoutOnce();
    // The pages of a report laid out elsewhere (or by hand).
    void setPages(QVector<Page> pages) { m_pages = std::move(pages); }
    const QVector<Page> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    // Label sheets: the labels of the last layout that print something off the paper (the
    // adjusted margins moved them there); blank positions do not count.
    int offPaperRows() const { return m_offPaperRows; }

    // Drawing one page onto a painter whose device has the given resolution.
    void drawPage(QPainter &painter, int index, double dpi) const;
    // Long outputs report each page to progress and stop when it is cancelled (returning false).
    bool exportPdf(const QString &file, Progress *progress = nullptr) const;
    // Prints the pages in the printer's page range; false when printing could not start.
    bool print(QPrinter *printer, Progress *progress = nullptr) const;
    // The text cells as rows of one sheet: one row per line position, one column per left edge.
    bool exportXlsx(const QString &file) const;
    // The preview window, shown modally; returns when the user closes it.
    int preview(QWidget *parent = nullptr) const;

private:
    friend class Layout;
    struct BandDef
    {
        double height = 0;
        BandFn fill;
        bool isSet() const { return bool(fill); }
    };
    struct GroupDef
    {
        std::function<QVariant()> key;
        BandDef header, footer;
        bool startNewPage = false;
    };
    PageSetup m_page;
    QString m_name;
    BandDef m_title, m_pageHeader, m_columnHeader, m_detail, m_summary, m_pageFooter;
    QVector<GroupDef> m_groups;
    QVector<QPair<QString, std::function<double()>>> m_sums;
    QVector<Page> m_pages;
    int m_offPaperRows = 0;
};

// Before a label sheet is previewed: when some of its labels print off the paper, says how
// many and asks whether to go on; false when the user stops.
bool confirmLabelsOnPaper(QWidget *parent, const ReportDocument &doc);

// A row source over a data set: the first call goes to its first record, then to the next.
std::function<bool()> rowsOf(DataSet &ds);
// A row source over n rows numbered 0..n-1 into *index.
std::function<bool()> rowsOf(int n, int *index);

// Text with [PAGE#] and [TOTALPAGES#] replaced.
QString pageNumberText(const QString &format, int page, int pages);

} // namespace Report
