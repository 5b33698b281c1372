#pragma once

#include <cstdint>
#include <string>

#include "support/result.h"

namespace fenk::platform {

enum class PathType : std::uint8_t {
    Directory,
    RegularFile,
    Other, // a pipe, socket or device
};

struct PathMetadata {
    PathType type { PathType::Other };
    std::uint64_t size { 0 }; // meaningful for regular files only
};

// What `path` is, following links. Fails with the operating-system error; a path
// that names nothing fails with Windows code 2 or 3. A path holding a NUL byte can
// name nothing and fails as invalid (87). Can block as long as the file system does.
Result<PathMetadata> path_metadata(std::string const& path);

// Opens the listing of the folder at `path` and closes it again without reading an
// entry: it tells whether the folder can be listed. Can block like path_metadata.
Result<void> open_directory_listing(std::string const& path);

} // namespace fenk::platform
