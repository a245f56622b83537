/*
 * Reads text files of unknown encoding. A check walks the bytes once: it follows UTF-16 after a
 * UTF-16 mark, otherwise UTF-8 and CP932 side by side, counting bad sequences and, while both
 * readings hold, how many characters look Japanese, and then gives a verdict. The bad byte offsets
 * of a failed verdict go through a line counter and become line numbers in a Japanese error
 * message. A clean verdict picks a decoder: Qt's for the Unicode encodings, ICU's windows-31j
 * converter for CP932. Whole arrays go through decode; FileReader checks a file in 1 MiB pieces,
 * then rewinds past the mark and decodes piece by piece.
 */
#include "platform/Text.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <QDir>
#include <QStringDecoder>
#include <QStringList>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

icu::UnicodeString toIcu(const QString &s)
{
    // QString and ICU's UnicodeString both hold UTF-16 units, so the units are taken over as they
    // are, with no conversion.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &u)
{
    // QString's constructor from a pointer and a length copies the units, so the result does not
    // depend on u staying alive.
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

icu::Transliterator *halfWidth()
{
    // Made once, on the first call, and kept for the program's life; a failed creation leaves it
    // null, and ToHalfWidth then returns its input unchanged.
    static std::unique_ptr<icu::Transliterator> t = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> tr(
            icu::Transliterator::createInstance("Fullwidth-Halfwidth", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            tr.reset();
        return tr;
    }();
    return t.get();
}

// Owns one windows-31j converter; cnv stays null when ICU could not open it, and callers then fall
// back to the local 8-bit codec.
struct Converter
{
    UConverter *cnv = nullptr;
    Converter()
    {
        UErrorCode status = U_ZERO_ERROR;
        cnv = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status))
            cnv = nullptr;
    }
    ~Converter()
    {
        if (cnv)
            ucnv_close(cnv);
    }
};

UConverter *cp932()
{
    // One converter shared by decodeCp932 and encodeCp932; each resets it before use, because an
    // ICU converter keeps state between calls.
    static Converter c;
    return c.cnv;
}

} // namespace

// Turns full-width forms into half-width ones through ICU's Fullwidth-Halfwidth transliterator,
// e.g. "ＡＢ１" becomes "AB1". Text comes back as it was when the transliterator is missing or the
// text is empty.
QString Text::ToHalfWidth(const QString &s)
{
    icu::Transliterator *t = halfWidth();
    if (!t || s.isEmpty())
        return s;
    icu::UnicodeString u = toIcu(s);
    t->transliterate(u);
    return fromIcu(u);
}

namespace {

// Only the UTF-8 and UTF-16 marks are recognised; anything else, including an array shorter than a
// mark, gives Cp932, which here stands for "no mark".
Text::Encoding byMark(const QByteArray &b)
{
    if (b.startsWith("\xEF\xBB\xBF"))
        return Text::Encoding::Utf8Bom;
    if (b.startsWith("\xFF\xFE"))
        return Text::Encoding::Utf16LE;
    if (b.startsWith("\xFE\xFF"))
        return Text::Encoding::Utf16BE;
    return Text::Encoding::Cp932;
}

// How many leading bytes a mark takes, to be skipped before decoding; 0 for Cp932 and Utf8.
qsizetype markSize(Text::Encoding e)
{
    switch (e) {
    case Text::Encoding::Utf8Bom:
        return 3;
    case Text::Encoding::Utf16LE:
    case Text::Encoding::Utf16BE:
        return 2;
    default:
        return 0;
    }
}

} // namespace

// Converts the whole array in one ICU call with the shared converter; a missing converter or a
// failure reported by ICU sends the bytes to the local 8-bit codec instead.
QString Text::decodeCp932(const QByteArray &b)
{
    UConverter *c = cp932();
    if (!c)
        return QString::fromLocal8Bit(b);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(c);
    // The buffer is sized on CP932 giving at most one UTF-16 unit per byte; n is the number of
    // units actually written, and the rest is cut off.
    QString out(b.size() + 1, Qt::Uninitialized);
    int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), b.constData(),
                              int32_t(b.size()), &status);
    if (U_FAILURE(status))
        return QString::fromLocal8Bit(b);
    out.truncate(n);
    return out;
}

// Moves characters that have no CP932 form to a look-alike that has one, so they are written
// rather than substituted; any character not listed is returned unchanged.
char16_t Text::cp932BestFit(char16_t c)
{
    switch (c) {
    case 0x301C: return 0xFF5E; // 〜 wave dash → ～
    case 0x2212: return 0xFF0D; // − minus → －
    case 0x2016: return 0x2225; // ‖ → ∥
    case 0x2014: return 0x2015; // — em dash → ― (CP932's dash)
    case 0x00A2: return 0xFFE0; // ¢ → ￠
    case 0x00A3: return 0xFFE1; // £ → ￡
    case 0x00AC: return 0xFFE2; // ¬ → ￢
    case 0x00A6: return 0xFFE4; // ¦ → ￤
    case 0x00AF: return 0xFFE3; // ¯ → ￣
    case 0x00A5: return 0xFFE5; // ¥ → ￥
    case 0x00B7: return 0x30FB; // · → ・
    case 0x00A0: return 0x0020; // no-break space → space
    default: return c;
    }
}

namespace {

// A tally that reaches the callback through ICU's context pointer.
struct Unwritable
{
    int count = 0;
};

// Counts the characters the converter cannot write, then lets it put its "?" in their place.
void countUnwritable(const void *context, UConverterFromUnicodeArgs *args, const UChar *codeUnits, int32_t length,
                     UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *err)
{
    // Only unassigned, illegal and irregular input is counted; calls for other reasons go straight
    // to substitution.
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
        ++static_cast<Unwritable *>(const_cast<void *>(context))->count;
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, err);
}

} // namespace

// Maps the text through cp932BestFit, then converts it with a callback that counts each character
// CP932 cannot hold and writes "?" for it. For example, "a😀" gives "a?" with *unwritable set to 1.
// On failure the local 8-bit codec encodes instead, and *unwritable stays 0.
QByteArray Text::encodeCp932(const QString &s, int *unwritable)
{
    if (unwritable)
        *unwritable = 0;
    UConverter *c = cp932();
    if (!c)
        return s.toLocal8Bit();
    QString mapped = s;
    // Maps each UTF-16 unit on its own; every replacement lies in the BMP, and surrogates pass
    // through unchanged.
    for (QChar &ch : mapped)
        ch = QChar(cp932BestFit(ch.unicode()));
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(c);
    // Sets "?" as the substitute that the callback writes for each character it counts.
    ucnv_setSubstChars(c, "?", 1, &status);
    Unwritable counted;
    UConverterFromUCallback oldAction = nullptr;
    const void *oldContext = nullptr;
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c, countUnwritable, &counted, &oldAction, &oldContext, &status);
    status = U_ZERO_ERROR;
    // Two bytes per UTF-16 unit plus one: a CP932 character takes at most two bytes, and a
    // substituted one takes one.
    QByteArray out(mapped.size() * 2 + 1, Qt::Uninitialized);
    const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar *>(mapped.utf16()), int32_t(mapped.size()), &status);
    UErrorCode restore = U_ZERO_ERROR;
    // The old callback is restored before the failure check, so later users of the shared
    // converter never count into this function's local tally after it is gone.
    ucnv_setFromUCallBack(c, oldAction, oldContext, nullptr, nullptr, &restore);
    if (U_FAILURE(status))
        return s.toLocal8Bit();
    out.truncate(n);
    if (unwritable)
        *unwritable = counted.count;
    return out;
}

// ---- decoding in pieces --------------------------------------------------------------------

struct Text::Decoder::State
{
    Encoding encoding;
    // Used for Utf8, Utf8Bom and the two UTF-16 encodings; cp932 below is used only for Cp932.
    QStringDecoder unicode;
    // A converter owned by this decoder alone, so the character it holds between pieces is not
    // disturbed by the shared converter's users.
    UConverter *cp932 = nullptr;
};

Text::Decoder::Decoder(Encoding encoding) : m_state(std::make_unique<State>())
{
    m_state->encoding = encoding;
    // The byte-order mark is taken off by the caller; a second one would be text.
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case Encoding::Utf8Bom:
    case Encoding::Utf8:
        m_state->unicode = QStringDecoder(QStringConverter::Utf8, flags);
        break;
    case Encoding::Utf16LE:
        m_state->unicode = QStringDecoder(QStringConverter::Utf16LE, flags);
        break;
    case Encoding::Utf16BE:
        m_state->unicode = QStringDecoder(QStringConverter::Utf16BE, flags);
        break;
    case Encoding::Cp932: {
        UErrorCode status = U_ZERO_ERROR;
        m_state->cp932 = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status))
            m_state->cp932 = nullptr;
        break;
    }
    }
}

Text::Decoder::~Decoder()
{
    if (m_state->cp932)
        ucnv_close(m_state->cp932);
}

// Decodes one piece of a stream; a character split across pieces is held by the decoder and comes
// out with the next piece. last matters only for CP932, where it makes the converter flush what it
// still holds.
QString Text::Decoder::decode(const char *bytes, qsizetype size, bool last)
{
    if (m_state->encoding != Encoding::Cp932)
        return m_state->unicode.decode(QByteArrayView(bytes, size));
    if (!m_state->cp932)
        return QString::fromLocal8Bit(bytes, size);
    // CP932 takes at most one UTF-16 unit per byte, plus a character held from the last piece.
    QString out(size + 2, Qt::Uninitialized);
    auto *target = reinterpret_cast<UChar *>(out.data());
    UChar *const begin = target;
    const char *source = bytes;
    UErrorCode status = U_ZERO_ERROR;
    // Advances target and source. With last false, an incomplete double-byte character stays in
    // the converter for the next call.
    ucnv_toUnicode(m_state->cp932, &target, begin + out.size(), &source, bytes + size, nullptr, last, &status);
    if (U_FAILURE(status))
        return QString::fromLocal8Bit(bytes, size);
    out.truncate(target - begin);
    return out;
}

// ---- the decision on a file's encoding -----------------------------------------------------

namespace {

// Characters a Japanese text is made of, beyond ASCII: kana, kanji, full- and half-width forms,
// the punctuation and symbols of JIS X 0208 and the circled numbers of CP932.
bool japanese(char32_t c)
{
    // For example, U+3042 あ lies in 0x3000–0x30FF and counts as Japanese, while U+00E9 é is in no
    // range and counts as other.
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF)
        || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)
        || (c >= 0x2010 && c <= 0x2312) || (c >= 0x2460 && c <= 0x24FF) || (c >= 0x2500 && c <= 0x257F)
        || (c >= 0x25A0 && c <= 0x26FF) || (c >= 0x20000 && c <= 0x2FFFF) || c == 0xA7 || c == 0xA8 || c == 0xB0
        || c == 0xB1 || c == 0xB4 || c == 0xB6 || c == 0xD7 || c == 0xF7;
}

// What CP932 makes of each byte and byte pair, as the converter that decodes it says.
struct Cp932Table
{
    // Ascii is a byte below 0x80; Lead is a byte that begins a pair; Japanese and Other are single
    // bytes that decode to one character, sorted by japanese().
    enum Kind : uchar { Bad, Ascii, Japanese, Lead, Other };
    // Entries the constructor leaves untouched stay Bad, which is zero; if the converter cannot be
    // opened, every entry stays Bad.
    Kind single[256] = {};
    // Lead byte * 256 + trail byte: Bad, Japanese or Other.
    std::unique_ptr<Kind[]> pair = std::make_unique<Kind[]>(65536);

    Cp932Table()
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter *c = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status))
            return;
        status = U_ZERO_ERROR;
        // Stops at the first byte that does not map instead of substituting, so a failure shows up
        // as an error code rather than as a replacement character.
        ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        const auto convert = [c](const char *bytes, int32_t size, UChar *out) {
            UErrorCode st = U_ZERO_ERROR;
            ucnv_reset(c);
            const int32_t n = ucnv_toUChars(c, out, 4, bytes, size, &st);
            // -2 means the bytes end inside a character, as a lead byte alone does; -1 means they
            // are not a character; otherwise the result is the number of UTF-16 units.
            return st == U_TRUNCATED_CHAR_FOUND ? -2 : U_FAILURE(st) ? -1 : n;
        };
        UChar out[4];
        for (int b = 0; b < 256; ++b) {
            const char one = char(b);
            const int32_t n = convert(&one, 1, out);
            if (n == -2)
                single[b] = Lead;
            else if (n == 1)
                single[b] = b < 0x80 ? Ascii : japanese(out[0]) ? Japanese : Other;
        }
        // Pairs are tried only after a Lead, with all 256 trail bytes; a pair that gives anything
        // other than one unit is Bad.
        for (int lead = 0; lead < 256; ++lead) {
            if (single[lead] != Lead)
                continue;
            for (int trail = 0; trail < 256; ++trail) {
                const char two[2] = {char(lead), char(trail)};
                const int32_t n = convert(two, 2, out);
                pair[lead * 256 + trail] = n != 1 ? Bad : japanese(out[0]) ? Japanese : Other;
            }
        }
        ucnv_close(c);
    }
};

const Cp932Table &cp932Table()
{
    // Built once, when the first CP932 byte is read, then only read.
    static const Cp932Table t;
    return t;
}

// Past this many bad sequences a reading is given up: the file is not in that encoding.
constexpr int kGiveUp = 64;
// Bad places named to the user.
constexpr int kShownBad = 10;

// The bad places of one reading.
struct Faults
{
    int count = 0;
    // The offset of the bad place past which the reading was given up; -1 while the reading is
    // still followed.
    qint64 givenUpAt = -1;
    QList<qint64> at;
    bool alive() const { return givenUpAt < 0; }
    // Every bad place counts, but only the first kShownBad offsets are kept. The 65th bad place,
    // one past kGiveUp = 64, gives the reading up at its offset.
    void add(qint64 offset)
    {
        if (at.size() < kShownBad)
            at << offset;
        if (++count > kGiveUp)
            givenUpAt = offset;
    }
};

} // namespace

struct Text::EncodingCheck::State
{
    // Bytes fed so far, so offsets run on across pieces.
    qint64 offset = 0;
    bool started = false;
    Encoding mark = Encoding::Cp932; // Cp932: no byte-order mark
    bool weigh = true;               // both readings are followed and weighed

    // UTF-8
    Faults utf8;
    // Continuation bytes still expected in the open UTF-8 sequence. lo and hi bound the next one;
    // they are narrowed after E0, ED, F0 and F4, so overlong forms, surrogates and code points
    // past U+10FFFF count as bad.
    int need = 0;
    uchar lo = 0x80, hi = 0xBF;
    char32_t code = 0;
    qint64 sequenceAt = 0;
    // Characters of complete sequences, sorted by japanese(); counted only while weigh is set.
    int utf8Japanese = 0, utf8Other = 0;

    // CP932
    Faults cp932;
    // The held CP932 lead byte, -1 when none; leadAt is its offset.
    int lead = -1;
    qint64 leadAt = 0;
    int cp932Japanese = 0, cp932Other = 0;

    // UTF-16
    Faults utf16;
    // The first byte of a UTF-16 unit waiting for its partner, -1 when none; unitAt is its offset.
    int firstByte = -1;
    // A high surrogate waiting for its low one; highAt is its offset.
    bool highOpen = false;
    qint64 highAt = 0, unitAt = 0;

    // A byte that breaks a sequence records the sequence's start as bad and is then read again as
    // a new start. For example, C3 41 records one fault at C3 and takes 41 as ASCII.
    void utf8Byte(uchar b, qint64 at)
    {
        if (need > 0) {
            if (b >= lo && b <= hi) {
                // Six payload bits per continuation byte; after the first continuation byte the
                // bounds go back to 80–BF.
                code = (code << 6) | (b & 0x3F);
                lo = 0x80;
                hi = 0xBF;
                if (--need == 0 && weigh)
                    ++(japanese(code) ? utf8Japanese : utf8Other);
                return;
            }
            utf8.add(sequenceAt);
            need = 0; // the byte is read again as the start of a sequence
        }
        if (b < 0x80)
            return;
        lo = 0x80;
        hi = 0xBF;
        sequenceAt = at;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            code = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0; // overlong
            else if (b == 0xED)
                hi = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            code = b & 0x07;
            if (b == 0xF0)
                lo = 0x90; // overlong
            else if (b == 0xF4)
                hi = 0x8F; // past U+10FFFF
        } else {
            // A byte that cannot begin a sequence: a stray continuation byte, C0, C1, or F5 and
            // above.
            utf8.add(at);
        }
    }

    // A pair the table calls Bad records its lead's offset as bad, and the trail byte is then read
    // again on its own, so a following ASCII byte still counts as ASCII.
    void cp932Byte(uchar b, qint64 at)
    {
        const Cp932Table &t = cp932Table();
        if (lead >= 0) {
            const Cp932Table::Kind k = t.pair[lead * 256 + b];
            lead = -1;
            if (k != Cp932Table::Bad) {
                if (weigh)
                    ++(k == Cp932Table::Japanese ? cp932Japanese : cp932Other);
                return;
            }
            cp932.add(leadAt); // the byte is read again on its own
        }
        switch (t.single[b]) {
        case Cp932Table::Ascii:
            break;
        case Cp932Table::Lead:
            lead = b;
            leadAt = at;
            break;
        case Cp932Table::Bad:
            cp932.add(at);
            break;
        case Cp932Table::Japanese:
            if (weigh)
                ++cp932Japanese;
            break;
        case Cp932Table::Other:
            if (weigh)
                ++cp932Other;
            break;
        }
    }

    // Pairs bytes into units in the mark's byte order, then checks surrogates. For example,
    // UTF-16LE bytes 3D D8 41 00 give D83D then 0041: the high surrogate has no low one, so one
    // fault is recorded at the offset of 3D.
    void utf16Byte(uchar b, qint64 at)
    {
        if (firstByte < 0) {
            firstByte = b;
            unitAt = at;
            return;
        }
        const char16_t u = mark == Encoding::Utf16LE ? char16_t(firstByte | (b << 8)) : char16_t((firstByte << 8) | b);
        firstByte = -1;
        if (highOpen && (u < 0xDC00 || u > 0xDFFF))
            utf16.add(highAt);
        if (u >= 0xD800 && u <= 0xDBFF) {
            highOpen = true;
            highAt = unitAt;
        } else {
            if (!highOpen && u >= 0xDC00 && u <= 0xDFFF)
                utf16.add(unitAt);
            highOpen = false;
        }
    }

};

Text::EncodingCheck::EncodingCheck() : m_state(std::make_unique<State>()) {}

Text::EncodingCheck::~EncodingCheck() = default;

// Pieces may split anywhere, because each reading keeps its half-read character in State. The mark
// is judged on the first three bytes of the first non-empty piece, so that piece must hold the
// whole mark.
void Text::EncodingCheck::feed(const char *bytes, qsizetype size)
{
    State &s = *m_state;
    const auto *p = reinterpret_cast<const uchar *>(bytes);
    const uchar *const begin = p;
    const uchar *const end = p + size;
    if (!s.started && size > 0) {
        s.started = true;
        s.mark = byMark(QByteArray::fromRawData(bytes, qMin<qsizetype>(size, 3)));
        p += markSize(s.mark);
        // With a mark only one reading is followed, so there is nothing to weigh.
        s.weigh = s.mark == Encoding::Cp932;
    }
    const qint64 base = s.offset;
    s.offset += size;
    const auto at = [base, begin](const uchar *q) { return base + (q - begin); };
    if (s.mark == Encoding::Utf16LE || s.mark == Encoding::Utf16BE) {
        for (; p < end; ++p)
            s.utf16Byte(*p, at(p));
        return;
    }
    const bool withCp932 = s.mark == Encoding::Cp932;
    while (p < end) {
        // Without a mark, each reading is followed until it is given up. After a UTF-8 mark, UTF-8
        // is followed to the end whatever its faults.
        const bool utf8 = s.utf8.alive() || !withCp932;
        const bool cp932 = withCp932 && s.cp932.alive();
        if (!utf8 && !cp932)
            return;
        // Japanese and other characters are counted only while both readings live; once either is
        // given up, the counts stop.
        s.weigh = utf8 && cp932;
        // The fast path runs only between characters: an ASCII byte after a CP932 lead is a trail
        // byte and must go through cp932Byte.
        if ((!utf8 || s.need == 0) && (!cp932 || s.lead < 0)) {
            // Runs of ASCII, the bulk of a CSV file, eight bytes at a time.
            while (end - p >= 8) {
                quint64 w;
                std::memcpy(&w, p, 8);
                // Any byte with its top bit set ends the run; that byte and the ones after it are
                // read one at a time.
                if (w & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            if (p == end)
                break;
        }
        const uchar b = *p;
        if (utf8)
            s.utf8Byte(b, at(p));
        if (cp932)
            s.cp932Byte(b, at(p));
        ++p;
    }
}

// Can be asked at any point, because open sequences are counted on copies. For example, E3 81 82
// is clean UTF-8, while CP932 reads E3 81 as a pair and leaves 82 open as a lead, so the verdict
// is Utf8.
Text::EncodingCheck::Verdict Text::EncodingCheck::verdict() const
{
    const State &s = *m_state;
    // A sequence left open at the end is bad too.
    Faults utf8 = s.utf8, cp932 = s.cp932, utf16 = s.utf16;
    if (s.need > 0 && utf8.alive())
        utf8.add(s.sequenceAt);
    if (s.lead >= 0 && cp932.alive())
        cp932.add(s.leadAt);
    if (s.firstByte >= 0)
        utf16.add(s.unitAt);
    else if (s.highOpen)
        utf16.add(s.highAt);

    const auto of = [](Encoding e, const Faults &f) {
        Verdict v;
        v.encoding = e;
        v.bad = f.at;
        v.badCount = f.count;
        return v;
    };
    switch (s.mark) {
    case Encoding::Utf8Bom:
        return of(Encoding::Utf8Bom, utf8);
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return of(s.mark, utf16);
    default:
        break;
    }
    // Both clean: CP932 wins only with strictly fewer non-Japanese characters, so a tie, such as
    // text that is all ASCII, gives Utf8.
    if (utf8.count == 0 && cp932.count == 0)
        // Both readings are clean: the one that gives Japanese text rather than odd letters.
        return of(s.cp932Other < s.utf8Other ? Encoding::Cp932 : Encoding::Utf8, utf8);
    if (utf8.count == 0 || cp932.count == 0)
        return utf8.count == 0 ? of(Encoding::Utf8, utf8) : of(Encoding::Cp932, cp932);
    // Neither is clean: the reading with fewer bad places, or that was given up later, is the
    // one the file was written in.
    bool isUtf8;
    // For example, if both readings were given up, the later givenUpAt wins and a tie goes to
    // UTF-8; if both live with 3 and 5 faults, UTF-8 wins.
    if (utf8.alive() != cp932.alive())
        isUtf8 = utf8.alive();
    else if (!utf8.alive())
        isUtf8 = utf8.givenUpAt >= cp932.givenUpAt;
    else if (utf8.count != cp932.count)
        isUtf8 = utf8.count < cp932.count;
    else
        isUtf8 = s.utf8Other <= s.cp932Other;
    return isUtf8 ? of(Encoding::Utf8, utf8) : of(Encoding::Cp932, cp932);
}

// Offsets are matched in list order, each after the one before, so they are expected in ascending
// order.
Text::LineCounter::LineCounter(Encoding e, QList<qint64> offsets)
    : m_wide(e == Encoding::Utf16LE || e == Encoding::Utf16BE), m_bigEndian(e == Encoding::Utf16BE),
      m_offsets(std::move(offsets))
{
}

// Counts CR LF, a lone CR and a lone LF each as one break, and returns true while some offsets
// still lack a line. For example, with "a\r\nb" and offset 3, the CR raises the count, the LF
// after it does not, and offset 3 gets the starting count plus one.
bool Text::LineCounter::feed(const char *bytes, qsizetype size)
{
    for (qsizetype i = 0; i < size && m_lines.size() < m_offsets.size(); ++i, ++m_at) {
        while (m_lines.size() < m_offsets.size() && m_offsets.at(m_lines.size()) <= m_at)
            m_lines << m_line;
        if (m_lines.size() == m_offsets.size())
            break;
        int c = uchar(bytes[i]);
        // Offsets count bytes, so the first byte of each UTF-16 unit is held in m_high and the
        // unit is tested only when its second byte arrives.
        if (m_wide) {
            if (m_high < 0) {
                m_high = c;
                continue;
            }
            c = m_bigEndian ? (m_high << 8) | c : m_high | (c << 8);
            m_high = -1;
        }
        if (c == '\n') {
            if (!m_afterCr)
                ++m_line;
            m_afterCr = false;
        } else {
            m_afterCr = c == '\r';
            if (m_afterCr)
                ++m_line;
        }
    }
    return m_lines.size() < m_offsets.size();
}

namespace {

QString encodingName(Text::Encoding e)
{
    switch (e) {
    case Text::Encoding::Utf8:
    case Text::Encoding::Utf8Bom:
        return u"UTF-8"_s;
    case Text::Encoding::Utf16LE:
    case Text::Encoding::Utf16BE:
        return u"UTF-16"_s;
    case Text::Encoding::Cp932:
        break;
    }
    return u"シフトJIS"_s;
}

} // namespace

// Drops a line number only when it repeats the one just before, e.g. 3, 3, 7 becomes "3, 7"; "ほか"
// follows when badCount is larger than the number of offsets kept.
QString Text::badTextMessage(const EncodingCheck::Verdict &v, const QList<int> &lines)
{
    QStringList shown;
    for (int line : lines)
        if (shown.isEmpty() || shown.last() != QString::number(line))
            shown << QString::number(line);
    QString list = shown.join(u", "_s);
    if (v.badCount > v.bad.size())
        list += u" ほか"_s;
    return u"ファイルに %1 の文字として読めないところがあります。\r\nファイルの行：%2"_s.arg(encodingName(v.encoding), list);
}

namespace {

// The lines of whole bytes where a verdict found them bad.
QList<int> badLines(const QByteArray &b, const Text::EncodingCheck::Verdict &v)
{
    Text::LineCounter lines(v.encoding, v.bad);
    lines.feed(b.constData(), b.size());
    return lines.lines();
}

Text::EncodingCheck::Verdict judge(const QByteArray &b)
{
    Text::EncodingCheck check;
    check.feed(b.constData(), b.size());
    return check.verdict();
}

} // namespace

Text::Encoding Text::detect(const QByteArray &b) { return judge(b).encoding; }

// Throws Error with the line-numbered message when the verdict is not clean. Otherwise CP932 goes
// through the shared converter in one call, and the other encodings through a Decoder after their
// mark.
QString Text::decode(const QByteArray &b)
{
    const EncodingCheck::Verdict v = judge(b);
    if (!v.clean())
        throw Error(badTextMessage(v, badLines(b, v)));
    if (v.encoding == Encoding::Cp932)
        return decodeCp932(b);
    const qsizetype skip = markSize(v.encoding);
    Decoder d(v.encoding);
    return d.decode(b.constData() + skip, b.size() - skip, true);
}

namespace {

QString notReadToTheEnd(const QString &fileName, const QString &reason)
{
    return u"ファイルを最後まで読めませんでした（%1）。\r\n%2"_s.arg(reason, QDir::toNativeSeparators(fileName));
}
const QString kChanged = u"読んでいる間にファイルの大きさが変わりました"_s;

} // namespace

// Reads the size seen on opening in one call. A read error, a short read, or a size that differs
// afterwards throws, so a file that changes while being read is refused.
QByteArray Text::readFileBytes(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(f.errorString() + u": "_s + QDir::toNativeSeparators(fileName));
    const qint64 size = f.size();
    const QByteArray bytes = f.read(size);
    if (f.error() != QFileDevice::NoError)
        throw Error(notReadToTheEnd(fileName, f.errorString()));
    if (bytes.size() != size || f.size() != size)
        throw Error(notReadToTheEnd(fileName, kChanged));
    return bytes;
}

QString Text::readTextFile(const QString &fileName) { return decode(readFileBytes(fileName)); }

namespace {
constexpr qint64 kPieceBytes = 1 << 20;
} // namespace

// Pieces of at most kPieceBytes up to m_size; a 2.5 MiB file, for example, gives 1, 1 and 0.5 MiB,
// then an empty piece.
QByteArray Text::FileReader::nextPiece()
{
    const qint64 want = qMin(kPieceBytes, m_size - m_file.pos());
    if (want <= 0) {
        // The end of the size seen at the start; a file that grew since is not what was judged.
        if (m_file.size() != m_size)
            notToTheEnd();
        return {};
    }
    const QByteArray piece = m_file.read(want);
    if (piece.size() != want)
        notToTheEnd();
    return piece;
}

// Sets m_done before throwing, so read and readBytes return nothing afterwards.
void Text::FileReader::notToTheEnd()
{
    m_done = true;
    const bool failed = m_file.error() != QFileDevice::NoError;
    throw Error(notReadToTheEnd(m_file.fileName(), failed ? m_file.errorString() : kChanged));
}

// The first pass feeds every piece to an EncodingCheck. On a bad verdict, a second pass reads
// again only until every bad offset has its line. A good file is rewound past its mark and given a
// Decoder; any Error from nextPiece becomes m_error and false.
bool Text::FileReader::open(const QString &fileName)
{
    m_file.setFileName(fileName);
    m_done = false;
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString() + u": "_s + QDir::toNativeSeparators(fileName);
        return false;
    }
    m_size = m_file.size();
    try {
        EncodingCheck check;
        for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece())
            check.feed(piece.constData(), piece.size());
        const EncodingCheck::Verdict v = check.verdict();
        m_encoding = v.encoding;
        if (!v.clean()) {
            // m_size is kept, so the second pass reads the same span that was judged.
            m_file.seek(0);
            LineCounter lines(v.encoding, v.bad);
            for (QByteArray piece = nextPiece(); !piece.isEmpty() && lines.feed(piece.constData(), piece.size());
                 piece = nextPiece()) {
            }
            m_error = badTextMessage(v, lines.lines());
            m_file.close();
            return false;
        }
    } catch (const Error &e) {
        m_error = e.message();
        m_file.close();
        return false;
    }
    m_file.seek(markSize(m_encoding));
    m_decoder = std::make_unique<Decoder>(m_encoding);
    m_done = false;
    return true;
}

// Raw bytes after the mark, one piece per call; the first empty piece marks the end.
QByteArray Text::FileReader::readBytes()
{
    if (m_done)
        return {};
    const QByteArray piece = nextPiece();
    m_done = piece.isEmpty();
    return piece;
}

// Skips pieces that decode to no text. The final call passes an empty piece with last set to true,
// so a CP932 converter flushes whatever it still holds.
QString Text::FileReader::read()
{
    while (!m_done) {
        const QByteArray piece = readBytes();
        const QString text = m_decoder->decode(piece.constData(), piece.size(), m_done);
        if (!text.isEmpty())
            return text;
    }
    return {};
}
