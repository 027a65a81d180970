#include "note/sticky_note.h"

#include "note/note_editor.h"
#include "store/geometry.h"
#include "widgets/monitors.h"

#include <QScrollBar>
#include <QTextCursor>

void StickyNote::reload(const store::Json &record)
{
    // Everything below is the record already: nothing of it is saved back, so the record stays as the other
    // program wrote it, its time of change included.
    _reloading = true;
    const QString title = store::record_string(record, "title", store::DEFAULT_TITLE);
    title_text = title;
    setWindowTitle(title.isEmpty() ? store::DEFAULT_TITLE : title);

    const QString text = store::record_string(record, "text");
    if (text != text_content) {
        QScrollBar *bar = text_widget->verticalScrollBar();
        const int scrolled = bar->value();
        const QTextCursor before = text_widget->textCursor();
        const int position = before.position();
        const int anchor = before.anchor();
        // Taken as the note's text before the editor shows it, so the editor's change captures nothing.
        text_content = text;
        _images.clear();
        text_widget->set_initial_text(text);
        _render_images_in_text();
        _capture_idle.stop();
        _capture_forced = false;
        // The caret and the selection where they were, as far as the new text reaches.
        const int last = std::max(0, text_widget->document()->characterCount() - 1);
        QTextCursor after(text_widget->document());
        after.setPosition(std::min(anchor, last));
        after.setPosition(std::min(position, last), QTextCursor::KeepAnchor);
        text_widget->setTextCursor(after);
        bar->setValue(scrolled);
    }

    const QString colour = store::record_string(record, "color", store::DEFAULT_COLOR);
    if (colour != color_name)
        apply_color(colour);
    int size = store::record_int(record, "font_size", store::DEFAULT_FONT_SIZE);
    if (size <= 0 || size > store::MAX_FONT_SIZE)
        size = store::DEFAULT_FONT_SIZE;
    if (size != font_size)
        set_font_size(size);
    if (store::record_bool(record, "always_on_top", false) != always_on_top)
        toggle_pin();
    const store::Monitors desktop = monitors::current();
    const QString stored = store::record_string(record, "geometry", store::default_geometry(desktop));
    const QString placement = store::clamp_geometry_to_monitors(desktop, stored);
    if (const auto place = store::parse_geometry(placement)) {
        const QRect wanted(place->x, place->y, place->w, place->h);
        if (wanted != geometry())
            setGeometry(wanted);
        // Where the record puts it counts as saved: the window manager's answer alone is no change of ours.
        _placement_found.reset();
        _placement_saved = wanted;
    }
    _reloading = false;
}
