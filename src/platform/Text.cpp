#include "platform/Text.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <QStringDecoder>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &u)
{
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

icu::Transliterator *halfWidth()
{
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
    static Converter c;
    return c.cnv;
}

} // namespace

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

Text::Encoding Text::detect(const QByteArray &b)
{
    const Encoding e = byMark(b);
    if (e != Encoding::Cp932)
        return e;
    Utf8Check check;
    check.feed(b.constData(), b.size());
    return check.valid() ? Encoding::Utf8 : Encoding::Cp932;
}

QString Text::decode(const QByteArray &b)
{
    const Encoding e = detect(b);
    if (e == Encoding::Cp932)
        return decodeCp932(b);
    const qsizetype skip = markSize(e);
    Decoder d(e);
    return d.decode(b.constData() + skip, b.size() - skip, true);
}

QString Text::decodeCp932(const QByteArray &b)
{
    UConverter *c = cp932();
    if (!c)
        return QString::fromLocal8Bit(b);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(c);
    QString out(b.size() + 1, Qt::Uninitialized);
    int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), b.constData(),
                              int32_t(b.size()), &status);
    if (U_FAILURE(status))
        return QString::fromLocal8Bit(b);
    out.truncate(n);
    return out;
}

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

struct Unwritable
{
    int count = 0;
};

// Counts the characters the converter cannot write, then lets it put its "?" in their place.
void countUnwritable(const void *context, UConverterFromUnicodeArgs *args, const UChar *codeUnits, int32_t length,
                     UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *err)
{
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
        ++static_cast<Unwritable *>(const_cast<void *>(context))->count;
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, err);
}

} // namespace

QByteArray Text::encodeCp932(const QString &s, int *unwritable)
{
    if (unwritable)
        *unwritable = 0;
    UConverter *c = cp932();
    if (!c)
        return s.toLocal8Bit();
    QString mapped = s;
    for (QChar &ch : mapped)
        ch = QChar(cp932BestFit(ch.unicode()));
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(c);
    ucnv_setSubstChars(c, "?", 1, &status);
    Unwritable counted;
    UConverterFromUCallback oldAction = nullptr;
    const void *oldContext = nullptr;
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c, countUnwritable, &counted, &oldAction, &oldContext, &status);
    status = U_ZERO_ERROR;
    QByteArray out(mapped.size() * 2 + 1, Qt::Uninitialized);
    const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar *>(mapped.utf16()), int32_t(mapped.size()), &status);
    UErrorCode restore = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c, oldAction, oldContext, nullptr, nullptr, &restore);
    if (U_FAILURE(status))
        return s.toLocal8Bit();
    out.truncate(n);
    if (unwritable)
        *unwritable = counted.count;
    return out;
}

// ---- decoding in pieces --------------------------------------------------------------------

void Text::Utf8Check::feed(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes);
    const uchar *end = p + size;
    while (m_ok && p < end) {
        if (m_need == 0) {
            // Runs of ASCII, the bulk of a CSV file, eight bytes at a time.
            while (end - p >= 8) {
                quint64 w;
                std::memcpy(&w, p, 8);
                if (w & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            if (p == end)
                break;
            const uchar b = *p++;
            if (b < 0x80)
                continue;
            m_lo = 0x80;
            m_hi = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                m_need = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_need = 2;
                if (b == 0xE0)
                    m_lo = 0xA0; // overlong
                else if (b == 0xED)
                    m_hi = 0x9F; // surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_need = 3;
                if (b == 0xF0)
                    m_lo = 0x90; // overlong
                else if (b == 0xF4)
                    m_hi = 0x8F; // past U+10FFFF
            } else {
                m_ok = false;
            }
        } else {
            const uchar b = *p++;
            if (b < m_lo || b > m_hi) {
                m_ok = false;
                break;
            }
            m_lo = 0x80;
            m_hi = 0xBF;
            --m_need;
        }
    }
}

struct Text::Decoder::State
{
    Encoding encoding;
    QStringDecoder unicode;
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
    ucnv_toUnicode(m_state->cp932, &target, begin + out.size(), &source, bytes + size, nullptr, last, &status);
    if (U_FAILURE(status))
        return QString::fromLocal8Bit(bytes, size);
    out.truncate(target - begin);
    return out;
}

namespace {
constexpr qint64 kPieceBytes = 1 << 20;

// Whether the rest of the file, from where it stands, is valid UTF-8.
bool restIsUtf8(QFile &file)
{
    Text::Utf8Check check;
    for (;;) {
        const QByteArray piece = file.read(kPieceBytes);
        if (piece.isEmpty())
            break;
        check.feed(piece.constData(), piece.size());
        if (check.failed())
            break; // one invalid sequence settles it
    }
    return check.valid();
}
} // namespace

bool Text::FileReader::open(const QString &fileName)
{
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_encoding = byMark(m_file.peek(3));
    if (m_encoding == Encoding::Cp932 && restIsUtf8(m_file))
        m_encoding = Encoding::Utf8;
    m_file.seek(markSize(m_encoding));
    m_decoder = std::make_unique<Decoder>(m_encoding);
    m_done = false;
    return true;
}

bool Text::FileReader::validUtf8()
{
    if (m_encoding != Encoding::Utf8Bom)
        return m_encoding == Encoding::Utf8;
    const qint64 at = m_file.pos();
    const bool valid = restIsUtf8(m_file);
    m_file.seek(at);
    return valid;
}

QByteArray Text::FileReader::readBytes()
{
    if (m_done)
        return {};
    const QByteArray piece = m_file.read(kPieceBytes);
    m_done = piece.size() < kPieceBytes;
    return piece;
}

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
