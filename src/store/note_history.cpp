/*
 * Reduces note records to pairs of digests and keeps, per note id, a short list of those met so
 * far with their flags and times. version_of makes the digests, add files them, and the query
 * methods search the list by content or by the full digest. load replaces what is in memory, so it
 * belongs before the first add. save builds the JSON on the calling thread and writes it there or
 * on a single background thread. _dirty, set by add, forget_old and set_last_write, decides
 * whether save writes.
 */
#include "store/note_history.h"

#include "store/data_file.h"
#include "store/file_io.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace store {

namespace {

QString &state_override()
{
    static QString dir;
    return dir;
}

QString &merged_override()
{
    static QString dir;
    return dir;
}

QString xdg_dir(const char *variable, const char *fallback)
{
    // An unset, empty or relative variable falls back to the home directory: XDG_STATE_HOME=state
    // gives ~/.local/state/tolvik, while /var/s gives /var/s/tolvik.
    QString base = qEnvironmentVariable(variable);
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1String(fallback);
    return QDir::cleanPath(base) + QStringLiteral("/tolvik");
}

std::uint64_t mix(std::uint64_t seed, std::string_view bytes)
{
    // The length first, so that two fields can never run into each other.
    const std::uint64_t n = bytes.size();
    // Eight bytes of length, then the bytes, chained through the seed: "ab" and "c" go in as 2 ab
    // 1 c, "a" and "bc" as 1 a 2 bc.
    seed = digest(std::string_view(reinterpret_cast<const char *>(&n), sizeof n), seed);
    return digest(bytes, seed);
}

// A value's bytes as they stand: a string that is not valid UTF-8 (which dump() refuses) included.
std::uint64_t mix_value(std::uint64_t seed, const Json &value)
{
    // A number read from a file is unsigned where a window's is signed; both are written alike.
    const Json::value_t t = value.type() == Json::value_t::number_unsigned ? Json::value_t::number_integer : value.type();
    // The type goes in ahead of the value, so the string "14" and the number 14 get different
    // digests, as do 14 and 14.0.
    const char type = char(t);
    seed = mix(seed, std::string_view(&type, 1));
    switch (value.type()) {
    case Json::value_t::string:
        return mix(seed, value.get_ref<const std::string &>());
    case Json::value_t::object:
        for (auto it = value.begin(); it != value.end(); ++it)
            seed = mix_value(mix(seed, it.key()), it.value());
        return seed;
    case Json::value_t::array:
        for (const Json &item : value)
            seed = mix_value(seed, item);
        return seed;
    default:
        return mix(seed, value.dump());
    }
}

// Keys that a window writes back with this value when the record lacks them.
bool is_default(const std::string &key, const Json &value)
{
    if (key == "text")
        return value.is_string() && value.get_ref<const std::string &>().empty();
    if (key == "title")
        return value.is_string() && value.get_ref<const std::string &>() == to_std(DEFAULT_TITLE);
    if (key == "color")
        return value.is_string() && value.get_ref<const std::string &>() == to_std(DEFAULT_COLOR);
    if (key == "font_size")
        return value.is_number_integer() && value.get<long long>() == DEFAULT_FONT_SIZE;
    if (key == "always_on_top")
        return value.is_boolean() && !value.get<bool>();
    return false;
}

std::string time_field(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string hex(std::uint64_t n)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
    return text;
}

std::uint64_t from_hex(const Json &value)
{
    if (!value.is_string())
        return 0;
    return std::strtoull(value.get_ref<const std::string &>().c_str(), nullptr, 16);
}

} // namespace

std::uint64_t digest(std::string_view bytes, std::uint64_t seed)
{
    // No bytes give the seed back unchanged, and an earlier result passed as the seed carries the
    // hash on, which mix relies on. c is unsigned so that a byte above 127 is not sign-extended
    // into the upper bits of h.
    std::uint64_t h = seed;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

Version version_of(const Json &record, Place place)
{
    // The place starts the digest, so moving a note to the trash changes its content even with the
    // keys untouched. A place other than trash counts as notes.
    std::uint64_t content = mix(digest({}), std::string_view(place == Place::trash ? "trash" : "notes"));
    std::string updated, deleted;
    if (record.is_object()) {
        // Whatever order another program wrote the keys in.
        std::map<std::string_view, const Json *> keys;
        for (auto it = record.begin(); it != record.end(); ++it) {
            // A record without always_on_top and one that has it as false get the same content.
            // The times enter only the full digest below.
            if (it.key() == "updated" || it.key() == "deleted" || is_default(it.key(), it.value()))
                continue;
            keys.emplace(it.key(), &it.value());
        }
        for (const auto &[key, value] : keys) {
            content = mix(content, key);
            content = mix_value(content, *value);
        }
        updated = time_field(record, "updated");
        deleted = time_field(record, "deleted");
    } else {
        content = mix_value(content, record);
    }
    std::uint64_t full = mix(mix(content, updated), deleted);
    return {content, full};
}

std::string made_at(const Json &record)
{
    if (!record.is_object())
        return {};
    return std::max(time_field(record, "updated"), time_field(record, "deleted"));
}

std::string stamp_after(const Json *previous)
{
    std::string now = to_std(now_timestamp());
    const std::string before = previous ? made_at(*previous) : std::string();
    if (before <= now)
        return now;
    // Reached only when previous carries a time later than our clock: with now at 10:00:00 and
    // previous at 10:05:00 the result is 10:05:01. Text that is no ISO date gives now.
    const QDateTime at = QDateTime::fromString(to_q(before), Qt::ISODate);
    if (!at.isValid())
        return now;
    return to_std(at.addSecs(1).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

QString state_dir()
{
    return state_override().isEmpty() ? xdg_dir("XDG_STATE_HOME", "/.local/state") : state_override();
}

QString merged_dir()
{
    return merged_override().isEmpty() ? xdg_dir("XDG_DATA_HOME", "/.local/share") + QStringLiteral("/merged")
                                       : merged_override();
}

void set_state_dir(const QString &dir)
{
    // NoteHistory works out its file name in its constructor, so a change here reaches only
    // histories built afterwards.
    state_override() = dir;
}

void set_merged_dir(const QString &dir)
{
    merged_override() = dir;
}

// Only picks the file name; nothing is read until load. With an empty data_file, _file stays
// empty, and load and save then leave the disk alone.
NoteHistory::NoteHistory(const QString &data_file)
{
    if (data_file.isEmpty())
        return;
    // One history per data file wherever it is reached from: named after its final target.
    const QString target = QFileInfo(resolved_data_path(data_file)).absoluteFilePath();
    _file = state_dir() + QStringLiteral("/history-%1.json")
                              .arg(QString::fromStdString(hex(digest(QFile::encodeName(target).toStdString()))));
}

void NoteHistory::load()
{
    _notes.clear();
    _last_write = 0;
    if (_file.isEmpty())
        return;
    QFile in(_file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const Json value = Json::parse(in.readAll().toStdString(), nullptr, false);
    if (!value.is_object())
        return;
    _last_write = from_hex(value.value("last_write", Json()));
    const auto notes = value.find("notes");
    if (notes == value.end() || !notes->is_object())
        return;
    for (auto it = notes->begin(); it != notes->end(); ++it) {
        if (!it->is_object())
            continue;
        Note note;
        // A date that does not parse stays invalid. forget_old passes such a note over, and save
        // dates it today.
        note.seen = QDate::fromString(QString::fromStdString(it->value("seen", std::string())), Qt::ISODate);
        const auto versions = it->find("versions");
        if (versions == it->end() || !versions->is_array())
            continue;
        for (const Json &entry : *versions) {
            // An entry is [content, full, flags, made], as save writes it. One of another shape is
            // skipped and the rest of the note is kept.
            if (!entry.is_array() || entry.size() != 4 || !entry[2].is_number_unsigned() || !entry[3].is_string())
                continue;
            note.versions.push_back(
                {{from_hex(entry[0]), from_hex(entry[1])}, entry[2].get<unsigned char>(), entry[3].get<std::string>()});
        }
        // The newest stand last, so the surplus goes from the front: of 40 entries the first 8 are
        // dropped.
        if (note.versions.size() > KEPT)
            note.versions.erase(note.versions.begin(), note.versions.end() - KEPT);
        _notes.emplace(it.key(), std::move(note));
    }
}

namespace {

// The history file's atomic replace; false when it failed.
bool write_history(const QString &file, const std::string &text)
{
    // The temporary goes into the history's own directory because rename works only within one
    // file system.
    const std::string dir = QFile::encodeName(QFileInfo(file).absolutePath()).toStdString();
    QDir().mkpath(QFileInfo(file).absolutePath());
    std::string temp;
    int error = 0;
    const bool ok = file_io::write_temporary(dir, {text}, temp, error)
                    && ::rename(temp.c_str(), QFile::encodeName(file).constData()) == 0;
    if (!ok && !temp.empty())
        ::unlink(temp.c_str());
    return ok;
}

void report_failure(const QString &file, std::atomic<bool> &reported)
{
    // exchange returns the old value in one atomic step, so of the calling thread and the writer
    // thread only the first to fail prints.
    if (!reported.exchange(true))
        std::printf("기록 저장 실패: %s\n", QFile::encodeName(file).constData());
}

} // namespace

void NoteHistory::save(Wait wait)
{
    // Comes before the _dirty test, so that even a save with nothing new returns only after
    // earlier background writes have ended. It also keeps an older text from being renamed over a
    // newer one.
    if (_writer)
        _writer->waitForDone();
    if (!_dirty || _file.isEmpty())
        return;
    Json notes = Json::object();
    // Sorted, so that the same knowledge gives the same file.
    std::map<std::string_view, const Note *> sorted;
    const QDate day = today();
    for (auto &[id, note] : _notes) {
        if (!note.seen.isValid())
            note.seen = day;
        sorted.emplace(id, &note);
    }
    for (const auto &[id, note] : sorted) {
        Json versions = Json::array();
        for (const Entry &entry : note->versions)
            versions.push_back(Json::array({hex(entry.version.content), hex(entry.version.full), entry.flags, entry.made}));
        notes[std::string(id)] = {{"seen", to_std(note->seen.toString(Qt::ISODate))}, {"versions", std::move(versions)}};
    }
    const Json value = {{"last_write", hex(_last_write)}, {"notes", std::move(notes)}};
    // With replace, bytes in an id or a time that are not valid UTF-8 become a substitute
    // character; by default dump would throw.
    std::string text = value.dump(1, ' ', false, Json::error_handler_t::replace) + '\n';
    if (wait == Wait::until_written) {
        if (!write_history(_file, text)) {
            // _dirty stays set, so the next save tries again.
            report_failure(_file, *_reported);
            return;
        }
        _dirty = false;
        return;
    }
    if (!_writer) {
        _writer = std::make_unique<QThreadPool>();
        _writer->setMaxThreadCount(1);
    }
    // Handed over as written: a failure there is said once, and the next change writes the whole history again.
    _dirty = false;
    // The job owns copies of the path and the text and a share of the flag, and touches no member,
    // so _notes may change while it runs.
    _writer->start([file = _file, text = std::move(text), reported = _reported] {
        if (!write_history(file, text))
            report_failure(file, *reported);
    });
}

void NoteHistory::add(const std::string &id, const Version &version, unsigned char flags, const std::string &made)
{
    Note &note = _notes[id];
    // Seen in this run: dated when kept, off the way of a write.
    note.seen = QDate();
    auto it = std::find_if(note.versions.begin(), note.versions.end(),
                           [&](const Entry &e) { return e.version.full == version.full; });
    if (it != note.versions.end()) {
        const unsigned char had = it->flags;
        // Already the newest with these flags: nothing to keep.
        if (it + 1 == note.versions.end() && (had | flags) == had)
            return;
        // Copied out before erase, which invalidates it. The entry keeps its first made and merges
        // the flags: written (1) met again as confirmed (2) becomes 3 and moves to the end as the
        // newest.
        Entry entry = *it;
        entry.flags |= flags;
        note.versions.erase(it);
        note.versions.push_back(entry);
    } else {
        note.versions.push_back({version, flags, made});
        if (note.versions.size() > KEPT)
            note.versions.erase(note.versions.begin());
    }
    _dirty = true;
}

// The pointer leads into the note's vector, so a later add, load or forget_old can leave it
// dangling.
const NoteHistory::Entry *NoteHistory::find(const std::string &id, std::uint64_t full) const
{
    const auto note = _notes.find(id);
    if (note == _notes.end())
        return nullptr;
    for (const Entry &entry : note->second.versions) {
        if (entry.version.full == full)
            return &entry;
    }
    return nullptr;
}

bool NoteHistory::_content_with(const std::string &id, std::uint64_t content, unsigned char flags) const
{
    const auto note = _notes.find(id);
    if (note == _notes.end())
        return false;
    // Flags of 0 accept any version; otherwise one shared bit is enough. Versions that differ only
    // in their times answer together.
    return std::any_of(note->second.versions.begin(), note->second.versions.end(), [&](const Entry &e) {
        return e.version.content == content && (flags == 0 || (e.flags & flags));
    });
}

bool NoteHistory::had_content(const std::string &id, std::uint64_t content) const
{
    return _content_with(id, content, 0);
}

bool NoteHistory::content_confirmed(const std::string &id, std::uint64_t content) const
{
    return _content_with(id, content, confirmed);
}

bool NoteHistory::content_made_here(const std::string &id, std::uint64_t content) const
{
    return _content_with(id, content, made_here);
}

bool NoteHistory::content_displaced(const std::string &id, std::uint64_t content) const
{
    return _content_with(id, content, displaced);
}

std::string NoteHistory::content_since(const std::string &id, std::uint64_t content, const std::string &otherwise) const
{
    // otherwise competes too: at 10:00, with entries made at 09:00 and 11:00, the answer is 09:00;
    // at 08:00 it stays 08:00. Entries without a time are passed over.
    std::string since = otherwise;
    const auto note = _notes.find(id);
    if (note == _notes.end())
        return since;
    for (const Entry &entry : note->second.versions) {
        if (entry.version.content == content && !entry.made.empty() && (since.empty() || entry.made < since))
            since = entry.made;
    }
    return since;
}

void NoteHistory::forget_old()
{
    const QDate limit = today().addDays(-FORGET_AFTER_DAYS);
    for (auto it = _notes.begin(); it != _notes.end();) {
        // A note without a valid date, as add leaves it, is kept. The comparison is strict, so one
        // last seen exactly 90 days ago stays.
        if (it->second.seen.isValid() && it->second.seen < limit) {
            it = _notes.erase(it);
            _dirty = true;
        } else {
            ++it;
        }
    }
}

void NoteHistory::set_last_write(std::uint64_t value)
{
    if (value != _last_write)
        _dirty = true;
    _last_write = value;
}

} // namespace store
