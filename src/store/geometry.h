#pragma once

#include <QList>
#include <QPoint>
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

// Pulls a placement back onto a screen of the given size; without a screen size the text is kept as it is. A side
// more than twice the screen's is brought down to the screen's.
QString clamp_geometry_to_screen(const std::optional<QSize> &screen, const QString &geometry,
                                 int min_w = 160, int min_h = 140);

// The decision behind a note's safe capture: a reported placement that cannot be trusted never reaches the record.
// `reported` is empty when the window has nothing trustworthy to report (not shown yet).
QString safe_geometry(const QString &reported, bool minimized, const std::optional<QString> &stored);

// Where a new note opens: `place`, or while an open note already stands at exactly that corner, 24 px further
// right and down; back to `place` when the next step would leave the screen.
Geometry cascade_new_note(const Geometry &place, const QList<QPoint> &taken, const std::optional<QSize> &screen);

} // namespace store
