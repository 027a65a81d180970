#pragma once

#include "store/file_sync.h"
#include "store/record_map.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

namespace store {

// Every note and every note in the trash for the whole run: the two maps, the data file they are written to (by
// the writer thread of its FileSync), the merges with what other programs leave there and the daily copies. Every
// change goes through its operations, which report it once by signal; the windows only read the maps and follow
// the signals.
class NoteStore : public QObject {
    Q_OBJECT

public:
    // How long a change waits for its write, so that a burst of typing is written once.
    static constexpr int SAVE_DELAY_MS = 400;

    explicit NoteStore(QObject *parent = nullptr);
    ~NoteStore() override;

    // Reads the data file (as load_data does) and takes it as the base of later merges.
    void load();

    const RecordMap &notes() const { return _notes; }
    const RecordMap &trash() const { return _trash; }
    // The maps themselves, for an owner that reports what it changes through reset() or write().
    RecordMap &notes_map() { return _notes; }
    RecordMap &trash_map() { return _trash; }

    enum class Write { soon, now };
    // Replaces the note `id`'s record, or adds it last; written after the save delay or at once.
    void replace(const std::string &id, Json record, Write write = Write::soon);
    // Moves the note `id` to the trash, stamped with the time, and writes at once. A note not (or no longer) in the
    // map goes there as `fallback` when there is one. False when nothing moved.
    bool move_to_trash(const std::string &id, const std::optional<Json> &fallback = std::nullopt);
    // Puts the trashed note `id` back as the last note. False when it is not in the trash (any more).
    bool restore(const std::string &id);
    // Removes these notes from the trash for good.
    void purge(const std::vector<std::string> &ids);
    // Removes everything in the trash, also what came in after a window last drew it.
    void empty_trash();
    using Records = std::vector<std::pair<std::string, Json>>;
    // Puts these records into the notes and the trash (replacing those of the same id) and writes at once.
    void add_records(const Records &notes, const Records &trash);
    // Takes in a change another program made to the data file while nothing was to be written.
    void take_disk_changes();
    // The note `id` took another machine's record while its window holds typing not yet taken in, which will be
    // written over it as the later change: that record is kept as a note of its own next to it first, as both
    // machines make it for a conflict.
    void keep_aside(const std::string &id);

    // Every write merges what another program changed in the file since, first. write_now returns once the file
    // holds the maps (inside a Batch: once they are handed over); write_in_background at once.
    void write_now();
    void write_in_background();
    // A write after the save delay, unless one is waiting already.
    void write_soon();
    // A change waits for the delay before its write is handed over.
    bool write_pending() const { return _soon.isActive(); }
    // The test seam of the delay, as set_clock is the clock's.
    void set_save_delay(int ms) { _soon.setInterval(ms); }
    int save_delay() const { return _soon.interval(); }

    // From now on nothing from disk is taken and no write is asked for by the file's watch: the application ends.
    void close();
    bool closed() const { return _closed; }

    FileSync &file_sync() { return *_sync; }

    // Inside it, writes "at once" are handed over without waiting, and its end waits for the last of them: many
    // windows going away together wait for the disk once.
    class Batch {
    public:
        explicit Batch(NoteStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        NoteStore &store;
    };

signals:
    // The note record `id` was replaced, added or removed; its place among the others may have changed.
    void record_changed(const QString &id);
    // The maps changed in ways no single record tells (a load, a merge, an edit by hand).
    void maps_reset();
    // What the trash holds changed.
    void trash_changed();
    // These notes now hold what another program wrote (`arrived`: those of them that are new among the live notes);
    // reported after maps_reset, from the event loop when the merge came with a write (which runs inside the
    // handlers of the very windows that show them).
    void taken_from_disk(const QStringList &ids, const QStringList &arrived);
    // Something the user is told once, for a while: a merge kept both versions of a note, or merged a sync
    // engine's conflict copy.
    void merge_notice(const QString &text);

private:
    void _write(FileSync::Wait wait);
    void _report_merge(MergeResult &&merged, bool from_write);

    RecordMap _notes;
    RecordMap _trash;
    FileSync *_sync = nullptr;
    QTimer _soon;
    int _batch = 0;
    bool _closed = false;
};

} // namespace store
