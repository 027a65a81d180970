#pragma once

class QWidget;

namespace desktop_hints {

// Asks the desktop to list the top-level window in no taskbar and no pager. Call it before every show: a window
// manager drops these states when the window is withdrawn. A window that was never mapped holds only the states
// Qt gave it as it made the window, so those are added to without a round trip to read them first.
// Does nothing off X11.
enum class Window { never_mapped, mapped_before };
void skip_taskbar_and_pager(QWidget *window, Window history);

} // namespace desktop_hints
