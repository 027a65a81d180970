/*
 * Checks searching notes by Korean initial consonants at three levels: reducing a text to its
 * initials, deciding whether one note matches a query, and building the filtered list with its
 * status line. A query made of initials is held against the reduced text, while other queries are
 * searched literally. The first two levels run from data tables, the last on one small set of
 * notes.
 */
#include "store/hangul_search.h"
#include "store/note_list.h"

#include <QTest>

using namespace store;

class TestHangulSearch : public QObject {
    Q_OBJECT

private slots:
    void initial_consonants_of_text_data();
    void initial_consonants_of_text();
    void queries_find_notes_data();
    void queries_find_notes();
    void the_list_and_its_status_count_initial_consonant_matches();
};

void TestHangulSearch::initial_consonants_of_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");
    QTest::newRow("every syllable becomes its initial consonant") << "장보기" << "ㅈㅂㄱ";
    QTest::newRow("syllables with a final consonant keep only the initial") << "닭볶음탕" << "ㄷㅂㅇㅌ";
    QTest::newRow("double initials stay double") << "까치 빵 쌀 짜다 떡" << "ㄲㅊ ㅃ ㅆ ㅉㄷ ㄸ";
    // U+AC00 and U+D7A3 bound the syllable block, where each initial covers 21 vowels x 28 finals
    // = 588 code points. The last offset is 11171, and 11171 / 588 = 18, the last of the 19
    // initials.
    QTest::newRow("the first and the last syllable of the block")
        << QString(QChar(0xAC00)) + QChar(0xD7A3) << "ㄱㅎ";
    QTest::newRow("Latin, digits, jamo and emoji are kept as they are")
        << QStringLiteral("Ab1 ㅋㅋ 회의😀") << QStringLiteral("Ab1 ㅋㅋ ㅎㅇ😀");
    QTest::newRow("an empty text stays empty") << "" << "";
}

void TestHangulSearch::initial_consonants_of_text()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    QCOMPARE(initial_consonants(text), initials);
}

void TestHangulSearch::queries_find_notes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // Checked apart from the match itself, since a row can find its note by either way of
    // searching.
    QTest::addColumn<bool>("consonant_query");
    QTest::newRow("initials find a title") << "ㅈㅂㄱ" << "장보기" << "" << true << true;
    QTest::newRow("initials with a space find two words") << "ㅎㅇ ㅁㅁ" << "x" << "오늘 회의 메모" << true << true;
    QTest::newRow("initials find the start of a word") << "ㄱㄴ" << "가나다" << "" << true << true;
    QTest::newRow("initials find the middle of a word") << "ㄴㄷ" << "가나다" << "" << true << true;
    // "가나다" reduces to "ㄱㄴㄷ", which contains "ㄱㄴ" and "ㄴㄷ" but not "ㄱㄷ": the match is a substring,
    // not a subsequence.
    QTest::newRow("initials must stand in a row") << "ㄱㄷ" << "가나다" << "" << false << true;
    QTest::newRow("a space in the query must be a space in the text") << "ㅎㅇㅁㅁ" << "회의 메모" << "" << false
                                                                       << true;
    QTest::newRow("initials find the text of a note whose title does not match") << "ㅅㅈ" << "memo"
                                                                                 << "사진 두 장" << true << true;
    // Jamo pass through the reduction unchanged, so "웃겨 ㅋㅋㅋ" becomes "ㅇㄱ ㅋㅋㅋ" and still contains
    // the query.
    QTest::newRow("literal jamo in a note still match") << "ㅋㅋ" << "" << "웃겨 ㅋㅋㅋ" << true << true;
    // One character that is no initial turns the whole query into a literal one, and "장보기" does
    // not contain "ㅈㅏ" as written.
    QTest::newRow("initials mixed with a vowel are an ordinary query") << "ㅈㅏ" << "장보기" << "" << false << false;
    QTest::newRow("initials mixed with a syllable are an ordinary query") << "ㅈ보" << "장보기" << "" << false << false;
    // "ㄳ" can end a syllable but not begin one. "몫" contains it as its final, yet a literal search
    // compares whole syllables and finds nothing.
    QTest::newRow("a cluster consonant is no initial and searches literally") << "ㄳ" << "몫" << "" << false << false;
    QTest::newRow("a cluster consonant written in the text is found literally") << "ㄳ" << "ㄳ" << "" << true << false;
    QTest::newRow("an ordinary query still ignores case") << "banana" << "" << "BANANA split" << true << false;
    // The query is not reduced, otherwise "장" would become "ㅈ" and match this title.
    QTest::newRow("an ordinary Hangul query matches syllables, not initials") << "장" << "ㅈ" << "" << false << false;
    QTest::newRow("an empty query finds everything") << "" << "" << "" << true << false;
}

void TestHangulSearch::queries_find_notes()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(bool, consonant_query);
    QCOMPARE(is_initial_consonant_query(query), consonant_query);
    const std::string utf8 = text.toStdString();
    // The title is handed over in lower case, the text as UTF-8 in its own case; the "BANANA
    // split" row relies on the text being compared without regard to case.
    QCOMPARE(search_matches(query, title.toLower(), utf8), found);
}

void TestHangulSearch::the_list_and_its_status_count_initial_consonant_matches()
{
    Json notes = Json::object();
    // The notes are added in an order other than that of their times, so the expected "d", "a" can
    // come from the sort but not from the map.
    notes["a"] = {{"title", "장보기"}, {"text", "장보기\n우유"}, {"updated", "2026-01-01T10:00:00"}};
    notes["b"] = {{"title", "Jobs"}, {"text", "좋은 방법 고민"}, {"updated", "2026-01-03T10:00:00"}};
    notes["c"] = {{"title", "회의"}, {"text", "회의 메모"}, {"updated", "2026-01-02T10:00:00"}};
    notes["d"] = {{"title", "ㅈㅂㄱ"}, {"text", ""}, {"updated", "2026-01-04T10:00:00"}};
    // The spaces around the query have to be dropped first: "ㅈㅂㄱ" with a space on both sides
    // occurs in none of these notes.
    const ListOrder order = list_order(notes, search_query(QStringLiteral(" ㅈㅂㄱ ")), SORT_BY_UPDATED);
    QStringList ids;
    for (std::size_t i = 0; i < order.size(); ++i)
        ids.append(QString::fromUtf8(order.id(i).data(), qsizetype(order.id(i).size())));
    // A literal match and a match by initials, newest first; "좋은 방법 고민" has "ㅈㅇ ㅂㅂ ㄱㅁ", not "ㅈㅂㄱ".
    QCOMPARE(ids, (QStringList{"d", "a"}));
    // The total counts all four notes, not the two that were found.
    QCOMPARE(list_status(order.size(), notes.size(), true), QStringLiteral("검색됨 2 / 총 4개"));
    // A space inside the query is kept and must match: "좋은 방법" reduces to "ㅈㅇ ㅂㅂ", so "b" alone is
    // found.
    QCOMPARE(list_order(notes, QStringLiteral("ㅈㅇ ㅂㅂ"), SORT_BY_TITLE).size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestHangulSearch)
#include "test_hangul_search.moc"
