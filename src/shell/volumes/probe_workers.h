#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "support/result.h"

namespace fenk::shell {

// A fixed number of threads at most for probes of the file system, which may block
// for as long as a network share does not answer. A thread starts only when a task
// finds every thread busy; tasks beyond the cap wait in order.
//
// Unlike ThreadPool, nothing ever joins these threads: a thread stuck in a hung
// file-system call must neither hold up the owner's destruction nor the process's
// exit. Each thread keeps the shared queue alive by itself. Destroying the owner
// drops the tasks that have not started; a running task finishes on its own thread,
// which then ends.
class ProbeWorkers {
public:
    // `name` says whose threads these are in error texts ("path probe").
    ProbeWorkers(std::string name, std::size_t max_threads);
    ~ProbeWorkers();
    ProbeWorkers(ProbeWorkers const&) = delete;
    ProbeWorkers& operator=(ProbeWorkers const&) = delete;

    // Queues `task`. Fails only when a thread is needed, none can be started and none
    // runs yet, so that the task would never run.
    Result<void> post(std::function<void()> task);

    // The threads that are alive now.
    std::size_t thread_count() const;

private:
    struct Shared;
    static void worker_loop(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
};

} // namespace fenk::shell
