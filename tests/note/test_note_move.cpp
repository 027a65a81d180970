/*
 * Checks how a note window is moved and resized with the mouse and when its new geometry reaches
 * the record and the file. The tests send synthetic mouse events in global coordinates to the
 * title bar, the edge frame or the grip, then compare the window's geometry with the "WxH+X+Y"
 * string in the manager's data. A drag changes the window at once, the record on release and the
 * file a little later in a single write. Tests that count writes first wait until no save is
 * pending, because the counter is shared by the whole program.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/glyph_label.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTest>
#include <QWindow>

using test_support::field;
using test_support::ManagerFixture;
using test_support::send_mouse;

namespace {

// Press at `from` (global), move in steps to `to`, release there.
void drag(QWidget *target, QPoint from, QPoint to, int steps = 5)
{
    // The last two arguments are the button that caused the event and the buttons held down: a
    // press has both, a motion only the second, a release only the first.
    send_mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Multiplying before dividing makes the last motion land exactly on `to`. For a distance of
    // (-150, 45) in 5 steps the first motion is (-30, 9) away and the fifth (-150, 45).
    for (int i = 1; i <= steps; ++i)
        send_mouse(target, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
    send_mouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A record with only a text and a geometry; the note has to open without the other fields.
QByteArray note_at(const char *geometry)
{
    return QByteArray(R"({"notes": {"m": {"text": "움직이기", "geometry": ")") + geometry + R"("}}})";
}

// The middle of the handle `direction` in global coordinates: a point where no other handle lies.
QPoint handle_point(StickyNote *note, const QString &direction)
{
    // Centres keep clear of the neighbours: on a note 260 wide "n" gives (129, 1), far from the 7
    // pixel corners, and "nw" gives (3, 3), just past the 3 pixel sides.
    for (const auto &[name, rect] : note->edge_zones()) {
        if (name == direction)
            return note->mapToGlobal(rect.center());
    }
    // An unknown direction yields the point (0, 0), not a failure, so a misspelt name shows up
    // later as a wrong geometry.
    return {};
}

} // namespace

class TestNoteMove : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void dragging_the_title_bar_moves_the_window_and_saves_on_release();
    void a_press_on_a_glyph_does_not_move_the_window();
    void edge_handles_lie_on_their_sides_above_everything();
    void resizing_by_the_edges_data();
    void resizing_by_the_edges();
    void the_grip_resizes_like_the_south_east_handle();
    void a_move_by_the_window_manager_is_stored_once_the_window_holds_still();
};

void TestNoteMove::cleanup()
{
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestNoteMove::dragging_the_title_bar_moves_the_window_and_saves_on_release()
{
    ManagerFixture f(note_at("260x260+100+100"));
    StickyNote *note = f.manager->open_notes.get("m");
    QVERIFY(QTest::qWaitForWindowExposed(note));
    note->save();
    // Any earlier write has to be over before the count is taken, or it would be mistaken for the
    // one made by the drag.
    QTRY_VERIFY(!note->save_pending());
    const auto writes = store::save_data_calls();
    const QPoint grab(150, 110); // 50, 10 inside the title bar
    send_mouse(note->title_bar, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // The last motion is (-280, 120) from the press, which takes the window from (100, 100) to
    // (-180, 220).
    for (int i = 1; i <= 4; ++i)
        send_mouse(note->title_bar, QEvent::MouseMove, grab + QPoint(-70 * i, 30 * i), Qt::NoButton, Qt::LeftButton);
    // The grabbed point stays under the pointer, also off the screen's left edge; nothing is saved meanwhile.
    QCOMPARE(note->geometry(), QRect(-180, 220, 260, 260));
    QCOMPARE(field(f.manager->notes_data.at("m"), "geometry"), QStringLiteral("260x260+100+100"));
    QVERIFY(!note->save_pending());
    // Released where the last motion ended, so the release itself adds no movement.
    send_mouse(note->title_bar, QEvent::MouseButtonRelease, grab + QPoint(-280, 120), Qt::LeftButton, Qt::NoButton);
    // The record follows on release without waiting. A negative offset keeps the plus sign in
    // front of it, hence "+-180".
    QCOMPARE(field(f.manager->notes_data.at("m"), "geometry"), QStringLiteral("260x260+-180+220"));
    // The file is not written within the release; the next line waits for the one delayed write.
    QCOMPARE(store::save_data_calls(), writes);
    QTRY_COMPARE(store::save_data_calls(), writes + 1);
}

void TestNoteMove::a_press_on_a_glyph_does_not_move_the_window()
{
    ManagerFixture f(note_at("260x260+100+100"));
    StickyNote *note = f.manager->open_notes.get("m");
    QVERIFY(QTest::qWaitForWindowExposed(note));
    const QPoint on_close = note->btn_close->mapToGlobal(note->btn_close->rect().center());
    // The glyph takes the press (and runs its action), so the title bar sees no gesture.
    QMouseEvent press(QEvent::MouseButtonPress, note->btn_close->rect().center(), note->btn_close->rect().center(),
                      QPointF(on_close), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    int pressed = 0;
    connect(note->btn_close, &GlyphLabel::pressed, this, [&] { ++pressed; });
    // Cuts the button's connections to the note, so the press does not close the window under
    // test; the counter connected above has another receiver and stays.
    disconnect(note->btn_close, &GlyphLabel::pressed, note, nullptr);
    QApplication::sendEvent(note->btn_close, &press);
    // Qt passes an ignored mouse press on to the parent widget, so acceptance is what keeps it
    // from the title bar.
    QVERIFY(press.isAccepted());
    QCOMPARE(pressed, 1);
    // A motion with the button held would drag the window if the press had started a gesture.
    send_mouse(note->btn_close, QEvent::MouseMove, on_close + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(note->pos(), QPoint(100, 100));
}

void TestNoteMove::edge_handles_lie_on_their_sides_above_everything()
{
    ManagerFixture f(note_at("300x200+10+10"));
    StickyNote *note = f.manager->open_notes.get("m");
    QStringList order;
    QHash<QString, QRect> zones;
    for (const auto &[direction, rect] : note->edge_zones()) {
        order << direction;
        zones[direction] = rect;
    }
    // The order is part of the contract: edge_at() prefers later entries, so the corners have to
    // follow the sides.
    QCOMPARE(order, (QStringList{"n", "s", "w", "e", "nw", "se", "ne", "sw"}));
    QCOMPARE(zones["n"], QRect(0, 0, 300, 3));
    // Sides are 3 pixels thick and corners 7 by 7, measured inwards: the bottom strip starts at
    // 200 - 3 = 197, the "se" corner at (300 - 7, 200 - 7) = (293, 193).
    QCOMPARE(zones["s"], QRect(0, 197, 300, 3));
    QCOMPARE(zones["w"], QRect(0, 0, 3, 200));
    QCOMPARE(zones["e"], QRect(297, 0, 3, 200));
    QCOMPARE(zones["nw"], QRect(0, 0, 7, 7));
    QCOMPARE(zones["se"], QRect(293, 193, 7, 7));
    QCOMPARE(zones["ne"], QRect(293, 0, 7, 7));
    QCOMPARE(zones["sw"], QRect(0, 193, 7, 7));
    // Corners above sides: what lies under a point is the last handle made there.
    QCOMPARE(note->edge_at(QPoint(1, 1)), QStringLiteral("nw"));
    // This point lies in both "n" (y 0 to 2) and "nw" (x 0 to 6) and is the last column of the
    // corner.
    QCOMPARE(note->edge_at(QPoint(6, 2)), QStringLiteral("nw"));
    QCOMPARE(note->edge_at(QPoint(150, 1)), QStringLiteral("n"));
    QCOMPARE(note->edge_at(QPoint(298, 100)), QStringLiteral("e"));
    QCOMPARE(note->edge_at(QPoint(150, 100)), QString());
    // Five pixels in is within a corner's width but past the 3 pixel side, and at this height
    // there is no corner.
    QCOMPARE(note->edge_at(QPoint(5, 150)), QString());
    // The handles lie above all the content, and only there.
    for (const QPoint &on : {QPoint(1, 1), QPoint(150, 1), QPoint(298, 100), QPoint(150, 198), QPoint(1, 100),
                             QPoint(5, 5), QPoint(295, 195)})
        QCOMPARE(note->childAt(on), note->edge_frame);
    // (8, 8) and (290, 190) lie just inside the corners, where clicks have to reach the content.
    for (const QPoint &off : {QPoint(150, 100), QPoint(150, 10), QPoint(8, 8), QPoint(290, 190)})
        QVERIFY(note->childAt(off) != note->edge_frame);
    // The pointer takes the shape of the handle it is over.
    const QList<std::pair<QString, Qt::CursorShape>> shapes{
        {"ne", Qt::SizeBDiagCursor}, {"s", Qt::SizeVerCursor}, {"w", Qt::SizeHorCursor}, {"nw", Qt::SizeFDiagCursor}};
    for (const auto &[direction, shape] : shapes) {
        // No button is held, so this is plain hovering and starts no resize.
        send_mouse(note->edge_frame, QEvent::MouseMove, handle_point(note, direction), Qt::NoButton, Qt::NoButton);
        QCOMPARE(note->edge_frame->cursor().shape(), shape);
    }
    // The handles have to follow a new size: the "se" corner now starts at (400 - 7, 300 - 7) =
    // (393, 293), the first point asked about.
    note->set_size(400, 300);
    QCOMPARE(note->edge_at(QPoint(393, 293)), QStringLiteral("se"));
    QCOMPARE(note->childAt(QPoint(399, 299)), note->edge_frame);
    QCOMPARE(note->childAt(QPoint(399, 150)), note->edge_frame);
}

void TestNoteMove::resizing_by_the_edges_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    // The right edge stays at 100 + 260 = 360, so at the minimum width of 160 the left edge stops
    // at 200.
    QTest::newRow("w 500 right stops at the minimum with the right edge fixed")
        << "260x260+100+100" << "w" << QPoint(500, 0) << QRect(200, 100, 160, 260);
    QTest::newRow("w 40 left") << "260x260+100+100" << "w" << QPoint(-40, 0) << QRect(60, 100, 300, 260);
    QTest::newRow("n 50 up") << "260x260+100+300" << "n" << QPoint(0, -50) << QRect(100, 250, 260, 310);
    // The bottom stays at 300 + 260 = 560; with the minimum height of 140 the top stops at 420.
    QTest::newRow("n 300 down stops at the minimum with the bottom fixed")
        << "260x260+100+300" << "n" << QPoint(0, 300) << QRect(100, 420, 260, 140);
    QTest::newRow("e 200 left stops at the minimum, x kept")
        << "260x260+100+100" << "e" << QPoint(-200, 0) << QRect(100, 100, 160, 260);
    // The sideways 5 pixels are ignored, because "s" changes the height alone.
    QTest::newRow("s 30 down") << "260x260+100+100" << "s" << QPoint(5, 30) << QRect(100, 100, 260, 290);
    QTest::newRow("nw changes everything") << "260x260+100+100" << "nw" << QPoint(-20, -30) << QRect(80, 70, 280, 290);
    QTest::newRow("ne keeps x and the bottom edge") << "260x260+100+100" << "ne" << QPoint(20, 30) << QRect(100, 130, 280, 230);
    QTest::newRow("sw keeps y and the right edge") << "260x260+100+100" << "sw" << QPoint(20, 30) << QRect(120, 100, 240, 290);
    // The right edge ends at 600 + 560 = 1160; the size is not cut to fit the screen.
    QTest::newRow("se grows beyond the screen") << "260x260+600+400" << "se" << QPoint(300, 300) << QRect(600, 400, 560, 560);
}

void TestNoteMove::resizing_by_the_edges()
{
    QFETCH(QString, start);
    QFETCH(QString, direction);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    ManagerFixture f(note_at(start.toUtf8()));
    StickyNote *note = f.manager->open_notes.get("m");
    QVERIFY(QTest::qWaitForWindowExposed(note));
    QWidget *edge = note->edge_frame;
    const QPoint from = handle_point(note, direction);
    send_mouse(edge, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Every motion counts from the press, never from the previous motion.
    send_mouse(edge, QEvent::MouseMove, from + delta * 3, Qt::NoButton, Qt::LeftButton);
    // The detour shows in rows that reach the minimum. In the first one the pointer goes 1500 to
    // the right and returns to 500; adding up motions would then widen the window by 1000 from its
    // minimum instead of leaving it 160 wide.
    send_mouse(edge, QEvent::MouseMove, from + delta, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(note->geometry(), expected);
    send_mouse(edge, QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
    // Compared without waiting: the release itself has to update the record.
    QCOMPARE(field(f.manager->notes_data.at("m"), "geometry"),
             QStringLiteral("%1x%2+%3+%4").arg(expected.width()).arg(expected.height()).arg(expected.x()).arg(expected.y()));
}

void TestNoteMove::the_grip_resizes_like_the_south_east_handle()
{
    QRect results[2];
    for (int i = 0; i < 2; ++i) {
        // A fixture per round, so both drags start from the same stored geometry.
        ManagerFixture f(note_at("260x260+100+100"));
        StickyNote *note = f.manager->open_notes.get("m");
        QVERIFY(QTest::qWaitForWindowExposed(note));
        QWidget *target = i == 0 ? static_cast<QWidget *>(note->resize_grip) : note->edge_frame;
        const QPoint from = i == 0 ? target->mapToGlobal(target->rect().center()) : handle_point(note, "se");
        // One drag covers both cases: the width would be 260 - 150 = 110 and stops at 160, while
        // the height grows to 260 + 45 = 305.
        drag(target, from, from + QPoint(-150, 45));
        results[i] = note->geometry();
    }
    QCOMPARE(results[0], QRect(100, 100, 160, 305));
    QCOMPARE(results[0], results[1]);
}

void TestNoteMove::a_move_by_the_window_manager_is_stored_once_the_window_holds_still()
{
    ManagerFixture f(note_at("260x260+100+100"));
    StickyNote *note = f.manager->open_notes.get("m");
    QVERIFY(QTest::qWaitForWindowExposed(note));
    QTRY_VERIFY(!note->save_pending());
    const auto writes = store::save_data_calls();
    // Where the window manager does the moving (a drag handed to it, Alt and drag), only the window's own
    // geometry tells where the note went, one step at a time.
    QWindow *window = note->windowHandle();
    // The fourth step ends at x 100 + 240 = 340, y 100 + 100 = 200 and width 260 + 40 = 300.
    for (int i = 1; i <= 4; ++i)
        window->setGeometry(100 + 60 * i, 100 + 25 * i, 260 + 10 * i, 260);
    // Nothing is saved while the window is still moving.
    QTRY_COMPARE(note->geometry(), QRect(340, 200, 300, 260));
    // The window already has its final geometry while the record still holds the old one, so the
    // steps were not stored as they came.
    QCOMPARE(field(f.manager->notes_data.at("m"), "geometry"), QStringLiteral("260x260+100+100"));
    QTRY_COMPARE(field(f.manager->notes_data.at("m"), "geometry"), QStringLiteral("300x260+340+200"));
    // Four steps, one write.
    QTRY_COMPARE(store::save_data_calls(), writes + 1);
}

QTEST_MAIN(TestNoteMove)
#include "test_note_move.moc"
