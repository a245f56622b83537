// Output of laid-out pages: drawing, PDF, printer and spreadsheet.
#include "platform/Report.h"

#include "platform/ReportDraw.h"
#include "platform/ReportPdfText.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/ReportPreview.h"
#include "platform/Spreadsheet.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace Report {

namespace {

// Example: a 297 × 210 mm page counts as wide, so it is given as a 210 × 297 size turned to
// landscape. The margins are zero, so the whole sheet is the drawing area.
QPageLayout pageLayout(const QSizeF &mm)
{
    // QPageSize matches a custom size to a standard portrait one; a wide page is that turned.
    const bool wide = mm.width() > mm.height();
    const QPageSize size(wide ? mm.transposed() : mm, QPageSize::Millimeter);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// Reports progress page by page, if anyone listens; false once the user cancelled.
class PageSteps
{
public:
    // With a null Progress every member does nothing. Finishing in the destructor closes the
    // progress on each return path of the exporters, including the early ones.
    PageSteps(Progress *p, int total, const QString &label) : m_p(p)
    {
        if (m_p)
            m_p->start(total, label);
    }
    ~PageSteps()
    {
        if (m_p)
            m_p->finish();
    }
    // Reports the pages done before the next one is drawn. Without a Progress this always returns
    // true, so the export runs to the end.
    bool step(int done)
    {
        if (!m_p)
            return true;
        m_p->step(done);
        return !m_p->wasCanceled();
    }

private:
    Progress *m_p;
};

} // namespace

// An index outside the pages draws nothing. save/restore keeps the caller's painter state, so the
// antialiasing hints set here do not stay on the painter afterwards.
void ReportDocument::drawPage(QPainter &painter, int index, double dpi) const
{
    if (index < 0 || index >= m_pages.size())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Item &it : m_pages[index].items)
        Draw::item(painter, it, dpi, index, pageCount());
    painter.restore();
}

bool ReportDocument::exportPdf(const QString &file, Progress *progress) const
{
    // Written to a temporary file beside the target and put in its place only when complete:
    // a cancel or a failure leaves an earlier file of that name as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Made in memory first: its text layer is put right before it is written.
    QBuffer made;
    made.open(QIODevice::WriteOnly);
    QPdfWriter writer(&made);
    // The same value as Draw::kMeasureDpi, the resolution the layout measures text at.
    writer.setResolution(1200);
    writer.setCreator(u"LBX5N"_s);
    writer.setTitle(m_name);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    // The first page exists as soon as the painter begins, so its layout must be set before
    // begin(). Each later page gets its layout just before newPage().
    if (!m_pages.isEmpty())
        writer.setPageLayout(pageLayout(m_pages.first().size));
    QPainter painter;
    if (!painter.begin(&writer)) {
        out.cancelWriting();
        return false;
    }
    PageSteps steps(progress, pageCount(), u"PDFを作成しています…"_s);
    for (int i = 0; i < m_pages.size(); ++i) {
        // Checked before each page is drawn. On a cancel the painter is ended first and the
        // temporary file is dropped.
        if (!steps.step(i)) {
            painter.end();
            out.cancelWriting();
            return false;
        }
        if (i > 0) {
            writer.setPageLayout(pageLayout(m_pages[i].size));
            writer.newPage();
        }
        drawPage(painter, i, writer.resolution());
    }
    if (!painter.end()) {
        out.cancelWriting();
        return false;
    }
    // The corrections come from the characters the pages draw and are applied to the finished
    // bytes in memory.
    const QByteArray pdf = PdfText::corrected(made.data(), PdfText::corrections(m_pages));
    // A short write counts as a failure, so a partial PDF is never committed.
    if (out.write(pdf) != pdf.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool ReportDocument::print(QPrinter *printer, Progress *progress) const
{
    // Full-page mode puts the origin at the paper's edge rather than the printable area, matching
    // the zero-margin layout.
    printer->setFullPage(true);
    if (!m_pages.isEmpty())
        printer->setPageLayout(pageLayout(m_pages.first().size));
    printer->setDocName(m_name);
    // The printer's page numbers are 1-based, and 0 means no range was chosen. Example: from 2 to
    // 99 on a 5-page document gives indexes 1 to 4.
    int from = printer->fromPage() > 0 ? printer->fromPage() - 1 : 0;
    int to = printer->toPage() > 0 ? std::min(printer->toPage(), pageCount()) - 1 : pageCount() - 1;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    PageSteps steps(progress, to - from + 1, u"印刷しています…"_s);
    for (int i = from; i <= to; ++i) {
        if (!steps.step(i - from)) {
            printer->abort();
            return false;
        }
        if (i > from)
            printer->newPage();
        drawPage(painter, i, printer->resolution());
    }
    return painter.end();
}

bool ReportDocument::exportXlsx(const QString &file) const
{
    // Cells by position: a column for every left edge of the report, a row for every top edge of a page.
    struct Cell
    {
        int x;
        int y;
        QString text;
    };
    // Example: a left edge at 12.3 mm becomes 25. Edges that differ by less than a quarter
    // millimetre share a grid position and so a column.
    auto grid = [](double mm) { return int(std::lround(mm * 2)); }; // half-millimetre grid
    QMap<int, int> columns;
    QVector<QVector<Cell>> pages;
    for (int p = 0; p < m_pages.size(); ++p) {
        QVector<Cell> cells;
        for (const Item &it : m_pages[p].items) {
            // Only text with content becomes a cell. Barcodes and other items are left out of the
            // spreadsheet.
            if (it.kind != Item::Text || it.text.isEmpty())
                continue;
            const QString text = it.pageNumbers ? pageNumberText(it.text, p + 1, pageCount()) : it.text;
            cells.append({grid(it.rect.left()), grid(it.rect.top()), text});
            columns.insert(cells.last().x, 0);
        }
        pages.append(cells);
    }
    // The map iterates its keys in ascending order, so columns are numbered 0, 1, 2… from the
    // leftmost edge across all pages.
    int c = 0;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        it.value() = c++;

    Spreadsheet::Writer sheet(file);
    if (!sheet.isOpen())
        return false;
    for (QVector<Cell> &cells : pages) {
        // Cells are sorted top to bottom, then left to right. The stable sort keeps the drawing
        // order of cells at the same position, which is the order they are joined in below.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell &a, const Cell &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        // Each distinct top edge becomes one sheet row. Pages follow one another in the same
        // sheet.
        for (qsizetype i = 0; i < cells.size();) {
            QStringList row;
            const int y = cells[i].y;
            for (; i < cells.size() && cells[i].y == y; ++i) {
                const int col = columns.value(cells[i].x);
                while (row.size() <= col)
                    row.append(QString());
                // Two texts landing in the same column of a row share one cell, one line each.
                row[col] = row[col].isEmpty() ? cells[i].text : QString(row[col] + u'\n' + cells[i].text);
            }
            sheet.addRow(row);
        }
    }
    return sheet.close();
}

int ReportDocument::preview(QWidget *parent) const
{
    ReportPreview dlg(*this, parent);
    return execModal(&dlg);
}

bool confirmLabelsOnPaper(QWidget *parent, const ReportDocument &doc)
{
    // With no rows off the paper it returns true without asking. Otherwise the result is the
    // user's answer.
    const int n = doc.offPaperRows();
    return n == 0
           || Dialogs::instance().confirm(
               parent, u"余白調整により、%1 面で印刷内容の一部が用紙の外に出ます。\r\nこのまま印刷しますか？"_s.arg(n));
}

} // namespace Report
