#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quickroute/route_source.h"

namespace fenk::quickroute {

// The route the quick-route window shows, and the hand-over batch waiting to be
// claimed, behind one lock.
struct PendingQuickRoute {
    std::mutex mutex;
    std::vector<std::string> files;
    RouteSource source { RouteSource::ContextMenu };
    std::optional<std::vector<std::string>> send_to_batch;
    std::uint64_t send_to_generation { 0 };
    std::uint64_t generation_counter { 0 };
};

} // namespace fenk::quickroute
