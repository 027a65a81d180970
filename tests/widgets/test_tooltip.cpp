/*
 * Exercises ToolTip from the pointer's arrival to the tip's end, and the hover colours of flat
 * buttons that carry such a tip. The helpers send enter, leave and press events straight to a
 * widget, so the tip's timer starts and stops without a real pointer. Tests that expect a tip poll
 * until its window exists; tests that expect none wait past the 500 ms delay before looking. Where
 * the tip's place depends on the pointer, the cursor is set separately and before the enter event.
 * Placement tests count on a screen of 800 x 600.
 */
#include "harness.h"
#include "widgets/flat_button.h"
#include "widgets/tooltip.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

// Sending the event is synchronous, so its effect can be checked on the next line. The cursor
// itself does not move.
void enter(QWidget *w)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// The button is given twice, as the one that changed and as the one now held. No release follows.
void press(QWidget *w, Qt::MouseButton button)
{
    test_support::send_mouse(w, QEvent::MouseButtonPress, w->mapToGlobal(QPoint(2, 2)), button, button);
}

} // namespace

class TestToolTip : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void resting_on_a_widget_opens_the_tip_below_it_after_the_delay();
    void a_tip_that_would_cross_the_screen_edge_moves_back_just_enough_data();
    void a_tip_that_would_cross_the_screen_edge_moves_back_just_enough();
    void a_tip_that_would_cover_the_pointer_opens_above_the_widget();
    void the_tip_keeps_four_pixels_beside_its_text_and_takes_no_input();
    void leaving_or_pressing_ends_the_tip_data();
    void leaving_or_pressing_ends_the_tip();
    void crossing_quickly_opens_nothing();
    void a_hidden_widget_gets_no_tip();
    void the_tip_goes_with_its_widget();
    void hover_colours_are_read_when_the_pointer_moves();
    void a_disabled_dark_button_keeps_its_background_but_shows_its_tip();
};

void TestToolTip::cleanup()
{
    test_support::flush_deletions();
    // A tip is a top-level window too, so one left open by a test is caught here as well.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestToolTip::resting_on_a_widget_opens_the_tip_below_it_after_the_delay()
{
    QWidget window;
    window.setGeometry(100, 120, 200, 100);
    auto *label = new QLabel(QStringLiteral("B"), &window);
    label->setGeometry(30, 40, 20, 18);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Not deleted by hand: the tip goes when its label does, and the label goes with the window.
    auto *tip = new ToolTip(label, QStringLiteral("굵게 토글"));
    QCOMPARE(tip->delay, 500);
    enter(label);
    // Between the enter event and the end of the delay there is a running timer but no window yet.
    QVERIFY(tip->is_pending());
    QVERIFY(!tip->tip_window());
    QTRY_VERIFY(tip->tip_window());
    QWidget *shown = tip->tip_window();
    const QPoint corner = label->mapToGlobal(QPoint(0, 0));
    // With the window at 100,120 and the label at 30,40 in it, the label's corner is at 130,160,
    // and the tip opens at 150,182: 20 to the right, and 4 below the label's height of 18.
    QCOMPARE(shown->pos(), QPoint(corner.x() + 20, corner.y() + label->height() + 4));
    QCOMPARE(qobject_cast<QLabel *>(shown)->text(), QStringLiteral("굵게 토글"));
    QVERIFY(shown->windowFlags() & Qt::ToolTip);
    QVERIFY(shown->styleSheet().contains("#ffffe0"));
    // Entering again while it is open does not open a second one.
    enter(label);
    // Longer than the delay, so a second tip would have had time to open.
    QTest::qWait(600);
    // The tip's window is found by object name among the label's children, which is also why it
    // cannot outlive the label.
    QCOMPARE(label->findChildren<QLabel *>("tooltip_window").size(), 1);
}

void TestToolTip::a_tip_that_would_cross_the_screen_edge_moves_back_just_enough_data()
{
    // The widget's place in a window at the right and bottom of the 800 x 600 screen; its size is 20 x 18.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("moves_left");
    QTest::addColumn<bool>("moves_up");
    // The tip would begin at x 790, with 10 pixels left for a long text.
    QTest::newRow("near the right edge it moves left") << QPoint(770, 300) << true << false;
    // The tip would begin at 575 + 18 + 4 = 597, 3 pixels above the screen's end.
    QTest::newRow("near the bottom edge it moves up") << QPoint(300, 575) << false << true;
    QTest::newRow("in the corner it moves left and up") << QPoint(775, 578) << true << true;
    QTest::newRow("with room to spare it stays below the widget") << QPoint(300, 300) << false << false;
}

void TestToolTip::a_tip_that_would_cross_the_screen_edge_moves_back_just_enough()
{
    QFETCH(QPoint, at);
    QFETCH(bool, moves_left);
    QFETCH(bool, moves_up);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    // The window starts 10 pixels before the wanted place and reaches to the screen's corner, so
    // the label at 10,10 lands exactly on it. It is frameless so that no title bar or border
    // shifts that.
    window.setGeometry(at.x() - 10, at.y() - 10, 800 - (at.x() - 10), 600 - (at.y() - 10));
    auto *label = new QLabel(QStringLiteral("B"), &window);
    label->setGeometry(10, 10, 20, 18);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tip = new ToolTip(label, QStringLiteral("크기 조절 (가장자리를 끌어도 조절됩니다)"));
    // The pointer is away from where the tip opens.
    QCursor::setPos(0, 0);
    enter(label);
    QTRY_VERIFY(tip->tip_window());
    const QRect shown = tip->tip_window()->frameGeometry();
    const QPoint corner = label->mapToGlobal(QPoint(0, 0));
    // Just enough means flush: a tip that is moved ends at 800 or 600 exactly, and the direction
    // that has room keeps its usual offset.
    QCOMPARE(shown.x(), moves_left ? 800 - shown.width() : corner.x() + 20);
    QCOMPARE(shown.y(), moves_up ? 600 - shown.height() : corner.y() + label->height() + 4);
    QVERIFY(QRect(0, 0, 800, 600).contains(shown));
}

void TestToolTip::a_tip_that_would_cover_the_pointer_opens_above_the_widget()
{
    // A resize grip in the screen's bottom-right corner: moved back onto the screen, the tip would lie on it.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(700, 500, 100, 100);
    auto *grip = new QLabel(QStringLiteral("◢"), &window);
    // On the screen the grip begins at 780,582 and is 16 high, so a tip below it would begin at
    // 602, past the bottom edge.
    grip->setGeometry(80, 82, 18, 16);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tip = new ToolTip(grip, QStringLiteral("크기 조절 (가장자리를 끌어도 조절됩니다)"));
    const QPoint pointer = grip->mapToGlobal(QPoint(9, 8));
    // The cursor has to be really there, since enter() does not move it. At 789,590 it lies where
    // a tip pushed back into the corner would be.
    QCursor::setPos(pointer);
    enter(grip);
    QTRY_VERIFY(tip->tip_window());
    const QRect shown = tip->tip_window()->frameGeometry();
    QVERIFY2(!shown.contains(pointer), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                      .arg(shown.width()).arg(shown.height())));
    const QPoint corner = grip->mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is the last row inside, hence the + 1. The tip ends at 578, 4 pixels above
    // the grip, the same gap as below a widget.
    QCOMPARE(shown.bottom() + 1, corner.y() - 4);
    QCOMPARE(shown.right() + 1, 800);
}

void TestToolTip::the_tip_keeps_four_pixels_beside_its_text_and_takes_no_input()
{
    QWidget window;
    window.setGeometry(100, 120, 200, 100);
    auto *label = new QLabel(QStringLiteral("B"), &window);
    label->setGeometry(30, 40, 20, 18);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tip = new ToolTip(label, QStringLiteral("굵게 토글"));
    enter(label);
    QTRY_VERIFY(tip->tip_window());
    auto *shown = qobject_cast<QLabel *>(tip->tip_window());
    QVERIFY(shown);
    // Taken from the tip's own font, so the expected size follows whatever face is in use.
    const QFontMetrics metrics(shown->font());
    QCOMPARE(shown->font().pointSize(), 9);
    // A 1 px border, then 4 px left and right and 2 px above and below the text.
    const QSize text = metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, shown->text()).size();
    // A text of 60 x 15 gives a tip of 70 x 21.
    QCOMPARE(shown->size(), QSize(text.width() + 2 * (1 + 4), text.height() + 2 * (1 + 2)));
    // The text is drawn inside that room: the columns next to the border are the background's.
    const QImage image = shown->grab().toImage();
    // Leaves out the top and bottom border rows. Any pixel that differs from the background
    // counts, a faint letter edge included.
    const auto ink_at = [&](int x) {
        for (int y = 1; y < image.height() - 1; ++y) {
            if (image.pixelColor(x, y) != QColor("#ffffe0"))
                return true;
        }
        return false;
    };
    QCOMPARE(image.pixelColor(0, image.height() / 2), QColor("#000000"));
    // Columns 1 to 4 are the padding next to the border in column 0. On the right they are
    // mirrored: in a tip 70 wide, columns 68 down to 65.
    for (int x = 1; x < 5; ++x) {
        QVERIFY2(!ink_at(x), qPrintable(QString::number(x)));
        QVERIFY2(!ink_at(image.width() - 1 - x), qPrintable(QString::number(x)));
    }
    // The pointer passes through it to whatever lies below.
    QVERIFY(shown->windowFlags() & Qt::WindowTransparentForInput);
    // The widget's flags are what was asked for; those of the window handle are what the native
    // window carries.
    QVERIFY(shown->windowHandle()->flags() & Qt::WindowTransparentForInput);
}

void TestToolTip::leaving_or_pressing_ends_the_tip_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("the pointer leaves") << 0;
    QTest::newRow("a left press") << 1;
    QTest::newRow("a right press") << 2;
}

void TestToolTip::leaving_or_pressing_ends_the_tip()
{
    QFETCH(int, how);
    QWidget window;
    window.setGeometry(10, 10, 100, 60);
    auto *button = new QPushButton(QStringLiteral("x"), &window);
    int clicks = 0;
    // Counts the pressed signal, not clicks, since no release is ever sent.
    connect(button, &QPushButton::pressed, this, [&] { ++clicks; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tip = new ToolTip(button, QStringLiteral("tip"));
    enter(button);
    QTRY_VERIFY(tip->tip_window());
    // Becomes null when the window is destroyed, so the check after the event can tell destroyed
    // from merely hidden.
    QPointer<QWidget> shown = tip->tip_window();
    if (how == 0)
        leave(button);
    else
        press(button, how == 1 ? Qt::LeftButton : Qt::RightButton);
    // No waiting here: the tip must be gone by the time the event has been handled, not at some
    // later turn of the event loop.
    QVERIFY(shown.isNull());
    QVERIFY(!tip->is_pending());
    // The widget's own handling of the press still happens.
    if (how == 1)
        QCOMPARE(clicks, 1);
}

void TestToolTip::crossing_quickly_opens_nothing()
{
    QWidget window;
    auto *label = new QLabel(QStringLiteral("x"), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tip = new ToolTip(label, QStringLiteral("tip"));
    enter(label);
    // Well inside the delay of 500. With the wait that follows, 700 ms pass since the pointer
    // came, so a timer still running would have fired.
    QTest::qWait(200);
    leave(label);
    QTest::qWait(500);
    QVERIFY(!tip->tip_window());
    // A press before the delay keeps it from opening too.
    enter(label);
    press(label, Qt::LeftButton);
    QTest::qWait(600);
    QVERIFY(!tip->tip_window());
}

void TestToolTip::a_hidden_widget_gets_no_tip()
{
    QWidget window;
    auto *label = new QLabel(QStringLiteral("x"), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tip = new ToolTip(label, QStringLiteral("tip"));
    enter(label);
    // The test sends no leave event; hiding the widget during the delay has to be enough.
    label->hide();
    QTest::qWait(600);
    QVERIFY(!tip->tip_window());
}

void TestToolTip::the_tip_goes_with_its_widget()
{
    QWidget window;
    auto *label = new QLabel(QStringLiteral("x"), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tip = new ToolTip(label, QStringLiteral("tip"));
    QPointer<ToolTip> watch(tip);
    enter(label);
    QTRY_VERIFY(tip->tip_window());
    QPointer<QWidget> shown = tip->tip_window();
    // Deletes the label while its tip is open. Both pointers must be null at once, without a turn
    // of the event loop.
    delete label;
    QVERIFY(shown.isNull());
    QVERIFY(watch.isNull());
    // A pending timer goes too: nothing runs later for the widget.
    auto *second = new QLabel(QStringLiteral("y"), &window);
    // A child added to a window already on screen stays hidden until shown, and a hidden widget
    // gets no tip anyway, which would make this part prove nothing.
    second->show();
    new ToolTip(second, QStringLiteral("tip"));
    enter(second);
    delete second;
    QTest::qWait(600);
    // The one left is the test's own window; a tip opened late would make it two.
    QCOMPARE(QApplication::topLevelWidgets().size(), 1);
}

void TestToolTip::hover_colours_are_read_when_the_pointer_moves()
{
    QWidget window;
    QString rest = QStringLiteral("#ffff52");
    QString hover = QStringLiteral("#d6c53d");
    auto *button = new flat_button::FlatButton(QStringLiteral("B"), {rest, "#3d3d29", hover, "#3d3d29", 9, true, 5, 3}, &window);
    // Both functions capture the strings by reference, so assigning to rest and hover later is all
    // it takes to change the colours; nothing is connected again.
    flat_button::add_hover(button, [&] { return rest; }, [&] { return hover; }, false);
    // The tip listens on the same button, so this also shows that it does not swallow the enter
    // and leave events the hover needs.
    new ToolTip(button, QStringLiteral("굵게 토글"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    enter(button);
    QCOMPARE(flat_button::background(button), QStringLiteral("#d6c53d"));
    leave(button);
    QCOMPARE(flat_button::background(button), QStringLiteral("#ffff52"));
    // After the note's colour changes the hover uses the new colours.
    rest = QStringLiteral("#96f6ff");
    hover = QStringLiteral("#6fb6d7");
    enter(button);
    QCOMPARE(flat_button::background(button), QStringLiteral("#6fb6d7"));
    leave(button);
    // Leaving, too, goes to the new resting colour and not to the one from before the change.
    QCOMPARE(flat_button::background(button), QStringLiteral("#96f6ff"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // Painted flat, in the colours of the moment: pressed colours while held down.
    button->set_colors(rest, "#1f3a4d", hover, "#1f3a4d");
    // The pixel at 1,1 lies within the padding of 5 and 3, so it shows the background and no part
    // of the letter.
    QCOMPARE(button->grab().toImage().pixelColor(1, 1).name(), QStringLiteral("#96f6ff"));
    button->setDown(true);
    // Held down, the button paints the third colour given to set_colors, the same one the hover
    // uses.
    QCOMPARE(button->grab().toImage().pixelColor(1, 1).name(), QStringLiteral("#6fb6d7"));
    button->setDown(false);
    // The padding counts on both sides: 2 x 5 across and 2 x 3 down.
    QCOMPARE(button->sizeHint(), button->fontMetrics().size(Qt::TextSingleLine, "B") + QSize(10, 6));
}

void TestToolTip::a_disabled_dark_button_keeps_its_background_but_shows_its_tip()
{
    QWidget window;
    auto *button = new flat_button::FlatButton(QStringLiteral("휴지통 비우기"),
                                               {"#3c3c3c", "#ff6b5b", "#505050", "#ff6b5b", 9, false, 8, 4}, &window);
    flat_button::add_hover(button, [] { return QStringLiteral("#3c3c3c"); }, [] { return QStringLiteral("#505050"); }, true);
    auto *tip = new ToolTip(button, QStringLiteral("휴지통의 모든 메모 영구 삭제"));
    // Disabled before it is shown, so the first enter event already meets a disabled button.
    button->setEnabled(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    enter(button);
    QCOMPARE(flat_button::background(button), QStringLiteral("#3c3c3c"));
    // The tip still opens, so a disabled button can tell what it is for.
    QTRY_VERIFY(tip->tip_window());
    // Ends the first visit, so that the next enter event is a new arrival on an enabled button.
    leave(button);
    button->setEnabled(true);
    enter(button);
    // Shows that the hover does work on this button, so the unchanged colour above came from its
    // being disabled.
    QCOMPARE(flat_button::background(button), QStringLiteral("#505050"));
}

QTEST_MAIN(TestToolTip)
#include "test_tooltip.moc"
