/*
 * Builds the timed-out entry for a path and turns path entries and their states into JSON.
 */
#include "shell/volumes/path_info.h"

#include "support/json_value.h"

namespace fenk::shell {

std::string_view path_state_text(PathState state)
{
    switch (state) {
    case PathState::Ok:
        return "ok";
    case PathState::Missing:
        return "missing";
    case PathState::Inaccessible:
        return "inaccessible";
    case PathState::TimedOut:
        return "timedOut";
    }
    return "inaccessible";
}

PathInfo timed_out_path_info(std::string path)
{
    // Here false for existence means unknown; only the state tells this entry from a missing path.
    return PathInfo {
        .path = std::move(path), .exists = false, .is_dir = false, .size = {}, .state = PathState::TimedOut
    };
}

Json path_info_json(PathInfo const& info)
{
    Json object = Json::object();
    object["path"] = info.path;
    object["exists"] = info.exists;
    object["isDir"] = info.is_dir;
    // The key is present even without a size: an empty file gives 0, a folder null.
    object["size"] = info.size ? Json(*info.size) : Json(nullptr);
    object["state"] = path_state_text(info.state);
    return object;
}

} // namespace fenk::shell
