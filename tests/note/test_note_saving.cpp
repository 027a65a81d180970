/*
 * Checks when a note's text travels from the editor to the note, from there to the manager's
 * record and finally to the file, and what closing or deleting the note does to each. An edit is
 * captured once the event loop is idle, or at once when the focus leaves; a capture updates the
 * record and its "updated" stamp, and the file follows after a delay that later saves share. The
 * tests tell these stages apart by reading text_content, the record, save_pending() and the count
 * of writes. Checks that something does not happen wait for a fixed time, since there is no event
 * to wait for.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTextCursor>

using test_support::field;
using test_support::ManagerFixture;

namespace {

// The stamp lies years before the test clock, so a record stamped anew is easy to tell from the
// stored one.
const QByteArray ONE_NOTE = R"({"notes": {"n1": {"title": "장보기", "text": "장보기\n우유", "color": "초록",
    "font_size": 13, "always_on_top": false, "geometry": "260x260+100+100", "updated": "2020-01-01T00:00:00"}}})";

store::Json record_of(ManagerWindow *manager, const char *id)
{
    // A missing id gives a null value instead of an exception, so a test can compare the result
    // either way.
    const auto it = manager->notes_data.find(id);
    return it == manager->notes_data.end() ? store::Json() : *it;
}

// Keys come in the order the record holds them. The expected lists are not alphabetical, so they
// also check that fields keep their order and that "deleted" is appended last.
std::vector<std::string> keys_of(const store::Json &record)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : record.items())
        keys.push_back(key);
    return keys;
}

// A clock the test moves by hand, so that every save stamps a time of its own.
struct TestClock {
    QDateTime now{QDate(2026, 1, 1), QTime(9, 0, 0)};
    // The clock function reads `now` through this object, so tick() takes effect on the next stamp
    // without setting the clock again.
    TestClock() { store::set_clock([this] { return now; }); }
    // The function installed above points into this object and must not outlive it.
    ~TestClock() { store::set_clock(nullptr); }
    void tick() { now = now.addSecs(1); }
};

} // namespace

// The tests share no members: each builds its own fixture, so they can run alone or in another
// order.
class TestNoteSaving : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void a_key_release_captures_text_and_title_once_idle();
    void an_arrow_key_that_changes_nothing_still_captures();
    void a_change_no_key_reports_is_captured_and_formatting_alone_is_not();
    void stored_line_breaks_stay_as_stored_data();
    void stored_line_breaks_stay_as_stored();
    void losing_the_focus_captures_at_once();
    void saves_within_the_delay_share_one_write_with_the_latest_record();
    void an_immediate_save_writes_once_and_cancels_the_pending_write();
    void closing_a_blank_note_trashes_it_without_a_question_data();
    void closing_a_blank_note_trashes_it_without_a_question();
    void yes_hides_the_note_and_writes_at_once();
    void no_moves_the_note_to_the_trash();
    void cancel_leaves_everything_as_it_was();
    void trashing_a_note_without_a_record_makes_six_keys();
    void a_destroyed_window_runs_neither_its_write_nor_its_capture();
    void a_focused_note_going_to_the_trash_does_not_come_back();
    void a_note_made_with_text_from_outside_holds_it_as_typed_and_writes_it();
};

void TestNoteSaving::cleanup()
{
    dialogs::testing::reset();
    // Closed notes may still wait for their deferred deletion and would be counted as surviving
    // windows.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestNoteSaving::a_key_release_captures_text_and_title_once_idle()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    test_support::type_text(note->text_widget, "\n  할 일 목록  \n둘째 줄");
    // The capture waits for the idle moment, so the key's effect is already in the text.
    QCOMPARE(note->text_content, QString());
    QTRY_COMPARE(note->text_content, QStringLiteral("\n  할 일 목록  \n둘째 줄"));
    // The title is the first line that is not blank, without its leading spaces; the trailing ones
    // stay.
    QCOMPARE(note->title_text, QStringLiteral("할 일 목록  "));
    // The manager chose this id. The temporary string behind c_str() lives until the end of the
    // statement, which is long enough for the call.
    const store::Json record = record_of(f.manager, store::to_std(note->note_id).c_str());
    QCOMPARE(field(record, "text"), QStringLiteral("\n  할 일 목록  \n둘째 줄"));
    QCOMPARE(field(record, "title"), QStringLiteral("할 일 목록  "));
    QCOMPARE(note->windowTitle(), QStringLiteral("할 일 목록  "));
}

void TestNoteSaving::an_arrow_key_that_changes_nothing_still_captures()
{
    // Made before the fixture, because opening a note already stamps its record, and destroyed
    // after it, so the manager does not lose the clock while it closes.
    TestClock clock;
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    // Opening has replaced the stored stamp of 2020. This is the value that the capture below has
    // to move on by one second.
    QCOMPARE(field(record_of(f.manager, "n1"), "updated"), QStringLiteral("2026-01-01T09:00:00"));
    clock.tick();
    QTest::keyClick(note->text_widget, Qt::Key_Left);
    // The text is the same before and after, so the new stamp is the only sign that a capture ran.
    QTRY_COMPARE(field(record_of(f.manager, "n1"), "updated"), QStringLiteral("2026-01-01T09:00:01"));
    QCOMPARE(note->text_content, QStringLiteral("장보기\n우유"));
}

void TestNoteSaving::a_change_no_key_reports_is_captured_and_formatting_alone_is_not()
{
    TestClock clock;
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    clock.tick();
    // A paste from the context menu: no key is released.
    QMimeData pasted;
    pasted.setText(QStringLiteral(" 계란"));
    note->text_widget->moveCursor(QTextCursor::End);
    // Called from the editor's own thread, the function runs at once, so the text is in the
    // document before the wait begins and no key event was involved.
    QMetaObject::invokeMethod(note->text_widget, [&] { note->text_widget->insertPlainText(pasted.text()); });
    QTRY_COMPARE(note->text_content, QStringLiteral("장보기\n우유 계란"));
    QCOMPARE(field(record_of(f.manager, "n1"), "text"), QStringLiteral("장보기\n우유 계란"));
    // Formatting changes the document but not the text: nothing to capture.
    clock.tick();
    // Read after the tick: a capture caused by the formatting would stamp one second later and
    // differ from this value.
    const QString stamped = field(record_of(f.manager, "n1"), "updated");
    QTextCursor cursor(note->text_widget->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    cursor.mergeCharFormat(italic);
    // Long enough for an idle capture to run if one had been started.
    QTest::qWait(50);
    QCOMPARE(field(record_of(f.manager, "n1"), "updated"), stamped);
}

void TestNoteSaving::stored_line_breaks_stay_as_stored_data()
{
    QTest::addColumn<QString>("stored");
    // Positions count in the document, where a break is one character even if it is stored as two:
    // in "p\r\nq" position 2 is before the q and 3 after it.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("typed"); // a line feed is Enter, a backspace is Backspace, "" presses Left alone
    QTest::addColumn<QString>("captured");
    QTest::newRow("a key that changes nothing keeps every kind of stored break")
        << "p\r\nq\rr\u2029s\n\r\n" << 1 << "" << "p\r\nq\rr\u2029s\n\r\n";
    QTest::newRow("typing on the line after a stored break keeps the break") << "p\r\nq" << 3 << "x"
                                                                              << "p\r\nqx";
    QTest::newRow("a line made by Enter after the last line ends in a line feed") << "p\r\nq" << 3 << "\nr"
                                                                                   << "p\r\nq\nr";
    // The new line feed goes in front of the stored break, because the cursor stood before it.
    QTest::newRow("Enter at the end of a line leaves the stored break before the next one") << "p\r\nq" << 1 << "\n"
                                                                                             << "p\n\r\nq";
    // The result looks like a single break but is two: the stored carriage return, then the line
    // feed that Enter made.
    QTest::newRow("Enter at the start of a line keeps the stored break before it") << "p\rq" << 2 << "\n"
                                                                                    << "p\r\nq";
    // Backspace at position 2 removes the first break; the second one, between q and r, keeps its
    // stored form.
    QTest::newRow("joining two lines takes their stored break away") << "p\r\nq\r\nr" << 2 << "\b"
                                                                      << "pq\r\nr";
}

void TestNoteSaving::stored_line_breaks_stay_as_stored()
{
    QFETCH(QString, stored);
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(QString, captured);
    TestClock clock;
    ManagerFixture f(test_support::one_note(stored));
    StickyNote *note = f.manager->open_notes.get("n");
    // Until something is captured the note holds the stored string itself, not the editor's
    // reading of it.
    QCOMPARE(note->text_content, stored);
    QTextCursor cursor(note->text_widget->document());
    cursor.setPosition(position);
    note->text_widget->setTextCursor(cursor);
    // The record already carries the stamp from opening; after this tick 09:00:01 can only come
    // from a capture of the key below.
    clock.tick();
    // An empty string gives the loop below nothing to do, so a harmless key is pressed here to
    // cause the capture.
    if (typed.isEmpty())
        QTest::keyClick(note->text_widget, Qt::Key_Left);
    for (const QChar c : typed) {
        if (c == u'\b')
            QTest::keyClick(note->text_widget, Qt::Key_Backspace);
        else
            test_support::type_text(note->text_widget, QString(c));
    }
    // Waits for the stamp, not the text: in the first row the text is right from the start and
    // would prove nothing.
    QTRY_COMPARE(field(record_of(f.manager, "n"), "updated"), QStringLiteral("2026-01-01T09:00:01"));
    QCOMPARE(note->text_content, captured);
    QCOMPARE(field(record_of(f.manager, "n"), "text"), captured);
}

void TestNoteSaving::losing_the_focus_captures_at_once()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    note->text_widget->setPlainText(QStringLiteral("바뀐 글"));
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // Sent directly to the editor, so the result does not depend on which window the desktop has
    // activated.
    QApplication::sendEvent(note->text_widget, &out);
    // No waiting here: the capture has to be finished when the event has been handled.
    QCOMPARE(note->text_content, QStringLiteral("바뀐 글"));
    QCOMPARE(field(record_of(f.manager, "n1"), "title"), QStringLiteral("바뀐 글"));
}

void TestNoteSaving::saves_within_the_delay_share_one_write_with_the_latest_record()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    // Opening a note leaves a write pending; it has to be over before the count is taken.
    QTRY_VERIFY(!note->save_pending());
    const auto writes = store::save_data_calls();
    note->save();
    QVERIFY(note->save_pending());
    // Shorter than the write delay, so the second save arrives while the first write is still
    // waiting.
    QTest::qWait(100);
    // Marks the later state, to show that the write takes the record as it is when the delay ends,
    // not as it was at the first save.
    note->title_text = QStringLiteral("나중");
    note->save();
    QTRY_COMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(f.dir.read().contains("\"title\": \"나중\""));
    // A save after the write starts a new one.
    note->save();
    QVERIFY(note->save_pending());
    QTRY_COMPARE(store::save_data_calls(), writes + 2);
}

void TestNoteSaving::an_immediate_save_writes_once_and_cancels_the_pending_write()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    // Opening the note has left this write pending, so there is something to cancel.
    QVERIFY(note->save_pending());
    const auto writes = store::save_data_calls();
    note->save(true);
    QCOMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(!note->save_pending());
    // Outlasts the write delay, so a write that was not cancelled would raise the count.
    QTest::qWait(500);
    QCOMPARE(store::save_data_calls(), writes + 1);
}

void TestNoteSaving::closing_a_blank_note_trashes_it_without_a_question_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // Spaces, tabs and line breaks alone make a note blank.
    QTest::newRow("only spaces and line breaks") << QStringLiteral("  \n\n \t ");
}

void TestNoteSaving::closing_a_blank_note_trashes_it_without_a_question()
{
    QFETCH(QString, text);
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    const std::string id = store::to_std(note->note_id);
    note->text_widget->setPlainText(text);
    // Called by hand, so the test need not wait for the idle moment before closing the note.
    note->_on_text_change();
    // Turns null when the window is destroyed, which shows at the end that closing did more than
    // hide it.
    QPointer<StickyNote> watch(note);
    const auto writes = store::save_data_calls();
    note->close_note();
    QVERIFY(dialogs::testing::shown().isEmpty());
    // The move to the trash is written before close_note() returns.
    QCOMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(!f.manager->notes_data.contains(id));
    QVERIFY(!f.manager->open_notes.contains(note->note_id));
    const store::Json trashed = f.manager->trash_data.at(id);
    QCOMPARE(keys_of(trashed), (std::vector<std::string>{"title", "text", "color", "font_size", "always_on_top",
                                                         "geometry", "updated", "deleted"}));
    test_support::flush_deletions();
    QVERIFY(watch.isNull());
}

void TestNoteSaving::yes_hides_the_note_and_writes_at_once()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    QPointer<StickyNote> watch(note);
    note->text_widget->moveCursor(QTextCursor::End);
    test_support::type_text(note->text_widget, "!");
    // Waits until the key is captured, so that the test is about closing, not about a capture
    // still outstanding.
    QTRY_COMPARE(note->text_content, QStringLiteral("장보기\n우유!"));
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    const auto writes = store::save_data_calls();
    note->close_note();
    QCOMPARE(dialogs::testing::shown().size(), 1);
    const auto asked = dialogs::testing::shown().first();
    QCOMPARE(asked.kind, QStringLiteral("question"));
    QCOMPARE(asked.title, QStringLiteral("메모 닫기"));
    QCOMPARE(asked.text, QStringLiteral("이 메모를 닫으시겠습니까?\n\n[예] 창만 닫기 (메모 목록에 남아있고 나중에 다시 열 수 있음)\n"
                                        "[아니오] 메모 삭제 (휴지통으로 이동, 나중에 복원 가능)\n[취소] 계속 메모 작성"));
    QCOMPARE(asked.owner, note);
    // The edit had a delayed write of its own coming; closing writes once for both.
    QCOMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(f.dir.read().contains("우유!"));
    // Only the window goes: the record has to stay, since the manager's list reopens the note from
    // it.
    QVERIFY(!f.manager->open_notes.contains("n1"));
    QVERIFY(f.manager->notes_data.contains("n1"));
    test_support::flush_deletions();
    QVERIFY(watch.isNull());
    // Time for the delayed write to fire if closing had left it running.
    QTest::qWait(450);
    QCOMPARE(store::save_data_calls(), writes + 1);
    // Opened again from the list, it shows its text.
    f.manager->open_note("n1");
    QCOMPARE(f.manager->open_notes.get("n1")->text_widget->captured_text(), QStringLiteral("장보기\n우유!"));
}

void TestNoteSaving::no_moves_the_note_to_the_trash()
{
    TestClock clock;
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    // Separates the two stamps: the note was saved at 09:00:00 and is deleted at 09:00:01.
    clock.tick();
    dialogs::testing::queue_answer(dialogs::Answer::No);
    const auto writes = store::save_data_calls();
    note->close_note();
    QCOMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(!f.manager->notes_data.contains("n1"));
    const store::Json trashed = f.manager->trash_data.at("n1");
    // Appended last, after the fields taken over from the record.
    QCOMPARE(keys_of(trashed).back(), std::string("deleted"));
    QCOMPARE(field(trashed, "deleted"), QStringLiteral("2026-01-01T09:00:01"));
    // The record as last saved, with the "updated" of that save.
    QCOMPARE(field(trashed, "updated"), QStringLiteral("2026-01-01T09:00:00"));
    QVERIFY(f.dir.read().contains("\"deleted\": \"2026-01-01T09:00:01\""));
}

void TestNoteSaving::cancel_leaves_everything_as_it_was()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    // The write left from opening serves as a witness: cancelling the question must not stop it
    // either.
    QVERIFY(note->save_pending());
    const store::Json before = record_of(f.manager, "n1");
    dialogs::testing::queue_answer(dialogs::Answer::Cancel);
    note->close_note();
    QCOMPARE(dialogs::testing::shown().size(), 1);
    QVERIFY(note->isVisible());
    QVERIFY(note->save_pending());
    // Compares the stamp as well, so asking the question must not save the note on the way.
    QVERIFY(record_of(f.manager, "n1") == before);
    QCOMPARE(f.manager->open_notes.get("n1"), note);
}

void TestNoteSaving::trashing_a_note_without_a_record_makes_six_keys()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    // Takes the record away while the window stays open, so the trash entry has to be built from
    // the window's own fields.
    f.manager->notes_data.erase("n1");
    note->_delete_to_trash();
    const store::Json trashed = f.manager->trash_data.at("n1");
    // Six fields come from the window, then "deleted". There is no "updated", because no saved
    // record is left to supply it.
    QCOMPARE(keys_of(trashed), (std::vector<std::string>{"title", "text", "color", "font_size", "always_on_top",
                                                         "geometry", "deleted"}));
    QCOMPARE(field(trashed, "text"), QStringLiteral("장보기\n우유"));
    QCOMPARE(field(trashed, "color"), QStringLiteral("초록"));
}

void TestNoteSaving::a_destroyed_window_runs_neither_its_write_nor_its_capture()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    test_support::type_text(note->text_widget, "x");
    // Two things are outstanding now: the delayed write and the idle capture of the typed key.
    QVERIFY(note->save_pending());
    f.manager->delete_note("n1");
    // Counted after the deletion, so that a write made by the deletion itself is left out.
    const auto writes = store::save_data_calls();
    // Outlasts both the idle capture and the write delay; either one running for the dead window
    // would show in the checks below.
    QTest::qWait(500);
    QCOMPARE(store::save_data_calls(), writes);
    QVERIFY(!f.manager->notes_data.contains("n1"));
    // Trashed as last saved: the typed key was never captured.
    QCOMPARE(field(f.manager->trash_data.at("n1"), "text"), QStringLiteral("장보기\n우유"));
}

void TestNoteSaving::a_focused_note_going_to_the_trash_does_not_come_back()
{
    ManagerFixture f(ONE_NOTE);
    StickyNote *note = f.manager->open_notes.get("n1");
    note->activateWindow();
    note->text_widget->setFocus();
    // The focus has to be real: its loss while the window goes captures at once, and that capture
    // could put the record back among the notes.
    QTRY_VERIFY(note->text_widget->hasFocus());
    dialogs::testing::queue_answer(dialogs::Answer::No);
    note->close_note();
    test_support::flush_deletions();
    // Gives a late capture time to run before looking for the record.
    QTest::qWait(50);
    QVERIFY(!f.manager->notes_data.contains("n1"));
    QVERIFY(f.manager->trash_data.contains("n1"));
}

void TestNoteSaving::a_note_made_with_text_from_outside_holds_it_as_typed_and_writes_it()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note_with_text(QStringLiteral("장보기 목록\n우유 🍎"));
    QCOMPARE(f.manager->open_notes.get(note->note_id), note);
    // Text from outside passes through the editor and is captured like typing, so it is not in the
    // note at once.
    QTRY_COMPARE(note->text_content, QStringLiteral("장보기 목록\n우유 🍎"));
    QCOMPARE(note->title_text, QStringLiteral("장보기 목록"));
    // Parsing an empty string throws, so the file has to have content before the next check reads
    // it.
    QTRY_VERIFY(!f.dir.read().isEmpty());
    QTRY_COMPARE(field(nlohmann::ordered_json::parse(f.dir.read().toStdString())["notes"][store::to_std(note->note_id)],
                       "text"),
                 QStringLiteral("장보기 목록\n우유 🍎"));
    // The document counts one final paragraph separator beyond the text. The text has 12 UTF-16
    // units, two of them for the emoji, so the count is 13 and the cursor stands at 12, the end.
    QCOMPARE(note->text_widget->textCursor().position(), note->text_widget->document()->characterCount() - 1);

    // Typed, so it can be undone, unlike the text a stored note opens with.
    note->text_widget->undo();
    // A single undo takes back the whole text, as it went in as one step.
    QTRY_COMPARE(note->text_content, QString());

    // An empty text still makes a note with a window of its own, it just starts blank.
    StickyNote *blank = f.manager->create_note_with_text(QString());
    QCOMPARE(blank->text_content, QString());
    // QCOMPARE wants the same type on both sides, hence the explicit std::size_t.
    QCOMPARE(f.manager->open_notes.size(), std::size_t(2));
}

QTEST_MAIN(TestNoteSaving)
#include "test_note_saving.moc"
