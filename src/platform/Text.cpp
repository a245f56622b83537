#include "platform/Text.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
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

QByteArray Text::encodeCp932(const QString &s)
{
    UConverter *c = cp932();
    if (!c)
        return s.toLocal8Bit();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(c);
    ucnv_setSubstChars(c, "?", 1, &status);
    status = U_ZERO_ERROR;
    QByteArray out(s.size() * 2 + 1, Qt::Uninitialized);
    int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar *>(s.utf16()),
                                int32_t(s.size()), &status);
    if (U_FAILURE(status))
        return s.toLocal8Bit();
    out.truncate(n);
    return out;
}
