/*
 * Checks how window geometry written as WxH+X+Y is parsed, formatted, clamped to a screen,
 * captured from a window and stepped aside for a new note. Qt Test runs a slot once per row of its
 * _data partner, and the slot fetches the columns by name, so names and types must agree in both.
 * The slots share no state and can run in any order. The screen is passed in as a plain 800 by 600
 * size, so the expected numbers do not depend on a real display.
 */
#include "store/geometry.h"

#include <QTest>

using namespace store;

class TestGeometry : public QObject {
    Q_OBJECT

private slots:
    void parsing_takes_the_match_at_the_start_data();
    void parsing_takes_the_match_at_the_start();
    void clamp_on_an_800_by_600_screen_data();
    void clamp_on_an_800_by_600_screen();
    void clamp_without_a_screen_size_keeps_the_text();
    void safe_capture_data();
    void safe_capture();
    void a_new_note_steps_off_notes_at_its_place_data();
    void a_new_note_steps_off_notes_at_its_place();
};

void TestGeometry::parsing_takes_the_match_at_the_start_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    // Width, height, x, y in that order. Rows that do not parse leave it empty, and the test then
    // does not read it.
    QTest::addColumn<QList<int>>("whxy");
    QTest::newRow("plain") << "260x260+200+200" << true << QList<int>{260, 260, 200, 200};
    // The plus is the separator and the minus belongs to the number, so "+-15" is x = -15. With
    // "-10" alone the separator is missing, and two rows below that is refused.
    QTest::newRow("negative coordinates keep their plus") << "10x20+-15+-3" << true << QList<int>{10, 20, -15, -3};
    QTest::newRow("trailing text is ignored") << "1x2+3+4 and more" << true << QList<int>{1, 2, 3, 4};
    QTest::newRow("a minus instead of a plus does not parse") << "260x260-10+10" << false << QList<int>{};
    QTest::newRow("leading space does not parse") << " 1x2+3+4" << false << QList<int>{};
    QTest::newRow("position only does not parse") << "+3+4" << false << QList<int>{};
    QTest::newRow("empty") << "" << false << QList<int>{};
    // 99999999999 has the right shape but is above 2147483647, so the whole text must be refused
    // and not wrapped into some other width.
    QTest::newRow("beyond an int does not parse") << "99999999999x2+3+4" << false << QList<int>{};
}

void TestGeometry::parsing_takes_the_match_at_the_start()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(QList<int>, whxy);
    const auto g = parse_geometry(text);
    QCOMPARE(g.has_value(), parses);
    // The comparison above has already returned on a mismatch, so a true flag means g holds a
    // value and may be dereferenced.
    if (parses) {
        QCOMPARE((QList<int>{g->w, g->h, g->x, g->y}), whxy);
        // Round trip: formatting must give back the matched part. Cutting at the first space turns
        // "1x2+3+4 and more" into "1x2+3+4".
        QCOMPARE(format_geometry(*g), text.section(u' ', 0, 0));
    }
}

void TestGeometry::clamp_on_an_800_by_600_screen_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // A window must keep 20 pixels on the screen, which puts the limit for the left edge at 800 -
    // 20 = 780. Here 900 is beyond it, so x becomes 800 - 300 = 500.
    QTest::newRow("left edge beyond 780 moves so the right edge is at 800") << "300x200+900+100" << "300x200+500+100";
    QTest::newRow("minimum size applied, position kept") << "100x100+10+10" << "160x140+10+10";
    // The right edge is at -241 + 260 = 19, one pixel short of the 20 required, so x goes to 0.
    // The next row has exactly 20 and stays.
    QTest::newRow("only 19 pixels on the screen") << "260x260+-241+50" << "260x260+0+50";
    QTest::newRow("exactly 20 pixels on the screen are kept") << "260x260+-240+50" << "260x260+-240+50";
    QTest::newRow("left edge exactly at 780 is kept") << "260x260+780+50" << "260x260+780+50";
    QTest::newRow("left edge beyond 780") << "260x260+781+50" << "260x260+540+50";
    QTest::newRow("wider than the screen but on it") << "900x300+100+100" << "900x300+100+100";
    // Aligning the right edge would give 800 - 900 = -100; the result is held at 0 so that the
    // left edge stays visible.
    QTest::newRow("wider than the screen and moved goes to 0") << "900x300+790+100" << "900x300+0+100";
    // The same rule downwards: the limit is 600 - 20 = 580, and the new y is 600 - 260 = 340.
    QTest::newRow("top edge beyond 580") << "260x260+100+581" << "260x260+100+340";
    QTest::newRow("off to the left and above") << "260x260+-300+-300" << "260x260+0+0";
    QTest::newRow("text after the match is dropped") << "260x260+10+10 followed by other text" << "260x260+10+10";
    QTest::newRow("a geometry that does not parse is unchanged") << "260x260-10+10" << "260x260-10+10";
    QTest::newRow("bottom edge exactly at 20 is kept") << "260x260+100+-240" << "260x260+100+-240";
    // x + width would pass the largest int here, so the edge test must not add them as plain ints.
    QTest::newRow("huge coordinates do not overflow") << "260x260+2147483647+50" << "260x260+540+50";
    QTest::newRow("a huge window comes down to the screen's size") << "99999x99999+10+10" << "800x600+10+10";
    // The size is brought down before the position is judged: with a width of 800, x = 50000
    // becomes 800 - 800 = 0, and y = -70000 is above the screen and becomes 0.
    QTest::newRow("a huge window placed off the screen comes down and onto it")
        << "99999x99999+50000+-70000" << "800x600+0+0";
    QTest::newRow("exactly twice the screen is kept") << "1600x1200+0+0" << "1600x1200+0+0";
    // The limit is twice the screen and holds per axis: 1601 is above 1600, so the width drops to
    // 800 while the height of 300 is untouched.
    QTest::newRow("one pixel wider than twice the screen") << "1601x300+100+100" << "800x300+100+100";
    QTest::newRow("one pixel taller than twice the screen") << "300x1201+100+100" << "300x600+100+100";
}

void TestGeometry::clamp_on_an_800_by_600_screen()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(clamp_geometry_to_screen(QSize(800, 600), stored), expected);
}

void TestGeometry::clamp_without_a_screen_size_keeps_the_text()
{
    // Neither the minimums nor any move apply when the screen cannot be measured.
    QCOMPARE(clamp_geometry_to_screen(std::nullopt, "100x100+-900+10"), QStringLiteral("100x100+-900+10"));
}

void TestGeometry::safe_capture_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QString>("stored"); // "<none>" for a missing record
    QTest::addColumn<QString>("expected");
    QTest::newRow("not shown yet, stored record") << "" << false << "300x200+-5+7" << "300x200+-5+7";
    QTest::newRow("not shown yet, new note") << "" << false << "<none>" << "260x260+200+200";
    QTest::newRow("reports 1x1") << "1x1+0+0" << false << "300x300+1+1" << "300x300+1+1";
    // 400x400 would pass the size check, so this row shows that the minimised flag alone sends the
    // result back to the record.
    QTest::newRow("minimised, whatever the size") << "400x400+10+10" << true << "300x300+1+1" << "300x300+1+1";
    QTest::newRow("width 159") << "159x300+10+10" << false << "300x300+1+1" << "300x300+1+1";
    QTest::newRow("height 139") << "300x139+10+10" << false << "300x300+1+1" << "300x300+1+1";
    QTest::newRow("exactly 160x140 is stored") << "160x140+10+10" << false << "300x300+1+1" << "160x140+10+10";
    // Capture does not clamp: a negative x goes into the result as the window reported it.
    QTest::newRow("beyond the left edge, as reported") << "260x260+-15+40" << false << "300x300+1+1" << "260x260+-15+40";
    QTest::newRow("empty stored geometry falls to the default") << "1x1+0+0" << false << "" << "260x260+200+200";
}

void TestGeometry::safe_capture()
{
    QFETCH(QString, reported);
    QFETCH(bool, minimized);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // The marker keeps a missing record (nullopt) apart from a record whose geometry is "". Both
    // must end at the default 260x260+200+200, but by different inputs.
    const std::optional<QString> record = stored == "<none>" ? std::nullopt : std::optional<QString>(stored);
    QCOMPARE(safe_geometry(reported, minimized, record), expected);
}

void TestGeometry::a_new_note_steps_off_notes_at_its_place_data()
{
    QTest::addColumn<QList<QPoint>>("taken");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("a free place is kept") << QList<QPoint>{} << QPoint(200, 200);
    QTest::newRow("a note elsewhere does not count") << QList<QPoint>{{201, 200}, {10, 10}} << QPoint(200, 200);
    QTest::newRow("a note at the place moves it 24 px right and down") << QList<QPoint>{{200, 200}} << QPoint(224, 224);
    // The list is deliberately out of order: the steps 200, 224, 248 are each looked up in the
    // whole list, so its order must not matter.
    QTest::newRow("the steps repeat while taken") << QList<QPoint>{{224, 224}, {200, 200}, {248, 248}}
                                                  << QPoint(272, 272);
    QTest::newRow("a gap in the chain is taken") << QList<QPoint>{{200, 200}, {248, 248}} << QPoint(224, 224);
    // On 800 x 600 a 260 px note at 320 ends at 580; at 344 it would end at 604, below the screen.
    QTest::newRow("a step that would leave the screen wraps to the place")
        << QList<QPoint>{{200, 200}, {224, 224}, {248, 248}, {272, 272}, {296, 296}, {320, 320}} << QPoint(200, 200);
    // With 320 free, the fifth step is used. In the row above it is taken too, and the note goes
    // back to (200, 200) even though that place is occupied.
    QTest::newRow("the last step that fits is used")
        << QList<QPoint>{{200, 200}, {224, 224}, {248, 248}, {272, 272}, {296, 296}} << QPoint(320, 320);
}

void TestGeometry::a_new_note_steps_off_notes_at_its_place()
{
    QFETCH(QList<QPoint>, taken);
    QFETCH(QPoint, expected);
    // The braces give width, height, x, y, so the wanted place is (200, 200).
    const Geometry g = cascade_new_note({260, 260, 200, 200}, taken, QSize(800, 600));
    QCOMPARE(QPoint(g.x, g.y), expected);
    QCOMPARE(QSize(g.w, g.h), QSize(260, 260));
}

// No GUI application is needed, as QSize and QPoint are plain values. The include below must
// follow the class, because Q_OBJECT is used in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGeometry)
#include "test_geometry.moc"
