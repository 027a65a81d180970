/*
 * Drives the trash window as a user would, with real clicks on its rows and buttons, and checks
 * what reaches the manager's note and trash records, the data file and the window itself. Each
 * test loads its own data through a ManagerFixture and opens the window from the manager. Dialogs
 * are answered from a queue, so an answer has to be queued before the click that asks. A redraw
 * replaces the row widgets, which is why the helpers look rows up anew on each call. Tests that
 * count writes take store::save_data_calls() as a baseline just before the action.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "manager/note_row.h"
#include "manager/trash_window.h"
#include "manager/virtual_list.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"
#include "widgets/flat_button.h"
#include "widgets/glyph_label.h"
#include "widgets/glyphs.h"
#include "widgets/tooltip.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

using test_support::ManagerFixture;

namespace {

// A snapshot of one row as it was when read. The widget pointer is borrowed from the list and must
// not be used after a redraw.
struct Row {
    QString id;
    QString title;
    QString preview;
    bool ticked = false;
    QWidget *widget = nullptr;
};

// Covers only the rows that the list has built, in list order. With a handful of notes that is all
// of them; in a long list, rows far out of view are missing. The preview is the label's whole
// text, not the part that fits on screen.
QList<Row> rows(TrashWindow *t)
{
    QList<Row> list;
    for (const int index : t->list_area->built_rows()) {
        QWidget *w = t->list_area->row_widget(index);
        list.append({w->property("note_id").toString(), w->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     w->findChild<QLabel *>(QStringLiteral("preview"))->text(),
                     w->findChild<QCheckBox *>(QStringLiteral("tick"))->isChecked(), w});
    }
    return list;
}

QStringList ids(TrashWindow *t)
{
    QStringList list;
    for (const Row &row : rows(t))
        list << row.id;
    return list;
}

// Returns null when the note has no built row, be it gone from the list or just scrolled far away.
QWidget *row_widget(TrashWindow *t, const QString &id)
{
    for (const Row &row : rows(t)) {
        if (row.id == id)
            return row.widget;
    }
    return nullptr;
}

// A failed check in here leaves only this helper; the test is marked as failed but runs on. The
// click may redraw the list and so replace the row, so nothing found here is used after it.
void click_in_row(TrashWindow *t, const QString &id, const char *name)
{
    QWidget *row = row_widget(t, id);
    QVERIFY2(row, qPrintable(id));
    auto *widget = row->findChild<QWidget *>(QString::fromLatin1(name));
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3));
}

void tick(TrashWindow *t, const QString &id)
{
    click_in_row(t, id, "tick");
}

// Finds the new window by comparing the top-level widgets before and after the call, so a trash
// window that was already open is not mistaken for it. Returns null if none appeared.
TrashWindow *open_trash(ManagerWindow *manager)
{
    const QWidgetList before = QApplication::topLevelWidgets();
    manager->show_trash();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<TrashWindow *>(w); t && !before.contains(w))
            return t;
    }
    return nullptr;
}

QString fg(flat_button::FlatButton *button)
{
    return button->look().fg;
}

// Lists the keys in the order the record holds them, so a test can check the order of the fields
// as well as their presence.
QStringList keys(const store::Json &record)
{
    QStringList list;
    for (const auto &[key, value] : record.items())
        list << QString::fromStdString(key);
    return list;
}

// One live note and three trashed ones. The trash stands in the order old, new, mid, which is
// neither newest nor oldest first, so a list showing new, mid, old must have been sorted by
// `deleted`. "old" also has a font size, a geometry and a topmost flag unlike the others, so that
// lost fields would show after a restore.
const QByteArray THREE = R"({"notes": {"live": {"title": "살아있음", "text": "x", "color": "노랑", "font_size": 13,
    "always_on_top": false, "geometry": "260x260+200+200", "updated": "2026-02-01T00:00:00"}},
  "trash": {
    "old": {"title": "오래됨", "text": "old", "color": "파랑", "font_size": 16, "always_on_top": true,
            "geometry": "300x200+10+20", "updated": "2025-12-31T23:00:00", "deleted": "2026-01-01T00:00:00"},
    "new": {"title": "새것", "text": "new", "color": "초록", "font_size": 13, "always_on_top": false,
            "geometry": "260x260+200+200", "updated": "2026-01-02T00:00:00", "deleted": "2026-01-03T00:00:00"},
    "mid": {"title": "중간", "text": "mid", "color": "회색", "font_size": 13, "always_on_top": false,
            "geometry": "260x260+200+200", "updated": "2026-01-01T00:00:00", "deleted": "2026-01-02T00:00:00"}}})";

} // namespace

// Each test keeps its fixture on the stack, so the fixture is destroyed before cleanup() looks for
// windows left over.
class TestTrashWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void an_empty_trash_is_disabled_and_says_so();
    void rows_stand_newest_first_with_their_texts();
    void restore_brings_the_record_back_last_without_deleted();
    void permanent_delete_asks_and_redraws_whatever_the_answer();
    void delete_selected_asks_for_the_ticked_notes_only();
    void empty_trash_takes_also_what_came_in_later();
    void select_all_ticks_every_row_and_ticks_survive_redraws();
    void two_windows_restore_a_note_only_once();
    void the_list_scrolls_and_empty_trash_stays_in_the_window();
};

void TestTrashWindow::cleanup()
{
    // Drops recorded dialogs and unused answers, which would otherwise be met by the next test.
    dialogs::testing::reset();
    // Must come before the check below, because a widget whose deletion is still pending counts as
    // a top-level window.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestTrashWindow::an_empty_trash_is_disabled_and_says_so()
{
    ManagerFixture f;
    TrashWindow *t = open_trash(f.manager);
    QVERIFY(t);
    QVERIFY(QTest::qWaitForWindowExposed(t));
    QCOMPARE(t->windowTitle(), QStringLiteral("휴지통"));
    QCOMPARE(t->size(), QSize(320, 460));
    QCOMPARE(t->minimumSize(), QSize(280, 320));
    QCOMPARE(t->count_label->text(), QStringLiteral("총 0개"));
    QVERIFY(!t->empty_btn->isEnabled());
    QVERIFY(!t->selected_del_btn->isEnabled());
    QVERIFY(!t->select_all_cb->isEnabled());
    QCOMPARE(fg(t->empty_btn), QStringLiteral("#777777"));
    QCOMPARE(fg(t->selected_del_btn), QStringLiteral("#777777"));
    // Drawn so: grey letters, nothing in the colours of the enabled state.
    const auto distance = [](const QColor &a, const QColor &b) {
        // Sums the differences of the three channels, so the result runs from 0 to 765. From
        // #777777 to #cccccc it is 3 × 85 = 255, and to #ff6b5b it is 136 + 12 + 28 = 176, both
        // far above the limit of 40 used below.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (QWidget *disabled : {static_cast<QWidget *>(t->empty_btn), static_cast<QWidget *>(t->select_all_cb)}) {
        const QImage shot = disabled->grab().toImage();
        // One pixel close to the grey is enough, since smoothed letter edges blend into the
        // background, but no pixel at all may come near the two enabled colours.
        bool grey = false;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                grey = grey || distance(pixel, QColor("#777777")) <= 12;
                QVERIFY2(distance(pixel, QColor("#cccccc")) > 40 && distance(pixel, QColor("#ff6b5b")) > 40,
                         qPrintable(pixel.name()));
            }
        }
        QVERIFY2(grey, qPrintable(disabled->objectName()));
    }
    // Even with nothing to scroll, the scroll bar must be drawn dark: a lightness below 112 out of
    // 255.
    QVERIFY(t->list_area->verticalScrollBar()->grab().toImage().pixelColor(2, 30).lightness() < 0x70);
    auto *message = t->list_area->frame()->findChild<QLabel *>(QStringLiteral("trash_message"));
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("휴지통이 비어 있습니다."));
    QCOMPARE(message->y(), 20);

    // A disabled dark button keeps its background under the pointer, and its tooltip.
    QEvent enter(QEvent::Enter);
    // Sends the enter event by hand, so the result does not hang on where the real pointer is.
    QApplication::sendEvent(t->empty_btn, &enter);
    QCOMPARE(t->empty_btn->background(), QStringLiteral("#3c3c3c"));
    QCOMPARE(t->empty_btn->findChild<ToolTip *>()->text, QStringLiteral("휴지통의 모든 메모 영구 삭제"));
    QCOMPARE(t->selected_del_btn->findChild<ToolTip *>()->text, QStringLiteral("체크한 메모만 영구 삭제"));
    QCOMPARE(t->selected_del_btn->look().point_size, 8);
    QCOMPARE(t->empty_btn->look().point_size, 9);

    // Clicking the disabled buttons asks nothing.
    QTest::mouseClick(t->empty_btn, Qt::LeftButton);
    QTest::mouseClick(t->selected_del_btn, Qt::LeftButton);
    QVERIFY(dialogs::testing::shown().isEmpty());
}

void TestTrashWindow::rows_stand_newest_first_with_their_texts()
{
    // The file order is none, tie1, late, tie2. "none" has neither `deleted` nor a colour, "tie1"
    // has an empty title, blank text and an unknown colour, and the two ties share one time.
    ManagerFixture f(R"({"notes": {}, "trash": {
        "none": {"title": "없음", "text": "a\nb\rc"},
        "tie1": {"title": "", "text": "  ", "color": "mauve", "deleted": "2026-01-01T00:00:00"},
        "late": {"title": "늦음", "text": "첫째 줄\n둘째 줄\n셋째 줄은 조금 더 길어서 잘려야 합니다", "color": "보라",
                 "deleted": "2026-01-05T00:00:00"},
        "tie2": {"title": "둘", "text": "tie", "color": "초록", "deleted": "2026-01-01T00:00:00"}}})");
    TrashWindow *t = open_trash(f.manager);
    QVERIFY(QTest::qWaitForWindowExposed(t));
    QCOMPARE(t->count_label->text(), QStringLiteral("총 4개"));
    QVERIFY(t->empty_btn->isEnabled());
    QCOMPARE(fg(t->empty_btn), QStringLiteral("#ff6b5b"));
    QCOMPARE(fg(t->selected_del_btn), QStringLiteral("#ff6b5b"));
    QVERIFY(t->select_all_cb->isEnabled());

    const QList<Row> list = rows(t);
    // The newest comes first, equal times keep their order in the file, and a record without a
    // time goes last.
    QCOMPARE(ids(t), (QStringList{"late", "tie1", "tie2", "none"}));
    QCOMPARE(list[0].title, QStringLiteral("늦음"));
    // A line too long for the row is cut with "…" at the row's edge.
    auto *preview = list[0].widget->findChild<SymbolLabel *>(QStringLiteral("preview"));
    QVERIFY(preview);
    // Narrower than the text needs, to force the cut. Only shown_text() is shortened; text() keeps
    // the whole preview.
    preview->resize(120, preview->height());
    QVERIFY(preview->shown_text().endsWith(QStringLiteral("…")));
    QVERIFY(ui::text_width(preview->font(), preview->shown_text()) <= 120);
    QCOMPARE(list[0].preview, QStringLiteral("첫째 줄 둘째 줄 셋째 줄은 조금 더 길어서 잘려야 합"));
    // The preview itself stops after 30 characters, in the middle of the last word and without a
    // mark; the "…" belongs to the drawing alone.
    QCOMPARE(list[0].preview.size(), 30);
    // An empty title and a text of spaces only are each replaced by a stock wording.
    QCOMPARE(list[1].title, QStringLiteral("새 메모"));
    QCOMPARE(list[1].preview, QStringLiteral("(내용 없음)"));
    // Only line feeds become spaces.
    QCOMPARE(list[3].preview, QStringLiteral("a b\rc"));
    for (const Row &row : list)
        QVERIFY(!row.ticked);

    // Rows in their palette colours; an unknown name in yellow. The row buttons in the frame colour.
    QCOMPARE(list[0].widget->grab().toImage().pixelColor(1, 1).name(), QStringLiteral("#d1c4e9"));
    QCOMPARE(list[1].widget->grab().toImage().pixelColor(1, 1).name(), QStringLiteral("#fff59d"));
    auto *restore = list[0].widget->findChild<flat_button::FlatButton *>(QStringLiteral("restore_btn"));
    auto *remove = list[0].widget->findChild<flat_button::FlatButton *>(QStringLiteral("delete_btn"));
    QCOMPARE(restore->text(), QStringLiteral("복원"));
    QCOMPARE(restore->look().bg, QStringLiteral("#B39DDB"));
    // The pressed shade works out to 85 % of each channel, rounded down: 179, 157 and 219 become
    // 152, 133 and 186, which is #9885ba.
    QCOMPARE(restore->look().pressed_bg, QStringLiteral("#9885ba"));
    QCOMPARE(remove->text(), QStringLiteral("영구 삭제"));
    QCOMPARE(remove->look().fg, QStringLiteral("#c0392b"));
    QCOMPARE(restore->findChild<ToolTip *>()->text, QStringLiteral("메모 복원"));
    QCOMPARE(remove->findChild<ToolTip *>()->text, QStringLiteral("완전 삭제 (복원 불가)"));
    // No hover colour on the row buttons.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(restore, &enter);
    QCOMPARE(restore->background(), QStringLiteral("#B39DDB"));
}

void TestTrashWindow::restore_brings_the_record_back_last_without_deleted()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    TrashWindow *t = open_trash(m);
    QVERIFY(QTest::qWaitForWindowExposed(t));
    // The live note's window has a save of its own pending after opening. Counting before it is
    // through would blame that write on the restore.
    QTRY_VERIFY(!m->open_notes.get(QStringLiteral("live"))->save_pending());
    const auto writes = store::save_data_calls();

    click_in_row(t, QStringLiteral("old"), "restore_btn");
    // Moving a record from trash to notes is one write, not one for each side.
    QCOMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(!m->trash_data.contains("old"));
    QCOMPARE(QString::fromStdString(m->notes_data.items().begin().key()), QStringLiteral("live"));
    const store::Json &back = m->notes_data.at("old");
    // Only `deleted` is gone; the other fields keep their values and their order.
    QCOMPARE(keys(back), (QStringList{"title", "text", "color", "font_size", "always_on_top", "geometry", "updated"}));
    // Restoring does not count as an edit, so the old time stays.
    QCOMPARE(test_support::field(back, "updated"), QStringLiteral("2025-12-31T23:00:00"));
    QCOMPARE(test_support::field(back, "font_size"), QStringLiteral("16"));
    QStringList order;
    for (const auto &[id, record] : m->notes_data.items())
        order << QString::fromStdString(id);
    // The restored note goes behind the live one, although it was updated earlier.
    QCOMPARE(order, (QStringList{"live", "old"}));
    // Listed in the manager, with no window of its own.
    QVERIFY(!m->open_notes.contains(QStringLiteral("old")));
    QCOMPARE(m->status_label->text(), QStringLiteral("총 2개의 메모"));
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (2)"));
    QCOMPARE(t->count_label->text(), QStringLiteral("총 2개"));
    QCOMPARE(ids(t), (QStringList{"new", "mid"}));
    const QByteArray file = f.dir.read();
    // The notes stand before the trash in the file, so an id found ahead of "trash" is saved as a
    // live note.
    QVERIFY(file.indexOf("\"old\"") < file.indexOf("\"trash\""));
}

void TestTrashWindow::permanent_delete_asks_and_redraws_whatever_the_answer()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    TrashWindow *t = open_trash(m);
    QVERIFY(QTest::qWaitForWindowExposed(t));
    QTRY_VERIFY(!m->open_notes.get(QStringLiteral("live"))->save_pending());
    const auto writes = store::save_data_calls();

    // Kept only to compare addresses later; the widget itself may be gone by then.
    QWidget *before = row_widget(t, QStringLiteral("mid"));
    dialogs::testing::queue_answer(dialogs::Answer::No);
    click_in_row(t, QStringLiteral("mid"), "delete_btn");
    QCOMPARE(dialogs::testing::shown().size(), 1);
    const auto asked = dialogs::testing::shown().first();
    QCOMPARE(asked.kind, QStringLiteral("yesno"));
    QCOMPARE(asked.title, QStringLiteral("영구 삭제"));
    QCOMPARE(asked.text, QStringLiteral("이 메모를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."));
    QCOMPARE(asked.owner, static_cast<QWidget *>(t));
    QVERIFY(m->trash_data.contains("mid"));
    QCOMPARE(store::save_data_calls(), writes);
    // A different widget for the same note shows that the list was rebuilt even though the answer
    // was No.
    QVERIFY(row_widget(t, QStringLiteral("mid")) != before);

    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    click_in_row(t, QStringLiteral("mid"), "delete_btn");
    QVERIFY(!m->trash_data.contains("mid"));
    QCOMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(!f.dir.read().contains("\"mid\""));
    QCOMPARE(ids(t), (QStringList{"new", "old"}));
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (2)"));

    // Yes for a note that another window removed meanwhile still writes.
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    // Called directly, since no row exists to click for this id. It brings the total to two
    // writes: one for "mid" and one for this.
    t->permanent_delete(QStringLiteral("gone"));
    QCOMPARE(store::save_data_calls(), writes + 2);
}

void TestTrashWindow::delete_selected_asks_for_the_ticked_notes_only()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    TrashWindow *t = open_trash(m);
    QVERIFY(QTest::qWaitForWindowExposed(t));
    QTRY_VERIFY(!m->open_notes.get(QStringLiteral("live"))->save_pending());

    // Nothing ticked: only the information box.
    QTest::mouseClick(t->selected_del_btn, Qt::LeftButton);
    QCOMPARE(dialogs::testing::shown().size(), 1);
    QCOMPARE(dialogs::testing::shown().first().kind, QStringLiteral("info"));
    QCOMPARE(dialogs::testing::shown().first().title, QStringLiteral("선택 삭제"));
    QCOMPARE(dialogs::testing::shown().first().text, QStringLiteral("선택된 메모가 없습니다."));
    // Forgets the information box, so that it is not found among the dialogs recorded from here
    // on.
    dialogs::testing::reset();

    tick(t, QStringLiteral("new"));
    tick(t, QStringLiteral("old"));
    QCOMPARE(t->checked_ids(), (QStringList{"new", "old"}));

    // No: nothing changes and nothing is redrawn.
    QWidget *before = row_widget(t, QStringLiteral("new"));
    const auto writes = store::save_data_calls();
    dialogs::testing::queue_answer(dialogs::Answer::No);
    QTest::mouseClick(t->selected_del_btn, Qt::LeftButton);
    QCOMPARE(dialogs::testing::shown().last().text,
             QStringLiteral("선택한 메모 2개를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."));
    QCOMPARE(m->trash_data.size(), std::size_t(3));
    // The same widget as before: unlike deleting a single note, No here leaves the rows alone, and
    // with them the ticks.
    QCOMPARE(row_widget(t, QStringLiteral("new")), before);
    QCOMPARE(store::save_data_calls(), writes);

    // Selecting all ticks the three rows, and the next click takes "mid" out again. That leaves
    // "new" and "old", hence the 2 in the question, while the select-all box itself stays on.
    t->select_all_cb->click();
    QVERIFY(t->select_all_var);
    click_in_row(t, QStringLiteral("mid"), "tick");
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    QTest::mouseClick(t->selected_del_btn, Qt::LeftButton);
    QCOMPARE(dialogs::testing::shown().last().text,
             QStringLiteral("선택한 메모 2개를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."));
    // Two notes deleted, one write.
    QCOMPARE(store::save_data_calls(), writes + 1);
    QStringList left;
    for (const auto &[id, record] : m->trash_data.items())
        left << QString::fromStdString(id);
    QCOMPARE(left, (QStringList{"mid"}));
    QCOMPARE(t->count_label->text(), QStringLiteral("총 1개"));
    // Deleting turns the select-all box off, so the row that remains does not look selected.
    QVERIFY(!t->select_all_var);
    QVERIFY(!t->select_all_cb->isChecked());
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통 (1)"));
    // check_vars has an entry for each listed note, ticked or not; the entries of the deleted
    // notes are gone.
    QCOMPARE(t->check_vars.ids(), (QStringList{"mid"}));
}

void TestTrashWindow::empty_trash_takes_also_what_came_in_later()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    TrashWindow *t = open_trash(m);
    QVERIFY(QTest::qWaitForWindowExposed(t));
    // A single tick must not narrow what emptying the trash removes.
    tick(t, QStringLiteral("mid"));

    // Trashed from the list while this window is open: not shown here until the next redraw.
    m->delete_note(QStringLiteral("live"));
    QCOMPARE(m->trash_data.size(), std::size_t(4));
    // The manager's trash now holds 3 + 1 = 4 notes, while this window still shows the three it
    // last drew.
    QCOMPARE(ids(t).size(), 3);
    QCOMPARE(t->count_label->text(), QStringLiteral("총 3개"));

    dialogs::testing::queue_answer(dialogs::Answer::No);
    QTest::mouseClick(t->empty_btn, Qt::LeftButton);
    QCOMPARE(dialogs::testing::shown().last().title, QStringLiteral("휴지통 비우기"));
    QCOMPARE(dialogs::testing::shown().last().text,
             QStringLiteral("휴지통의 모든 메모를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."));
    QCOMPARE(m->trash_data.size(), std::size_t(4));
    // After No the list is still the old one with three rows, so this answer causes no redraw.
    QCOMPARE(ids(t).size(), 3);

    // Taken only now, so that the write for trashing "live" is not counted.
    const auto writes = store::save_data_calls();
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    QTest::mouseClick(t->empty_btn, Qt::LeftButton);
    QVERIFY(m->trash_data.empty());
    QVERIFY(t->check_vars.ids().isEmpty());
    QCOMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(f.dir.read().endsWith("\"trash\": {}\n}"));
    QCOMPARE(t->count_label->text(), QStringLiteral("총 0개"));
    QVERIFY(!t->empty_btn->isEnabled());
    // With nothing in the trash, the button shows no number at all instead of (0).
    QCOMPARE(m->trash_btn->text(), QStringLiteral("🗑 휴지통"));
}

void TestTrashWindow::select_all_ticks_every_row_and_ticks_survive_redraws()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    TrashWindow *t = open_trash(m);
    QVERIFY(QTest::qWaitForWindowExposed(t));

    // Aims at the box at the left end, half-way down, because the middle of a wide check box may
    // lie beyond its label, where a click does nothing.
    QTest::mouseClick(t->select_all_cb, Qt::LeftButton, {}, QPoint(5, t->select_all_cb->height() / 2));
    QVERIFY(t->select_all_var);
    for (const Row &row : rows(t))
        QVERIFY(row.ticked);

    // Unticking one row leaves "전체 선택" as it is; restoring another keeps the remaining ticks.
    tick(t, QStringLiteral("old"));
    QVERIFY(t->select_all_var);
    // Restoring redraws the list, so the ticks checked next must have been carried over to new row
    // widgets by note id.
    click_in_row(t, QStringLiteral("new"), "restore_btn");
    QCOMPARE(ids(t), (QStringList{"mid", "old"}));
    QVERIFY(rows(t)[0].ticked);
    QVERIFY(!rows(t)[1].ticked);
    QVERIFY(t->select_all_cb->isChecked());
    // The restored note's flag is dropped with the redraw.
    QCOMPARE(t->check_vars.ids(), (QStringList{"mid", "old"}));
    // The two listings differ: check_vars names each row, checked_ids() only the ticked ones.
    QCOMPARE(t->checked_ids(), (QStringList{"mid"}));
    QVERIFY(m->notes_data.contains("new"));
    QVERIFY(!m->open_notes.contains(QStringLiteral("new")));

    // Clicking it again clears every row.
    t->select_all_cb->click();
    QVERIFY(!t->select_all_var);
    for (const Row &row : rows(t))
        QVERIFY(!row.ticked);
}

void TestTrashWindow::two_windows_restore_a_note_only_once()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    TrashWindow *a = open_trash(m);
    TrashWindow *b = open_trash(m);
    QVERIFY(a && b && a != b);
    // Both windows are open before the pending save settles, so later writes can come only from
    // the clicks.
    QTRY_VERIFY(!m->open_notes.get(QStringLiteral("live"))->save_pending());

    click_in_row(a, QStringLiteral("mid"), "restore_btn");
    QVERIFY(!ids(a).contains(QStringLiteral("mid")));
    // A restore redraws only the window it was made in; the other keeps a row for a note that is
    // no longer in the trash.
    QVERIFY(ids(b).contains(QStringLiteral("mid")));
    const auto writes = store::save_data_calls();
    // A copy of all notes, to show that the second restore neither duplicates nor reorders them.
    const store::Json notes = m->notes_data.json();
    click_in_row(b, QStringLiteral("mid"), "restore_btn");
    QCOMPARE(store::save_data_calls(), writes);
    QVERIFY(m->notes_data.json() == notes);
    // The late click changes no data and writes nothing, but it does redraw, and so the stale row
    // disappears.
    QVERIFY(!ids(b).contains(QStringLiteral("mid")));
}

void TestTrashWindow::the_list_scrolls_and_empty_trash_stays_in_the_window()
{
    store::Json trash = store::Json::object();
    for (int i = 0; i < 200; ++i) {
        char deleted[32];
        // Spreads the notes one minute apart: number 61 gets 01:01 and number 199 gets 03:19. The
        // highest number is therefore the newest and must head the list, with t0 at its end.
        std::snprintf(deleted, sizeof deleted, "2026-01-01T%02d:%02d:00", i / 60, i % 60);
        trash["t" + std::to_string(i)] = {{"title", "메모 " + std::to_string(i)}, {"text", "내용"}, {"deleted", deleted}};
    }
    ManagerFixture f(QByteArray::fromStdString(store::serialize_data(store::Json::object(), trash)));
    TrashWindow *t = open_trash(f.manager);
    QVERIFY(QTest::qWaitForWindowExposed(t));

    // The size at opening, the smallest height allowed, and a tall window.
    for (const int height : {460, 320, 900}) {
        t->resize(320, height);
        QTRY_COMPARE(t->height(), height);
        // bottom() is the last pixel row inside the button, one less than y plus height. At a
        // height of 460 it has to be 449, which leaves 10 pixels free below.
        QTRY_COMPARE(t->empty_btn->geometry().bottom(), height - 1 - 10);
        // Half the width of 320 is 160; the one pixel of slack covers the rounding of center() for
        // even widths.
        QVERIFY(qAbs(t->empty_btn->geometry().center().x() - 160) <= 1);
        QVERIFY(t->list_area->geometry().bottom() < t->empty_btn->y());
        QVERIFY(t->list_area->height() > 0);
    }
    QScrollBar *bar = t->list_area->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(ids(t).first(), QStringLiteral("t199"));
    // The last row is built only when it comes near the view, so row_widget(199) can be asked for
    // only after this.
    bar->setValue(bar->maximum());
    QWidget *last = t->list_area->row_widget(199);
    QVERIFY(last);
    QCOMPARE(last->property("note_id").toString(), QStringLiteral("t0"));
    // Of the 200 rows fewer than 40 may exist as widgets after scrolling from one end to the
    // other, so rows left behind are not kept.
    QVERIFY(t->list_area->built_rows().size() < 40);
    // Rows span the list area's width.
    QCOMPARE(last->width(), t->list_area->viewport()->width());
}

// Widgets need a full QApplication, which this entry point creates before the tests run.
QTEST_MAIN(TestTrashWindow)
#include "test_trash_window.moc"
