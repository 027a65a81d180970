#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

class QPainter;
class QRect;

// Symbols and emoji in the controls are drawn as solid pictures in the text colour. A symbol font draws them
// as thin outlines that are hard to see, and a colour emoji ignores the colour that carries meaning (the pin is
// red while pinned). Each picture is the colour emoji's silhouette, or for the simple geometric symbols a shape
// of our own, thick enough to read at the small sizes of the controls.
namespace ui {

// Whether `c` is drawn as a picture rather than as a letter of the text's font.
bool is_glyph(char32_t c);

// One piece of a text: a run of letters, or a single glyph (its variation selector included).
struct TextRun {
    QString text;
    bool glyph = false;
};
QList<TextRun> split_runs(const QString &text);

// The glyph's picture at the size of `font`: white, its shape in the alpha channel; made once per application,
// size and device pixel ratio. At a `ratio` above 1 (a scaled screen) it is the same shape in the same logical
// size, drawn in `ratio` times the pixels, with that device pixel ratio.
QImage glyph_mask(const QString &glyph, const QFont &font, qreal ratio = 1.0);
// The same picture filled with `color`.
QImage glyph_image(const QString &glyph, const QFont &font, const QColor &color, qreal ratio = 1.0);

// Width and height of a single line of `text` with its glyphs as pictures.
int text_width(const QFont &font, const QString &text);
QSize text_size(const QFont &font, const QString &text);
// `text` cut at the right with "…" so that it fits `width`; unchanged when it fits.
QString elided(const QFont &font, const QString &text, int width);
// One line of `text` in `rect`, aligned by `alignment` (horizontal and vertical flags), letters in `font`.
void draw_text(QPainter &painter, const QRect &rect, int alignment, const QString &text, const QFont &font,
               const QColor &color);

} // namespace ui
