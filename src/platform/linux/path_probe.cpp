#include "platform/path_probe.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/linux/syscall.h"

namespace fenk::platform {
Result<PathMetadata> path_metadata(std::string const& path)
{
    auto const info = TRY(sys::stat(path));
    if (S_ISDIR(info.st_mode))
        return PathMetadata { .type = PathType::Directory };
    if (S_ISREG(info.st_mode))
        return PathMetadata { .type = PathType::RegularFile, .size = static_cast<std::uint64_t>(info.st_size) };
    return PathMetadata { .type = PathType::Other };
}

Result<void> open_directory_listing(std::string const& path)
{
    // Opening a folder for reading needs the permission to list it; no entry is read.
    int const fd = TRY(sys::open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK));
    sys::close(fd);
    return {};
}

} // namespace fenk::platform
