#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace store {

struct Geometry {
    int w = 0;
    int h = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const Geometry &, const Geometry &) = default;
};

// "{w}x{h}+{x}+{y}" at the start of the text; anything after the match is ignored.
std::optional<Geometry> parse_geometry(const QString &text);
// A negative coordinate keeps its "+": "+-15".
QString format_geometry(const Geometry &g);

// The monitors of the desktop, in the virtual desktop's coordinates, and which of them is the primary one.
struct Monitors {
    QList<QRect> rects;
    int primary = 0;
};

// The monitor a window belongs to: the one holding the largest part of it or, when none holds any, the nearest
// one. A tie goes to the primary monitor, then to the one listed first. Empty without monitors.
std::optional<QRect> monitor_of(const Geometry &g, const Monitors &monitors);

// Pulls a placement back onto a screen of the given size at 0,0; without a screen size the text is kept as it is.
// A side more than twice the screen's is brought down to the screen's.
QString clamp_geometry_to_screen(const std::optional<QSize> &screen, const QString &geometry,
                                 int min_w = 160, int min_h = 140);
// The same rule within one monitor's rectangle: never past its left or top edge.
QString clamp_geometry_to_monitor(const QRect &monitor, const QString &geometry, int min_w = 160, int min_h = 140);
// The same rule within the monitor the window belongs to; without monitors the text is kept as it is.
QString clamp_geometry_to_monitors(const Monitors &monitors, const QString &geometry, int min_w = 160,
                                   int min_h = 140);

// A place given from the desktop's top-left corner (a window's default place), taken from the primary monitor's.
QPoint on_primary(const Monitors &monitors, QPoint place);
// The default geometry of a note, on the primary monitor.
QString default_geometry(const Monitors &monitors);

// The decision behind a note's safe capture: a reported placement that cannot be trusted never reaches the record.
// `reported` is empty when the window has nothing trustworthy to report (not shown yet).
QString safe_geometry(const QString &reported, bool minimized, const std::optional<QString> &stored);

// Where the desktop does not tell a window's place: the size of `captured` at the place of `stored`, so that a
// place that was known is never overwritten by one that was not. `captured` as it is when `stored` has none.
QString keep_place(const QString &captured, const std::optional<QString> &stored);

// Where a new note opens: `place`, or while an open note already stands at exactly that corner, 24 px further
// right and down; back to `place` when the next step would leave the monitor.
Geometry cascade_new_note(const Geometry &place, const QList<QPoint> &taken, const std::optional<QRect> &monitor);

} // namespace store
