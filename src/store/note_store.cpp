#include "store/note_store.h"

namespace store {

NoteStore::NoteStore(QObject *parent) : QObject(parent), _sync(new FileSync(this)), _soon(this)
{
    _soon.setSingleShot(true);
    _soon.setInterval(SAVE_DELAY_MS);
    connect(&_soon, &QTimer::timeout, this, &NoteStore::write_in_background);
    connect(_sync, &FileSync::changed_on_disk, this, &NoteStore::take_disk_changes);
    connect(_sync, &FileSync::rewrite_needed, this, [this] {
        if (!_closed)
            write_in_background();
    });
}

NoteStore::~NoteStore() = default;

void NoteStore::load()
{
    LoadedData loaded = _sync->load();
    _notes = std::move(loaded.notes);
    _trash = std::move(loaded.trash);
    emit maps_reset();
}

void NoteStore::replace(const std::string &id, Json record, Write write)
{
    _notes.set(id, std::move(record));
    emit record_changed(to_q(id));
    if (write == Write::now)
        write_now();
    else
        write_soon();
}

bool NoteStore::move_to_trash(const std::string &id, const std::optional<Json> &fallback)
{
    const auto it = _notes.find(id);
    Json record;
    if (it != _notes.end())
        record = *it;
    else if (fallback)
        record = *fallback;
    else
        return false;
    record["deleted"] = to_std(now_timestamp());
    _trash.set(id, std::move(record));
    _notes.erase(id);
    emit record_changed(to_q(id));
    emit trash_changed();
    write_now();
    return true;
}

bool NoteStore::restore(const std::string &id)
{
    std::optional<Json> taken = _trash.take(id);
    // Another trash window may have taken it already.
    if (!taken)
        return false;
    Json record = std::move(*taken);
    if (record.is_object())
        record.erase("deleted");
    // As the map's new last entry, even if a record of that id had turned up meanwhile.
    _notes.erase(id);
    _notes.set(id, std::move(record));
    emit record_changed(to_q(id));
    emit trash_changed();
    write_now();
    return true;
}

void NoteStore::purge(const std::vector<std::string> &ids)
{
    for (const std::string &id : ids)
        _trash.erase(id);
    emit trash_changed();
    write_now();
}

void NoteStore::empty_trash()
{
    _trash = Json::object();
    emit trash_changed();
    write_now();
}

void NoteStore::add_records(const Records &notes, const Records &trash)
{
    for (const auto &[id, record] : notes)
        _notes.set(id, record);
    for (const auto &[id, record] : trash)
        _trash.set(id, record);
    emit maps_reset();
    if (!trash.empty())
        emit trash_changed();
    write_now();
}

void NoteStore::write_now()
{
    _write(FileSync::Wait::until_written);
}

void NoteStore::write_in_background()
{
    _write(FileSync::Wait::no);
}

void NoteStore::write_soon()
{
    if (!_soon.isActive())
        _soon.start();
}

void NoteStore::_write(FileSync::Wait wait)
{
    if (_batch > 0)
        wait = FileSync::Wait::no;
    // What waited for the delay goes with this write.
    _soon.stop();
    std::optional<MergeResult> merged = _sync->write(_notes, _trash, wait);
    if (merged)
        _report_merge(std::move(*merged), true);
}

void NoteStore::take_disk_changes()
{
    if (_closed)
        return;
    std::optional<MergeResult> merged = _sync->merge_from_disk(_notes, _trash, false);
    if (!merged)
        return;
    // Idle, the maps hold what was last written; a write is needed only for what is ours alone.
    if (!_sync->disk_holds(_notes.json(), _trash.json()))
        write_in_background();
    _report_merge(std::move(*merged), false);
}

void NoteStore::_report_merge(MergeResult &&merged, bool from_write)
{
    emit maps_reset();
    QStringList ids;
    for (const std::string &id : merged.from_theirs)
        ids.append(to_q(id));
    if (!from_write) {
        emit taken_from_disk(ids);
        return;
    }
    if (!ids.isEmpty()) {
        QTimer::singleShot(0, this, [this, ids] {
            if (!_closed)
                emit taken_from_disk(ids);
        });
    }
}

void NoteStore::close()
{
    _closed = true;
}

NoteStore::Batch::Batch(NoteStore &store) : store(store)
{
    ++store._batch;
}

NoteStore::Batch::~Batch()
{
    if (--store._batch > 0)
        return;
    // A write of the batch that left another program's file alone: merged and written again, waited for too.
    if (store._sync->wait_for_writes())
        store.write_now();
}

} // namespace store
