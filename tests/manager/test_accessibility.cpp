/*
 * Reads the note manager, the sticky notes and the trash window through Qt's accessibility
 * interfaces, as a screen reader would, and works their controls by accessible action. Each test
 * builds a ManagerFixture from a JSON data file, asks for the interface of a widget, and checks
 * what it reports against the program's own data and windows. Actions may take effect only after
 * doAction() has returned, so settle() stands between an action and the checks on its outcome.
 * init() pins the clock before each test; cleanup() gives it back and requires that no top-level
 * window is left.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "manager/trash_window.h"
#include "manager/virtual_list.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "store/note_record.h"
#include "widgets/dialogs.h"
#include "widgets/flat_button.h"
#include "widgets/glyph_label.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

using test_support::ManagerFixture;

namespace {

QAccessibleInterface *iface(QObject *object)
{
    // The interface returned belongs to Qt's own cache, so callers must not delete it. A second
    // query for the same object gives the same interface for as long as it lives.
    return QAccessible::queryAccessibleInterface(object);
}

QAccessibleActionInterface *actions(QAccessibleInterface *i)
{
    // Null stands for two cases alike: there was no interface, or it offers no actions.
    return i ? i->actionInterface() : nullptr;
}

QByteArray notes_file()
{
    // The tests index rows by this order, a, b, c, with falling update times. Note "c" has neither
    // title nor text, so its row must show placeholders; note "a" has two lines, to show how a
    // description joins them; the one entry in the trash makes its count start at 1.
    return R"({"notes": {
        "a": {"title": "장보기", "text": "장보기\n우유 두 개", "color": "파랑", "updated": "2026-01-03T10:00:00"},
        "b": {"title": "회의", "text": "회의 메모", "updated": "2026-01-02T10:00:00"},
        "c": {"title": "", "text": "", "updated": "2026-01-01T10:00:00"}},
        "trash": {"t": {"title": "버린 것", "text": "옛 메모", "deleted": "2026-01-01T00:00:00"}}})";
}

// Runs what the actions put off until control is back in the event loop.
void settle()
{
    // The order matters: an event handled here may ask for a deletion, which the next call then
    // carries out. processEvents() alone does not delete what deleteLater() has put off.
    QCoreApplication::processEvents();
    test_support::flush_deletions();
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void the_note_list_is_a_list_of_named_items_with_actions();
    void the_current_row_is_the_focused_item();
    void the_trash_button_and_the_status_line_read_their_text();
    void the_sort_drop_down_reads_as_a_menu_of_its_entries();
    void note_glyphs_are_push_buttons_that_press();
    void the_editor_is_named_after_the_note();
    void trash_rows_are_named_checkable_items();
    void hiding_and_reopening_a_note_leaves_no_interface_behind_its_widgets();
};

void TestAccessibility::init()
{
    // Every note opened or hidden is stamped with the time: one clock reading for all of them keeps the list in
    // the file's order, where the real clock could pass a second between two notes and reorder the rows.
    store::set_clock([] { return QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)); });
}

void TestAccessibility::cleanup()
{
    store::set_clock(nullptr);
    // Windows closed by the test can still be waiting for deletion and would be listed as
    // top-level widgets, so they are flushed before the check. The fixture is already gone by now,
    // being a local of the test.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestAccessibility::the_note_list_is_a_list_of_named_items_with_actions()
{
    ManagerFixture f(notes_file());
    ManagerWindow *m = f.manager;
    // The name of an open note's row goes on with ", 열림". Hiding the windows first gives the bare
    // titles compared below.
    m->hide_all_notes();
    settle();
    QAccessibleInterface *list = iface(m->list_panel()->canvas);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("메모 목록"));
    QCOMPARE(list->childCount(), 3);

    QAccessibleInterface *a = list->child(0);
    QCOMPARE(a->role(), QAccessible::ListItem);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("장보기"));
    // The line break in the text reads as a space: "장보기\n우유 두 개" becomes one line.
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("장보기 우유 두 개"));
    QCOMPARE(a->parent(), list);
    QCOMPARE(list->indexOfChild(a), 0);
    // A note with an empty title and text still needs something to be read out, so both the name
    // and the description fall back to fixed words.
    QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("새 메모"));
    QCOMPARE(list->child(2)->text(QAccessible::Description), QStringLiteral("(내용 없음)"));
    QCOMPARE(actions(a)->actionNames(), (QStringList{"열기", "휴지통으로 이동"}));

    // "열기" opens the note as a click on the row does; the item stays the same object and says it is open.
    actions(a)->doAction(QStringLiteral("열기"));
    // doAction() has only put the opening off: the note is still closed here, and open once
    // settle() has run.
    QVERIFY(!m->open_notes.contains(QStringLiteral("a")));
    settle();
    QVERIFY(m->open_notes.contains(QStringLiteral("a")));
    QCOMPARE(list->child(0), a);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("장보기, 열림"));

    // The row's glyph is a push button named by its tooltip; pressing it trashes the note.
    QAccessibleInterface *b = list->child(1);
    QCOMPARE(b->childCount(), 1);
    QAccessibleInterface *glyph = b->child(0);
    QCOMPARE(glyph->role(), QAccessible::Button);
    QCOMPARE(glyph->text(QAccessible::Name), QStringLiteral("휴지통으로 이동"));
    QCOMPARE(glyph->parent(), b);
    QCOMPARE(actions(glyph)->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions(glyph)->doAction(QAccessibleActionInterface::pressAction());
    settle();
    QVERIFY(m->trash_data.contains("b"));
    // Of the three rows, "b" has gone to the trash, leaving "a" and "c".
    QCOMPARE(list->childCount(), 2);
    QVERIFY(!b->isValid() || list->indexOfChild(b) < 0);

    // "휴지통으로 이동" on the item does the same, also for an open note.
    actions(list->child(0))->doAction(QStringLiteral("휴지통으로 이동"));
    settle();
    QVERIFY(m->trash_data.contains("a"));
    // Trashing "a" must also close the window that the action above opened.
    QVERIFY(m->open_notes.empty());
    QCOMPARE(list->childCount(), 1);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("새 메모"));
}

void TestAccessibility::the_current_row_is_the_focused_item()
{
    ManagerFixture f(notes_file());
    ManagerWindow *m = f.manager;
    m->hide_all_notes();
    settle();
    m->activateWindow();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // focused states below could fail for reasons of timing.
    QVERIFY(QTest::qWaitForWindowActive(m));
    m->list_panel()->canvas->setFocus(Qt::TabFocusReason);
    // One Down makes row 1 current, which is "회의" in the order a, b, c.
    QTest::keyClick(m->list_panel()->canvas, Qt::Key_Down);
    QAccessibleInterface *list = iface(m->list_panel()->canvas);
    QAccessibleInterface *current = list->focusChild();
    QVERIFY(current);
    QCOMPARE(current->text(QAccessible::Name), QStringLiteral("회의"));
    QVERIFY(current->state().focused);
    QVERIFY(current->state().selected);
    QVERIFY(!list->child(0)->state().focused);
    // Without the focus the current row is still selected, but no longer focused.
    m->list_panel()->search_entry->setFocus();
    // Focus and selection are separate: with the focus in the search entry the list has no focused
    // child, yet row 1 stays selected.
    QVERIFY(!list->focusChild());
    QVERIFY(list->child(1)->state().selected);
    QVERIFY(!list->child(1)->state().focused);
}

void TestAccessibility::the_trash_button_and_the_status_line_read_their_text()
{
    ManagerFixture f(notes_file());
    ManagerWindow *m = f.manager;
    QAccessibleInterface *trash = iface(m->trash_btn);
    QCOMPARE(trash->role(), QAccessible::Button);
    QCOMPARE(trash->text(QAccessible::Name), QStringLiteral("휴지통 (1)"));
    QAccessibleInterface *status = iface(m->status_label);
    QCOMPARE(status->role(), QAccessible::StaticText);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("총 3개의 메모"));

    // The same interfaces are read again after the change, so their text has to follow the
    // widgets: the trash goes from 1 to 2 and the notes from 3 to 2.
    m->delete_note(QStringLiteral("c"));
    QCOMPARE(trash->text(QAccessible::Name), QStringLiteral("휴지통 (2)"));
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("총 2개의 메모"));

    // A search by initial consonants is counted as any other.
    m->list_panel()->_focus_search();
    test_support::type_text(m->list_panel()->search_entry, QStringLiteral("ㅈㅂㄱ"));
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("검색됨 1 / 총 2개"));
    // The note's window is open in this test, so the row's name continues after the title. Only
    // its first three characters, the title itself, are compared.
    QCOMPARE(iface(m->list_panel()->canvas)->child(0)->text(QAccessible::Name).left(3), QStringLiteral("장보기"));

    // The trash is emptied behind the window's back, so the badge has to be refreshed by hand. At
    // zero the button drops the number altogether instead of reading "(0)".
    m->trash_data = store::Json::object();
    m->_update_trash_badge();
    QCOMPARE(trash->text(QAccessible::Name), QStringLiteral("휴지통"));
}

void TestAccessibility::the_sort_drop_down_reads_as_a_menu_of_its_entries()
{
    // Qt says so on standard error when an announced item cannot be found.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("accessible")));
    ManagerFixture f(notes_file());
    // The menu is found by its object name among the children of the sort button, so renaming it
    // breaks this lookup.
    auto *menu = f.manager->list_panel()->sort_menu->findChild<QMenu *>(QStringLiteral("sort_drop_down"));
    QVERIFY(menu);
    menu->popup(f.manager->list_panel()->sort_menu->mapToGlobal(
        QPoint(0, f.manager->list_panel()->sort_menu->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAccessibleInterface *drop_down = iface(menu);
    QCOMPARE(drop_down->role(), QAccessible::PopupMenu);
    QStringList entries;
    for (int i = 0; i < drop_down->childCount(); ++i) {
        QCOMPARE(drop_down->child(i)->role(), QAccessible::MenuItem);
        entries.append(drop_down->child(i)->text(QAccessible::Name));
    }
    QCOMPARE(entries, (QStringList{QStringLiteral("수정순"), QStringLiteral("제목순"), QStringLiteral("색상순")}));
    // Sorting by time of change is the order in force at the start, hence the check mark on the
    // first entry.
    QVERIFY(drop_down->child(0)->state().checked);
    // What the menu tells a screen reader as the highlight moves: the entry itself.
    QAccessibleEvent highlight(menu, QAccessible::Focus);
    // The child number is an index into the menu's accessible children. Qt resolves 1 to the
    // second entry, "제목순"; if it could not, it would warn, and failOnWarning() above would fail
    // the test.
    highlight.setChild(1);
    QAccessibleInterface *announced = highlight.accessibleInterface();
    QVERIFY(announced);
    QCOMPARE(announced->text(QAccessible::Name), QStringLiteral("제목순"));
    menu->hide();
}

void TestAccessibility::note_glyphs_are_push_buttons_that_press()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("메모 하나")));
    ManagerWindow *m = f.manager;
    StickyNote *note = m->open_notes.get(QStringLiteral("n"));
    const QList<std::pair<QWidget *, const char *>> glyphs{
        {note->btn_new, "새 메모 만들기"},
        {note->btn_menu, "메뉴 / 색상 / 크기"},
        {note->btn_close, "메모 닫기 / 삭제"},
        {note->btn_pin, "항상 위로 고정/해제"},
        {note->resize_grip, "크기 조절 (가장자리를 끌어도 조절됩니다)"}};
    for (const auto &[widget, name] : glyphs) {
        QAccessibleInterface *glyph = iface(widget);
        QCOMPARE(glyph->role(), QAccessible::Button);
        QCOMPARE(glyph->text(QAccessible::Name), QString::fromUtf8(name));
        QVERIFY(actions(glyph)->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // The pin reports its state and presses as a click does.
    QAccessibleInterface *pin = iface(note->btn_pin);
    QVERIFY(pin->state().checkable);
    QVERIFY(!pin->state().checked);
    actions(pin)->doAction(QAccessibleActionInterface::pressAction());
    // The press is put off like the actions of the list, so the pin changes only after settle().
    QVERIFY(!note->always_on_top);
    settle();
    QVERIFY(note->always_on_top);
    QVERIFY(pin->state().checked);
    QVERIFY(!iface(note->btn_new)->state().checkable);

    // "＋" makes a new note; "✕" asks the close question; the grip's press saves.
    actions(iface(note->btn_new))->doAction(QAccessibleActionInterface::pressAction());
    settle();
    QCOMPARE(m->open_notes.size(), std::size_t(2));
    dialogs::testing::reset();
    // The answer has to be queued before the press, because the close question takes it when it is
    // asked. With Cancel the note must still be open afterwards.
    dialogs::testing::queue_answer(dialogs::Answer::Cancel);
    actions(iface(note->btn_close))->doAction(QAccessibleActionInterface::pressAction());
    settle();
    QCOMPARE(dialogs::testing::shown().size(), 1);
    QCOMPARE(dialogs::testing::shown()[0].title, QStringLiteral("메모 닫기"));
    QVERIFY(m->open_notes.contains(QStringLiteral("n")));
    actions(iface(note->btn_menu))->doAction(QAccessibleActionInterface::pressAction());
    settle();
    QTRY_VERIFY(QApplication::activePopupWidget());
    // An open popup would otherwise stay up past the end of the test.
    QApplication::activePopupWidget()->close();
}

void TestAccessibility::the_editor_is_named_after_the_note()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("첫 줄\n둘째 줄")));
    StickyNote *note = f.manager->open_notes.get(QStringLiteral("n"));
    QAccessibleInterface *editor = iface(note->text_widget);
    QCOMPARE(editor->role(), QAccessible::EditableText);
    // The name is the stored title at first, "t", although the text begins with "첫 줄". Only a
    // change to the text makes the first line the name.
    QCOMPARE(editor->text(QAccessible::Name), QStringLiteral("t"));
    note->text_widget->moveCursor(QTextCursor::Start);
    note->text_widget->setFocus();
    test_support::type_text(note->text_widget, QStringLiteral("새 "));
    // Called directly, so that the new name can be compared at once without waiting for the window
    // to take the typing in.
    note->_on_text_change();
    QCOMPARE(editor->text(QAccessible::Name), QStringLiteral("새 첫 줄"));
}

void TestAccessibility::trash_rows_are_named_checkable_items()
{
    ManagerFixture f(notes_file());
    ManagerWindow *m = f.manager;
    m->show_trash();
    TrashWindow *t = nullptr;
    // The test holds no pointer to the window that show_trash() puts up, so it is looked for among
    // the top-level widgets; the first match is kept.
    for (QWidget *w : QApplication::topLevelWidgets())
        t = t ? t : qobject_cast<TrashWindow *>(w);
    QVERIFY(t);
    QAccessibleInterface *list = iface(t->list_area);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 1);
    QAccessibleInterface *row = list->child(0);
    QCOMPARE(row->role(), QAccessible::ListItem);
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("버린 것"));
    QCOMPARE(row->text(QAccessible::Description), QStringLiteral("옛 메모"));
    QVERIFY(row->state().checkable);
    QVERIFY(!row->state().checked);
    QCOMPARE(actions(row)->actionNames(),
             (QStringList{QAccessibleActionInterface::toggleAction(), "복원", "영구 삭제"}));
    actions(row)->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    QVERIFY(row->state().checked);
    QCOMPARE(t->checked_ids(), QStringList{"t"});
    QAccessibleInterface *count = iface(t->count_label);
    QCOMPARE(count->text(QAccessible::Name), QStringLiteral("총 1개"));
    actions(row)->doAction(QStringLiteral("복원"));
    settle();
    QVERIFY(m->notes_data.contains("t"));
    // Restoring the only entry moves it to the notes and takes the count from 1 to 0, read through
    // the same label interface as before.
    QCOMPARE(count->text(QAccessible::Name), QStringLiteral("총 0개"));
    t->close();
}

void TestAccessibility::hiding_and_reopening_a_note_leaves_no_interface_behind_its_widgets()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("메모")));
    // Qt numbers its interfaces upwards as it makes them: those made between two probes lie between their ids.
    const auto probe = [] {
        // The widget dies with each call and its interface goes with it; only the number survives,
        // as a mark in the sequence.
        QWidget widget;
        return QAccessible::uniqueId(iface(&widget));
    };
    const QAccessible::Id first = probe();
    for (int i = 0; i < 30; ++i) {
        f.manager->open_notes.get(QStringLiteral("n"))->hide_note();
        // The hidden window has to be really deleted before the note is opened again, or its
        // interfaces would still have living widgets and prove nothing.
        settle();
        f.manager->open_note(QStringLiteral("n"), StickyNote::Opening::quiet);
        settle();
    }
    StickyNote *note = f.manager->open_notes.get(QStringLiteral("n"));
    // These two queries make sure that the scan has something to find. Without them, finding no
    // orphans could just mean that the range was empty.
    QVERIFY(iface(note->btn_new));
    QVERIFY(iface(note->text_widget));
    const QAccessible::Id last = probe();
    int live = 0;
    int orphaned = 0;
    // Both ends are left out, since they are the numbers of the probes themselves. A number no
    // longer registered gives null and is not counted; a registered interface whose object() is
    // null has outlived its widget.
    for (QAccessible::Id id = first + 1; id < last; ++id) {
        if (QAccessibleInterface *i = QAccessible::accessibleInterface(id))
            ++(i->object() ? live : orphaned);
    }
    // The open window's own interfaces are found; none is left of the thirty windows that went.
    QVERIFY(live >= 2);
    QVERIFY2(orphaned == 0, qPrintable(QStringLiteral("%1 interfaces outlived their widgets").arg(orphaned)));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
