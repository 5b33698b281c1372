#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "quickroute/f_layout.h"

namespace fenk::quickroute {

using FInstant = std::chrono::steady_clock::time_point;

// How the F window has been moved lately, for the move watcher.
struct FMoveTracking {
    std::optional<FInstant> drag_started_at; // the last begin_f_drag
    std::optional<FInstant> first_move_at; // the first move of the current burst
    std::uint64_t move_generation { 0 }; // moves and scale changes; wraps
    bool watcher_running { false };
};

// The floating F's stored and applied layouts and its move and drag tracking, each
// behind its own lock. An operation holds one of the locks at a time and none while
// it works on the window.
struct FPositionState {
    std::mutex layout_mutex;
    std::optional<FLayout> stored_layout; // the newest layout of the current page

    std::mutex applied_mutex;
    std::optional<FLayout> applied_layout; // the layout last handed to the region update

    std::mutex tracking_mutex;
    FMoveTracking tracking;
};

} // namespace fenk::quickroute
