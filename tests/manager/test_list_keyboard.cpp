/*
 * Drives the manager and trash windows with synthetic key presses, then checks the focus, the
 * current row, its frame and the note data. Fixtures are built from JSON made by notes_file, and
 * the tests on the manager's list pass them through closed_notes to get an active window with no
 * note open. Keys go to whatever has the focus or, where opening a note could move it, straight to
 * the list. init pins the store's clock around each test, and cleanup demands that no top-level
 * widget is left.
 */
#include "harness.h"
#include "manager/list_rows.h"
#include "manager/manager_window.h"
#include "manager/trash_window.h"
#include "manager/virtual_list.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"
#include "widgets/flat_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using test_support::ManagerFixture;

namespace {

// Notes "n00".."n{count-1}", newest first in that order, in the colours of the palette by turn.
QByteArray notes_file(int count, const char *extra_trash = "")
{
    // Note i takes colours[i % 4], so n00 and n04 share the first colour and n02 has the third;
    // the frame and sorting tests rely on this.
    const char *colours[] = {"노랑", "파랑", "회색", "분홍"};
    QByteArray notes;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
        if (i)
            notes += ",";
        // The stamps fall strictly with i: note 0 gets 2026-01-31T10:59, note 2 gets 10:39 that
        // day, and note 3 starts again at 2026-01-30T10:59. The day, 31 - i / 3, stays at 1 or
        // above up to i = 92, so count must not exceed 93.
        notes += "\"" + id + "\": {\"title\": \"T" + id + "\", \"text\": \"T" + id + "\\n" + id + " 본문\", \"color\": \"" +
                 colours[i % 4] + "\", \"updated\": \"2026-01-" +
                 QByteArray::number(31 - i / 3).rightJustified(2, '0') + "T10:" +
                 QByteArray::number(59 - i % 3 * 10) + ":00\"}";
    }
    return "{\"notes\": {" + notes + "}, \"trash\": {" + extra_trash + "}}";
}

// Callers dereference the result at once, so the frame has to exist even while it is hidden.
QWidget *current_frame(VirtualList *list)
{
    return list->frame()->findChild<QWidget *>(QStringLiteral("current_row_frame"));
}

// The receiver is looked up anew at each call, so a key that moves the focus decides where the
// next one goes.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
}

// Straight to `widget`: opening a note may take the focus elsewhere.
void key_to(QWidget *widget, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(widget, k, modifiers);
}

TrashWindow *trash_window()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<TrashWindow *>(w))
            return t;
    }
    return nullptr;
}

// The manager with `count` notes, none of them open, active and laid out.
ManagerWindow *closed_notes(ManagerFixture &f)
{
    ManagerWindow *m = f.manager;
    m->hide_all_notes();
    test_support::flush_deletions();
    m->activateWindow();
    // Without an active window QApplication::focusWidget() is null and key() has no receiver. On a
    // timeout the null result makes the caller's QVERIFY(m) end the test.
    if (!QTest::qWaitForWindowActive(m))
        return nullptr;
    return m;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, except init and cleanup, which it
// calls around each of them.
class TestListKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tab_walks_the_manager_in_order_and_asks_for_the_search_field();
    void keys_move_the_current_row_and_its_frame();
    void enter_and_space_open_and_delete_trashes_the_current_row();
    void the_search_field_leads_down_into_the_list_and_escape_clears_it();
    void the_current_row_stays_on_its_note_across_redraws();
    void the_trash_window_by_keyboard();
};

void TestListKeyboard::init()
{
    store::set_clock([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0)); });
}

// Runs after the test function has returned, on failure too, so the local fixture is already
// destroyed. Widgets handed to deleteLater() live on until their deferred deletion is processed,
// hence the flush before the count.
void TestListKeyboard::cleanup()
{
    store::set_clock(nullptr);
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestListKeyboard::tab_walks_the_manager_in_order_and_asks_for_the_search_field()
{
    ManagerFixture f(notes_file(3));
    ManagerWindow *m = closed_notes(f);
    QVERIFY(m);
    // Activation alone leaves the placeholder in place.
    QVERIFY(!m->list_panel()->search_entry->hasFocus());
    QVERIFY(m->list_panel()->_search_is_placeholder);

    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m->list_panel()->search_entry);
    QVERIFY(!m->list_panel()->_search_is_placeholder);
    QCOMPARE(m->list_panel()->search_entry->text(), QString());
    // The last stop is the search field again, so the loop also proves that the chain closes. The
    // canvas is a single stop: rows add none.
    const QList<QWidget *> order{m->list_panel()->sort_menu, m->show_all_btn, m->hide_all_btn,
                                 m->list_panel()->canvas, m->trash_btn, m->new_btn, m->list_panel()->search_entry};
    for (QWidget *expected : order) {
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
        if (expected == m->list_panel()->sort_menu)
            QVERIFY(m->list_panel()->_search_is_placeholder); // left empty, so it shows the placeholder again
    }
    key(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), m->new_btn);

    // Space presses a focused button, as a click does.
    m->trash_btn->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    QVERIFY(trash_window());
}

void TestListKeyboard::keys_move_the_current_row_and_its_frame()
{
    ManagerFixture f(notes_file(30));
    ManagerWindow *m = closed_notes(f);
    QVERIFY(m);
    ListCursor *cursor = m->list_panel()->list_cursor;
    QVERIFY(current_frame(m->list_panel()->canvas)->isHidden());

    // Focus arriving in the list makes the first row current and frames it in its text colour.
    m->list_panel()->canvas->setFocus(Qt::TabFocusReason);
    QCOMPARE(cursor->current(), 0);
    QCOMPARE(cursor->current_id(), QStringLiteral("n00"));
    QWidget *frame = current_frame(m->list_panel()->canvas);
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->geometry(), m->list_panel()->canvas->row_rect(0));
    // The pixel at the left edge, half way down, lies on the frame's line. name() gives lower-case
    // hex, hence toLower().
    QCOMPARE(frame->grab().toImage().pixelColor(0, frame->height() / 2).name(),
             store::palette_lookup(QStringLiteral("노랑")).text.toLower());

    const int page = m->list_panel()->canvas->rows_per_page();
    QVERIFY(page >= 2);
    struct Step {
        Qt::Key key;
        int row;
    };
    // With a page of 6, PageDown leads from row 1 to 7 and PageUp from 29 to 23. Down on row 29
    // and Up on row 0 stay put, with no wrap. The expected 1 + page is a real row only while page
    // is at most 28.
    const QList<Step> steps{{Qt::Key_Down, 1},     {Qt::Key_Down, 2},          {Qt::Key_Up, 1},
                            {Qt::Key_PageDown, 1 + page}, {Qt::Key_End, 29}, {Qt::Key_Down, 29},
                            {Qt::Key_PageUp, 29 - page},  {Qt::Key_Home, 0},  {Qt::Key_Up, 0}};
    for (const Step &step : steps) {
        key(step.key);
        QCOMPARE(cursor->current(), step.row);
        // The current row is in view and built, and the frame lies on it, above it.
        const int top = m->list_panel()->canvas->verticalScrollBar()->value();
        const QRect rect = m->list_panel()->canvas->row_rect(step.row);
        // row_rect counts from the top of the whole scrolled content, so the scroll value is the
        // viewport's top edge. QRect::bottom() is top + height - 1, hence the strict <: in an
        // unscrolled viewport 300 high, a row from 240 with height 60 ends at 299 and fits.
        QVERIFY(rect.top() >= top && rect.bottom() < top + m->list_panel()->canvas->viewport()->height());
        QWidget *row = m->list_panel()->canvas->row_widget(step.row);
        QVERIFY(row);
        QCOMPARE(frame->geometry(), rect);
        // Sibling widgets are painted in the order of children(), last on top. A row built while
        // scrolling is appended at the end, so the frame has to be raised again after it.
        const QObjectList &in_frame = m->list_panel()->list_frame->children();
        QCOMPARE(in_frame.indexOf(frame) > in_frame.indexOf(row), true);
    }
    // The steps ended on row 0, so this reaches n01, which has the second colour; the frame has to
    // be recoloured as it moves.
    key(Qt::Key_Down);
    QCOMPARE(frame->grab().toImage().pixelColor(0, frame->height() / 2).name(),
             store::palette_lookup(QStringLiteral("파랑")).text.toLower());

    // Leaving the list hides the frame; coming back shows it on the same row.
    key(Qt::Key_Tab);
    QVERIFY(frame->isHidden());
    // Focus picks row 0 only when there is no current row; here row 1 is kept.
    key(Qt::Key_Backtab);
    QCOMPARE(cursor->current(), 1);
    QVERIFY(frame->isVisible());
}

void TestListKeyboard::enter_and_space_open_and_delete_trashes_the_current_row()
{
    ManagerFixture f(notes_file(4));
    ManagerWindow *m = closed_notes(f);
    QVERIFY(m);
    m->list_panel()->canvas->setFocus(Qt::TabFocusReason);

    key_to(m->list_panel()->canvas, Qt::Key_Return);
    QVERIFY(m->open_notes.contains(QStringLiteral("n00")));
    key_to(m->list_panel()->canvas, Qt::Key_Down);
    key_to(m->list_panel()->canvas, Qt::Key_Space);
    QVERIFY(m->open_notes.contains(QStringLiteral("n01")));
    key_to(m->list_panel()->canvas, Qt::Key_Down);
    key_to(m->list_panel()->canvas, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(m->open_notes.contains(QStringLiteral("n02")));
    QCOMPARE(m->open_notes.size(), std::size_t(3));

    // Delete trashes without a question, as the row's glyph does, and the next row becomes current.
    m->list_panel()->canvas->setFocus(Qt::TabFocusReason);
    QCOMPARE(m->list_panel()->list_cursor->current_id(), QStringLiteral("n02"));
    // Row 2 is removed from n00, n01, n02, n03 and the index stays, so n03 moves into it. n02 was
    // open, so trashing also has to drop it from open_notes.
    key_to(m->list_panel()->canvas, Qt::Key_Delete);
    QVERIFY(dialogs::testing::shown().isEmpty());
    QVERIFY(m->trash_data.contains("n02"));
    QVERIFY(!m->notes_data.contains("n02"));
    QVERIFY(!m->open_notes.contains(QStringLiteral("n02")));
    QCOMPARE(m->list_panel()->list_cursor->current_id(), QStringLiteral("n03"));
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (1)"));
    // n03 is now the last row; with nothing below it the cursor steps back to row 1, n01.
    key_to(m->list_panel()->canvas, Qt::Key_Delete);
    QCOMPARE(m->list_panel()->list_cursor->current_id(), QStringLiteral("n01"));
    QCOMPARE(m->status_label->text(), QStringLiteral("총 2개의 메모"));
}

void TestListKeyboard::the_search_field_leads_down_into_the_list_and_escape_clears_it()
{
    ManagerFixture f(notes_file(6));
    ManagerWindow *m = closed_notes(f);
    QVERIFY(m);
    m->list_panel()->_focus_search();
    test_support::type_text(m->list_panel()->search_entry, QStringLiteral("n03"));
    QCOMPARE(m->status_label->text(), QStringLiteral("검색됨 1 / 총 6개"));

    key(Qt::Key_Escape);
    QCOMPARE(m->list_panel()->search_entry->text(), QString());
    QVERIFY(m->list_panel()->search_entry->hasFocus());
    QCOMPARE(m->status_label->text(), QStringLiteral("총 6개의 메모"));

    test_support::type_text(m->list_panel()->search_entry, QStringLiteral("본문"));
    // Row 4 is set so that the later 0 shows Down starting at the top, where a return by Tab keeps
    // the former row. The typed word is in all six texts, so no row is filtered out.
    m->list_panel()->list_cursor->set_current(4);
    key(Qt::Key_Down);
    QVERIFY(m->list_panel()->canvas->hasFocus());
    QCOMPARE(m->list_panel()->list_cursor->current(), 0);
    // The search stays while the list has the focus.
    QCOMPARE(m->list_panel()->search_entry->text(), QStringLiteral("본문"));
    key_to(m->list_panel()->canvas, Qt::Key_Return);
    QVERIFY(m->open_notes.contains(QStringLiteral("n00")));
}

void TestListKeyboard::the_current_row_stays_on_its_note_across_redraws()
{
    ManagerFixture f(notes_file(5));
    ManagerWindow *m = closed_notes(f);
    QVERIFY(m);
    m->list_panel()->canvas->setFocus(Qt::TabFocusReason);
    key_to(m->list_panel()->canvas, Qt::Key_Down);
    key_to(m->list_panel()->canvas, Qt::Key_Down);
    QCOMPARE(m->list_panel()->list_cursor->current_id(), QStringLiteral("n02"));

    // Another order puts the note elsewhere; the frame follows it.
    m->list_panel()->_set_sort(store::SORT_BY_TITLE);
    // n02 is the middle one of five, so title order leaves it at row 2 whichever way it runs. The
    // colour order has to move it, or the frame would have nothing to follow.
    m->list_panel()->_set_sort(store::SORT_BY_COLOR);
    const int row = m->list_panel()->list_cursor->current();
    QCOMPARE(QString::fromUtf8(std::string(m->list_panel()->list_order().id(std::size_t(row))).c_str()),
             QStringLiteral("n02"));
    QCOMPARE(current_frame(m->list_panel()->canvas)->geometry(), m->list_panel()->canvas->row_rect(row));
    QVERIFY(row != 2);

    // Opening a note redraws the list; the row stays current.
    key_to(m->list_panel()->canvas, Qt::Key_Return);
    QCOMPARE(m->list_panel()->list_cursor->current_id(), QStringLiteral("n02"));

    // A search that hides the note: the row now in its place becomes current.
    m->list_panel()->_focus_search();
    test_support::type_text(m->list_panel()->search_entry, QStringLiteral("n04"));
    QCOMPARE(m->list_panel()->list_cursor->current_id(), QStringLiteral("n04"));
    test_support::type_text(m->list_panel()->search_entry, QStringLiteral("x"));
    QCOMPARE(m->list_panel()->list_cursor->current(), -1);
}

void TestListKeyboard::the_trash_window_by_keyboard()
{
    // No notes and three trash entries, latest deletion first. t2 and t3 carry no colour, so rows
    // must also load without one.
    ManagerFixture f(notes_file(0, R"("t1": {"title": "하나", "text": "일", "color": "초록", "deleted": "2026-01-03T00:00:00"},
        "t2": {"title": "둘", "text": "이", "deleted": "2026-01-02T00:00:00"},
        "t3": {"title": "셋", "text": "삼", "deleted": "2026-01-01T00:00:00"})"));
    ManagerWindow *m = f.manager;
    m->show_trash();
    TrashWindow *t = trash_window();
    QVERIFY(t);
    t->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t));

    // Tab reaches every control of the window.
    t->select_all_cb->setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached;
    for (int i = 0; i < 4; ++i) {
        // The focus is noted before each Tab, so four rounds give the four stops and the fourth
        // Tab must land on the first again.
        reached << QApplication::focusWidget();
        key(Qt::Key_Tab);
    }
    QCOMPARE(reached, (QList<QWidget *>{t->select_all_cb, t->selected_del_btn, t->list_area, t->empty_btn}));
    QCOMPARE(QApplication::focusWidget(), t->select_all_cb);
    key(Qt::Key_Space);
    QVERIFY(t->select_all_var);
    QCOMPARE(t->checked_ids().size(), 3);
    key(Qt::Key_Space);
    QVERIFY(t->checked_ids().isEmpty());

    // In the list: Down moves, Space ticks the row's own box.
    t->list_area->setFocus(Qt::TabFocusReason);
    QCOMPARE(t->list_cursor->current_id(), QStringLiteral("t1"));
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    QCOMPARE(t->checked_ids(), QStringList{"t2"});
    QVERIFY(t->list_area->row_widget(1)->findChild<QCheckBox *>(QStringLiteral("tick"))->isChecked());
    key(Qt::Key_Space);
    QVERIFY(t->checked_ids().isEmpty());

    // Delete asks the question of "영구 삭제"; no keeps the note.
    dialogs::testing::reset();
    // Queued before the key, as keyClick returns only after the key has been handled, question
    // included. No box is ticked by now, so Delete acts on the current row, t2.
    dialogs::testing::queue_answer(dialogs::Answer::No);
    key(Qt::Key_Delete);
    QCOMPARE(dialogs::testing::shown().size(), 1);
    QCOMPARE(dialogs::testing::shown()[0].title, QStringLiteral("영구 삭제"));
    QCOMPARE(dialogs::testing::shown()[0].owner, t);
    QVERIFY(m->trash_data.contains("t2"));
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    key(Qt::Key_Delete);
    QVERIFY(!m->trash_data.contains("t2"));
    QCOMPARE(t->count_label->text(), QStringLiteral("총 2개"));
    QCOMPARE(t->list_cursor->current_id(), QStringLiteral("t3"));

    // Enter restores, as "복원" does.
    key(Qt::Key_Return);
    QVERIFY(!m->trash_data.contains("t3"));
    QVERIFY(m->notes_data.contains("t3"));
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (1)"));
    // t3 was the last row, so the cursor falls back to the one left.
    QCOMPARE(t->list_cursor->current_id(), QStringLiteral("t1"));
    t->close();
}

QTEST_MAIN(TestListKeyboard)
#include "test_list_keyboard.moc"
