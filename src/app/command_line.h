#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace app {

// What one start of the program was asked to do.
struct Command {
    enum class Kind { start, new_note, show, quit, autostart, export_notes, import_notes, help, version, error };
    Kind kind = Kind::start;
    // new_note: the words given, joined by spaces (empty: a blank note).
    QString text;
    // new_note: the text is to come from standard input.
    bool text_from_stdin = false;
    // autostart: on or off.
    bool on = false;
    // export_notes: the folder; import_notes: what to import. As the system passed it.
    QString path;
    // export_notes: the trashed notes too.
    bool with_trash = false;
    // error: one line that says what was wrong.
    QString error;
};

// The longest text a new note may be given from outside, in bytes of UTF-8.
constexpr qsizetype LONGEST_NOTE_TEXT = 1 << 20;

// `arguments` without the program's own name, as the system passed them (UTF-8).
Command parse_command_line(const QList<QByteArray> &arguments);

QString usage_text();
QString version_text();

// Text for a new note from raw bytes: valid UTF-8 of at most LONGEST_NOTE_TEXT bytes, line ends made line feeds
// and one final line feed dropped (a file or `echo` ends its last line with one). Otherwise the error message.
struct NoteText {
    QString text;
    QString error;
};
NoteText note_text_from_bytes(const QByteArray &bytes);

// Reads `fd` to its end, but stops once it holds more than the longest note text; nothing when reading fails.
std::optional<QByteArray> read_bounded(int fd);

} // namespace app
