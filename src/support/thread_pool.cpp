/*
 * Runs posted tasks on threads started on demand. Queue, idle count and stop flag are shared under
 * one mutex; m_wake tells workers of work or stopping, and m_idle_changed tells waiters that a
 * worker has become idle. Workers leave only once the queue is empty.
 */
#include "support/thread_pool.h"

#include <system_error>

namespace fenk {

ThreadPool::ThreadPool(std::string name, std::size_t max_threads, ThreadStarter starter)
    : m_name(std::move(name))
    , m_max_threads(max_threads == 0 ? 1 : max_threads)
    , m_starter(std::move(starter))
{
    if (!m_starter)
        m_starter = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void ThreadPool::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
        // Compares idle workers with waiting tasks: one idle worker and two queued tasks start
        // another thread.
        if (m_idle < m_queue.size() && m_threads.size() < m_max_threads) {
            // Makes room first, since a push_back that threw would destroy a running thread object
            // and terminate the process.
            m_threads.reserve(m_threads.size() + 1);
            try {
                m_threads.push_back(m_starter([this] { worker_loop(); }));
            } catch (std::system_error const&) {
                if (m_threads.empty()) {
                    m_queue.pop_back();
                    throw;
                }
            }
        }
    }
    m_wake.notify_one();
}

bool ThreadPool::wait_idle_until(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    // A thread just started is not yet idle, so it delays this too.
    return m_idle_changed.wait_until(lock, deadline, [this] { return m_queue.empty() && m_idle == m_threads.size(); });
}

std::size_t ThreadPool::thread_count() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void ThreadPool::worker_loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_idle_changed.notify_all();
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_queue.empty())
            return; // stopping, and nothing left to run
        {
            auto task = std::move(m_queue.front());
            m_queue.pop_front();
            // Unlocked so that other workers can run and the task itself may post.
            lock.unlock();
            task();
            // What the task holds is let go here, before the thread counts as idle.
        }
        lock.lock();
    }
}

} // namespace fenk
