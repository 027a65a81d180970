#include "store/data_writer.h"

#include "store/file_io.h"

#include <pthread.h>
#include <sched.h>

namespace store {

DataWriter::DataWriter(std::function<void()> finished) : _finished(std::move(finished)), _thread([this] { run(); })
{
}

DataWriter::~DataWriter()
{
    {
        const std::lock_guard guard(_lock);
        _stopping = true;
    }
    _work.notify_one();
    _thread.join();
}

std::uint64_t DataWriter::submit(Job job)
{
    file_io::count_handed_over();
    std::uint64_t ticket;
    {
        const std::lock_guard guard(_lock);
        if (_pending) {
            // The later text stands for the earlier one, which was never begun: it carries the earlier one's
            // check and its day's copy.
            if (!job.expected)
                job.expected = std::move(_pending->expected);
            job.checked = job.checked && _pending->checked;
            if (!job.backup)
                job.backup = std::move(_pending->backup);
        }
        _pending = std::move(job);
        ticket = ++_submitted;
    }
    _work.notify_one();
    return ticket;
}

void DataWriter::wait(std::uint64_t ticket)
{
    std::unique_lock lock(_lock);
    _ended.wait(lock, [&] { return _ended_through >= ticket; });
}

std::vector<DataWriter::Done> DataWriter::take_done()
{
    const std::lock_guard guard(_lock);
    return std::exchange(_done, {});
}

void DataWriter::run()
{
    // Woken by the GUI thread, an ordinary thread would often take that thread's processor at once and copy the
    // whole file before typing goes on; a batch thread never preempts on waking, it waits for a free processor.
    const sched_param batch{};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &batch);
    std::unique_lock lock(_lock);
    for (;;) {
        _work.wait(lock, [this] { return _pending || _stopping; });
        if (!_pending)
            return;
        Job job = std::move(*_pending);
        _pending.reset();
        const std::uint64_t ticket = _submitted;
        lock.unlock();
        Done done = write(job);
        done.ticket = ticket;
        lock.lock();
        file_io::count_writes(ticket - _ended_through);
        _ended_through = ticket;
        _done.push_back(done);
        lock.unlock();
        _ended.notify_all();
        if (_finished)
            _finished();
        lock.lock();
    }
}

DataWriter::Done DataWriter::write(Job &job)
{
    if (job.expected || !job.checked) {
        _known = job.expected;
        _refusing = false;
    } else if (_refusing) {
        // Every text after a refused one was made from the same out-of-date maps.
        return {0, Outcome::refused, {}};
    }
    Done done;
    const FileStamp *expected = job.checked && _known ? &*_known : nullptr;
    switch (file_io::replace_file(job.target, job.text.pieces(), expected, &done.stamp)) {
    case file_io::Replaced::written:
        _known = done.stamp;
        if (job.backup)
            keep_backup(*job.backup, job.text.pieces());
        done.outcome = Outcome::written;
        break;
    case file_io::Replaced::failed:
        done.outcome = Outcome::failed;
        break;
    case file_io::Replaced::refused:
        _refusing = true;
        done.outcome = Outcome::refused;
        break;
    }
    return done;
}

} // namespace store
