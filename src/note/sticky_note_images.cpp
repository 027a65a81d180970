#include "note/sticky_note.h"

// Pictures in the text; they arrive with the editor's picture layer.
void StickyNote::insert_image_dialog() {}

void StickyNote::insert_image_from_path(const QString &) {}

void StickyNote::_render_images_in_text() {}
