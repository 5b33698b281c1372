#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fenk::quickroute {

// A hand-over never looks at more paths than this; the rest are dropped unexamined.
inline constexpr std::size_t route_path_limit = 2048;

// Told about each path dropped because its name is not valid UTF-8 (the pages could
// only show, and send back, another spelling of it).
using DroppedNameNotice = std::function<void(std::string const& path)>;

// The paths of a hand-over that can be routed: of the first `route_path_limit`, those
// that are absolute, exist as a regular file or a folder once links are followed, and
// resolve to a place no earlier path reached. They keep their given spelling and
// order. Nothing is opened, so a pipe or a device never blocks the filter.
std::vector<std::string> filter_route_paths(
    std::vector<std::string> const& paths, DroppedNameNotice const& on_invalid_name = {});

} // namespace fenk::quickroute
