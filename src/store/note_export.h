#pragma once

#include "store/note_record.h"

#include <QString>
#include <QStringList>

namespace store {

// What DIR keeps of the files an export wrote there, so that a later export replaces those and nothing else.
inline const QString EXPORT_MANIFEST = QStringLiteral(".tolvik-export.json");
// The trashed notes go into this folder of DIR.
inline const QString EXPORT_TRASH_DIR = QStringLiteral("휴지통");

struct ExportResult {
    bool ok = false;
    // When not ok: one line saying what could not be done.
    QString error;
    // Names written, relative to DIR, in the order written.
    QStringList files;
    int notes = 0;
    int trashed = 0;
};

// Writes every note of `notes` (and of `trash` when `with_trash`) into `dir` as a Markdown file named by its
// title, and the records themselves as index.json, in the data file's own form. `dir` is made when only it is
// missing. A file that is there already is replaced only when it is still exactly what an export wrote;
// any other takes the next free name ("제목 (2).md"). Names differing only in case count as the same, for the
// file systems that do.
ExportResult export_notes(const QString &dir, const Json &notes, const Json &trash, bool with_trash);

} // namespace store
