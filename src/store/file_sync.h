#pragma once

#include "store/data_file.h"
#include "store/merge.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <optional>

namespace store {

// The data file as this process last read or wrote it: the base of every merge with what another program (a
// sync tool, an editor, a copy on another machine) left there since, and the watch that notices such changes.
class FileSync : public QObject {
    Q_OBJECT

public:
    explicit FileSync(QObject *parent = nullptr);

    // Loads the data file as load_data does and takes it as the base.
    LoadedData load();
    // When the file is no longer the one last read or written, merges what is there into the maps and takes it
    // as the new base. `before_write`: an unusable file is set aside as at start-up; otherwise it is left alone
    // until it can be read (another program may still be writing it).
    std::optional<MergeResult> merge_from_disk(Json &notes, Json &trash, bool before_write);
    // After a successful write of exactly these maps.
    void written(const Json &notes, const Json &trash);
    // Whether the file on disk holds exactly the base.
    bool disk_holds(const Json &notes, const Json &trash) const;

signals:
    // Another program changed the file; the owner of the maps merges at once.
    void changed_on_disk();

private:
    void _watch();
    void _check();

    QString _path;
    LoadedData _base;
    FileStamp _stamp;
    QFileSystemWatcher _watcher;
    QTimer _settle;
};

} // namespace store
