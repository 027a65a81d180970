#include "manager/manager_window.h"

#include "note/sticky_note.h"
#include "store/data_file.h"

void ManagerWindow::_trash_changed()
{
    _update_trash_badge();
}

void ManagerWindow::_show_disk_records(const QStringList &ids)
{
    if (_closing)
        return;
    _list->hold();
    for (const QString &id : ids) {
        StickyNote *open = open_notes.get(id);
        // Typing not yet taken in stays: it is written over theirs as the later change.
        if (!open || open->typing_pending())
            continue;
        const auto it = notes_data.find(store::to_std(id));
        if (it != notes_data.end() && it->is_object() && !it->empty()) {
            // The same window shows their record, with the focus, caret and scroll position it had.
            open->reload(*it);
            continue;
        }
        open_notes.remove(id);
        // Without saving: the note is gone from the map (to the trash, or removed by the other program).
        delete open;
    }
    _list->release();
    refresh_list();
}
