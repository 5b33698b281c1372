#include "ipc/runtime.h"

namespace fenk {

// A task may wait on the blocking pool, so the task pool grows past the core count
// rather than deadlocking when several slow commands overlap.
Runtime::Runtime(ThreadStarter starter)
    : m_tasks("fenk-task", 32, starter)
    , m_blocking("fenk-blocking", 128, starter)
{ }

bool Runtime::shut_down(std::chrono::steady_clock::time_point deadline)
{
    {
        std::lock_guard lock(m_stop_mutex);
        m_stopping = true;
    }
    m_stop_changed.notify_all();
    // A task may still hand work to the blocking pool, so the tasks go idle first.
    return m_tasks.wait_idle_until(deadline) && m_blocking.wait_idle_until(deadline)
        && m_tasks.wait_idle_until(deadline);
}

bool Runtime::wait_for_stop(std::chrono::steady_clock::duration duration)
{
    std::unique_lock lock(m_stop_mutex);
    return m_stop_changed.wait_for(lock, duration, [this] { return m_stopping; });
}

} // namespace fenk
