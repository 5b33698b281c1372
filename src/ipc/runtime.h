#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "support/thread_pool.h"

namespace fenk {

// Where work that must stay off the UI thread runs: asynchronous commands on the
// task pool, long blocking work (copies, scans, drive queries) on the blocking pool.
// Both pools grow on demand up to a bound and live as long as the process.
class Runtime {
public:
    // `starter` starts the pools' threads; tests pass one that fails.
    explicit Runtime(ThreadStarter starter = {});

    // Runs an asynchronous command's task. Throws std::system_error when no thread
    // can be started to run it.
    void spawn(std::function<void()> task) { m_tasks.post(std::move(task)); }

    // Runs blocking work; the future carries its result.
    template <typename Work> auto spawn_blocking(Work work) { return m_blocking.submit(std::move(work)); }

    // The end of the program: wakes every wait_for_stop and waits until both pools
    // are idle. False when work was still running at `deadline`.
    bool shut_down(std::chrono::steady_clock::time_point deadline);

    // Sleeps for `duration`, or less when the program ends meanwhile; true when it
    // ends. Work that waits on a timer uses it, so that it never holds the end up.
    bool wait_for_stop(std::chrono::steady_clock::duration duration);

private:
    std::mutex m_stop_mutex;
    std::condition_variable m_stop_changed;
    bool m_stopping { false };
    ThreadPool m_tasks;
    ThreadPool m_blocking;
};

} // namespace fenk
