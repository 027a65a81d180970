#include "harness.h"
#include "manager/manager_window.h"
#include "manager/note_row.h"
#include "manager/virtual_list.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>
#include <algorithm>

using test_support::ManagerFixture;

namespace {

QByteArray file_with(const QByteArray &notes, const QByteArray &trash = "{}")
{
    return "{\"notes\": " + notes + ", \"trash\": " + trash + "}";
}

// The text goes into the JSON unescaped, so it must not hold quotes or backslashes. The time
// matters, as it decides clashes; without one given, records are equally old.
QByteArray note(const char *text, const char *updated = "2026-01-01T00:00:00")
{
    return QByteArray(R"({"title": ")") + text + R"(", "text": ")" + text
        + R"(", "geometry": "260x200+40+60", "updated": ")" + updated + "\"}";
}

QStringList row_ids(ManagerWindow *manager)
{
    QStringList ids;
    for (const int index : manager->list_panel()->canvas->built_rows())
        ids.append(qobject_cast<NoteRow *>(manager->list_panel()->canvas->row_widget(index))->note_id);
    ids.sort();
    return ids;
}

// Lets the windows' own first writes happen, so that what follows starts from a quiet program.
// Every note's first save on disk: until then the file is still the one the test wrote, and a record the windows
// filled in with their defaults would count as changed on both sides.
void settle(ManagerWindow *manager)
{
    QTRY_VERIFY(std::ranges::none_of(manager->open_notes.snapshot(), [](const auto &e) { return e.second->save_pending(); }));
    // Handed over is not yet written: a file another program writes meanwhile would find the first write in flight.
    manager->note_store().file_sync().wait_for_writes();
}

// Note "a"'s window, with a key typed at the end of its text that the window has not yet taken in.
StickyNote *type_into_a(ManagerWindow *manager)
{
    StickyNote *open = manager->open_notes.get("a");
    open->text_widget->moveCursor(QTextCursor::End);
    QTest::keyClicks(open->text_widget, "x");
    return open;
}

QString conflict_copy(const QString &dir)
{
    const QStringList names = QDir(dir).entryList({QStringLiteral(".tolvik.json.conflict-*")}, QDir::Files | QDir::Hidden);
    // Without exactly one match the count is returned, such as "0 copies", which fails the
    // caller's prefix check and shows up in its message.
    return names.size() == 1 ? names.front() : QString::number(names.size()) + QStringLiteral(" copies");
}

} // namespace

class TestDiskChanges : public QObject {
    Q_OBJECT

private slots:
    void another_programs_change_shows_in_the_list_and_the_open_notes();
    void a_note_with_typing_not_yet_taken_keeps_it_and_writes_it_as_ours();
    void a_clash_found_before_a_write_keeps_the_other_file_and_writes_the_later_record();
    void an_open_note_shows_another_programs_change_in_its_own_window();
    void a_note_made_elsewhere_opens_as_a_window_without_taking_the_focus();
    void typing_over_a_change_from_elsewhere_keeps_both_texts_and_the_footer_says_so();
    void typing_into_a_note_trashed_elsewhere_brings_it_back_once();
};

void TestDiskChanges::another_programs_change_shows_in_the_list_and_the_open_notes()
{
    ManagerFixture fixture(file_with("{\"a\": " + note("하나") + ", \"b\": " + note("둘") + "}"));
    ManagerWindow *manager = fixture.manager;
    settle(manager);
    QCOMPARE(row_ids(manager), (QStringList{"a", "b"}));
    const auto writes = store::save_data_calls();

    fixture.dir.write(file_with("{\"a\": " + note("고친 하나", "2026-02-01T00:00:00") + ", \"c\": " + note("셋") + "}",
                                "{\"b\": " + note("둘") + "}"));
    QTRY_COMPARE(row_ids(manager), (QStringList{"a", "c"}));
    // The open window may be replaced on the way, so each try looks it up again and allows for
    // none.
    QTRY_VERIFY(manager->open_notes.get("a") && manager->open_notes.get("a")->text_content == "고친 하나");
    QVERIFY(!manager->open_notes.contains("b"));
    QVERIFY(manager->trash_data.contains("b"));
    // Nothing of ours was new: the change alone needs no write (the rebuilt window records its placement later).
    QCOMPARE(store::save_data_calls(), writes);

    // A write of our own must build on what was taken in: the new text of a and the trashed b have
    // to survive it.
    manager->delete_note("c");
    const store::LoadedData on_disk = store::load_data_from(fixture.dir.data_file());
    QCOMPARE(test_support::field(on_disk.notes["a"], "text"), QStringLiteral("고친 하나"));
    QVERIFY(on_disk.trash.contains("b") && on_disk.trash.contains("c"));
}

void TestDiskChanges::a_note_with_typing_not_yet_taken_keeps_it_and_writes_it_as_ours()
{
    ManagerFixture fixture(file_with("{\"a\": " + note("하나") + "}"));
    ManagerWindow *manager = fixture.manager;
    settle(manager);
    StickyNote *open = type_into_a(manager);
    QVERIFY(open->typing_pending());

    fixture.dir.write(file_with("{\"a\": " + note("남", "2000-01-01T00:00:00") + "}"));
    manager->note_store().take_disk_changes();
    QCOMPARE(manager->open_notes.get("a"), open);
    QTRY_VERIFY(!open->save_pending() && !open->typing_pending());
    open->save(true);
    QCOMPARE(test_support::field(store::load_data_from(fixture.dir.data_file()).notes["a"], "text"),
             QStringLiteral("하나x"));
}

void TestDiskChanges::a_clash_found_before_a_write_keeps_the_other_file_and_writes_the_later_record()
{
    ManagerFixture fixture(file_with("{\"a\": " + note("하나") + ", \"b\": " + note("둘") + "}"));
    ManagerWindow *manager = fixture.manager;
    settle(manager);
    const QByteArray theirs = file_with("{\"a\": " + note("남", "2999-01-01T00:00:00") + ", \"b\": " + note("둘 고침") + "}");
    // Straight into the map and written at once, before the watch can look: the write finds the change.
    manager->notes_data.edit("a", [](store::Json &record) {
        record["text"] = "우리";
        record["updated"] = "2026-06-01T00:00:00";
    });
    fixture.dir.write(theirs);
    manager->note_store().write_now();
    const store::LoadedData on_disk = store::load_data_from(fixture.dir.data_file());
    QCOMPARE(test_support::field(on_disk.notes["a"], "text"), QStringLiteral("남"));
    QCOMPARE(test_support::field(on_disk.notes["b"], "text"), QStringLiteral("둘 고침"));
    const QString copy = conflict_copy(fixture.dir.path());
    QVERIFY2(copy.startsWith(".tolvik.json.conflict-"), qPrintable(copy));
    QFile kept(fixture.dir.path() + u'/' + copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), theirs);
}

void TestDiskChanges::an_open_note_shows_another_programs_change_in_its_own_window()
{
    QString lines;
    for (int i = 0; i < 60; ++i)
        lines += QStringLiteral("줄 %1\n").arg(i);
    const auto record = [&](const QString &first, const char *colour, int size, bool pinned, const char *geometry,
                            const char *updated) {
        store::Json note = store::Json::object();
        note["title"] = store::to_std(first);
        note["text"] = store::to_std(first + u'\n' + lines);
        note["color"] = colour;
        note["font_size"] = size;
        note["always_on_top"] = pinned;
        note["geometry"] = geometry;
        note["updated"] = updated;
        return note;
    };
    const auto file = [](const store::Json &note) {
        store::Json data = {{"notes", {{"a", note}}}, {"trash", store::Json::object()}};
        return QByteArray::fromStdString(data.dump());
    };
    ManagerFixture fixture(file(record(QStringLiteral("처음"), "노랑", 13, false, "260x200+40+60", "2026-01-01T00:00:00")));
    ManagerWindow *manager = fixture.manager;
    settle(manager);
    StickyNote *open = manager->open_notes.get("a");
    open->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(open));
    open->text_widget->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(open->text_widget->hasFocus());
    QScrollBar *bar = open->text_widget->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    QTextCursor caret = open->text_widget->textCursor();
    caret.setPosition(40);
    open->text_widget->setTextCursor(caret);
    // The scroll position as the user left it, not where the caret would bring it.
    bar->setValue(scrolled);
    settle(manager);
    const auto writes = store::save_data_calls();

    const store::Json theirs = record(QStringLiteral("나중"), "파랑", 16, true, "300x240+70+90", "2026-03-01T00:00:00");
    fixture.dir.write(file(theirs));
    QTRY_COMPARE(open->text_content, QStringLiteral("나중\n") + lines);
    QCOMPARE(manager->open_notes.get("a"), open);
    QCOMPARE(open->text_widget->captured_text(), open->text_content);
    QCOMPARE(open->windowTitle(), QStringLiteral("나중"));
    QCOMPARE(open->color_name, QStringLiteral("파랑"));
    QCOMPARE(open->text_widget->palette().color(QPalette::Base), QColor(store::palette_lookup("파랑").bg));
    QCOMPARE(open->font_size, 16);
    QVERIFY(open->always_on_top);
    QVERIFY(open->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(open->geometry(), QRect(70, 90, 300, 240));
    QVERIFY(open->text_widget->hasFocus());
    QCOMPARE(open->text_widget->textCursor().position(), 40);
    QCOMPARE(bar->value(), scrolled);
    // Nothing of it is ours: once the editor's own reactions to the new text have run, the record stays as the
    // other program wrote it, and the file is not written.
    QTRY_VERIFY(!open->typing_pending() && !open->save_pending());
    QVERIFY(manager->notes_data.at("a") == theirs);
    QCOMPARE(store::save_data_calls(), writes);
}

void TestDiskChanges::a_note_made_elsewhere_opens_as_a_window_without_taking_the_focus()
{
    ManagerFixture fixture(file_with("{\"a\": " + note("하나") + "}"));
    ManagerWindow *manager = fixture.manager;
    settle(manager);
    // Hidden here: a change elsewhere does not bring it back.
    manager->open_notes.get("a")->hide_note();
    test_support::flush_deletions();
    manager->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(manager));
    fixture.dir.write(file_with("{\"a\": " + note("하나 고침", "2999-01-01T00:00:00") + ", \"c\": " + note("셋") + "}"));
    QTRY_VERIFY(manager->open_notes.contains("c"));
    StickyNote *arrived = manager->open_notes.get("c");
    QTRY_VERIFY(arrived->isVisible());
    // As at start-up (whether the focus stays is for the real desktop to show).
    QVERIFY(arrived->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!manager->open_notes.contains("a"));
    QCOMPARE(test_support::field(manager->notes_data.at("a"), "text"), QStringLiteral("하나 고침"));
}

void TestDiskChanges::typing_over_a_change_from_elsewhere_keeps_both_texts_and_the_footer_says_so()
{
    ManagerFixture fixture(file_with("{\"a\": " + note("하나") + "}"));
    ManagerWindow *manager = fixture.manager;
    settle(manager);
    StickyNote *open = type_into_a(manager);
    QVERIFY(open->typing_pending());

    // Another machine's later text for the same note arrives while ours is not yet taken in.
    fixture.dir.write(file_with("{\"a\": " + note("남", "2999-01-01T00:00:00") + "}"));
    manager->note_store().take_disk_changes();
    QCOMPARE(manager->open_notes.get("a"), open);
    QTRY_VERIFY(!open->save_pending() && !open->typing_pending());
    QTRY_COMPARE(manager->status_label->text(), QStringLiteral("충돌: 두 버전을 모두 남겼습니다"));
    // What a screen reader reads of the footer (the events that make it read at once need a real desktop's bus).
    QCOMPARE(QAccessible::queryAccessibleInterface(manager->status_label)->text(QAccessible::Name),
             QStringLiteral("충돌: 두 버전을 모두 남겼습니다"));
    open->save(true);
    // Ours is the later change in the note; theirs is a note of its own beside it, open as well.
    const store::LoadedData on_disk = store::load_data_from(fixture.dir.data_file());
    QCOMPARE(test_support::field(on_disk.notes["a"], "text"), QStringLiteral("하나x"));
    QCOMPARE(on_disk.notes.size(), 2u);
    std::string copy;
    for (const auto &[id, record] : on_disk.notes.items()) {
        if (id != "a")
            copy = id;
    }
    QCOMPARE(test_support::field(on_disk.notes[copy], "text"), QStringLiteral("남"));
    QTRY_VERIFY(manager->open_notes.contains(QString::fromStdString(copy)));
    // A search meanwhile shows what it found: the notice has been read, and gives way.
    QCOMPARE(manager->status_label->text(), QStringLiteral("충돌: 두 버전을 모두 남겼습니다"));
    manager->list_panel()->_focus_search();
    test_support::type_text(manager->list_panel()->search_entry, QStringLiteral("남"));
    QCOMPARE(manager->status_label->text(), QStringLiteral("검색됨 1 / 총 2개"));
    QCOMPARE(QAccessible::queryAccessibleInterface(manager->status_label)->text(QAccessible::Name),
             QStringLiteral("검색됨 1 / 총 2개"));
}

void TestDiskChanges::typing_into_a_note_trashed_elsewhere_brings_it_back_once()
{
    ManagerFixture fixture(file_with("{\"a\": " + note("하나") + "}"));
    ManagerWindow *manager = fixture.manager;
    settle(manager);
    StickyNote *open = type_into_a(manager);
    QVERIFY(open->typing_pending());
    fixture.dir.write(file_with("{}", "{\"a\": " + note("하나", "2999-01-01T00:00:00") + "}"));
    manager->note_store().take_disk_changes();
    QCOMPARE(manager->open_notes.get("a"), open);
    QTRY_VERIFY(!open->save_pending() && !open->typing_pending());
    open->save(true);
    const store::LoadedData on_disk = store::load_data_from(fixture.dir.data_file());
    QCOMPARE(test_support::field(on_disk.notes["a"], "text"), QStringLiteral("하나x"));
    QVERIFY(!on_disk.trash.contains("a"));
    QVERIFY(!manager->trash_data.contains("a"));
}

QTEST_MAIN(TestDiskChanges)
#include "test_disk_changes.moc"
