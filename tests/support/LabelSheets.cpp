/*
 * Geometry and pixel checks for label sheet tests: millimetre rectangles of sheet positions are
 * converted to pixels of a page rendered at a given resolution and then scanned for dark pixels.
 * printToPdf drives a label screen's print path by scripting the preview dialog to export a PDF
 * and the file dialog to name it.
 */
#include "LabelSheets.h"

#include "Fixture.h"
#include "platform/ReportPreview.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

QRectF mmToPx(const QRectF &mm, int dpi)
{
    // There are 25.4 mm to the inch; at 300 dpi k is about 11.81, so 10 mm becomes about 118 px.
    const double k = dpi / 25.4;
    return {mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k};
}

QRectF labelRect(const LabelForm::Sheet &s, int p)
{
    // The position wraps around at perSheet(). Example with rows 4 and perSheet() 12: p 5 gives
    // column 1, row 1, and p 13 gives 13 % 12 = 1, so column 0, row 1.
    const int col = (p % s.perSheet()) / s.rows;
    const int row = p % s.rows;
    // The height is the pitch, the distance from one row to the next.
    return {s.margins.left() + s.lefts[col], s.margins.top() + row * s.pitch, s.width, s.pitch};
}

bool hasInk(const QImage &img, int below)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < below)
                return true;
    return false;
}

bool sameColour(const QColor &seen, const QColor &expected)
{
    return std::abs(seen.red() - expected.red()) < 30 && std::abs(seen.green() - expected.green()) < 30
           && std::abs(seen.blue() - expected.blue()) < 30;
}

double firstInk(const QImage &page, const QRectF &labelMm, double yMm, int dpi)
{
    const QRectF px = mmToPx(labelMm, dpi);
    // The row is cut to a whole pixel, counted from the label's top.
    const int y = int(px.top() + yMm * dpi / 25.4);
    for (int x = int(px.left()); x < int(px.right()); ++x)
        if (qGray(page.pixel(x, y)) < 128)
            return (x - px.left()) * 25.4 / dpi;
    return -1;
}

QString printToPdf(Fixture &fx, QAbstractButton *button, const QString &pdf)
{
    // Removed first so that any file found afterwards comes from this click.
    QFile::remove(pdf);
    auto shown = std::make_shared<bool>(false);
    fx.dialogs.onModal(u"Report::ReportPreview"_s, [shown](QDialog *dlg) {
        *shown = true;
        qobject_cast<Report::ReportPreview *>(dlg)->exportPdf();
        return int(QDialog::Accepted);
    });
    fx.dialogs.answerFile(pdf);
    button->click();
    // Only the flag shows whether the preview ran; the path is returned without checking that the
    // export wrote it.
    return *shown ? pdf : QString();
}

void showScreen(QWidget &screen)
{
    screen.show();
    screen.activateWindow();
    if (!QTest::qWaitForWindowActive(&screen))
        qWarning("the label screen did not become active");
}
