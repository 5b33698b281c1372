#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace fenk {

// Starts one thread of a pool; throws std::system_error when it cannot. Tests pass
// one that fails.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// A pool that starts a thread only when a task finds every thread busy, up to
// `max_threads`; tasks beyond that wait in order. Threads stay for the pool's life.
// The destructor lets queued tasks run and joins every thread: the owner waits for
// the pool to go idle first (wait_idle_until) and ends the process instead when it
// does not.
class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t max_threads, ThreadStarter starter = {});
    ~ThreadPool();

    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    // Queues `task`. When a new thread is needed and cannot be started, the threads
    // already there take the task in turn; only a pool without any thread throws
    // (std::system_error), and the task is then dropped.
    void post(std::function<void()> task);

    // Runs `work` on the pool; the future carries its result (or its exception).
    template <typename Work> auto submit(Work work) -> std::future<std::invoke_result_t<Work>>
    {
        using Value = std::invoke_result_t<Work>;
        auto task = std::make_shared<std::packaged_task<Value()>>(std::move(work));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    // Waits until no task runs or waits; false when `deadline` came first.
    bool wait_idle_until(std::chrono::steady_clock::time_point deadline);

    std::size_t thread_count() const;

private:
    void worker_loop();

    std::string m_name;
    std::size_t m_max_threads;
    ThreadStarter m_starter;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle_changed;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle { 0 };
    bool m_stopping { false };
};

} // namespace fenk
