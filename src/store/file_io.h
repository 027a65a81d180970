#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// File steps shared by the data file and its backups.
namespace store {
struct FileStamp;
}

namespace store::file_io {

// The directory part of a path: "." for a bare name.
std::string directory_of(const std::string &path);

// A text to write, as the pieces it lies in: the data file is made of its records' kept texts, which are written
// from where they are instead of being copied into one string first.
using Pieces = std::vector<std::string_view>;

// Writes `bytes` to a fresh file of mode 0600 in `dir`, flushed to disk. `temp` names it, also after a failure
// (then it is gone again and `error` says why). `stamp`, when given, receives the finished file's stamp.
bool write_temporary(const std::string &dir, const Pieces &bytes, std::string &temp, int &error,
                     FileStamp *stamp = nullptr);

enum class Replaced { written, failed, refused };
// The data file's write: a temporary file beside `target` (a resolved path), flushed, renamed over it, and the
// directory flushed. With `expected`, a target whose stamp is no longer that one is left alone (refused). A failure
// prints "저장 실패: {e}" on standard output. `stamp` receives the new file's stamp.
Replaced replace_file(const std::string &target, const Pieces &bytes, const FileStamp *expected,
                      FileStamp *stamp);
// The final target of a chain of symbolic links at `path` (see resolved_data_path).
std::string final_target(const std::string &path);
// What save_data_calls() counts: a write handed over, and `n` of them ended.
void count_handed_over();
void count_writes(unsigned long long n);
// The stamp of exactly this path (no links followed beyond what stat follows).
FileStamp stamp_of_target(const std::string &target);
// The stamp that `st` describes.
FileStamp stamp_from(const struct stat &st);

// fsync, through which every flush of the store goes.
int sync(int fd);
// Flushes a directory's entries (a rename in it) to disk; failures are ignored.
void sync_directory(const std::string &dir);

// Test seam for a slow or stalled disk: `hook` runs before every flush, on the thread that flushes; an empty one
// removes it. set_sync_delay_ms makes every flush sleep that long first (0: not at all); the environment variable
// TOLVIK_TEST_SYNC_DELAY_MS sets such a delay from the start.
void set_sync_hook(std::function<void()> hook);
void set_sync_delay_ms(int ms);

} // namespace store::file_io
