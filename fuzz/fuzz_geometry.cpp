// Any text as a stored geometry on any screen size: the clamp gives a placement a window can take, and the safe
// capture never lets a placement through that cannot be trusted.
#include "store/geometry.h"
#include "store/note_record.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    const int sw = data[0] | (data[1] << 8);
    const int sh = data[2] | (data[3] << 8);
    const bool minimized = data[4] & 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5));

    const auto parsed = store::parse_geometry(text);
    const QString clamped = store::clamp_geometry_to_screen(QSize(sw, sh), text);
    if (!parsed) {
        if (clamped != text)
            std::abort();
    } else {
        const auto g = store::parse_geometry(clamped);
        if (!g || store::format_geometry(*g) != clamped)
            std::abort();
        if (g->w < store::MIN_W || g->h < store::MIN_H)
            std::abort();
        // A side more than twice the screen's comes down to the screen's; any other keeps its size.
        const int want_w = sw > 0 && std::max(parsed->w, store::MIN_W) > 2 * sw ? std::max(sw, store::MIN_W)
                                                                                   : std::max(parsed->w, store::MIN_W);
        const int want_h = sh > 0 && std::max(parsed->h, store::MIN_H) > 2 * sh ? std::max(sh, store::MIN_H)
                                                                                   : std::max(parsed->h, store::MIN_H);
        if (g->w != want_w || g->h != want_h)
            std::abort();
        // At least 20 pixels of the window on the screen along each axis, or it starts at 0.
        const auto on_screen = [](long long pos, long long len, long long screen) {
            return (pos + len >= 20 && pos <= screen - 20) || pos == 0 || pos == screen - len;
        };
        if (!on_screen(g->x, g->w, sw) || !on_screen(g->y, g->h, sh))
            std::abort();
        if (store::clamp_geometry_to_screen(QSize(sw, sh), clamped) != clamped)
            std::abort();
    }
    const QString stored = store::safe_geometry(text, minimized, clamped);
    if (stored != text && stored != clamped && stored != store::DEFAULT_GEOMETRY)
        std::abort();
    if (stored == text && text != clamped && (minimized || !parsed || parsed->w < store::MIN_W || parsed->h < store::MIN_H))
        std::abort();
    return 0;
}
