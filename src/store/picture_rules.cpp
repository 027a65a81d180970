#include "store/picture_rules.h"

namespace store {

QString image_token(const QString &path)
{
    return QStringLiteral("[IMAGE:") + path + u']';
}

QList<ImageToken> find_image_tokens(const QString &text)
{
    // The tokens of the pattern "\[IMAGE:([^\n]*?)\]" matched left to right, found in one pass: the regular
    // expression tries every opening again up to the line's end, quadratic on a long line of openings.
    static const QString opening = QStringLiteral("[IMAGE:");
    QList<ImageToken> tokens;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(opening, from);
        if (start < 0)
            break;
        qsizetype end = start + opening.size();
        while (end < text.size() && text[end] != u']' && text[end] != u'\n')
            ++end;
        if (end >= text.size())
            break;
        if (text[end] == u'\n') {
            // No opening before this line feed can close: the first "]" after any of them is past it too.
            from = end + 1;
            continue;
        }
        const qsizetype path_start = start + opening.size();
        tokens.append({static_cast<int>(start), static_cast<int>(end + 1), text.mid(path_start, end - path_start)});
        from = end + 1;
    }
    return tokens;
}

std::optional<QSize> display_size(QSize picture)
{
    const int width = picture.width();
    const int height = picture.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (width <= PICTURE_MAX_WIDTH)
        return picture;
    const double ratio = double(PICTURE_MAX_WIDTH) / width;
    const int new_width = static_cast<int>(width * ratio);
    const int new_height = static_cast<int>(height * ratio);
    if (new_width <= 0 || new_height <= 0)
        return std::nullopt;
    return QSize(new_width, new_height);
}

} // namespace store
