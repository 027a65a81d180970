#pragma once

#include <QString>
#include <string_view>

// Searching Korean by initial consonants, as Korean users type to find "장보기" with "ㅈㅂㄱ".
namespace store {

// A query made only of the nineteen initial consonants (compatibility jamo) and spaces, with at least one
// consonant.
bool is_initial_consonant_query(const QString &query);

// The text with every Hangul syllable replaced by its initial consonant; everything else is kept.
QString initial_consonants(const QString &text);

// Whether a search query (already stripped and lower-cased) finds a note: a substring of its lower-cased title or
// text, or, for a query of initial consonants, also of their initial consonants. Lower-casing leaves syllables and
// jamo as they are, so the lower-cased title serves for both.
bool search_matches(const QString &query, const QString &lower_title, std::string_view text_utf8);

} // namespace store
