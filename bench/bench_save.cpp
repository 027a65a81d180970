// Writing the data file with 1,000 notes of about 1 KiB of Korean and ASCII text each, one of them edited before
// every write, against writing the same bytes with a plain write, fsync and rename in the same run, the two taking
// turns round by round. The last line is the median of the per-round ratios.
//
// The write measured is the program's own: the maps report the edit, the GUI thread serialises what changed and
// hands the text to the writer thread, which writes, syncs and renames it, and the caller waits for that. Beside
// it, the same against save_data_to, which compares every record with the last write (for maps that report
// nothing), in a second run of rounds: between two of the program's writes nothing else may be serialised.

#include "store/backup.h"
#include "store/data_file.h"
#include "store/note_history.h"
#include "store/file_sync.h"
#include "store/json_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

static void raw_write(const std::string &dir, const std::string &target, const std::string &bytes)
{
    const std::string temp = dir + "/.raw_tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
}

struct Rounds {
    std::vector<double> save;
    std::vector<double> raw;
    std::vector<double> ratios;
    std::vector<double> gui;
};

// `rounds` rounds after three to warm up: `edit` changes one record, then `save` and the raw write take turns
// at going first. `save` returns the time its caller's thread was busy before waiting, or a negative number.
template <class Edit, class Save>
Rounds run_rounds(int rounds, Edit edit, Save save, const std::string &dir, const std::string &raw_target,
                  const std::string &bytes)
{
    Rounds result;
    for (int i = 0; i < rounds + 3; ++i) {
        edit(i);
        double save_ms = 0;
        double raw_ms = 0;
        double gui_ms = -1;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((turn == 0) == (i % 2 == 0)) {
                gui_ms = save();
                save_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            } else {
                raw_write(dir, raw_target, bytes);
                raw_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        // The writer thread's report of its write, outside the measurement.
        QCoreApplication::processEvents();
        if (i < 3)
            continue;
        result.save.push_back(save_ms);
        result.raw.push_back(raw_ms);
        result.ratios.push_back(save_ms / raw_ms);
        if (gui_ms >= 0)
            result.gui.push_back(gui_ms);
    }
    return result;
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 40;
    store::Json notes = store::Json::object();
    const std::string line = "오늘 할 일: 장보기, 우유와 계란 사는 것 잊지 말기. Meeting at 10:30 with the team. ";
    for (int i = 0; i < 1000; ++i) {
        std::string text;
        while (text.size() < 1024)
            text += line;
        text += std::to_string(i);
        store::Json record = store::Json::object();
        record["title"] = "메모 " + std::to_string(i);
        record["text"] = text;
        record["color"] = "노랑";
        record["font_size"] = 13;
        record["always_on_top"] = false;
        record["geometry"] = "260x260+200+200";
        record["updated"] = "2026-12-15T10:00:00";
        notes[store::to_std(store::new_note_id())] = std::move(record);
    }
    const store::Json trash = store::Json::object();

    // In the home directory, where the data file lives, rather than a tmpfs that would not sync.
    QTemporaryDir dir(QDir::homePath() + "/.tolvik-bench-XXXXXX");
    if (!dir.isValid())
        return 1;
    store::set_data_file_path(dir.path() + "/.tolvik.json");
    store::set_backup_dir(dir.path() + "/backups");
    store::set_state_dir(dir.path() + "/state");
    const QString compared_path = dir.path() + "/compared.json";
    const std::string raw_target = QFile::encodeName(dir.path() + "/raw.json").toStdString();
    const std::string dir_name = QFile::encodeName(dir.path()).toStdString();
    const std::string bytes = store::serialize_data(notes, trash);
    std::vector<std::string> ids;
    for (auto it = notes.begin(); it != notes.end(); ++it)
        ids.push_back(it.key());
    // As after typing: one note's text and time changed since the last write, the file's size unchanged.
    const auto edit_record = [](int i, store::Json &record) {
        std::string text = record["text"].get<std::string>();
        text[0] = char('A' + i % 26);
        record["text"] = text;
        record["updated"] = "2026-12-15T10:" + std::to_string(10 + i % 50) + ":00";
    };

    store::FileSync sync;
    sync.load();
    store::RecordMap note_map(notes);
    store::RecordMap trash_map(trash);
    const Rounds program = run_rounds(
        rounds,
        [&](int i) { note_map.edit(ids[std::size_t(i * 37) % ids.size()], [&](store::Json &r) { edit_record(i, r); }); },
        [&] {
            const auto start = Clock::now();
            sync.write(note_map, trash_map, store::FileSync::Wait::no);
            const double handed_over = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            sync.wait_for_writes();
            return handed_over;
        },
        dir_name, raw_target, bytes);

    std::vector<double> serialize_times;
    const Rounds compared = run_rounds(
        rounds, [&](int i) { edit_record(i, notes[ids[std::size_t(i * 37) % ids.size()]]); },
        [&] {
            store::save_data_to(compared_path, notes, trash);
            // What the GUI thread would do before handing such a write over: every record compared with what was
            // last written, the changed one serialised, and the pieces of the file gathered.
            store::DataText again;
            const auto start = Clock::now();
            store::write_data_text(again, notes, trash);
            serialize_times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            return -1.0;
        },
        dir_name, raw_target, bytes);

    const double ratio = median(program.ratios);
    std::printf("file size: %.1f KiB, %d rounds (median)\n", bytes.size() / 1024.0, rounds);
    std::printf("the program's write (serialise what changed, write + fsync + rename on the writer thread): %.3f ms\n",
                median(program.save));
    std::printf("  of that on the calling thread before the hand-over: %.3f ms\n", median(program.gui));
    std::printf("raw write + fsync + rename of the same bytes, taking turns with it: %.3f ms\n", median(program.raw));
    std::printf("save_data_to (compares every record with the last write): %.3f ms against a raw write of %.3f ms, "
                "ratio %.3f\n",
                median(compared.save), median(compared.raw), median(compared.ratios));
    std::printf("  comparing every record and gathering the pieces alone: %.3f ms\n", median(serialize_times));
    std::printf("ratio program's write / raw write, median of the rounds' ratios: %.3f (goal <= 1.10)\n", ratio);
    std::printf("goal: save-ratio %.3f <= 1.10\n", ratio);
    return 0;
}
