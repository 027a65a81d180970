#include "store/picture_rules.h"

#include <QRegularExpression>

namespace store {

QString image_token(const QString &path)
{
    return QStringLiteral("[IMAGE:") + path + u']';
}

QList<ImageToken> find_image_tokens(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\[IMAGE:([^\\n]*?)\\]"));
    QList<ImageToken> tokens;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        tokens.append({static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedEnd()),
                       match.captured(1)});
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
