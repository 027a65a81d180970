/*
 * Turns a window's placement from text into numbers and back, and moves placements to where a
 * monitor can show them. The clamping functions form a chain: the one for several monitors picks a
 * monitor with monitor_of, the one for a screen size makes a rectangle at 0,0, and both end in
 * clamp_geometry_to_monitor. Text that does not parse comes back from them unchanged. The
 * remaining functions choose between a reported, a stored and a default placement, or step a new
 * note away from open ones.
 */
#include "store/geometry.h"

#include "store/note_record.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace store {

std::optional<Geometry> parse_geometry(const QString &text)
{
    // Width and height take no sign, so a parsed size is never negative. A minus is accepted only
    // after the plus: "300x200+-15+30" gives x = -15, while "300x200-15+30" does not match.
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

namespace {

// Half-open edges: right and bottom lie one past the last pixel, so right - left is the width and
// adjoining spans overlap by 0.
struct Span {
    long long left, top, right, bottom;
};

// 64-bit edges: stored coordinates near the int limits must not overflow.
Span span_of(const Geometry &g)
{
    return {g.x, g.y, static_cast<long long>(g.x) + g.w, static_cast<long long>(g.y) + g.h};
}

Span span_of(const QRect &r)
{
    // Built from the width and height because QRect::right() and bottom() name the last pixel
    // inside, one less than the edges Span needs.
    return {r.x(), r.y(), static_cast<long long>(r.x()) + r.width(), static_cast<long long>(r.y()) + r.height()};
}

double overlap_area(const Span &a, const Span &b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Tested before multiplying: two negative extents, such as -10 and -5, would give a positive
    // area for rectangles that do not touch.
    if (w <= 0 || h <= 0)
        return 0;
    return static_cast<double>(w) * static_cast<double>(h);
}

double distance(const Span &a, const Span &b)
{
    // At most one of the two differences is positive, and none when the spans overlap on this
    // axis. A window ending at 90 beside a monitor starting at 100 gives 10.
    const double dx = static_cast<double>(std::max({0LL, b.left - a.right, a.left - b.right}));
    const double dy = static_cast<double>(std::max({0LL, b.top - a.bottom, a.top - b.bottom}));
    return std::hypot(dx, dy);
}

} // namespace

std::optional<QRect> monitor_of(const Geometry &g, const Monitors &monitors)
{
    const Span window = span_of(g);
    // The primary monitor is looked at first, so that it wins a tie.
    QList<QRect> order;
    // With a primary index outside the list nothing is added here, and the loop below then takes
    // every monitor in listed order.
    if (monitors.primary >= 0 && monitors.primary < monitors.rects.size())
        order.append(monitors.rects[monitors.primary]);
    for (int i = 0; i < monitors.rects.size(); ++i) {
        if (i != monitors.primary)
            order.append(monitors.rects[i]);
    }
    std::optional<QRect> best;
    double best_area = 0;
    for (const QRect &monitor : std::as_const(order)) {
        if (monitor.isEmpty())
            continue;
        const double area = overlap_area(window, span_of(monitor));
        // The strict comparison keeps the earlier monitor on a tie. Starting from 0, it also
        // leaves best empty when no monitor overlaps the window, which leads on to the search by
        // distance.
        if (area > best_area) {
            best_area = area;
            best = monitor;
        }
    }
    if (best)
        return best;
    // Any finite distance beats infinity, so the result is empty only when there is no monitor
    // with a non-empty rectangle.
    double best_distance = std::numeric_limits<double>::infinity();
    for (const QRect &monitor : std::as_const(order)) {
        if (monitor.isEmpty())
            continue;
        const double d = distance(window, span_of(monitor));
        if (d < best_distance) {
            best_distance = d;
            best = monitor;
        }
    }
    return best;
}

namespace {

// The stored place with its size brought up to the smallest a note may have.
std::optional<Geometry> parse_at_least(const QString &geometry, int min_w, int min_h)
{
    std::optional<Geometry> g = parse_geometry(geometry);
    if (g) {
        g->w = std::max(g->w, min_w);
        g->h = std::max(g->h, min_h);
    }
    return g;
}

} // namespace

QString clamp_geometry_to_screen(const std::optional<QSize> &screen, const QString &geometry, int min_w,
                                 int min_h)
{
    if (!screen)
        return geometry;
    return clamp_geometry_to_monitor(QRect(QPoint(0, 0), *screen), geometry, min_w, min_h);
}

QString clamp_geometry_to_monitor(const QRect &monitor, const QString &geometry, int min_w, int min_h)
{
    const std::optional<Geometry> parsed = parse_at_least(geometry, min_w, min_h);
    if (!parsed)
        return geometry;
    Geometry g = *parsed;
    const long long sw = monitor.width();
    const long long sh = monitor.height();
    // A window far larger than the screen costs memory in proportion to its area and is of no use; one up to
    // twice the screen is a placement somebody may have chosen, and is kept.
    if (g.w > 2 * sw && sw > 0)
        g.w = static_cast<int>(std::max<long long>(sw, min_w));
    // On a monitor 1080 high, a height of 2160 stays and 2161 becomes 1080, or min_h where that is
    // larger.
    if (g.h > 2 * sh && sh > 0)
        g.h = static_cast<int>(std::max<long long>(sh, min_h));
    // The pixels of a window that have to remain on the monitor along each axis; with fewer, it is
    // pulled back.
    constexpr long long margin = 20;
    // Measured from the monitor's own top-left corner, in 64 bits: stored coordinates near the int limits must
    // not overflow.
    const auto pull = [](long long pos, long long size, long long origin, long long screen_size) -> int {
        // For a monitor at x 1920, 1920 wide, a window 300 wide at 3830 has pos 1910, beyond 1900,
        // so it moves to 1620 and returns as 3540. The outer max puts a window wider than the
        // monitor at its left edge.
        pos -= origin;
        if (pos + size < margin || pos > screen_size - margin)
            pos = std::max<long long>(0, std::min(pos, screen_size - size));
        return static_cast<int>(origin + pos);
    };
    // The size must be final by now, since pull places the window by it.
    g.x = pull(g.x, g.w, monitor.x(), sw);
    g.y = pull(g.y, g.h, monitor.y(), sh);
    return format_geometry(g);
}

QString clamp_geometry_to_monitors(const Monitors &monitors, const QString &geometry, int min_w, int min_h)
{
    // Parsed with the minimum size already applied, so that the monitor is chosen for the window
    // as it will be placed.
    const std::optional<Geometry> parsed = parse_at_least(geometry, min_w, min_h);
    if (!parsed)
        return geometry;
    const std::optional<QRect> monitor = monitor_of(*parsed, monitors);
    if (!monitor)
        return geometry;
    return clamp_geometry_to_monitor(*monitor, geometry, min_w, min_h);
}

QPoint on_primary(const Monitors &monitors, QPoint place)
{
    if (monitors.primary >= 0 && monitors.primary < monitors.rects.size())
        place += monitors.rects[monitors.primary].topLeft();
    return place;
}

QString default_geometry(const Monitors &monitors)
{
    // Dereferenced without a test, so DEFAULT_GEOMETRY must always be text that parse_geometry
    // accepts.
    Geometry g = *parse_geometry(DEFAULT_GEOMETRY);
    const QPoint place = on_primary(monitors, QPoint(g.x, g.y));
    g.x = place.x();
    g.y = place.y();
    return format_geometry(g);
}

QString safe_geometry(const QString &reported, bool minimized, const std::optional<QString> &stored)
{
    const auto parsed = parse_geometry(reported);
    if (minimized || !parsed || parsed->w < MIN_W || parsed->h < MIN_H) {
        // The stored text is returned as it stands, without being parsed here.
        if (stored && !stored->isEmpty())
            return *stored;
        return DEFAULT_GEOMETRY;
    }
    return reported;
}

QString keep_place(const QString &captured, const std::optional<QString> &stored)
{
    auto size = parse_geometry(captured);
    const auto place = stored ? parse_geometry(*stored) : std::nullopt;
    if (!size || !place)
        return captured;
    // "300x200+0+0" captured with "250x180+40+60" stored gives "300x200+40+60".
    size->x = place->x;
    size->y = place->y;
    return format_geometry(*size);
}

Geometry cascade_new_note(const Geometry &place, const QList<QPoint> &taken, const std::optional<QRect> &monitor)
{
    constexpr int step = 24;
    Geometry g = place;
    // Only an exactly equal corner counts as taken. With notes at 100,100 and 124,124, a place of
    // 100,100 ends at 148,148. The fallback to place can therefore land on a taken corner.
    while (taken.contains(QPoint(g.x, g.y))) {
        g.x += step;
        g.y += step;
        if (monitor && (static_cast<long long>(g.x) + g.w > static_cast<long long>(monitor->x()) + monitor->width()
                        || static_cast<long long>(g.y) + g.h > static_cast<long long>(monitor->y()) + monitor->height()))
            return place;
    }
    return g;
}

} // namespace store
