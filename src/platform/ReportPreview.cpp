/*
 * Shows a report in a dialog: a toolbar above a PageView that stacks the pages vertically and
 * draws only those in view, into images cached at the current zoom. Page navigation runs both
 * ways. Toolbar actions and the spin box call goToPage, and scrolling reports the page in view
 * back through onPageChanged. That callback sets the spin box with its signals blocked, so it
 * never triggers another jump. Every zoom change goes through PageView::setZoom, which keeps the
 * current page, empties the cache and recomputes the page positions. The print and export actions
 * ask for a printer or file and hand the work to ReportDocument.
 */
#include "platform/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/Progress.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace Report {

// The pages one under the other. Only the pages in view are drawn, into images kept for a while,
// so a report of a thousand pages opens at once and scrolls without redrawing.
class PageView : public QAbstractScrollArea
{
public:
    // m_doc is held by reference, so the document must outlive the view. The cache limit is 128
    // MB, because each image is inserted with its size in kilobytes as its cost.
    explicit PageView(const ReportDocument &doc, QWidget *parent) : QAbstractScrollArea(parent), m_doc(doc)
    {
        m_cache.setMaxCost(128 * 1024); // kilobytes
        // Always there, so that fitting the width does not bring up a horizontal bar.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(40);
        horizontalScrollBar()->setSingleStep(40);
        // While goToPage scrolls, the page it was asked for is kept. Otherwise pageInView could
        // report a different page, for example near the end, where the last page cannot scroll to
        // the top.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (m_navigating)
                return;
            m_current = pageInView();
            if (onPageChanged)
                onPageChanged(m_current);
        });
        relayout();
    }

    std::function<void(int)> onPageChanged;
    std::function<void(int delta)> onCtrlWheel;
    int drawn = 0;

    double zoom() const { return m_zoom; }
    // The zoom stays within 0.1–8, and an unchanged zoom does nothing. The current page is taken
    // before relayout and gone to afterwards, and the cache is emptied because its images have the
    // old size.
    void setZoom(double z)
    {
        z = std::clamp(z, 0.1, 8.0);
        if (qFuzzyCompare(z, m_zoom))
            return;
        const int page = currentPage();
        m_zoom = z;
        m_cache.clear();
        relayout();
        goToPage(page);
        viewport()->update();
    }

    int pageCount() const { return int(m_tops.size()); }

    // The page gone to, or the one in the upper part of the window after scrolling.
    int currentPage() const { return m_current; }

    // With no pages this does nothing. The target sits half a gap above the page's top; the scroll
    // bar limits it to its range, so the last pages can end up lower in the window.
    void goToPage(int index)
    {
        if (m_tops.isEmpty())
            return;
        m_current = std::clamp(index, 0, pageCount() - 1);
        m_navigating = true;
        verticalScrollBar()->setValue(int(m_tops[m_current] - kGap / 2));
        m_navigating = false;
        if (onPageChanged)
            onPageChanged(m_current);
    }

    // Zoom at which the widest page fills the width, or a whole page fits the window.
    double fitZoom(bool wholePage) const
    {
        // Starts from A4 so that small pages are never zoomed beyond the size of an A4 sheet.
        // Example: with a viewport 800 px wide at 96 dpi, (800 − 24) / (210 × 3.78) ≈ 0.98.
        QSizeF mm(210, 297);
        for (const Page &p : m_doc.pages())
            mm = mm.expandedTo(p.size);
        const double k = logicalDpiX() / 25.4;
        double z = (viewport()->width() - 2.0 * kGap) / (mm.width() * k);
        if (wholePage)
            z = std::min(z, (viewport()->height() - 2.0 * kGap) / (mm.height() * k));
        return z;
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        updateScrollBars();
    }

    void wheelEvent(QWheelEvent *e) override
    {
        // Ctrl with the wheel is handed to onCtrlWheel instead of scrolling; without a handler the
        // wheel scrolls as usual.
        if ((e->modifiers() & Qt::ControlModifier) && onCtrlWheel) {
            onCtrlWheel(e->angleDelta().y());
            e->accept();
            return;
        }
        QAbstractScrollArea::wheelEvent(e);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(viewport());
        const double top = verticalScrollBar()->value();
        const double bottom = top + viewport()->height();
        // m_tops ascends, so the page before the first top below the scroll position is the one
        // that may reach into view. Drawing stops at the first page that starts below the window.
        auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), top);
        int i = std::max(0, int(it - m_tops.cbegin()) - 1);
        for (; i < pageCount() && m_tops[i] < bottom; ++i) {
            const QSize sz = pixelSize(i);
            if (m_tops[i] + sz.height() < top)
                continue;
            // A page narrower than the window is centred; a wider one starts one gap from the left
            // and moves with the horizontal scroll bar.
            const double x = std::max(double(kGap), (viewport()->width() - sz.width()) / 2.0) -
                             horizontalScrollBar()->value();
            const QRectF target(x, m_tops[i] - top, sz.width(), sz.height());
            // A translucent shadow offset by 3 px goes first, then the page image, then a gray
            // frame over it.
            p.fillRect(target.translated(3, 3), QColor(0, 0, 0, 80));
            p.drawImage(target.topLeft(), image(i));
            p.setPen(Qt::gray);
            p.drawRect(target);
        }
    }

private:
    static constexpr int kGap = 12;

    int pageInView() const
    {
        if (m_tops.isEmpty())
            return 0;
        // The current page is the one whose top lies above the point a third of the way down the
        // window.
        const double y = verticalScrollBar()->value() + viewport()->height() / 3.0;
        auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
        return std::max(0, int(it - m_tops.cbegin()) - 1);
    }

    double pixelsPerMm() const { return m_zoom * logicalDpiX() / 25.4; }
    QSize pixelSize(int i) const
    {
        const QSizeF mm = m_doc.pages().at(i).size;
        // Rounded to whole pixels, so the images, the page positions and the drawing all use the
        // same size.
        return QSize(int(mm.width() * pixelsPerMm() + 0.5), int(mm.height() * pixelsPerMm() + 0.5));
    }

    const QImage &image(int i)
    {
        if (QImage *hit = m_cache.object(i))
            return *hit;
        const QSize sz = pixelSize(i);
        // On a cache miss the page is drawn onto white at the dpi the zoom gives. The image's own
        // resolution is set to match.
        auto *img = new QImage(sz, QImage::Format_RGB32);
        const double dpi = pixelsPerMm() * 25.4;
        img->setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
        img->setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
        img->fill(Qt::white);
        {
            QPainter p(img);
            m_doc.drawPage(p, i, dpi);
        }
        ++drawn;
        // The cost is in kilobytes, and at least 1. The reference returned is the cache's copy,
        // since the cache owns the image once it is inserted.
        m_cache.insert(i, img, std::max<qsizetype>(1, img->sizeInBytes() / 1024));
        return *m_cache.object(i);
    }

    void relayout()
    {
        // Example: at zoom 1 and 96 dpi an A4 page is 1123 px high, so the tops are 12, 1147, 2282
        // and so on. m_height includes a gap after the last page.
        m_tops.clear();
        double y = kGap;
        m_width = 0;
        for (int i = 0; i < m_doc.pageCount(); ++i) {
            m_tops.append(y);
            const QSize sz = pixelSize(i);
            y += sz.height() + kGap;
            m_width = std::max(m_width, sz.width() + 2 * kGap);
        }
        m_height = int(y);
        updateScrollBars();
    }

    void updateScrollBars()
    {
        // The bars scroll over the content minus the window, and a page step is one window.
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, m_height - viewport()->height()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setRange(0, std::max(0, m_width - viewport()->width()));
    }

    const ReportDocument &m_doc;
    double m_zoom = 1.0;
    QVector<double> m_tops; // top edge of each page in the scrolled area, pixels
    int m_width = 0;
    int m_height = 0;
    int m_current = 0;
    bool m_navigating = false;
    QCache<int, QImage> m_cache;
};

namespace {

// The negative values mark the two fit modes for zoomChosen.
const QList<QPair<QString, double>> kZooms = {
    {u"ページ幅"_s, -1}, {u"ページ全体"_s, -2}, {u"50%"_s, 0.5},   {u"75%"_s, 0.75},
    {u"100%"_s, 1.0},   {u"150%"_s, 1.5},     {u"200%"_s, 2.0}};

QAction *toolAction(QToolBar *bar, const QString &name, const QString &text, QKeySequence key = {})
{
    QAction *a = bar->addAction(text);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

} // namespace

ReportPreview::ReportPreview(const ReportDocument &doc, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_view(new PageView(doc, this))
{
    setWindowTitle(doc.name().isEmpty() ? u"プレビュー"_s : doc.name());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *bar = new QToolBar(this);
    connect(toolAction(bar, u"actPrint"_s, u"印刷"_s, QKeySequence::Print), &QAction::triggered, this,
            &ReportPreview::printReport);
    connect(toolAction(bar, u"actPdf"_s, u"PDF出力"_s), &QAction::triggered, this, &ReportPreview::exportPdf);
    connect(toolAction(bar, u"actXlsx"_s, u"Excel出力"_s), &QAction::triggered, this, &ReportPreview::exportXlsx);
    bar->addSeparator();
    connect(toolAction(bar, u"actFirst"_s, u"|◀"_s, Qt::CTRL | Qt::Key_Home), &QAction::triggered, this,
            [this] { goToPage(0); });
    connect(toolAction(bar, u"actPrior"_s, u"◀"_s), &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    m_page = new QSpinBox(bar);
    m_page->setObjectName(u"pageSpin"_s);
    // At least 1 even for a document without pages, since the spin box needs a valid range.
    m_page->setRange(1, std::max(1, doc.pageCount()));
    // Without keyboard tracking a typed number jumps to its page only when it is confirmed, not on
    // every digit.
    m_page->setKeyboardTracking(false);
    bar->addWidget(m_page);
    m_pages = new QLabel(u" / %1 "_s.arg(doc.pageCount()), bar);
    m_pages->setObjectName(u"pageCountLabel"_s);
    bar->addWidget(m_pages);
    connect(toolAction(bar, u"actNext"_s, u"▶"_s), &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    connect(toolAction(bar, u"actLast"_s, u"▶|"_s, Qt::CTRL | Qt::Key_End), &QAction::triggered, this,
            [this] { goToPage(m_doc.pageCount() - 1); });
    bar->addSeparator();
    connect(toolAction(bar, u"actZoomOut"_s, u"縮小"_s, QKeySequence::ZoomOut), &QAction::triggered, this,
            [this] { setZoom(zoom() / 1.25); });
    connect(toolAction(bar, u"actZoomIn"_s, u"拡大"_s, QKeySequence::ZoomIn), &QAction::triggered, this,
            [this] { setZoom(zoom() * 1.25); });
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(u"zoomCombo"_s);
    for (const auto &[text, z] : kZooms)
        m_zoom->addItem(text, z);
    m_zoom->setCurrentIndex(0);
    bar->addWidget(m_zoom);
    bar->addSeparator();
    connect(toolAction(bar, u"actClose"_s, u"閉じる"_s), &QAction::triggered, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);

    connect(m_page, &QSpinBox::valueChanged, this, [this](int v) {
        // This is skipped when the view is already on that page, for example when the value came
        // from the view's own report.
        if (v - 1 != m_view->currentPage())
            m_view->goToPage(v - 1);
    });
    connect(m_zoom, &QComboBox::activated, this, &ReportPreview::zoomChosen);
    m_view->onPageChanged = [this](int i) { showPageNumber(i); };
    // Each wheel step zooms by a factor of 1.1, in or out by the sign of the delta.
    m_view->onCtrlWheel = [this](int delta) { setZoom(delta > 0 ? zoom() * 1.1 : zoom() / 1.1); };
    // Tall enough for a page at a readable size, within small school laptops' screens.
    const QRect avail = screen()->availableGeometry();
    resize(std::min(900, avail.width() * 9 / 10), std::min(1000, avail.height() * 9 / 10));
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // exchange returns false only the first time, so the width is fitted once. The viewport has
    // its real size only by the time the dialog is shown.
    if (!std::exchange(m_fitted, true))
        fitWidth();
}

int ReportPreview::currentPage() const { return m_view->currentPage(); }
void ReportPreview::goToPage(int index) { m_view->goToPage(index); }
double ReportPreview::zoom() const { return m_view->zoom(); }
int ReportPreview::pagesDrawn() const { return m_view->drawn; }

void ReportPreview::setZoom(double zoom)
{
    m_view->setZoom(zoom);
    // The view may have clamped the value. If the percentage matches an entry (1.5 gives "150%"),
    // that entry is selected; otherwise the combo is made editable to show it (1.25 gives "125%").
    const int percent = int(std::lround(m_view->zoom() * 100));
    m_zoom->setEditable(false);
    const int found = m_zoom->findText(u"%1%"_s.arg(percent));
    if (found >= 0) {
        m_zoom->setCurrentIndex(found);
    } else {
        m_zoom->setEditable(true);
        m_zoom->setEditText(u"%1%"_s.arg(percent));
    }
}

void ReportPreview::fitWidth()
{
    m_view->setZoom(m_view->fitZoom(false));
    // Entries 0 and 1 are the two fit modes in kZooms.
    m_zoom->setCurrentIndex(0);
}

void ReportPreview::fitPage()
{
    m_view->setZoom(m_view->fitZoom(true));
    m_zoom->setCurrentIndex(1);
}

void ReportPreview::zoomChosen(int index)
{
    const double z = m_zoom->itemData(index).toDouble();
    // Exact comparison is used because the data holds the same -1 and -2 written in kZooms.
    if (z == -1)
        fitWidth();
    else if (z == -2)
        fitPage();
    else
        setZoom(z);
}

void ReportPreview::showPageNumber(int index)
{
    // Blocking keeps valueChanged from firing, which would scroll the view again.
    const QSignalBlocker block(m_page);
    m_page->setValue(index + 1);
}

QString ReportPreview::defaultFile(const QString &suffix) const
{
    // The file picker puts it in the folder last used for such files.
    const QString name = m_doc.name().isEmpty() ? u"report"_s : m_doc.name();
    return name + suffix;
}

void ReportPreview::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_doc.name());
    if (m_doc.pageCount() > 0) {
        const QSizeF mm = m_doc.pages().first().size;
        const bool wide = mm.width() > mm.height();
        printer.setPageLayout(QPageLayout(QPageSize(wide ? mm.transposed() : mm, QPageSize::Millimeter),
                                          wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    }
    QPrintDialog dlg(&printer, this);
    dlg.setMinMax(1, std::max(1, m_doc.pageCount()));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange);
    if (execModal(&dlg) != QDialog::Accepted)
        return;
    // A from/to of 0 makes print() print every page.
    if (printer.printRange() != QPrinter::PageRange)
        printer.setFromTo(0, 0);
    DialogProgress progress(this);
    // A cancel is not reported as an error.
    if (!m_doc.print(&printer, &progress) && !progress.wasCanceled())
        Dialogs::instance().error(this, u"印刷できませんでした。"_s);
}

void ReportPreview::exportPdf()
{
    QString file = Dialogs::instance().saveFile(this, u"PDF出力"_s, defaultFile(u".pdf"_s), u"PDF (*.pdf)"_s);
    if (file.isEmpty())
        return;
    // A suffix is added when the chosen name lacks one, in any letter case.
    if (!file.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        file += u".pdf"_s;
    DialogProgress progress(this);
    if (!m_doc.exportPdf(file, &progress) && !progress.wasCanceled())
        Dialogs::instance().error(this, u"ファイルを書き込めませんでした。\n"_s + file);
}

void ReportPreview::exportXlsx()
{
    QString file =
        Dialogs::instance().saveFile(this, u"Excel出力"_s, defaultFile(u".xlsx"_s), u"Excel ブック (*.xlsx)"_s);
    if (file.isEmpty())
        return;
    if (!file.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        file += u".xlsx"_s;
    // Spreadsheet export has no progress and so cannot be cancelled; any failure is reported.
    if (!m_doc.exportXlsx(file))
        Dialogs::instance().error(this, u"ファイルを書き込めませんでした。\n"_s + file);
}

} // namespace Report
