#include "store/file_sync.h"

#include "store/backup.h"
#include "store/data_writer.h"
#include "store/file_io.h"

#include <QFile>
#include <QFileInfo>

namespace store {

namespace {

// A write that another program's change keeps finding in its way is, after this many tries, made without looking.
constexpr int CHECKED_TRIES = 3;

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
    total->from_theirs.insert(total->from_theirs.end(), more->from_theirs.begin(), more->from_theirs.end());
}

} // namespace

FileSync::FileSync(QObject *parent) : QObject(parent), _path(data_file_path()), _watcher(this), _settle(this)
{
    // A writer that rewrites the file in place produces a burst of events; one look after they settle.
    _settle.setSingleShot(true);
    _settle.setInterval(250);
    connect(&_settle, &QTimer::timeout, this, &FileSync::_check);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        _watch();
        _settle.start();
    });
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        _watch();
        _settle.start();
    });
    _writer = std::make_unique<DataWriter>(
        [this] { QMetaObject::invokeMethod(this, &FileSync::_writes_ended, Qt::QueuedConnection); });
}

FileSync::~FileSync()
{
    _writer.reset();
}

LoadedData FileSync::load()
{
    LoadedData loaded = load_data_from(_path);
    _stamp = stamp_of(_path);
    _base = loaded;
    _base_current = true;
    _written = {};
    _watch();
    return loaded;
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
    if (stamp_of(_path) != _stamp)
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
    if (file_io::stamp_of_target(target) == _stamp)
        return std::nullopt;
    DiskVersion disk = read_disk_version(_path, before_write);
    if (disk.status == DiskVersion::Status::ok) {
        MergeResult merged = merge3(_base_maps(), LoadedData{notes.json(), trash.json()}, disk.maps);
        if (merged.conflict)
            keep_copy_beside(_path, disk.bytes, "conflict");
        notes = std::move(merged.maps.notes);
        trash = std::move(merged.maps.trash);
        _base = std::move(disk.maps);
        _base_current = true;
        _written = {};
        _stamp = disk.stamp;
        return merged;
    }
    // A file that is gone or cannot be used is not taken as the other program removing every note: the next
    // write puts ours back.
    if (before_write)
        _stamp = stamp_of(_path);
    return std::nullopt;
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
    _serialiser.write(job.text, notes, trash);
    DataSnapshot records = job.text.records();
    job.backup = backup_due();
    const std::uint64_t ticket = _writer->submit(std::move(job));
    _pending.push_back({ticket, std::move(records)});
    return ticket;
}

std::optional<MergeResult> FileSync::write(RecordMap &notes, RecordMap &trash, Wait wait)
{
    std::optional<MergeResult> merged;
    const std::string target = file_io::final_target(QFile::encodeName(_path).toStdString());
    for (int attempt = 0;; ++attempt) {
        // While writes are under way the writer thread looks just before each rename instead.
        add(merged, _merge(notes, trash, true, target));
        const std::uint64_t ticket = _submit(notes, trash, target, attempt < CHECKED_TRIES);
        if (wait == Wait::no)
            return merged;
        _writer->wait(ticket);
        if (_take_done(ticket) != Ended::refused)
            return merged;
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
        while (!_pending.empty() && _pending.front().ticket <= done.ticket) {
            if (_pending.front().ticket == done.ticket)
                records = std::move(_pending.front().records);
            _pending.pop_front();
        }
        Ended ended = Ended::failed;
        switch (done.outcome) {
        case DataWriter::Outcome::written:
            ended = Ended::written;
            if (records) {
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

bool FileSync::disk_holds(const Json &notes, const Json &trash) const
{
    if (_base_current)
        return identical(_base.notes, notes) && identical(_base.trash, trash);
    return holds(_written.notes, notes) && holds(_written.trash, trash);
}

} // namespace store
