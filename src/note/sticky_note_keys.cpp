#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "widgets/accessibility.h"
#include "widgets/glyph_label.h"
#include "widgets/key_filter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QShortcut>

namespace {

// Follows the note's window title, which the text capture keeps on the note's title.
class EditorNamer : public QObject {
public:
    EditorNamer(StickyNote *note)
        : QObject(note)
        , _note(note)
    {
        note->installEventFilter(this);
        _name();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange)
            _name();
        return false;
    }

private:
    void _name() { _note->text_widget->setAccessibleName(_note->windowTitle()); }

    StickyNote *_note;
};

class KeyboardMenuFilter : public QObject {
public:
    explicit KeyboardMenuFilter(StickyNote *note)
        : QObject(note)
        , _note(note)
    {
        note->text_widget->installEventFilter(this);
        note->text_widget->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ContextMenu
            || static_cast<QContextMenuEvent *>(event)->reason() != QContextMenuEvent::Keyboard)
            return false;
        _note->_open_menu_at_caret();
        return true;
    }

private:
    StickyNote *_note;
};

} // namespace

void StickyNote::_bind_keys()
{
    accessibility::install();
    accessibility::make_checkable(btn_pin, [this] { return always_on_top; });
    new EditorNamer(this);

    auto *bold = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    connect(bold, &QShortcut::activated, this, &StickyNote::toggle_bold);
    // As "예" in the close question: the note stays in the list and can be opened again.
    auto *hide = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(hide, &QShortcut::activated, this, &StickyNote::hide_note);

    new KeyFilter(text_widget, [this](QKeyEvent *event) {
        const bool menu_key = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
        const bool shift_f10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
        if (!menu_key && !shift_f10)
            return false;
        _open_menu_at_caret();
        return true;
    });
    // The X11 platform turns the menu key into a context-menu request of its own.
    new KeyboardMenuFilter(this);
}

void StickyNote::_open_menu_at_caret()
{
    // One menu at a time: the key may arrive both as a key and as a context-menu request.
    if (QApplication::activePopupWidget())
        return;
    const QRect caret = text_widget->cursorRect();
    show_color_menu(text_widget->viewport()->mapToGlobal(caret.bottomLeft()));
}
