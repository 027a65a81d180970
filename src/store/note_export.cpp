/*
 * Writes notes as Markdown files into a folder, with a JSON index and a manifest of SHA-256
 * digests that tells a later export which files there are its own. export_notes prepares the
 * folder, loads the manifest, then picks a free name and writes each note, the index and last the
 * manifest. The manifest must be loaded before names are picked, since a file is overwritten only
 * while its bytes still match the recorded digest. The first failure ends the run with an error
 * text.
 */
#include "store/note_export.h"

#include "store/data_file.h"
#include "store/file_io.h"
#include "store/note_list.h"
#include "store/note_markdown.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QByteArray encoded(const QString &path)
{
    // The result is a temporary: its constData() may be used only within the call expression it is
    // passed to.
    return QFile::encodeName(path);
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// `ours` is a regular file whose bytes still have the recorded digest; `other` also covers
// whatever cannot be looked at or read, so that doubt never leads to overwriting.
enum class Found { missing, ours, other };

class ExportDir {
public:
    explicit ExportDir(QString dir) : _dir(std::move(dir)) {}

    // Reads what the last export left; false when the manifest is there but not one this program wrote.
    bool read_manifest(QString &error)
    {
        std::string bytes;
        const QString path = _dir + u'/' + EXPORT_MANIFEST;
        struct stat st {};
        // No manifest means that nothing is recorded: any file already in the folder then counts
        // as `other` and keeps its name.
        if (::lstat(encoded(path).constData(), &st) != 0)
            return true;
        QFile file(path);
        // lstat does not follow links, so a symbolic link in the manifest's place is refused here,
        // as is a file over 16 MiB.
        if (!S_ISREG(st.st_mode) || st.st_size > (16 << 20) || !file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1이(가) 이 프로그램의 내보내기 기록이 아닙니다").arg(path);
            return false;
        }
        // With exceptions turned off, broken JSON gives a discarded value, which is_object() below
        // turns down.
        const Json manifest = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!manifest.is_object() || !manifest.contains("files") || !manifest["files"].is_object()) {
            error = QStringLiteral("%1이(가) 이 프로그램의 내보내기 기록이 아닙니다").arg(path);
            return false;
        }
        for (const auto &[name, entry] : manifest["files"].items()) {
            // A malformed entry is passed over without failing the export; its file is then
            // treated as not ours.
            if (entry.is_object() && entry.contains("sha256") && entry["sha256"].is_string())
                _written[to_q(name)] = QByteArray::fromStdString(entry["sha256"].get<std::string>());
        }
        return true;
    }

    Found find(const QString &name) const
    {
        const QString path = _dir + u'/' + name;
        struct stat st {};
        if (::lstat(encoded(path).constData(), &st) != 0)
            return errno == ENOENT ? Found::missing : Found::other;
        const auto it = _written.find(name);
        if (it == _written.end() || !S_ISREG(st.st_mode))
            return Found::other;
        QFile file(path);
        if (st.st_size > (64 << 20) || !file.open(QIODevice::ReadOnly))
            return Found::other;
        // A file edited since its export has another digest, so it becomes `other` and the new
        // export goes under the next number.
        return digest(file.readAll()) == it.value() ? Found::ours : Found::other;
    }

    // A name not used in this run and free to write: missing, or still what an export wrote.
    QString free_name(const QString &folder, const QString &stem, const QString &extension)
    {
        // Bounded: a folder where every name is taken or cannot be looked at would otherwise never end.
        for (int n = 1; n <= 10000; ++n) {
            // For the stem "Milk" the names tried are "Milk.md", "Milk (2).md", "Milk (3).md" and
            // so on.
            const QString name = (folder.isEmpty() ? QString() : folder + u'/') + stem
                + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + extension;
            // Compared without case, so "Milk" and "milk" in one run get different names even
            // where the file system would hold them to be one file.
            if (_used.contains(name.toCaseFolded()))
                continue;
            if (find(name) == Found::other)
                continue;
            _used.insert(name.toCaseFolded());
            return name;
        }
        // Callers test for the empty name and report it as an error.
        return {};
    }

    // Through a fresh temporary file renamed into place: a reader never sees half a file, and a file that
    // appeared meanwhile under the name is never replaced.
    bool write(const QString &name, const QByteArray &bytes, QString &error)
    {
        const QString path = _dir + u'/' + name;
        // Looked up afresh: if the file has changed since free_name chose it, it is no longer
        // `ours`, and the rename below refuses to replace it.
        const bool replaces = find(name) == Found::ours;
        // The temporary file goes in the target's own folder, because a rename cannot cross file
        // systems.
        const QString folder = path.section(u'/', 0, -2);
        QByteArray temp = encoded(folder + QStringLiteral("/.tolvik-export-XXXXXX"));
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            error = QStringLiteral("%1에 쓸 수 없습니다: %2").arg(folder, reason(errno));
            return false;
        }
        // Readable as any file the user makes, not only as private as the temporary file is.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write may take only part of the bytes, so the loop goes on from `done`; a result
            // of 0 counts as failure, or the loop could spin for ever.
            if (n <= 0) {
                // Kept before close and unlink, which may set errno themselves.
                const int e = errno;
                ::close(fd);
                ::unlink(temp.constData());
                error = QStringLiteral("%1을(를) 쓸 수 없습니다: %2").arg(path, reason(e));
                return false;
            }
            done += n;
        }
        // Synced before the rename: on failure only the temporary file goes, and what stood under
        // the name is untouched.
        const bool synced = file_io::sync(fd) == 0;
        const int sync_error = errno;
        ::close(fd);
        if (!synced) {
            ::unlink(temp.constData());
            error = QStringLiteral("%1을(를) 쓸 수 없습니다: %2").arg(path, reason(sync_error));
            return false;
        }
        int result = 0;
        if (replaces) {
            result = ::rename(temp.constData(), encoded(path).constData());
        } else {
            result = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, encoded(path).constData(), RENAME_NOREPLACE);
            // File systems without the flag: a hard link fails just as surely on an existing name.
            if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A link adds a second name for the same file, so the temporary name is removed
                // whether or not it worked.
                result = ::link(temp.constData(), encoded(path).constData());
                ::unlink(temp.constData());
            }
        }
        if (result != 0) {
            const int e = errno;
            ::unlink(temp.constData());
            error = QStringLiteral("%1을(를) 쓸 수 없습니다: %2").arg(path, reason(e));
            return false;
        }
        _written[name] = digest(bytes);
        return true;
    }

    bool write_manifest(QString &error)
    {
        // The manifest cannot hold its own digest, so it is taken out before the names are listed.
        _written.remove(EXPORT_MANIFEST);
        // Files of earlier exports that this run did not write stay listed with their old digests,
        // so a later run can still recognise them.
        QStringList names = _written.keys();
        // QHash keys come in no fixed order; sorting gives the same manifest for the same files.
        names.sort();
        Json files = Json::object();
        for (const QString &name : names)
            files[to_std(name)] = Json{{"sha256", _written.value(name).toStdString()}};
        const Json manifest = {{"files", files}};
        // The manifest there was read above and found to be this program's: it is replaced.
        _written[EXPORT_MANIFEST] = current_digest(EXPORT_MANIFEST);
        return write(EXPORT_MANIFEST, QByteArray::fromStdString(manifest.dump(2)) + '\n', error);
    }

private:
    // Gives find the manifest's present digest, so that write sees it as `ours` and replaces it.
    // When there is none yet, find answers `missing` before the empty digest matters.
    QByteArray current_digest(const QString &name) const
    {
        QFile file(_dir + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? digest(file.readAll()) : QByteArray();
    }

    QString _dir;
    // Name relative to _dir, with its subfolder, to the hex digest last written there: filled from
    // the manifest and updated by each successful write.
    QHash<QString, QByteArray> _written;
    QSet<QString> _used;
};

// Makes one level only: the parent must exist. stat follows links, so a link to a folder is
// accepted.
bool make_dir(const QString &path, QString &error)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        error = QStringLiteral("%1은(는) 폴더가 아닙니다").arg(path);
        return false;
    }
    if (::mkdir(encoded(path).constData(), 0777) != 0) {
        error = QStringLiteral("%1 폴더를 만들 수 없습니다: %2").arg(path, reason(errno));
        return false;
    }
    return true;
}

} // namespace

// `ok` is set only at the very end; after a failure, `files` and the counts still tell what was
// written before it.
ExportResult export_notes(const QString &given_dir, const Json &notes, const Json &trash, bool with_trash)
{
    ExportResult result;
    const QString dir = QDir::cleanPath(QDir(given_dir).absolutePath());
    if (!make_dir(dir, result.error))
        return result;
    ExportDir out(dir);
    if (!out.read_manifest(result.error))
        return result;
    // Before any note: a folder that takes nothing is said so once, not once per file.
    if (::access(encoded(dir).constData(), W_OK | X_OK) != 0) {
        result.error = QStringLiteral("%1에 쓸 수 없습니다: %2").arg(dir, reason(errno));
        return result;
    }
    const auto write_notes = [&](const Json &map, const QString &folder, int &count) {
        for (const auto &[id, record] : map.items()) {
            // A record that is not an object gets no Markdown file and is not counted, though the
            // index below is made from the whole map.
            if (!record.is_object())
                continue;
            const QString title = record_string(record, "title", DEFAULT_TITLE);
            const QString text = record_string(record, "text");
            const QString name =
                out.free_name(folder, file_name_stem(with_picture_glyphs(title, true)), QStringLiteral(".md"));
            if (name.isEmpty()) {
                result.error = QStringLiteral("%1에 쓸 이름이 남아 있지 않습니다").arg(dir);
                return false;
            }
            if (!out.write(name, note_markdown(title, text).toUtf8(), result.error))
                return false;
            result.files << name;
            ++count;
        }
        return true;
    };
    if (!write_notes(notes, {}, result.notes))
        return result;
    if (with_trash && !trash.empty()) {
        if (!make_dir(dir + u'/' + EXPORT_TRASH_DIR, result.error))
            return result;
        if (!write_notes(trash, EXPORT_TRASH_DIR, result.trashed))
            return result;
    }
    // An index.json that is not ours is left alone: the index then becomes "index (2).json".
    const QString index = out.free_name({}, QStringLiteral("index"), QStringLiteral(".json"));
    if (index.isEmpty()) {
        result.error = QStringLiteral("%1에 쓸 이름이 남아 있지 않습니다").arg(dir);
        return result;
    }
    const std::string records = serialize_data(notes, with_trash ? trash : Json::object());
    if (!out.write(index, QByteArray::fromStdString(records), result.error))
        return result;
    result.files << index;
    if (!out.write_manifest(result.error))
        return result;
    result.ok = true;
    return result;
}

} // namespace store
