/*
 * Checks the three-way merge of notes and trash, where our data and that of another program both
 * descend from a common base. A table row holds the three inputs and the expected result as JSON
 * text; maps() turns them into LoadedData and merge3() combines them. A record is followed by its
 * id across both maps, so a move to or from the trash counts as a change to it. Besides the merged
 * maps, the test checks the conflict flag and the ids whose change came from the other side.
 */
#include "store/merge.h"

#include <QTest>

using namespace store;

// Lets std::string serve as a column type in the test data. The macro has to stand outside any
// namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(std::string)

namespace {

// Maps written as {"notes": {...}, "trash": {...}}.
LoadedData maps(const char *text)
{
    const Json value = Json::parse(text);
    LoadedData out;
    // A key left out leaves that map as LoadedData creates it. Inputs and expected result pass
    // through here alike, so the rows need not spell out both maps.
    if (value.contains("notes"))
        out.notes = value["notes"];
    if (value.contains("trash"))
        out.trash = value["trash"];
    return out;
}

} // namespace

class TestMerge : public QObject {
    Q_OBJECT

private slots:
    void each_record_takes_the_side_that_changed_it_data();
    void each_record_takes_the_side_that_changed_it();
};

void TestMerge::each_record_takes_the_side_that_changed_it_data()
{
    QTest::addColumn<std::string>("base");
    QTest::addColumn<std::string>("ours");
    QTest::addColumn<std::string>("theirs");
    QTest::addColumn<std::string>("merged");
    QTest::addColumn<bool>("conflict");
    // Ids for which the other side's change was taken, removals and moves included. A newer time
    // alone does not put an id here.
    QTest::addColumn<QStringList>("from_theirs");

    // The common base of most rows. Where it is passed again as ours or theirs, that side has
    // changed nothing.
    const std::string a = R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00"}}})";
    QTest::newRow("a note the other program added is taken")
        << a << a << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00"}, "b": {"text": "둘"}}})")
        << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00"}, "b": {"text": "둘"}}})") << false
        << QStringList{"b"};
    QTest::newRow("a note only we added is kept")
        << a << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00"}, "c": {"text": "셋"}}})") << a
        << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00"}, "c": {"text": "셋"}}})") << false
        << QStringList{};
    QTest::newRow("a note only the other program changed takes its text")
        << a << a << std::string(R"({"notes": {"a": {"text": "고침", "updated": "2026-01-01T00:00:05"}}})")
        << std::string(R"({"notes": {"a": {"text": "고침", "updated": "2026-01-01T00:00:05"}}})") << false << QStringList{"a"};
    // The other side has a newer time but the text of the base, so it did not change the note.
    // Choosing by time alone would lose our edit here.
    QTest::newRow("a note only we changed keeps ours even with an older time")
        << a << std::string(R"({"notes": {"a": {"text": "우리", "updated": "2025-01-01T00:00:00"}}})")
        << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-05-01T00:00:00"}}})")
        << std::string(R"({"notes": {"a": {"text": "우리", "updated": "2025-01-01T00:00:00"}}})") << false << QStringList{};
    // We still have the note as it was in the base, so its absence on the other side is a removal
    // and not an addition of ours.
    QTest::newRow("a note the other program removed goes")
        << a << a << std::string(R"({"notes": {}})") << std::string(R"({"notes": {}})") << false << QStringList{"a"};
    // The id has to leave the notes as it enters the trash, or it would stand in both maps. It is
    // listed once although two maps change.
    QTest::newRow("a note the other program moved to the trash goes there")
        << a << a << std::string(R"({"trash": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00", "deleted": "2026-01-02T00:00:00"}}})")
        << std::string(R"({"notes": {}, "trash": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00", "deleted": "2026-01-02T00:00:00"}}})")
        << false << QStringList{"a"};
    QTest::newRow("a note the other program restored from the trash comes back")
        << std::string(R"({"trash": {"t": {"text": "휴지"}}})") << std::string(R"({"trash": {"t": {"text": "휴지"}}})")
        << std::string(R"({"notes": {"t": {"text": "휴지"}}})") << std::string(R"({"notes": {"t": {"text": "휴지"}}, "trash": {}})")
        << false << QStringList{"t"};
    // The mirror of the move above: the other side still has the note as the base had it, so it
    // must not bring the note back.
    QTest::newRow("we trashed a note the other program left alone: it stays in the trash")
        << a << std::string(R"({"trash": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00", "deleted": "x"}}})") << a
        << std::string(R"({"notes": {}, "trash": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00", "deleted": "x"}}})")
        << false << QStringList{};
    // Both texts differ from the base and from each other. 00:00:10 is later than 00:00:09, so
    // theirs is taken, and the flag reports that our text was given up.
    QTest::newRow("both changed the text: the later time wins and it is a conflict")
        << a << std::string(R"({"notes": {"a": {"text": "우리", "updated": "2026-01-01T00:00:09"}}})")
        << std::string(R"({"notes": {"a": {"text": "남", "updated": "2026-01-01T00:00:10"}}})")
        << std::string(R"({"notes": {"a": {"text": "남", "updated": "2026-01-01T00:00:10"}}})") << true << QStringList{"a"};
    // The flag does not depend on who wins: 00:00:11 keeps ours, but the other side's text is lost
    // all the same.
    QTest::newRow("both changed the text and ours is later: ours stays, still a conflict")
        << a << std::string(R"({"notes": {"a": {"text": "우리", "updated": "2026-01-01T00:00:11"}}})")
        << std::string(R"({"notes": {"a": {"text": "남", "updated": "2026-01-01T00:00:10"}}})")
        << std::string(R"({"notes": {"a": {"text": "우리", "updated": "2026-01-01T00:00:11"}}})") << true << QStringList{};
    // A deleted record has no time to compare. The edit wins over the deletion so that no text is
    // lost, and the clash is still reported.
    QTest::newRow("we deleted for good what the other program edited: the note is kept")
        << a << std::string(R"({"notes": {}})") << std::string(R"({"notes": {"a": {"text": "남", "updated": "2026-01-01T00:00:10"}}})")
        << std::string(R"({"notes": {"a": {"text": "남", "updated": "2026-01-01T00:00:10"}}})") << true << QStringList{"a"};
    // Both sides moved away from the base but agree on the text, so nothing is lost. The later
    // time, 00:00:04, is used, yet the id is not listed as taken from the other side.
    QTest::newRow("both made the same change at different times: no conflict, the later time")
        << a << std::string(R"({"notes": {"a": {"text": "같음", "updated": "2026-01-01T00:00:03"}}})")
        << std::string(R"({"notes": {"a": {"text": "같음", "updated": "2026-01-01T00:00:04"}}})")
        << std::string(R"({"notes": {"a": {"text": "같음", "updated": "2026-01-01T00:00:04"}}})") << false << QStringList{};
    // Here the text still equals the base on both sides; the later time is kept even though
    // neither side counts as changed.
    QTest::newRow("records that differ only in their time are no conflict, as after a second start")
        << a << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:07"}}})")
        << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:08"}}})")
        << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:08"}}})") << false << QStringList{};
    // Records are compared by all their keys except the time, so a key present on one side alone
    // must be noticed as well.
    QTest::newRow("a key other than the time that only one side added is a change")
        << a << a << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00", "color": "파랑"}}})")
        << std::string(R"({"notes": {"a": {"text": "하나", "updated": "2026-01-01T00:00:00", "color": "파랑"}}})") << false
        << QStringList{"a"};
    // The choice is made per record: "a" changed on our side and "b" on the other, so neither file
    // wins as a whole. The records have no times, and none are needed without a clash.
    QTest::newRow("changes to different notes on both sides all survive")
        << std::string(R"({"notes": {"a": {"text": "1"}, "b": {"text": "2"}}})")
        << std::string(R"({"notes": {"a": {"text": "우리"}, "b": {"text": "2"}}})")
        << std::string(R"({"notes": {"a": {"text": "1"}, "b": {"text": "남"}}})")
        << std::string(R"({"notes": {"a": {"text": "우리"}, "b": {"text": "남"}}})") << false << QStringList{"b"};
}

void TestMerge::each_record_takes_the_side_that_changed_it()
{
    QFETCH(std::string, base);
    QFETCH(std::string, ours);
    QFETCH(std::string, theirs);
    QFETCH(std::string, merged);
    QFETCH(bool, conflict);
    QFETCH(QStringList, from_theirs);

    const MergeResult result = merge3(maps(base.c_str()), maps(ours.c_str()), maps(theirs.c_str()));
    const LoadedData expected = maps(merged.c_str());
    // Comparing the written-out JSON also checks the order of the records and their keys, and a
    // failure prints both texts.
    QCOMPARE(QString::fromStdString(result.maps.notes.dump()), QString::fromStdString(expected.notes.dump()));
    QCOMPARE(QString::fromStdString(result.maps.trash.dump()), QString::fromStdString(expected.trash.dump()));
    QCOMPARE(result.conflict, conflict);
    QStringList got;
    for (const std::string &id : result.from_theirs)
        got << QString::fromStdString(id);
    // Compared as lists, so a missing, extra or repeated id fails the row.
    QCOMPARE(got, from_theirs);
}

QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
