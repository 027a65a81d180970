#pragma once

#include "store/note_record.h"

#include <QString>
#include <cstdint>
#include <utility>

namespace store {

// ".tolvik.json" in the home directory, fixed at first use.
QString data_file_path();
// Test seam: point the store at another file.
void set_data_file_path(const QString &path);

struct LoadedData {
    Json notes = Json::object();
    Json trash = Json::object();
};

// Never fails: whatever cannot be used gives empty maps. A file that cannot be read or parsed, or whose
// content cannot be fully used, is first set aside under a new name so that the next write cannot lose it.
LoadedData load_data();
LoadedData load_data_from(const QString &path);

enum class LoadVerdict {
    exact,    // every record is used as it was read
    changed,  // usable, but something of it will not survive as it was (see tidy_records)
    unusable, // not a data file at all: empty maps
};
// The file's bytes as load_data reads them, without touching any file.
LoadVerdict parse_data(const std::string &bytes, LoadedData &result);

// The final target of a data file that is a symbolic link (it need not exist); otherwise the path itself.
QString resolved_data_path(const QString &path);

// What tells one version of the data file from another without reading it.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const FileStamp &) const = default;
};
// The stamp of the file a write to `path` would replace (its final link target).
FileStamp stamp_of(const QString &path);

struct DiskVersion {
    enum class Status { missing, unusable, ok } status = Status::missing;
    LoadedData maps;
    std::string bytes;
    FileStamp stamp; // of the bytes read
};
// Reads the data file as another program left it, under the loader's rules; an unusable file is set aside as
// load_data does only when `set_aside_unusable`.
DiskVersion read_disk_version(const QString &path, bool set_aside_unusable);
// Moves the data file's final target to "<path>.unreadable-<time>", as load_data does with an unusable file, but
// only while it still has `stamp`: a file that changed meanwhile may be usable now.
void set_aside_if_unchanged(const QString &path, const FileStamp &stamp);
// Keeps `bytes` beside the data file as "<path>.<reason>-<time>", never replacing a file.
void keep_copy_beside(const QString &path, const std::string &bytes, const char *reason);

// Removes the temporary files that a write leaves behind when the program dies during it, beside the data file
// and beside its link target. Only safe while this process holds the one-copy lock. Returns how many went.
int remove_stale_temporaries(const QString &data_file);

// Writes both maps through an exclusive temporary file and an atomic rename. A failure prints
// "저장 실패: {e}" on standard output and is otherwise swallowed; the result only serves tests and benchmarks.
bool save_data(const Json &notes, const Json &trash);
bool save_data_to(const QString &path, const Json &notes, const Json &trash);

// The exact file text for the two maps.
std::string serialize_data(const Json &notes, const Json &trash);

// Number of writes made or attempted since start (including those a writer thread skipped because a later text
// superseded them). Waits for the writes already handed over to a writer thread to end, so that a test can count
// writes and then read the file.
std::uint64_t save_data_calls();

} // namespace store
