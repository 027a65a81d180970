#include "disk_gate.h"
#include "harness.h"
#include "store/data_writer.h"
#include "store/file_io.h"

#include <QFile>
#include <QTest>

using namespace store;
using test_support::DataDir;
using test_support::DiskGate;

namespace {

// Texts of different lengths, so that a written file's stamp tells which one it holds.
std::string text_number(std::uint64_t n)
{
    return "{\"n\": \"" + std::string(n * 7, 'x') + "\"}";
}

DataWriter::Job job(const QString &path, std::string text, std::optional<FileStamp> expected = std::nullopt)
{
    DataWriter::Job j;
    j.target = QFile::encodeName(path).toStdString();
    j.text = DataText(std::move(text));
    j.expected = expected;
    return j;
}

} // namespace

class TestDataWriter : public QObject {
    Q_OBJECT

private slots:
    void writes_land_in_order_and_one_superseded_before_its_turn_is_skipped();
    void a_file_changed_before_the_rename_is_left_alone_until_the_next_look();
    void a_failed_write_prints_the_line_and_the_next_one_lands();
};

void TestDataWriter::writes_land_in_order_and_one_superseded_before_its_turn_is_skipped()
{
    DataDir dir;
    const auto writes = save_data_calls();
    std::uint64_t last = 0;
    {
        DiskGate gate;
        DataWriter writer(nullptr);
        QCOMPARE(writer.submit(job(dir.data_file(), text_number(1), FileStamp{})), std::uint64_t(1));
        gate.wait_until_held();
        // The first is being flushed; the next four wait, and only the last of them is written.
        for (std::uint64_t n = 2; n <= 5; ++n)
            last = writer.submit(job(dir.data_file(), text_number(n)));
        gate.open();
        writer.wait(last);
        const std::vector<DataWriter::Done> done = writer.take_done();
        QCOMPARE(done.size(), std::size_t(2));
        QCOMPARE(done[0].ticket, std::uint64_t(1));
        QCOMPARE(done[1].ticket, std::uint64_t(5));
        for (const DataWriter::Done &d : done) {
            QVERIFY(d.outcome == DataWriter::Outcome::written);
            QCOMPARE(d.stamp.size, text_number(d.ticket).size());
        }
        QCOMPARE(dir.read().toStdString(), text_number(5));

        // Handed over as fast as they come: each ends after the one before, and the last one stands.
        for (std::uint64_t n = 6; n <= 30; ++n)
            last = writer.submit(job(dir.data_file(), text_number(n)));
        writer.wait(last);
        std::uint64_t previous = 5;
        for (const DataWriter::Done &d : writer.take_done()) {
            QVERIFY(d.ticket > previous);
            QVERIFY(d.outcome == DataWriter::Outcome::written);
            QCOMPARE(d.stamp.size, text_number(d.ticket).size());
            previous = d.ticket;
        }
        QCOMPARE(previous, last);
    }
    QCOMPARE(dir.read().toStdString(), text_number(last));
    QCOMPARE(stamp_of(dir.data_file()).size, text_number(last).size());
    // Skipped ones count as written: a later text stood for them.
    QCOMPARE(save_data_calls(), writes + last);
    QVERIFY(dir.others().isEmpty());
}

void TestDataWriter::a_file_changed_before_the_rename_is_left_alone_until_the_next_look()
{
    DataDir dir;
    dir.write("ours");
    const FileStamp looked_at = stamp_of(dir.data_file());
    DataWriter writer(nullptr);
    // Another program writes after our look and before our rename.
    dir.write("theirs, and longer");
    writer.wait(writer.submit(job(dir.data_file(), "ours again", looked_at)));
    // Made from the same out-of-date look, the next one is left out too.
    writer.wait(writer.submit(job(dir.data_file(), "ours once more")));
    std::vector<DataWriter::Done> done = writer.take_done();
    QCOMPARE(done.size(), std::size_t(2));
    QVERIFY(done[0].outcome == DataWriter::Outcome::refused);
    QVERIFY(done[1].outcome == DataWriter::Outcome::refused);
    QCOMPARE(dir.read(), QByteArray("theirs, and longer"));
    QVERIFY(dir.others().isEmpty());

    // A new look at the file lets the writes through again.
    writer.wait(writer.submit(job(dir.data_file(), "merged", stamp_of(dir.data_file()))));
    done = writer.take_done();
    QCOMPARE(done.size(), std::size_t(1));
    QVERIFY(done[0].outcome == DataWriter::Outcome::written);
    QCOMPARE(dir.read(), QByteArray("merged"));
}

void TestDataWriter::a_failed_write_prints_the_line_and_the_next_one_lands()
{
    DataDir dir;
    DataWriter writer(nullptr);
    const std::string out = test_support::capture_stdout(
        [&] { writer.wait(writer.submit(job(dir.path() + "/gone/.tolvik.json", "x", FileStamp{}))); });
    const QString line = QString::fromStdString(out);
    QVERIFY2(line.startsWith("저장 실패: [Errno 2] No such file or directory: '" + dir.path() + "/gone/.sticky_tmp_"),
             qPrintable(line));
    QVERIFY(line.endsWith("'\n"));
    QCOMPARE(line.count('\n'), 1);
    std::vector<DataWriter::Done> done = writer.take_done();
    QCOMPARE(done.size(), std::size_t(1));
    QVERIFY(done[0].outcome == DataWriter::Outcome::failed);

    writer.wait(writer.submit(job(dir.data_file(), "next", FileStamp{})));
    QCOMPARE(dir.read(), QByteArray("next"));
}

QTEST_GUILESS_MAIN(TestDataWriter)
#include "test_data_writer.moc"
