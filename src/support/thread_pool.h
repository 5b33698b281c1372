#pragma once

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

// A pool that starts a thread only when a task finds every thread busy, up to
// `max_threads`; tasks beyond that wait in order. Threads stay for the pool's life.
// The destructor lets queued tasks run and joins every thread.
class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t max_threads);
    ~ThreadPool();

    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    void post(std::function<void()> task);

    // Runs `work` on the pool; the future carries its result (or its exception).
    template<typename Work>
    auto submit(Work work) -> std::future<std::invoke_result_t<Work>>
    {
        using Value = std::invoke_result_t<Work>;
        auto task = std::make_shared<std::packaged_task<Value()>>(std::move(work));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    std::size_t thread_count() const;

private:
    void worker_loop();

    std::string m_name;
    std::size_t m_max_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle { 0 };
    bool m_stopping { false };
};

} // namespace fenk
