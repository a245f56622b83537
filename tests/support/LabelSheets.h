#pragma once
// Label sheets as a test reads them back from a rendered page: where a position lies, whether a
// part of it holds ink, where a line's first ink lies, and the PDF a label screen's preview exports.
#include "catalogue/LabelForm.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class Fixture;
class QAbstractButton;
class QWidget;

// Millimetres to pixels of a page rendered at dpi.
QRectF mmToPx(const QRectF &mm, int dpi);
// Position p (0-based) of a sheet in mm from the page's corner, for the base margins: labels fill
// a column from top to bottom, then the next column.
QRectF labelRect(const LabelForm::Sheet &s, int p);
// Any pixel darker than the grey level.
bool hasInk(const QImage &img, int below = 160);
// Colours that differ by less than 30 in each of red, green and blue: a rendered fill and its colour.
bool sameColour(const QColor &seen, const QColor &expected);
// The leftmost dark pixel of a horizontal line yMm below the label's top, in mm from its left
// edge; −1 when there is none.
double firstInk(const QImage &page, const QRectF &labelMm, double yMm, int dpi);
// Clicks the print button and returns the PDF the report preview exported to pdf; empty when no
// preview was shown.
QString printToPdf(Fixture &fx, QAbstractButton *button, const QString &pdf);
// Shows a label screen as its opener would and waits until it is the active window.
void showScreen(QWidget &screen);
