#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quickroute/route_source.h"
#include "support/json.h"

namespace fenk::quickroute {

// The route the quick-route window shows, and the hand-over batch waiting to be
// claimed, behind one lock. The two are independent: claiming a batch leaves the
// shown route, showing a route leaves the batch.
struct PendingQuickRoute {
    std::mutex mutex;
    std::vector<std::string> files;
    RouteSource source { RouteSource::ContextMenu };
    std::optional<std::vector<std::string>> send_to_batch;
    std::uint64_t send_to_generation { 0 };
    std::uint64_t generation_counter { 0 };
};

// The generation after `current`: one more, wrapping from the largest value to 1, so
// that 0 is never handed out.
constexpr std::uint64_t next_generation(std::uint64_t current) { return current == UINT64_MAX ? 1 : current + 1; }

struct PendingRoute {
    std::vector<std::string> files;
    RouteSource source { RouteSource::ContextMenu };
};

void set_quick_route_files(PendingQuickRoute& state, std::vector<std::string> files, RouteSource source);
PendingRoute read_pending_route(PendingQuickRoute& state);

// Stores a filtered hand-over batch under a new generation, replacing any batch still
// waiting; answers that generation.
std::uint64_t store_send_to_batch(PendingQuickRoute& state, std::vector<std::string> files);

struct SendToBatch {
    std::vector<std::string> files;
    std::uint64_t generation { 0 };
};

// Takes the waiting batch when no generation is given or the given one is the
// batch's; otherwise (or with nothing waiting) answers none and leaves it.
std::optional<SendToBatch> take_pending_send_to_fenk(PendingQuickRoute& state, std::optional<std::uint64_t> generation);

// {files, source}, and {files, source, generation} for a stored batch: the payload of
// send-to-fenk and quick-route-refresh.
Json pending_route_json(PendingRoute const& route);
Json send_to_fenk_payload(
    std::vector<std::string> const& files, RouteSource source, std::optional<std::uint64_t> generation);

} // namespace fenk::quickroute
