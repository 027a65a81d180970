/*
 * Reads the notes file into two maps of records, notes and trash, and writes them back by
 * replacing the file whole. Loading resolves symbolic links, reads the bytes and lets parse_data
 * judge them: an unusable file is moved aside, a changed one is copied aside and still used.
 * Saving builds the text, writes and flushes a temporary beside the final target, renames it over
 * the target and flushes the directory. Two counters under one lock track writes handed over and
 * ended, so that save_data_calls can wait for pending ones.
 */
#include "store/data_file.h"

#include "store/backup.h"
#include "store/file_io.h"
#include "store/json_writer.h"
#include "store/record_checks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace store {

using file_io::Pieces;

namespace {

QString &data_file_override()
{
    static QString path;
    return path;
}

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

// A delay of zero or less gives an empty function, which sync() tests for before calling.
std::function<void()> delay_hook(int ms)
{
    if (ms <= 0)
        return {};
    return [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

struct SyncHook {
    std::mutex lock;
    // An unset or non-numeric variable reads as 0, so normally there is no hook.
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
    // Single quotes unless the path holds a single quote and no double one: it's.json is shown as
    // "it's.json". With both kinds present the single quotes stay outside and those inside get a
    // backslash.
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

// Hands the pieces to writev in batches of at most IOV_MAX until all are written. On failure errno
// is left as writev set it, for the caller to read at once.
bool write_all(int fd, const Pieces &pieces)
{
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        // Empty pieces are left out because the loop below moves on only when bytes were taken: a
        // batch of nothing but empty pieces would write 0 bytes and never advance. The const_cast
        // only suits the iovec type; writev does not change the data.
        if (!piece.empty())
            left.push_back({const_cast<char *>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, left.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write ends inside some piece: the rest of it goes first next time.
        while (n > 0) {
            // With pieces of 10 and 20 bytes and n = 15, the first round takes 10 and moves to the
            // second piece, the next takes 5 and leaves its last 15 bytes for the following
            // writev.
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

// Device and inode tell a file that was replaced by another, size and modification time one that
// was rewritten in place.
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

} // namespace

namespace file_io {

int sync(int fd)
{
    std::function<void()> hook;
    {
        const std::lock_guard guard(sync_hook().lock);
        // Copied under the lock but called after its release, so a hook that sleeps holds up
        // neither set_sync_hook nor syncs on other threads.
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

// A rename is sure to survive a crash only once its directory is flushed too. Errors are ignored:
// by now the new file is already in place.
void sync_directory(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    sync(fd);
    ::close(fd);
}

FileStamp stamp_of_target(const std::string &target)
{
    struct stat st {};
    // Any failure of stat, not just a missing file, gives the default stamp.
    if (::stat(target.c_str(), &st) != 0)
        return {};
    return stamp_from(st);
}

std::string directory_of(const std::string &path)
{
    // "a.json" gives ".", "/a.json" gives "/", and "/x/a.json" gives "/x".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Writes the bytes to a new file in `dir` and flushes them to disk. On success the caller owns the
// file named in `temp` and must rename or remove it; on failure it is already removed and `error`
// holds the errno of the first step that failed.
bool write_temporary(const std::string &dir, const Pieces &bytes, std::string &temp, int &error, FileStamp *stamp)
{
    temp = dir + "/.sticky_tmp_XXXXXX";
    // mkostemp creates the name exclusively with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = write_all(fd, bytes);
    // errno has to be taken here, before the calls below can overwrite it.
    error = ok ? 0 : errno;
    if (ok && sync(fd) != 0) {
        ok = false;
        error = errno;
    }
    struct stat st {};
    // Taken after the last write, so size and time are final; a rename keeps inode and
    // modification time, so the stamp still fits once the file has its real name. If fstat fails,
    // *stamp stays as it was.
    if (ok && stamp && ::fstat(fd, &st) == 0)
        *stamp = stamp_from(st);
    // The descriptor is closed in every case, but a close error counts only if nothing failed
    // earlier, so that the first cause is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace file_io

using file_io::directory_of;
using file_io::sync_directory;
using file_io::write_temporary;

namespace {

QString set_aside_name(const QString &path, const char *reason, int attempt)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.%2-%3").arg(path, QLatin1String(reason), stamp);
    // The first try has no number; the second ends in "-1", the third in "-2", which separates
    // files set aside within the same second.
    if (attempt > 0)
        target += QStringLiteral("-%1").arg(attempt);
    return target;
}

// Moves the file to "<path>.<reason>-<time>" without replacing anything already there.
void set_aside(const QString &path, const char *reason)
{
    const QByteArray from = QFile::encodeName(path);
    // A name already taken leads to the next number. After 100 taken names the file stays where it
    // is, and no error is reported.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = set_aside_name(path, reason, attempt);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return;
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // File systems without no-replace renames: check first instead.
            if (QFileInfo::exists(target))
                continue;
            ::rename(from.constData(), to.constData());
        }
        // Reached after the plain rename, whatever its result, and for other errors such as a
        // missing file or a read-only directory, where another name would not help.
        return;
    }
}

// Keeps the bytes as "<path>.<reason>-<time>" while the file itself stays in use: the copy appears whole or not
// at all, and never replaces anything.
void keep_copy(const QString &path, const std::string &bytes, const char *reason)
{
    int error = 0;
    std::string temp;
    // The copy is completed under a temporary name first; without that there is nothing to link,
    // so a failure here ends quietly.
    if (!write_temporary(directory_of(QFile::encodeName(path).toStdString()), {bytes}, temp, error))
        return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray to = QFile::encodeName(set_aside_name(path, reason, attempt));
        // link gives the finished temporary a second name and fails with EEXIST instead of
        // replacing a file. The unlink after the loop then drops only the temporary name.
        if (::link(temp.c_str(), to.constData()) == 0)
            break;
        if (errno == EEXIST)
            continue;
        // File systems without hard links.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return;
        // A name taken between the link and the rename is worth another number; any other error
        // gives up and removes the temporary.
        if (errno != EEXIST)
            break;
    }
    ::unlink(temp.c_str());
}

// Missing means a fresh start with nothing to rescue, while Unreadable means something is there
// that a later save would replace.
enum class ReadStatus { Missing, Unreadable, Ok };

ReadStatus read_file(const QString &path, std::string &bytes, FileStamp *stamp = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // ENOTDIR means a parent in the path is a plain file, so the data file cannot exist there
    // either.
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
    // Non-blocking so that a FIFO in the file's place cannot hang the start-up.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ReadStatus::Unreadable;
    struct stat fst {};
    // Checked on the open descriptor, so type, stamp and bytes all belong to the same file even if
    // the path was given to another one after the stat above.
    if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        ::close(fd);
        return ReadStatus::Unreadable;
    }
    // Taken before reading: if the file is rewritten in place meanwhile, the stamp describes the
    // older state and a later comparison can notice.
    if (stamp)
        *stamp = stamp_from(fst);
    bytes.clear();
    // The size is only a hint for the allocation; the loop reads to the end of the file, even if
    // it has grown since.
    bytes.reserve(static_cast<std::size_t>(fst.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return ReadStatus::Unreadable;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadStatus::Ok;
}

// Keeps only object records; reports whether anything had to be dropped.
bool take_records(Json &&source, Json &target)
{
    // With anything but an object, such as a list, `target` is left untouched and the loss is
    // reported.
    if (!source.is_object())
        return false;
    bool complete = true;
    for (auto &[id, record] : source.items()) {
        // From {"a": {}, "b": 3} only "a" is taken, and the result is false.
        if (record.is_object())
            target[id] = std::move(record);
        else
            complete = false;
    }
    return complete;
}

// The library's own tree builder, counting the keys it reads and refusing to nest without bound: the library
// copies a finished value recursively whenever a later sibling key makes its object grow, so a deep enough value
// would overflow the stack during parsing alone. Below PARSE_DEPTH a value is replaced by a binary marker, which
// JSON text cannot produce, and tidy_records cuts the member holding it.
class GuardedParser : public nlohmann::detail::json_sax_dom_parser<Json> {
    using base = nlohmann::detail::json_sax_dom_parser<Json>;
    // Top level, map, record, member: a member value is cut by tidy_records before it gets this deep.
    static constexpr std::size_t PARSE_DEPTH = MAX_VALUE_DEPTH + 4;

public:
    // The false turns off exceptions in the base, so malformed text makes sax_parse return false
    // instead of throwing.
    explicit GuardedParser(Json &root) : base(root, false) {}
    // Every key that goes into the tree, repeated ones included.
    std::size_t keys = 0;

    bool start_object(std::size_t length) { return open(true, length); }
    bool start_array(std::size_t length) { return open(false, length); }
    bool end_object() { return close(true); }
    bool end_array() { return close(false); }
    bool key(string_t &name)
    {
        // Keys inside a skipped value never become members, so counting them would make the
        // comparison in parse_data fail for the wrong reason.
        if (skipping > 0)
            return true;
        ++keys;
        return base::key(name);
    }
    // Returning true tells the parser to carry on; within a skipped value nothing reaches the
    // tree.
    bool null() { return skipping > 0 || base::null(); }
    bool boolean(bool v) { return skipping > 0 || base::boolean(v); }
    bool number_integer(number_integer_t v) { return skipping > 0 || base::number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return skipping > 0 || base::number_unsigned(v); }
    bool number_float(number_float_t v, const string_t &text) { return skipping > 0 || base::number_float(v, text); }
    bool string(string_t &v) { return skipping > 0 || base::string(v); }

private:
    bool open(bool object, std::size_t length)
    {
        if (skipping > 0) {
            ++skipping;
            return true;
        }
        // PARSE_DEPTH containers are already open, so this one becomes the marker. It sets
        // skipping to 1, a list inside it raises that to 2, and the two closing brackets bring it
        // back to 0. depth is untouched throughout, because the marker was never opened in the
        // tree.
        if (depth == PARSE_DEPTH) {
            skipping = 1;
            binary_t marker;
            return base::binary(marker);
        }
        ++depth;
        return object ? base::start_object(length) : base::start_array(length);
    }
    bool close(bool object)
    {
        if (skipping > 0) {
            --skipping;
            return true;
        }
        --depth;
        return object ? base::end_object() : base::end_array();
    }

    // Containers now open in the tree being built.
    std::size_t depth = 0;
    // Open containers of the value being skipped, its outermost one included; 0 while the tree is
    // being built.
    std::size_t skipping = 0;
};

// Where a write really goes: the final target of a chain of symbolic links, which need not exist yet. A link
// that loops gives the path itself.
std::string follow_links(const std::string &path)
{
    std::string current = path;
    // The limit on hops is what ends a loop of links.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // A name that does not exist ends the chain as well, so a dangling link gives the file it
        // points to, ready to be created.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        // readlink cuts a long target without an error, so a result that fills the buffer may be
        // incomplete and is not used.
        if (n <= 0 || std::size_t(n) >= sizeof buffer)
            return path;
        std::string next(buffer, std::size_t(n));
        // A relative target counts from the directory of the link, not the working directory:
        // /a/n.json pointing to ../b.json becomes /a/../b.json.
        if (next.front() != '/')
            next = directory_of(current) + '/' + next;
        current = std::move(next);
    }
    return path;
}

} // namespace

std::string file_io::final_target(const std::string &path)
{
    return follow_links(path);
}

using file_io::final_target;

QString data_file_path()
{
    // The home path is worked out once, at the first call; the override is looked at every time,
    // and an empty one selects the home file.
    static const QString home_file = QDir::homePath() + QStringLiteral("/.tolvik.json");
    const QString &over = data_file_override();
    return over.isEmpty() ? home_file : over;
}

void set_data_file_path(const QString &path)
{
    data_file_override() = path;
}

QString resolved_data_path(const QString &path)
{
    return QFile::decodeName(QByteArray::fromStdString(final_target(QFile::encodeName(path).toStdString())));
}

// Fills `result` from the bytes without touching any file. Unusable text leaves it empty;
// otherwise it holds what could be kept, and `changed` says that saving it would not give back
// everything read.
LoadVerdict parse_data(const std::string &bytes, LoadedData &result)
{
    result = LoadedData();
    // The parser would skip a byte-order mark silently; the file format has none.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF
        && static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return LoadVerdict::unusable;
    // A repeated key keeps only its last value: counting the keys read against the members kept finds that.
    Json value;
    GuardedParser reader(value);
    // Text after the end of the JSON value fails here too, not only broken syntax.
    if (!Json::sax_parse(bytes, &reader) || value.is_discarded())
        return LoadVerdict::unusable;
    const std::size_t keys_read = reader.keys;
    // {"notes": {}, "notes": {}} has 2 keys read but 1 member kept, so it counts as changed. This
    // must come before the moves below, which empty the tree.
    bool complete = member_count(value) == keys_read;
    if (!value.is_object()) {
        // Valid JSON of another kind, such as [], is changed with empty maps rather than unusable.
        complete = false;
    } else if (value.contains("notes") || value.contains("trash")) {
        // &= evaluates its right side even when `complete` is already false, so the records are
        // taken in any case.
        if (value.contains("notes"))
            complete &= take_records(std::move(value["notes"]), result.notes);
        if (value.contains("trash"))
            complete &= take_records(std::move(value["trash"]), result.trash);
    } else {
        // With neither key present, the whole object is read as a map from id to note, and the
        // trash stays empty.
        complete &= take_records(std::move(value), result.notes);
    }
    complete &= tidy_records(result.notes, result.trash);
    return complete ? LoadVerdict::exact : LoadVerdict::changed;
}

LoadedData load_data()
{
    return load_data_from(data_file_path());
}

LoadedData load_data_from(const QString &given_path)
{
    // Resolved first, so that a file set aside or copied lands beside the real file and a symbolic
    // link stays in place.
    const QString path = resolved_data_path(given_path);
    LoadedData result;
    std::string bytes;
    switch (read_file(path, bytes)) {
    case ReadStatus::Missing:
        return result;
    case ReadStatus::Unreadable:
        set_aside(path, "unreadable");
        return result;
    case ReadStatus::Ok:
        break;
    }
    switch (parse_data(bytes, result)) {
    case LoadVerdict::unusable:
        // Moved away because the caller goes on with empty maps, and its next save would otherwise
        // replace the only copy of the old content.
        set_aside(path, "unreadable");
        break;
    case LoadVerdict::changed:
        // The notes are still in use, so the file stays until the next write replaces it.
        keep_copy(path, bytes, "invalid");
        break;
    case LoadVerdict::exact:
        break;
    }
    return result;
}

FileStamp stamp_of(const QString &path)
{
    return file_io::stamp_of_target(final_target(QFile::encodeName(path).toStdString()));
}

// Reads what is on disk now, together with its stamp and raw bytes. Changed content still counts
// as ok, after a copy of the original bytes is kept; a missing file returns with the initial
// status.
DiskVersion read_disk_version(const QString &given_path, bool set_aside_unusable)
{
    const QString path = resolved_data_path(given_path);
    DiskVersion version;
    switch (read_file(path, version.bytes, &version.stamp)) {
    case ReadStatus::Missing:
        return version;
    case ReadStatus::Unreadable:
        version.status = DiskVersion::Status::unusable;
        break;
    case ReadStatus::Ok:
        switch (parse_data(version.bytes, version.maps)) {
        case LoadVerdict::unusable:
            version.status = DiskVersion::Status::unusable;
            break;
        case LoadVerdict::changed:
            keep_copy(path, version.bytes, "invalid");
            version.status = DiskVersion::Status::ok;
            break;
        case LoadVerdict::exact:
            version.status = DiskVersion::Status::ok;
            break;
        }
    }
    if (version.status == DiskVersion::Status::unusable) {
        version.maps = LoadedData();
        // Moving the file is left to the caller's choice; without it an unusable file stays where
        // it is.
        if (set_aside_unusable)
            set_aside(path, "unreadable");
    }
    return version;
}

void keep_copy_beside(const QString &path, const std::string &bytes, const char *reason)
{
    keep_copy(resolved_data_path(path), bytes, reason);
}

int remove_stale_temporaries(const QString &data_file)
{
    const std::string link_dir = directory_of(QFile::encodeName(data_file).toStdString());
    const std::string target_dir = directory_of(final_target(QFile::encodeName(data_file).toStdString()));
    static const std::string prefix = ".sticky_tmp_";
    std::vector<std::string> dirs{link_dir};
    // Temporaries are made beside the final target, so a linked data file needs that directory
    // searched as well as the link's own.
    if (target_dir != link_dir)
        dirs.push_back(target_dir);
    int removed = 0;
    for (const std::string &dir : dirs) {
        DIR *listing = ::opendir(dir.c_str());
        if (!listing)
            continue;
        while (const dirent *entry = ::readdir(listing)) {
            // A temporary still being written has such a name too, so this must not run while a
            // save into these directories is under way.
            const std::string name = entry->d_name;
            // Exactly the names mkostemp makes from the pattern.
            if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            struct stat st {};
            // Links are not followed, and only regular files of this user qualify. Going through
            // the open directory keeps the check and the removal in the same directory even if its
            // path changes.
            if (::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
                || st.st_uid != ::geteuid())
                continue;
            if (::unlinkat(::dirfd(listing), name.c_str(), 0) == 0)
                ++removed;
        }
        ::closedir(listing);
    }
    return removed;
}

std::string serialize_data(const Json &notes, const Json &trash)
{
    DataText text;
    write_data_text(text, notes, trash);
    return text.joined();
}

std::uint64_t save_data_calls()
{
    WriteCount &count = write_count();
    std::unique_lock lock(count.lock);
    // Fixed before waiting, so writes handed over later do not prolong the wait. With 5 handed
    // over and 3 done it waits for two more; the number returned can be higher than 5 if others
    // ended meanwhile.
    const std::uint64_t handed_over = count.handed_over;
    count.ended.wait(lock, [&] { return count.done >= handed_over; });
    return count.done;
}

namespace file_io {

// Has to be counted before the matching count_writes, or save_data_calls could miss a write that
// is still pending.
void count_handed_over()
{
    const std::lock_guard guard(write_count().lock);
    ++write_count().handed_over;
}

void count_writes(unsigned long long n)
{
    {
        const std::lock_guard guard(write_count().lock);
        // Changed under the lock, so a waiter cannot check the old number and then sleep through
        // the notification.
        write_count().done += n;
    }
    write_count().ended.notify_all();
}

// Puts the bytes in place of `target`, which must already be free of links. A null `expected`
// replaces whatever is there; otherwise a differing stamp on disk refuses the write. `stamp` is
// filled before that check, so it describes the target only when the result is `written`.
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
        return Replaced::refused;
    }
    // Temporary and target share a directory, so the rename replaces the file in one step and a
    // reader finds either the old content or the new, never a part.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        report_failure(error, temp, target);
        return Replaced::failed;
    }
    // Only after the rename, since it is the new directory entry that has to reach the disk.
    sync_directory(dir);
    return Replaced::written;
}

} // namespace file_io

bool save_data(const Json &notes, const Json &trash)
{
    return save_data_to(data_file_path(), notes, trash);
}

bool save_data_to(const QString &path, const Json &notes, const Json &trash)
{
    const std::string target = final_target(QFile::encodeName(path).toStdString());
    DataText text;
    write_data_text(text, notes, trash);
    // No expected stamp is passed, so this save replaces the file even if another program has
    // changed it since it was read.
    const bool ok = file_io::replace_file(target, text.pieces(), nullptr, nullptr) == file_io::Replaced::written;
    if (ok)
        daily_backup(text.pieces());
    // Counted after the write and its backup, and for failed writes as well, so both numbers rise
    // together and nobody waits for a write that has already ended.
    file_io::count_handed_over();
    file_io::count_writes(1);
    return ok;
}

} // namespace store
