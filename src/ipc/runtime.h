#pragma once

#include <functional>
#include <future>

#include "support/thread_pool.h"

namespace fenk {

// Where work that must stay off the UI thread runs: asynchronous commands on the
// task pool, long blocking work (copies, scans, drive queries) on the blocking pool.
// Both pools grow on demand up to a bound and live as long as the process.
class Runtime {
public:
    Runtime();

    // Runs an asynchronous command's task.
    void spawn(std::function<void()> task) { m_tasks.post(std::move(task)); }

    // Runs blocking work; the future carries its result.
    template<typename Work>
    auto spawn_blocking(Work work)
    {
        return m_blocking.submit(std::move(work));
    }

private:
    ThreadPool m_tasks;
    ThreadPool m_blocking;
};

} // namespace fenk
