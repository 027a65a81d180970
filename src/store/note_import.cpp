/*
 * Brings notes from elsewhere into the data file. read_import_source recognises a data file, a
 * single text file, a folder of text files or an xpad folder and gathers the records in an
 * ImportSet; a single note file that cannot be taken in is counted, while an unusable source sets
 * error. plan_import leaves out records a data file shares with the present notes and gives the
 * others fresh ids. import_into_file applies that plan on disk, keeping a backup before it writes.
 * The outcome can also travel as one line, made by import_answer and read back by
 * parse_import_answer.
 */
#include "store/note_import.h"

#include "store/backup.h"
#include "store/data_file.h"
#include "store/file_io.h"
#include "store/geometry.h"
#include "store/note_markdown.h"
#include "store/text_rules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace store {

namespace {

enum class Read { ok, unreadable, too_large, missing };

// Regular files only, opened without blocking, so that a FIFO or a device in a file's place is passed over.
Read read_regular(const QString &path, qint64 limit, QByteArray &bytes, QDateTime *modified = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Read::missing : Read::unreadable;
    // Checked on the open descriptor, so the file tested is the file read, even if the path comes
    // to name another one meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Read::unreadable;
    }
    // Refuses a large file before reading any of it; the test in the loop covers one that grows
    // past the limit later.
    if (st.st_size > limit) {
        ::close(fd);
        return Read::too_large;
    }
    if (modified)
        *modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return Read::unreadable;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // A file still growing is not read for ever.
        if (bytes.size() > limit) {
            ::close(fd);
            return Read::too_large;
        }
    }
    ::close(fd);
    return Read::ok;
}

std::optional<QString> utf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of a wait for more bytes.
    // Text holding a NUL character is refused as well.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

QString timestamp(const QDateTime &when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : now_timestamp();
}

// Notes that come in together stand a little apart instead of exactly on top of each other.
QString cascaded(int cascade)
{
    // Starts over after ten notes: a cascade of 3 moves the note by 90 to 290,290, and one of 12
    // by 60 to 260,260.
    const int step = (cascade % 10) * 30;
    return format_geometry({DEFAULT_WIDTH, DEFAULT_HEIGHT, 200 + step, 200 + step});
}

void count(ImportSet &set, Read read)
{
    if (read == Read::too_large)
        ++set.too_large;
    else
        ++set.unreadable;
}

bool is_text_file_name(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QStringLiteral(".md")) || lower.endsWith(QStringLiteral(".markdown"))
        || lower.endsWith(QStringLiteral(".txt"));
}

// System adds FIFOs, devices and broken links to the list, so that read_regular can turn them down
// and they are counted. Sorting by name gives the cascade a steady order.
QStringList entries(const QString &dir)
{
    // Hidden files are a program's own (an export's manifest, an editor's swap file), not notes.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

void add_text_file(ImportSet &set, const QString &path, const QString &key)
{
    QByteArray bytes;
    QDateTime modified;
    const Read read = read_regular(path, LONGEST_IMPORTED_FILE, bytes, &modified);
    if (read != Read::ok) {
        count(set, read);
        return;
    }
    // The number of notes taken so far sets the cascade step, so a refused file leaves no gap.
    const std::optional<Json> note = note_from_text_file(bytes, timestamp(modified), int(set.notes.size()));
    if (!note) {
        ++set.unreadable;
        return;
    }
    // The file name is only a key within the set; plan_import puts a new id in its place.
    set.notes[to_std(key)] = *note;
}

ImportSet read_text_folder(const QString &dir)
{
    ImportSet set;
    set.kind = ImportSet::Kind::text_files;
    // Files with other endings are passed over without being counted.
    for (const QString &name : entries(dir))
        if (is_text_file_name(name))
            add_text_file(set, dir + u'/' + name, name);
    return set;
}

ImportSet read_xpad_folder(const QString &dir)
{
    ImportSet set;
    set.kind = ImportSet::Kind::xpad;
    const QStringList names = entries(dir);
    // The info files lead: a content file that none of them names is not read.
    for (const QString &name : names) {
        if (!name.startsWith(QStringLiteral("info-")))
            continue;
        QByteArray info_bytes;
        const Read read = read_regular(dir + u'/' + name, LONGEST_IMPORTED_FILE, info_bytes);
        if (read != Read::ok) {
            count(set, read);
            continue;
        }
        const std::optional<XpadInfo> info = parse_xpad_info(info_bytes);
        if (!info) {
            ++set.unreadable;
            continue;
        }
        QByteArray content;
        QDateTime modified;
        const Read content_read = read_regular(dir + u'/' + info->content, LONGEST_IMPORTED_FILE, content, &modified);
        if (content_read != Read::ok) {
            count(set, content_read);
            continue;
        }
        // The content file is the note's plain text, whatever marks it holds.
        const std::optional<QString> text = utf8(content);
        if (!text) {
            ++set.unreadable;
            continue;
        }
        QString body = *text;
        // The pairs go first: replacing lone carriage returns first would turn each \r\n into two
        // line breaks.
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        // Only one closing line break is dropped: "a\n\n" becomes "a\n".
        if (body.endsWith(u'\n'))
            body.chop(1);
        Json record = Json::object();
        record["title"] = to_std(derive_title(body));
        record["text"] = to_std(body);
        record["color"] = to_std(DEFAULT_COLOR);
        record["font_size"] = DEFAULT_FONT_SIZE;
        record["always_on_top"] = false;
        record["geometry"] = to_std(info->geometry.isEmpty() ? cascaded(int(set.notes.size())) : info->geometry);
        record["updated"] = to_std(timestamp(modified));
        set.notes[to_std(name)] = std::move(record);
    }
    return set;
}

ImportSet failed(const QString &message)
{
    ImportSet set;
    set.error = message;
    return set;
}

std::string without_updated(Json record)
{
    // record is a copy, so the caller's note keeps its time. Only updated is dropped: a note saved
    // again unchanged still matches, while a trashed one with another deletion time does not.
    if (record.is_object())
        record.erase("updated");
    return record.dump();
}

QString fresh_id(const Json &notes, const Json &trash, const std::unordered_set<std::string> &taken)
{
    for (;;) {
        const QString id = new_note_id();
        const std::string key = to_std(id);
        // taken holds the ids given out earlier in the same plan, which are in neither map yet.
        if (!notes.contains(key) && !trash.contains(key) && !taken.count(key))
            return id;
    }
}

} // namespace

std::optional<Json> note_from_text_file(const QByteArray &bytes, const QString &updated, int cascade)
{
    const std::optional<QString> text = utf8(bytes);
    if (!text)
        return std::nullopt;
    const QString body = text_from_markdown(*text);
    Json record = Json::object();
    record["title"] = to_std(derive_title(body));
    record["text"] = to_std(body);
    record["color"] = to_std(DEFAULT_COLOR);
    record["font_size"] = DEFAULT_FONT_SIZE;
    record["always_on_top"] = false;
    record["geometry"] = to_std(cascaded(cascade));
    record["updated"] = to_std(updated);
    return record;
}

std::optional<XpadInfo> parse_xpad_info(const QByteArray &bytes)
{
    const std::optional<QString> text = utf8(bytes);
    if (!text)
        return std::nullopt;
    std::optional<int> width, height, x, y;
    QString content;
    // A slash cannot match, and at least one character must follow content-. Without a content
    // line the name stays empty and fails this too, so the whole info file is refused.
    static const QRegularExpression content_name(QStringLiteral("^content-[A-Za-z0-9_.-]+$"));
    for (const QString &raw : text->split(u'\n')) {
        const QString line = raw.trimmed();
        const qsizetype space = line.indexOf(u' ');
        if (space <= 0)
            continue;
        const QString key = line.left(space);
        const QString value = line.mid(space + 1).trimmed();
        bool ok = false;
        // A failed conversion leaves the field alone, so "width wide" sets no width. When a key is
        // repeated, the last usable line wins.
        const int number = value.toInt(&ok);
        if (key == QStringLiteral("width") && ok)
            width = number;
        else if (key == QStringLiteral("height") && ok)
            height = number;
        else if (key == QStringLiteral("x") && ok)
            x = number;
        else if (key == QStringLiteral("y") && ok)
            y = number;
        else if (key == QStringLiteral("content"))
            content = value;
    }
    // Only a name beside the info file: never a path that leads elsewhere.
    if (!content_name.match(content).hasMatch() || content.contains(QStringLiteral("..")))
        return std::nullopt;
    XpadInfo info;
    info.content = content;
    // All four numbers are needed; with one missing the geometry stays empty. Each is first held
    // in range, so an x of 250000 becomes 100000.
    if (width && height && x && y) {
        const Geometry g{std::clamp(*width, MIN_W, 4 * 3840), std::clamp(*height, MIN_H, 4 * 2160),
                         std::clamp(*x, -100000, 100000), std::clamp(*y, -100000, 100000)};
        // Kept only if parse_geometry accepts the text; otherwise the note gets a cascaded place
        // from read_xpad_folder.
        if (parse_geometry(format_geometry(g)))
            info.geometry = format_geometry(g);
    }
    return info;
}

ImportSet read_import_source(const QString &given)
{
    if (given.isEmpty())
        return failed(QStringLiteral("가져올 곳이 주어지지 않았습니다"));
    const QString path = QDir::cleanPath(QDir(given).absolutePath());
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return failed(QStringLiteral("%1을(를) 찾을 수 없습니다: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISDIR(st.st_mode)) {
        // Listing the names needs read permission, reaching the files behind them execute
        // permission.
        if (::access(QFile::encodeName(path).constData(), R_OK | X_OK) != 0)
            return failed(QStringLiteral("%1 폴더를 읽을 수 없습니다").arg(path));
        const QStringList names = entries(path);
        // One name starting with info- makes the whole folder an xpad one, and its .md and .txt
        // files are then not taken as text files.
        const bool xpad = std::any_of(names.begin(), names.end(),
                                      [](const QString &name) { return name.startsWith(QStringLiteral("info-")); });
        return xpad ? read_xpad_folder(path) : read_text_folder(path);
    }
    if (!S_ISREG(st.st_mode))
        return failed(QStringLiteral("%1은(는) 일반 파일도 폴더도 아닙니다").arg(path));
    QByteArray bytes;
    // The data file's larger limit applies here because the name has not been looked at yet; a
    // text file meets its own limit below.
    switch (read_regular(path, LONGEST_IMPORTED_DATA_FILE, bytes)) {
    case Read::ok:
        break;
    case Read::too_large:
        return failed(QStringLiteral("%1이(가) 너무 큽니다 (64 MiB 넘음)").arg(path));
    case Read::missing:
    case Read::unreadable:
        return failed(QStringLiteral("%1을(를) 읽을 수 없습니다").arg(path));
    }
    if (is_text_file_name(path)) {
        ImportSet set;
        // An oversized text file is a count and not an error, the same as inside a folder.
        if (bytes.size() > LONGEST_IMPORTED_FILE) {
            ++set.too_large;
            return set;
        }
        add_text_file(set, path, QFileInfo(path).fileName());
        return set;
    }
    ImportSet set;
    set.kind = ImportSet::Kind::data_file;
    LoadedData maps;
    if (parse_data(bytes.toStdString(), maps) == LoadVerdict::unusable)
        return failed(QStringLiteral("%1은(는) Tolvik 데이터 파일이 아닙니다 (폴더나 .md, .txt 파일도 가져올 수 있습니다)").arg(path));
    set.notes = std::move(maps.notes);
    set.trash = std::move(maps.trash);
    return set;
}

ImportPlan plan_import(const Json &notes, const Json &trash, const ImportSet &set)
{
    ImportPlan plan;
    // Starts with the records the user has, marked n or t so that a note does not match its equal
    // in the trash. Text and xpad sources are not compared, so importing the same folder twice
    // adds its notes twice.
    std::unordered_set<std::string> present;
    std::unordered_set<std::string> taken;
    if (set.kind == ImportSet::Kind::data_file) {
        for (const auto &[id, record] : notes.items())
            present.insert("n" + without_updated(record));
        for (const auto &[id, record] : trash.items())
            present.insert("t" + without_updated(record));
    }
    const auto take = [&](const Json &from, const char *side, std::vector<std::pair<std::string, Json>> &into) {
        for (const auto &[key, record] : from.items()) {
            // A value that is no object is dropped and not counted.
            if (!record.is_object())
                continue;
            // insert both tests and remembers, so a record repeated within the imported file is
            // taken once: with A present and a file holding A, B and B, one B is planned and same
            // becomes 2.
            if (set.kind == ImportSet::Kind::data_file && !present.insert(side + without_updated(record)).second) {
                ++plan.same;
                continue;
            }
            const std::string id = to_std(fresh_id(notes, trash, taken));
            taken.insert(id);
            into.emplace_back(id, record);
        }
    };
    take(set.notes, "n", plan.notes);
    take(set.trash, "t", plan.trash);
    return plan;
}

// Returns an empty string on success and a message for the user otherwise. The bytes go to a
// temporary file first and take their final name only once written.
QString keep_import_backup(const std::string &bytes)
{
    const QString dir = backup_dir();
    if (!QDir().mkpath(dir))
        return QStringLiteral("백업 폴더 %1을(를) 만들 수 없습니다").arg(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    std::string temp;
    int error = 0;
    if (!file_io::write_temporary(QFile::encodeName(dir).toStdString(), {bytes}, temp, error))
        return QStringLiteral("백업을 쓸 수 없습니다: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1/tolvik-before-import-%2%3.json")
                                 .arg(dir, stamp, n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        // RENAME_NOREPLACE fails with EEXIST instead of replacing an earlier copy; a second import
        // within the same second then gets -2 before .json.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, QFile::encodeName(name).constData(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == EEXIST && n < 100)
            continue;
        // For file systems without that flag. link fails on an existing name too, so no copy is
        // overwritten; the temporary name is then removed.
        if ((errno == EINVAL || errno == ENOSYS) && ::link(temp.c_str(), QFile::encodeName(name).constData()) == 0) {
            ::unlink(temp.c_str());
            break;
        }
        // Tested again because link may have set errno anew; a name it found taken leads to the
        // next number.
        if (errno == EEXIST && n < 100)
            continue;
        // Saved before unlink, which may change errno.
        const int e = errno;
        ::unlink(temp.c_str());
        return QStringLiteral("백업을 쓸 수 없습니다: %1").arg(QString::fromLocal8Bit(std::strerror(e)));
    }
    // Digits, T and dashes cover the stamp and the -2 suffix alike. Files in the backup folder
    // with other names are not removed here.
    static const QRegularExpression pattern(QStringLiteral("^tolvik-before-import-[0-9T-]+\\.json$"));
    QStringList copies;
    for (const QString &name : QDir(dir).entryList(QDir::Files))
        if (pattern.match(name).hasMatch())
            copies << name;
    // The stamps sort as text in time order, so descending order puts the newest first, and the
    // loop removes what follows the first BACKUPS_KEPT.
    std::sort(copies.begin(), copies.end(), std::greater<>());
    for (qsizetype i = BACKUPS_KEPT; i < copies.size(); ++i)
        QFile::remove(dir + u'/' + copies[i]);
    return {};
}

ImportOutcome import_into_file(const QString &path, const ImportSet &set)
{
    ImportOutcome outcome;
    const DiskVersion disk = read_disk_version(path, false);
    if (disk.status == DiskVersion::Status::unusable) {
        outcome.error = QStringLiteral("데이터 파일 %1을(를) 읽을 수 없어 아무것도 바꾸지 않았습니다").arg(path);
        return outcome;
    }
    outcome.plan = plan_import(disk.maps.notes, disk.maps.trash, set);
    // With nothing new, neither a backup nor a write takes place.
    if (outcome.plan.notes.empty() && outcome.plan.trash.empty())
        return outcome;
    // When there is no data file yet, the backup is a data file without notes.
    const std::string before = disk.status == DiskVersion::Status::ok
        ? disk.bytes
        : serialize_data(Json::object(), Json::object());
    // The backup must succeed before the data file is touched; otherwise the import stops.
    // Clearing the plan makes the counts say that nothing came in.
    if (const QString failure = keep_import_backup(before); !failure.isEmpty()) {
        outcome.error = failure + QStringLiteral(" (가져오지 않았습니다)");
        outcome.plan = {};
        return outcome;
    }
    Json notes = disk.maps.notes;
    Json trash = disk.maps.trash;
    // plan_import chose these ids against the same maps, so the assignments add records and
    // replace none.
    for (const auto &[id, record] : outcome.plan.notes)
        notes[id] = record;
    for (const auto &[id, record] : outcome.plan.trash)
        trash[id] = record;
    const std::string text = serialize_data(notes, trash);
    const std::string target = file_io::final_target(QFile::encodeName(path).toStdString());
    // The file read above, or none: anything else there came meanwhile and is not replaced.
    const file_io::Replaced replaced = file_io::replace_file(target, {text}, &disk.stamp, nullptr);
    if (replaced != file_io::Replaced::written) {
        // refused means the file changed after it was read, so another try can work; other
        // failures are reported as write errors.
        outcome.error = replaced == file_io::Replaced::refused
            ? QStringLiteral("데이터 파일이 읽는 사이에 바뀌어 가져오지 않았습니다. 다시 해 보십시오")
            : QStringLiteral("데이터 파일 %1에 쓸 수 없습니다").arg(path);
        outcome.plan = {};
        return outcome;
    }
    daily_backup({text});
    return outcome;
}

ImportCounts import_counts(const ImportSet &set, const ImportPlan &plan, const QString &error)
{
    ImportCounts counts;
    counts.notes = int(plan.notes.size());
    counts.trash = int(plan.trash.size());
    counts.same = plan.same;
    counts.unreadable = set.unreadable;
    counts.too_large = set.too_large;
    // An error given by the caller takes precedence over one from reading the source.
    counts.error = error.isEmpty() ? set.error : error;
    return counts;
}

QByteArray import_answer(const ImportSet &set, const ImportPlan &plan, const QString &error)
{
    const ImportCounts c = import_counts(set, plan, error);
    // Base64 keeps a message with spaces or line breaks in one field on one line. The counts are
    // not sent in this case.
    if (!c.error.isEmpty())
        return QByteArrayLiteral("import-failed ") + c.error.toUtf8().toBase64() + '\n';
    // Three notes, one trashed and two skipped as already present give "imported 3 1 2 0 0".
    return QStringLiteral("imported %1 %2 %3 %4 %5\n")
        .arg(c.notes).arg(c.trash).arg(c.same).arg(c.unreadable).arg(c.too_large).toLatin1();
}

std::optional<ImportCounts> parse_import_answer(const QByteArray &answer)
{
    // The closing line break marks a complete answer; one cut short is refused.
    if (!answer.endsWith('\n'))
        return std::nullopt;
    const QByteArray line = answer.chopped(1);
    ImportCounts counts;
    if (line.startsWith("import-failed ")) {
        const auto decoded = QByteArray::fromBase64Encoding(line.mid(14), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        counts.error = QString::fromUtf8(decoded.decoded);
        // counts.error is what tells failure from success, so a failure with an empty message
        // would read as an import of nothing.
        if (counts.error.isEmpty())
            return std::nullopt;
        return counts;
    }
    const QList<QByteArray> parts = line.split(' ');
    // The word and five numbers. A doubled space makes an empty seventh part, which is refused.
    if (parts.size() != 6 || parts[0] != "imported")
        return std::nullopt;
    // Must keep the order in which import_answer writes the numbers.
    int *fields[] = {&counts.notes, &counts.trash, &counts.same, &counts.unreadable, &counts.too_large};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        *fields[i] = parts[i + 1].toInt(&ok);
        if (!ok || *fields[i] < 0)
            return std::nullopt;
    }
    return counts;
}

QString import_report(const ImportCounts &c)
{
    // c.error is not looked at here. Zero counts are left out: 3 notes, 1 trashed and 2 already
    // present give "메모 3개를 가져왔습니다 (휴지통에 1개, 이미 있어 건너뜀 2개)."
    QString line = QStringLiteral("메모 %1개를 가져왔습니다").arg(c.notes);
    QStringList details;
    if (c.trash > 0)
        details << QStringLiteral("휴지통에 %1개").arg(c.trash);
    if (c.same > 0)
        details << QStringLiteral("이미 있어 건너뜀 %1개").arg(c.same);
    if (c.unreadable > 0)
        details << QStringLiteral("읽을 수 없어 건너뜀 %1개").arg(c.unreadable);
    if (c.too_large > 0)
        details << QStringLiteral("4 MiB보다 커서 건너뜀 %1개").arg(c.too_large);
    if (!details.isEmpty())
        line += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + u')';
    return line + QStringLiteral(".\n");
}

} // namespace store
