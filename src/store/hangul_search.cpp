/*
 * Decides whether a note matches a search query, trying the lower-cased title before the text is
 * even decoded. An ordinary query is then sought in the lower-cased text, and one made of initial
 * consonants in the text as it is and in title and text reduced to their initials.
 */
#include "store/hangul_search.h"

#include "store/text_rules.h"

namespace store {

namespace {

constexpr char16_t SYLLABLE_FIRST = 0xAC00;
constexpr char16_t SYLLABLE_LAST = 0xD7A3;
// Syllables per initial consonant: 21 vowels times 28 finals.
constexpr int SYLLABLES_PER_INITIAL = 21 * 28;

// The initial consonants in syllable order, as compatibility jamo.
constexpr char16_t INITIALS[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
                                   0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

bool is_initial(char16_t c)
{
    for (const char16_t initial : INITIALS) {
        if (c == initial)
            return true;
    }
    return false;
}

} // namespace

bool is_initial_consonant_query(const QString &query)
{
    bool any = false;
    for (const QChar c : query) {
        if (c == QLatin1Char(' '))
            continue;
        if (!is_initial(c.unicode()))
            return false;
        any = true;
    }
    // False for an empty query or one of spaces alone, which the loop lets through.
    return any;
}

QString initial_consonants(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // 장 is 0xC7A5, 7077 past the first syllable; 7077 / 588 is 12, the place of ㅈ. The last
        // syllable gives 18, so the index stays within the table. One unit replaces one, so the
        // length is kept.
        if (u >= SYLLABLE_FIRST && u <= SYLLABLE_LAST)
            c = QChar(INITIALS[(u - SYLLABLE_FIRST) / SYLLABLES_PER_INITIAL]);
    }
    return out;
}

bool search_matches(const QString &query, const QString &lower_title, std::string_view text_utf8)
{
    if (query.isEmpty() || lower_title.contains(query))
        return true;
    const QString text = QString::fromUtf8(text_utf8.data(), static_cast<qsizetype>(text_utf8.size()));
    if (!is_initial_consonant_query(query))
        return unicode_lower(text).contains(query);
    return text.contains(query) || initial_consonants(lower_title).contains(query)
        || initial_consonants(text).contains(query);
}

} // namespace store
