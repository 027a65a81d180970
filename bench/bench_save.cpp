// Writing the data file with 1,000 notes of about 1 KiB of Korean and ASCII text each, one of them edited before
// every write, against writing the same bytes with a plain write, fsync and rename in the same run, the two taking
// turns round by round. The last line is the median of the per-round ratios.

#include "store/backup.h"
#include "store/data_file.h"
#include "store/json_writer.h"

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

int main(int argc, char **argv)
{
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
    const QString json_path = dir.path() + "/.tolvik.json";
    store::set_backup_dir(dir.path() + "/backups");
    const std::string raw_target = QFile::encodeName(dir.path() + "/raw.json").toStdString();
    const std::string dir_name = QFile::encodeName(dir.path()).toStdString();
    const std::string bytes = store::serialize_data(notes, trash);

    std::vector<double> json_times;
    std::vector<double> raw_times;
    std::vector<double> serialize_times;
    std::vector<double> ratios;
    std::vector<std::string> ids;
    for (auto it = notes.begin(); it != notes.end(); ++it)
        ids.push_back(it.key());
    for (int i = 0; i < rounds + 3; ++i) {
        // As after typing: one note's text and time changed since the last write, the file's size unchanged.
        store::Json &edited = notes[ids[std::size_t(i * 37) % ids.size()]];
        std::string text = edited["text"].get<std::string>();
        text[0] = char('A' + i % 26);
        edited["text"] = text;
        edited["updated"] = "2026-12-15T10:" + std::to_string(10 + i % 50) + ":00";
        // Which of the two goes first alternates, so that neither always meets the disk just after the other.
        double json_ms = 0;
        double raw_ms = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((turn == 0) == (i % 2 == 0)) {
                store::save_data_to(json_path, notes, trash);
                json_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            } else {
                raw_write(dir_name, raw_target, bytes);
                raw_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        // What the GUI thread does before handing a write over: every record compared with what was last written,
        // the changed one serialised, and the pieces of the file gathered.
        store::DataText again;
        auto t2 = Clock::now();
        store::write_data_text(again, notes, trash);
        auto t3 = Clock::now();
        if (i < 3 || again.size() != bytes.size())
            continue; // warm-up
        json_times.push_back(json_ms);
        raw_times.push_back(raw_ms);
        serialize_times.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
        ratios.push_back(json_times.back() / raw_times.back());
    }
    const double json_ms = median(json_times);
    const double raw_ms = median(raw_times);
    std::printf("file size: %.1f KiB, %d rounds (median)\n", bytes.size() / 1024.0, rounds);
    std::printf("save_data (serialise + write + fsync + rename): %.3f ms\n", json_ms);
    std::printf("raw write + fsync + rename of the same bytes:   %.3f ms\n", raw_ms);
    std::printf("serialisation alone:                            %.3f ms\n", median(serialize_times));
    std::printf("ratio save_data / raw write, median of the rounds' ratios: %.3f (goal <= 1.10)\n", median(ratios));
    std::printf("goal: save-ratio %.3f <= 1.10\n", median(ratios));
    return 0;
}
