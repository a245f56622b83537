#pragma once
// Drawing of report items and the text measures the layout shares with it (internal to Report).
#include "platform/Report.h"

#include <QStringList>

class QPaintDevice;

namespace Report::Draw {

// The device the layout measures text on: a resolution high enough that measures scale to any printer.
QPaintDevice *measureDevice();
constexpr double kMeasureDpi = 1200;

// Text broken into the lines that fit widthPx on the device (explicit line breaks kept).
QStringList lines(const QString &text, const QFont &font, double widthPx, QPaintDevice *device, bool wrap);
// Distance between lines, in device pixels.
double lineHeight(const Style &style, QPaintDevice *device, double dpi);
// Breaks a text cell into the lines it prints (so that every output shows the same lines) and
// returns the height in mm it needs for them.
double fitText(Item &item);

void item(QPainter &p, const Item &item, double dpi, int page, int pages);
// Where an item puts ink, in mm on its page: a text's lines rather than its whole cell, a
// barcode's bars and digits; empty for an item that draws nothing.
QRectF inkRect(const Item &item);

} // namespace Report::Draw
