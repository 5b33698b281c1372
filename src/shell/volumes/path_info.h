#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"

namespace fenk::shell {

enum class PathState : std::uint8_t { Ok, Missing, Inaccessible, TimedOut };

// One asked path as the front end sees it.
struct PathInfo {
    std::string path; // exactly as it was asked for
    bool exists { false };
    bool is_dir { false };
    std::optional<std::uint64_t> size; // regular files only
    PathState state { PathState::Missing };
};

// "ok", "missing", "inaccessible" or "timedOut".
std::string_view path_state_text(PathState state);

// The entry of a path whose description did not arrive in time.
PathInfo timed_out_path_info(std::string path);

// {path, exists, isDir, size, state}, in this order.
Json path_info_json(PathInfo const& info);

} // namespace fenk::shell
