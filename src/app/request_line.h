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
// Anything else is refused.
struct Request {
    enum class Kind { show, new_note, quit };
    Kind kind = Kind::show;
    QString text;

    bool operator==(const Request &) const = default;
};

QByteArray request_line(const Request &request);
std::optional<Request> parse_request_line(const QByteArray &line);
// No accepted line is longer, line feed included.
qsizetype longest_request_line();

} // namespace app
