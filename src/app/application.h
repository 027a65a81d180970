#pragma once

#include <functional>

class QApplication;

namespace app {

// Before the QApplication exists: on a Wayland session without an explicit platform, run on XWayland so that
// note windows can place themselves.
void choose_platform();

// Fonts, translations and the rule that only the manager's shutdown ends the program.
void configure(QApplication &application);

// SIGTERM, SIGINT and SIGHUP run `handler` on the event loop, so that a logout or a kill still writes the notes.
void on_termination(std::function<void()> handler);

} // namespace app
