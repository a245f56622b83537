/*
 * Corrects the character mapping inside PDFs that Qt writes, so that copied or searched text gives
 * back the characters that were drawn. corrections() collects the characters drawn per font face
 * from the laid-out pages. For each character whose glyph also belongs to a lower code point, it
 * records lower → drawn, keyed by the PostScript name read from the font's name table. corrected()
 * then reads the cross-reference table at the end of the PDF and finds Type0 fonts with recorded
 * corrections. It rewrites their ToUnicode CMap streams through remapCMap, then rebuilds the file
 * with every object offset shifted and a new startxref. Any structure it does not recognise leaves
 * the PDF as it was.
 */
#include "platform/ReportPdfText.h"

#include <QMap>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <vector>

using namespace Qt::StringLiterals;

namespace Report::PdfText {

namespace {

// The PostScript name in a font's name table, as Qt names the font in a PDF.
QByteArray postScriptName(const QRawFont &raw)
{
    // A name table has the count at byte 2 and the offset of its string storage at byte 4,
    // followed by 12-byte records from byte 6. Each record holds the platform at +0, the name id
    // at +6, the length at +8 and the string offset at +10. Name id 6 is the PostScript name.
    const QByteArray t = raw.fontTable("name");
    if (t.size() < 6)
        return {};
    const auto *d = reinterpret_cast<const uchar *>(t.constData());
    const int count = qFromBigEndian<quint16>(d + 2);
    const int strings = qFromBigEndian<quint16>(d + 4);
    // The loop stops where a record would run past the table. Example: record 2 occupies bytes
    // 30–41 and needs a table of at least 42 bytes.
    for (int i = 0; i < count && 6 + 12 * (i + 1) <= t.size(); ++i) {
        const uchar *r = d + 6 + 12 * i;
        const int platform = qFromBigEndian<quint16>(r);
        const int id = qFromBigEndian<quint16>(r + 6);
        const int length = qFromBigEndian<quint16>(r + 8);
        const int offset = strings + qFromBigEndian<quint16>(r + 10);
        if (id != 6 || offset + length > t.size())
            continue;
        // Platform 1 stores the name as single bytes. Platforms 0 and 3 store UTF-16 big-endian,
        // read two bytes at a time.
        if (platform == 1)
            return t.mid(offset, length);
        if (platform == 0 || platform == 3) {
            QString name;
            for (int k = 0; k + 1 < length; k += 2)
                name += QChar(qFromBigEndian<quint16>(d + offset + k));
            return name.toLatin1();
        }
    }
    return {};
}

// Of the code points of the basic plane that map to the same glyph, the lowest: the one Qt writes.
QHash<quint32, char32_t> lowestCodePoints(const QRawFont &raw)
{
    QList<QChar> chars;
    chars.reserve(0x10000);
    // The surrogate range 0xD800–0xDFFF is skipped because those units are not characters on their
    // own. That leaves 63488 code points.
    for (char32_t u = 0; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF)
            chars << QChar(char16_t(u));
    std::vector<quint32> glyphs(chars.size());
    int n = int(glyphs.size());
    if (!raw.glyphIndexesForChars(chars.constData(), int(chars.size()), glyphs.data(), &n))
        return {};
    QHash<quint32, char32_t> lowest;
    // Code points are visited in ascending order, so the first one stored for a glyph is its
    // lowest. Glyph 0, the missing glyph, is never recorded.
    for (int i = 0; i < n; ++i)
        if (glyphs[i] != 0 && !lowest.contains(glyphs[i]))
            lowest.insert(glyphs[i], chars[i].unicode());
    return lowest;
}

QByteArray hexUtf16(char32_t c)
{
    QByteArray out;
    // Example: U+5C0F gives "5C0F". A code point above the basic plane gives its surrogate pair,
    // U+1F600 giving "D83DDE00".
    const QString s = QString::fromUcs4(&c, 1);
    for (QChar u : s)
        out += QByteArray::number(u.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

// A ToUnicode CMap with the corrected destinations, written as single characters; empty when
// nothing changes.
QByteArray remapCMap(const QByteArray &cmap, const QHash<char32_t, char32_t> &fix)
{
    static const QRegularExpression blockStart(u"(?m)^\\d+ beginbf(range|char)\\s*$"_s);
    static const QRegularExpression blockEnd(u"(?m)^endbf(range|char)\\s*\\n"_s);
    const QString text = QString::fromLatin1(cmap);
    const QRegularExpressionMatch first = blockStart.match(text);
    // The part rewritten runs from the first "N beginbf…" line to the end of the last "endbf…"
    // line. Bytes before and after are kept as they are.
    if (!first.hasMatch())
        return {};
    qsizetype last = -1;
    for (auto it = blockEnd.globalMatch(text); it.hasNext();)
        last = it.next().capturedEnd();
    if (last < first.capturedStart())
        return {};

    // Ordered by glyph, so the rewritten entries come out in ascending glyph order.
    QMap<int, QByteArray> dest; // glyph → UTF-16 hex
    static const QRegularExpression token(u"<([0-9A-Fa-f]*)>|\\[|\\]|beginbfrange|beginbfchar|endbfrange|endbfchar"_s);
    bool range = false;
    QList<QByteArray> pending; // hex tokens of the entry being read
    bool inArray = false;
    int arrayGlyph = 0;
    const QString blocks = text.mid(first.capturedStart(), last - first.capturedStart());
    for (auto it = token.globalMatch(blocks); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString t = m.captured(0);
        if (t == u"beginbfrange"_s || t == u"beginbfchar"_s) {
            range = t == u"beginbfrange"_s;
            pending.clear();
        } else if (t.startsWith(u"end"_s)) {
            pending.clear();
        } else if (t == u"["_s) {
            // The array form of a range, "<from> <to> [<d1> <d2> …]", must have exactly its two
            // bounds before the bracket. Anything else makes the whole map be left unchanged.
            if (pending.size() != 2)
                return {};
            inArray = true;
            arrayGlyph = pending[0].toInt(nullptr, 16);
        } else if (t == u"]"_s) {
            inArray = false;
            pending.clear();
        } else if (inArray) {
            // Successive destinations of the array go to successive glyphs, starting at the
            // range's first glyph.
            dest.insert(arrayGlyph++, m.captured(1).toLatin1().toUpper());
        } else {
            pending << m.captured(1).toLatin1().toUpper();
            // A bfchar entry is a pair of glyph and destination; a bfrange entry is a triple of
            // first glyph, last glyph and first destination.
            if (!range && pending.size() == 2) {
                dest.insert(pending[0].toInt(nullptr, 16), pending[1]);
                pending.clear();
            } else if (range && pending.size() == 3) {
                const int from = pending[0].toInt(nullptr, 16);
                const int to = pending[1].toInt(nullptr, 16);
                QByteArray d = pending[2];
                // Example: <0010> <0012> <3042> gives 0010→3042, 0011→3043 and 0012→3044.
                for (int g = from; g <= to; ++g) {
                    dest.insert(g, d);
                    // The last UTF-16 unit counts up along a range.
                    const int unit = d.right(4).toInt(nullptr, 16) + 1;
                    d = d.chopped(4) + QByteArray::number(unit, 16).rightJustified(4, '0').toUpper();
                }
                pending.clear();
            }
        }
    }

    bool changed = false;
    for (auto it = dest.begin(); it != dest.end(); ++it) {
        // Only destinations of one UTF-16 unit (four hex digits) are looked up. Sequences and
        // surrogate pairs stay as they were.
        if (it.value().size() != 4)
            continue;
        const char32_t u = char32_t(it.value().toUInt(nullptr, 16));
        const auto f = fix.constFind(u);
        if (f != fix.constEnd()) {
            it.value() = hexUtf16(f.value());
            changed = true;
        }
    }
    if (!changed)
        return {};

    QByteArray out = cmap.left(first.capturedStart());
    const QList<int> glyphs = dest.keys();
    // Everything, ranges included, is written back as single characters, in blocks of at most 100
    // entries. Example: 250 glyphs give blocks of 100, 100 and 50.
    for (qsizetype i = 0; i < glyphs.size(); i += 100) {
        const qsizetype n = std::min<qsizetype>(100, glyphs.size() - i);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = i; k < i + n; ++k)
            out += '<' + QByteArray::number(glyphs[k], 16).rightJustified(4, '0').toUpper() + "> <"
                   + dest.value(glyphs[k]) + ">\n";
        out += "endbfchar\n";
    }
    out += cmap.mid(last);
    return out;
}

// A replacement of length bytes at offset at in the original PDF by bytes. The offsets always
// refer to the unedited file.
struct Edit
{
    qsizetype at;
    qsizetype length;
    QByteArray bytes;
};

} // namespace

Corrections corrections(const QVector<Page> &pages)
{
    // Faces are keyed by family, weight and style, so each distinct face is examined with one
    // QRawFont.
    struct Face
    {
        QFont font;
        QSet<char32_t> drawn;
    };
    QHash<QString, Face> faces;
    for (const Page &page : pages) {
        for (const Item &it : page.items) {
            QString text;
            if (it.kind == Item::Text)
                text = it.pageNumbers ? it.text + u"0123456789"_s : it.text;
            else if (it.kind == Item::Barcode && it.showText)
                text = it.text;
            if (text.isEmpty())
                continue;
            const QFont &f = it.style.font;
            Face &face = faces[f.family() + u'|' + QString::number(f.weight()) + u'|' + QString::number(f.style())];
            face.font = f;
            for (char32_t c : text.toUcs4())
                face.drawn.insert(c);
        }
    }
    Corrections out;
    for (const Face &face : std::as_const(faces)) {
        const QRawFont raw = QRawFont::fromFont(face.font);
        if (!raw.isValid())
            continue;
        const QHash<quint32, char32_t> lowest = lowestCodePoints(raw);
        // This creates an entry for every valid face, even one that ends up empty; corrected()
        // skips empty entries.
        QHash<char32_t, char32_t> &fix = out[postScriptName(raw)];
        for (char32_t c : face.drawn) {
            // lowestCodePoints covers only the basic plane, so characters above it are not
            // corrected.
            if (c > 0xFFFF || !raw.supportsCharacter(c))
                continue;
            quint32 glyph = 0;
            int n = 1;
            const QChar qc{char16_t(c)};
            if (!raw.glyphIndexesForChars(&qc, 1, &glyph, &n) || glyph == 0)
                continue;
            // A glyph missing from the table maps to c itself, which yields no correction.
            const char32_t low = lowest.value(glyph, c);
            // Two characters of one glyph both drawn: the glyph can give back only one of them.
            if (low != c && !face.drawn.contains(low) && !fix.contains(low))
                fix.insert(low, c);
        }
    }
    return out;
}

QByteArray corrected(const QByteArray &pdf, const Corrections &fix)
{
    bool any = false;
    for (const auto &f : fix)
        any = any || !f.isEmpty();
    if (!any)
        return pdf;

    // The cross-reference table: where each object starts.
    static const QRegularExpression startXref(u"startxref\\s+(\\d+)\\s+%%EOF\\s*$"_s);
    // The PDF must end with "startxref <offset> %%EOF" within its last 64 bytes.
    const QRegularExpressionMatch sx = startXref.match(QString::fromLatin1(pdf.right(64)));
    if (!sx.hasMatch())
        return pdf;
    const qsizetype xref = sx.captured(1).toLongLong();
    // Only a classic table with one subsection starting at object 0 is handled. Any other form
    // returns the PDF unchanged.
    static const QRegularExpression xrefHead(u"^xref\\s+0 (\\d+)\\s*\\n"_s);
    const QRegularExpressionMatch xh = xrefHead.match(QString::fromLatin1(pdf.mid(xref, 40)));
    if (!xh.hasMatch())
        return pdf;
    const int count = xh.captured(1).toInt();
    const qsizetype entries = xref + xh.capturedEnd();
    // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, 'n' or
    // 'f', and a two-byte line end. Byte 17 is the type, and free objects keep offset -1.
    if (entries + 20 * qsizetype(count) > pdf.size())
        return pdf;
    QList<qsizetype> offsets(count, -1);
    for (int i = 0; i < count; ++i) {
        const QByteArray e = pdf.mid(entries + 20 * i, 20);
        if (e.size() != 20 || (e[17] != 'n' && e[17] != 'f'))
            return pdf;
        if (e[17] == 'n')
            offsets[i] = e.left(10).toLongLong();
    }

    // Type0 fonts and their ToUnicode maps.
    static const QRegularExpression baseFont(u"/BaseFont\\s*/(?:[A-Z]{6}\\+)?([^\\s/\\[\\]<>()]+)"_s);
    static const QRegularExpression toUnicode(u"/ToUnicode\\s+(\\d+)\\s+0\\s+R"_s);
    static const QRegularExpression length(u"/Length\\s+(\\d+)\\s*>>\\s*stream\\r?\\n"_s);
    QList<Edit> edits;
    for (int i = 0; i < count; ++i) {
        if (offsets[i] < 0)
            continue;
        // A font's dictionary is short; the long objects are pages and pictures.
        QString obj = QString::fromLatin1(pdf.mid(offsets[i], 600));
        const qsizetype end = obj.indexOf(u"endobj"_s);
        if (end < 0 || !obj.contains(u"/Subtype /Type0"_s))
            continue;
        obj.truncate(end);
        const QRegularExpressionMatch bf = baseFont.match(obj);
        const QRegularExpressionMatch tu = toUnicode.match(obj);
        if (!bf.hasMatch() || !tu.hasMatch())
            continue;
        // The optional six-capital subset tag is not captured, so "ABCDEF+Name" is looked up as
        // "Name", the name read from the font's own table.
        const auto f = fix.constFind(bf.captured(1).toLatin1());
        if (f == fix.constEnd() || f->isEmpty())
            continue;
        const int map = tu.captured(1).toInt();
        // The ToUnicode reference must name an object in the table that is in use.
        if (map <= 0 || map >= count || offsets[map] < 0)
            continue;
        const qsizetype mapAt = offsets[map];
        const qsizetype mapEnd = pdf.indexOf("endstream", mapAt);
        // A stream without "endstream" after it means the layout is not understood, so nothing at
        // all is changed.
        if (mapEnd < 0)
            return pdf;
        const QString head = QString::fromLatin1(pdf.mid(mapAt, std::min<qsizetype>(mapEnd - mapAt, 200)));
        const QRegularExpressionMatch len = length.match(head);
        if (!len.hasMatch())
            continue;
        // The stream data starts right after the line break that follows "stream", and Length
        // counts its bytes. Data said to run past "endstream" also stops the whole correction.
        const qsizetype dataAt = mapAt + len.capturedEnd();
        const qsizetype dataLength = len.captured(1).toLongLong();
        if (dataAt + dataLength > mapEnd)
            return pdf;
        const QByteArray cmap = remapCMap(pdf.mid(dataAt, dataLength), *f);
        if (cmap.isEmpty())
            continue;
        // Two edits per map: the Length number gets the new size, and the data gets the new CMap.
        // Both use offsets in the original file.
        edits.append({mapAt + len.capturedStart(1), len.capturedLength(1), QByteArray::number(cmap.size())});
        edits.append({dataAt, dataLength, cmap});
    }
    if (edits.isEmpty())
        return pdf;
    // Sorted by position so they can be applied in one forward pass.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });

    // Applied front to back; every offset behind an edit moves by what the edit added.
    auto moved = [&edits](qsizetype at) {
        qsizetype shift = 0;
        for (const Edit &e : edits)
            if (e.at < at)
                shift += e.bytes.size() - e.length;
        return at + shift;
    };
    QByteArray out;
    out.reserve(pdf.size() + 4096);
    qsizetype from = 0;
    for (const Edit &e : edits) {
        out += pdf.mid(from, e.at - from);
        out += e.bytes;
        from = e.at + e.length;
    }
    const qsizetype tail = from;
    // The copy continues up to the old table, whose new position is noted for startxref.
    out += pdf.mid(tail, xref - tail);
    const qsizetype newXref = out.size();
    out += pdf.mid(xref, entries - xref);
    for (int i = 0; i < count; ++i) {
        QByteArray e = pdf.mid(entries + 20 * i, 20);
        if (offsets[i] >= 0)
            e.replace(0, 10, QByteArray::number(moved(offsets[i])).rightJustified(10, '0'));
        out += e;
    }
    const qsizetype afterEntries = entries + 20 * qsizetype(count);
    const qsizetype sxAt = pdf.lastIndexOf("startxref");
    // The trailer is copied unchanged up to "startxref", which is written again with the new table
    // offset.
    out += pdf.mid(afterEntries, sxAt - afterEntries);
    out += "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";
    return out;
}

} // namespace Report::PdfText
