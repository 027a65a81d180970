#include "store/file_sync.h"

#include <QFileInfo>

namespace store {

FileSync::FileSync(QObject *parent) : QObject(parent), _path(data_file_path())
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
}

LoadedData FileSync::load()
{
    LoadedData loaded = load_data_from(_path);
    _stamp = stamp_of(_path);
    _base = loaded;
    _watch();
    return loaded;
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
    // Our own writes leave the stamp we took after them.
    if (stamp_of(_path) != _stamp)
        emit changed_on_disk();
}

std::optional<MergeResult> FileSync::merge_from_disk(Json &notes, Json &trash, bool before_write)
{
    if (stamp_of(_path) == _stamp)
        return std::nullopt;
    DiskVersion disk = read_disk_version(_path, before_write);
    if (disk.status == DiskVersion::Status::ok) {
        MergeResult merged = merge3(_base, LoadedData{notes, trash}, disk.maps);
        if (merged.conflict)
            keep_copy_beside(_path, disk.bytes, "conflict");
        notes = std::move(merged.maps.notes);
        trash = std::move(merged.maps.trash);
        _base = std::move(disk.maps);
        _stamp = disk.stamp;
        return merged;
    }
    // A file that is gone or cannot be used is not taken as the other program removing every note: the next
    // write puts ours back.
    if (before_write)
        _stamp = stamp_of(_path);
    return std::nullopt;
}

void FileSync::written(const Json &notes, const Json &trash)
{
    _base.notes = notes;
    _base.trash = trash;
    _stamp = stamp_of(_path);
    _watch();
}

bool FileSync::disk_holds(const Json &notes, const Json &trash) const
{
    return _base.notes == notes && _base.trash == trash;
}

} // namespace store
