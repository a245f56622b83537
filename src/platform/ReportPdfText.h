#pragma once
// The text layer of the PDFs Qt writes, put right (internal to Report).
//
// Qt's PDF engine tells readers which character each glyph stands for by the lowest code point
// the font maps to that glyph. The Noto CJK faces map a kanji and its Kangxi radical (小 and ⼩),
// the full-width tilde and the wave dash, the katakana middle dot and the hyphenation point, the
// ideographic space and the em space to one glyph each, so a PDF searched or copied gave ⼩ for 小.
#include "platform/Report.h"

#include <QByteArray>
#include <QHash>

namespace Report::PdfText {

// For each font (by PostScript name) the characters drawn with it that Qt would give back as
// another code point: that code point → the character drawn.
using Corrections = QHash<QByteArray, QHash<char32_t, char32_t>>;
Corrections corrections(const QVector<Page> &pages);

// The PDF with the ToUnicode maps of its fonts corrected; unchanged when it holds nothing to
// correct or is not laid out as Qt writes it.
QByteArray corrected(const QByteArray &pdf, const Corrections &fix);

} // namespace Report::PdfText
