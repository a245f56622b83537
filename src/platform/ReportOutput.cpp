// Output of laid-out pages: drawing, PDF, printer and spreadsheet.
#include "platform/Report.h"

#include "platform/ReportDraw.h"
#include "platform/Dialogs.h"
#include "platform/ReportPreview.h"

#include <QFile>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace Report {

namespace {

QPageLayout pageLayout(const QSizeF &mm)
{
    // QPageSize matches a custom size to a standard portrait one; a wide page is that turned.
    const bool wide = mm.width() > mm.height();
    const QPageSize size(wide ? mm.transposed() : mm, QPageSize::Millimeter);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

QString sheetName(const QString &name)
{
    QString s = name;
    for (QChar c : u"[]:*?/\\"_s)
        s.remove(c);
    s = s.trimmed().left(31);
    return s.isEmpty() ? u"Sheet1"_s : s;
}

} // namespace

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

bool ReportDocument::exportPdf(const QString &file, const Progress &progress) const
{
    QPdfWriter writer(file);
    writer.setResolution(1200);
    writer.setCreator(u"LBX5N"_s);
    writer.setTitle(m_name);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    if (!m_pages.isEmpty())
        writer.setPageLayout(pageLayout(m_pages.first().size));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (progress && !progress(i, pageCount())) {
            painter.end();
            QFile::remove(file);
            return false;
        }
        if (i > 0) {
            writer.setPageLayout(pageLayout(m_pages[i].size));
            writer.newPage();
        }
        drawPage(painter, i, writer.resolution());
    }
    return painter.end();
}

bool ReportDocument::print(QPrinter *printer, const Progress &progress) const
{
    printer->setFullPage(true);
    if (!m_pages.isEmpty())
        printer->setPageLayout(pageLayout(m_pages.first().size));
    printer->setDocName(m_name);
    int from = printer->fromPage() > 0 ? printer->fromPage() - 1 : 0;
    int to = printer->toPage() > 0 ? std::min(printer->toPage(), pageCount()) - 1 : pageCount() - 1;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    for (int i = from; i <= to; ++i) {
        if (progress && !progress(i - from, to - from + 1)) {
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
    auto grid = [](double mm) { return int(std::lround(mm * 2)); }; // half-millimetre grid
    QMap<int, int> columns;
    QVector<QVector<Cell>> pages;
    for (int p = 0; p < m_pages.size(); ++p) {
        QVector<Cell> cells;
        for (const Item &it : m_pages[p].items) {
            if (it.kind != Item::Text || it.text.isEmpty())
                continue;
            const QString text = it.pageNumbers ? pageNumberText(it.text, p + 1, pageCount()) : it.text;
            cells.append({grid(it.rect.left()), grid(it.rect.top()), text});
            columns.insert(cells.last().x, 0);
        }
        pages.append(cells);
    }
    int c = 0;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        it.value() = c++;

    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName(m_name).toUtf8().constData());
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        auto next = std::next(it);
        const double mm = next != columns.end() ? (next.key() - it.key()) / 2.0 : 20.0;
        worksheet_set_column(ws, lxw_col_t(it.value()), lxw_col_t(it.value()), std::max(2.0, mm / 2.0), nullptr);
    }
    lxw_row_t row = 0;
    for (QVector<Cell> &cells : pages) {
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell &a, const Cell &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        QMap<int, QString> line;
        auto flush = [&] {
            for (auto it = line.cbegin(); it != line.cend(); ++it)
                worksheet_write_string(ws, row, lxw_col_t(columns.value(it.key())), it.value().toUtf8().constData(),
                                       nullptr);
            if (!line.isEmpty())
                ++row;
            line.clear();
        };
        int y = cells.isEmpty() ? 0 : cells.first().y;
        for (const Cell &cell : cells) {
            if (cell.y != y)
                flush();
            y = cell.y;
            QString &t = line[cell.x];
            t = t.isEmpty() ? cell.text : QString(t + u'\n' + cell.text);
        }
        flush();
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

int ReportDocument::preview(QWidget *parent) const
{
    ReportPreview dlg(*this, parent);
    return execModal(&dlg);
}

} // namespace Report
