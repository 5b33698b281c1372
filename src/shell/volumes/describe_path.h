#pragma once

#include <string>

#include "shell/volumes/path_info.h"

namespace fenk::shell {

// What one path is, following links: a file with its size, a folder that can be
// listed, something else that exists, or a path that is missing or cannot be read.
// Never "timedOut"; it waits as long as the file system does.
PathInfo describe_path(std::string const& path);

} // namespace fenk::shell
