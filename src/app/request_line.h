#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace app {

// What a later start asks of the running copy over the one-copy socket: one line per connection.
//   "show\n"                   show and raise the manager window
//   "quit\n"                   shut down as the manager's close button does
//   "new-note\n"               a new blank note, as "＋ 새 메모" makes
//   "new-note <base64>\n"      a new note with text: UTF-8 in standard base64, never more than 1 MiB decoded
//   "import <base64>\n"        adds the notes found at an absolute path (UTF-8 in standard base64, at most
//                              4096 bytes); the answer is a line of counts
// Anything else is refused.
struct Request {
    enum class Kind { show, new_note, quit, import_notes };
    Kind kind = Kind::show;
    // new_note: the text; import_notes: the path.
    QString text;

    bool operator==(const Request &) const = default;
};

QByteArray request_line(const Request &request);
std::optional<Request> parse_request_line(const QByteArray &line);
// No accepted line is longer, line feed included.
qsizetype longest_request_line();

} // namespace app
