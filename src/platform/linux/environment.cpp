/*
 * Turns an environment variable into a path, treating unset, empty and relative values alike as
 * absent.
 */
#include "platform/linux/environment.h"

#include <cstdlib>

namespace fenk::platform {

std::optional<std::filesystem::path> absolute_from_environment(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

} // namespace fenk::platform
