#pragma once
// Half-width conversion and the code pages of files made on Japanese Windows PCs.
#include <QByteArray>
#include <QString>

namespace Text {

// Full-width letters, digits, blanks and punctuation to half-width; katakana to half-width
// katakana (ガ → ｶﾞ); hiragana and kanji unchanged.
QString ToHalfWidth(const QString &s);

enum class Encoding { Utf8Bom, Utf16LE, Utf16BE, Cp932 };
// By byte-order mark; without one the file is taken as CP932.
Encoding detect(const QByteArray &bytes);
// Decodes by byte-order mark (which is dropped), else as CP932.
QString decode(const QByteArray &bytes);
QString decodeCp932(const QByteArray &bytes);
// Characters CP932 cannot hold become "?".
QByteArray encodeCp932(const QString &s);

} // namespace Text
