#include "widgets/glyphs.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <cmath>

namespace ui {

namespace {

const QString EMOJI_FAMILY = QStringLiteral("Noto Color Emoji");
const QString ELLIPSIS = QStringLiteral("…");

bool joins_previous(char32_t c)
{
    // Variation selectors, the zero-width joiner and skin tones belong to the glyph before them.
    return c == 0xFE0E || c == 0xFE0F || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// A font set in points reports no pixel size of its own, so the resolved one is looked up. It is
// at least 1, which keeps the sizes derived from it above zero.
int em_pixels(const QFont &font)
{
    // Asked for every glyph lookup; the font database is asked once per font.
    static QHash<QFont, int> pixels;
    const auto found = pixels.constFind(font);
    if (found != pixels.constEnd())
        return *found;
    const int e = std::max(1, QFontInfo(font).pixelSize());
    pixels.insert(font, e);
    return e;
}

// The alpha channel's bounding box in pixels; an empty picture gives its 1 x 1 top-left corner.
QRect alpha_box(const QImage &image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// A picture a QPainter has drawn on keeps that painter's engine, several kilobytes, for as long as the picture
// lives. The pictures kept for the rest of the run are copies without it.
QImage without_engine(const QImage &painted)
{
    return painted.copy();
}

// A picture of w x h logical pixels at `ratio` device pixels each: a painter on it draws in logical pixels.
QImage canvas(int w, int h, qreal ratio)
{
    QImage image(std::max(1, int(std::lround(w * ratio))), std::max(1, int(std::lround(h * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The simple geometric symbols as solid shapes: strokes at least 3 px thick, laid on whole pixels where they
// are straight, so that they stay solid at 8 pt. Every measure is taken in logical pixels of the em `e`, so a
// scaled screen gets the same shape in more pixels.
QImage shape(char32_t c, int e, qreal ratio)
{
    const auto at_least = [](int minimum, double value) { return std::max(minimum, int(std::lround(value))); };
    QImage image;
    const auto fill_rects = [&](const QList<QRect> &rects) {
        QPainter p(&image);
        // At a fractional ratio an edge falls inside a device pixel, which then takes its share.
        p.setRenderHint(QPainter::Antialiasing, ratio != 1.0);
        for (const QRect &r : rects)
            p.fillRect(QRectF(r), Qt::white);
    };
    const auto fill_path = [&](const QPainterPath &path) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, Qt::white);
    };
    switch (c) {
    case 0xFF0B: { // ＋
        const int t = at_least(3, e * 0.16);
        int s = at_least(t + 4, e * 0.7);
        s += (s - t) % 2;
        const int o = (s - t) / 2;
        image = canvas(s, s, ratio);
        fill_rects({QRect(0, o, s, t), QRect(o, 0, t, s)});
        return image;
    }
    case 0x22EF: { // ⋯
        const int d = at_least(3, e * 0.2);
        const int gap = at_least(2, e * 0.13);
        image = canvas(3 * d + 2 * gap, d, ratio);
        fill_rects({QRect(0, 0, d, d), QRect(d + gap, 0, d, d), QRect(2 * (d + gap), 0, d, d)});
        return image;
    }
    case 0x2261: { // ≡
        const int t = at_least(3, e * 0.15);
        const int gap = at_least(2, e * 0.12);
        const int w = at_least(3 * t, e * 0.75);
        image = canvas(w, 3 * t + 2 * gap, ratio);
        fill_rects({QRect(0, 0, w, t), QRect(0, t + gap, w, t), QRect(0, 2 * (t + gap), w, t)});
        return image;
    }
    case 0x2715:
    case 0x2716: { // ✕
        const double w = std::max(3.0, e * 0.2);
        int s = at_least(7, e * 0.68);
        s += 1 - s % 2;
        image = canvas(s, s, ratio);
        QPainterPath path;
        const double m = w / 2.0 / std::sqrt(2.0);
        // Each bar as a polygon whose ends are cut square to the box.
        path.addPolygon(QPolygonF({{0, 0}, {2 * m, 0}, {double(s), s - 2 * m}, {double(s), double(s)},
                                   {s - 2 * m, double(s)}, {0, 2 * m}}));
        path.addPolygon(QPolygonF({{double(s), 0}, {double(s), 2 * m}, {2 * m, double(s)}, {0, double(s)},
                                   {0, s - 2 * m}, {s - 2 * m, 0}}));
        path.setFillRule(Qt::WindingFill);
        fill_path(path);
        return image;
    }
    case 0x25BE:
    case 0x25BC: { // ▾
        const int b = at_least(9, e * 0.7);
        const int h = int(std::ceil(b * 0.62));
        image = canvas(b, h, ratio);
        QPainterPath path;
        path.addPolygon(QPolygonF({{0, 0}, {double(b), 0}, {b / 2.0, double(h)}}));
        fill_path(path);
        return image;
    }
    case 0x25E2: { // ◢
        const int l = at_least(8, e * 0.75);
        image = canvas(l, l, ratio);
        QPainterPath path;
        path.addPolygon(QPolygonF({{double(l), 0}, {double(l), double(l)}, {0, double(l)}}));
        fill_path(path);
        return image;
    }
    case 0x1F5BC: { // 🖼: the emoji's silhouette would be a plain square, so a frame around a mountain
        const int w = at_least(9, e * 0.95);
        const int h = at_least(8, e * 0.8);
        const int t = at_least(2, e * 0.13);
        image = canvas(w, h, ratio);
        fill_rects({QRect(0, 0, w, t), QRect(0, h - t, w, t), QRect(0, 0, t, h), QRect(w - t, 0, t, h)});
        QPainterPath mountain;
        mountain.addPolygon(QPolygonF({{double(t), double(h - t)}, {w * 0.42, h * 0.35}, {w * 0.62, h * 0.62},
                                       {w * 0.75, h * 0.48}, {double(w - t), h * 0.75}, {double(w - t), double(h - t)}}));
        fill_path(mountain);
        return image;
    }
    case 0x25CF: { // ●
        const int d = at_least(6, e * 0.6);
        image = canvas(d, d, ratio);
        QPainterPath path;
        path.addEllipse(QRectF(0, 0, d, d));
        fill_path(path);
        return image;
    }
    default:
        return {};
    }
}

// The emoji's see-through parts inside its outline (the mesh of a wastebasket, a magnifier's glass) are filled:
// at the size of a control they would only break the shape into specks. On a scaled screen `unscaled`, the
// filled picture at 1, decides which parts are holes: a gap that its blur fills at 1 is filled here too, though
// it is clear at more pixels.
void fill_holes(QImage &image, const QImage *unscaled = nullptr)
{
    const int w = image.width();
    const int h = image.height();
    QList<char> outside(qsizetype(w) * h, 0);
    QList<QPoint> todo;
    const auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h || outside[qsizetype(y) * w + x])
            return;
        if (qAlpha(image.pixel(x, y)) >= 64)
            return;
        outside[qsizetype(y) * w + x] = 1;
        todo.append(QPoint(x, y));
    };
    for (int x = 0; x < w; ++x) {
        reach(x, 0);
        reach(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        reach(0, y);
        reach(w - 1, y);
    }
    while (!todo.isEmpty()) {
        const QPoint p = todo.takeLast();
        reach(p.x() + 1, p.y());
        reach(p.x() - 1, p.y());
        reach(p.x(), p.y() + 1);
        reach(p.x(), p.y() - 1);
    }
    const qreal ratio = image.devicePixelRatio();
    const auto filled_at_one = [&](int x, int y) {
        if (!unscaled)
            return false;
        const int ux = std::min(unscaled->width() - 1, int(x / ratio));
        const int uy = std::min(unscaled->height() - 1, int(y / ratio));
        return qAlpha(unscaled->pixel(ux, uy)) == 255;
    };
    // A hole that is clear through (the thumb hole of a palette) stays one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!outside[qsizetype(y) * w + x] && (qAlpha(image.pixel(x, y)) >= 16 || filled_at_one(x, y)))
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
}

bool has_emoji_font()
{
    // Looked up once per run, so an emoji font installed later counts only after a restart.
    static const bool present = QFontDatabase::families().contains(EMOJI_FAMILY);
    return present;
}

// The colour emoji's silhouette, or where the emoji font lacks the glyph the text font's own shape, on a
// canvas of twice the em and more.
QImage drawn(const QString &glyph, const QFont &font, int e, qreal ratio, const QImage *unscaled = nullptr)
{
    QFont source = font;
    if (has_emoji_font()) {
        QFont emoji(EMOJI_FAMILY);
        emoji.setPixelSize(e);
        if (QFontMetrics(emoji).inFontUcs4(glyph.toUcs4().value(0)))
            source = emoji;
    }
    if (source.family() != EMOJI_FAMILY)
        source.setPixelSize(e);
    const int side = e * 2 + 4;
    QImage image = canvas(side, side, ratio);
    {
        QPainter p(&image);
        p.setFont(source);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, glyph);
        // Colour pixels keep their coverage only: the picture is a shape to fill.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRect(0, 0, side, side), Qt::white);
    }
    if (source.family() == EMOJI_FAMILY)
        fill_holes(image, unscaled);
    return image;
}

// The drawn glyph cut to its shape. On a scaled screen it is cut where the unscaled one is, so that it takes the
// same place in the text.
QImage drawn_cropped(const QString &glyph, const QFont &font, int e, qreal ratio)
{
    const QImage unscaled = drawn(glyph, font, e, 1.0);
    const QRect box = alpha_box(unscaled);
    if (ratio == 1.0)
        return unscaled.copy(box);
    const QImage image = drawn(glyph, font, e, ratio, &unscaled);
    const int left = int(std::lround(box.left() * ratio));
    const int top = int(std::lround(box.top() * ratio));
    const int right = int(std::lround((box.right() + 1) * ratio));
    const int bottom = int(std::lround((box.bottom() + 1) * ratio));
    return image.copy(left, top, right - left, bottom - top);
}

QString key_of(const QString &glyph, const QFont &font, qreal ratio)
{
    // The separators keep neighbouring numbers apart: a bold font of 16 pixels at a ratio of 1.5
    // ends the key with "|16|1|1.5".
    return glyph + QLatin1Char('|') + QString::number(em_pixels(font)) + QLatin1Char('|')
           + QString::number(font.bold()) + QLatin1Char('|') + QString::number(ratio);
}

int glyph_pad(const QFont &font)
{
    // Space on each side of a picture, never less than a pixel: 16 pixels give 1.28 and so 1, 24
    // give 1.92 and so 2.
    return std::max(1, int(std::lround(em_pixels(font) * 0.08)));
}

// Logical size of a glyph's picture.
QSize glyph_size(const QString &glyph, const QFont &font)
{
    // Measured at a ratio of 1, so layouts get the same logical size whatever screen the text is
    // later drawn on.
    const QImage mask = glyph_mask(glyph, font);
    return mask.deviceIndependentSize().toSize();
}

int glyph_advance(const QString &glyph, const QFont &font)
{
    return glyph_size(glyph, font).width() + 2 * glyph_pad(font);
}

QSize measured(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    int width = 0;
    // The height starts from the font's own line and only grows, when a picture is taller than the
    // letters.
    int height = metrics.size(Qt::TextSingleLine, text).height();
    for (const TextRun &run : split_runs(text)) {
        if (run.glyph) {
            width += glyph_advance(run.text, font);
            height = std::max(height, glyph_size(run.text, font).height());
        } else {
            width += metrics.horizontalAdvance(run.text);
        }
    }
    return {width, height};
}

// Every note window shows the same captions in the same fonts, and layouts ask for them again and again: each
// text is measured once per application and font.
QSize cached_size(const QFont &font, const QString &text)
{
    static QHash<QFont, QHash<QString, QSize>> sizes;
    // This reference has to stay valid across measured(), which therefore must not call back into
    // this function: adding another font could move the table's entries.
    QHash<QString, QSize> &of_font = sizes[font];
    const auto found = of_font.constFind(text);
    if (found != of_font.constEnd())
        return *found;
    const QSize size = measured(font, text);
    // Titles and previews of every note pass through here; the table must not grow for good.
    if (of_font.size() > 2048)
        of_font.clear();
    of_font.insert(text, size);
    return size;
}

} // namespace

bool is_glyph(char32_t c)
{
    // A checklist's boxes are the note's own text, not controls: a silhouette would fill the ticked box solid.
    if (c >= 0x2610 && c <= 0x2612)
        return false;
    return (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF) || c == 0xFF0B;
}

QList<TextRun> split_runs(const QString &text)
{
    QList<TextRun> runs;
    // Works on whole code points, so an emoji stored as two UTF-16 units is not torn apart.
    const QList<uint> points = text.toUcs4();
    for (const uint point : points) {
        const char32_t c = point;
        const QString piece = QString::fromUcs4(&c, 1);
        // Tested before is_glyph(), because skin tones lie in the emoji range too and would
        // otherwise start a glyph of their own.
        if (!runs.isEmpty() && runs.last().glyph && joins_previous(c)) {
            runs.last().text += piece;
        } else if (is_glyph(c)) {
            // After a zero-width joiner the next emoji continues the same picture. Without one
            // each symbol is a run of its own: "a●●b" gives four runs, "a", "●", "●" and "b".
            if (!runs.isEmpty() && runs.last().glyph && runs.last().text.endsWith(QChar(0x200D)))
                runs.last().text += piece;
            else
                runs.append({piece, true});
        } else if (!runs.isEmpty() && !runs.last().glyph) {
            // A selector or joiner that follows letters also ends up here and stays part of the
            // letters.
            runs.last().text += piece;
        } else {
            runs.append({piece, false});
        }
    }
    return runs;
}

QImage glyph_mask(const QString &glyph, const QFont &font, qreal ratio)
{
    static QHash<QString, QImage> masks;
    const QString key = key_of(glyph, font, ratio);
    const auto found = masks.constFind(key);
    if (found != masks.constEnd())
        return *found;
    const int e = em_pixels(font);
    QImage mask = glyph.size() <= 2 ? shape(glyph.toUcs4().value(0), e, ratio) : QImage();
    if (mask.isNull())
        mask = drawn_cropped(glyph, font, e, ratio);
    else
        mask = without_engine(mask);
    masks.insert(key, mask);
    return mask;
}

QImage glyph_image(const QString &glyph, const QFont &font, const QColor &color, qreal ratio)
{
    static QHash<QString, QImage> tinted;
    const QString key = key_of(glyph, font, ratio) + QLatin1Char('|') + QString::number(color.rgba());
    const auto found = tinted.constFind(key);
    if (found != tinted.constEnd())
        return *found;
    const QImage mask = glyph_mask(glyph, font, ratio);
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    // Both at the same ratio, so that the mask covers the whole picture and not a corner of it.
    image.setDevicePixelRatio(mask.devicePixelRatio());
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPoint(0, 0), mask);
    }
    image = without_engine(image);
    // Rows of every colour share the pictures; a flood of different emoji in titles must not grow it for good.
    if (tinted.size() > 1024)
        tinted.clear();
    tinted.insert(key, image);
    return image;
}

int text_width(const QFont &font, const QString &text)
{
    return cached_size(font, text).width();
}

QSize text_size(const QFont &font, const QString &text)
{
    return cached_size(font, text);
}

QString elided(const QFont &font, const QString &text, int width)
{
    if (text_width(font, text) <= width)
        return text;
    const QFontMetrics metrics(font);
    // Negative when not even the ellipsis fits; then no run is accepted and the result is "…"
    // alone.
    const int room = width - metrics.horizontalAdvance(ELLIPSIS);
    QString kept;
    int used = 0;
    for (const TextRun &run : split_runs(text)) {
        if (run.glyph) {
            const int w = glyph_advance(run.text, font);
            if (used + w > room)
                break;
            kept += run.text;
            used += w;
            continue;
        }
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run.text);
        int start = 0;
        bool full = false;
        // Cuts fall between graphemes, so a base letter keeps its combining marks. Each step
        // measures the whole prefix rather than adding up characters, since kerning and shaping
        // change widths. With room for 50 and prefixes of 20, 40 and 55, the second one is kept.
        // The finder returns -1 past the end, which ends the loop with the entire run kept.
        for (int end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
            const int w = metrics.horizontalAdvance(run.text.left(end));
            if (used + w > room) {
                full = true;
                break;
            }
            start = end;
        }
        kept += run.text.left(start);
        used += metrics.horizontalAdvance(run.text.left(start));
        if (full)
            break;
    }
    return kept + ELLIPSIS;
}

void draw_text(QPainter &painter, const QRect &rect, int alignment, const QString &text, const QFont &font,
               const QColor &color)
{
    const QFontMetrics metrics(font);
    const QSize size = text_size(font, text);
    int x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x += (rect.width() - size.width()) / 2;
    else if (alignment & Qt::AlignRight)
        x += rect.width() - size.width();
    int top = rect.top();
    if (alignment & Qt::AlignVCenter)
        top += (rect.height() - size.height()) / 2;
    else if (alignment & Qt::AlignBottom)
        top += rect.height() - size.height();
    const int baseline = top + (size.height() - metrics.height()) / 2 + metrics.ascent();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const int pad = glyph_pad(font);
    for (const TextRun &run : split_runs(text)) {
        if (run.glyph) {
            // Placed by its unscaled size, as the text was measured; its picture has the device's pixels.
            const QSize g = glyph_size(run.text, font);
            painter.drawImage(QPoint(x + pad, top + (size.height() - g.height() + 1) / 2),
                              glyph_image(run.text, font, color, ratio));
            x += g.width() + 2 * pad;
        } else {
            painter.drawText(QPoint(x, baseline), run.text);
            x += text_width(font, run.text);
        }
    }
    painter.restore();
}

} // namespace ui
