#include "manager/manager_window.h"

#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"

#include <QTextCursor>

StickyNote *ManagerWindow::_open_window(const QString &id, const store::Json &record, StickyNote::Opening opening)
{
    // The window writes its record as it is built, before it counts as open: one redraw once it does.
    _list->hold();
    auto *note = new StickyNote(this, this, id, record, opening);
    open_notes.insert(note->note_id, note);
    _list->release();
    _list->redraw_unless_held();
    return note;
}

StickyNote *ManagerWindow::create_note()
{
    auto *note = _open_window({}, store::Json::object(), StickyNote::Opening::in_front);
    note->save();
    note->raise();
    note->activateWindow();
    return note;
}

StickyNote *ManagerWindow::create_note_with_text(const QString &text)
{
    StickyNote *note = create_note();
    if (!text.isEmpty()) {
        // Through the editor, as typing goes: the note captures, titles and saves it like any other edit.
        QTextCursor cursor = note->text_widget->textCursor();
        cursor.insertText(text);
        // textCursor() gave out a copy; setting it back leaves the caret behind the inserted text.
        note->text_widget->setTextCursor(cursor);
    }
    return note;
}

void ManagerWindow::_restore_all_notes()
{
    // A copy: every window writes its record while it is built.
    const store::Json entries = notes_data.json();
    _list->hold();
    for (const auto &[id, record] : entries.items()) {
        const QString note_id = store::to_q(id);
        open_notes.insert(note_id, new StickyNote(this, this, note_id, record));
    }
    // The list shows them open from its next redraw on.
    _list->release();
}

void ManagerWindow::open_note(const QString &note_id, StickyNote::Opening opening)
{
    if (StickyNote *open = open_notes.get(note_id)) {
        open->raise();
        open->activateWindow();
        // Into its editor, the one place in a note that takes typing.
        open->text_widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto it = notes_data.find(store::to_std(note_id));
    if (it == notes_data.end() || !it->is_object() || it->empty())
        return;
    const store::Json record = *it;
    StickyNote *note = _open_window(note_id, record, opening);
    if (opening == StickyNote::Opening::in_front) {
        note->raise();
        note->activateWindow();
        note->text_widget->setFocus(Qt::OtherFocusReason);
    }
}

void ManagerWindow::open_all_notes()
{
    // Ids are gathered first, since open_note() can change notes_data during the walk.
    std::vector<QString> ids;
    for (const auto &[id, record] : notes_data.items())
        ids.push_back(store::to_q(id));
    for (const QString &id : ids)
        open_note(id, StickyNote::Opening::quiet);
}

void ManagerWindow::hide_all_notes()
{
    const store::NoteStore::Batch batch(*_store);
    for (const auto &[id, note] : open_notes.snapshot())
        note->hide_note();
}

void ManagerWindow::delete_note(const QString &note_id)
{
    if (StickyNote *open = open_notes.get(note_id)) {
        open_notes.remove(note_id);
        // Without saving: its pending write goes with it.
        delete open;
    }
    // Moved, the list and the badge follow; a note that was not there leaves the list as it was drawn.
    if (!_store->move_to_trash(store::to_std(note_id)))
        refresh_list();
}
