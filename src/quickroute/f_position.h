#pragma once

#include <mutex>

namespace fenk::quickroute {

// The floating F's stored and applied layouts and its move and drag tracking, each
// behind its own lock. Filled in by the floating F's window code.
struct FPositionState {
    std::mutex layout_mutex;
    std::mutex applied_mutex;
    std::mutex tracking_mutex;
};

} // namespace fenk::quickroute
