/*
 * Drives a real manager window by mouse, keyboard, wheel and direct calls, then compares the rows,
 * messages, status line and stored records with literal expectations. Each test builds its own
 * ManagerFixture, fills it either from JSON given to the fixture or through show_notes, acts, and
 * reads the result back from the widgets. The store's clock is process-wide, so init pins it to
 * START before a test and cleanup releases it afterwards. Results that arrive through the event
 * loop are awaited with the QTRY macros, and closed windows are counted after the pending
 * deletions have been flushed. The small helpers above the class turn widget state into plain
 * values that QCOMPARE can print.
 */
#include "harness.h"
#include "manager_rows.h"
#include "manager/manager_window.h"
#include "manager/note_row.h"
#include "manager/trash_window.h"
#include "manager/virtual_list.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"
#include "widgets/flat_button.h"
#include "widgets/glyph_label.h"
#include "widgets/tooltip.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using test_support::ManagerFixture;
using test_support::note;
using test_support::row_ids;
using test_support::row_of;
using test_support::row_titles;
using test_support::rows;
using test_support::show_notes;

namespace {

// Returns the label that stands in the list in place of rows, or null when none is shown. It asks
// isHidden rather than isVisible, so the answer does not depend on the manager window itself being
// on screen.
QLabel *message(ManagerWindow *manager)
{
    for (QLabel *label : manager->list_panel()->list_frame->findChildren<QLabel *>(QStringLiteral("list_message"))) {
        if (!label->isHidden())
            return label;
    }
    return nullptr;
}

// QColor::name gives lower-case "#rrggbb", so expected colours have to be written in lower case to
// match.
QString text_colour(QWidget *widget)
{
    return widget->palette().color(QPalette::Text).name();
}

// Looks at direct children alone: a row contains a glyph with a tooltip of its own, and a
// recursive search from the row could return the glyph's text. A widget without a tooltip gives an
// empty string.
QString tooltip_of(QWidget *widget)
{
    auto *tip = widget->findChild<ToolTip *>(QString(), Qt::FindDirectChildrenOnly);
    return tip ? tip->text : QString();
}

// Triggers the menu entry instead of assigning sort_var, so what the menu does on a choice runs as
// it would for a user. An unknown mode records a failure, but QFAIL leaves this helper alone and
// the calling test goes on.
void choose_sort(ManagerWindow *manager, const QString &mode)
{
    for (QAction *action : manager->list_panel()->sort_menu->menu()->actions()) {
        if (action->text() == mode) {
            action->trigger();
            return;
        }
    }
    QFAIL("no such sort entry");
}

// Angle deltas are in eighths of a degree, so 120 is one notch of an ordinary wheel and a negative
// dy scrolls down. The pixel delta is left empty, which leaves the angle as the sole measure of
// the movement.
void wheel(QWidget *target, int dy, int dx = 0)
{
    const QPointF local(5, 5);
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event may live on the stack and callers can
    // compare the scroll bar straight away.
    QApplication::sendEvent(target, &event);
}

// Counts visible note windows among the top-level widgets. Callers that expect a closed window to
// be gone flush the pending deletions first.
int note_windows()
{
    int shown = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        shown += qobject_cast<StickyNote *>(w) && w->isVisible() ? 1 : 0;
    return shown;
}

// Every test starts from a known clock, so that "updated" can be compared.
const QDateTime START(QDate(2026, 3, 1), QTime(9, 0, 0));

} // namespace

// Qt Test calls init and cleanup around each test function, and for a data-driven one around each
// of its data rows, so no row inherits the clock or the windows of the one before.
class TestManagerList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void the_window_has_its_parts_in_their_places();
    // Paired with filter_and_sort by the _data suffix: it runs first and fills the table that the
    // test fetches from. Renaming one without the other breaks the pairing.
    void filter_and_sort_data();
    void filter_and_sort();
    void the_placeholder_never_becomes_a_query();
    void the_empty_list_messages_and_the_status_line();
    void rows_show_title_marker_preview_and_colours();
    void typing_in_a_note_redraws_the_list_with_its_markers();
    void a_press_on_a_row_opens_its_note_and_the_glyph_only_trashes();
    void the_bulk_buttons_open_and_hide_every_note();
    void ctrl_f_moves_the_focus_into_the_search_field();
    void the_wheel_scrolls_whole_tenths_of_the_view();
    void only_rows_near_the_view_exist_however_many_notes();
    void the_trash_button_counts_and_opens_a_new_window_each_time();
};

// The clock stands still at 09:00:00, so a time stamp written during a test can be compared as an
// exact string, as with the "deleted" field of a trashed note.
void TestManagerList::init()
{
    store::set_clock([] { return START; });
}

// The order matters: a window closed with deleteLater stays among the top-level widgets until the
// deletions are flushed, so checking before the flush would report windows that are already on
// their way out.
void TestManagerList::cleanup()
{
    store::set_clock(nullptr);
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestManagerList::the_window_has_its_parts_in_their_places()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    auto *header = m->findChild<QWidget *>(QStringLiteral("header"));
    auto *footer = m->findChild<QWidget *>(QStringLiteral("footer"));
    QCOMPARE(header->geometry(), QRect(0, 0, 340, 44));
    QCOMPARE(footer->geometry(), QRect(0, 460 - 26, 340, 26));
    QCOMPARE(m->new_btn->text(), QStringLiteral("＋ 새 메모"));
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통"));
    // "＋ 새 메모" at the right edge with 10 px to spare, the trash button left of it.
    QCOMPARE(m->new_btn->geometry().right(), 340 - 1 - 10);
    // QRect::right() is x + width - 1, so right() + 1 is the first pixel past the trash button,
    // and 14 px of gap follow before the new-note button starts.
    QCOMPARE(m->trash_btn->geometry().right() + 1 + 14, m->new_btn->x());
    QCOMPARE(m->new_btn->look().bg, QStringLiteral("#0078D4"));
    QCOMPARE(m->new_btn->look().pressed_bg, QStringLiteral("#005A9E"));
    QCOMPARE(tooltip_of(m->new_btn), QStringLiteral("새 스티커 메모 생성"));
    QCOMPARE(tooltip_of(m->trash_btn), QStringLiteral("휴지통 보기"));
    QCOMPARE(tooltip_of(m->list_panel()->search_entry), QStringLiteral("제목/내용 검색 (Ctrl+F)"));
    QCOMPARE(tooltip_of(m->list_panel()->sort_menu), QStringLiteral("정렬 기준"));
    QCOMPARE(tooltip_of(m->show_all_btn), QStringLiteral("휴지통에 없는 모든 메모 창 열기"));
    QCOMPARE(tooltip_of(m->hide_all_btn), QStringLiteral("열려있는 모든 메모 창 닫기 (내용은 보존됨)"));
    QStringList modes;
    for (QAction *action : m->list_panel()->sort_menu->menu()->actions())
        modes << action->text();
    QCOMPARE(modes, (QStringList{"수정순", "제목순", "색상순"}));
    QCOMPARE(m->list_panel()->sort_var, QStringLiteral("수정순"));
    QCOMPARE(m->status_label->text(), QStringLiteral("총 0개의 메모"));

    // The list takes what the other parts leave; the footer keeps its height down to the minimum size, and the
    // rows stay 300 px wide however wide the window is.
    for (const QSize size : {QSize(300, 360), QSize(520, 600)}) {
        m->resize(size);
        // The layout follows a resize through events, so the first comparison is a retrying one;
        // the checks after it rely on that layout having settled.
        QTRY_COMPARE(footer->geometry(), QRect(0, size.height() - 26, size.width(), 26));
        QCOMPARE(header->height(), 44);
        QCOMPARE(m->list_panel()->list_frame->width(), 300);
        // Mapping the point at y = height gives the first pixel row below the canvas in window
        // coordinates. At 300 x 360 the footer starts at 360 - 26 = 334, so the canvas has to end
        // at 326, leaving 8 px between them.
        const QPoint bottom = m->list_panel()->canvas->mapTo(m, QPoint(0, m->list_panel()->canvas->height()));
        QCOMPARE(bottom.y() + 8, footer->y());
        QVERIFY(m->list_panel()->canvas->height() > 100);
    }
    QCOMPARE(m->minimumSize(), QSize(300, 360));
}

// The ids refer to the seven notes built in filter_and_sort. A row without a query expects the
// plain total in the status line; a row with one expects the found count beside the total.
void TestManagerList::filter_and_sort_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("status");

    const QString all = QStringLiteral("총 7개의 메모");
    // b and e share 3 January and c and f share 2 January, so each pair checks that equal times
    // stay in map order. d has a null time and g a number for one; both count as no time and come
    // last, again in map order.
    QTest::newRow("newest first; equal times keep map order; no time is last")
        << "" << "수정순" << QStringList{"b", "e", "c", "f", "a", "d", "g"} << all;
    // d and g have no usable title and sort as empty. Comparing without regard to case puts banana
    // between Apple and Cherry; by raw code points both capitals would come before it.
    QTest::newRow("titles ignore case, Latin before Hangul, untitled first")
        << "" << "제목순" << QStringList{"d", "g", "a", "b", "e", "f", "c"} << all;
    // f keeps its unknown name "mauve", and Latin letters precede Hangul in code points. g has no
    // usable colour and lands where 노랑 would stand, ahead of 보라.
    QTest::newRow("colour names in code-point order, an unknown name as written")
        << "" << "색상순" << QStringList{"f", "g", "d", "e", "a", "b", "c"} << all;
    // b matches by title and text, while d has a null title and can be found through its text
    // alone. The sort still applies to what is found: d has no time and follows b.
    QTest::newRow("an upper-case query finds lower-case titles and texts")
        << "BANANA" << "수정순" << QStringList{"b", "d"} << "검색됨 2 / 총 7개";
    QTest::newRow("a lower-case query finds upper-case text") << "banana" << "수정순" << QStringList{"b", "d"}
                                                               << "검색됨 2 / 총 7개";
    // The tab and the spaces are trimmed before matching. Under the title order the untitled d now
    // comes ahead of b, the reverse of the two rows above.
    QTest::newRow("white space around a query is not searched for")
        << "  banana\t" << "제목순" << QStringList{"d", "b"} << "검색됨 2 / 총 7개";
    // Trimming leaves nothing, so this has to act as an empty query in the status line as well:
    // the plain total, not a found count of seven.
    QTest::newRow("white space alone is no query") << "   " << "수정순" << QStringList{"b", "e", "c", "f", "a", "d", "g"}
                                                   << all;
    // The tokens are stored in upper case and found by a lower-case query. e is newer than a and
    // so comes first.
    QTest::newRow("part of an image token finds every note with a picture")
        << "image:" << "수정순" << QStringList{"e", "a"} << "검색됨 2 / 총 7개";
    QTest::newRow("hangul inside the text") << "라마" << "색상순" << QStringList{"c"} << "검색됨 1 / 총 7개";
    QTest::newRow("nothing found") << "xyz" << "수정순" << QStringList{} << "검색됨 0 / 총 7개";
}

// Runs once for each data row. It loads the same seven notes, applies the sort and then the query
// through the widgets, and reads back the ids, the status line and the sort button.
void TestManagerList::filter_and_sort()
{
    QFETCH(QString, query);
    QFETCH(QString, sort);
    QFETCH(QStringList, ids);
    QFETCH(QString, status);

    store::Json notes = store::Json::object();
    notes["a"] = note("Apple pie", "Apple pie\n레시피 [IMAGE:/tmp/p.png]", "초록", "2026-01-01T10:00:00");
    notes["b"] = note("banana", "banana split", "파랑", "2026-01-03T10:00:00");
    notes["c"] = note("가나다", "가나다 라마", "회색", "2026-01-02T10:00:00");
    notes["d"] = note(nullptr, "untitled BANANA bread", "보라", nullptr);
    notes["e"] = note("Cherry", "cherry [IMAGE:/tmp/q.png]", "주황", "2026-01-03T10:00:00");
    notes["f"] = note("zebra", "", "mauve", "2026-01-02T10:00:00");
    // A hand-edited record: values of the wrong type count as missing.
    notes["g"] = store::Json::parse(R"({"title": 7, "text": ["x"], "color": 5, "updated": 20260101})");

    ManagerFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.manager));
    show_notes(f.manager, notes);
    choose_sort(f.manager, sort);
    // Takes the field out of its placeholder state before any text is set, since the field's text
    // does not count as a query while it shows the placeholder.
    f.manager->list_panel()->_focus_search();
    f.manager->list_panel()->search_entry->setText(query);

    QCOMPARE(row_ids(f.manager), ids);
    QCOMPARE(f.manager->status_label->text(), status);
    QCOMPARE(f.manager->list_panel()->sort_var, sort);
    QCOMPARE(f.manager->list_panel()->sort_menu->text(), sort + QStringLiteral(" ▾"));
    // Ties the message to the result: a label has to be there when no note is listed, and must not
    // be there when at least one is.
    QCOMPARE(message(f.manager) != nullptr, ids.isEmpty());
}

// Follows the search field through focus in, typing and focus out. The list and the status line
// are checked along with the flag, because a placeholder searched for by mistake would match
// neither note and empty the list.
void TestManagerList::the_placeholder_never_becomes_a_query()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    store::Json notes = store::Json::object();
    notes["x"] = note("하나", "하나", "노랑", "2026-01-01T10:00:00");
    notes["y"] = note("둘", "둘", "노랑", "2026-01-01T10:00:00");
    show_notes(m, notes);
    // Focus changes drive this test, and a widget has keyboard focus only while its window is
    // active, so activation is requested and awaited before anything else is checked.
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));

    // Shown from the start, grey, and not searched for; activating the window does not take it away.
    QVERIFY(m->list_panel()->_search_is_placeholder);
    QCOMPARE(m->list_panel()->search_entry->text(), QStringLiteral("🔍 검색..."));
    QCOMPARE(text_colour(m->list_panel()->search_entry), QStringLiteral("#888888"));
    QCOMPARE(row_ids(m), (QStringList{"x", "y"}));
    QCOMPARE(m->status_label->text(), QStringLiteral("총 2개의 메모"));

    // A click empties the field and draws the full list.
    QTest::mouseClick(m->list_panel()->search_entry, Qt::LeftButton);
    QVERIFY(m->list_panel()->search_entry->hasFocus());
    QVERIFY(!m->list_panel()->_search_is_placeholder);
    QCOMPARE(m->list_panel()->search_entry->text(), QString());
    QCOMPARE(text_colour(m->list_panel()->search_entry), QStringLiteral("#ffffff"));
    QCOMPARE(row_ids(m), (QStringList{"x", "y"}));

    test_support::type_text(m->list_panel()->search_entry, QStringLiteral("둘"));
    QCOMPARE(row_ids(m), (QStringList{"y"}));
    QCOMPARE(m->status_label->text(), QStringLiteral("검색됨 1 / 총 2개"));

    // Leaving an empty field puts the placeholder back, and the redraw that follows still lists everything.
    m->list_panel()->search_entry->clear();
    m->list_panel()->search_entry->clearFocus();
    QVERIFY(m->list_panel()->_search_is_placeholder);
    QCOMPARE(m->list_panel()->search_entry->text(), QStringLiteral("🔍 검색..."));
    QCOMPARE(row_ids(m), (QStringList{"x", "y"}));
    QCOMPARE(m->status_label->text(), QStringLiteral("총 2개의 메모"));
    QVERIFY(!message(m));

    // White space alone is kept on leaving, and is no search.
    m->list_panel()->search_entry->setFocus();
    // Gaining focus has to remove the placeholder text first; otherwise the spaces set next would
    // not show what a user's own input leaves behind.
    QCOMPARE(m->list_panel()->search_entry->text(), QString());
    m->list_panel()->search_entry->setText(QStringLiteral("  "));
    m->list_panel()->search_entry->clearFocus();
    // The placeholder returns to a field that is truly empty. Two spaces are not, although they
    // count as no query, so the text stays while the status line shows the plain total.
    QVERIFY(!m->list_panel()->_search_is_placeholder);
    QCOMPARE(m->list_panel()->search_entry->text(), QStringLiteral("  "));
    QCOMPARE(m->status_label->text(), QStringLiteral("총 2개의 메모"));
}

void TestManagerList::the_empty_list_messages_and_the_status_line()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    QLabel *empty = message(m);
    QVERIFY(empty);
    QCOMPARE(empty->text(), QStringLiteral("메모가 없습니다.\n'+ 새 메모'를 눌러 시작하세요."));
    QCOMPARE(empty->y(), 30);
    // The frame is sized to the message: 30 px above the label, which also sets its y, and 30 px
    // below it.
    QCOMPARE(m->list_panel()->list_frame->height(), 30 + empty->height() + 30);
    QVERIFY(empty->alignment() & Qt::AlignHCenter);
    QCOMPARE(m->status_label->text(), QStringLiteral("총 0개의 메모"));

    store::Json notes = store::Json::object();
    notes["x"] = note("하나", "하나", "노랑", "2026-01-01T10:00:00");
    notes["y"] = note("둘", "둘", "노랑", "2026-01-01T10:00:00");
    show_notes(m, notes);
    QVERIFY(!message(m));
    QCOMPARE(m->status_label->text(), QStringLiteral("총 2개의 메모"));

    m->list_panel()->_focus_search();
    m->list_panel()->search_entry->setText(QStringLiteral("셋"));
    QCOMPARE(message(m)->text(), QStringLiteral("검색 결과가 없습니다."));
    QCOMPARE(m->status_label->text(), QStringLiteral("검색됨 0 / 총 2개"));
    QVERIFY(rows(m).isEmpty());
}

// Uses four notes, each dated a day before the previous one, so that the default newest-first
// order keeps them in the order p1 to p4 and the rows can be addressed by index.
void TestManagerList::rows_show_title_marker_preview_and_colours()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    // Builds 41 different syllables from U+AC00 upwards. As no character repeats, a preview cut at
    // the wrong place differs from the expected first 40.
    QString forty_one;
    for (int i = 0; i < 41; ++i)
        forty_one += QChar(0xAC00 + i);
    store::Json notes = store::Json::object();
    notes["p1"] = note("", "  hello\n\nworld  ", "파랑", "2026-01-05T10:00:00");
    notes["p2"] = note("[IMAGE:/tmp/a.png]", "[IMAGE:/tmp/a.png]\n사진", "초록", "2026-01-04T10:00:00");
    notes["p3"] = note("긴 메모", forty_one.toStdString().c_str(), "분홍", "2026-01-03T10:00:00");
    notes["p4"] = note("빈 메모", " \n\t ", "mauve", "2026-01-02T10:00:00");
    show_notes(m, notes);

    // A picture's token shows as the picture glyph; the record keeps it.
    QCOMPARE(row_titles(m), (QStringList{"새 메모", "🖼", "긴 메모", "빈 메모"}));
    QStringList previews;
    for (NoteRow *row : rows(m))
        previews << row->preview;
    QCOMPARE(previews, (QStringList{"hello  world", "🖼 사진", forty_one.left(40), "(내용 없음)"}));
    QCOMPARE(test_support::field(m->notes_data.at("p2"), "title"), QStringLiteral("[IMAGE:/tmp/a.png]"));

    // Each row in its palette colours, 2 px in from the frame's sides and 6 px from the next row.
    const QList<NoteRow *> list = rows(m);
    const QImage first = list[0]->grab().toImage();
    QCOMPARE(first.pixelColor(1, 1).name(), QStringLiteral("#b3e5fc"));
    // p4 names the colour "mauve", which the palette does not know, and the row still has to be
    // drawn, here on the yellow #fff59d.
    QCOMPARE(list[3]->grab().toImage().pixelColor(1, 1).name(), QStringLiteral("#fff59d"));
    // 296 is the 300 px frame less 2 px on both sides. The 3 px at the top are half of the 6 px
    // gap between rows, so row i starts at i times the pitch plus 3.
    QCOMPARE(list[0]->geometry(), QRect(2, 3, 296, list[0]->height()));
    QCOMPARE(list[1]->y(), list[0]->geometry().bottom() + 1 + 6);
    GlyphLabel *glyph = list[0]->del_btn;
    QCOMPARE(glyph->text(), QStringLiteral("🗑"));
    QCOMPARE(glyph->geometry().right(), 296 - 1 - 8);
    // One pixel of tolerance covers the rounding of an integer centre when the row and the glyph
    // differ in parity.
    QVERIFY(qAbs(glyph->geometry().center().y() - list[0]->height() / 2) <= 1);
    QCOMPARE(tooltip_of(glyph), QStringLiteral("휴지통으로 이동"));
    QCOMPARE(glyph->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(list[0]->cursor().shape(), Qt::PointingHandCursor);

    // The open marker follows the open windows from the next redraw on.
    m->open_note(QStringLiteral("p3"));
    QVERIFY(m->open_notes.contains(QStringLiteral("p3")));
    QCOMPARE(row_of(m, QStringLiteral("p3"))->title_line, QStringLiteral("긴 메모  ●열림"));
    QCOMPARE(row_of(m, QStringLiteral("p4"))->title_line, QStringLiteral("빈 메모"));
}

void TestManagerList::typing_in_a_note_redraws_the_list_with_its_markers()
{
    ManagerFixture f(R"({"notes": {
        "a": {"title": "A", "text": "A", "updated": "2026-01-01T10:00:00"},
        "b": {"title": "B", "text": "B", "updated": "2026-01-01T10:00:00"},
        "c": {"title": "C", "text": "C", "updated": "2026-01-01T10:00:00"}}})");
    ManagerWindow *m = f.manager;
    // The windows opened after the first drawing: no markers until the list is next redrawn.
    QCOMPARE(m->open_notes.size(), std::size_t(3));
    QCOMPARE(row_titles(m), (QStringList{"A", "B", "C"}));
    QVERIFY(QTest::qWaitForWindowExposed(m));

    // Moves the clock five seconds on, so that the stamp b gets from typing is later than one
    // given at START and puts b at the top. a and c keep equal times and therefore their map
    // order.
    store::set_clock([] { return START.addSecs(5); });
    StickyNote *b = m->open_notes.get(QStringLiteral("b"));
    b->text_widget->setFocus();
    b->text_widget->moveCursor(QTextCursor::End);
    test_support::type_text(b->text_widget, QStringLiteral("x"));
    // The redraw follows the typing with a delay, so the titles are polled. One edit is enough to
    // bring the marker to all three rows, since the redraw reads which windows are open.
    QTRY_COMPARE(row_titles(m), (QStringList{"Bx  ●열림", "A  ●열림", "C  ●열림"}));
    QCOMPARE(rows(m)[0]->preview, QStringLiteral("Bx"));
}

// Follows one note from a closed row to an open window to the trash, then trashes a second one
// that was never opened. Writes are counted as differences, because the counter does not start
// from zero here.
void TestManagerList::a_press_on_a_row_opens_its_note_and_the_glyph_only_trashes()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    store::Json notes = store::Json::object();
    notes["x"] = note("엑스", "엑스", "노랑", "2026-01-02T10:00:00");
    notes["y"] = note("와이", "와이", "초록", "2026-01-01T10:00:00");
    show_notes(m, notes);

    // Sends a press with no release: the note has to open on the press itself.
    QTest::mousePress(row_of(m, QStringLiteral("x")), Qt::LeftButton, {}, QPoint(20, 10));
    StickyNote *x = m->open_notes.get(QStringLiteral("x"));
    QVERIFY(x);
    test_support::flush_deletions();
    NoteRow *x_row = row_of(m, QStringLiteral("x"));
    QCOMPARE(x_row->title_line, QStringLiteral("엑스  ●열림"));

    // A note that is open is brought forward: no second window and no redraw.
    QTest::mousePress(x_row, Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(m->open_notes.size(), std::size_t(1));
    QCOMPARE(row_of(m, QStringLiteral("x")), x_row);
    QCOMPARE(note_windows(), 1);

    // The glyph trashes without a question, closes the window and opens nothing.
    const auto writes = store::save_data_calls();
    // The pointer is made to enter the glyph before the press, as it would in real use. This gives
    // the later check for a leftover tooltip window something to catch, since the row disappears
    // under the pointer.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(x_row->del_btn, &enter);
    QTest::mousePress(x_row->del_btn, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(dialogs::testing::shown().isEmpty());
    QVERIFY(!m->open_notes.contains(QStringLiteral("x")));
    QVERIFY(!m->notes_data.contains("x"));
    // The deletion stamp comes from the pinned clock, hence exactly START.
    QCOMPARE(test_support::field(m->trash_data.at("x"), "deleted"), QStringLiteral("2026-03-01T09:00:00"));
    QCOMPARE(store::save_data_calls(), writes + 1);
    // Reads the saved file itself, so the move to the trash is shown to have reached the disk and
    // not just the data in memory.
    QVERIFY(f.dir.read().contains("\"trash\": {\n    \"x\""));
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (1)"));
    QCOMPARE(row_ids(m), (QStringList{"y"}));
    test_support::flush_deletions();
    QCOMPARE(note_windows(), 0);
    QVERIFY(m->findChildren<QWidget *>(QStringLiteral("tooltip_window")).isEmpty());

    // The glyph of a closed note trashes it without opening it.
    QTest::mousePress(row_of(m, QStringLiteral("y"))->del_btn, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(m->open_notes.empty());
    QVERIFY(m->trash_data.contains("y"));
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (2)"));
    // With both notes trashed the list is empty, so the message has to be back.
    QVERIFY(message(m));

    // A note that is gone already: the list is redrawn and nothing is written.
    const auto before = store::save_data_calls();
    // x is already in the trash. A second delete must neither write the file nor add another trash
    // entry, so the write count and the size of two stay as they were.
    m->delete_note(QStringLiteral("x"));
    QCOMPARE(store::save_data_calls(), before);
    QCOMPARE(m->trash_data.size(), std::size_t(2));
}

void TestManagerList::the_bulk_buttons_open_and_hide_every_note()
{
    ManagerFixture f(R"({"notes": {
        "a": {"title": "A", "text": "A", "updated": "2026-01-01T10:00:00"},
        "b": {"title": "B", "text": "B", "updated": "2026-01-01T10:00:00"},
        "c": {"title": "C", "text": "C", "updated": "2026-01-01T10:00:00"}}})");
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    test_support::flush_deletions();

    const auto writes = store::save_data_calls();
    QTest::mouseClick(m->hide_all_btn, Qt::LeftButton);
    QVERIFY(m->open_notes.empty());
    // Hiding saves each of the three windows once, so the count rises by three and not by a single
    // write for the whole batch.
    QCOMPARE(store::save_data_calls(), writes + 3);
    QCOMPARE(row_titles(m), (QStringList{"A", "B", "C"}));
    test_support::flush_deletions();
    QCOMPARE(note_windows(), 0);

    QTest::mouseClick(m->show_all_btn, Qt::LeftButton);
    QStringList opened;
    // The snapshot is compared as a list and not as a set, so the order in which the windows were
    // opened is checked too: a, b, c, as stored.
    for (const auto &[id, window] : m->open_notes.snapshot())
        opened << id;
    QCOMPARE(opened, (QStringList{"a", "b", "c"}));
    QCOMPARE(row_titles(m), (QStringList{"A  ●열림", "B  ●열림", "C  ●열림"}));

    // Everything open already: nothing new opens, and the last note in stored order ends up in front.
    QTest::mouseClick(m->show_all_btn, Qt::LeftButton);
    QCOMPARE(m->open_notes.size(), std::size_t(3));
    StickyNote *c = m->open_notes.get(QStringLiteral("c"));
    // Window activation arrives through the event loop, so it is awaited. The cast to QWidget
    // gives both sides of the comparison the same type.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(c));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c->text_widget));
}

void TestManagerList::ctrl_f_moves_the_focus_into_the_search_field()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    StickyNote *note = m->create_note();
    QVERIFY(QTest::qWaitForWindowActive(note));
    QTRY_VERIFY(note->text_widget->hasFocus());
    // A new note takes the focus once more 50 ms after it opens; the shortcut comes after that, as a person's
    // would, or the note would take the window back from the search field.
    QTest::qWait(100);

    // Only Control with a lower-case f.
    QTest::keyClick(note->text_widget, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m->list_panel()->_search_is_placeholder);
    QVERIFY(note->text_widget->hasFocus());

    QTest::keyClick(note->text_widget, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!m->list_panel()->_search_is_placeholder);
    QCOMPARE(m->list_panel()->search_entry->text(), QString());
    // The focus moves from the note's window to the manager's, which needs a window activation and
    // is therefore polled; typing before that would go astray.
    QTRY_VERIFY(m->list_panel()->search_entry->hasFocus());
    test_support::type_text(m->list_panel()->search_entry, QStringLiteral("zz"));
    QCOMPARE(m->status_label->text(), QStringLiteral("검색됨 0 / 총 1개"));
}

void TestManagerList::the_wheel_scrolls_whole_tenths_of_the_view()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    store::Json notes = store::Json::object();
    for (int i = 0; i < 30; ++i)
        notes["n" + std::to_string(i)] = note(("메모 " + std::to_string(i)).c_str(), "내용", "노랑", "2026-01-01T10:00:00");
    show_notes(m, notes);
    QScrollBar *bar = m->list_panel()->canvas->verticalScrollBar();
    // One scroll unit is a tenth of the visible height in whole pixels. The expectations below are
    // multiples of it, so they hold for whatever height the viewport has.
    const int unit = m->list_panel()->canvas->viewport()->height() / 10;
    QVERIFY(unit > 0);
    QCOMPARE(bar->value(), 0);

    // Over a row as over the empty canvas: the wheel reaches the list.
    wheel(rows(m)[1], -240);
    QCOMPARE(bar->value(), 2 * unit);
    wheel(rows(m)[1]->del_btn, 120);
    QCOMPARE(bar->value(), unit);
    // Half a notch moves nothing yet but must be remembered: the next -60 completes 120 and moves
    // one unit.
    wheel(m->list_panel()->canvas->viewport(), -60);
    QCOMPARE(bar->value(), unit);
    // Smaller steps of one direction add up, so that a touchpad scrolls as well.
    wheel(m->list_panel()->canvas->viewport(), -60);
    QCOMPARE(bar->value(), 2 * unit);
    // A purely sideways movement must not scroll the list or count as a vertical step.
    wheel(m->list_panel()->canvas->viewport(), 0, -240);
    QCOMPARE(bar->value(), 2 * unit);
    wheel(bar, -120);
    QCOMPARE(bar->value(), 3 * unit);
    QCOMPARE(bar->singleStep(), unit);
    QCOMPARE(m->list_panel()->canvas->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Redrawn at the same place.
    m->refresh_list();
    QCOMPARE(bar->value(), 3 * unit);
    // Up to the top and no further.
    wheel(m->list_panel()->canvas->viewport(), 1200);
    QCOMPARE(bar->value(), 0);
}

void TestManagerList::only_rows_near_the_view_exist_however_many_notes()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    store::Json notes = store::Json::object();
    for (int i = 0; i < 1000; ++i) {
        char updated[32];
        // Gives each note its own second: i = 999 becomes 10:16:39 and i = 0 becomes 10:00:00. The
        // order is then settled by time, n999 first and n0 last, and does not depend on how the
        // ids sort as text.
        std::snprintf(updated, sizeof updated, "2026-01-01T10:%02d:%02d", i / 60 % 60, i % 60);
        notes["n" + std::to_string(i)] = note(("메모 " + std::to_string(i)).c_str(), "내용", "노랑", updated);
    }
    show_notes(m, notes);
    // The pitch is a row's height plus the 6 px gap. It turns an index into a position and makes
    // the frame exactly 1000 pitches high, although few of the rows exist as widgets.
    const int pitch = NoteRow::row_height() + 6;
    // The division counts whole rows; the 2 allows for the remainder and for rows cut off at the
    // upper and lower edges.
    const int in_view = m->list_panel()->canvas->viewport()->height() / pitch + 2;
    QCOMPARE(m->list_panel()->list_frame->height(), 1000 * pitch);
    QCOMPARE(m->status_label->text(), QStringLiteral("총 1000개의 메모"));
    const std::vector<int> built = m->list_panel()->canvas->built_rows();
    QCOMPARE(built.front(), 0);
    // At the top there are spare rows on one side of the view alone, so a single margin is
    // allowed. The same holds at the end of the list further down.
    QVERIFY(int(built.size()) <= in_view + VirtualList::MARGIN_ROWS);
    QCOMPARE(rows(m)[0]->note_id, QStringLiteral("n999"));

    // Scrolled to the end: the last rows are built in their places and the first ones are gone.
    QScrollBar *bar = m->list_panel()->canvas->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(!m->list_panel()->canvas->row_widget(0));
    QWidget *last = m->list_panel()->canvas->row_widget(999);
    QVERIFY(last);
    QCOMPARE(last->y(), 999 * pitch + 3);
    QCOMPARE(qobject_cast<NoteRow *>(last)->note_id, QStringLiteral("n0"));
    QVERIFY(int(m->list_panel()->canvas->built_rows().size()) <= in_view + VirtualList::MARGIN_ROWS);
    m->refresh_list();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(m->list_panel()->canvas->row_widget(999));
    test_support::flush_deletions();
    // findChildren also returns hidden rows that built_rows may not list, so this bound is wider
    // by one margin. It still has to stay near the size of the view rather than grow with the 1000
    // notes.
    QVERIFY(m->list_panel()->list_frame->findChildren<NoteRow *>().size() <= in_view + 2 * VirtualList::MARGIN_ROWS);
}

// Two clicks must give two separate trash windows, so they are counted among the top-level widgets
// and not looked up as one instance.
void TestManagerList::the_trash_button_counts_and_opens_a_new_window_each_time()
{
    ManagerFixture f(R"({"notes": {}, "trash": {
        "t1": {"title": "1", "deleted": "2026-01-01T00:00:01"},
        "t2": {"title": "2", "deleted": "2026-01-01T00:00:02"},
        "t3": {"title": "3", "deleted": "2026-01-01T00:00:03"}}})");
    ManagerWindow *m = f.manager;
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (3)"));
    QTest::mouseClick(m->trash_btn, Qt::LeftButton);
    QTest::mouseClick(m->trash_btn, Qt::LeftButton);
    const QList<TrashWindow *> windows = [] {
        QList<TrashWindow *> found;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<TrashWindow *>(w))
                found.append(t);
        }
        return found;
    }();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[0]->windowTitle(), QStringLiteral("휴지통"));
    // Replaces the trash behind the window's back, so the button has to be updated by an explicit
    // call. At zero the count disappears altogether instead of showing "(0)".
    m->trash_data = store::Json::object();
    m->_update_trash_badge();
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통"));
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and has no header of its own.
QTEST_MAIN(TestManagerList)
#include "test_manager_list.moc"
