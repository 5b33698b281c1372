#pragma once

#include <filesystem>
#include <optional>

namespace fenk::platform {

// An environment variable that names an absolute path; relative values are ignored,
// as the XDG base directory rules ask.
std::optional<std::filesystem::path> absolute_from_environment(char const* name);

} // namespace fenk::platform
