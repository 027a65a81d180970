/*
 * Covers reading and writing the data file, from odd or damaged input to the exact bytes on disk.
 * Loading must give two usable maps whatever it finds and put the original aside when the next
 * write could lose part of it. Writing must equal a plain full write although texts of unchanged
 * records are reused, and must replace the file in one step, leaving no temporary behind. Tests
 * with files work in a directory of their own, while those on the reuse of text compare strings in
 * memory and depend on the order of their edits.
 */
#include "store/data_file.h"
#include "store/json_writer.h"
#include "store/record_checks.h"
#include "harness.h"

#include <QDir>
#include <functional>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace store;
using test_support::DataDir;

class TestDataFile : public QObject {
    Q_OBJECT

private slots:
    void loading_data();
    void loading();
    void a_missing_file_loads_empty_and_creates_nothing();
    void a_file_that_cannot_be_read_is_set_aside_without_hanging();
    void writing_matches_pythons_layout_data();
    void writing_matches_pythons_layout();
    void every_edit_between_writes_shows_in_the_text();
    void maps_that_report_their_changes_are_written_as_a_whole_write_would_be();
    void a_file_of_more_records_than_one_system_call_takes_is_written_whole();
    void a_legacy_file_is_rewritten_in_the_two_member_form();
    void a_write_leaves_only_the_data_file_readable_by_its_owner();
    void a_write_into_a_missing_directory_reports_and_carries_on();
    void a_refused_write_leaves_the_old_file_as_it_was();
    void values_nested_too_deeply_are_cut_and_kept_in_the_copy_data();
    void values_nested_too_deeply_are_cut_and_kept_in_the_copy();
    void unusable_ids_get_a_fresh_id_once();
    void a_data_file_that_is_a_link_stays_a_link_data();
    void a_data_file_that_is_a_link_stays_a_link();
    void stale_temporaries_of_a_dead_copy_are_removed();
};

static const char *const SET_ASIDE_NONE = "";

void TestDataFile::loading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("notes");
    QTest::addColumn<QByteArray>("trash");
    QTest::addColumn<QString>("set_aside"); // prefix of the name it is set aside under, or empty

    // One ordinary record, shared by the rows that are about the layout around it.
    const QByteArray a = R"({"title": "가", "text": "x"})";
    QTest::newRow("both members, in file order")
        << QByteArray(R"({"notes": {"b": {"title": "나"}, "a": {}}, "trash": {"t": {"deleted": "2026-01-01T00:00:00"}}})")
        << QByteArray(R"({"b": {"title": "나"}, "a": {}})") << QByteArray(R"({"t": {"deleted": "2026-01-01T00:00:00"}})")
        << SET_ASIDE_NONE;
    QTest::newRow("notes without trash") << QByteArray(R"({"notes": {"a": )" + a + "}}") << QByteArray(R"({"a": )" + a + "}")
                                          << QByteArray("{}") << SET_ASIDE_NONE;
    QTest::newRow("trash without notes") << QByteArray(R"({"trash": {"a": {}}})") << QByteArray("{}")
                                          << QByteArray(R"({"a": {}})") << SET_ASIDE_NONE;
    // With neither a "notes" nor a "trash" member, the whole top level is taken as the map of
    // notes. The order z, y is kept.
    QTest::newRow("legacy layout: note ids at the top level")
        << QByteArray(R"({"z": )" + a + R"(, "y": {}})") << QByteArray(R"({"z": )" + a + R"(, "y": {}})") << QByteArray("{}")
        << SET_ASIDE_NONE;
    // Once "notes" is there, its neighbours are not mistaken for note ids, and they are no reason
    // to set a copy aside.
    QTest::newRow("other top-level members are ignored")
        << QByteArray(R"({"version": 3, "notes": {"a": {}}, "extra": [1]})") << QByteArray(R"({"a": {}})")
        << QByteArray("{}") << SET_ASIDE_NONE;
    QTest::newRow("an empty object") << QByteArray("{}") << QByteArray("{}") << QByteArray("{}") << SET_ASIDE_NONE;
    for (const char *top : {"[]", "\"text\"", "12", "true", "false", "null"})
        QTest::addRow("top level %s", top) << QByteArray(top) << QByteArray("{}") << QByteArray("{}") << "invalid";
    // Input that cannot be parsed is "unreadable", in contrast to the rows above, where valid JSON
    // of the wrong kind is "invalid". The two are treated differently on disk, as loading()
    // checks.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"notes\": {\"a\": {}}}") << QByteArray("{}")
                                     << QByteArray("{}") << "unreadable";
    QTest::newRow("bytes that are not UTF-8") << QByteArray("{\"notes\": {\"a\": {\"text\": \"\xFF\xFE\"}}}")
                                              << QByteArray("{}") << QByteArray("{}") << "unreadable";
    QTest::newRow("text that is not JSON") << QByteArray("{\"notes\": {") << QByteArray("{}") << QByteArray("{}")
                                           << "unreadable";
    QTest::newRow("an empty file") << QByteArray() << QByteArray("{}") << QByteArray("{}") << "unreadable";
    // One bad member does not take the other with it: the trash is still loaded, and the copy
    // keeps the list that was found in place of the notes.
    QTest::newRow("a notes member that is not an object keeps the trash")
        << QByteArray(R"({"notes": [1, 2], "trash": {"t": {}}})") << QByteArray("{}") << QByteArray(R"({"t": {}})")
        << "invalid";
    // "b" and "d" have no record that could be shown, so they drop out of the maps while "a" and
    // "c" keep their order. The copy still has them.
    QTest::newRow("records that are not objects are left out")
        << QByteArray(R"({"notes": {"a": {}, "b": "text", "c": {"title": "c"}}, "trash": {"d": 4}})")
        << QByteArray(R"({"a": {}, "c": {"title": "c"}})") << QByteArray("{}") << "invalid";
    // Each known key with a value of the accepted kind. The geometry has a negative offset,
    // written as "+-15", which must not count as an error.
    const QByteArray full = R"({"title": "가", "text": "가\n나", "color": "보라", "font_size": 20, "always_on_top": true, )"
                            R"("geometry": "300x200+-15+40", "updated": "2026-01-02T03:04:05"})";
    QTest::newRow("a complete note record is used as it is")
        << QByteArray(R"({"notes": {"a": )" + full + "}}") << QByteArray(R"({"a": )" + full + "}") << QByteArray("{}")
        << SET_ASIDE_NONE;
    // In the trash, "mine" is carried along unchanged, so nothing can be lost and no copy is
    // needed. In a note record the same key leads to a copy, as the last of the records below
    // shows.
    QTest::newRow("unknown keys stay in a trash record without a copy")
        << QByteArray(R"({"trash": {"t": {"text": "x", "deleted": "2026-01-01T00:00:00", "mine": [1, {"k": 2}]}}})")
        << QByteArray("{}") << QByteArray(R"({"t": {"text": "x", "deleted": "2026-01-01T00:00:00", "mine": [1, {"k": 2}]}})")
        << SET_ASIDE_NONE;
    // The window would replace each of these by its default, or its next save would drop it.
    for (const char *record : {R"({"text": 12345})", R"({"title": null})", R"({"color": ["노랑"]})",
                               R"({"font_size": 0})", R"({"font_size": 13.0})", R"({"font_size": 201})",
                               R"({"font_size": 2147483647})",
                               R"({"always_on_top": 1})", R"({"geometry": "260x260-10+10"})", R"({"updated": 5})",
                               R"({"text": "x", "mine": 1})"})
        QTest::addRow("a note record %s is kept as it was read, with a copy", record)
            << QByteArray(R"({"notes": {"a": )" + QByteArray(record) + "}}")
            << QByteArray(R"({"a": )" + QByteArray(record) + "}") << QByteArray("{}") << "invalid";
    QTest::newRow("a trash record whose deletion time is no text")
        << QByteArray(R"({"trash": {"t": {"deleted": 1}}})") << QByteArray("{}") << QByteArray(R"({"t": {"deleted": 1}})")
        << "invalid";
    // Parsing keeps the last of two equal ids, so "first" would vanish at the next write; the copy
    // is the one place where it survives.
    QTest::newRow("a repeated id keeps its last record, with a copy")
        << QByteArray(R"({"notes": {"a": {"text": "first"}, "a": {"text": "second"}}})")
        << QByteArray(R"({"a": {"text": "second"}})") << QByteArray("{}") << "invalid";
    QTest::newRow("a repeated key inside a record, with a copy")
        << QByteArray(R"({"notes": {"a": {"text": "first", "text": "second"}}})")
        << QByteArray(R"({"a": {"text": "second"}})") << QByteArray("{}") << "invalid";
}

void TestDataFile::loading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, notes);
    QFETCH(QByteArray, trash);
    QFETCH(QString, set_aside);
    DataDir dir;
    dir.write(bytes);
    const LoadedData loaded = load_data();
    // Both sides go through the same dump, which evens out spacing but keeps the order of members,
    // so records in another order fail here.
    QCOMPARE(QByteArray::fromStdString(loaded.notes.dump()), QByteArray::fromStdString(Json::parse(notes).dump()));
    QCOMPARE(QByteArray::fromStdString(loaded.trash.dump()), QByteArray::fromStdString(Json::parse(trash).dump()));
    if (set_aside.isEmpty()) {
        // Loading a good file does not write to it, not even to bring an old layout up to date.
        QCOMPARE(dir.read(), bytes);
        QVERIFY(dir.others().isEmpty());
    } else {
        // Notes still in use stay in the file until the next write; a file of no use is moved away.
        QCOMPARE(dir.read(), set_aside == "invalid" ? bytes : QByteArray());
        // The original bytes survive under a new name, so the next write cannot lose them.
        const QStringList others = dir.others();
        QCOMPARE(others.size(), 1);
        QVERIFY2(others[0].startsWith(".tolvik.json." + set_aside + "-"), qPrintable(others[0]));
        QFile kept(dir.path() + '/' + others[0]);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The copy has to equal the input exactly; a copy made from the parsed maps would already
        // lack what was dropped.
        QCOMPARE(kept.readAll(), bytes);
    }
}

void TestDataFile::a_missing_file_loads_empty_and_creates_nothing()
{
    DataDir dir;
    const LoadedData loaded = load_data();
    // Asked for besides empty(), because a null value is empty too and yet is no map of records.
    QVERIFY(loaded.notes.is_object() && loaded.notes.empty());
    QVERIFY(loaded.trash.is_object() && loaded.trash.empty());
    QVERIFY(!QFileInfo::exists(dir.data_file()));
    QVERIFY(dir.others().isEmpty());
}

void TestDataFile::a_file_that_cannot_be_read_is_set_aside_without_hanging()
{
    DataDir dir;
    // Opening a pipe for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a loader that simply opened the path would never return.
    QVERIFY(::mkfifo(QFile::encodeName(dir.data_file()).constData(), 0600) == 0);
    const LoadedData loaded = load_data();
    QVERIFY(loaded.notes.empty() && loaded.trash.empty());
    QVERIFY(!QFileInfo::exists(dir.data_file()));
    QCOMPARE(dir.others().size(), 1);
    QVERIFY(dir.others()[0].startsWith(".tolvik.json.unreadable-"));
    // A second unreadable file on the same second gets a name of its own.
    QVERIFY(QDir(dir.path()).mkdir(".tolvik.json"));
    // This time a directory is in the place of the data file. It is moved aside as well, without
    // landing on the name the pipe was given a moment ago.
    load_data();
    QCOMPARE(dir.others().size(), 2);
}

void TestDataFile::writing_matches_pythons_layout_data()
{
    QTest::addColumn<QByteArray>("notes");
    QTest::addColumn<QByteArray>("trash");
    QTest::newRow("empty maps") << QByteArray("{}") << QByteArray("{}");
    // Mixes letters of several bytes with line feed, carriage return and tab, and a trash record
    // with its extra "deleted" key.
    QTest::newRow("korean text, line breaks and a full record")
        << QByteArray(R"({"id-1": {"title": "장보기", "text": "장보기\n우유\r\n계란\t두 판", "color": "노랑", "font_size": 13,
                          "always_on_top": false, "geometry": "260x260+-15+40", "updated": "2026-01-02T03:04:05"}})")
        << QByteArray(R"({"id-2": {"title": "", "text": "", "color": "파랑", "font_size": 20, "always_on_top": true,
                          "geometry": "260x260+200+200", "updated": "", "deleted": "2026-01-02T03:04:06"}})");
    QTest::newRow("every control character, quotes, backslash, DEL and separators")
        << QByteArray("{\"a\": {\"text\": \"\\u0000\\u0001\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u001f \\\" \\\\ \x7f "
                      "\xe2\x80\xa8 \xf0\x9f\x93\x8c [IMAGE:/tmp/a b.png]\"}}")
        << QByteArray("{}");
    // The writer has to cope with any JSON value, not just the kinds a note uses: fractions, null,
    // empty and nested lists, and a number too large for 32 bits.
    QTest::newRow("hand-edited values of other kinds are written back as they are")
        << QByteArray(R"({"x": {"font_size": 13.5, "n": null, "list": [1, [], {}, {"k": [true]}], "big": 12345678901234}})")
        << QByteArray(R"({"y": {"nested": {"deep": {"deeper": "값"}}, "empty": []}})");
    // The writer scans in blocks of 16 and 8 bytes: escapes must be found at every offset within and across them.
    QByteArray text;
    // Each round puts one more plain byte in front of its escapes than the round before, from 0 to
    // 39, and 0 to 6 bytes before the closing tab. The multi-byte letter between them has to pass
    // through unescaped.
    for (int i = 0; i < 40; ++i)
        text += QByteArray(i, 'a') + "\\\"\\n\\u0001가\\\\" + QByteArray(i % 7, 'b') + "\\t";
    QTest::newRow("escapes at every offset of the scan blocks")
        << QByteArray("{\"k\": {\"text\": \"" + text + "\"}}") << QByteArray("{}");
}

void TestDataFile::writing_matches_pythons_layout()
{
    QFETCH(QByteArray, notes);
    QFETCH(QByteArray, trash);
    DataDir dir;
    QVERIFY(save_data(Json::parse(notes), Json::parse(trash)));
    const QByteArray written = dir.read();
    // Python reads the file just written and lays it out itself, so the expected bytes do not come
    // from the writer under test.
    const QByteArray expected = test_support::python_layout(dir.data_file());
    QVERIFY2(!expected.isEmpty(), "python3 could not read the file back");
    QCOMPARE(written, expected);
    QVERIFY(written.startsWith("{\n  \"notes\": "));
    // The file ends with the brace, without a line break after it.
    QVERIFY(written.endsWith("}"));
    // Read back, the maps are the same.
    const LoadedData loaded = load_data();
    // Equal layout alone would not show a value changed on the way out, since Python starts from
    // the written file; this compares with the input.
    QVERIFY(loaded.notes == Json::parse(notes));
    QVERIFY(loaded.trash == Json::parse(trash));
}

// Written whole each time, without any text kept from an earlier write.
static std::string whole(const Json &notes, const Json &trash)
{
    std::string out = "{\n  \"notes\": ";
    // The 1 is the indent level of a member of the top object, so the records inside it start at
    // four spaces.
    write_json(out, notes, 1);
    out += ",\n  \"trash\": ";
    write_json(out, trash, 1);
    return out + "\n}";
}

void TestDataFile::every_edit_between_writes_shows_in_the_text()
{
    Json notes = Json::parse(R"({"a": {"title": "가", "text": "가나\n다", "font_size": 13, "zoom": 0.0},
                                 "b": {"title": "b", "text": "", "font_size": 13, "list": [1, 2]},
                                 "c": {"title": "c", "text": "c"}})");
    Json trash = Json::object();
    // The edits build on each other and run in this order, with one write after each. Several are
    // chosen because old and new values compare equal while their text differs, as with 13 and
    // 13.0 or 0.0 and -0.0: a writer that looked for changes by value would keep the old text.
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"first write", [] {}},
        {"a text changed", [&] { notes["a"]["text"] = "가나\"다"; }},
        {"an integer became the equal float", [&] { notes["b"]["font_size"] = 13.0; }},
        {"zero became negative zero", [&] { notes["a"]["zoom"] = -0.0; }},
        {"a key moved to the end", [&] {
             // Copied before the erase, which destroys the original. Afterwards the record has the
             // same members with the same values, but "title" comes last, and the text has to show
             // that.
             const Json title = notes["b"]["title"];
             notes["b"].erase("title");
             notes["b"]["title"] = title;
         }},
        {"an array element changed", [&] { notes["b"]["list"][1] = 3; }},
        {"a record moved to the trash", [&] {
             // The record's text in the trash differs from the one written for the same id under
             // the notes, by the added key.
             trash["c"] = notes["c"];
             trash["c"]["deleted"] = "2026-12-16T10:00:00";
             notes.erase("c");
         }},
        {"the same id in both maps", [&] { notes["c"] = Json{{"title", "new c"}}; }},
        {"a record deleted and one added", [&] {
             notes.erase("a");
             notes["d"] = Json{{"title", "d"}};
         }},
        {"nothing changed", [] {}},
        {"both maps emptied", [&] {
             // Two empty maps are written as {} without line breaks, and no text of the earlier
             // records may appear.
             notes = Json::object();
             trash = Json::object();
         }},
        {"a record back", [&] { notes["b"] = Json{{"title", "b"}, {"font_size", 13}}; }},
    };
    for (const auto &[name, edit] : edits) {
        edit();
        // The first side may reuse text from the writes before it and the second is built anew;
        // any difference means that a change was missed.
        QVERIFY2(serialize_data(notes, trash) == whole(notes, trash), name);
    }
}

void TestDataFile::maps_that_report_their_changes_are_written_as_a_whole_write_would_be()
{
    // Records not reported since the map's last write are taken from that write without a look: every way of
    // changing a map must report, and nothing another map left in the writer may stand in for them.
    RecordMap notes(Json::parse(R"({"a": {"title": "가", "text": "가나"}, "b": {"title": "b", "font_size": 13},
                                    "c": {"title": "c"}})"));
    RecordMap trash;
    // The output object is new for each write, so text that is reused can come only from what the
    // writer and the maps keep themselves.
    const auto write = [&] {
        DataText text;
        write_data_text(text, notes, trash);
        return text.joined();
    };
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"first write", [] {}},
        {"nothing changed", [] {}},
        {"a record replaced", [&] { notes.set("a", Json{{"title", "가"}, {"text", "바뀜"}}); }},
        {"a record changed in place", [&] { notes.edit("b", [](Json &record) { record["font_size"] = 13.0; }); }},
        {"a record moved to the trash", [&] {
             // Taken as a copy, because the record is changed for the trash while the notes still
             // hold theirs, and is erased there afterwards.
             Json record = notes.at("c");
             record["deleted"] = "2026-12-16T10:00:00";
             trash.set("c", std::move(record));
             notes.erase("c");
         }},
        {"another map with the same ids written in between", [&] {
             // These records have the ids "a" and "b" but other titles. Writing them leaves their
             // texts behind in the writer, and the next write of the notes must not pick them up
             // for its own unreported "a" and "b".
             const Json other = Json::parse(R"({"a": {"title": "다른"}, "b": {"title": "다른"}})");
             serialize_data(other, other);
             notes.set("d", Json{{"title", "d"}});
         }},
        {"a record removed and put back last", [&] {
             // The record comes back with the same content, so its text would still fit, but its
             // place is now at the end.
             const Json record = notes.at("a");
             notes.erase("a");
             notes.set("a", record);
         }},
        {"the trash emptied", [&] { trash = Json::object(); }},
        {"a record in the emptied trash", [&] { trash.set("e", Json{{"title", "e"}}); }},
        {"more records changed than are looked up one by one", [&] {
             // Forty reports at once push the writer from looking up changed records singly to its
             // other way of finding them, which must give the same text.
             for (int i = 0; i < 40; ++i)
                 notes.set("n" + std::to_string(i), Json{{"title", std::to_string(i)}});
         }},
        {"one of them changed again", [&] { notes.edit("n7", [](Json &record) { record["title"] = "일곱"; }); }},
        {"the whole map replaced", [&] { notes = Json::parse(R"({"b": {"title": "새 b"}, "a": {"title": "새 a"}})"); }},
        {"the one after", [&] { notes.edit("a", [](Json &record) { record["text"] = "끝"; }); }},
    };
    for (const auto &[name, edit] : edits) {
        // One edit, then one write, as the reuse under test works from one write to the next. The
        // two edits after the large batch and the full replacement check that single changes are
        // still found then.
        edit();
        QVERIFY2(write() == whole(notes.json(), trash.json()), name);
    }
}

void TestDataFile::a_file_of_more_records_than_one_system_call_takes_is_written_whole()
{
    // The file goes out as pieces of its records' kept texts; at the end more of them than one system call accepts
    // (1,024 on Linux).
    DataDir dir;
    Json notes = Json::object();
    Json trash = Json::object();
    // Texts of 0 to 96 bytes give the records different lengths, so a piece that is skipped or
    // sent twice shifts what follows and shows in the comparison.
    for (int i = 0; i < 1500; ++i)
        notes["n" + std::to_string(i)] = Json{{"title", "메모 " + std::to_string(i)}, {"text", std::string(i % 97, 'x')}};
    for (int i = 0; i < 600; ++i)
        trash["t" + std::to_string(i)] = Json{{"title", "t"}, {"deleted", "2026-12-16T10:00:00"}};
    QVERIFY(save_data(notes, trash));
    QCOMPARE(dir.read().toStdString(), whole(notes, trash));
    // Records changed on both sides of where one call's share ends, and one gone from the middle.
    for (const int i : {0, 510, 511, 512, 1023, 1499})
        notes["n" + std::to_string(i)]["text"] = "바뀐 " + std::to_string(i);
    // A missing record also moves the pieces after it, so the text kept for its neighbours has to
    // be joined without a gap.
    trash.erase("t300");
    QVERIFY(save_data(notes, trash));
    QCOMPARE(dir.read().toStdString(), whole(notes, trash));
    // Neighbours written together go out as one piece: every other record changed leaves more pieces than one
    // call takes again.
    for (int i = 0; i < 1500; i += 2)
        notes["n" + std::to_string(i)]["title"] = "짝수 " + std::to_string(i);
    DataText text;
    write_data_text(text, notes, trash);
    // Guards the test itself: with 1,024 pieces or fewer, a single system call could take them all
    // and the save below would prove nothing about going on with the rest.
    QVERIFY(text.pieces().size() > 1024);
    QVERIFY(save_data(notes, trash));
    QCOMPARE(dir.read().toStdString(), whole(notes, trash));
}

void TestDataFile::a_legacy_file_is_rewritten_in_the_two_member_form()
{
    DataDir dir;
    // The old layout has note ids directly at the top. They load as notes, and the save puts them
    // under "notes" in the same order and adds an empty "trash".
    dir.write(R"({"a": {"title": "하나"}, "b": {"title": "둘"}})");
    const LoadedData loaded = load_data();
    QVERIFY(save_data(loaded.notes, loaded.trash));
    QCOMPARE(dir.read(), QByteArray("{\n  \"notes\": {\n    \"a\": {\n      \"title\": \"하나\"\n    },\n"
                                    "    \"b\": {\n      \"title\": \"둘\"\n    }\n  },\n  \"trash\": {}\n}"));
}

void TestDataFile::a_write_leaves_only_the_data_file_readable_by_its_owner()
{
    DataDir dir;
    // Repeated so that replacing an existing file is covered as well as creating one; a temporary
    // left by any of the three would show in others().
    for (int i = 0; i < 3; ++i)
        QVERIFY(save_data(Json::parse(R"({"a": {}})"), Json::object()));
    QVERIFY(dir.others().isEmpty());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir.data_file()).constData(), &st), 0);
    // Exactly read and write for the owner, nothing for group or others.
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void TestDataFile::a_write_into_a_missing_directory_reports_and_carries_on()
{
    DataDir dir;
    const QString missing = dir.path() + "/gone/.tolvik.json";
    // Starts as true, so the check below fails unless the save has really returned false.
    bool ok = true;
    const std::string out = test_support::capture_stdout([&] { ok = save_data_to(missing, Json::object(), Json::object()); });
    QVERIFY(!ok);
    const QString line = QString::fromStdString(out);
    // The path in the message is that of the temporary file, which is created in the data file's
    // own directory before anything is replaced. Its random ending is left out of the comparison.
    QVERIFY2(line.startsWith("저장 실패: [Errno 2] No such file or directory: '" + dir.path() + "/gone/.sticky_tmp_"),
             qPrintable(line));
    QVERIFY(line.endsWith("'\n"));
    QCOMPARE(line.count('\n'), 1);
}

void TestDataFile::a_refused_write_leaves_the_old_file_as_it_was()
{
    DataDir dir;
    QVERIFY(save_data(Json::parse(R"({"old": {}})"), Json::object()));
    const QByteArray before = dir.read();
    // Without write permission on the directory no temporary can be created there. The data file
    // itself would still be writable, so a save that wrote straight into it would succeed and fail
    // this test.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    // Root ignores permission bits, so the write is tried by an unprivileged child process.
    int pipe_fds[2];
    QVERIFY(::pipe(pipe_fds) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to be given up first: once the user id is dropped, the process may no
        // longer change its group. Status 3 keeps a failure here apart from the results of the
        // save.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        // A refused save is the good outcome and ends with 0. Leaving through _exit() runs no
        // destructors, so the child does not remove the directory that the parent is still using.
        const bool ok = save_data(Json::parse(R"({"new": {}})"), Json::object());
        ::_exit(ok ? 1 : 0);
    }
    ::close(pipe_fds[1]);
    QByteArray out;
    char buffer[512];
    ssize_t n;
    // Ends when the child's side of the pipe is closed, which is why the parent has closed its own
    // writing end above. Reading before waiting also keeps the child from blocking on a full pipe.
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    // The checks wait until the directory is writable again, so that a failing one does not leave
    // behind a directory that cannot be cleared.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const QString line = QString::fromUtf8(out);
    QVERIFY2(line.startsWith("저장 실패: [Errno 13] Permission denied: '"), qPrintable(line));
    QCOMPARE(dir.read(), before);
    QVERIFY(dir.others().isEmpty());
}

// The string in the middle counts as one level, so there is one pair of brackets fewer than the
// depth: nested(3) is [["deep"]].
static QByteArray nested(int depth)
{
    return QByteArray(depth - 1, '[') + "\"deep\"" + QByteArray(depth - 1, ']');
}

void TestDataFile::values_nested_too_deeply_are_cut_and_kept_in_the_copy_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("kept");
    // This row and the next lie on either side of the limit, so a limit applied one level too
    // early or too late fails one of them.
    QTest::newRow("as deep as the writer allows is kept") << int(MAX_VALUE_DEPTH) << true;
    QTest::newRow("one level deeper is cut") << int(MAX_VALUE_DEPTH) + 1 << false;
    QTest::newRow("two hundred thousand levels are cut without a stack overflow") << 200000 << false;
}

void TestDataFile::values_nested_too_deeply_are_cut_and_kept_in_the_copy()
{
    QFETCH(int, depth);
    QFETCH(bool, kept);
    DataDir dir;
    // The same deep value goes into a note and into a trash record, because the two kinds treat an
    // unknown key differently. In the trash another key follows it, which shows that reading goes
    // on correctly after the cut.
    const QByteArray bytes = R"({"notes": {"n": {"text": "note", "extra": )" + nested(depth)
        + R"(}}, "trash": {"t": {"text": "살림", "extra": )" + nested(depth) + R"(, "deleted": "2026-01-01T00:00:00"}}})";
    dir.write(bytes);
    const LoadedData loaded = load_data();
    QCOMPARE(loaded.notes.size(), 1u);
    QCOMPARE(loaded.trash.size(), 1u);
    // The rest of each record stays.
    QVERIFY(loaded.notes.at("n").at("text") == "note");
    QVERIFY(loaded.trash.at("t").at("text") == "살림");
    QVERIFY(loaded.trash.at("t").at("deleted") == "2026-01-01T00:00:00");
    // Checked on the trash record alone, as an unknown key has no lasting place in a note record.
    QCOMPARE(loaded.trash.at("t").contains("extra"), kept);
    QVERIFY(save_data(loaded.notes, loaded.trash));
    // The input of the deepest row is over 800,000 bytes. A small file shows that the deep value
    // is really gone from the maps and not just hidden.
    QVERIFY(dir.read().size() < 100000);
    if (kept)
        QCOMPARE(nesting_depth(loaded.trash.at("t").at("extra"), 1000), std::size_t(depth));
    // Either way the note record's unknown key goes at its next save: the original is kept whole.
    const QStringList others = dir.others();
    QCOMPARE(others.size(), 1);
    QVERIFY2(others[0].startsWith(".tolvik.json.invalid-"), qPrintable(others[0]));
    QFile copy(dir.path() + '/' + others[0]);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
}

void TestDataFile::unusable_ids_get_a_fresh_id_once()
{
    DataDir dir;
    // Three ids cannot stay: the empty one in each map, and "a" in the trash, which is also the id
    // of a note.
    dir.write(R"({"notes": {"a": {"text": "1"}, "": {"text": "2"}, "c": {"text": "3"}},
                  "trash": {"": {"text": "4"}, "a": {"text": "5"}, "t": {"text": "6"}}})");
    const LoadedData loaded = load_data();
    QCOMPARE(dir.others().size(), 1);
    QStringList note_ids, trash_ids;
    // Puts each id and its text into one string, so that the order, the ids and the pairing with
    // the right record are checked together.
    for (const auto &[id, record] : loaded.notes.items())
        note_ids << QString::fromStdString(id) + '=' + QString::fromStdString(record.at("text").get<std::string>());
    for (const auto &[id, record] : loaded.trash.items())
        trash_ids << QString::fromStdString(id) + '=' + QString::fromStdString(record.at("text").get<std::string>());
    // Same places; a fresh id for the empty one, and for the trash record that a restore would lay over note "a".
    QCOMPARE(note_ids.size(), 3);
    QCOMPARE(note_ids[0], "a=1");
    // A fresh id has 36 characters, and "=2" adds two more. Its value differs from run to run, so
    // just the length and the text are compared.
    QCOMPARE(note_ids[1].size(), 36 + 2);
    QVERIFY(note_ids[1].endsWith("=2"));
    QCOMPARE(note_ids[2], "c=3");
    QCOMPARE(trash_ids.size(), 3);
    QVERIFY(trash_ids[0].size() == 38 && trash_ids[0].endsWith("=4"));
    QVERIFY(trash_ids[1].size() == 38 && trash_ids[1].endsWith("=5"));
    QCOMPARE(trash_ids[2], "t=6");
    QVERIFY(save_data(loaded.notes, loaded.trash));
    // Stored under the fresh ids, the next start finds nothing to change.
    const LoadedData again = load_data();
    QVERIFY(again.notes == loaded.notes);
    QVERIFY(again.trash == loaded.trash);
    // Still the copy from the first load: had the second one found anything to change, there would
    // be two.
    QCOMPARE(dir.others().size(), 1);
}

void TestDataFile::a_data_file_that_is_a_link_stays_a_link_data()
{
    QTest::addColumn<QString>("link_text"); // relative to the link's directory unless absolute; %1 = the repository
    QTest::addColumn<bool>("target_exists");
    QTest::newRow("a relative link") << "repo/dotfiles/tolvik.json" << true;
    QTest::newRow("an absolute link") << "%1/dotfiles/tolvik.json" << true;
    // The data file points to "second-link", which in turn points to the real file, so following
    // one step is not enough.
    QTest::newRow("a link to a link") << "second-link" << true;
    // There is nothing to read at first, so the load gives no "old" note, and the save has to
    // create the file at the far end.
    QTest::newRow("a dangling link gets its target created") << "repo/dotfiles/tolvik.json" << false;
}

void TestDataFile::a_data_file_that_is_a_link_stays_a_link()
{
    QFETCH(QString, link_text);
    QFETCH(bool, target_exists);
    DataDir dir;
    const QString repo = dir.path() + "/repo";
    QVERIFY(QDir().mkpath(repo + "/dotfiles"));
    const QString target = repo + "/dotfiles/tolvik.json";
    if (target_exists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"notes": {"old": {"text": "before"}}})");
    }
    if (link_text == "second-link")
        QVERIFY(QFile::link("repo/dotfiles/tolvik.json", dir.path() + "/second-link"));
    // The relative rows contain no %1 and go in unchanged; the system resolves them from the
    // directory of the link, not from the working directory.
    QCOMPARE(::symlink(QFile::encodeName(QString(link_text).replace("%1", repo)).constData(), QFile::encodeName(dir.data_file()).constData()), 0);

    const LoadedData loaded = load_data();
    QCOMPARE(loaded.notes.contains("old"), target_exists);
    QVERIFY(save_data(Json::parse(R"({"new": {"text": "after"}})"), Json::object()));
    // Renaming a temporary onto the link's own path would replace the link by a plain file and
    // leave the target with its old content. The two checks, here and on the target, catch both
    // halves of that.
    QVERIFY(QFileInfo(dir.data_file()).isSymLink());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\"after\""));
    // The target was made by the test with ordinary permissions, so this shows that the save
    // restricts the file behind the link too.
    QCOMPARE(QFileInfo(target).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // No temporary file left beside the link or beside the target.
    QCOMPARE(QDir(repo + "/dotfiles").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"tolvik.json"});
    // The repository and the second link are in this list as well, which is why it is searched for
    // temporary names and not expected to be empty.
    for (const QString &name : dir.others())
        QVERIFY2(!name.startsWith(".sticky_tmp_"), qPrintable(name));
}

void TestDataFile::stale_temporaries_of_a_dead_copy_are_removed()
{
    DataDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/target"));
    // A write through this link puts its temporary beside the target, so leftovers have to be
    // looked for there as well as beside the link.
    QCOMPARE(::symlink("target/notes.json", QFile::encodeName(dir.data_file()).constData()), 0);
    const auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("{\"notes\": {}}") > 0;
    };
    // A name as a write makes it: the prefix and six letters or digits. This one and its like in
    // the target directory are the two that must go.
    QVERIFY(touch(dir.path() + "/.sticky_tmp_a1B2c3"));
    QVERIFY(touch(dir.path() + "/target/.sticky_tmp_Zz9yX8"));
    QVERIFY(touch(dir.path() + "/target/notes.json"));
    // Names that a write does not make, and anything that is not a plain file, stay.
    QVERIFY(touch(dir.path() + "/.sticky_tmp_notes-draft.txt"));
    QVERIFY(touch(dir.path() + "/sticky_tmp_abcdef"));
    // This name and that of the link below have six matching characters at the end, so it is their
    // kind alone that keeps them. The two names before them are plain files and stay because of
    // how they are spelled.
    QVERIFY(QDir().mkdir(dir.path() + "/.sticky_tmp_dirABC"));
    QVERIFY(QFile::link("target/notes.json", dir.path() + "/.sticky_tmp_link12"));

    // Given the path of the link, the function finds both directories itself and returns the
    // number of files removed, one in each.
    QCOMPARE(remove_stale_temporaries(dir.data_file()), 2);
    QStringList expected{".sticky_tmp_dirABC", ".sticky_tmp_link12", ".sticky_tmp_notes-draft.txt",
                         "sticky_tmp_abcdef", "target"};
    QStringList names = dir.others();
    names.sort();
    QCOMPARE(names, expected);
    // The target directory loses its leftover, while the real data file in it is untouched.
    QCOMPARE(QDir(dir.path() + "/target").entryList(QDir::Files | QDir::Hidden), QStringList{"notes.json"});
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "test_data_file.moc"
