// Any note text: the picture tokens found are in order, never overlap, and each is exactly the token of its path.
#include "store/picture_rules.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    int previous_end = 0;
    const QList<store::ImageToken> tokens = store::find_image_tokens(text);
    // The rule as a regular expression, on texts short enough for its quadratic worst case.
    if (text.size() <= 4096) {
        static const QRegularExpression pattern(QStringLiteral("\\[IMAGE:([^\\n]*?)\\]"));
        qsizetype i = 0;
        for (auto it = pattern.globalMatch(text); it.hasNext(); ++i) {
            const auto match = it.next();
            if (i >= tokens.size() || tokens[i].start != match.capturedStart() || tokens[i].end != match.capturedEnd()
                || tokens[i].path != match.captured(1))
                std::abort();
        }
        if (i != tokens.size())
            std::abort();
    }
    for (const store::ImageToken &token : tokens) {
        if (token.start < previous_end || token.end <= token.start || token.end > text.size())
            std::abort();
        if (text.mid(token.start, token.end - token.start) != store::image_token(token.path))
            std::abort();
        if (token.path.contains(u'\n') || token.path.contains(u']'))
            std::abort();
        previous_end = token.end;
    }
    return 0;
}
