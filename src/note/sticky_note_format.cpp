#include "note/sticky_note.h"

// Bold, sizes, colours and bullets of the toolbar; they arrive with the editor's style layer.
void StickyNote::toggle_bold() {}

void StickyNote::apply_font_size_to_selection(int) {}

void StickyNote::choose_text_color() {}

void StickyNote::toggle_bullet() {}
