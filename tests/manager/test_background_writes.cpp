/*
 * Checks which writes wait for the disk and which do not. Ordinary typing is handed to a
 * background writer and must never flush on the GUI thread, while hiding all notes and shutting
 * down may return only when the file holds everything. The tests start from settle(), type through
 * type_into(), then hold or slow the disk with DiskGate or a sync delay and read the file back.
 */
#include "disk_gate.h"
#include "harness.h"
#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "widgets/flat_button.h"
#include "store/data_file.h"
#include "store/file_io.h"

#include <QTest>
#include <QTextCursor>
#include <algorithm>

using test_support::DiskGate;
using test_support::ManagerFixture;

namespace {

const QByteArray THREE = R"({"notes": {
    "a": {"title": "A", "text": "A", "geometry": "260x200+40+60", "updated": "2026-01-01T10:00:00"},
    "b": {"title": "B", "text": "B", "geometry": "260x200+340+60", "updated": "2026-01-01T10:00:00"},
    "c": {"title": "C", "text": "C", "geometry": "260x200+40+300", "updated": "2026-01-01T10:00:00"}}})";

void settle(ManagerWindow *manager)
{
    // Two waits are needed: first until no open note has a save outstanding, then until the writes
    // already handed over have reached the file. The snapshot is taken anew at each try.
    QTRY_VERIFY(std::ranges::none_of(manager->open_notes.snapshot(),
                                     [](const auto &e) { return e.second->save_pending(); }));
    manager->note_store().file_sync().wait_for_writes();
}

// Typing the window has captured and not yet written.
void type_into(ManagerWindow *manager, const char *id, const QString &text)
{
    StickyNote *note = manager->open_notes.get(QString::fromLatin1(id));
    note->text_widget->moveCursor(QTextCursor::End);
    test_support::type_text(note->text_widget, text);
    QTRY_VERIFY(!note->typing_pending());
    QVERIFY(note->save_pending());
}

QString text_on_disk(const test_support::DataDir &dir, const char *id)
{
    // Loads the file afresh each time, so it shows what was written and not what the program holds
    // in memory.
    return test_support::field(store::load_data_from(dir.data_file()).notes[id], "text");
}

} // namespace

class TestBackgroundWrites : public QObject {
    Q_OBJECT

private slots:
    // The delay is global to the process and would otherwise slow the tests that follow.
    void cleanup() { store::file_io::set_sync_delay_ms(0); }
    void typing_hands_its_writes_over_and_never_waits_for_the_disk();
    void hiding_every_note_returns_with_the_file_holding_them();
    void shutdown_returns_with_the_file_holding_every_note();
};

void TestBackgroundWrites::typing_hands_its_writes_over_and_never_waits_for_the_disk()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    settle(m);
    StickyNote *note = m->open_notes.get(QStringLiteral("a"));
    {
        // The flush stays held for as long as the gate lives, so the closing brace of this block
        // is what lets the writes land.
        DiskGate gate;
        type_into(m, "a", QStringLiteral("하나"));
        // The deferred write is handed over and its flush held: the window goes on taking keys meanwhile.
        QTRY_VERIFY(!note->save_pending());
        gate.wait_until_held();
        type_into(m, "a", QStringLiteral("둘"));
        QCOMPARE(note->text_content, QStringLiteral("A하나둘"));
        QTRY_VERIFY(!note->save_pending());
        QCOMPARE(gate.flushes_on_gui_thread(), 0);
        // Both texts are handed over by now, but the file still reads "A" while the gate holds the
        // flush.
        QCOMPARE(text_on_disk(f.dir, "a"), QStringLiteral("A"));
    }
    // The writes finish in the background after the release, so the file is polled until it has
    // both additions.
    QTRY_COMPARE(text_on_disk(f.dir, "a"), QStringLiteral("A하나둘"));
}

void TestBackgroundWrites::hiding_every_note_returns_with_the_file_holding_them()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    settle(m);
    type_into(m, "a", QStringLiteral("가"));
    type_into(m, "c", QStringLiteral("다"));
    // A slow disk, so that a write not waited for could not have landed yet.
    store::file_io::set_sync_delay_ms(40);
    QTest::mouseClick(m->hide_all_btn, Qt::LeftButton);
    QVERIFY(m->open_notes.empty());
    // Read at once, without retrying: the click itself must have waited for the write. "b" was not
    // typed into and must come through unchanged.
    QCOMPARE(text_on_disk(f.dir, "a"), QStringLiteral("A가"));
    QCOMPARE(text_on_disk(f.dir, "b"), QStringLiteral("B"));
    QCOMPARE(text_on_disk(f.dir, "c"), QStringLiteral("C다"));
    QVERIFY(m->note_store().file_sync().disk_holds(m->notes_data.json(), m->trash_data.json()));
}

void TestBackgroundWrites::shutdown_returns_with_the_file_holding_every_note()
{
    ManagerFixture f(THREE);
    ManagerWindow *m = f.manager;
    settle(m);
    type_into(m, "b", QStringLiteral("나"));
    // Set only after the typing, so that the slow disk falls on the final write that closing has
    // to wait for.
    store::file_io::set_sync_delay_ms(40);
    m->on_manager_close();
    QVERIFY(m->open_notes.empty());
    QCOMPARE(text_on_disk(f.dir, "a"), QStringLiteral("A"));
    QCOMPARE(text_on_disk(f.dir, "b"), QStringLiteral("B나"));
    QVERIFY(m->note_store().file_sync().disk_holds(m->notes_data.json(), m->trash_data.json()));
}

QTEST_MAIN(TestBackgroundWrites)
#include "test_background_writes.moc"
