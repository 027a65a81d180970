/*
 * Cuts a note's text down to its title: white space is stripped from both ends, everything from
 * the first line boundary on is dropped, and what remains is limited in code points rather than
 * UTF-16 units.
 */
#include "store/text_rules.h"

#include "store/note_record.h"

namespace store {

bool is_space(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Line boundaries of the first-line rule.
bool is_line_boundary(char16_t c)
{
    // Each of these is also white space to is_space, so stripped text that is not empty cannot
    // begin with one and its first line has at least one character. 0x1F is white space there but
    // ends no line here.
    switch (c) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x85:
    case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QString strip_text(const QString &text)
{
    // Every character of is_space lies in the Basic Multilingual Plane, so UTF-16 units can be tested alone.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text.at(begin).unicode()))
        ++begin;
    while (end > begin && is_space(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

QString left_code_points(const QString &text, int count)
{
    qsizetype units = 0;
    // For "a", a surrogate pair and "b" with a count of 2, units goes 1, then 3, and three units
    // are returned. An unpaired surrogate counts as one code point.
    for (int taken = 0; taken < count && units < text.size(); ++taken) {
        if (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate())
            units += 2;
        else
            units += 1;
    }
    return text.left(units);
}

QString derive_title(const QString &text)
{
    const QString stripped = strip_text(text);
    if (stripped.isEmpty())
        return DEFAULT_TITLE;
    qsizetype end = 0;
    while (end < stripped.size() && !is_line_boundary(stripped.at(end).unicode()))
        ++end;
    return left_code_points(stripped.left(end), 20);
}

} // namespace store
