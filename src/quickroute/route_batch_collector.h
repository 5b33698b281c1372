#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fenk::quickroute {

// Gathers the paths of a burst of hand-overs (launch arguments, second launches)
// into one batch. Shared by reference between start-up, the second-launch callback
// and the batch scheduler; not a registered state.
//
// Invariant: `batch_paths` is empty exactly when `deadline` is none; `cap` is set
// only while a batch opened by the launch arguments is open, and then equals
// `deadline`.
struct RouteBatchCollector {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::vector<std::string> batch_paths;
    std::optional<Clock::time_point> deadline;
    std::optional<Clock::time_point> cap;
    std::uint64_t push_generation { 0 };

    // One scheduler thread closes the batches at their deadlines and hands each to the
    // blocking pool to be filtered and announced, so that neither the UI thread nor a
    // thread per push does that work.
    std::condition_variable wake;
    // Batches taken out and waiting for the scheduler to announce them, oldest first.
    std::deque<std::vector<std::string>> closed_batches;
    bool scheduler_running { false };
    bool stopping { false };
    // Set while the scheduler hands a batch on, outside the lock.
    bool announcing { false };
};

} // namespace fenk::quickroute
