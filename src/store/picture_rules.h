#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

// Pictures in a note's text are stored as image tokens, "[IMAGE:<path>]"; these are the rules that need no window.
namespace store {

inline constexpr int PICTURE_MAX_WIDTH = 300;

struct ImageToken {
    int start = 0; // UTF-16 offsets into the text, end exclusive
    int end = 0;
    QString path;
};

QString image_token(const QString &path);

// Tokens as an opening note finds them: "[IMAGE:", the shortest run without a line feed, "]"; left to right,
// never overlapping. A path holding "]" is therefore cut at its first "]".
QList<ImageToken> find_image_tokens(const QString &text);

// The size a picture is shown at: wider than 300 pixels it is scaled to 300 wide, computed in double precision and
// truncated, so 562 wide comes out 299. Nothing when a side is or would become 0 pixels.
std::optional<QSize> display_size(QSize picture);

} // namespace store
