#pragma once

#include "store/note_record.h"

#include <QString>

// A note's text as Markdown and back, and the file names notes are written under. No widgets, so they test as
// tables.
namespace store {

// The marks that open a checklist line; the stored text holds them exactly, a space after each.
inline constexpr char16_t OPEN_BOX = u'☐';
inline constexpr char16_t DONE_BOX = u'☑';
inline const QString OPEN_ITEM = QStringLiteral("☐ ");
inline const QString DONE_ITEM = QStringLiteral("☑ ");

// Where a checklist line's box stands: the UTF-16 offset of its box after the line's leading white space, or -1
// when the line is no checklist item.
int checklist_box_at(const QString &line);

// The longest file name written, in bytes of UTF-8, the ".md" and a number for a repeated name included. Well
// under the 255 bytes every common file system allows, so that a copy elsewhere still fits.
inline constexpr int LONGEST_FILE_NAME = 200;

// A title as a file name without its extension: control characters removed, "/", "\" and what FAT and NTFS
// refuse (: * ? " < > |) as "_", white space at the ends and leading and trailing dots taken off, cut at a
// character boundary to leave room for `reserve` more bytes of the name. "새 메모" where nothing is left.
QString file_name_stem(const QString &title, int reserve = 12);

// A note as a Markdown file: its title as the first heading, then its text with bullets as "- ", checklist
// items as "- [ ] " / "- [x] " and pictures as Markdown images of their paths. A line of the text that
// Markdown would read as one of these is escaped with a backslash, so that reading it back gives the text.
QString note_markdown(const QString &title, const QString &text);

// The note text of a Markdown or plain-text file: "- [ ] " and "- [x] " items become checklist lines, "- " and
// "* " items bullets, a Markdown image of a path the picture token, a backslash before a mark is dropped, and a
// first heading that only repeats the title the rest gives is left out. Line ends become line feeds.
QString text_from_markdown(const QString &markdown);

} // namespace store
