#include "platform/canonical_path.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/os_error.h"

namespace fenk::platform {

bool is_absolute_path(std::string_view path) { return path.starts_with('/'); }

// realpath walks the path with lstat and readlink only; it never opens the file.
Result<std::string> canonical_path(std::string const& path)
{
    if (path.find('\0') != std::string::npos)
        return std::unexpected(os_error("realpath", EINVAL));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::unexpected(last_os_error("realpath"));
    return std::string(resolved.get());
}

} // namespace fenk::platform
