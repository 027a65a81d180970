/*
 * Puts a text on disk so that the target path holds either its old content or the complete new
 * one. replace_file drives the steps: write_temporary fills and flushes a file in the target's
 * directory, the target's stamp is compared if one is expected, then a rename and a directory
 * flush finish the write. It takes an already resolved path, which final_target supplies. Two
 * process-wide objects, each behind its own mutex, are shared between threads: the hook run before
 * flushes, and the write counters on which save_data_calls waits.
 */
#include "store/file_io.h"

#include "store/data_file.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace store {

using file_io::Pieces;

namespace {

// Writes handed over (to this thread's save_data or to a writer thread) and writes ended.
struct WriteCount {
    std::mutex lock;
    std::condition_variable ended;
    std::uint64_t handed_over = 0;
    std::uint64_t done = 0;
};

WriteCount &write_count()
{
    static WriteCount count;
    return count;
}

std::function<void()> delay_hook(int ms)
{
    // Zero or a negative number gives an empty function, which sync skips; an unset environment
    // variable reads as 0 and so ends here too.
    if (ms <= 0)
        return {};
    return [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

struct SyncHook {
    std::mutex lock;
    std::function<void()> hook = delay_hook(qEnvironmentVariableIntValue("TOLVIK_TEST_SYNC_DELAY_MS"));
};

SyncHook &sync_hook()
{
    static SyncHook hook;
    return hook;
}

// Python's repr of a path, as the error line has always shown it.
std::string quoted(const std::string &path)
{
    const bool has_single = path.find('\'') != std::string::npos;
    const bool has_double = path.find('"') != std::string::npos;
    // A path such as it's is shown as "it's"; one holding both kinds of quote stays in single
    // quotes, with the inner single ones escaped.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (const char c : path) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c == quote)
                out += '\\';
            out += c;
        }
    }
    out += quote;
    return out;
}

void report_failure(int error, const std::string &path, const std::string &second_path = {})
{
    std::string line = "저장 실패: [Errno " + std::to_string(error) + "] " + std::strerror(error) + ": " + quoted(path);
    if (!second_path.empty())
        line += " -> " + quoted(second_path);
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

bool write_all(int fd, const Pieces &pieces)
{
    // A list of our own, because the loop below moves the entries forward. Empty pieces are left
    // out: a list of nothing else would make writev return 0 for ever.
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        if (!piece.empty())
            left.push_back({const_cast<char *>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < left.size()) {
        // writev rejects more than IOV_MAX entries in one call, so a long list goes out in
        // several.
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, left.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write ends inside some piece: the rest of it goes first next time.
        while (n > 0) {
            // With pieces of 5 and 7 bytes and n = 8, the first is used up and the second keeps
            // its last 4 bytes for the next call.
            iovec &piece = left[first];
            const std::size_t taken = std::min<std::size_t>(std::size_t(n), piece.iov_len);
            piece.iov_base = static_cast<char *>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            n -= static_cast<ssize_t>(taken);
            if (piece.iov_len == 0)
                ++first;
        }
    }
    return true;
}

// Where a write really goes: the final target of a chain of symbolic links, which need not exist yet. A link
// that loops gives the path itself.
std::string follow_links(const std::string &path)
{
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // A name that does not exist ends the chain as well, so a dangling link gives the file it
        // points to.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        // readlink cuts a long target short without an error, so a full buffer counts as a
        // failure.
        if (n <= 0 || std::size_t(n) >= sizeof buffer)
            return path;
        std::string next(buffer, std::size_t(n));
        // A relative target counts from the link's own directory: /a/b pointing to c/d leads to
        // /a/c/d.
        if (next.front() != '/')
            next = file_io::directory_of(current) + '/' + next;
        current = std::move(next);
    }
    return path;
}

} // namespace

namespace file_io {

FileStamp stamp_from(const struct stat &st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<unsigned long long>(st.st_size);
    stamp.mtime_sec = st.st_mtim.tv_sec;
    stamp.mtime_nsec = st.st_mtim.tv_nsec;
    return stamp;
}

int sync(int fd)
{
    std::function<void()> hook;
    {
        const std::lock_guard guard(sync_hook().lock);
        // Copied under the lock but run outside it, so a hook that sleeps or blocks holds up
        // neither set_sync_hook nor another thread's flush.
        hook = sync_hook().hook;
    }
    if (hook)
        hook();
    return ::fsync(fd);
}

void set_sync_hook(std::function<void()> hook)
{
    const std::lock_guard guard(sync_hook().lock);
    sync_hook().hook = std::move(hook);
}

void set_sync_delay_ms(int ms)
{
    set_sync_hook(delay_hook(ms));
}

void sync_directory(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Goes through the hook too, so a successful replace_file runs it twice.
    sync(fd);
    ::close(fd);
}

FileStamp stamp_of_target(const std::string &target)
{
    struct stat st {};
    // A missing file gives the default stamp, which equals an expected stamp that also says "no
    // file".
    if (::stat(target.c_str(), &st) != 0)
        return {};
    return stamp_from(st);
}

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool write_temporary(const std::string &dir, const Pieces &bytes, std::string &temp, int &error, FileStamp *stamp)
{
    // In the target's own directory, since a rename cannot cross file systems.
    temp = dir + "/.sticky_tmp_XXXXXX";
    // mkostemp creates the name exclusively with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = write_all(fd, bytes);
    error = ok ? 0 : errno;
    if (ok && sync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // Taken before the rename, which keeps device, inode, size and modification time: the stamp
    // still fits once the file bears the target's name.
    struct stat st {};
    if (ok && stamp && ::fstat(fd, &st) == 0)
        *stamp = stamp_from(st);
    // A failing close counts as a failed write, but does not hide an earlier error.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace file_io

std::string file_io::final_target(const std::string &path)
{
    return follow_links(path);
}

std::uint64_t save_data_calls()
{
    WriteCount &count = write_count();
    std::unique_lock lock(count.lock);
    // Fixed before waiting, so writes handed over meanwhile do not prolong the wait.
    const std::uint64_t handed_over = count.handed_over;
    count.ended.wait(lock, [&] { return count.done >= handed_over; });
    return count.done;
}

namespace file_io {

void count_handed_over()
{
    const std::lock_guard guard(write_count().lock);
    ++write_count().handed_over;
}

void count_writes(unsigned long long n)
{
    {
        const std::lock_guard guard(write_count().lock);
        // With tickets up to 4 ended and 7 just written, n is 3: the skipped 5 and 6 count as
        // well.
        write_count().done += n;
    }
    write_count().ended.notify_all();
}

Replaced replace_file(const std::string &target, const Pieces &bytes, const FileStamp *expected,
                      FileStamp *stamp)
{
    // A link stays a link: the new file takes the place of its final target, made beside that target.
    const std::string dir = directory_of(target);
    std::string temp;
    int error = 0;
    if (!write_temporary(dir, bytes, temp, error, stamp)) {
        report_failure(error, temp);
        return Replaced::failed;
    }
    // Another program may have written the file while ours was being flushed: theirs stays, to be merged.
    if (expected && stamp_of_target(target) != *expected) {
        ::unlink(temp.c_str());
        // Nothing is printed here, unlike on a failure.
        return Replaced::refused;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Saved first, as unlink may overwrite errno.
        error = errno;
        ::unlink(temp.c_str());
        report_failure(error, temp, target);
        return Replaced::failed;
    }
    // Until the directory is flushed, a power cut could undo the rename.
    sync_directory(dir);
    return Replaced::written;
}

} // namespace file_io

} // namespace store
