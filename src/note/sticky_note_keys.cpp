#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "widgets/accessibility.h"
#include "widgets/glyph_label.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QShortcut>

void StickyNote::_bind_keys()
{
    accessibility::install();
    accessibility::make_checkable(btn_pin, [this] { return always_on_top; });
    _name_editor();

    auto *bold = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    connect(bold, &QShortcut::activated, this, &StickyNote::toggle_bold);
    // As "예" in the close question: the note stays in the list and can be opened again.
    auto *hide = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(hide, &QShortcut::activated, this, &StickyNote::hide_note);

    // The note already watches the editor (see eventFilter); its viewport gets the context-menu requests too.
    text_widget->viewport()->installEventFilter(this);
}

void StickyNote::_name_editor()
{
    // Follows the note's window title, which the text capture keeps on the note's title.
    text_widget->setAccessibleName(windowTitle());
}

void StickyNote::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange && text_widget)
        _name_editor();
    QWidget::changeEvent(event);
}

bool StickyNote::_menu_key_event(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == text_widget) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool menu_key = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shift_f10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (!menu_key && !shift_f10)
            return false;
    } else if (event->type() == QEvent::ContextMenu) {
        // The X11 platform turns the menu key into a context-menu request of its own.
        if (static_cast<QContextMenuEvent *>(event)->reason() != QContextMenuEvent::Keyboard)
            return false;
    } else {
        return false;
    }
    _open_menu_at_caret();
    return true;
}

void StickyNote::_open_menu_at_caret()
{
    // One menu at a time: the key may arrive both as a key and as a context-menu request.
    if (QApplication::activePopupWidget())
        return;
    const QRect caret = text_widget->cursorRect();
    show_color_menu(text_widget->viewport()->mapToGlobal(caret.bottomLeft()));
}
