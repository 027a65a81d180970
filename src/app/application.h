#pragma once

#include <functional>

class QApplication;

namespace app {

// Before the QApplication exists: on a Wayland session without an explicit platform, run on XWayland so that
// note windows can place themselves.
void choose_platform();

// Made just before the QApplication: where no display can be reached, the toolkit starts on a platform that draws
// offscreen instead of ending the program, and what it says about the displays it tried is held back meanwhile.
class DisplayCheck {
public:
    DisplayCheck();
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck &) = delete;
    DisplayCheck &operator=(const DisplayCheck &) = delete;

    // Once the QApplication exists: whether it reached a display. What the toolkit said while it started is
    // passed on when it did.
    bool reached();

private:
    void _finish();
    bool _fallback_added = false;
    bool _finished = false;
};

// Fonts, translations and the rule that only the manager's shutdown ends the program.
void configure(QApplication &application);

// SIGTERM, SIGINT and SIGHUP run `handler` on the event loop, so that a logout or a kill still writes the notes.
void on_termination(std::function<void()> handler);

} // namespace app
