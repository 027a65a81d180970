// Any note text written as Markdown and read back is the same text; any file read as a note or as an xpad info
// file gives a usable result without crashing.
#include "store/geometry.h"
#include "store/note_import.h"
#include "store/note_markdown.h"
#include "store/text_rules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    // A carriage return is a line end to a reader of the file, whatever the note held.
    if (!text.contains(u'\r')) {
        const QString markdown = store::note_markdown(store::derive_title(text), text);
        if (store::text_from_markdown(markdown) != text)
            std::abort();
    }
    if (const std::optional<store::Json> note = store::note_from_text_file(bytes, QStringLiteral("2026-01-01T00:00:00"), 3)) {
        if (!note->is_object() || !(*note)["text"].is_string() || !(*note)["title"].is_string())
            std::abort();
    }
    if (const std::optional<store::XpadInfo> info = store::parse_xpad_info(bytes)) {
        if (!info->content.startsWith(QStringLiteral("content-")) || info->content.contains(u'/'))
            std::abort();
        if (!info->geometry.isEmpty() && !store::parse_geometry(info->geometry))
            std::abort();
    }
    return 0;
}
