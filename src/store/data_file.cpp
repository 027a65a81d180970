#include "store/data_file.h"

#include "store/json_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QString &data_file_override()
{
    static QString path;
    return path;
}

std::uint64_t g_save_calls = 0;

// Python's repr of a path, as the error line has always shown it.
std::string quoted(const std::string &path)
{
    const bool has_single = path.find('\'') != std::string::npos;
    const bool has_double = path.find('"') != std::string::npos;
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

bool write_all(int fd, const std::string &text)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void sync_directory(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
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

// Moves the file to "<path>.<reason>-<time>" without replacing anything already there.
void set_aside(const QString &path, const char *reason)
{
    const QByteArray from = QFile::encodeName(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString target = QStringLiteral("%1.%2-%3").arg(path, QLatin1String(reason), stamp);
        if (attempt > 0)
            target += QStringLiteral("-%1").arg(attempt);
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
        return;
    }
}

enum class ReadStatus { Missing, Unreadable, Ok };

ReadStatus read_file(const QString &path, std::string &bytes)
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
    if (!source.is_object())
        return false;
    bool complete = true;
    for (auto &[id, record] : source.items()) {
        if (record.is_object())
            target[id] = std::move(record);
        else
            complete = false;
    }
    return complete;
}

} // namespace

QString data_file_path()
{
    static const QString home_file = QDir::homePath() + QStringLiteral("/.tolvik.json");
    const QString &over = data_file_override();
    return over.isEmpty() ? home_file : over;
}

void set_data_file_path(const QString &path)
{
    data_file_override() = path;
}

LoadedData load_data()
{
    return load_data_from(data_file_path());
}

LoadedData load_data_from(const QString &path)
{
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
    // The parser would skip a byte-order mark silently; the file format has none.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF
        && static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        set_aside(path, "unreadable");
        return result;
    }
    Json value = Json::parse(bytes, nullptr, false);
    if (value.is_discarded()) {
        set_aside(path, "unreadable");
        return result;
    }
    bool complete = true;
    if (!value.is_object()) {
        complete = false;
    } else if (value.contains("notes") || value.contains("trash")) {
        if (value.contains("notes"))
            complete &= take_records(std::move(value["notes"]), result.notes);
        if (value.contains("trash"))
            complete &= take_records(std::move(value["trash"]), result.trash);
    } else {
        complete = take_records(std::move(value), result.notes);
    }
    if (!complete)
        set_aside(path, "invalid");
    return result;
}

namespace {
void serialize_into(std::string &out, const Json &notes, const Json &trash)
{
    write_data_text(out, notes, trash);
}
} // namespace

std::string serialize_data(const Json &notes, const Json &trash)
{
    static std::size_t last_size = 4096;
    std::string out;
    out.reserve(last_size + last_size / 8);
    serialize_into(out, notes, trash);
    last_size = out.size();
    return out;
}

std::uint64_t save_data_calls()
{
    return g_save_calls;
}

bool save_data(const Json &notes, const Json &trash)
{
    return save_data_to(data_file_path(), notes, trash);
}

bool save_data_to(const QString &path, const Json &notes, const Json &trash)
{
    ++g_save_calls;
    const std::string target = QFile::encodeName(path).toStdString();
    const std::string dir = directory_of(target);
    // Kept between writes: its pages are already mapped, which is most of the cost for a large file.
    static std::string text;
    serialize_into(text, notes, trash);

    std::string temp = dir + "/.sticky_tmp_XXXXXX";
    // mkostemp creates the name exclusively with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        report_failure(errno, temp);
        return false;
    }
    bool ok = write_all(fd, text);
    int error = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        report_failure(error, temp);
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        report_failure(error, temp, target);
        return false;
    }
    sync_directory(dir);
    return true;
}

} // namespace store
