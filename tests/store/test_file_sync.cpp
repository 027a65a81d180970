/*
 * Drives a FileSync against a real file in a scratch directory and checks what ends up on disk,
 * what gets merged and which signals come. Each test loads first, edits the record maps it got and
 * hands them back through write, waiting for the result or not. Where the timing matters, a
 * DiskGate holds the disk flush so that the test can act while a write is under way. After
 * rewrite_needed the test plays the owner of the maps and calls write again, because the merge
 * happens in that second call.
 */
#include "disk_gate.h"
#include "harness.h"
#include "store/data_file.h"
#include "store/file_io.h"
#include "store/file_sync.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace store;
using test_support::DataDir;
using test_support::DiskGate;

namespace {

// The integer 1 and the float 0.0 are there for the rows that check number types and the sign of
// zero. Both dates are old, so an edit can carry a later one.
const QByteArray BASE = R"({"notes": {"a": {"text": "가", "n": 1, "z": 0.0, "updated": "2026-01-01T00:00:00"},
                                      "b": {"text": "나", "updated": "2026-01-01T00:00:00"}}, "trash": {}})";

// The maps as the program keeps them, loaded from the file.
struct Maps {
    RecordMap notes;
    RecordMap trash;
};

// Goes through sync.load() and not load_data_from(), so that the FileSync under test is the one
// that has read the file.
Maps load_maps(FileSync &sync)
{
    LoadedData loaded = sync.load();
    return {RecordMap(std::move(loaded.notes)), RecordMap(std::move(loaded.trash))};
}

// Changes the text alone and leaves "updated" as it was loaded.
void set_text(RecordMap &map, const std::string &id, const char *text)
{
    map.edit(id, [&](Json &record) { record["text"] = text; });
}

// The names begin with a dot, so without QDir::Hidden the listing would leave them out on Unix.
// With the reason "conflict" the pattern is ".tolvik.json.conflict-*".
QStringList copies(const QString &dir, const char *reason)
{
    return QDir(dir).entryList({QStringLiteral(".tolvik.json.%1-*").arg(reason)}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestFileSync : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, failed ones too, so the 30 ms
    // delay one test sets doesn't slow the tests after it.
    void cleanup() { file_io::set_sync_delay_ms(0); }
    void the_disk_holds_only_what_would_be_written_alike_data();
    void the_disk_holds_only_what_would_be_written_alike();
    void a_waiting_write_returns_once_the_file_holds_it();
    void our_own_rename_seen_before_its_write_reports_back_is_no_change();
    void a_change_made_between_serialising_and_renaming_is_merged_data();
    void a_change_made_between_serialising_and_renaming_is_merged();
    void a_failed_write_prints_the_line_as_before_data();
    void a_failed_write_prints_the_line_as_before();
    void a_file_being_rewritten_in_place_is_waited_for();
    void a_file_that_stays_unusable_is_set_aside_and_ours_written();
};

void TestFileSync::the_disk_holds_only_what_would_be_written_alike_data()
{
    QTest::addColumn<QByteArray>("notes");
    QTest::addColumn<bool>("held");
    // Kept apart from "a" so that a row can put it first and change nothing but the order.
    const QByteArray b = R"("b": {"text": "나", "updated": "2026-01-01T00:00:00"})";
    QTest::newRow("the same records are held")
        << R"({"a": {"text": "가", "n": 1, "z": 0.0, "updated": "2026-01-01T00:00:00"}, )" + b + "}" << true;
    // 1 and 1.0 are equal as numbers but are written differently, so comparing values would not be
    // enough.
    QTest::newRow("an integer is not the equal float")
        << R"({"a": {"text": "가", "n": 1.0, "z": 0.0, "updated": "2026-01-01T00:00:00"}, )" + b + "}" << false;
    // 0.0 == -0.0 holds for floats, yet the sign shows in the text.
    QTest::newRow("zero is not negative zero")
        << R"({"a": {"text": "가", "n": 1, "z": -0.0, "updated": "2026-01-01T00:00:00"}, )" + b + "}" << false;
    QTest::newRow("the same records in another order are not held")
        << "{" + b + R"(, "a": {"text": "가", "n": 1, "z": 0.0, "updated": "2026-01-01T00:00:00"}})" << false;
    QTest::newRow("a changed text is not held")
        << R"({"a": {"text": "다", "n": 1, "z": 0.0, "updated": "2026-01-01T00:00:00"}, )" + b + "}" << false;
}

void TestFileSync::the_disk_holds_only_what_would_be_written_alike()
{
    QFETCH(QByteArray, notes);
    QFETCH(bool, held);
    const Json ours = Json::parse(notes.toStdString());
    DataDir dir;
    dir.write(BASE);
    FileSync sync;
    Maps loaded = load_maps(sync);
    // As read from the file, and as written by this process.
    QCOMPARE(sync.disk_holds(ours, Json::object()), held);
    // The maps go back unedited, so each row must get the same answer as before the write.
    sync.write(loaded.notes, loaded.trash, FileSync::Wait::until_written);
    QCOMPARE(sync.disk_holds(ours, Json::object()), held);
}

void TestFileSync::a_waiting_write_returns_once_the_file_holds_it()
{
    DataDir dir;
    dir.write(BASE);
    FileSync sync;
    Maps maps = load_maps(sync);
    // A slow disk, so that a write that did not wait could not have landed yet.
    file_io::set_sync_delay_ms(30);
    set_text(maps.notes, "a", "첫째");
    // Nobody waits for this one. The maps hold only the second text by the time of the comparison,
    // so a second write that returned when the first had landed would fail it.
    sync.write(maps.notes, maps.trash, FileSync::Wait::no);
    set_text(maps.notes, "a", "둘째");
    sync.write(maps.notes, maps.trash, FileSync::Wait::until_written);
    QCOMPARE(dir.read().toStdString(), serialize_data(maps.notes.json(), maps.trash.json()));
    QVERIFY(sync.disk_holds(maps.notes.json(), maps.trash.json()));
}

void TestFileSync::our_own_rename_seen_before_its_write_reports_back_is_no_change()
{
    DataDir dir;
    dir.write(BASE);
    FileSync sync;
    Maps maps = load_maps(sync);
    QSignalSpy changed(&sync, &FileSync::changed_on_disk);
    // Reaches into FileSync's direct children: the watcher is found by its type, the timer by its
    // object name "settle". Renaming the timer or giving either another parent makes the check
    // below fail.
    auto *watcher = sync.findChild<QFileSystemWatcher *>(QString(), Qt::FindDirectChildrenOnly);
    auto *settle = sync.findChild<QTimer *>(QStringLiteral("settle"), Qt::FindDirectChildrenOnly);
    QVERIFY(watcher && settle);
    // Counts the raw notices, while `changed` counts what FileSync makes of them. Without a
    // notice, a count of zero in `changed` would prove nothing.
    QSignalSpy seen(watcher, &QFileSystemWatcher::directoryChanged);
    {
        DiskGate gate;
        set_text(maps.notes, "a", "우리");
        sync.write(maps.notes, maps.trash, FileSync::Wait::no);
        // The file's flush goes through, the rename happens, and the directory's flush is held: the write has
        // not reported back.
        gate.wait_until_held();
        gate.pass_one();
        gate.wait_until_held();
        QCOMPARE(dir.read().toStdString(), serialize_data(maps.notes.json(), maps.trash.json()));
        // The watch sees the rename and looks after it settles, while the write is still under way.
        QTRY_VERIFY(seen.count() > 0);
        // The macro keeps the event loop running, so the timer can fire; once it is idle, the look
        // it triggers is behind us.
        QTRY_VERIFY(!settle->isActive());
        QCOMPARE(changed.count(), 0);
        // Has to come before wait_for_writes(), which would otherwise wait for a flush that is
        // still held.
        gate.open();
        sync.wait_for_writes();
    }
    // A late notice may start the timer again after the write has reported; two intervals leave
    // room for that before the count is read.
    QTest::qWait(settle->interval() * 2);
    QTRY_VERIFY(!settle->isActive());
    QCOMPARE(changed.count(), 0);
    QVERIFY(sync.disk_holds(maps.notes.json(), maps.trash.json()));

    // Another program's change still shows.
    dir.write(BASE);
    // BASE differs from what we wrote, so exactly one signal must come. It also shows that the
    // silence above was not a watch that had stopped working.
    QTRY_COMPARE(changed.count(), 1);
}

void TestFileSync::a_change_made_between_serialising_and_renaming_is_merged_data()
{
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QString>("a_text");
    QTest::addColumn<QString>("b_text");
    QTest::addColumn<bool>("conflict");
    // Ours changes only "a" and theirs only "b", so no record was changed on both sides and no
    // copy is kept.
    QTest::newRow("another note changed: both changes stay")
        << QByteArray(R"({"notes": {"a": {"text": "가", "n": 1, "z": 0.0, "updated": "2026-01-01T00:00:00"},
                                    "b": {"text": "그들", "updated": "2026-03-01T00:00:00"}}, "trash": {}})")
        << "우리" << "그들" << false;
    // Both sides changed "a". Theirs is dated 2999 and ours 2026-02-01, so theirs stands, and "b"
    // keeps the text from BASE.
    QTest::newRow("the same note changed: the later stands and theirs is kept as a copy")
        << QByteArray(R"({"notes": {"a": {"text": "그들", "n": 1, "z": 0.0, "updated": "2999-01-01T00:00:00"},
                                    "b": {"text": "나", "updated": "2026-01-01T00:00:00"}}, "trash": {}})")
        << "그들" << "나" << true;
}

void TestFileSync::a_change_made_between_serialising_and_renaming_is_merged()
{
    QFETCH(QByteArray, theirs);
    QFETCH(QString, a_text);
    QFETCH(QString, b_text);
    QFETCH(bool, conflict);
    DataDir dir;
    dir.write(BASE);
    FileSync sync;
    Maps maps = load_maps(sync);
    QSignalSpy rewrite(&sync, &FileSync::rewrite_needed);
    {
        DiskGate gate;
        // Sets the date as well as the text, because the date decides which side stands when both
        // changed the note.
        maps.notes.edit("a", [](Json &record) {
            record["text"] = "우리";
            record["updated"] = "2026-02-01T00:00:00";
        });
        sync.write(maps.notes, maps.trash, FileSync::Wait::no);
        gate.wait_until_held();
        // The write has already serialised its text and is held in the flush, so this change lands
        // before its rename.
        dir.write(theirs);
    }
    QTRY_COMPARE(rewrite.count(), 1);
    // The held write gave way: the file is still theirs and no copy has been made yet. Both are
    // left to the next call of write.
    QCOMPARE(dir.read(), theirs);
    QVERIFY(copies(dir.path(), "conflict").isEmpty());

    // What the owner of the maps does on the signal.
    const std::optional<MergeResult> merged = sync.write(maps.notes, maps.trash, FileSync::Wait::until_written);
    QVERIFY(merged);
    const LoadedData on_disk = load_data_from(dir.data_file());
    QCOMPARE(test_support::field(on_disk.notes["a"], "text"), a_text);
    QCOMPARE(test_support::field(on_disk.notes["b"], "text"), b_text);
    const QStringList kept = copies(dir.path(), "conflict");
    QCOMPARE(kept.size(), conflict ? 1 : 0);
    if (conflict) {
        QFile copy(dir.path() + u'/' + kept.front());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy is their whole file, byte for byte, and not just the record that both sides
        // changed.
        QCOMPARE(copy.readAll(), theirs);
    }
    // Nothing of the write that was left out stays behind.
    QVERIFY(dir.others().filter(QStringLiteral(".sticky_tmp_")).isEmpty());
    // Still one: the second write went through without asking for another.
    QCOMPARE(rewrite.count(), 1);
}

void TestFileSync::a_failed_write_prints_the_line_as_before_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::newRow("a write waited for") << true;
    QTest::newRow("a write in the background") << false;
}

void TestFileSync::a_failed_write_prints_the_line_as_before()
{
    QFETCH(bool, waiting);
    DataDir dir;
    // The directory "gone" doesn't exist, so the temporary file can't be created beside the
    // target. The path is set before load, so the load looks there too.
    set_data_file_path(dir.path() + "/gone/.tolvik.json");
    FileSync sync;
    Maps maps = load_maps(sync);
    // The load found no file and so brought no "a" to edit; set puts one in.
    maps.notes.set("a", Json{{"text", "가"}});
    const std::string out = test_support::capture_stdout([&] {
        sync.write(maps.notes, maps.trash, waiting ? FileSync::Wait::until_written : FileSync::Wait::no);
        // In the background row this keeps the capture open until the line has been printed; in
        // the waiting row the write is over by now.
        sync.wait_for_writes();
    });
    const QString line = QString::fromStdString(out);
    QVERIFY2(line.startsWith("저장 실패: [Errno 2] No such file or directory: '" + dir.path() + "/gone/.sticky_tmp_"),
             qPrintable(line));
    QVERIFY(line.endsWith("'\n"));
    // One newline means one line: the failure must not be reported twice.
    QCOMPARE(line.count('\n'), 1);
    // A write that failed must not count as being on the disk.
    QVERIFY(!sync.disk_holds(maps.notes.json(), maps.trash.json()));
}

void TestFileSync::a_file_being_rewritten_in_place_is_waited_for()
{
    DataDir dir;
    dir.write(BASE);
    FileSync sync;
    Maps maps = load_maps(sync);
    QSignalSpy rewrite(&sync, &FileSync::rewrite_needed);
    // Another program has emptied the file and not yet written it again when our save comes.
    QFile theirs(dir.data_file());
    QVERIFY(theirs.open(QIODevice::ReadWrite));
    // Truncates through the open handle, so it stays the same file, and the handle is used again
    // below to fill it.
    QVERIFY(theirs.resize(0));
    set_text(maps.notes, "a", "우리");
    sync.write(maps.notes, maps.trash, FileSync::Wait::no);
    sync.wait_for_writes();
    // An empty file is neither overwritten nor set aside at once, since its writer may not be
    // done.
    QVERIFY(copies(dir.path(), "unreadable").isEmpty());
    QCOMPARE(dir.read(), QByteArray());

    // The second pattern ends in two closing braces, which follow only the date of "b", so the
    // date of "a" stays. The check after it catches a change to BASE that stops the pattern from
    // matching.
    const QByteArray their_bytes = QByteArray(BASE).replace("나", "그들").replace("2026-01-01T00:00:00\"}}", "2026-03-01T00:00:00\"}}");
    QVERIFY(their_bytes.contains("2026-03-01"));
    QCOMPARE(theirs.write(their_bytes), their_bytes.size());
    theirs.close();
    // The write is tried again, and what the owner of the maps then does keeps both changes.
    QTRY_VERIFY(rewrite.count() > 0);
    sync.write(maps.notes, maps.trash, FileSync::Wait::until_written);
    const LoadedData on_disk = load_data_from(dir.data_file());
    QCOMPARE(test_support::field(on_disk.notes["a"], "text"), QStringLiteral("우리"));
    QCOMPARE(test_support::field(on_disk.notes["b"], "text"), QStringLiteral("그들"));
    QVERIFY(copies(dir.path(), "unreadable").isEmpty());
}

void TestFileSync::a_file_that_stays_unusable_is_set_aside_and_ours_written()
{
    DataDir dir;
    dir.write(BASE);
    FileSync sync;
    Maps maps = load_maps(sync);
    // JSON cut off in the middle. Unlike in the test above, nobody completes it, so the waiting
    // write has to stop waiting and go ahead.
    dir.write("{\"notes\": {\"a\": ");
    set_text(maps.notes, "a", "우리");
    sync.write(maps.notes, maps.trash, FileSync::Wait::until_written);
    QCOMPARE(dir.read().toStdString(), serialize_data(maps.notes.json(), maps.trash.json()));
    const QStringList kept = copies(dir.path(), "unreadable");
    QCOMPARE(kept.size(), 1);
    QFile copy(dir.path() + u'/' + kept.front());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The broken text is kept exactly as it was found, so whatever it still held is not lost.
    QCOMPARE(copy.readAll(), QByteArray("{\"notes\": {\"a\": "));
}

QTEST_GUILESS_MAIN(TestFileSync)
#include "test_file_sync.moc"
