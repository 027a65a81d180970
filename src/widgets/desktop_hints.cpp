#include "widgets/desktop_hints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

#ifdef TOLVIK_HAVE_XCB
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace desktop_hints {

#ifdef TOLVIK_HAVE_XCB
namespace {

struct Atoms {
    xcb_connection_t *connection = nullptr;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skip_taskbar = XCB_ATOM_NONE;
    xcb_atom_t skip_pager = XCB_ATOM_NONE;
    xcb_atom_t client_list_stacking = XCB_ATOM_NONE;
};

// Each name is a round trip to the server; every note window is shown with the same names, so they are asked
// for once per connection, all of them before the first answer is awaited.
const Atoms &atoms_of(xcb_connection_t *connection)
{
    static Atoms atoms;
    if (atoms.connection == connection)
        return atoms;
    const auto ask = [connection](const char *name) {
        return xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    };
    const auto answer = [connection](xcb_intern_atom_cookie_t cookie) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto state = ask("_NET_WM_STATE");
    const auto skip_taskbar = ask("_NET_WM_STATE_SKIP_TASKBAR");
    const auto skip_pager = ask("_NET_WM_STATE_SKIP_PAGER");
    const auto client_list_stacking = ask("_NET_CLIENT_LIST_STACKING");
    atoms = {connection, answer(state), answer(skip_taskbar), answer(skip_pager), answer(client_list_stacking)};
    return atoms;
}

// Qt's own mapping between its coordinates and the server's on a screen scaled by `factor`: about the screen's
// top-left corner, which both share, each result rounded.
QPoint scaled(QPoint point, QPoint origin, qreal factor)
{
    return origin + QPoint(int(std::lround((point.x() - origin.x()) * factor)),
                           int(std::lround((point.y() - origin.y()) * factor)));
}

QSize scaled(QSize size, qreal factor)
{
    return {int(std::lround(size.width() * factor)), int(std::lround(size.height() * factor))};
}

QRect to_native(const QRect &rect, const QScreen *screen)
{
    const qreal factor = screen->devicePixelRatio();
    return {scaled(rect.topLeft(), screen->geometry().topLeft(), factor), scaled(rect.size(), factor)};
}

// The screen whose pixels on the server hold `point`, or the window's own.
const QScreen *screen_at_native(QPoint point, const QScreen *fallback)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect native(screen->geometry().topLeft(), scaled(screen->geometry().size(), screen->devicePixelRatio()));
        if (native.contains(point))
            return screen;
    }
    return fallback;
}

} // namespace
#endif

void skip_taskbar_and_pager(QWidget *window, Window history)
{
#ifdef TOLVIK_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const Atoms &known = atoms_of(connection);
    const xcb_atom_t state = known.state;
    const xcb_atom_t wanted[] = {known.skip_taskbar, known.skip_pager};
    if (state == XCB_ATOM_NONE)
        return;
    std::vector<xcb_atom_t> atoms;
    if (history == Window::never_mapped) {
        // Qt never sets these two itself, so appending cannot repeat one; each note shown at start-up saves the
        // wait for the server's answer.
        for (const xcb_atom_t atom : wanted) {
            if (atom != XCB_ATOM_NONE)
                atoms.push_back(atom);
        }
        if (!atoms.empty())
            xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(atoms.size()), atoms.data());
        xcb_flush(connection);
        return;
    }
    // On the unmapped window the states go into the property itself, which Qt merges with its own when it maps
    // the window; the states it has already set (above others) are kept, and so are any another client set.
    const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    for (const xcb_atom_t atom : wanted) {
        if (atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
#else
    Q_UNUSED(window);
    Q_UNUSED(history);
#endif
}

std::optional<QRect> placement_on_screen(const QWidget *window)
{
#ifdef TOLVIK_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!x11 || !x11->connection() || !id || !window->screen())
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *root_screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!root_screen)
        return std::nullopt;
    // Both questions go out before either answer is awaited: one round trip.
    const auto size_cookie = xcb_get_geometry(connection, id);
    const auto place_cookie = xcb_translate_coordinates(connection, id, root_screen->root, 0, 0);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(connection, size_cookie, nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
        xcb_translate_coordinates_reply(connection, place_cookie, nullptr), &std::free);
    if (!size || !place || !place->same_screen)
        return std::nullopt;
    const QRect native(place->dst_x, place->dst_y, size->width, size->height);
    // Where Qt's geometry already maps onto the server's, it is kept as it is: converting back could round it.
    const QRect known = window->geometry();
    if (to_native(known, window->screen()) == native)
        return known;
    const QScreen *screen = screen_at_native(native.topLeft(), window->screen());
    const qreal factor = 1.0 / screen->devicePixelRatio();
    return QRect(scaled(native.topLeft(), screen->geometry().topLeft(), factor), scaled(native.size(), factor));
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

std::optional<bool> stacked_below(const QWidget *window, const QWidget *other)
{
#ifdef TOLVIK_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    const auto other_id = static_cast<xcb_window_t>(other->internalWinId());
    if (!x11 || !x11->connection() || !id)
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *root_screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!root_screen)
        return std::nullopt;
    const xcb_atom_t stacking = atoms_of(connection).client_list_stacking;
    if (stacking == XCB_ATOM_NONE)
        return std::nullopt;
    const auto cookie = xcb_get_property(connection, 0, root_screen->root, stacking, XCB_ATOM_WINDOW, 0, 1u << 16);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return std::nullopt;
    // Bottom to top.
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    const auto *end = windows + xcb_get_property_value_length(reply.get()) / sizeof(xcb_window_t);
    const auto *mine = std::find(windows, end, id);
    if (mine == end)
        return std::nullopt;
    return other_id && std::find(mine, end, other_id) != end;
#else
    Q_UNUSED(window);
    Q_UNUSED(other);
    return std::nullopt;
#endif
}

bool focus_without_raising(QWidget *window)
{
#ifdef TOLVIK_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Focus on a window that is not mapped (a minimised one) is an error from the server.
    const auto cookie = xcb_get_window_attributes(connection, id);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, cookie, nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    // The window manager sees the focus arrive and takes it as given; Qt makes the window active when the
    // server tells it that the focus is in.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}

} // namespace desktop_hints
