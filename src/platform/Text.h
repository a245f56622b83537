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
// Characters CP932 holds under another code point are written as that one, as Windows writes
// them (〜 U+301C as ～, − U+2212 as －, ‖ as ∥, ¢ £ ¬ as ￠ ￡ ￢, …); any other character CP932
// cannot hold becomes "?", and *unwritable, when given, counts them.
QByteArray encodeCp932(const QString &s, int *unwritable = nullptr);
// The character CP932 writes for c when it has no code of its own for c; c itself otherwise.
char16_t cp932BestFit(char16_t c);

} // namespace Text
