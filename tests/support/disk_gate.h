#pragma once

#include "store/file_io.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace test_support {

// Holds every flush of the store, on whatever thread it runs, until the test lets it through: a disk as slow as
// the test wants, without timing. A flush on the GUI thread is never held (that would hang the test); it is
// counted instead, so that a test can tell that the interface waited for the disk.
class DiskGate {
public:
    DiskGate()
    {
        store::file_io::set_sync_hook([state = state] {
            std::unique_lock lock(state->lock);
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++state->on_gui_thread;
                return;
            }
            ++state->held;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open || state->passes > 0; });
            if (!state->open)
                --state->passes;
            --state->held;
            ++state->passed;
            state->changed.notify_all();
        });
    }
    ~DiskGate()
    {
        open();
        store::file_io::set_sync_hook({});
    }
    DiskGate(const DiskGate &) = delete;
    DiskGate &operator=(const DiskGate &) = delete;

    // Returns once a flush is being held.
    void wait_until_held()
    {
        std::unique_lock lock(state->lock);
        state->changed.wait(lock, [&] { return state->held > 0; });
    }
    // Lets one held (or the next) flush through and returns once it has gone.
    void pass_one()
    {
        std::unique_lock lock(state->lock);
        const int target = state->passed + 1;
        ++state->passes;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->passed >= target; });
    }
    // Every flush goes through from now on.
    void open()
    {
        const std::lock_guard guard(state->lock);
        state->open = true;
        state->changed.notify_all();
    }
    int flushes_on_gui_thread() const
    {
        const std::lock_guard guard(state->lock);
        return state->on_gui_thread;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        int held = 0;
        int passes = 0;
        int passed = 0;
        int on_gui_thread = 0;
        bool open = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace test_support
