/*
 * Exercises the note record helpers: colour shading, the palette, note ids, timestamps and typed
 * reads of JSON records. Expected values are written out as literals, so a change in rounding,
 * palette or format shows up as a mismatch. The colour table runs once per palette name and goes
 * through palette_lookup into _shade. The timestamp test swaps the store's clock for one of its
 * own and must give it back before it looks at real time.
 */
#include "store/note_record.h"

#include <QRegularExpression>
#include <QTest>

using namespace store;

class TestNoteRecord : public QObject {
    Q_OBJECT

private slots:
    void shade_gives_the_derived_colours_data();
    void shade_gives_the_derived_colours();
    void shade_rounds_ties_to_even_clamps_and_ignores_leading_hashes();
    void palette_is_in_menu_order_and_falls_back_to_yellow();
    void new_ids_are_version_4_uuids();
    void timestamps_have_one_fixed_width_and_sort_in_time_order();
    void record_values_of_the_wrong_type_read_as_defaults();
};

// Each row's expected shades are worked from the entry's title colour, channel by channel. For
// #F9E547 at 0.86: 249 gives 214.14, 229 gives 196.94 and 71 gives 61.06, which round to 214, 197
// and 61, or #d6c53d.
void TestNoteRecord::shade_gives_the_derived_colours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected"); // factors 1.16, 0.86, 0.8, 0.85
    QTest::newRow("노랑") << "노랑" << QStringList{"#ffff52", "#d6c53d", "#c7b739", "#d4c33c"};
    QTest::newRow("주황") << "주황" << QStringList{"#ffc459", "#db9142", "#cc873e", "#d99041"};
    QTest::newRow("분홍") << "분홍" << QStringList{"#ffa6cd", "#d27b98", "#c3728e", "#cf7a96"};
    QTest::newRow("보라") << "보라" << QStringList{"#d0b6fe", "#9a87bc", "#8f7eaf", "#9885ba"};
    QTest::newRow("초록") << "초록" << QStringList{"#bff8c2", "#8eb890", "#84ab86", "#8cb68e"};
    QTest::newRow("파랑, whose blue at 0.85 is the one tie") << "파랑" << QStringList{"#96f6ff", "#6fb6d7", "#67aac8", "#6eb4d4"};
    QTest::newRow("회색") << "회색" << QStringList{"#dbdbdb", "#a3a3a3", "#979797", "#a1a1a1"};
}

void TestNoteRecord::shade_gives_the_derived_colours()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    const PaletteEntry &entry = palette_lookup(name);
    // An unknown name would quietly yield the yellow entry, so this shows that the row found its
    // own.
    QCOMPARE(entry.name, name);
    // The order must match the order of the expected list, since the loop pairs the two by index.
    const double factors[] = {BUTTON_BG_FACTOR, BUTTON_HOVER_FACTOR, EDGE_HANDLE_FACTOR, TRASH_PRESSED_FACTOR};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(_shade(entry.title, factors[i]), expected[i]);
    // Factor 1 gives the colour itself, in lower case.
    QCOMPARE(_shade(entry.title, 1.0), entry.title.toLower());
    QCOMPARE(_shade(entry.bg, 1.0), entry.bg.toLower());
}

void TestNoteRecord::shade_rounds_ties_to_even_clamps_and_ignores_leading_hashes()
{
    // 250 * 0.85 = 212.5 goes to the even 212; 249 * 1.16 is clamped to 255.
    QCOMPARE(_shade("#81D4FA", 0.85), QStringLiteral("#6eb4d4"));
    QCOMPARE(_shade("#F9E547", 1.16), QStringLiteral("#ffff52"));
    // 3 * 0.5 = 1.5 goes to 2, 5 * 0.5 = 2.5 goes to 2.
    QCOMPARE(_shade("##030500", 0.5), QStringLiteral("#020200"));
    QCOMPARE(_shade("f9e547", 1.0), QStringLiteral("#f9e547"));
}

void TestNoteRecord::palette_is_in_menu_order_and_falls_back_to_yellow()
{
    QStringList names;
    for (const auto &entry : COLORS)
        names << entry.name;
    QCOMPARE(names, (QStringList{"노랑", "주황", "분홍", "보라", "초록", "파랑", "회색"}));
    QCOMPARE(palette_lookup("보라").bg, QStringLiteral("#D1C4E9"));
    QCOMPARE(palette_lookup("purple").name, QStringLiteral("노랑"));
    QCOMPARE(palette_lookup("").text, QStringLiteral("#3d3d29"));
    // Code-point order of the names is the colour sort's order.
    QStringList sorted = names;
    // QString compares UTF-16 units, which for these Hangul syllables is the same as comparing
    // code points.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, (QStringList{"노랑", "보라", "분홍", "주황", "초록", "파랑", "회색"}));
}

void TestNoteRecord::new_ids_are_version_4_uuids()
{
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. \z, unlike $, also refuses a trailing line feed.
    const QRegularExpression form(QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = new_note_id();
        QCOMPARE(id.size(), 36);
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    QCOMPARE(seen.size(), 200);
}

void TestNoteRecord::timestamps_have_one_fixed_width_and_sort_in_time_order()
{
    QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7, 890));
    // The lambda holds now by reference, so each later assignment to now moves the store's clock.
    // The 890 milliseconds in it are dropped, not rounded up, in the expected text.
    set_clock([&now] { return now; });
    const QString first = now_timestamp();
    QCOMPARE(first, QStringLiteral("2026-03-04T05:06:07"));
    now = now.addSecs(1);
    const QString second = now_timestamp();
    QCOMPARE(second, QStringLiteral("2026-03-04T05:06:08"));
    QVERIFY(first < second);
    now = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    QCOMPARE(now_timestamp(), QStringLiteral("2026-12-31T23:59:59"));
    // Ends the use of the local now and returns to the real clock, which the checks below rely on.
    set_clock(nullptr);
    QVERIFY(QRegularExpression(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\z")).match(now_timestamp()).hasMatch());
    // The real clock's text is kept within a second: it must still be the local time, and move on with it.
    for (int round = 0; round < 3; ++round) {
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        const QString stamp = now_timestamp();
        const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY2(before <= stamp && stamp <= after, qPrintable(before + " " + stamp + " " + after));
        // Two waits lie between the three stamps, about 1.2 seconds, so the second changes at
        // least once between the first and the last.
        QTest::qWait(600);
    }
}

void TestNoteRecord::record_values_of_the_wrong_type_read_as_defaults()
{
    const Json record = Json::parse(R"({"title": 5, "text": "본문", "font_size": 13.5, "always_on_top": "yes",
                                        "color": null, "geometry": ["x"], "big": 99999999999})");
    QCOMPARE(record_string(record, "title", "새 메모"), QStringLiteral("새 메모"));
    QCOMPARE(record_string(record, "text"), QStringLiteral("본문"));
    QCOMPARE(record_string(record, "color", "노랑"), QStringLiteral("노랑"));
    QCOMPARE(record_string(record, "missing", "d"), QStringLiteral("d"));
    QCOMPARE(record_int(record, "font_size", 13), 13);
    // 99999999999 does not fit a 32-bit int, so the default comes back and not a wrapped number.
    QCOMPARE(record_int(record, "big", 13), 13);
    QCOMPARE(record_int(Json::parse(R"({"font_size": 20})"), "font_size", 13), 20);
    QCOMPARE(record_bool(record, "always_on_top", false), false);
    QCOMPARE(record_bool(Json::parse(R"({"always_on_top": true})"), "always_on_top", false), true);
    QCOMPARE(record_string(Json::array(), "title", "x"), QStringLiteral("x"));
}

QTEST_GUILESS_MAIN(TestNoteRecord)
#include "test_note_record.moc"
