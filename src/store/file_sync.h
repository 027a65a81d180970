#pragma once

#include "store/data_file.h"
#include "store/json_writer.h"
#include "store/merge.h"
#include "store/note_history.h"

#include <QFileSystemWatcher>
#include <QSet>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace store {

class DataWriter;

// The data file as this process last read or wrote it: the base of every merge with what another program (a
// sync tool, an editor, a copy on another machine) left there since, the watch that notices such changes, and the
// writer thread that puts the maps on disk.
class FileSync : public QObject {
    Q_OBJECT

public:
    explicit FileSync(QObject *parent = nullptr);
    // Writes what was handed over first.
    ~FileSync() override;

    // Loads the data file as load_data does and takes it as the base.
    LoadedData load();
    // When the file is no longer the one last read or written, merges what is there into the maps and takes it
    // as the new base. `before_write`: an unusable file is set aside as at start-up; otherwise it is left alone
    // until it can be read (another program may still be writing it). While writes are under way the file is
    // theirs to check: nothing happens now, and the look is taken once they have ended.
    std::optional<MergeResult> merge_from_disk(RecordMap &notes, RecordMap &trash, bool before_write);

    enum class Wait { no, until_written };
    // Merges another program's change first (as merge_from_disk before a write), serialises both maps on this
    // thread and hands the text to the writer thread. With Wait::until_written it returns once the file holds
    // them, or the write failed and said so; a change another program makes meanwhile is merged and the maps
    // written again. Without, it returns at once, and a write that finds another program's change in its way
    // leaves that file alone and signals rewrite_needed.
    // Only the records the maps reported changed since their last write are compared with what was written.
    std::optional<MergeResult> write(RecordMap &notes, RecordMap &trash, Wait wait);
    // Returns once every write handed over so far has ended. True when one of them left another program's file
    // alone, so that the maps still need writing.
    bool wait_for_writes();
    // Whether the file on disk holds exactly the base.
    bool disk_holds(const Json &notes, const Json &trash) const;
    // Whether the file on disk holds the same records, whatever their order or the order of their keys: nothing
    // needs writing.
    bool disk_has_same_records(const Json &notes, const Json &trash) const;

    // What this machine knows of each note's versions, kept outside the synced folder.
    NoteHistory &history() { return _history; }
    // Keeps the history on disk now (it is otherwise kept a little after each change, written in the background).
    void save_history(NoteHistory::Wait wait = NoteHistory::Wait::until_written);

signals:
    // Another program changed the file; the owner of the maps merges at once.
    void changed_on_disk();
    // A write left another program's new file alone; the owner writes again, which merges first.
    void rewrite_needed();

private:
    enum class Ended { written, failed, refused };
    std::optional<MergeResult> _merge(RecordMap &notes, RecordMap &trash, bool before_write, const std::string &target);
    std::optional<Ended> _take_done(std::uint64_t ticket = 0);
    void _writes_ended();
    void _watch();
    void _check();
    std::uint64_t _submit(RecordMap &notes, RecordMap &trash, const std::string &target, bool checked);
    const LoadedData &_base_maps() const;
    std::optional<MergeResult> _merge_copies(RecordMap &notes, RecordMap &trash, const std::string &target);
    // Whether an unusable file found on the way to a write is as its writer means to leave it: unchanged for a
    // while, or changing for too long.
    bool _settled(const FileStamp &stamp);
    struct Learnt {
        std::string id;
        Version version;
        std::string made;
    };
    // The versions a write is about to put on disk: only what changed since the last one.
    void _about_to_write(RecordMap &map, Place place, std::vector<Learnt> &out);

    QString _path;
    // The base: maps read from the file, or the records of our last write (shared with the writer's cache).
    mutable LoadedData _base;
    mutable bool _base_current = true;
    // The base is our own write (not another machine's file).
    bool _base_ours = true;
    NoteHistory _history;
    QTimer _history_soon;
    // Sync engines' conflict copies may have appeared beside the file (a look is due), and were found there (a
    // merge is due).
    bool _look_for_copies = true;
    bool _copies_found = false;
    QSet<QString> _copies_reported;
    DataSnapshot _written;
    FileStamp _stamp;
    // Writes handed over and not yet ended, oldest first.
    struct Pending {
        std::uint64_t ticket;
        DataSnapshot records;
        // Learnt by the history once the file holds them.
        std::vector<Learnt> versions;
    };
    std::deque<Pending> _pending;
    // The texts of our last write, kept for the next one.
    DataSerialiser _serialiser;
    bool _refused = false;
    bool _check_after_writes = false;
    // An unusable file on the way to a write, not yet taken as its writer left it: as it was last seen, since when
    // it has been so, and since when the file has been unusable at all. While it is held, writes wait.
    struct Unusable {
        FileStamp stamp;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point first;
    };
    std::optional<Unusable> _unusable;
    QFileSystemWatcher _watcher;
    QTimer _settle;
    // A write that waits for another program's write to end.
    QTimer _retry;
    std::unique_ptr<DataWriter> _writer;
};

} // namespace store
