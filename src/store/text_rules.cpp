#include "store/text_rules.h"

#include "store/note_record.h"

#include <unicode/ustring.h>

#include <algorithm>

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

QString unicode_lower(const QString &text)
{
    // Plain ASCII, the common case of a search, has no context rules: Qt's own mapping gives the same and does not
    // copy a text that is already lower case.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toLower();
    static_assert(sizeof(UChar) == sizeof(QChar));
    const auto *source = reinterpret_cast<const UChar *>(text.constData());
    const auto length = static_cast<int32_t>(text.size());
    // A few characters grow (İ takes two units); one retry with the size ICU asks for covers them.
    QString lower(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = u_strToLower(reinterpret_cast<UChar *>(lower.data()), static_cast<int32_t>(lower.size()),
                                   source, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lower.resize(written);
        status = U_ZERO_ERROR;
        written = u_strToLower(reinterpret_cast<UChar *>(lower.data()), static_cast<int32_t>(lower.size()), source,
                               length, "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower();
    lower.resize(written);
    return lower;
}

} // namespace store
