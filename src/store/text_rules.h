#pragma once

#include <QString>

namespace store {

// White space as Python's str.isspace() has it: besides the usual characters also U+001C..U+001F, U+0085 and
// the Unicode space and line separators.
bool is_space(char32_t c);
QString strip_text(const QString &text);

// The first `count` code points; a surrogate pair is never split.
QString left_code_points(const QString &text, int count);

// Unicode's full lower-casing in the root locale: context rules (a final capital sigma becomes ς) and mappings to
// more than one character (İ becomes i and a combining dot) included, and no language's own rules (a Turkish I
// stays i), whatever the user's locale.
QString unicode_lower(const QString &text);

// A note's title: the first line of its stripped text, at most 20 code points, or "새 메모" for a blank text.
// White space at the end of that first line stays.
QString derive_title(const QString &text);

} // namespace store
