/*
 * Reduces a list of paths to the ones worth routing by putting each through text checks before the
 * file system is asked, then comparing resolved places to drop repeats.
 */
#include "quickroute/route_filter.h"

#include <algorithm>
#include <unordered_set>

#include "platform/canonical_path.h"
#include "platform/path_probe.h"
#include "support/text.h"

namespace fenk::quickroute {

std::vector<std::string> filter_route_paths(
    std::vector<std::string> const& paths, DroppedNameNotice const& on_invalid_name)
{
    std::vector<std::string> kept;
    std::unordered_set<std::string> reached;
    // The limit counts paths examined, not kept: of 3000 given, 2048 are looked at, and dropped
    // ones are not made up for from the rest.
    std::size_t const examined = std::min(paths.size(), route_path_limit);
    for (std::size_t i = 0; i < examined; ++i) {
        auto const& path = paths[i];
        if (!is_valid_utf8(path)) {
            if (on_invalid_name)
                on_invalid_name(path);
            continue;
        }
        if (!platform::is_absolute_path(path))
            continue;
        auto const canonical = platform::canonical_path(path);
        if (!canonical)
            continue;
        auto const metadata = platform::path_metadata(*canonical);
        if (!metadata || metadata->type == platform::PathType::Other)
            continue;
        if (reached.insert(*canonical).second)
            kept.push_back(path);
    }
    return kept;
}

} // namespace fenk::quickroute
