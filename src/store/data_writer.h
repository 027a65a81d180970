#pragma once

#include "store/backup.h"
#include "store/data_file.h"
#include "store/json_writer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace store {

// The one thread that puts the data file on disk, so that no window waits for a flush. Texts are written, flushed
// and renamed into place in the order they are handed over; one that a later text supersedes before its turn is
// skipped, the later one standing for both.
class DataWriter {
public:
    enum class Outcome { written, failed, refused };
    struct Job {
        // The resolved path (the final target of a link).
        std::string target;
        DataText text;
        // The stamp the target must still have before it is replaced; without one, the stamp this writer's last
        // write left, or no check at all when `checked` is false.
        std::optional<FileStamp> expected;
        bool checked = true;
        std::optional<BackupPlan> backup;
    };
    struct Done {
        // Every ticket up to this one has ended with this outcome.
        std::uint64_t ticket = 0;
        Outcome outcome = Outcome::written;
        // Of the file written.
        FileStamp stamp;
    };

    // `finished` runs on the writer thread each time a write has ended.
    explicit DataWriter(std::function<void()> finished);
    // Writes what was handed over first.
    ~DataWriter();
    DataWriter(const DataWriter &) = delete;
    DataWriter &operator=(const DataWriter &) = delete;

    std::uint64_t submit(Job job);
    // Returns once the ticket's write has ended.
    void wait(std::uint64_t ticket);
    // The writes that ended since the last call, in order.
    std::vector<Done> take_done();

private:
    void run();
    Done write(Job &job);

    std::mutex _lock;
    std::condition_variable _work;
    std::condition_variable _ended;
    std::optional<Job> _pending;
    std::uint64_t _submitted = 0;
    std::uint64_t _ended_through = 0;
    std::vector<Done> _done;
    bool _stopping = false;
    const std::function<void()> _finished;

    // The writer thread's own.
    std::optional<FileStamp> _known;
    bool _refusing = false;

    std::thread _thread;
};

} // namespace store
