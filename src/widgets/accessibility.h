#pragma once

#include <functional>

class QWidget;

// What screen readers are told about the glyphs that serve as buttons (a note's "＋", "⋯", "✕", "📌" and its grip
// "◢"): each is a push button named by its tooltip, whose press action does what a click does.
namespace accessibility {

void install();
// The glyph reports a checked state, as the pin does for a pinned note.
void make_checkable(QWidget *glyph, std::function<bool()> checked);
// Tells screen readers that the checked state of `glyph` changed.
void checked_changed(QWidget *glyph);
// A left click at the middle of `widget`, sent once control is back in the event loop: an action asked for by a
// screen reader must not open a question box or a window inside the reader's own request.
void click_later(QWidget *widget);

} // namespace accessibility
