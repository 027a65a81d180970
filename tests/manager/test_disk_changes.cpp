#include "harness.h"
#include "manager/manager_window.h"
#include "manager/note_row.h"
#include "manager/virtual_list.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>

using test_support::ManagerFixture;

namespace {

QByteArray file_with(const QByteArray &notes, const QByteArray &trash = "{}")
{
    return "{\"notes\": " + notes + ", \"trash\": " + trash + "}";
}

QByteArray note(const char *text, const char *updated = "2026-01-01T00:00:00")
{
    return QByteArray(R"({"title": ")") + text + R"(", "text": ")" + text
        + R"(", "geometry": "260x200+40+60", "updated": ")" + updated + "\"}";
}

QStringList row_ids(ManagerWindow *manager)
{
    QStringList ids;
    for (const int index : manager->canvas->built_rows())
        ids.append(qobject_cast<NoteRow *>(manager->canvas->row_widget(index))->note_id);
    ids.sort();
    return ids;
}

// Lets the windows' own first writes happen, so that what follows starts from a quiet program.
// Every note's first save on disk: until then the file is still the one the test wrote, and a record the windows
// filled in with their defaults would count as changed on both sides.
void settle(ManagerWindow *manager)
{
    QTRY_VERIFY(std::ranges::none_of(manager->open_notes.snapshot(), [](const auto &e) { return e.second->save_pending(); }));
    manager->file_sync->wait_for_writes();
}

QString conflict_copy(const QString &dir)
{
    const QStringList names = QDir(dir).entryList({QStringLiteral(".tolvik.json.conflict-*")}, QDir::Files | QDir::Hidden);
    return names.size() == 1 ? names.front() : QString::number(names.size()) + QStringLiteral(" copies");
}

} // namespace

class TestDiskChanges : public QObject {
    Q_OBJECT

private slots:
    void another_programs_change_shows_in_the_list_and_the_open_notes();
    void a_note_with_typing_not_yet_taken_keeps_it_and_writes_it_as_ours();
    void a_clash_found_before_a_write_keeps_the_other_file_and_writes_the_later_record();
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
    QTRY_VERIFY(manager->open_notes.get("a") && manager->open_notes.get("a")->text_content == "고친 하나");
    QVERIFY(!manager->open_notes.contains("b"));
    QVERIFY(manager->trash_data.contains("b"));
    // Nothing of ours was new: the change alone needs no write (the rebuilt window records its placement later).
    QCOMPARE(store::save_data_calls(), writes);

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
    StickyNote *open = manager->open_notes.get("a");
    open->text_widget->moveCursor(QTextCursor::End);
    QTest::keyClicks(open->text_widget, "x");
    QVERIFY(open->typing_pending());

    fixture.dir.write(file_with("{\"a\": " + note("남", "2000-01-01T00:00:00") + "}"));
    manager->take_disk_changes();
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
    manager->write_data();
    const store::LoadedData on_disk = store::load_data_from(fixture.dir.data_file());
    QCOMPARE(test_support::field(on_disk.notes["a"], "text"), QStringLiteral("남"));
    QCOMPARE(test_support::field(on_disk.notes["b"], "text"), QStringLiteral("둘 고침"));
    const QString copy = conflict_copy(fixture.dir.path());
    QVERIFY2(copy.startsWith(".tolvik.json.conflict-"), qPrintable(copy));
    QFile kept(fixture.dir.path() + u'/' + copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), theirs);
}

QTEST_MAIN(TestDiskChanges)
#include "test_disk_changes.moc"
