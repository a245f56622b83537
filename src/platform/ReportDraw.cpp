/*
 * Draws report items onto a painter at any resolution and measures text for layout at the fixed
 * resolution kMeasureDpi. Item positions in millimetres are scaled by dpi / 25.4 into device
 * pixels, and item() picks the drawing routine by the item's kind. lines(), lineHeight() and
 * fitText() measure on the one shared measureDevice(), and fitText() stores its line breaks in the
 * item, so drawing later reproduces those same lines. inkRect() gives, in millimetres, the part of
 * an item that actually puts ink on the paper.
 */
#include "platform/ReportDraw.h"

#include "platform/Barcode.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace Report::Draw {

namespace {

constexpr double kMmPerInch = 25.4;

// k is device pixels per millimetre: at 300 dpi k is about 11.81, so a 10 mm edge becomes about
// 118 px.
QRectF toPx(const QRectF &mm, double k) { return {mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k}; }

QPen framePen(const Style &s, double dpi)
{
    // frameWidth is in points: points / 72 gives inches, and inches times dpi gives pixels, so 0.5
    // pt at 300 dpi is about 2.08 px.
    QPen pen(s.frameColor, s.frameWidth / 72.0 * dpi);
    // Square caps extend each edge by half the pen width, so separately drawn edges still meet at
    // the corners without notches.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void drawFrame(QPainter &p, const QRectF &r, const Style &s, double dpi)
{
    if (!s.frame)
        return;
    p.setPen(framePen(s, dpi));
    p.setBrush(Qt::NoBrush);
    // A full frame is drawn as one rectangle so that its corners join; any other combination is
    // drawn edge by edge.
    if (s.frame == FrameAll) {
        p.drawRect(r);
        return;
    }
    if (s.frame & FrameLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (s.frame & FrameTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (s.frame & FrameRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (s.frame & FrameBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Lines of text inside box (device pixels), by the style's alignment.
void drawLines(QPainter &p, const QStringList &ls, const QRectF &box, const Style &s, double lh)
{
    // The block of lines starts at the top by default and is moved for vertical alignment. Text
    // taller than the box is not clipped, because TextDontClip lets it run over.
    const double total = lh * ls.size();
    double y = box.top();
    if (s.align & Qt::AlignVCenter)
        y = box.center().y() - total / 2;
    else if (s.align & Qt::AlignBottom)
        y = box.bottom() - total;
    // Only the horizontal alignment flags are kept, because each line is centred vertically within
    // its own slot of height lh.
    const int h = int(s.align & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
    for (const QString &l : ls) {
        p.drawText(QRectF(box.left(), y, box.width(), lh), h | Qt::AlignVCenter | Qt::TextDontClip, l);
        y += lh;
    }
}

void drawText(QPainter &p, const Item &it, double dpi, int page, int pages)
{
    const double k = dpi / kMmPerInch;
    const Style &s = it.style;
    const QRectF r = toPx(it.rect, k);
    if (s.fill.isValid())
        p.fillRect(r, s.fill);
    // The page index is zero-based here, while the printed page number is one-based.
    const QString text = it.pageNumbers ? pageNumberText(it.text, page + 1, pages) : it.text;
    if (!text.isEmpty()) {
        p.save();
        QRectF box = r.marginsRemoved(QMarginsF(s.padding.left() * k, s.padding.top() * k, s.padding.right() * k,
                                                s.padding.bottom() * k));
        // After translating to the centre and rotating, the box is rebuilt around the origin with
        // width and height swapped. The lines therefore wrap across the cell's height.
        if (s.rotation == 90 || s.rotation == 270) {
            // Turned text: lay it out in a box of swapped sides around the cell's centre.
            p.translate(box.center());
            p.rotate(s.rotation);
            box = QRectF(-box.height() / 2, -box.width() / 2, box.height(), box.width());
        }
        p.setFont(s.font);
        p.setPen(s.color);
        drawLines(p, lines(text, s.font, box.width(), p.device(), s.wrap), box, s, lineHeight(s, p.device(), dpi));
        p.restore();
    }
    drawFrame(p, r, s, dpi);
}

void drawBox(QPainter &p, const Item &it, double dpi)
{
    const double k = dpi / kMmPerInch;
    const Style &s = it.style;
    const QRectF r = toPx(it.rect, k);
    // Without a corner radius, a plain fill and frame are drawn and partial frame flags are
    // honoured. With a radius, any frame flag draws the whole rounded outline.
    if (it.extra <= 0) {
        if (s.fill.isValid())
            p.fillRect(r, s.fill);
        drawFrame(p, r, s, dpi);
        return;
    }
    p.setPen(s.frame ? framePen(s, dpi) : QPen(Qt::NoPen));
    p.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(r, it.extra * k, it.extra * k);
}

void drawLine(QPainter &p, const Item &it, double dpi)
{
    const double k = dpi / kMmPerInch;
    p.setPen(framePen(it.style, dpi));
    p.drawLine(it.rect.topLeft() * k, it.rect.bottomRight() * k);
}

void drawBarcode(QPainter &p, const Item &it, double dpi)
{
    const double k = dpi / kMmPerInch;
    const Style &s = it.style;
    const QRectF r = toPx(it.rect, k);
    const Barcode::Bars bars = Barcode::code39(it.text);
    // unit is the narrow bar width in pixels, and bars.modules is the code's length in narrow-bar
    // units. When the data cannot be encoded, the width falls back to the item's full width.
    const double unit = it.extra * k;
    const double width = bars.isValid() ? bars.modules * unit : r.width();
    double left = r.left();
    if (s.align & Qt::AlignHCenter)
        left = r.center().x() - width / 2;
    else if (s.align & Qt::AlignRight)
        left = r.right() - width;
    double textHeight = 0;
    if (it.showText) {
        p.setFont(s.font);
        textHeight = QFontMetricsF(s.font, p.device()).height();
    }
    // The text height comes from the font metrics of the painter's device, and the bars take the
    // remaining height, never less than zero.
    const double barHeight = std::max(0.0, r.height() - textHeight);
    for (const auto &[x, w] : bars.bars)
        p.fillRect(QRectF(left + x * unit, r.top(), w * unit, barHeight), s.color);
    if (it.showText) {
        p.setPen(s.color);
        p.drawText(QRectF(left, r.top() + barHeight, width, textHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                   it.text);
    }
}

void drawPicture(QPainter &p, const Item &it, double dpi)
{
    if (it.image.isNull())
        return;
    const double k = dpi / kMmPerInch;
    QRectF r = toPx(it.rect, k);
    if (it.keepAspect) {
        // The image is scaled to fit inside the item's rectangle with its proportions kept, then
        // centred in it.
        QSizeF sz = QSizeF(it.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        r = QRectF(r.center().x() - sz.width() / 2, r.center().y() - sz.height() / 2, sz.width(), sz.height());
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, it.image);
    p.restore();
}

} // namespace

QPaintDevice *measureDevice()
{
    // One 1×1 image is shared by all measuring code. Its dots per metre are kMeasureDpi / 0.0254,
    // rounded to the nearest integer, so font metrics taken on it use that resolution.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = int(kMeasureDpi / 0.0254 + 0.5);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &device;
}

// The text is split on '\n', and a trailing '\r' is dropped from each paragraph so CRLF text
// works. Empty text still yields one empty line.
QStringList lines(const QString &text, const QFont &font, double widthPx, QPaintDevice *device, bool wrap)
{
    QStringList out;
    const QStringList paragraphs = text.split(u'\n');
    if (!wrap) {
        for (const QString &par : paragraphs)
            out << (par.endsWith(u'\r') ? par.chopped(1) : par);
        return out;
    }
    const QFontMetricsF fm(font, device);
    for (QString par : paragraphs) {
        if (par.endsWith(u'\r'))
            par.chop(1);
        // A paragraph that fits is kept whole. Longer ones are broken at word boundaries, or
        // inside a word when a single word is too wide.
        if (fm.horizontalAdvance(par) <= widthPx) {
            out << par;
            continue;
        }
        QTextLayout tl(par, font, device);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        tl.beginLayout();
        for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine()) {
            // The line width is at least 1 px, so a zero or negative width still breaks the text
            // into lines instead of using that width.
            l.setLineWidth(std::max(1.0, widthPx));
            out << par.mid(l.textStart(), l.textLength());
        }
        tl.endLayout();
    }
    return out;
}

double lineHeight(const Style &style, QPaintDevice *device, double dpi)
{
    // An explicit line height in millimetres is converted to pixels at dpi. Otherwise the font's
    // line spacing on the given device is used.
    if (style.lineHeight > 0)
        return style.lineHeight * dpi / kMmPerInch;
    return QFontMetricsF(style.font, device).lineSpacing();
}

double fitText(Item &it)
{
    Style &s = it.style;
    const double k = kMeasureDpi / kMmPerInch;
    const bool turned = s.rotation == 90 || s.rotation == 270;
    const double width = (turned ? it.rect.height() : it.rect.width()) - s.padding.left() - s.padding.right();
    const QStringList ls = lines(it.text, s.font, width * k, measureDevice(), s.wrap);
    it.text = ls.join(u'\n');
    s.wrap = false;
    return ls.size() * lineHeight(s, measureDevice(), kMeasureDpi) / k + s.padding.top() + s.padding.bottom();
}

void item(QPainter &p, const Item &it, double dpi, int page, int pages)
{
    switch (it.kind) {
    case Item::Text:
        drawText(p, it, dpi, page, pages);
        break;
    case Item::Box:
        drawBox(p, it, dpi);
        break;
    case Item::Line:
        drawLine(p, it, dpi);
        break;
    case Item::Barcode:
        drawBarcode(p, it, dpi);
        break;
    case Item::Picture:
        drawPicture(p, it, dpi);
        break;
    }
}

namespace {

// White prints nothing on the paper.
bool inks(const QColor &c) { return c.isValid() && c.alpha() > 0 && c.rgb() != QColor(Qt::white).rgb(); }

// A cell whose fill or frame leaves ink counts as inked over its whole rectangle.
bool inksCell(const Style &s) { return inks(s.fill) || (s.frame && inks(s.frameColor)); }

} // namespace

QRectF inkRect(const Item &it)
{
    const Style &s = it.style;
    switch (it.kind) {
    case Item::Text: {
        if (inksCell(s))
            return it.rect;
        // Otherwise only the laid-out text counts. It is measured at kMeasureDpi, converted back
        // to millimetres and placed by the cell's alignment. Text with no width gives an empty
        // rectangle.
        const double k = kMeasureDpi / kMmPerInch;
        QRectF box = it.rect.marginsRemoved(s.padding);
        const bool turned = s.rotation == 90 || s.rotation == 270;
        if (turned)
            box = QRectF(box.center().x() - box.height() / 2, box.center().y() - box.width() / 2, box.height(),
                         box.width());
        const QStringList ls = lines(it.text, s.font, box.width() * k, measureDevice(), s.wrap);
        const QFontMetricsF fm(s.font, measureDevice());
        double width = 0;
        for (const QString &l : ls)
            width = std::max(width, fm.horizontalAdvance(l) / k);
        if (width <= 0)
            return {};
        const double height = ls.size() * lineHeight(s, measureDevice(), kMeasureDpi) / k;
        double x = box.left();
        if (s.align & Qt::AlignHCenter)
            x = box.center().x() - width / 2;
        else if (s.align & Qt::AlignRight)
            x = box.right() - width;
        double y = box.top();
        if (s.align & Qt::AlignVCenter)
            y = box.center().y() - height / 2;
        else if (s.align & Qt::AlignBottom)
            y = box.bottom() - height;
        QRectF ink(x, y, width, height);
        // The offset of the text from the box centre is rotated by a quarter turn (clockwise for
        // 90 in y-down coordinates), and the rectangle's sides are swapped.
        if (turned) {
            // The lines were laid out across the turned box: turn them back about its centre.
            const QPointF c = box.center();
            const QPointF d = ink.center() - c;
            const QPointF at = s.rotation == 90 ? QPointF(-d.y(), d.x()) : QPointF(d.y(), -d.x());
            ink = QRectF(c.x() + at.x() - height / 2, c.y() + at.y() - width / 2, height, width);
        }
        return ink;
    }
    case Item::Box:
        return inksCell(s) ? it.rect : QRectF();
    case Item::Line:
        // The line's rectangle is normalised so a line drawn leftwards or upwards still has a
        // positive size; a horizontal line has zero height.
        return it.rect.normalized();
    case Item::Barcode: {
        // Uses the same width and alignment as drawBarcode, in millimetres. The text under the
        // bars lies within the item's full height.
        const Barcode::Bars bars = Barcode::code39(it.text);
        const double width = bars.isValid() ? bars.modules * it.extra : it.rect.width();
        double left = it.rect.left();
        if (s.align & Qt::AlignHCenter)
            left = it.rect.center().x() - width / 2;
        else if (s.align & Qt::AlignRight)
            left = it.rect.right() - width;
        return QRectF(left, it.rect.top(), width, it.rect.height());
    }
    case Item::Picture:
        if (it.image.isNull())
            return {};
        if (it.keepAspect) {
            const QSizeF sz = QSizeF(it.image.size()).scaled(it.rect.size(), Qt::KeepAspectRatio);
            return QRectF(it.rect.center().x() - sz.width() / 2, it.rect.center().y() - sz.height() / 2, sz.width(),
                          sz.height());
        }
        return it.rect;
    }
    return {};
}

} // namespace Report::Draw
