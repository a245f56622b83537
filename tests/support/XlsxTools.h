#pragma once
// What a spreadsheet file written by the program holds.
#include <QString>
#include <QStringList>

// The texts of the cells of an .xlsx, in the order the file holds them (the shared strings, each
// once, then any inline ones); empty when neither unzip nor python3 is there to read it.
QStringList xlsxTexts(const QString &file);
