/*
 * Translates between a Request and the single line that carries it over the socket. Text and paths
 * travel as base64, so line feeds inside them cannot end the line early. The parser is strict: it
 * compares fixed lines byte for byte, and bounds the length of all others before decoding them.
 */
#include "app/request_line.h"

#include "app/command_line.h"

#include <QStringDecoder>

namespace app {

namespace {

const QByteArray SHOW = QByteArrayLiteral("show\n");
const QByteArray QUIT = QByteArrayLiteral("quit\n");
const QByteArray NEW_NOTE = QByteArrayLiteral("new-note\n");
const QByteArray NEW_NOTE_WITH = QByteArrayLiteral("new-note ");
const QByteArray IMPORT = QByteArrayLiteral("import ");
constexpr qsizetype LONGEST_PATH = 4096;

std::optional<QString> decoded_text(const QByteArray &payload, qsizetype longest)
{
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    // One spelling per text: what does not encode back to itself (missing padding, stray bits) is not ours.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > longest
        || decoded.decoded.toBase64() != payload)
        return std::nullopt;
    // Stateless decoding reports a character cut off at the end as an error, so a damaged payload
    // is refused whole.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(decoded.decoded);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QByteArray request_line(const Request &request)
{
    switch (request.kind) {
    case Request::Kind::show:
        return SHOW;
    case Request::Kind::quit:
        return QUIT;
    case Request::Kind::import_notes:
        return IMPORT + request.text.toUtf8().toBase64() + '\n';
    case Request::Kind::new_note:
        break;
    }
    // A blank note must use the bare form, because decoded_text refuses an empty payload after
    // "new-note ".
    if (request.text.isEmpty())
        return NEW_NOTE;
    return NEW_NOTE_WITH + request.text.toUtf8().toBase64() + '\n';
}

std::optional<Request> parse_request_line(const QByteArray &line)
{
    if (line == SHOW)
        return Request{Request::Kind::show, {}};
    if (line == QUIT)
        return Request{Request::Kind::quit, {}};
    if (line == NEW_NOTE)
        return Request{Request::Kind::new_note, {}};
    if (!line.endsWith('\n') || line.size() > longest_request_line())
        return std::nullopt;
    if (line.startsWith(IMPORT)) {
        // The slice drops the prefix and the line feed checked above. For "import \n" that leaves
        // 8 - 7 - 1 = 0 bytes, which decoded_text refuses.
        const std::optional<QString> path =
            decoded_text(line.sliced(IMPORT.size(), line.size() - IMPORT.size() - 1), LONGEST_PATH);
        // Only a whole path: the running copy's own directory says nothing about where the asking side stood.
        if (!path || !path->startsWith(u'/'))
            return std::nullopt;
        return Request{Request::Kind::import_notes, *path};
    }
    if (!line.startsWith(NEW_NOTE_WITH))
        return std::nullopt;
    const std::optional<QString> text =
        decoded_text(line.sliced(NEW_NOTE_WITH.size(), line.size() - NEW_NOTE_WITH.size() - 1), LONGEST_NOTE_TEXT);
    if (!text)
        return std::nullopt;
    return Request{Request::Kind::new_note, *text};
}

qsizetype longest_request_line()
{
    // Base64 turns each started group of 3 bytes into 4 characters: 1048576 bytes make 349526
    // groups and 1398104 characters, and with the 9-byte prefix and the line feed the limit is
    // 1398114. Import lines stay far below it, as their path is at most 4096 bytes.
    return NEW_NOTE_WITH.size() + (LONGEST_NOTE_TEXT + 2) / 3 * 4 + 1;
}

} // namespace app
