#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <functional>
#include <utility>

class QTextDocument;

// Named styles of one editor: `bold`, `size_N` and `color_RRGGBB`. Each character records the names of the styles it
// carries; what it shows is derived from them. Where two styles on a character set the same property (the font, or
// the text colour), the one created later in this window wins, whole: fonts are never merged.
class TextStyles {
public:
    explicit TextStyles(QTextDocument *document);

    // Creates the style at the end of the order if it is new; every range carrying it shows the new value at once.
    void configure_font(const QString &name, const QFont &font);
    void configure_color(const QString &name, const QColor &color);
    bool exists(const QString &name) const;

    // Ranges are document positions, end exclusive. Pictures carry no styles and keep their format.
    void add(int from, int to, const QString &name);
    void remove(int from, int to, const QString &name);
    // Re-derives the look of a range from the style names its characters carry; names unknown here are dropped.
    void refresh(int from, int to);

    // The names carried by the character at `position`, oldest style first.
    QStringList styles_at(int position) const;

    // The names a format carries.
    static QStringList names_of(const QTextCharFormat &format);
    // A format stripped of every style: no names, no font or colour of its own.
    static QTextCharFormat without_styles(QTextCharFormat format);

private:
    struct Style {
        QString name;
        bool is_font = true;
        QFont font;
        QColor color;
    };

    int index_of(const QString &name) const;
    QTextCharFormat derive(QTextCharFormat format, QStringList names) const;
    void restyle(int from, int to, const std::function<QStringList(QStringList)> &change);
    void rederive_carriers(const QString &name);

    QTextDocument *document;
    QList<Style> order;
};

namespace text_styles {

// The property of a character format holding the style names.
inline constexpr int NAMES_PROPERTY = QTextFormat::UserProperty + 1;

// The format of the character at `position`, the line break at the end of a block included.
QTextCharFormat format_at(const QTextDocument *document, int position);

// The word holding the character at `position` of `line` (the character just after a cursor there): a maximal
// run of letters of any script, digits and connecting punctuation, or any other single character on its own. At
// or past the line's end the word is the line break. UTF-16 offsets, end exclusive; a surrogate pair is one
// character and never split.
std::pair<int, int> word_at(const QString &line, int position);

} // namespace text_styles
