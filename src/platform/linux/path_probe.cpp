#include "platform/path_probe.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/linux/syscall.h"
#include "platform/os_error.h"

namespace fenk::platform {
namespace {

// A NUL byte would cut the path short at the system call and describe another one.
Result<void> refuse_embedded_nul(std::string const& path, std::string_view call)
{
    if (path.find('\0') != std::string::npos)
        return std::unexpected(os_error(call, EINVAL, path));
    return {};
}

} // namespace

Result<PathMetadata> path_metadata(std::string const& path)
{
    TRY(refuse_embedded_nul(path, "stat"));
    auto const info = TRY(sys::stat(path));
    if (S_ISDIR(info.st_mode))
        return PathMetadata { .type = PathType::Directory };
    if (S_ISREG(info.st_mode))
        return PathMetadata { .type = PathType::RegularFile, .size = static_cast<std::uint64_t>(info.st_size) };
    return PathMetadata { .type = PathType::Other };
}

Result<void> open_directory_listing(std::string const& path)
{
    TRY(refuse_embedded_nul(path, "open"));
    // Opening a folder for reading needs the permission to list it; no entry is read.
    int const fd = TRY(sys::open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK));
    sys::close(fd);
    return {};
}

} // namespace fenk::platform
