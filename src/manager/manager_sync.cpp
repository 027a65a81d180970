#include "manager/manager_window.h"

#include "manager/trash_window.h"
#include "note/sticky_note.h"
#include "store/data_file.h"

#include <QTimer>

void ManagerWindow::write_data()
{
    _write_data(store::FileSync::Wait::until_written);
}

void ManagerWindow::write_data_in_background()
{
    _write_data(store::FileSync::Wait::no);
}

void ManagerWindow::_write_data(store::FileSync::Wait wait)
{
    if (_write_batch > 0)
        wait = store::FileSync::Wait::no;
    std::optional<store::MergeResult> merged = file_sync->write(notes_data, trash_data, wait);
    if (merged)
        list_order_stale();
    if (merged && !merged->from_theirs.empty()) {
        // Writes run inside the handlers of the very windows that may have to be rebuilt.
        QTimer::singleShot(0, this, [this, ids = std::move(merged->from_theirs)] { _show_disk_records(ids); });
    }
}

void ManagerWindow::take_disk_changes()
{
    if (_closing)
        return;
    std::optional<store::MergeResult> merged = file_sync->merge_from_disk(notes_data, trash_data, false);
    if (!merged)
        return;
    list_order_stale();
    // Idle, the maps hold what was last written; a write is needed only for what is ours alone.
    if (!file_sync->disk_holds(notes_data.json(), trash_data.json()))
        write_data_in_background();
    _show_disk_records(merged->from_theirs);
}

ManagerWindow::WriteBatch::WriteBatch(ManagerWindow *manager) : manager(manager)
{
    ++manager->_write_batch;
}

ManagerWindow::WriteBatch::~WriteBatch()
{
    if (--manager->_write_batch > 0)
        return;
    // A write of the batch that left another program's file alone: merged and written again, waited for too.
    if (manager->file_sync->wait_for_writes())
        manager->write_data();
}

void ManagerWindow::_show_disk_records(const std::vector<std::string> &ids)
{
    if (_closing)
        return;
    for (const std::string &key : ids) {
        const QString id = store::to_q(key);
        StickyNote *open = open_notes.get(id);
        if (!open || open->typing_pending())
            continue;
        const auto it = notes_data.find(key);
        const bool still_a_note = it != notes_data.end() && it->is_object() && !it->empty();
        std::optional<store::Json> record;
        if (still_a_note)
            record = *it;
        open_notes.remove(id);
        // Without saving: the record already is the one from disk.
        delete open;
        if (record)
            open_notes.insert(id, new StickyNote(this, this, id, *record, StickyNote::Opening::quiet));
    }
    refresh_list();
    _update_trash_badge();
    for (const auto &window : std::as_const(_owned_windows)) {
        if (auto *trash = qobject_cast<TrashWindow *>(window.data()))
            trash->render();
    }
}
