#include "store/file_sync.h"

#include "store/backup.h"
#include "store/conflict_files.h"
#include "store/data_writer.h"
#include "store/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <thread>

namespace store {

namespace {

// A write that another program's change keeps finding in its way is, after this many tries, made without looking.
constexpr int CHECKED_TRIES = 3;
// A writer that rewrites the file in place produces a burst of events: one look after they settle.
constexpr std::chrono::milliseconds SETTLE{250};
// Such a writer leaves the file empty or cut short until it is done, and may be held up that long by a busy
// machine: an unusable file unchanged for this long is taken as its writer left it, and one that keeps changing
// is, after the second span, all the same.
constexpr std::chrono::milliseconds UNUSABLE_SETTLED{1500};
constexpr std::chrono::milliseconds UNUSABLE_AT_MOST{6000};

bool holds(const RecordList &written, const Json &map)
{
    if (!map.is_object() || written.size() != map.size())
        return false;
    auto record = written.begin();
    for (auto it = map.begin(); it != map.end(); ++it, ++record) {
        if (!written_alike(**record, it.key(), it.value()))
            return false;
    }
    return true;
}

Json as_map(const RecordList &written)
{
    Json map = Json::object();
    for (const auto &record : written)
        map[record->id] = record->value;
    return map;
}

void add(std::optional<MergeResult> &total, std::optional<MergeResult> &&more)
{
    if (!more)
        return;
    if (!total) {
        total = std::move(more);
        return;
    }
    total->conflict = total->conflict || more->conflict;
    total->merged_copy = total->merged_copy || more->merged_copy;
    total->from_theirs.insert(total->from_theirs.end(), more->from_theirs.begin(), more->from_theirs.end());
    total->arrived.insert(total->arrived.end(), more->arrived.begin(), more->arrived.end());
}

// After the last change the history waits this long for its write, so that a burst of saves writes it once.
constexpr int HISTORY_DELAY_MS = 2000;

} // namespace

FileSync::FileSync(QObject *parent)
    : QObject(parent), _path(data_file_path()), _history(_path), _history_soon(this), _watcher(this), _settle(this),
      _retry(this)
{
    _history_soon.setSingleShot(true);
    _history_soon.setInterval(HISTORY_DELAY_MS);
    connect(&_history_soon, &QTimer::timeout, this, [this] { save_history(NoteHistory::Wait::no); });
    // One look after a burst of events.
    _settle.setObjectName(QStringLiteral("settle"));
    _settle.setSingleShot(true);
    _settle.setInterval(SETTLE);
    connect(&_settle, &QTimer::timeout, this, &FileSync::_check);
    _retry.setSingleShot(true);
    _retry.setInterval(SETTLE);
    connect(&_retry, &QTimer::timeout, this, &FileSync::rewrite_needed);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        _watch();
        _settle.start();
    });
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        _look_for_copies = true;
        _watch();
        _settle.start();
    });
    _writer = std::make_unique<DataWriter>(
        [this] { QMetaObject::invokeMethod(this, &FileSync::_writes_ended, Qt::QueuedConnection); });
}

FileSync::~FileSync()
{
    // The history's digest is of the file as our last write left it.
    wait_for_writes();
    save_history();
    _writer.reset();
}

LoadedData FileSync::load()
{
    _history.load();
    // One read gives the maps, under the loader's rules, and the bytes to tell our own last write by.
    DiskVersion disk = read_disk_version(_path, true);
    // Without a digest of our last write (a first run) nothing counts as had by another machine: that only ever
    // keeps a note.
    const bool foreign = _history.last_write() != 0 && digest(disk.bytes) != _history.last_write();
    LoadedData loaded = std::move(disk.maps);
    _stamp = stamp_of(_path);
    _base = loaded;
    _base_current = true;
    _base_ours = !foreign;
    _written = {};
    const unsigned char flags = foreign ? NoteHistory::confirmed : NoteHistory::written;
    for (const auto &[map, place] : {std::pair{&loaded.notes, Place::notes}, std::pair{&loaded.trash, Place::trash}}) {
        for (auto it = map->begin(); it != map->end(); ++it)
            _history.add(it.key(), version_of(it.value(), place), flags, made_at(it.value()));
    }
    _history.forget_old();
    _history_soon.start();
    _watch();
    // Conflict copies left while the program was not running.
    _look_for_copies = true;
    _settle.start();
    return loaded;
}

void FileSync::save_history(NoteHistory::Wait wait)
{
    _history_soon.stop();
    // The digest of our own last write, so that after a restart its bytes are not taken for another machine's.
    if (_base_ours && _pending.empty() && stamp_of(_path) == _stamp) {
        QFile file(resolved_data_path(_path));
        if (file.open(QIODevice::ReadOnly))
            _history.set_last_write(digest(file.readAll().toStdString()));
    }
    _history.save(wait);
}

void FileSync::_about_to_write(RecordMap &map, Place place, std::vector<Learnt> &out)
{
    const ChangedRecords &changes = map.changes();
    if (changes.everything()) {
        for (const auto &[id, record] : map.items())
            out.push_back({id, version_of(record, place), made_at(record)});
        return;
    }
    // Only what changed: a keystroke fingerprints its own note.
    for (const std::string &id : changes.ids()) {
        const auto it = map.find(id);
        if (it != map.end())
            out.push_back({id, version_of(*it, place), made_at(*it)});
    }
}

const LoadedData &FileSync::_base_maps() const
{
    if (!_base_current) {
        _base.notes = as_map(_written.notes);
        _base.trash = as_map(_written.trash);
        _base_current = true;
    }
    return _base;
}

void FileSync::_watch()
{
    // The watch follows the inode, so a file replaced by a rename is watched again under its name; the
    // directory shows a file that appears where there was none.
    const QString target = resolved_data_path(_path);
    const QString dir = QFileInfo(target).absolutePath();
    if (!_watcher.directories().contains(dir) && QFileInfo::exists(dir))
        _watcher.addPath(dir);
    if (!_watcher.files().contains(target) && QFileInfo::exists(target))
        _watcher.addPath(target);
}

void FileSync::_check()
{
    _take_done();
    // Our own rename may be seen before its write has reported back: look once the writes have ended.
    if (!_pending.empty()) {
        _check_after_writes = true;
        return;
    }
    // Our own writes leave the stamp we took after them.
    // The folder is looked at here, after its events settle, never on the way to a write.
    if (_look_for_copies) {
        _look_for_copies = false;
        _copies_found = !conflict_copies_of(resolved_data_path(_path)).isEmpty();
    }
    if (_copies_found || stamp_of(_path) != _stamp)
        emit changed_on_disk();
}

std::optional<MergeResult> FileSync::merge_from_disk(RecordMap &notes, RecordMap &trash, bool before_write)
{
    return _merge(notes, trash, before_write, file_io::final_target(QFile::encodeName(_path).toStdString()));
}

std::optional<MergeResult> FileSync::_merge(RecordMap &notes, RecordMap &trash, bool before_write, const std::string &target)
{
    _take_done();
    if (!_pending.empty()) {
        if (!before_write)
            _check_after_writes = true;
        return std::nullopt;
    }
    std::optional<MergeResult> total;
    if (file_io::stamp_of_target(target) != _stamp) {
        DiskVersion disk = read_disk_version(_path, false);
        if (disk.status == DiskVersion::Status::ok) {
            _unusable.reset();
            // Our own last write put back (or only touched) tells nothing of another machine.
            const bool foreign = !(_base_ours && disk_has_same_records(disk.maps.notes, disk.maps.trash));
            MergeResult merged = merge_with_history(LoadedData{notes.json(), trash.json()}, disk.maps, _history,
                                                    MergeSource::data_file, foreign);
            if (merged.conflict)
                keep_copy_beside(_path, disk.bytes, "conflict");
            notes = std::move(merged.maps.notes);
            trash = std::move(merged.maps.trash);
            _base = std::move(disk.maps);
            _base_current = true;
            _base_ours = !foreign;
            _written = {};
            _stamp = disk.stamp;
            total = std::move(merged);
            _history_soon.start();
        } else if (before_write) {
            if (disk.status == DiskVersion::Status::unusable && !_settled(disk.stamp)) {
                // Set aside now, the file would take with it the rest of another program's write under way, and
                // ours would replace what that program is writing: the write waits while `_unusable` is held.
                return total;
            }
            if (disk.status == DiskVersion::Status::unusable)
                set_aside_if_unchanged(_path, disk.stamp);
            _unusable.reset();
            // A file that is gone or cannot be used is not taken as the other program removing every note: the
            // next write puts ours back.
            _stamp = stamp_of(_path);
        }
    } else {
        // Back as we last knew it: nothing to wait for.
        _unusable.reset();
    }
    if (_copies_found)
        add(total, _merge_copies(notes, trash, target));
    return total;
}

bool FileSync::_settled(const FileStamp &stamp)
{
    const auto now = std::chrono::steady_clock::now();
    if (!_unusable)
        _unusable = Unusable{stamp, now, now};
    else if (_unusable->stamp != stamp)
        _unusable = Unusable{stamp, now, _unusable->first};
    return now - _unusable->since >= UNUSABLE_SETTLED || now - _unusable->first >= UNUSABLE_AT_MOST;
}

std::optional<MergeResult> FileSync::_merge_copies(RecordMap &notes, RecordMap &trash, const std::string &target)
{
    _copies_found = false;
    std::optional<MergeResult> total;
    // A copy is looked at again at every merge while it stays: what went wrong with it is said once.
    const auto report_once = [this](const char *what, const QString &copy) {
        if (_copies_reported.contains(copy))
            return;
        _copies_reported.insert(copy);
        std::printf("%s: %s\n", what, QFile::encodeName(copy).constData());
        std::fflush(stdout);
    };
    for (const QString &copy : conflict_copies_of(QFile::decodeName(target.c_str()))) {
        QFile file(copy);
        LoadedData maps;
        if (!file.open(QIODevice::ReadOnly) || parse_data(file.readAll().toStdString(), maps) == LoadVerdict::unusable) {
            // Left where it is for the user.
            report_once("충돌 파일을 읽을 수 없습니다", copy);
            continue;
        }
        // Who wrote a sync engine's copy is not known: its versions prove nothing of another machine.
        MergeResult merged = merge_with_history(LoadedData{notes.json(), trash.json()}, maps, _history,
                                                MergeSource::conflict_file, false);
        notes = std::move(merged.maps.notes);
        trash = std::move(merged.maps.trash);
        merged.merged_copy = true;
        if (!move_to_merged(copy))
            report_once("충돌 파일을 옮길 수 없습니다", copy);
        add(total, std::move(merged));
        _history_soon.start();
    }
    return total;
}

std::uint64_t FileSync::_submit(RecordMap &notes, RecordMap &trash, const std::string &target, bool checked)
{
    DataWriter::Job job;
    job.target = target;
    job.checked = checked;
    // With no write under way, the file must still be the one just looked at; after one, the one it left.
    if (_pending.empty()) {
        job.expected = _stamp;
        _refused = false;
    }
    if (!checked)
        _refused = false;
    std::vector<Learnt> versions;
    _about_to_write(notes, Place::notes, versions);
    _about_to_write(trash, Place::trash, versions);
    _serialiser.write(job.text, notes, trash);
    DataSnapshot records = job.text.records();
    job.backup = backup_due();
    const std::uint64_t ticket = _writer->submit(std::move(job));
    _pending.push_back({ticket, std::move(records), std::move(versions)});
    return ticket;
}

std::optional<MergeResult> FileSync::write(RecordMap &notes, RecordMap &trash, Wait wait)
{
    std::optional<MergeResult> merged;
    const std::string target = file_io::final_target(QFile::encodeName(_path).toStdString());
    for (int refusals = 0;;) {
        // While writes are under way the writer thread looks just before each rename instead.
        std::optional<MergeResult> more = _merge(notes, trash, true, target);
        const bool looked = more.has_value();
        add(merged, std::move(more));
        if (_unusable) {
            // The file's writer is given the time to end; then it is looked at again.
            if (wait == Wait::no) {
                _retry.start();
                return merged;
            }
            std::this_thread::sleep_for(SETTLE);
            continue;
        }
        // What another copy left holds everything: a write would only echo it.
        if (looked && _pending.empty() && disk_has_same_records(notes.json(), trash.json()))
            return merged;
        const std::uint64_t ticket = _submit(notes, trash, target, refusals < CHECKED_TRIES);
        if (wait == Wait::no)
            return merged;
        _writer->wait(ticket);
        if (_take_done(ticket) != Ended::refused)
            return merged;
        ++refusals;
    }
}

bool FileSync::wait_for_writes()
{
    while (!_pending.empty()) {
        _writer->wait(_pending.back().ticket);
        _take_done();
    }
    return _refused;
}

std::optional<FileSync::Ended> FileSync::_take_done(std::uint64_t ticket)
{
    std::optional<Ended> result;
    for (DataWriter::Done &done : _writer->take_done()) {
        std::optional<DataSnapshot> records;
        std::vector<Learnt> versions;
        while (!_pending.empty() && _pending.front().ticket <= done.ticket) {
            if (_pending.front().ticket == done.ticket)
                records = std::move(_pending.front().records);
            // A write skipped for a later one is written by it.
            for (Learnt &learnt : _pending.front().versions)
                versions.push_back(std::move(learnt));
            _pending.pop_front();
        }
        Ended ended = Ended::failed;
        switch (done.outcome) {
        case DataWriter::Outcome::written:
            ended = Ended::written;
            for (const Learnt &learnt : versions)
                _history.add(learnt.id, learnt.version,
                             NoteHistory::written
                                 | (_history.had_content(learnt.id, learnt.version.content) ? 0 : NoteHistory::made_here),
                             learnt.made);
            if (!versions.empty())
                _history_soon.start();
            if (records) {
                _base_ours = true;
                _written = std::move(*records);
                _base = LoadedData();
                _base_current = false;
            }
            _stamp = done.stamp;
            break;
        case DataWriter::Outcome::failed:
            break;
        case DataWriter::Outcome::refused:
            ended = Ended::refused;
            _refused = true;
            break;
        }
        if (ticket != 0 && done.ticket >= ticket && !result)
            result = ended;
    }
    return result;
}

void FileSync::_writes_ended()
{
    _take_done();
    if (!_pending.empty())
        return;
    if (_refused) {
        emit rewrite_needed();
        return;
    }
    if (_check_after_writes) {
        _check_after_writes = false;
        _check();
    }
}

bool FileSync::disk_has_same_records(const Json &notes, const Json &trash) const
{
    const LoadedData &base = _base_maps();
    return same_records(base.notes, notes) && same_records(base.trash, trash);
}

bool FileSync::disk_holds(const Json &notes, const Json &trash) const
{
    if (_base_current)
        return identical(_base.notes, notes) && identical(_base.trash, trash);
    return holds(_written.notes, notes) && holds(_written.trash, trash);
}

} // namespace store
