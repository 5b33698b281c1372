#include "support/thread_pool.h"

namespace fenk {

ThreadPool::ThreadPool(std::string name, std::size_t max_threads)
    : m_name(std::move(name))
    , m_max_threads(max_threads == 0 ? 1 : max_threads)
{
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
        if (m_idle < m_queue.size() && m_threads.size() < m_max_threads)
            m_threads.emplace_back([this] { worker_loop(); });
    }
    m_wake.notify_one();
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
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_queue.empty())
            return; // stopping, and nothing left to run
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace fenk
