#pragma once
// Code 39 bar patterns from zint; reports draw the bars and the text themselves.
#include <QString>
#include <QVector>

namespace Barcode {

struct Bars
{
    int modules = 0;              // width in narrow-bar units, start and stop characters included
    QVector<QPair<int, int>> bars; // (left edge, width) of each bar, in narrow-bar units
    QString error;                // why the data cannot be encoded; empty when it can
    bool isValid() const { return error.isEmpty() && modules > 0; }
};

// Code 39 with its start and stop characters, no check character, wide bars twice the narrow.
Bars code39(const QString &data);

} // namespace Barcode
