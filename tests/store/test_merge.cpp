/*
 * Runs merge_with_history and its helpers on small hand-written data and compares what comes out.
 * In the largest test, a table row gives the remembered versions, our maps, the other side's maps
 * and the expected outcome as JSON text; the helpers in the unnamed namespace turn that text into
 * NoteHistory and LoadedData, and one test body merges and compares. The remaining tests cover two
 * machines merging each other's data, the note kept beside a conflict, the flags a merge leaves in
 * the history, saving and loading that history, when two versions count as equal, and time stamps.
 * The clock is fixed around each test, so expected times can be written as constants.
 */
#include "store/merge.h"
#include "store/note_history.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace store;

// QTest's addColumn and QFETCH work through Qt's metatype system, and std::string is not a type Qt
// declares itself. The table columns of this type depend on this line.
Q_DECLARE_METATYPE(std::string)

namespace {

// Maps written as {"notes": {...}, "trash": {...}}.
LoadedData maps(const std::string &text)
{
    const Json value = Json::parse(text);
    LoadedData out;
    // A key that is absent leaves that map as LoadedData starts it, so a row can write "{}" for a
    // side that holds nothing.
    if (value.contains("notes"))
        out.notes = value["notes"];
    if (value.contains("trash"))
        out.trash = value["trash"];
    return out;
}

// What this machine knew before the merge, as {"id": [["notes" | "trash", record, "wcd"], ...]}, oldest first:
// w written here, c seen in another machine's file, d given up without proof.
NoteHistory history(const std::string &text)
{
    NoteHistory h;
    const Json value = Json::parse(text);
    for (auto it = value.begin(); it != value.end(); ++it) {
        // The entries are added in array order, and that order carries meaning: a version counts
        // as superseded when another one follows it in the list. Swapping two entries of a row
        // changes what the row tests.
        for (const Json &entry : *it) {
            unsigned char flags = 0;
            // The letters combine into one bit mask: "wdm" gives written, displaced and made_here
            // together. An m marks a text made on this machine, as opposed to one it merely read.
            // Whatever is not w, c or m ends up as displaced, so a mistyped letter would quietly
            // turn into a d.
            for (const char c : entry[2].get<std::string>())
                flags |= c == 'w' ? NoteHistory::written
                         : c == 'c' ? NoteHistory::confirmed
                         : c == 'm' ? NoteHistory::made_here
                                    : NoteHistory::displaced;
            h.add(it.key(), version_of(entry[1], entry[0] == "trash" ? Place::trash : Place::notes), flags,
                  made_at(entry[1]));
        }
    }
    return h;
}

// A conflict note's id ends in a fingerprint: named "<id>~copy" for the comparison.
Json readable(const Json &map)
{
    // Starting from an object rather than a default Json matters for empty maps: a default one
    // would dump as null and not match the "{}" expected where nothing is left.
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::size_t mark = it.key().find('~');
        // With the id "a~" followed by a fingerprint, the part before the mark is "a" and the new
        // key is "a~copy"; an id without the mark is kept whole. Two copies of the same note would
        // land on one key here, so a row can expect at most one per note.
        out[mark == std::string::npos ? it.key() : it.key().substr(0, mark) + "~copy"] = it.value();
    }
    return out;
}

// Does for the id lists what the function above does for maps, keeping the order of the ids,
// because the lists are compared with their order.
QStringList readable(const std::vector<std::string> &ids)
{
    QStringList out;
    for (const std::string &id : ids) {
        const std::size_t mark = id.find('~');
        out << QString::fromStdString(mark == std::string::npos ? id : id.substr(0, mark) + "~copy");
    }
    return out;
}

// Later than the stamps of the records v0 to v3 and t1 in the table below. A note that a merge
// moves to our trash is expected with "deleted" at exactly this time, 2027-01-05T10:00:00.
const QDateTime NOW(QDate(2027, 1, 5), QTime(10, 0, 0));

// Builds a record as JSON text. The extra part is pasted in after the value of "updated", so it
// has to begin with its own comma, as t1 below does with its "deleted" key. Nothing is escaped: a
// quote or backslash in the text would break the parse.
std::string note(const char *text, const char *updated, const char *extra = "")
{
    return std::string(R"({"text": ")") + text + R"(", "color": "파랑", "geometry": "260x260+100+100", "updated": ")"
           + updated + "\"" + extra + "}";
}

} // namespace

// QtTest finds the tests through the private slots. A slot whose name ends in _data fills the
// table for the slot of the same name without that ending, which then runs once per row, so the
// two names have to change together.
class TestMerge : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init and cleanup around each test function, and around each row of a table. The
    // fixed clock is therefore in place before a merge asks for the time, and is taken out again
    // afterwards.
    void init() { set_clock([] { return NOW; }); }
    void cleanup() { set_clock({}); }
    void each_note_follows_what_this_machine_knew_of_it_data();
    void each_note_follows_what_this_machine_knew_of_it();
    void both_machines_make_the_same_conflict_note();
    void the_note_beside_a_conflict_shows_the_other_text_next_to_the_winner();
    void the_merge_learns_what_the_other_file_held();
    void the_history_is_bounded_and_survives_a_restart();
    void a_version_is_its_content_and_place_whatever_the_order_and_defaults_data();
    void a_version_is_its_content_and_place_whatever_the_order_and_defaults();
    void a_version_made_from_one_stamped_ahead_of_our_clock_is_still_later();
};

void TestMerge::each_note_follows_what_this_machine_knew_of_it_data()
{
    // The names and types here have to match the QFETCH lines in the test body, and each row has
    // to supply its values in this order. In from_theirs a row lists the ids whose state here
    // changes because of the other side, in arrived those that are new on this machine.
    QTest::addColumn<std::string>("known");
    QTest::addColumn<std::string>("ours");
    QTest::addColumn<std::string>("theirs");
    QTest::addColumn<bool>("conflict_copy");
    QTest::addColumn<std::string>("merged");
    QTest::addColumn<bool>("conflict");
    QTest::addColumn<QStringList>("from_theirs");
    QTest::addColumn<QStringList>("arrived");

    // By time the order is v1, v0, v2, v3: v0 is from noon of the first day, after v1 and before
    // v2. It serves where the other side's unseen version must be earlier than ours. t1 is v1 with
    // a deletion time added, so it stands for the same note in the trash.
    const std::string v1 = note("하나", "2027-01-01T00:00:00");
    const std::string v2 = note("둘", "2027-01-02T00:00:00");
    const std::string v3 = note("셋", "2027-01-03T00:00:00");
    const std::string v0 = note("영", "2027-01-01T12:00:00");
    const std::string t1 = note("하나", "2027-01-01T00:00:00", R"(, "deleted": "2027-01-04T00:00:00")");
    const auto live = [](const std::string &id, const std::string &record) {
        return R"({"notes": {")" + id + "\": " + record + "}}";
    };
    const auto trashed = [](const std::string &id, const std::string &record) {
        return R"({"trash": {")" + id + "\": " + record + "}}";
    };
    const std::string none = "{}";
    // Writes a history for the id "a" alone; the row with two notes spells its history out by
    // hand.
    const auto known = [](const std::string &entries) { return R"({"a": [)" + entries + "]}"; };
    const auto entry = [](const char *place, const std::string &record, const char *flags) {
        return std::string("[\"") + place + "\", " + record + ", \"" + flags + "\"]";
    };

    QTest::newRow("a stale file, with a version seen and superseded here, is old news")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "wm")) << live("a", v2) << live("a", v1) << false
        << live("a", v2) << false << QStringList{} << QStringList{};
    // History holds v1 as confirmed and ours is still v1, so v2 can replace it without losing a
    // text. The note already existed here, which is why it is in from_theirs but not in arrived.
    QTest::newRow("an unseen version over one that side had is a change from elsewhere: taken")
        << known(entry("notes", v1, "wc")) << live("a", v1) << live("a", v2) << false << live("a", v2) << false
        << QStringList{"a"} << QStringList{};
    // The note "a" is equal on both sides and is not reported; "b" is unknown here and appears in
    // both lists.
    QTest::newRow("a note made elsewhere is taken and opens")
        << none << live("a", v1) << R"({"notes": {"a": )" + v1 + R"(, "b": )" + v2 + "}}" << false
        << R"({"notes": {"a": )" + v1 + R"(, "b": )" + v2 + "}}" << false << QStringList{"b"} << QStringList{"b"};
    // Absence alone proves nothing. Without c on v1 there is no sign that the other side ever held
    // the note, so it cannot have been removed there.
    QTest::newRow("a note missing there that the other side never had stays")
        << known(entry("notes", v1, "wm")) << live("a", v1) << none << false << live("a", v1) << false << QStringList{}
        << QStringList{};
    QTest::newRow("a note missing there that we changed since that side had it stays")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "wm")) << live("a", v2) << none << false
        << live("a", v2) << false << QStringList{} << QStringList{};
    // Differs from the two rows above by the c on the very version we still hold: the other side
    // had v1 and now lacks it, which reads as a removal. The note goes to the trash stamped with
    // our clock instead of vanishing.
    QTest::newRow("a note missing there in exactly the version that side had goes to our trash")
        << known(entry("notes", v1, "wc")) << live("a", v1) << none << false
        << trashed("a", note("하나", "2027-01-01T00:00:00", R"(, "deleted": "2027-01-05T10:00:00")")) << false
        << QStringList{"a"} << QStringList{};
    // The same reasoning one step further: a confirmed trash entry that is gone there leaves both
    // maps here, and its id is still reported in from_theirs.
    QTest::newRow("a trashed note missing there in the version that side had is purged")
        << known(entry("trash", t1, "wc")) << trashed("a", t1) << none << false << none << false << QStringList{"a"}
        << QStringList{};
    QTest::newRow("a move to the trash made elsewhere is taken")
        << known(entry("notes", v1, "wc")) << live("a", v1) << trashed("a", t1) << false << trashed("a", t1) << false
        << QStringList{"a"} << QStringList{};
    // v1 is older than t1 in the history and would look like old news by order alone. What tells
    // it apart is the place: the other side shows as a live note what we both had in the trash.
    // Coming back from our trash does not count as arriving.
    QTest::newRow("a note put back from the trash elsewhere, in the very version it had before, comes back")
        << known(entry("notes", v1, "wc") + "," + entry("trash", t1, "wc")) << trashed("a", t1) << live("a", v1)
        << false << live("a", v1) << false << QStringList{"a"} << QStringList{};
    // v2 is not in the history, so it was never written out and the other side cannot have built
    // v3 on it. Both texts must survive. The copy sits 24 to the right of and below the winner:
    // 100+100 becomes 124+124. Since the winner came from there, "a" is reported along with the
    // copy.
    QTest::newRow("both changed and theirs is later: theirs stays, ours becomes the note beside it")
        << known(entry("notes", v1, "wc")) << live("a", v2) << live("a", v3) << false
        << R"({"notes": {"a": )" + v3 + R"(, "a~copy": {"text": "둘", "color": "파랑", "geometry": "260x260+124+124", "updated": "2027-01-02T00:00:00"}}})"
        << true << QStringList{"a", "a~copy"} << QStringList{"a~copy"};
    // The mirror of the row above. Our v3 stays in place, so just the copy is reported.
    QTest::newRow("both changed and ours is later: ours stays, theirs becomes the note beside it")
        << known(entry("notes", v1, "wc")) << live("a", v3) << live("a", v2) << false
        << R"({"notes": {"a": )" + v3 + R"(, "a~copy": {"text": "둘", "color": "파랑", "geometry": "260x260+124+124", "updated": "2027-01-02T00:00:00"}}})"
        << true << QStringList{"a~copy"} << QStringList{"a~copy"};
    // Unlike the two conflicts above, v2 stands in the history as written: the other side may have
    // read it before making v3. The later time is taken as a sign that it did, and no copy is
    // made.
    QTest::newRow("ours went out and nobody was seen with it, theirs is later: taken as made from ours")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "wm")) << live("a", v2) << live("a", v3) << false
        << live("a", v3) << false << QStringList{"a"} << QStringList{};
    // v0 is from 01-01 12:00 and our v2 from 01-02 00:00. A version stamped before ours cannot
    // have been made from it, so the guess of the row above does not apply and both are kept.
    QTest::newRow("ours went out and nobody was seen with it, theirs is earlier: it cannot hold ours, both stay")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "wm")) << live("a", v2) << live("a", v0) << false
        << R"({"notes": {"a": )" + v2 + R"(, "a~copy": {"text": "영", "color": "파랑", "geometry": "260x260+124+124", "updated": "2027-01-01T12:00:00"}}})"
        << true << QStringList{"a~copy"} << QStringList{"a~copy"};
    // Comparing the two stamps directly would let ours win, 01-04 against 01-02. But ours has the
    // same content as v1, which was recorded with the time 01-01, and measured against that v2 is
    // the later change.
    QTest::newRow("ours only stamped a new time on a text that went out earlier: a change elsewhere since is taken")
        << known(entry("notes", v1, "wm")) << live("a", note("하나", "2027-01-04T00:00:00")) << live("a", v2) << false
        << live("a", v2) << false << QStringList{"a"} << QStringList{};
    // By order v2 is superseded by v3, as in the first row. The d flag overrides that: v2 was
    // dropped without knowing whether v3 was made from it, so seeing it again must bring its text
    // back as a copy.
    QTest::newRow("a version given up without proof comes back in the data file: it was not made from ours, both stay")
        << known(entry("notes", v2, "wdm") + "," + entry("notes", v3, "c")) << live("a", v3) << live("a", v2) << false
        << R"({"notes": {"a": )" + v3 + R"(, "a~copy": {"text": "둘", "color": "파랑", "geometry": "260x260+124+124", "updated": "2027-01-02T00:00:00"}}})"
        << true << QStringList{"a~copy"} << QStringList{"a~copy"};
    // The other side's window saved the text it had again (a focus change, a move) before ours reached it: its
    // version is newer but its text is the one ours was made from.
    QTest::newRow("theirs is later but holds a text we had before ours: old news, ours stays")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "wm")) << live("a", v2)
        << live("a", note("하나", "2027-01-03T00:00:00")) << false
        << live("a", v2) << false << QStringList{} << QStringList{};
    // There, the user went back to the text both had before ours came: the text both sides had yields to ours,
    // which that side had seen, so that the two settle.
    QTest::newRow("ours is a text both had and theirs one we had later: theirs stays")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "c"))
        << live("a", note("하나", "2027-01-03T00:00:00")) << live("a", v2) << false
        << live("a", v2) << false << QStringList{"a"} << QStringList{};
    // The record with the later time goes into the result, yet from_theirs stays empty: a change
    // of time alone is not reported as a change.
    QTest::newRow("only the time differs: no change and no conflict, the later time stays")
        << known(entry("notes", v1, "wm")) << live("a", v1) << live("a", note("하나", "2027-01-04T00:00:00")) << false
        << live("a", note("하나", "2027-01-04T00:00:00")) << false << QStringList{} << QStringList{};
    QTest::newRow("only the time differs and ours is later: ours stays")
        << known(entry("notes", v1, "wm")) << live("a", note("하나", "2027-01-04T00:00:00")) << live("a", v1) << false
        << live("a", note("하나", "2027-01-04T00:00:00")) << false << QStringList{} << QStringList{};
    QTest::newRow("only the order of the records differs: nothing changes")
        << none << R"({"notes": {"a": )" + v1 + R"(, "b": )" + v2 + "}}"
        << R"({"notes": {"b": )" + v2 + R"(, "a": )" + v1 + "}}" << false
        << R"({"notes": {"a": )" + v1 + R"(, "b": )" + v2 + "}}" << false << QStringList{} << QStringList{};
    // Neither record's text is in the history, so the equality of the two has to be seen from
    // their content. The colour, font size and always_on_top values spelled out on our side are
    // the defaults, and our fuller record is the one that stays.
    QTest::newRow("a record lacking keys at their defaults, with its keys in another order, is no change")
        << known(entry("notes", v1, "wm"))
        << live("a", R"({"text": "x", "color": "노랑", "font_size": 13, "always_on_top": false, "updated": "2027-01-01T00:00:00"})")
        << live("a", R"({"updated": "2027-01-01T00:00:00", "text": "x"})") << false
        << live("a", R"({"text": "x", "color": "노랑", "font_size": 13, "always_on_top": false, "updated": "2027-01-01T00:00:00"})")
        << false << QStringList{} << QStringList{};
    // Neither map here holds the note although the history knows v1. Dropping it silently would
    // leave the two sides different; putting it in our trash, with our clock's time, gives the
    // other side a state it can take over.
    QTest::newRow("a note we removed comes back in a version we had: into our trash, so both settle there")
        << known(entry("notes", v1, "wc")) << none << live("a", v1) << false
        << trashed("a", note("하나", "2027-01-01T00:00:00", R"(, "deleted": "2027-01-05T10:00:00")")) << false
        << QStringList{"a"} << QStringList{};
    // The record keeps the deletion time it came with, 01-04, and is not stamped again with our
    // clock.
    QTest::newRow("a note we purged comes back in the trash: taken as it is")
        << known(entry("notes", v1, "wc") + "," + entry("trash", t1, "wm")) << none << trashed("a", t1) << false
        << trashed("a", t1) << false << QStringList{"a"} << QStringList{};
    // v2 is unknown to the history, so it is a change made after our removal and wins over it. As
    // there is no such note here at the time, it also counts as arrived.
    QTest::newRow("a note we removed comes back changed elsewhere: the change is taken")
        << known(entry("notes", v1, "wc")) << none << live("a", v2) << false << live("a", v2) << false
        << QStringList{"a"} << QStringList{"a"};
    // The choice is made per note. For "a" the other side still shows the confirmed v1 and our v2
    // stays; for "b" we still hold v1 and their unseen v3 is taken, so "b" alone is reported.
    QTest::newRow("changes to different notes on both sides all survive")
        << R"({"a": [)" + entry("notes", v1, "wc") + R"(], "b": [)" + entry("notes", v1, "wc") + "]}"
        << R"({"notes": {"a": )" + v2 + R"(, "b": )" + v1 + "}}"
        << R"({"notes": {"a": )" + v1 + R"(, "b": )" + v3 + "}}" << false
        << R"({"notes": {"a": )" + v2 + R"(, "b": )" + v3 + "}}" << false << QStringList{"b"} << QStringList{};

    // The same data as the row where ours went out and theirs is later, but read from a conflict
    // copy. Such a file is itself a sign that two writes collided, so a later time is no longer
    // enough to assume v3 was made from our v2.
    QTest::newRow("a conflict copy's unseen version over our own that nobody was seen with is kept as both")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "wm")) << live("a", v2) << live("a", v3) << true
        << R"({"notes": {"a": )" + v3 + R"(, "a~copy": {"text": "둘", "color": "파랑", "geometry": "260x260+124+124", "updated": "2027-01-02T00:00:00"}}})"
        << true << QStringList{"a", "a~copy"} << QStringList{"a~copy"};
    // A second machine's first start reads the file the first one wrote: its texts were read here, not made here,
    // and a later version from the first machine is simply taken, in the file or in a conflict copy.
    QTest::newRow("a later version over a text this machine only read is taken")
        << known(entry("notes", v1, "w")) << live("a", v1) << live("a", v2) << false << live("a", v2) << false
        << QStringList{"a"} << QStringList{};
    QTest::newRow("a conflict copy's later version over a text this machine only read is taken")
        << known(entry("notes", v1, "w")) << live("a", v1) << live("a", v2) << true << live("a", v2) << false
        << QStringList{"a"} << QStringList{};
    // v1 has no entry in the history here and is earlier than the v2 we read, so it is neither
    // known old news nor a later change; both are kept even though nothing was made on this
    // machine.
    QTest::newRow("an earlier version over a text this machine only read is kept as both")
        << known(entry("notes", v2, "w")) << live("a", v2) << live("a", v1) << true
        << R"({"notes": {"a": )" + v2 + R"(, "a~copy": {"text": "하나", "color": "파랑", "geometry": "260x260+124+124", "updated": "2027-01-01T00:00:00"}}})"
        << true << QStringList{"a~copy"} << QStringList{"a~copy"};
    QTest::newRow("a conflict copy's unseen version over one that side had is simply the later one")
        << known(entry("notes", v1, "wc")) << live("a", v1) << live("a", v2) << true << live("a", v2) << false
        << QStringList{"a"} << QStringList{};
    // Here v1 has no d flag, so its place before v2 in the history is enough to ignore it, even in
    // a conflict copy.
    QTest::newRow("a conflict copy's version seen and superseded here is old news")
        << known(entry("notes", v1, "wc") + "," + entry("notes", v2, "wc")) << live("a", v2) << live("a", v1) << true
        << live("a", v2) << false << QStringList{} << QStringList{};
    QTest::newRow("a conflict copy showing a version given up without proof keeps both")
        << known(entry("notes", v2, "wdm") + "," + entry("notes", v3, "c")) << live("a", v3) << live("a", v2) << true
        << R"({"notes": {"a": )" + v3 + R"(, "a~copy": {"text": "둘", "color": "파랑", "geometry": "260x260+124+124", "updated": "2027-01-02T00:00:00"}}})"
        << true << QStringList{"a~copy"} << QStringList{"a~copy"};
    // In the data file this same history means a removal and sends the note to the trash. A
    // conflict copy may simply be older than the note, so absence from it removes nothing.
    QTest::newRow("a note missing from a conflict copy stays")
        << known(entry("notes", v1, "wc")) << live("a", v1) << none << true << live("a", v1) << false << QStringList{}
        << QStringList{};
    QTest::newRow("a note only in a conflict copy is taken")
        << none << none << live("a", v1) << true << live("a", v1) << false << QStringList{"a"} << QStringList{"a"};
}

void TestMerge::each_note_follows_what_this_machine_knew_of_it()
{
    QFETCH(std::string, known);
    QFETCH(std::string, ours);
    QFETCH(std::string, theirs);
    QFETCH(bool, conflict_copy);
    QFETCH(std::string, merged);
    QFETCH(bool, conflict);
    QFETCH(QStringList, from_theirs);
    QFETCH(QStringList, arrived);

    // Not const, because the merge also records in it what it saw in the other maps.
    NoteHistory h = history(known);
    // The last argument says whether the data counts as coming from another machine. A conflict
    // copy passes false, so its versions are not marked as confirmed.
    const MergeResult result = merge_with_history(maps(ours), maps(theirs), h,
                                                  conflict_copy ? MergeSource::conflict_file : MergeSource::data_file,
                                                  !conflict_copy);
    const LoadedData expected = maps(merged);
    // The result goes through readable() and the expected maps do not, since the rows already
    // write "~copy". Comparing dumps as strings shows both sides in full when a row fails.
    QCOMPARE(QString::fromStdString(readable(result.maps.notes).dump()), QString::fromStdString(expected.notes.dump()));
    QCOMPARE(QString::fromStdString(readable(result.maps.trash).dump()), QString::fromStdString(expected.trash.dump()));
    QCOMPARE(result.conflict, conflict);
    QCOMPARE(readable(result.from_theirs), from_theirs);
    QCOMPARE(readable(result.arrived), arrived);
}

void TestMerge::both_machines_make_the_same_conflict_note()
{
    // Both changed the note since the version both had; each merges the other's file.
    const Json base = Json::parse(note("하나", "2027-01-01T00:00:00"));
    const Json mine = Json::parse(note("우리", "2027-01-02T00:00:05"));
    const Json yours = Json::parse(note("너희", "2027-01-02T00:00:05"));
    // With equal times the stamp cannot name a winner, so the choice has to rest on something both
    // machines see alike. With different times, 00:00:05 against 00:00:09, the later one decides.
    for (const bool same_time : {true, false}) {
        Json later = yours;
        if (!same_time)
            later["updated"] = "2027-01-02T00:00:09";
        // Each machine has its own history, holding just the shared base. Neither new text is in
        // it, which makes this a true conflict on both sides.
        NoteHistory here, there;
        here.add("a", version_of(base, Place::notes), NoteHistory::written | NoteHistory::confirmed);
        there.add("a", version_of(base, Place::notes), NoteHistory::written | NoteHistory::confirmed);
        LoadedData a, b;
        a.notes["a"] = mine;
        b.notes["a"] = later;
        // The same two maps with the roles swapped: what is ours in one call is theirs in the
        // other.
        const MergeResult at_a = merge_with_history(a, b, here, MergeSource::data_file, true);
        const MergeResult at_b = merge_with_history(b, a, there, MergeSource::data_file, true);
        QVERIFY(at_a.conflict && at_b.conflict);
        QCOMPARE(at_a.maps.notes.size(), 2u);
        // The dumps include the ids with their fingerprints, unmasked by readable(). If these
        // differed, each machine would add the other's copy as a further note at the next merge.
        QCOMPARE(QString::fromStdString(at_a.maps.notes.dump()), QString::fromStdString(at_b.maps.notes.dump()));
    }
}

void TestMerge::the_note_beside_a_conflict_shows_the_other_text_next_to_the_winner()
{
    const Json winner = Json::parse(R"({"text": "이김", "color": "초록", "geometry": "300x200+-10+40"})");
    const Json loser = Json::parse(R"({"text": "짐", "color": "분홍", "geometry": "100x100+0+0", "font_size": 20})");
    const auto [id, record] = conflict_note("n1", winner, loser, Place::notes);
    // rfind with position 0 tests for a prefix: the copy's id begins with the original id and the
    // mark.
    QVERIFY(id.rfind("n1~", 0) == 0);
    // Text and font size come from the loser, colour and window size from the winner. The position
    // is the winner's moved by 24 both ways: -10 becomes 14 and 40 becomes 64. The "+-10" is how a
    // negative x is written in a geometry.
    QCOMPARE(record.value("text", ""), std::string("짐"));
    QCOMPARE(record.value("color", ""), std::string("초록"));
    QCOMPARE(record.value("geometry", ""), std::string("300x200+14+64"));
    QCOMPARE(record.value("font_size", 0), 20);
    // Another losing text is another note.
    Json other = loser;
    other["text"] = "또";
    QVERIFY(conflict_note("n1", winner, other, Place::notes).first != id);
}

void TestMerge::the_merge_learns_what_the_other_file_held()
{
    const Json v1 = Json::parse(note("하나", "2027-01-01T00:00:00"));
    const Json v2 = Json::parse(note("둘", "2027-01-02T00:00:00"));
    LoadedData ours, theirs;
    ours.notes["a"] = v1;
    theirs.notes["a"] = v2;
    theirs.notes["b"] = v1;
    // The maps and the starting history are the same in both passes; the flag alone decides
    // whether the versions found there are marked as confirmed.
    for (const bool foreign : {true, false}) {
        NoteHistory h;
        h.add("a", version_of(v1, Place::notes), NoteHistory::written | NoteHistory::made_here);
        merge_with_history(ours, theirs, h, MergeSource::data_file, foreign);
        // Entries are looked up by id and the full version, which includes the time and not just
        // the content.
        const NoteHistory::Entry *a = h.find("a", version_of(v2, Place::notes).full);
        const NoteHistory::Entry *b = h.find("b", version_of(v1, Place::notes).full);
        // A failed QVERIFY returns from the test, so the pointers can be followed below.
        QVERIFY(a && b);
        QCOMPARE(bool(a->flags & NoteHistory::confirmed), foreign);
        QCOMPARE(bool(b->flags & NoteHistory::confirmed), foreign);
        // Ours was given up for a later version nobody was seen with: remembered.
        QVERIFY(h.find("a", version_of(v1, Place::notes).full)->flags & NoteHistory::displaced);
    }
}

void TestMerge::the_history_is_bounded_and_survives_a_restart()
{
    QTemporaryDir dir;
    // Set before the first NoteHistory is made, so that its file lands in the temporary directory,
    // as checked further down.
    set_state_dir(dir.path() + QStringLiteral("/state"));
    const QString data = dir.path() + QStringLiteral("/tolvik.json");
    {
        NoteHistory h(data);
        // Adds the texts "0" to KEPT + 7, eight more than are kept. The eight oldest, "0" to "7",
        // have to go, which makes "8" the oldest one left.
        for (int i = 0; i < int(NoteHistory::KEPT) + 8; ++i)
            h.add("a", version_of(Json{{"text", std::to_string(i)}}, Place::notes), NoteHistory::written);
        // A second note in the other place and with other flags. Since "8" of the first note is
        // still found afterwards, the bound applies per note and not to the history as a whole.
        h.add("b", version_of(Json{{"text", "b"}}, Place::trash), NoteHistory::confirmed | NoteHistory::displaced);
        h.set_last_write(12345);
        h.save();
        QVERIFY(!h.dirty());
        QVERIFY(h.file().startsWith(dir.path() + QStringLiteral("/state/history-")));
    }
    // A new object for the same data file stands for the restart: what it knows can come just from
    // load().
    NoteHistory again(data);
    again.load();
    QCOMPARE(again.last_write(), 12345u);
    QVERIFY(!again.find("a", version_of(Json{{"text", "7"}}, Place::notes).full));
    const NoteHistory::Entry *kept = again.find("a", version_of(Json{{"text", "8"}}, Place::notes).full);
    QVERIFY(kept && kept->flags == NoteHistory::written);
    const NoteHistory::Entry *b = again.find("b", version_of(Json{{"text", "b"}}, Place::trash).full);
    QVERIFY(b && b->flags == (NoteHistory::confirmed | NoteHistory::displaced));
    // Another data file has a history of its own.
    NoteHistory other(dir.path() + QStringLiteral("/other.json"));
    QVERIFY(other.file() != again.file());
    // Drops the override before the temporary directory is deleted at the end of the test.
    set_state_dir({});
}

void TestMerge::a_version_is_its_content_and_place_whatever_the_order_and_defaults_data()
{
    QTest::addColumn<std::string>("a");
    QTest::addColumn<std::string>("b");
    QTest::addColumn<bool>("same_content");
    QTest::addColumn<bool>("same_version");
    QTest::newRow("keys in another order")
        << std::string(R"({"text": "x", "color": "파랑", "updated": "1"})")
        << std::string(R"({"updated": "1", "color": "파랑", "text": "x"})") << true << true;
    QTest::newRow("defaults left out")
        << std::string(R"({"text": "x", "title": "새 메모", "color": "노랑", "font_size": 13, "always_on_top": false})")
        << std::string(R"({"text": "x"})") << true << true;
    // Shows the difference between the two comparisons: content leaves the time out, full takes it
    // in. This is what lets a merge treat a new stamp on an old text as no change.
    QTest::newRow("another time only") << std::string(R"({"text": "x", "updated": "1"})")
                                       << std::string(R"({"text": "x", "updated": "2"})") << true << false;
    QTest::newRow("another text") << std::string(R"({"text": "x"})") << std::string(R"({"text": "y"})") << false
                                  << false;
    QTest::newRow("a value other than the default") << std::string(R"({"text": "x", "font_size": 14})")
                                                     << std::string(R"({"text": "x"})") << false << false;
}

void TestMerge::a_version_is_its_content_and_place_whatever_the_order_and_defaults()
{
    QFETCH(std::string, a);
    QFETCH(std::string, b);
    QFETCH(bool, same_content);
    QFETCH(bool, same_version);
    // Both are given the same place, so a difference can come from the records alone.
    const Version x = version_of(Json::parse(a), Place::notes);
    const Version y = version_of(Json::parse(b), Place::notes);
    QCOMPARE(x.content == y.content, same_content);
    QCOMPARE(x.full == y.full, same_version);
    // A number as a window makes it (signed) and as a file reads it (unsigned) is the same.
    QVERIFY(version_of(Json{{"font_size", 16}}, Place::notes) == version_of(Json::parse(R"({"font_size": 16})"), Place::notes));
    LoadedData window, file;
    window.notes["a"] = Json{{"font_size", 16}};
    file.notes["a"] = Json::parse(R"({"font_size": 16})");
    QVERIFY(same_records(window.notes, file.notes));
    // The place is part of it.
    QVERIFY(version_of(Json::parse(a), Place::trash).content != x.content);
}

void TestMerge::a_version_made_from_one_stamped_ahead_of_our_clock_is_still_later()
{
    // 30 seconds ahead of the fixed clock. Using the clock would make the new version look older
    // than the one it came from, so it gets the old time plus one second.
    const Json ahead = Json::parse(R"({"updated": "2027-01-05T10:00:30"})");
    QCOMPARE(stamp_after(&ahead), std::string("2027-01-05T10:00:31"));
    // Both of its times lie before the clock, so the clock's time is used unchanged, as it is when
    // there is no earlier record.
    const Json behind = Json::parse(R"({"updated": "2027-01-05T09:00:00", "deleted": "2027-01-05T09:30:00"})");
    QCOMPARE(stamp_after(&behind), std::string("2027-01-05T10:00:00"));
    QCOMPARE(stamp_after(nullptr), std::string("2027-01-05T10:00:00"));
}

// Runs the tests without a GUI application. The moc output has to be included in this file because
// the Q_OBJECT class is declared here and not in a header.
QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
