/*
 * Keeps named character styles on the text of a QTextDocument. The settings of each style live in
 * `order`; styled text carries the names in a property of its character format, beside the font
 * and colour worked out from them. Changes go through restyle(), which splits a range into runs of
 * one format, changes each run's names and has derive() build the format anew. Configuring a known
 * style again finds its carriers and refreshes them. Free functions find the format at a position
 * and the word at a caret.
 */
#include "note/text_styles.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace text_styles {

namespace {

bool is_word_char(char32_t c)
{
    return QChar::isLetter(c) || QChar::isDigit(c) || QChar::category(c) == QChar::Punctuation_Connector;
}

// The code point starting at `i`, and how many UTF-16 units it takes.
std::pair<char32_t, int> code_point_at(const QString &text, int i)
{
    const QChar c = text.at(i);
    // A surrogate without its partner is returned as it stands, one unit wide, so a scan always
    // moves on.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

// The code point ending just before `i`, and how many UTF-16 units it takes.
std::pair<char32_t, int> code_point_before(const QString &text, int i)
{
    const QChar c = text.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate())
        return {QChar::surrogateToUcs4(text.at(i - 2), c), 2};
    return {c.unicode(), 1};
}

} // namespace

QTextCharFormat format_at(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid())
        return {};
    // length() counts the line break: for a block at 10 holding "abc" it is 4, so positions 10 to
    // 12 are looked up in the fragments and 13 is the break.
    if (position < block.position() + block.length() - 1) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.contains(position))
                return fragment.charFormat();
        }
        return {};
    }
    // A block's own character format is that of the line break before it.
    const QTextBlock next = block.next();
    return next.isValid() ? next.charFormat() : QTextCharFormat();
}

// Returns [start, end) within the line. In "foo bar", position 5 gives [4, 7), while the blank at
// 3 gives only [3, 4). At the line's end the range is one position long and covers the line break,
// so an empty line yields [0, 1).
std::pair<int, int> word_at(const QString &line, int position)
{
    const int size = static_cast<int>(line.size());
    if (position >= size)
        return {position, position + 1};
    position = std::max(position, 0);
    // A position between the halves of a pair belongs to the pair.
    if (position > 0 && line.at(position).isLowSurrogate() && line.at(position - 1).isHighSurrogate())
        --position;
    const auto [here, width] = code_point_at(line, position);
    if (!is_word_char(here))
        return {position, position + width};
    int start = position;
    while (start > 0) {
        const auto [c, w] = code_point_before(line, start);
        if (!is_word_char(c))
            break;
        start -= w;
    }
    int end = position;
    while (end < size) {
        const auto [c, w] = code_point_at(line, end);
        if (!is_word_char(c))
            break;
        end += w;
    }
    return {start, end};
}

} // namespace text_styles

namespace {

struct Run {
    int from;
    int to;
    QTextCharFormat format;
};

// The stretches of one format in [from, to), line breaks included; the document's final line break cannot be
// styled, and pictures are left out.
QList<Run> runs_of(const QTextDocument *document, int from, int to)
{
    QList<Run> runs;
    to = std::min(to, document->characterCount() - 1);
    if (from >= to)
        return runs;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragments reaching past the limits are cut: one over [5, 12), asked for within [8,
            // 20), gives [8, 12).
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start < end && fragment.charFormat().objectType() == QTextFormat::NoObject)
                runs.append({start, end, fragment.charFormat()});
        }
        const int line_break = block.position() + block.length() - 1;
        const QTextBlock next = block.next();
        if (next.isValid() && line_break >= from && line_break < to)
            runs.append({line_break, line_break + 1, next.charFormat()});
    }
    return runs;
}

} // namespace

TextStyles::TextStyles(QTextDocument *document)
    : document(document)
{
}

// The index doubles as the style's rank: in derive() the higher one wins.
int TextStyles::index_of(const QString &name) const
{
    for (int i = 0; i < order.size(); ++i) {
        if (order[i].name == name)
            return i;
    }
    return -1;
}

bool TextStyles::exists(const QString &name) const
{
    return index_of(name) >= 0;
}

void TextStyles::configure_font(const QString &name, const QFont &font)
{
    const int i = index_of(name);
    if (i < 0) {
        // A new style has no carriers to refresh, since derive() drops names that are not in
        // `order`.
        order.append({name, true, font, {}});
        return;
    }
    order[i].is_font = true;
    order[i].font = font;
    rederive_carriers(name);
}

void TextStyles::configure_color(const QString &name, const QColor &color)
{
    const int i = index_of(name);
    if (i < 0) {
        order.append({name, false, {}, color});
        return;
    }
    order[i].is_font = false;
    order[i].color = color;
    rederive_carriers(name);
}

QStringList TextStyles::names_of(const QTextCharFormat &format)
{
    return format.property(text_styles::NAMES_PROPERTY).toStringList();
}

QTextCharFormat TextStyles::without_styles(QTextCharFormat format)
{
    const auto properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const int key = it.key();
        if ((key >= QTextFormat::FirstFontProperty && key <= QTextFormat::LastFontProperty)
            || key == QTextFormat::ForegroundBrush || key == text_styles::NAMES_PROPERTY)
            format.clearProperty(key);
    }
    return format;
}

// Starts from a format stripped of styles, so nothing of a removed one lingers. Unknown and
// repeated names fall away. Sorting puts the rest in the order they were first configured, and the
// last font and last colour win: with bold configured first and size_20 second, text carrying both
// gets size_20's font. Both names are kept, so removing size_20 brings bold's font back.
QTextCharFormat TextStyles::derive(QTextCharFormat format, QStringList names) const
{
    QList<int> carried;
    for (const QString &name : names) {
        const int i = index_of(name);
        if (i >= 0 && !carried.contains(i))
            carried.append(i);
    }
    std::sort(carried.begin(), carried.end());
    format = without_styles(format);
    if (carried.isEmpty())
        return format;
    QStringList ordered;
    const Style *font = nullptr;
    const Style *color = nullptr;
    for (const int i : carried) {
        ordered.append(order[i].name);
        (order[i].is_font ? font : color) = &order[i];
    }
    format.setProperty(text_styles::NAMES_PROPERTY, ordered);
    if (font)
        format.setFont(font->font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    if (color)
        format.setForeground(color->color);
    return format;
}

void TextStyles::restyle(int from, int to, const std::function<QStringList(QStringList)> &change)
{
    // Listed in full before the first edit, because setting formats can split or merge the
    // fragments being walked. The positions stay valid, as formatting leaves the text's length
    // alone.
    const QList<Run> runs = runs_of(document, from, to);
    QTextCursor cursor(document);
    bool editing = false;
    for (const Run &run : runs) {
        const QTextCharFormat format = derive(run.format, change(names_of(run.format)));
        if (format == run.format)
            continue;
        // The edit block opens only when a run really changes, so adding a style the text already
        // has leaves no edit behind.
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        cursor.setPosition(run.from);
        cursor.setPosition(run.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
}

void TextStyles::add(int from, int to, const QString &name)
{
    restyle(from, to, [&name](QStringList names) {
        names.append(name);
        return names;
    });
}

void TextStyles::remove(int from, int to, const QString &name)
{
    restyle(from, to, [&name](QStringList names) {
        names.removeAll(name);
        return names;
    });
}

// The names stay the same, yet the format can change, because derive() reads the styles' current
// settings.
void TextStyles::refresh(int from, int to)
{
    restyle(from, to, [](QStringList names) { return names; });
}

void TextStyles::rederive_carriers(const QString &name)
{
    QList<std::pair<int, int>> ranges;
    for (const Run &run : runs_of(document, 0, document->characterCount())) {
        if (names_of(run.format).contains(name))
            ranges.append({run.from, run.to});
    }
    if (ranges.isEmpty())
        return;
    // The outer edit block joins those of the single refreshes, so one undo step covers all the
    // carriers.
    QTextCursor batch(document);
    batch.beginEditBlock();
    for (const auto &[from, to] : ranges)
        refresh(from, to);
    batch.endEditBlock();
}

QStringList TextStyles::styles_at(int position) const
{
    return names_of(text_styles::format_at(document, position));
}
