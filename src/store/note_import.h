#pragma once

#include "store/note_record.h"

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace store {

// No file larger than this is taken as a note, nor a data file larger than LONGEST_IMPORTED_DATA_FILE.
inline constexpr qint64 LONGEST_IMPORTED_FILE = 4 << 20;
inline constexpr qint64 LONGEST_IMPORTED_DATA_FILE = 64 << 20;

// What one source holds, read and not yet added anywhere.
struct ImportSet {
    enum class Kind { data_file, text_files, xpad };
    Kind kind = Kind::text_files;
    // Keyed by the source's own ids for a data file, by the file name otherwise; in the source's order.
    Json notes = Json::object();
    Json trash = Json::object();
    // Files passed over: unreadable, not UTF-8, not a regular file, or a note and its content file that do not
    // make a pair; and those larger than the bounds above.
    int unreadable = 0;
    int too_large = 0;
    // When the source as a whole cannot be used: one line saying why, and nothing else is set.
    QString error;
};

// Reads a Tolvik data file or backup, a folder of Markdown or plain-text files (".md", ".markdown", ".txt"), a
// single such file, or xpad's folder (its "info-*" files). Only regular files are read, never through a FIFO
// or a device; nothing is written.
ImportSet read_import_source(const QString &path);

// The note of a plain-text or Markdown file's bytes; nothing when they are not UTF-8.
std::optional<Json> note_from_text_file(const QByteArray &bytes, const QString &updated, int cascade);
// The placement of an xpad "info-*" file and the name of its content file; nothing without a usable content line.
struct XpadInfo {
    QString geometry;
    QString content;
};
std::optional<XpadInfo> parse_xpad_info(const QByteArray &bytes);

// What an import adds to the maps: every record under a fresh id. A record of a data file is left out when the
// same record (its "updated" time aside) is there already, under its own id or another one.
struct ImportPlan {
    std::vector<std::pair<std::string, Json>> notes;
    std::vector<std::pair<std::string, Json>> trash;
    int same = 0;
};
ImportPlan plan_import(const Json &notes, const Json &trash, const ImportSet &set);

// Keeps `bytes` (the data file as it was before an import) in the backup folder as
// "tolvik-before-import-<time>.json", never replacing a file; the newest BACKUPS_KEPT such copies stay. The
// error message, or empty.
QString keep_import_backup(const std::string &bytes);

// An import into the data file at `path` while no copy of the program runs on it: one write, after the backup.
struct ImportOutcome {
    ImportPlan plan;
    QString error;
};
ImportOutcome import_into_file(const QString &path, const ImportSet &set);

// The running copy's answer to an import, and its reading.
QByteArray import_answer(const ImportSet &set, const ImportPlan &plan, const QString &error);
struct ImportCounts {
    int notes = 0;
    int trash = 0;
    int same = 0;
    int unreadable = 0;
    int too_large = 0;
    QString error;
};
std::optional<ImportCounts> parse_import_answer(const QByteArray &answer);
ImportCounts import_counts(const ImportSet &set, const ImportPlan &plan, const QString &error);
// "메모 3개를 가져왔습니다 ..." for the terminal.
QString import_report(const ImportCounts &counts);

} // namespace store
