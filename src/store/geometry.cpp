#include "store/geometry.h"

#include "store/note_record.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace store {

std::optional<Geometry> parse_geometry(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A([0-9]+)x([0-9]+)\\+(-?[0-9]+)\\+(-?[0-9]+)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = match.captured(i + 1).toInt(&ok);
        // Beyond what a window can have; counted as text that does not parse.
        if (!ok)
            return std::nullopt;
    }
    return Geometry{values[0], values[1], values[2], values[3]};
}

QString format_geometry(const Geometry &g)
{
    return QStringLiteral("%1x%2+%3+%4").arg(g.w).arg(g.h).arg(g.x).arg(g.y);
}

QString clamp_geometry_to_screen(const std::optional<QSize> &screen, const QString &geometry, int min_w,
                                 int min_h)
{
    auto parsed = parse_geometry(geometry);
    if (!parsed)
        return geometry;
    if (!screen)
        return geometry;
    Geometry g = *parsed;
    g.w = std::max(g.w, min_w);
    g.h = std::max(g.h, min_h);
    const long long sw = screen->width();
    const long long sh = screen->height();
    // A window far larger than the screen costs memory in proportion to its area and is of no use; one up to
    // twice the screen is a placement somebody may have chosen, and is kept.
    if (g.w > 2 * sw && sw > 0)
        g.w = static_cast<int>(std::max<long long>(sw, min_w));
    if (g.h > 2 * sh && sh > 0)
        g.h = static_cast<int>(std::max<long long>(sh, min_h));
    constexpr long long margin = 20;
    // 64-bit arithmetic: stored coordinates near the int limits must not overflow.
    const auto pull = [](long long pos, long long size, long long screen_size) -> int {
        if (pos + size < margin || pos > screen_size - margin)
            return static_cast<int>(std::max<long long>(0, std::min(pos, screen_size - size)));
        return static_cast<int>(pos);
    };
    g.x = pull(g.x, g.w, sw);
    g.y = pull(g.y, g.h, sh);
    return format_geometry(g);
}

QString safe_geometry(const QString &reported, bool minimized, const std::optional<QString> &stored)
{
    const auto parsed = parse_geometry(reported);
    if (minimized || !parsed || parsed->w < MIN_W || parsed->h < MIN_H) {
        if (stored && !stored->isEmpty())
            return *stored;
        return DEFAULT_GEOMETRY;
    }
    return reported;
}

Geometry cascade_new_note(const Geometry &place, const QList<QPoint> &taken, const std::optional<QSize> &screen)
{
    constexpr int step = 24;
    Geometry g = place;
    while (taken.contains(QPoint(g.x, g.y))) {
        g.x += step;
        g.y += step;
        if (screen && (g.x + g.w > screen->width() || g.y + g.h > screen->height()))
            return place;
    }
    return g;
}

} // namespace store
