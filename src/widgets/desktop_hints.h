#pragma once

#include <QRect>
#include <optional>

class QWidget;

namespace desktop_hints {

// Asks the desktop to list the top-level window in no taskbar and no pager. Call it before every show: a window
// manager drops these states when the window is withdrawn. A window that was never mapped holds only the states
// Qt gave it as it made the window, so those are added to without a round trip to read them first.
// Does nothing off X11.
enum class Window { never_mapped, mapped_before };
void skip_taskbar_and_pager(QWidget *window, Window history);

// Where the X server has the top-level window, in the device-independent pixels of Qt's geometry(). A window
// manager may keep a window's own move request from going where it asked without saying so, and then geometry()
// still holds the request. Empty off X11 and for a window not yet made.
std::optional<QRect> placement_on_screen(const QWidget *window);

// Gives the top-level window the keyboard focus straight from the X server, where asking the window manager to
// activate it would also raise it above the windows over it. False where that cannot be done (off X11, or the
// window not on the screen): the caller then activates the window the usual way, or leaves it.
bool focus_without_raising(QWidget *window);

// Whether the window manager stacks the top-level `window` under `other` (its _NET_CLIENT_LIST_STACKING). False
// when `other` is not in the list (not mapped); empty where the list cannot be read or `window` is not in it
// (off X11, a window manager without it).
std::optional<bool> stacked_below(const QWidget *window, const QWidget *other);

} // namespace desktop_hints
