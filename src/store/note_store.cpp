#include "store/note_store.h"

namespace store {

namespace {

// Said by every merge that kept both versions of a note, wherever the second version came from.
QString both_kept()
{
    return NoteStore::tr("충돌: 두 버전을 모두 남겼습니다");
}

} // namespace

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
    const auto it = _notes.find(id);
    const auto stamp = record.is_object() ? record.find("updated") : record.end();
    if (it != _notes.end() && stamp != record.end() && stamp->is_string()
        && made_at(*it) >= stamp->get_ref<const std::string &>()) {
        // Made from a version that a clock ahead of ours stamped: still the later one. Our own saves within one
        // second keep the clock's time.
        const NoteHistory::Entry *had = _sync->history().find(id, version_of(*it, Place::notes).full);
        if (!had || !(had->flags & NoteHistory::written))
            *stamp = stamp_after(&*it);
    }
    _notes.set(id, std::move(record));
    emit record_changed(to_q(id));
    // Typing that was not yet taken in when another machine moved the note to the trash brings it back: the typed
    // text is the later change.
    if (_trash.contains(id)) {
        _trash.erase(id);
        emit trash_changed();
    }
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
    record["deleted"] = stamp_after(&record);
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
    // Idle, the maps hold what was last written; a write is needed only for what is ours alone, and never for the
    // same records in another order.
    if (!_sync->disk_has_same_records(_notes.json(), _trash.json()))
        write_in_background();
    _report_merge(std::move(*merged), false);
}

void NoteStore::keep_aside(const std::string &id)
{
    const auto it = _notes.find(id);
    if (it == _notes.end())
        return;
    auto [copy_id, copy] = conflict_note(id, *it, *it, Place::notes);
    if (_notes.contains(copy_id) || _trash.contains(copy_id))
        return;
    _notes.set(copy_id, std::move(copy));
    emit record_changed(to_q(copy_id));
    const QStringList arrived{to_q(copy_id)};
    QTimer::singleShot(0, this, [this, arrived] {
        if (_closed)
            return;
        emit taken_from_disk(arrived, arrived);
        emit merge_notice(both_kept());
    });
    write_soon();
}

void NoteStore::_report_merge(MergeResult &&merged, bool from_write)
{
    emit maps_reset();
    QStringList ids, arrived;
    for (const std::string &id : merged.from_theirs)
        ids.append(to_q(id));
    for (const std::string &id : merged.arrived)
        arrived.append(to_q(id));
    QString notice;
    if (merged.conflict)
        notice = both_kept();
    else if (merged.merged_copy)
        notice = tr("다른 컴퓨터의 충돌 파일을 합쳤습니다");
    if (!from_write) {
        emit taken_from_disk(ids, arrived);
        if (!notice.isEmpty())
            emit merge_notice(notice);
        return;
    }
    if (!ids.isEmpty() || !notice.isEmpty()) {
        QTimer::singleShot(0, this, [this, ids, arrived, notice] {
            if (_closed)
                return;
            if (!ids.isEmpty())
                emit taken_from_disk(ids, arrived);
            if (!notice.isEmpty())
                emit merge_notice(notice);
        });
    }
}

void NoteStore::close()
{
    _closed = true;
    _sync->save_history();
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
