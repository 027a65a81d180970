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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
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


} // namespace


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
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
    // Non-blocking so that a FIFO in the file's place cannot hang the start-up.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ReadStatus::Unreadable;
    struct stat fst {};
    if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        ::close(fd);
        return ReadStatus::Unreadable;
    }
    if (stamp)
        *stamp = file_io::stamp_from(fst);
    bytes.clear();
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

// Builds the tree through the library's public event interface, counting the keys it reads and refusing to nest
// without bound: the library copies a finished value recursively whenever a later sibling key makes its object
// grow, so a deep enough value would overflow the stack during parsing alone. Below PARSE_DEPTH a value is replaced
// by a binary marker, which JSON text cannot produce, and tidy_records cuts the member holding it. A key read twice
// keeps its first place and its last value, as the library's own parser does.
class GuardedParser final : public nlohmann::json_sax<Json> {
    // Top level, map, record, member: a member value is cut by tidy_records before it gets this deep.
    static constexpr std::size_t PARSE_DEPTH = MAX_VALUE_DEPTH + 4;

public:
    explicit GuardedParser(Json &root) : root(root) {}
    std::size_t keys = 0;

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t &name) override
    {
        if (skipping > 0)
            return true;
        ++keys;
        member = &(*open_values.back())[name];
        return true;
    }
    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t &) override { return put(v); }
    bool string(string_t &v) override { return put(std::move(v)); }
    bool binary(binary_t &v) override { return put(Json::binary(std::move(v))); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    // The value's place: the top, the member whose key came last, or the end of the open array.
    Json *place(Json &&value)
    {
        if (open_values.empty()) {
            root = std::move(value);
            return &root;
        }
        Json &container = *open_values.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member = std::move(value);
        return member;
    }
    bool put(Json &&value)
    {
        if (skipping == 0)
            place(std::move(value));
        return true;
    }
    bool open(Json &&empty)
    {
        if (skipping > 0) {
            ++skipping;
            return true;
        }
        if (open_values.size() == PARSE_DEPTH) {
            skipping = 1;
            place(Json::binary({}));
            return true;
        }
        // The pointer holds while the value is open: its siblings, which could move it, come after it closes.
        open_values.push_back(place(std::move(empty)));
        return true;
    }
    bool close()
    {
        if (skipping > 0) {
            --skipping;
            return true;
        }
        open_values.pop_back();
        return true;
    }

    Json &root;
    std::vector<Json *> open_values;
    Json *member = nullptr;
    // Open containers of the value being skipped, its outermost one included; 0 while the tree is
    // being built.
    std::size_t skipping = 0;
};

} // namespace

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

void set_aside_if_unchanged(const QString &given_path, const FileStamp &stamp)
{
    const QString path = resolved_data_path(given_path);
    if (stamp_of(path) == stamp)
        set_aside(path, "unreadable");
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
