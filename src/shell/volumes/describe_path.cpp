#include "shell/volumes/describe_path.h"

#include <algorithm>
#include <array>

#include "platform/path_probe.h"

namespace fenk::shell {
namespace {

// The Windows codes that say the path names nothing: file not found, path not
// found, invalid drive, network path not found, network name not found. Any other
// failure (access denied, a bad name, a loop of links) leaves the path existing but
// out of reach.
constexpr std::array<WindowsCode, 5> not_found_codes { 2, 3, 15, 53, 67 };

PathState failure_state(Error const& error)
{
    auto const code = error.windows_code();
    if (code && std::ranges::find(not_found_codes, *code) != not_found_codes.end())
        return PathState::Missing;
    return PathState::Inaccessible;
}

} // namespace

PathInfo describe_path(std::string const& path)
{
    PathInfo info { .path = path };
    auto const metadata = platform::path_metadata(path);
    if (!metadata) {
        info.state = failure_state(metadata.error());
        return info;
    }
    info.exists = true;
    info.is_dir = metadata->type == platform::PathType::Directory;
    if (metadata->type == platform::PathType::RegularFile)
        info.size = metadata->size;
    info.state = PathState::Ok;
    // A folder the user cannot list is no use as a destination or a source.
    if (info.is_dir && !platform::open_directory_listing(path))
        info.state = PathState::Inaccessible;
    return info;
}

} // namespace fenk::shell
