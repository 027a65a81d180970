#pragma once

#include "store/note_record.h"

#include <QDate>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace store {

// Where a record stands in the maps.
enum class Place : unsigned char { none, notes, trash };

// What tells one version of a note from another. `content` is what the user sees and keeps: the keys other than the
// times, a key the windows would fill in with its default counting as that default, and the place. `full` adds the
// times, so that a version made once on one machine is never mistaken for another one with the same text.
struct Version {
    std::uint64_t content = 0;
    std::uint64_t full = 0;
    friend bool operator==(const Version &, const Version &) = default;
};
Version version_of(const Json &record, Place place);
// The later of the record's "updated" and "deleted": when this version was made.
std::string made_at(const Json &record);

// A time for a new version made from `previous`: now, unless `previous` was made after now by a clock ahead of ours,
// then a second after it. A version made from another is always the later one, on every machine.
std::string stamp_after(const Json *previous);

// $XDG_STATE_HOME/tolvik, by default ~/.local/state/tolvik: what this machine knows of the notes' history, which
// must never travel with the data file to another machine.
QString state_dir();
// $XDG_DATA_HOME/tolvik/merged, by default ~/.local/share/tolvik/merged: sync engines' conflict files once merged.
QString merged_dir();
// Test seams; empty goes back to the default.
void set_state_dir(const QString &dir);
void set_merged_dir(const QString &dir);

// The versions of each note this machine has written or read, newest last, a bounded number per note. It is what
// makes a file from a machine that has not yet received our change old news instead of an edit back.
class NoteHistory {
public:
    // Versions kept per note; older ones are forgotten.
    static constexpr std::size_t KEPT = 32;
    // A note that this machine has not seen for this many days is forgotten.
    static constexpr int FORGET_AFTER_DAYS = 90;

    enum Flag : unsigned char {
        // This machine wrote it to the data file.
        written = 1,
        // Seen in a file that another machine wrote: the other side had this version.
        confirmed = 2,
        // Given up for a later version from elsewhere without proof that the other side had seen it.
        displaced = 4,
        // Its text first came into being here: written by this machine before any file held it. A text that
        // was only read here (from the file at a first start, or taken from another machine) is not.
        made_here = 8,
    };
    struct Entry {
        Version version;
        unsigned char flags = 0;
        // When it was made (see made_at).
        std::string made;
    };

    // The history kept for the data file `data_file` (its final target) in state_dir(); empty: kept in memory only.
    explicit NoteHistory(const QString &data_file = {});

    // Reads what an earlier run kept; a file that cannot be read is an empty history.
    void load();
    // Writes it atomically when it changed; failures are reported once on standard output and are otherwise harmless.
    // In the background the text is made here and written by a thread of its own, in the order asked: its flush to
    // disk can take as long as the disk wants, and the window that typed must not wait for it. Every save waits
    // for the background ones before it.
    enum class Wait { no, until_written };
    void save(Wait wait = Wait::until_written);
    bool dirty() const { return _dirty; }
    QString file() const { return _file; }

    // Adds the version as the note's newest, with these flags added to what it had; `made`: see made_at.
    void add(const std::string &id, const Version &version, unsigned char flags, const std::string &made = {});
    const Entry *find(const std::string &id, std::uint64_t full) const;
    // Whether this machine has had a version of the note with this content.
    bool had_content(const std::string &id, std::uint64_t content) const;
    // Whether a version of the note with this content was seen in another machine's file.
    bool content_confirmed(const std::string &id, std::uint64_t content) const;
    // Whether a version of the note with this content was made here (see made_here).
    bool content_made_here(const std::string &id, std::uint64_t content) const;
    // Whether a version of the note with this content was given up for one from elsewhere without proof.
    bool content_displaced(const std::string &id, std::uint64_t content) const;
    // The earliest time this machine knows a version of the note with this content was made, or `otherwise`: a
    // save that only stamped a new time is no new content.
    std::string content_since(const std::string &id, std::uint64_t content, const std::string &otherwise) const;
    bool knows(const std::string &id) const { return _notes.count(id) > 0; }
    // Forgets the notes not seen for FORGET_AFTER_DAYS.
    void forget_old();

    // A digest of our last write to the data file, to tell our own bytes from another machine's after a restart.
    std::uint64_t last_write() const { return _last_write; }
    void set_last_write(std::uint64_t digest);

private:
    // Whether a version of the note with this content has one of these flags (any version, for none).
    bool _content_with(const std::string &id, std::uint64_t content, unsigned char flags) const;

    struct Note {
        std::vector<Entry> versions;
        QDate seen;
    };
    QString _file;
    std::unordered_map<std::string, Note> _notes;
    std::uint64_t _last_write = 0;
    bool _dirty = false;
    std::shared_ptr<std::atomic<bool>> _reported = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThreadPool> _writer;
};

// FNV-1a, for digests of bytes.
std::uint64_t digest(std::string_view bytes, std::uint64_t seed = 14695981039346656037ull);

} // namespace store
