#include "platform/Text.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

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

Text::Encoding Text::detect(const QByteArray &b)
{
    if (b.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8Bom;
    if (b.startsWith("\xFF\xFE"))
        return Encoding::Utf16LE;
    if (b.startsWith("\xFE\xFF"))
        return Encoding::Utf16BE;
    return Encoding::Cp932;
}

QString Text::decode(const QByteArray &b)
{
    switch (detect(b)) {
    case Encoding::Utf8Bom:
        return QString::fromUtf8(b.mid(3));
    case Encoding::Utf16LE: {
        QByteArray body = b.mid(2);
        QString out(body.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2)
            out[i / 2] = QChar(char16_t(uchar(body[i]) | (uchar(body[i + 1]) << 8)));
        return out;
    }
    case Encoding::Utf16BE: {
        QByteArray body = b.mid(2);
        QString out(body.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2)
            out[i / 2] = QChar(char16_t((uchar(body[i]) << 8) | uchar(body[i + 1])));
        return out;
    }
    case Encoding::Cp932:
        break;
    }
    return decodeCp932(b);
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
