#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ipc/app.h"
#include "quickroute/route_batch_collector.h"

namespace fenk::quickroute {

// How long a batch stays open: launch arguments close theirs this long after they
// arrived, whatever joins it; a second launch's batch closes this long after the last
// path joined it.
inline constexpr auto launch_batch_window = std::chrono::milliseconds(900);
inline constexpr auto second_launch_batch_window = std::chrono::milliseconds(300);

enum class FromLaunch { No, Yes };

struct PushResult {
    RouteBatchCollector::Clock::time_point deadline;
    std::uint64_t generation { 0 };
    bool closed_overdue_batch { false };
};

// Adds paths to the open batch, or opens one, at `now`. A batch whose deadline has
// passed but that no timer took yet is closed first and queued for announcing. The
// batch keeps at most as many paths as the filter will look at. An empty list
// changes nothing and answers none.
std::optional<PushResult> push_route_paths(RouteBatchCollector& collector, std::vector<std::string> const& paths,
    FromLaunch from_launch, RouteBatchCollector::Clock::time_point now);

// Takes the open batch out when `generation` is still the latest push and its
// deadline has come; otherwise answers none and changes nothing.
std::optional<std::vector<std::string>> take_due_route_batch(
    RouteBatchCollector& collector, std::uint64_t generation, RouteBatchCollector::Clock::time_point now);

// Hands paths of a launch or a second launch over: they join the collector's batch,
// which the collector's scheduler thread (started on the first push) closes and hands
// to the blocking pool to be filtered, stored and announced with send-to-fenk.
void collect_route_paths(App const& app, std::shared_ptr<RouteBatchCollector> const& collector,
    std::vector<std::string> const& paths, bool from_launch);

// Filters a closed batch and, when anything is left, stores it in PendingQuickRoute
// under a new generation and sends send-to-fenk to every window.
void wake_context_menu_route(App const& app, std::vector<std::string> const& batch);

// Ends the collector's scheduler thread, waiting for a batch it is handing on;
// batches still open are dropped. The program's end calls it before the runtime
// ends, since the thread outlives the event loop and would otherwise hand a batch to
// a runtime that is gone.
void stop_route_batches(RouteBatchCollector& collector);

} // namespace fenk::quickroute
