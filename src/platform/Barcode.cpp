#include "platform/Barcode.h"

#include <QCache>
#include <zint.h>

#include <memory>

namespace Barcode {

namespace {

Bars encode(const QString &data)
{
    Bars out;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) {
        out.error = QStringLiteral("out of memory");
        return out;
    }
    sym->symbology = BARCODE_CODE39;
    sym->option_2 = 0; // no check character
    sym->show_hrt = 0; // the report prints the text in its own font
    sym->scale = 0.5f; // vector units of one module
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                     int(bytes.size()), 0);
    if (rc >= ZINT_ERROR || !sym->vector) {
        out.error = QString::fromUtf8(sym->errtxt);
        return out;
    }
    out.modules = sym->width;
    const double unit = sym->vector->width / double(sym->width); // vector units per module
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        out.bars.append({int(r->x / unit + 0.5), int(r->width / unit + 0.5)});
    return out;
}

} // namespace

Bars code39(const QString &data)
{
    // Label sheets print the same few patterns on every page of a preview.
    static QCache<QString, Bars> cache(2000);
    if (Bars *hit = cache.object(data))
        return *hit;
    Bars b = encode(data);
    cache.insert(data, new Bars(b));
    return b;
}

} // namespace Barcode
