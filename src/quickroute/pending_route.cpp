#include "quickroute/pending_route.h"

#include "support/json_value.h"
#include "support/text.h"

namespace fenk::quickroute {
namespace {

// Paths are bytes; the pages get them as text.
Json path_list(std::vector<std::string> const& files)
{
    Json list = Json::array();
    for (auto const& file : files)
        list.push_back(is_valid_utf8(file) ? file : utf8_lossy(file));
    return list;
}

} // namespace

void set_quick_route_files(PendingQuickRoute& state, std::vector<std::string> files, RouteSource source)
{
    std::lock_guard lock(state.mutex);
    state.files = std::move(files);
    state.source = source;
}

PendingRoute read_pending_route(PendingQuickRoute& state)
{
    std::lock_guard lock(state.mutex);
    return { state.files, state.source };
}

std::uint64_t store_send_to_batch(PendingQuickRoute& state, std::vector<std::string> files)
{
    std::lock_guard lock(state.mutex);
    state.generation_counter = next_generation(state.generation_counter);
    state.send_to_batch = std::move(files);
    state.send_to_generation = state.generation_counter;
    return state.send_to_generation;
}

std::optional<SendToBatch> take_pending_send_to_fenk(PendingQuickRoute& state, std::optional<std::uint64_t> generation)
{
    std::lock_guard lock(state.mutex);
    if (!state.send_to_batch)
        return std::nullopt;
    if (generation && *generation != state.send_to_generation)
        return std::nullopt;
    SendToBatch taken { std::move(*state.send_to_batch), state.send_to_generation };
    state.send_to_batch.reset();
    return taken;
}

Json pending_route_json(PendingRoute const& route)
{
    Json answer = Json::object();
    answer["files"] = path_list(route.files);
    answer["source"] = std::string(route_source_text(route.source));
    return answer;
}

Json send_to_fenk_payload(
    std::vector<std::string> const& files, RouteSource source, std::optional<std::uint64_t> generation)
{
    Json payload = pending_route_json({ files, source });
    if (generation)
        payload["generation"] = *generation;
    return payload;
}

} // namespace fenk::quickroute
