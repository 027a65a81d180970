/*
 * Checks how notes are ordered, searched and previewed, against tables of expected strings and
 * against slower answers worked out in a plain way. The ordering tests carry one ListOrder through
 * many edits and, after each update_list_order, compare it with a list_order built afresh from the
 * same map. Random input comes from fixed seeds, so a failing round comes back on the next run. Qt
 * Test runs the private slots in the order they are declared; a slot ending in _data only fills
 * the table for the slot of the same name without it.
 */
#include "store/note_list.h"
#include "store/text_rules.h"

#include <QRandomGenerator>
#include <QTest>
#include <unicode/uloc.h>

using namespace store;

class TestNoteList : public QObject {
    Q_OBJECT

private slots:
    void previews_data();
    void previews();
    void previews_agree_with_stripping_the_whole_text();
    void row_previews_show_pictures_as_glyphs_data();
    void row_previews_show_pictures_as_glyphs();
    void titles_compare_in_code_point_order();
    void searches_lower_case_as_unicode_does_data();
    void searches_lower_case_as_unicode_does();
    void trash_stands_newest_first_and_keeps_ties();
    void one_changed_record_is_placed_as_a_full_sort_would_place_it();
    void an_order_for_other_ids_or_another_sort_is_not_mended();
    void a_long_run_of_typing_keeps_the_order_of_a_full_sort();
};

namespace {

// Copies the ids into strings of its own, so a list taken before an edit can still be compared
// after the order has changed.
std::vector<std::string> ids_of(const ListOrder &order)
{
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < order.size(); ++i)
        ids.emplace_back(order.id(i));
    return ids;
}

// Few distinct values, so that ties, which keep the map's order, are common.
Json random_record(QRandomGenerator &random)
{
    // The bounds drawn below must match the lengths of these arrays, seven titles, five texts and
    // four colours, or an index would run past the end.
    static const char *titles[] = {"장보기", "Meeting", "meeting", "가나", "", "😀 emoji", "zeta"};
    static const char *texts[] = {"우유 사기", "call Bob", "", "장 보기 목록", "zeta zeta"};
    static const char *colors[] = {"노랑", "파랑", "초록", "분홍"};
    Json record = Json::object();
    record["title"] = titles[random.bounded(7)];
    record["text"] = texts[random.bounded(5)];
    if (random.bounded(6) != 0)
        record["color"] = colors[random.bounded(4)];
    // Three days and three seconds give nine possible times; day digit 2 and second digit 1, for
    // instance, make 2026-12-12T10:00:01.
    record["updated"] = "2026-12-1" + std::to_string(random.bounded(3)) + "T10:00:0" + std::to_string(random.bounded(3));
    return record;
}

} // namespace

void TestNoteList::one_changed_record_is_placed_as_a_full_sort_would_place_it()
{
    QRandomGenerator random(1216);
    const QString sorts[] = {SORT_BY_UPDATED, SORT_BY_TITLE, SORT_BY_COLOR};
    // An edit gives a note a new title and text, so under a query it may start or stop matching,
    // and the mended order has to gain or lose it. The query ㅈㅂ reaches 장보기 through its initial
    // consonants.
    const QString queries[] = {QString(), QStringLiteral("meeting"), QStringLiteral("ㅈㅂ"), QStringLiteral("zeta")};
    for (int round = 0; round < 300; ++round) {
        Json notes = Json::object();
        const int count = 1 + int(random.bounded(30));
        for (int i = 0; i < count; ++i)
            notes["n" + std::to_string(i)] = random_record(random);
        const QString &sort = sorts[round % 3];
        const QString &query = queries[random.bounded(4)];
        ListOrder order = list_order(notes, query, sort);
        // Rounds of edits, each placed on the order the last one left; several records may change in one round.
        for (int edit = 0; edit < 5; ++edit) {
            std::vector<std::string> changed;
            for (int k = 1 + int(random.bounded(3)); k > 0; --k) {
                const std::string id = "n" + std::to_string(random.bounded(count));
                // The id is already in the map, so the assignment replaces the value and leaves
                // the key where it stood. A key that moved would change how ties fall.
                notes[id] = random_record(random);
                if (std::find(changed.begin(), changed.end(), id) == changed.end())
                    changed.push_back(id);
            }
            // The map is changed first; the update is then told only which ids to look at again.
            // It must accept the job here, since the set of ids, the query and the sort are still
            // those the order was built for.
            QVERIFY(update_list_order(order, notes, changed, query, sort));
            const ListOrder full = list_order(notes, query, sort);
            QCOMPARE(ids_of(order), ids_of(full));
            // Compares addresses, not values: find_record must lead to the very element inside
            // notes, even where two records have equal content.
            for (std::size_t i = 0; i < order.size(); ++i)
                QCOMPARE(find_record(notes, order, i), &notes[std::string(order.id(i))]);
        }
    }
}

// Each refusal has to leave the order untouched, which the comparison with the ids taken
// beforehand checks at the end for all of them together.
void TestNoteList::an_order_for_other_ids_or_another_sort_is_not_mended()
{
    Json notes = Json::object();
    for (int i = 0; i < 4; ++i)
        notes["n" + std::to_string(i)] = Json{{"title", "t" + std::to_string(i)}, {"updated", "2026-12-16T10:00:00"}};
    ListOrder order = list_order(notes, {}, SORT_BY_TITLE);
    const std::vector<std::string> before = ids_of(order);

    QVERIFY(!update_list_order(order, notes, {"n1"}, {}, SORT_BY_UPDATED));
    // Every title contains t, so this query would let all four notes through and give the same
    // list. It is refused all the same, because the order was built for another query.
    QVERIFY(!update_list_order(order, notes, {"n1"}, QStringLiteral("t"), SORT_BY_TITLE));
    Json added = notes;
    added["n9"] = Json{{"title", "a"}};
    QVERIFY(!update_list_order(order, added, {"n9"}, {}, SORT_BY_TITLE));
    Json removed = notes;
    removed.erase("n2");
    QVERIFY(!update_list_order(order, removed, {"n2"}, {}, SORT_BY_TITLE));
    // The same ids in another order: a record deleted and put back at the end.
    Json moved = notes;
    // The copy has to be taken before the erase, which destroys the element. Putting it back
    // appends the key, so the map then runs n1, n2, n3, n0.
    const Json record = moved["n0"];
    moved.erase("n0");
    moved["n0"] = record;
    QVERIFY(!update_list_order(order, moved, {"n0"}, {}, SORT_BY_TITLE));
    QCOMPARE(ids_of(order), before);
}

void TestNoteList::previews_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("preview");
    QTest::newRow("two words around an empty line are joined by two spaces") << "  hello\n\nworld  " << 40
                                                                            << "hello  world";
    QTest::newRow("41 code points show their first 40 with no ellipsis")
        << QString(41, QLatin1Char('a')) << 40 << QString(40, QLatin1Char('a'));
    QTest::newRow("blank text shows that there is no content") << " \n\t\u3000 " << 40 << "(내용 없음)";
    QTest::newRow("empty text shows that there is no content") << "" << 40 << "(내용 없음)";
    // Stripping comes before cutting; the other way round would leave abc followed by 37 spaces.
    QTest::newRow("white space beyond the cut is stripped, not kept")
        << QStringLiteral("abc") + QString(60, QLatin1Char(' ')) + QStringLiteral("\n") << 40 << "abc";
    QTest::newRow("a line feed inside the cut becomes a space") << "ab\ncd" << 30 << "ab cd";
    QTest::newRow("a carriage return stays as it is") << "a\r\nb" << 30 << "a\r b";
    // Each emoji is two UTF-16 units but one code point, so a cut at 3 keeps four units here. A
    // cut counted in units would split the surrogate pair.
    QTest::newRow("an emoji at the cut is one code point, never half")
        << QStringLiteral("ab") + QString::fromUtf8("😀😀") << 3 << QStringLiteral("ab") + QString::fromUtf8("😀");
    QTest::newRow("non-ASCII white space at both ends is stripped")
        << QString(QChar(0x85)) + QChar(0x3000) + "가" + QChar(0x2028) << 30 << "가";
    QTest::newRow("an image token shows as text") << "[IMAGE:/tmp/p.png]\n사진" << 40 << "[IMAGE:/tmp/p.png] 사진";
    QTest::newRow("the trash cuts at 30") << QString(35, QChar(0xD55C)) << 30 << QString(30, QChar(0xD55C));
}

void TestNoteList::previews()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, preview);
    const std::string utf8 = text.toStdString();
    QCOMPARE(preview_text(utf8, count), preview);
}

void TestNoteList::previews_agree_with_stripping_the_whole_text()
{
    // The preview reads only the ends of a text; it must say what stripping and cutting all of it would say.
    const QList<QString> pieces{" ", "\n", "\t", "a", "가", QString::fromUtf8("😀"), QString(QChar(0x3000)),
                                QString(QChar(0x85)), "\r", QString(QChar(0x2028)), "[IMAGE:x]"};
    QRandomGenerator random(20261216);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // The upper bound is left out, so a text has 0 to 59 pieces and the cut below runs from 1
        // to 44 code points.
        const int length = random.bounded(0, 60);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(pieces.size())];
        const int count = random.bounded(1, 45);
        // The order of the steps shows in the result: with a cut at 3, " a\n\nb " is stripped to
        // "a\n\nb", cut to "a\n\n" and ends as an a with two spaces. White space left at the cut
        // stays.
        QString expected = left_code_points(strip_text(text), count).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (expected.isEmpty())
            expected = NO_CONTENT;
        QCOMPARE(preview_text(text.toStdString(), count), expected);
    }
}

void TestNoteList::row_previews_show_pictures_as_glyphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("preview");
    QTest::newRow("a token shows as the picture glyph") << "[IMAGE:/tmp/p.png]\n사진" << 40 << "🖼 사진";
    QTest::newRow("a token counts as one code point") << "[IMAGE:/a.png]abc" << 2 << "🖼a";
    // The token starts as the third code point and so lies inside the cut, but its closing bracket
    // has to be looked for far beyond it.
    QTest::newRow("a token reaching past the cut is whole") << "ab[IMAGE:/a/very/long/path.png]" << 3 << "ab🖼";
    QTest::newRow("two tokens side by side are two glyphs") << "[IMAGE:a][IMAGE:b]" << 40 << "🖼🖼";
    QTest::newRow("the shortest token wins") << "[IMAGE:a]b]" << 40 << "🖼b]";
    QTest::newRow("a line feed inside breaks the token") << "[IMAGE:a\nb]" << 40 << "[IMAGE:a b]";
    QTest::newRow("a token without its bracket is text") << "x [IMAGE:abc" << 40 << "x [IMAGE:abc";
    QTest::newRow("text without tokens as the preview rule gives it") << "  hello\n\nworld  " << 40 << "hello  world";
    QTest::newRow("white space alone has no content") << " \n " << 40 << "(내용 없음)";
}

void TestNoteList::row_previews_show_pictures_as_glyphs()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, preview);
    QCOMPARE(row_preview(text.toStdString(), count), preview);
}

void TestNoteList::titles_compare_in_code_point_order()
{
    const QString emoji = QString::fromUtf8("😀");          // U+1F600, a surrogate pair in UTF-16
    const QString fullwidth = QString(QChar(0xFF0B));      // above the surrogates in UTF-16, below U+1F600
    // In UTF-16 the emoji begins with the unit D83D, which is below FF0B, so comparing unit by
    // unit would put the two the other way round.
    QVERIFY(compare_code_points(fullwidth, emoji) < 0);
    QVERIFY(compare_code_points(emoji, fullwidth) > 0);
    QVERIFY(compare_code_points("apple", "가") < 0);
    QVERIFY(compare_code_points("", "a") < 0);
    QVERIFY(compare_code_points("ab", "a") > 0);
    QCOMPARE(compare_code_points(emoji, emoji), 0);
}

void TestNoteList::searches_lower_case_as_unicode_does_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // At the end of a word sigma has a lower-case form of its own, ς. Lower-casing each letter by
    // itself would give σ, and the query would miss.
    QTest::newRow("a word ending in a capital sigma is found by its lower case with the final sigma")
        << "οδος" << "ΟΔΟΣ" << "" << true;
    QTest::newRow("the capital word as a query finds the lower-case word in a text")
        << "ΟΔΟΣ" << "" << "η οδος" << true;
    QTest::newRow("a capital sigma inside a word lower-cases to the medial sigma")
        << "σοφία" << "" << "ΣΟΦΊΑ" << true;
    QTest::newRow("a capital I with a dot is found by i and a combining dot")
        << "i\u0307stanbul" << "" << "İSTANBUL" << true;
    QTest::newRow("a capital I with a dot as a query finds i with a combining dot")
        << "İstanbul" << "i\u0307stanbul" << "" << true;
    QTest::newRow("the capital sharp s is found by the sharp s") << "straße" << "" << "STRAẞE" << true;
    QTest::newRow("a plain capital I lower-cases to i, not to the Turkish dotless i")
        << "izmir" << "IZMIR" << "" << true;
    QTest::newRow("no dotless i comes out of a capital I") << "ızmır" << "IZMIR" << "" << false;
    QTest::newRow("Hangul, jamo and emoji stay as they are") << "회의 ㅋㅋ 😀" << "" << "오늘 회의 ㅋㅋ 😀!"
                                                            << true;
    QTest::newRow("initial consonants still find syllables next to Greek capitals")
        << "ㅈㅂㄱ" << "" << "ΟΔΟΣ 장보기" << true;
}

void TestNoteList::searches_lower_case_as_unicode_does()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // The user's own locale plays no part, not even a Turkish one.
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("tr_TR", &status);
    QVERIFY(U_SUCCESS(status));
    Json notes = Json::object();
    notes["n"] = {{"title", title.toStdString()}, {"text", text.toStdString()}};
    QCOMPARE(list_order(notes, search_query(query), SORT_BY_UPDATED).size(), std::size_t(found ? 1 : 0));
}

void TestNoteList::trash_stands_newest_first_and_keeps_ties()
{
    const Json trash = Json::parse(R"({
        "none": {"title": "x"},
        "tie1": {"deleted": "2026-01-01T00:00:00"},
        "new": {"deleted": "2026-01-09T00:00:00"},
        "tie2": {"deleted": "2026-01-01T00:00:00"},
        "odd": {"deleted": 5}})");
    // Entries without a usable time come last and keep their map order among themselves; the
    // number 5 counts as no time, not as an error.
    QCOMPARE(trash_order(trash), (std::vector<std::string>{"new", "tie1", "tie2", "none", "odd"}));
    const std::vector<ListEntry> rows = trash_entries(trash);
    QCOMPARE(rows.front().id, QStringLiteral("new"));
    QCOMPARE(rows.back().title, QStringLiteral("새 메모"));
    QCOMPARE(rows.back().preview, QStringLiteral("(내용 없음)"));
}

// Typing: one note takes a new time at every character and mostly stays where it is; now and then another note
// is written to instead, or a title changes under the title sort. Many edits on one order, so that the ids its
// removals leave behind are packed away several times.
void TestNoteList::a_long_run_of_typing_keeps_the_order_of_a_full_sort()
{
    QRandomGenerator random(1217);
    for (const QString &sort : {SORT_BY_UPDATED, SORT_BY_TITLE}) {
        Json notes = Json::object();
        const int count = 40;
        for (int i = 0; i < count; ++i)
            notes["note-" + std::to_string(i)] = random_record(random);
        ListOrder order = list_order(notes, {}, sort);
        std::string typed_in = "note-7";
        for (int second = 0; second < 2000; ++second) {
            if (random.bounded(8) == 0)
                typed_in = "note-" + std::to_string(random.bounded(count));
            Json &record = notes[typed_in];
            // Each part starts at 10, so it has two digits without padding and the strings compare
            // as times do: second 125 gives 10:12:35. The day is later than any that random_record
            // draws, so a note typed in is newer than those not yet written to.
            record["updated"] = "2026-12-17T" + std::to_string(10 + second / 3600) + ":" +
                                std::to_string(10 + second / 60 % 50) + ":" + std::to_string(10 + second % 50);
            // About a quarter of the edits also take a title from a freshly drawn record; under
            // the title sort these are the ones that can move the note.
            if (random.bounded(4) == 0)
                record["title"] = random_record(random)["title"];
            QVERIFY(update_list_order(order, notes, {typed_in}, {}, sort));
            QCOMPARE(ids_of(order), ids_of(list_order(notes, {}, sort)));
        }
        for (std::size_t i = 0; i < order.size(); ++i)
            QCOMPARE(find_record(notes, order, i), &notes[std::string(order.id(i))]);
    }
}

// Supplies a main with a QCoreApplication and no GUI. The moc include after it is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestNoteList)
#include "test_note_list.moc"
