#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fenk::quickroute {

// Gathers the paths of a burst of hand-overs (launch arguments, second launches)
// into one batch. Shared by reference between start-up, the second-launch callback
// and the batch timers; not a registered state.
struct RouteBatchCollector {
    std::mutex mutex;
    std::vector<std::string> batch_paths;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::optional<std::chrono::steady_clock::time_point> cap;
    std::uint64_t push_generation { 0 };
};

} // namespace fenk::quickroute
