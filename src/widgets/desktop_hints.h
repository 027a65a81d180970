#pragma once

class QWidget;

namespace desktop_hints {

// Asks the desktop to list the top-level window in no taskbar and no pager. Call it before every show: a window
// manager drops these states when the window is withdrawn. Does nothing off X11.
void skip_taskbar_and_pager(QWidget *window);

} // namespace desktop_hints
