#pragma once
// What an .xlsx written by the program holds, read with unzip (or python3).
#include <QString>
#include <QStringList>

// The texts of the cells of an .xlsx, in the order the file holds them (the shared strings,
// each once, then inline texts); empty when neither unzip nor python3 exists.
QStringList xlsxTexts(const QString &file);
