#include "store/backup.h"
#include "store/data_file.h"
#include "store/merge.h"
#include "store/note_history.h"
#include "store/note_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <utime.h>

using namespace store;

namespace {

// The clock of both machines: every edit is a second after the last.
QDateTime g_now(QDate(2027, 1, 5), QTime(9, 0, 0));

// One computer: its own home with the data file in a synced folder, its own state, its own copy of the program.
struct Machine {
    QTemporaryDir home;
    std::unique_ptr<NoteStore> store;
    QString file() const { return home.path() + QStringLiteral("/Sync/tolvik.json"); }
    QString sync_dir() const { return home.path() + QStringLiteral("/Sync"); }

    explicit Machine(const QByteArray &start)
    {
        QDir().mkpath(sync_dir());
        put(start);
        set_data_file_path(file());
        set_state_dir(home.path() + QStringLiteral("/.local/state/tolvik"));
        store = std::make_unique<NoteStore>();
        store->load();
        set_data_file_path({});
        set_state_dir({});
    }
    ~Machine()
    {
        store->file_sync().wait_for_writes();
        store.reset();
    }
    // What a sync engine does: the other machine's bytes in a new file renamed over ours.
    void put(const QByteArray &bytes) const
    {
        const QString temp = sync_dir() + QStringLiteral("/.syncthing.tolvik.json.tmp");
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write");
        out.close();
        QFile::remove(file());
        QFile::rename(temp, file());
    }
    QByteArray bytes() const
    {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // The program notices the file and merges; what it then writes has ended.
    void notice()
    {
        store->take_disk_changes();
        store->file_sync().wait_for_writes();
    }
    void type(const std::string &id, const std::string &text)
    {
        g_now = g_now.addSecs(1);
        // As a window makes it: its numbers are signed, where those read from a file are unsigned.
        Json record = {{"title", text}, {"text", text}, {"color", "노랑"}, {"font_size", 16}, {"geometry", "260x260+100+100"},
                       {"updated", to_std(g_now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))}};
        store->replace(id, std::move(record), NoteStore::Write::now);
        store->file_sync().wait_for_writes();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &[id, record] : store->notes().items())
            out << QString::fromStdString(record.value("text", ""));
        out.sort();
        return out;
    }
    QStringList trashed() const
    {
        QStringList out;
        for (const auto &[id, record] : store->trash().items())
            out << QString::fromStdString(record.value("text", ""));
        out.sort();
        return out;
    }
};

QByteArray file_of(const char *notes, const char *trash = "{}")
{
    return QByteArray("{\"notes\": ") + notes + ", \"trash\": " + trash + "}";
}

const char *TWO = R"({"a": {"title": "가", "text": "가", "color": "노랑", "geometry": "260x260+100+100", "updated": "2027-01-01T00:00:00"},
                      "b": {"title": "나", "text": "나", "color": "노랑", "geometry": "260x260+100+100", "updated": "2027-01-01T00:00:00"}})";

// Passes the files back and forth as a sync engine would until a round trip leaves both alone; fails when they never
// come to rest.
void exchange_until_rest(Machine &one, Machine &two)
{
    for (int round = 0; round < 8; ++round) {
        const QByteArray before_one = one.bytes();
        const QByteArray before_two = two.bytes();
        if (before_one != before_two) {
            two.put(before_one);
            two.notice();
            one.put(two.bytes());
            one.notice();
        }
        if (one.bytes() == before_one && two.bytes() == one.bytes())
            return;
    }
    QFAIL("the two machines keep rewriting each other's file");
}

// Machines that have synced for a while: each has seen a file the other wrote.
void acquaint(Machine &one, Machine &two)
{
    one.type("c", "하나의 다");
    two.type("d", "둘의 라");
    exchange_until_rest(one, two);
}

void both_hold(Machine &one, Machine &two, const QStringList &texts, const QStringList &trashed = {})
{
    QCOMPARE(one.texts().join(" / "), texts.join(" / "));
    QCOMPARE(two.texts(), texts);
    QCOMPARE(one.trashed(), trashed);
    QCOMPARE(two.trashed(), trashed);
    QVERIFY(same_records(one.store->notes().json(), two.store->notes().json()));
    QVERIFY(same_records(one.store->trash().json(), two.store->trash().json()));
    // And a last look changes nothing.
    const QByteArray a = one.bytes(), b = two.bytes();
    one.notice();
    two.notice();
    QCOMPARE(one.bytes(), a);
    QCOMPARE(two.bytes(), b);
}

} // namespace

class TestTwoMachines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        set_clock([] { return g_now; });
        set_backup_dir(backups.path());
        set_merged_dir(backups.path() + QStringLiteral("/merged"));
    }
    void cleanupTestCase()
    {
        set_clock({});
        set_backup_dir({});
        set_merged_dir({});
    }
    void a_note_made_on_one_reaches_the_other();
    void both_typing_into_different_notes_keeps_both_changes();
    void both_typing_into_the_same_note_keeps_both_texts_as_the_same_two_notes();
    void one_offline_then_reconnected_reverts_nothing_and_loses_no_new_note();
    void a_stale_file_arriving_again_changes_nothing();
    void a_note_trashed_and_purged_on_one_goes_on_the_other();
    void a_note_put_back_from_the_trash_comes_back_on_the_other();
    void a_note_removed_here_that_the_other_still_shows_settles_in_the_trash();
    void a_sync_engines_conflict_copy_is_merged_and_moved_away();
    void a_file_with_the_same_records_is_never_written_back_data();
    void a_file_with_the_same_records_is_never_written_back();

private:
    QTemporaryDir backups;
};

void TestTwoMachines::a_note_made_on_one_reaches_the_other()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    QSignalSpy arrived(two.store.get(), &NoteStore::taken_from_disk);
    one.type("c", "새 메모 하나");
    exchange_until_rest(one, two);
    both_hold(one, two, {"가", "나", "새 메모 하나"});
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(arrived.front().at(1).toStringList(), QStringList{"c"});
}

void TestTwoMachines::both_typing_into_different_notes_keeps_both_changes()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    one.type("a", "가 고침");
    two.type("b", "나 고침");
    exchange_until_rest(one, two);
    both_hold(one, two, {"가 고침", "나 고침"});
}

void TestTwoMachines::both_typing_into_the_same_note_keeps_both_texts_as_the_same_two_notes()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    // Both had the start: the other side's file with it arrived once.
    exchange_until_rest(one, two);
    one.type("a", "하나가 씀");
    two.type("a", "둘이 씀");
    QSignalSpy told(one.store.get(), &NoteStore::merge_notice);
    exchange_until_rest(one, two);
    both_hold(one, two, {"나", "둘이 씀", "하나가 씀"});
    // The later text stays in the note.
    QCOMPARE(QString::fromStdString(one.store->notes().at("a").value("text", "")), QStringLiteral("둘이 씀"));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.front().at(0).toString(), QStringLiteral("충돌: 두 버전을 모두 남겼습니다"));
    // The whole other file is kept beside the data file too.
    QCOMPARE(QDir(one.sync_dir()).entryList({QStringLiteral("tolvik.json.conflict-*")}, QDir::Files).size(), 1);
}

void TestTwoMachines::one_offline_then_reconnected_reverts_nothing_and_loses_no_new_note()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    exchange_until_rest(one, two);
    // Apart: each edits, one makes a note, two edits one note twice.
    one.type("a", "가 1");
    one.type("n", "하나에서 새로");
    two.type("b", "나 1");
    two.type("b", "나 2");
    two.type("m", "둘에서 새로");
    exchange_until_rest(one, two);
    both_hold(one, two, {"가 1", "나 2", "둘에서 새로", "하나에서 새로"});
}

void TestTwoMachines::a_stale_file_arriving_again_changes_nothing()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    exchange_until_rest(one, two);
    const QByteArray old = two.bytes();
    one.type("a", "가 새로");
    exchange_until_rest(one, two);
    // The old file comes back (a sync engine that was slow): the newer text stays and is written again.
    one.put(old);
    one.notice();
    QCOMPARE(one.texts(), (QStringList{"가 새로", "나"}));
    exchange_until_rest(one, two);
    both_hold(one, two, {"가 새로", "나"});
}

void TestTwoMachines::a_note_trashed_and_purged_on_one_goes_on_the_other()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    exchange_until_rest(one, two);
    one.store->move_to_trash("a");
    one.store->file_sync().wait_for_writes();
    exchange_until_rest(one, two);
    both_hold(one, two, {"나"}, {"가"});
    one.store->purge({"a"});
    one.store->file_sync().wait_for_writes();
    exchange_until_rest(one, two);
    both_hold(one, two, {"나"});
}

void TestTwoMachines::a_note_put_back_from_the_trash_comes_back_on_the_other()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    exchange_until_rest(one, two);
    one.store->move_to_trash("a");
    one.store->file_sync().wait_for_writes();
    exchange_until_rest(one, two);
    QVERIFY(one.store->restore("a"));
    one.store->file_sync().wait_for_writes();
    exchange_until_rest(one, two);
    both_hold(one, two, {"가", "나"});
}

void TestTwoMachines::a_note_removed_here_that_the_other_still_shows_settles_in_the_trash()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    exchange_until_rest(one, two);
    one.store->move_to_trash("a");
    one.store->purge({"a"});
    one.store->file_sync().wait_for_writes();
    // Two never heard and writes for another change.
    two.type("b", "나 고침");
    exchange_until_rest(one, two);
    both_hold(one, two, {"나 고침"}, {"가"});
}

void TestTwoMachines::a_sync_engines_conflict_copy_is_merged_and_moved_away()
{
    Machine one(file_of(TWO)), two(file_of(TWO));
    acquaint(one, two);
    one.type("a", "하나의 가");
    two.type("b", "둘의 나");
    two.type("a", "둘의 가");
    // The engine keeps one's file on both and two's as its conflict copy, beside the data file on both.
    const QByteArray lost = two.bytes();
    const QString name = QStringLiteral("/tolvik.sync-conflict-20270105-090000-ABCDEFG.json");
    two.put(one.bytes());
    for (Machine *m : {&one, &two}) {
        QFile copy(m->sync_dir() + name);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(lost);
    }
    QSignalSpy told(one.store.get(), &NoteStore::merge_notice);
    two.notice();
    // The watch finds the copy beside an unchanged data file too.
    QTRY_VERIFY(!QFile::exists(one.sync_dir() + name) && !QFile::exists(two.sync_dir() + name));
    one.store->file_sync().wait_for_writes();
    two.store->file_sync().wait_for_writes();
    exchange_until_rest(one, two);
    both_hold(one, two, {"둘의 가", "둘의 나", "둘의 라", "하나의 가", "하나의 다"});
    QVERIFY(QFile::exists(backups.path() + QStringLiteral("/merged") + name));
    QCOMPARE(told.count(), 1);
    // Both versions of "가" were kept: that is what the user hears.
    QCOMPARE(told.front().at(0).toString(), QStringLiteral("충돌: 두 버전을 모두 남겼습니다"));
}

void TestTwoMachines::a_file_with_the_same_records_is_never_written_back_data()
{
    QTest::addColumn<QByteArray>("same");
    QTest::addColumn<bool>("touch_only");
    QTest::newRow("only its time touched") << QByteArray() << true;
    QTest::newRow("the same bytes put back") << QByteArray("same") << false;
    QTest::newRow("the records and their keys in another order")
        << QByteArray("reordered") << false;
}

void TestTwoMachines::a_file_with_the_same_records_is_never_written_back()
{
    QFETCH(QByteArray, same);
    QFETCH(bool, touch_only);
    Machine one(file_of(TWO));
    one.type("b", "나");
    const QByteArray written = one.bytes();
    const auto writes = save_data_calls();
    if (touch_only) {
        struct utimbuf times {1000, 1000};
        QCOMPARE(::utime(QFile::encodeName(one.file()).constData(), &times), 0);
    } else if (same == "same") {
        one.put(written);
    } else {
        // The records and their keys reversed.
        const Json value = Json::parse(written.toStdString());
        Json reversed = Json::object();
        for (const char *map : {"trash", "notes"}) {
            Json records = Json::object();
            const Json &from = value[map];
            for (auto it = from.rbegin(); it != from.rend(); ++it) {
                Json record = Json::object();
                for (auto key = it->rbegin(); key != it->rend(); ++key)
                    record[key.key()] = key.value();
                records[it.key()] = std::move(record);
            }
            reversed[map] = std::move(records);
        }
        one.put(QByteArray::fromStdString(reversed.dump(2)));
    }
    one.notice();
    QCOMPARE(save_data_calls(), writes);
    // Two copies of the program on that file come to rest: a second one takes it in without a write either.
    Machine two(one.bytes());
    two.notice();
    one.notice();
    QCOMPARE(save_data_calls(), writes);
}

QTEST_GUILESS_MAIN(TestTwoMachines)
#include "test_two_machines.moc"
