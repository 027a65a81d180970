/*
 * Checks the "WxH+X+Y" text of a note's window and the rules that place it on a screen. Most tests
 * are tables that pair an input with the result worked out by hand. Monitors are passed in as
 * plain rectangles with the index of the primary one, so no display is needed. The numbers that
 * recur are the smallest size 160x140, the 20 pixels that must stay on a monitor, and the default
 * 260x260 at 200,200 from the primary monitor's corner.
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
    void clamp_over_two_monitors_data();
    void clamp_over_two_monitors();
    void default_places_are_on_the_primary_monitor();
    void a_place_the_desktop_does_not_tell_is_kept_data();
    void a_place_the_desktop_does_not_tell_is_kept();
    void safe_capture_data();
    void safe_capture();
    void a_new_note_steps_off_notes_at_its_place_data();
    void a_new_note_steps_off_notes_at_its_place();
    void a_new_note_steps_within_its_monitor();
};

void TestGeometry::parsing_takes_the_match_at_the_start_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    // Width, height, x and y in that order; rows that don't parse leave it empty, as it is not
    // compared for them.
    QTest::addColumn<QList<int>>("whxy");
    QTest::newRow("plain") << "260x260+200+200" << true << QList<int>{260, 260, 200, 200};
    // The plus is the separator and the minus belongs to the number, so "+-15" is x = -15.
    QTest::newRow("negative coordinates keep their plus") << "10x20+-15+-3" << true << QList<int>{10, 20, -15, -3};
    QTest::newRow("trailing text is ignored") << "1x2+3+4 and more" << true << QList<int>{1, 2, 3, 4};
    QTest::newRow("a minus instead of a plus does not parse") << "260x260-10+10" << false << QList<int>{};
    QTest::newRow("leading space does not parse") << " 1x2+3+4" << false << QList<int>{};
    QTest::newRow("position only does not parse") << "+3+4" << false << QList<int>{};
    QTest::newRow("empty") << "" << false << QList<int>{};
    // 99999999999 is above 2147483647, the largest 32-bit int, and has to fail instead of wrapping
    // round.
    QTest::newRow("beyond an int does not parse") << "99999999999x2+3+4" << false << QList<int>{};
}

void TestGeometry::parsing_takes_the_match_at_the_start()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(QList<int>, whxy);
    const auto g = parse_geometry(text);
    QCOMPARE(g.has_value(), parses);
    if (parses) {
        QCOMPARE((QList<int>{g->w, g->h, g->x, g->y}), whxy);
        // Formatting must give back what was parsed. Cutting at the first space turns "1x2+3+4 and
        // more" into "1x2+3+4".
        QCOMPARE(format_geometry(*g), text.section(u' ', 0, 0));
    }
}

void TestGeometry::clamp_on_an_800_by_600_screen_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // The last x allowed is 800 - 20 = 780. 900 is beyond it, so x becomes 800 - 300 = 500.
    QTest::newRow("left edge beyond 780 moves so the right edge is at 800") << "300x200+900+100" << "300x200+500+100";
    QTest::newRow("minimum size applied, position kept") << "100x100+10+10" << "160x140+10+10";
    // -241 + 260 leaves 19 pixels, one too few, so x goes to 0; at -240 it is 20 and the note
    // stays.
    QTest::newRow("only 19 pixels on the screen") << "260x260+-241+50" << "260x260+0+50";
    QTest::newRow("exactly 20 pixels on the screen are kept") << "260x260+-240+50" << "260x260+-240+50";
    QTest::newRow("left edge exactly at 780 is kept") << "260x260+780+50" << "260x260+780+50";
    // One past the limit, so the right edge goes to the screen's: 800 - 260 = 540.
    QTest::newRow("left edge beyond 780") << "260x260+781+50" << "260x260+540+50";
    // Being wider than the screen is no reason to move or shrink: 900 is under twice 800, and x =
    // 100 is under 780.
    QTest::newRow("wider than the screen but on it") << "900x300+100+100" << "900x300+100+100";
    // 800 - 900 would give -100; x stops at 0 so that the left edge stays on the screen.
    QTest::newRow("wider than the screen and moved goes to 0") << "900x300+790+100" << "900x300+0+100";
    // The same rule downwards: the limit is 600 - 20 = 580, and 600 - 260 = 340.
    QTest::newRow("top edge beyond 580") << "260x260+100+581" << "260x260+100+340";
    QTest::newRow("off to the left and above") << "260x260+-300+-300" << "260x260+0+0";
    QTest::newRow("text after the match is dropped") << "260x260+10+10 followed by other text" << "260x260+10+10";
    // Text that doesn't parse comes back untouched, while the row above comes back without its
    // tail.
    QTest::newRow("a geometry that does not parse is unchanged") << "260x260-10+10" << "260x260-10+10";
    QTest::newRow("bottom edge exactly at 20 is kept") << "260x260+100+-240" << "260x260+100+-240";
    // Adding the width to this x would overflow an int, so the right edge can't be worked out in
    // plain int arithmetic.
    QTest::newRow("huge coordinates do not overflow") << "260x260+2147483647+50" << "260x260+540+50";
    QTest::newRow("a huge window comes down to the screen's size") << "99999x99999+10+10" << "800x600+10+10";
    // The size comes down first and the place is judged with the new one: x is 800 - 800 = 0, and
    // y is 0 because -70000 + 600 is still above the screen.
    QTest::newRow("a huge window placed off the screen comes down and onto it")
        << "99999x99999+50000+-70000" << "800x600+0+0";
    // The size is cut only above twice the screen, so 1600x1200 itself stays.
    QTest::newRow("exactly twice the screen is kept") << "1600x1200+0+0" << "1600x1200+0+0";
    // Each side is judged by itself: 1601 comes down to 800 and the height of 300 stays.
    QTest::newRow("one pixel wider than twice the screen") << "1601x300+100+100" << "800x300+100+100";
    QTest::newRow("one pixel taller than twice the screen") << "300x1201+100+100" << "300x600+100+100";
}

void TestGeometry::clamp_on_an_800_by_600_screen()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(clamp_geometry_to_screen(QSize(800, 600), stored), expected);
    // One monitor at the origin is the same screen.
    QCOMPARE(clamp_geometry_to_monitors(Monitors{{QRect(0, 0, 800, 600)}, 0}, stored), expected);
}

void TestGeometry::clamp_without_a_screen_size_keeps_the_text()
{
    // Neither the minimums nor any move apply when the screen cannot be measured.
    QCOMPARE(clamp_geometry_to_screen(std::nullopt, "100x100+-900+10"), QStringLiteral("100x100+-900+10"));
}

// L 1920x1080 at 0,0 and R 1280x1024 at 1920,0: the dead zone is x 1920..3199, y 1024..1079.
void TestGeometry::clamp_over_two_monitors_data()
{
    // Each row runs with either monitor as the primary one and expects the same result, so the
    // clamp must not depend on which is primary.
    QTest::addColumn<bool>("primary_right");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    for (const bool right : {false, true}) {
        const char *p = right ? "primary right: " : "primary left: ";
        // The prefix keeps the row names apart between the two rounds. Returning the QTestData by
        // reference lets the values be streamed into the new row.
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s%s", p, name); };
        row("wholly on the second monitor stays") << right << "260x260+2400+300" << "260x260+2400+300";
        row("wholly on the first monitor stays") << right << "260x260+100+700" << "260x260+100+700";
        // The left monitor's limit is 1080 - 20 = 1060, so 1010 stays here, though it is too low
        // for the right one, as a row below shows.
        row("low on the larger monitor is not pushed up") << right << "260x260+100+1010" << "260x260+100+1010";
        // The note covers x 1800 to 2059, which is 120 pixels on the left monitor and 140 on the
        // right.
        row("straddling, mostly on the right one, stays") << right << "260x260+1800+300" << "260x260+1800+300";
        // Covers x 1700 to 1959: 220 pixels on the left monitor and 40 on the right.
        row("straddling, mostly on the left one, stays") << right << "260x260+1700+300" << "260x260+1700+300";
        // Inside the box around both monitors but on neither, so a clamp to that box would leave
        // the note out of sight. y becomes 1024 - 260 = 764 and x stays.
        row("in the dead zone goes up onto the nearer monitor") << right << "260x260+2400+1040"
                                                                << "260x260+2400+764";
        // The right monitor's limit is 1024 - 20 = 1004, so 1010 leaves too little to see.
        row("below the smaller monitor's last 20 pixels comes up onto it") << right << "260x260+2400+1010"
                                                                           << "260x260+2400+764";
        // The right monitor ends at 1920 + 1280 = 3200, and 3200 - 260 = 2940.
        row("right of every monitor comes back onto the right one") << right << "260x260+4000+300"
                                                                    << "260x260+2940+300";
        row("left of every monitor comes back onto the left one") << right << "260x260+-500+300"
                                                                  << "260x260+0+300";
        // Measured on the left monitor: 1080 - 260 = 820.
        row("below every monitor on the left comes up onto the left one") << right << "260x260+300+1500"
                                                                          << "260x260+300+820";
        row("above the right monitor comes down onto it, not past its top") << right << "260x260+2500+-400"
                                                                             << "260x260+2500+0";
        row("a window twice as tall as the right monitor is kept") << right << "300x2048+2000+0"
                                                                   << "300x2048+2000+0";
        // The limit comes from the monitor the note is on: 2049 is above 2 x 1024, though it would
        // pass on the left one, where twice the height is 2160.
        row("taller than twice the right monitor comes down to its height") << right << "300x2049+2000+0"
                                                                            << "300x1024+2000+0";
        // 3200 - 3180 leaves exactly 20 pixels.
        row("twenty pixels on the right monitor are kept") << right << "260x260+3180+300" << "260x260+3180+300";
        row("a geometry that does not parse is unchanged") << right << "260x260-10+10" << "260x260-10+10";
    }
}

void TestGeometry::clamp_over_two_monitors()
{
    QFETCH(bool, primary_right);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    const Monitors two{{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, primary_right ? 1 : 0};
    QCOMPARE(clamp_geometry_to_monitors(two, stored), expected);
}

void TestGeometry::default_places_are_on_the_primary_monitor()
{
    const Monitors left{{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, 0};
    const Monitors right{{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, 1};
    // The primary monitor starts at negative coordinates, so the default 200,200 becomes -1024 +
    // 200 = -824 and -200 + 200 = 0.
    const Monitors above{{QRect(0, 300, 800, 600), QRect(-1024, -200, 1024, 768)}, 1};
    QCOMPARE(default_geometry(left), QStringLiteral("260x260+200+200"));
    QCOMPARE(default_geometry(right), QStringLiteral("260x260+2120+200"));
    QCOMPARE(default_geometry(above), QStringLiteral("260x260+-824+0"));
    // Without monitors there is no corner to count from, and the plain 200,200 is used.
    QCOMPARE(default_geometry({}), QStringLiteral("260x260+200+200"));
    QCOMPARE(on_primary(right, QPoint(80, 80)), QPoint(2000, 80));
    // An empty list acts like a screen that can't be measured: not even the smallest size is
    // applied.
    QCOMPARE(clamp_geometry_to_monitors({}, "100x100+-900+10"), QStringLiteral("100x100+-900+10"));
}

void TestGeometry::a_place_the_desktop_does_not_tell_is_kept_data()
{
    QTest::addColumn<QString>("captured");
    QTest::addColumn<QString>("stored"); // "<none>" for no stored geometry
    QTest::addColumn<QString>("expected");
    // The captured 0,0 is not a real place, so only 300x280 is taken from the capture and 2400,300
    // comes from the stored text.
    QTest::newRow("the size follows the window, the place is the stored one")
        << "300x280+0+0" << "260x260+2400+300" << "300x280+2400+300";
    QTest::newRow("a negative stored place is kept") << "260x260+0+0" << "260x260+-15+40" << "260x260+-15+40";
    QTest::newRow("without a stored place the capture is kept") << "300x280+0+0" << "<none>" << "300x280+0+0";
    // No place can be read from "junk", so size and place both come from the capture.
    QTest::newRow("a stored text that does not parse leaves the capture") << "300x280+0+0" << "junk"
                                                                         << "300x280+0+0";
}

void TestGeometry::a_place_the_desktop_does_not_tell_is_kept()
{
    QFETCH(QString, captured);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    const std::optional<QString> record = stored == "<none>" ? std::nullopt : std::optional<QString>(stored);
    QCOMPARE(keep_place(captured, record), expected);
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
    // 400x400 would be large enough, so it is the minimised flag alone that rejects the report.
    QTest::newRow("minimised, whatever the size") << "400x400+10+10" << true << "300x300+1+1" << "300x300+1+1";
    // One pixel under the smallest width of 160 is enough to fall back to the stored text; the
    // next row does the same for the height of 140.
    QTest::newRow("width 159") << "159x300+10+10" << false << "300x300+1+1" << "300x300+1+1";
    QTest::newRow("height 139") << "300x139+10+10" << false << "300x300+1+1" << "300x300+1+1";
    QTest::newRow("exactly 160x140 is stored") << "160x140+10+10" << false << "300x300+1+1" << "160x140+10+10";
    // Nothing is clamped here: a place partly off the screen is stored as it was reported.
    QTest::newRow("beyond the left edge, as reported") << "260x260+-15+40" << false << "300x300+1+1" << "260x260+-15+40";
    // A record with an empty text is not a missing one, but it ends at the same default.
    QTest::newRow("empty stored geometry falls to the default") << "1x1+0+0" << false << "" << "260x260+200+200";
}

void TestGeometry::safe_capture()
{
    QFETCH(QString, reported);
    QFETCH(bool, minimized);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    const std::optional<QString> record = stored == "<none>" ? std::nullopt : std::optional<QString>(stored);
    QCOMPARE(safe_geometry(reported, minimized, record), expected);
}

void TestGeometry::a_new_note_steps_off_notes_at_its_place_data()
{
    QTest::addColumn<QList<QPoint>>("taken");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("a free place is kept") << QList<QPoint>{} << QPoint(200, 200);
    // Only an exact match of both coordinates counts, so a note one pixel away doesn't push the
    // new one.
    QTest::newRow("a note elsewhere does not count") << QList<QPoint>{{201, 200}, {10, 10}} << QPoint(200, 200);
    QTest::newRow("a note at the place moves it 24 px right and down") << QList<QPoint>{{200, 200}} << QPoint(224, 224);
    // The list is out of order on purpose: each step has to search all of it, from 200 over 224
    // and 248 to 272.
    QTest::newRow("the steps repeat while taken") << QList<QPoint>{{224, 224}, {200, 200}, {248, 248}}
                                                  << QPoint(272, 272);
    QTest::newRow("a gap in the chain is taken") << QList<QPoint>{{200, 200}, {248, 248}} << QPoint(224, 224);
    // On 800 x 600 a 260 px note at 320 ends at 580; at 344 it would end at 604, below the screen.
    QTest::newRow("a step that would leave the screen wraps to the place")
        << QList<QPoint>{{200, 200}, {224, 224}, {248, 248}, {272, 272}, {296, 296}, {320, 320}} << QPoint(200, 200);
    // 320 + 260 = 580 still fits into 600, so the wrap must not come a step too early.
    QTest::newRow("the last step that fits is used")
        << QList<QPoint>{{200, 200}, {224, 224}, {248, 248}, {272, 272}, {296, 296}} << QPoint(320, 320);
}

void TestGeometry::a_new_note_steps_off_notes_at_its_place()
{
    QFETCH(QList<QPoint>, taken);
    QFETCH(QPoint, expected);
    const Geometry g = cascade_new_note({260, 260, 200, 200}, taken, QRect(0, 0, 800, 600));
    QCOMPARE(QPoint(g.x, g.y), expected);
    // Stepping changes the place and never the size.
    QCOMPARE(QSize(g.w, g.h), QSize(260, 260));
}

void TestGeometry::a_new_note_steps_within_its_monitor()
{
    // A monitor 1280x1024 at 1920,0: a 260 px note stepping down from 2700,700 ends at 1008 at the second step;
    // the third would end at 1032, below it.
    const QRect right(1920, 0, 1280, 1024);
    // The first call gets only the first two of these, which leaves 2748,748 free; the second gets
    // all three.
    const QList<QPoint> taken{{2700, 700}, {2724, 724}, {2748, 748}};
    Geometry g = cascade_new_note({260, 260, 2700, 700}, taken.mid(0, 2), right);
    QCOMPARE(QPoint(g.x, g.y), QPoint(2748, 748));
    g = cascade_new_note({260, 260, 2700, 700}, taken, right);
    // The wrap goes back to the starting place even though a note is there already, so the search
    // always ends.
    QCOMPARE(QPoint(g.x, g.y), QPoint(2700, 700));
}

QTEST_GUILESS_MAIN(TestGeometry)
#include "test_geometry.moc"
