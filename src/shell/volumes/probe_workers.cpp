/*
 * Runs posted tasks on detached threads that start on demand, up to a cap. The owner, the posting
 * callers and the workers meet in one Shared block, whose mutex guards the queue, both counters
 * and the stop flag. post queues a task and starts or wakes a worker; worker_loop takes tasks in
 * order until the destructor sets the flag.
 */
#include "shell/volumes/probe_workers.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace fenk::shell {

struct ProbeWorkers::Shared {
    std::string name;
    std::size_t max_threads { 1 };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t threads { 0 };
    std::size_t idle { 0 };
    bool stopping { false };
};

ProbeWorkers::ProbeWorkers(std::string name, std::size_t max_threads)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->name = std::move(name);
    m_shared->max_threads = max_threads == 0 ? 1 : max_threads;
}

ProbeWorkers::~ProbeWorkers()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->queue.clear();
    }
    m_shared->wake.notify_all();
}

Result<void> ProbeWorkers::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(std::move(task));
        // A woken thread still counts as idle until it gets the mutex, so idle threads are weighed
        // against the queue length and not against zero. With one idle thread, two quick posts
        // make the queue 2 against 1, and the second post starts a thread.
        if (m_shared->idle < m_shared->queue.size() && m_shared->threads < m_shared->max_threads) {
            try {
                std::thread(worker_loop, m_shared).detach();
                // The new thread blocks on the mutex held here, so it is counted before its loop
                // can lower the count.
                ++m_shared->threads;
            } catch (std::system_error const& error) {
                // With a thread running the task still runs once that thread is free.
                if (m_shared->threads == 0) {
                    m_shared->queue.pop_back();
                    return std::unexpected(Error::custom(ErrorKind::Unavailable,
                        fmt::format("cannot start a {} thread: {}", m_shared->name, error.what())));
                }
            }
        }
    }
    m_shared->wake.notify_one();
    return {};
}

std::size_t ProbeWorkers::thread_count() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->threads;
}

void ProbeWorkers::worker_loop(std::shared_ptr<Shared> shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        ++shared->idle;
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        --shared->idle;
        if (shared->stopping) {
            --shared->threads;
            return;
        }
        auto task = std::move(shared->queue.front());
        shared->queue.pop_front();
        // Unlocked while the task runs, so that post and the other workers can go on while it
        // blocks.
        lock.unlock();
        task();
        task = nullptr; // release what the task holds before waiting again
        lock.lock();
    }
}

} // namespace fenk::shell
