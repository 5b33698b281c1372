#include "platform/linux/syscall.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace fenk::platform::sys {
namespace {

// Runs a call until it is not interrupted by a signal.
template<typename Call>
auto retry_interrupted(Call call)
{
    for (;;) {
        auto const result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace

Result<int> open(std::filesystem::path const& path, int flags, mode_t mode)
{
    int const fd = retry_interrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0)
        return std::unexpected(last_os_error("open", path));
    return fd;
}

Result<int> openat(int dir_fd, std::filesystem::path const& path, int flags, mode_t mode)
{
    int const fd = retry_interrupted([&] { return ::openat(dir_fd, path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0)
        return std::unexpected(last_os_error("openat", path));
    return fd;
}

void close(int fd)
{
    // Linux frees the descriptor even when close reports EINTR: never retry it.
    if (fd >= 0)
        ::close(fd);
}

Result<std::size_t> read(int fd, std::span<std::byte> buffer, std::filesystem::path const& path)
{
    std::size_t const count = std::min<std::size_t>(buffer.size(), SSIZE_MAX);
    ssize_t const done = retry_interrupted([&] { return ::read(fd, buffer.data(), count); });
    if (done < 0)
        return std::unexpected(last_os_error("read", path));
    return static_cast<std::size_t>(done);
}

Result<std::size_t> write(int fd, std::string_view bytes, std::filesystem::path const& path)
{
    std::size_t const count = std::min<std::size_t>(bytes.size(), SSIZE_MAX);
    ssize_t const done = retry_interrupted([&] { return ::write(fd, bytes.data(), count); });
    if (done < 0)
        return std::unexpected(last_os_error("write", path));
    return static_cast<std::size_t>(done);
}

Result<struct stat> fstat(int fd, std::filesystem::path const& path)
{
    struct stat info {};
    if (retry_interrupted([&] { return ::fstat(fd, &info); }) != 0)
        return std::unexpected(last_os_error("fstat", path));
    return info;
}

Result<struct stat> stat(std::filesystem::path const& path)
{
    struct stat info {};
    if (retry_interrupted([&] { return ::stat(path.c_str(), &info); }) != 0)
        return std::unexpected(last_os_error("stat", path));
    return info;
}

Result<struct stat> lstat(std::filesystem::path const& path)
{
    struct stat info {};
    if (retry_interrupted([&] { return ::lstat(path.c_str(), &info); }) != 0)
        return std::unexpected(last_os_error("lstat", path));
    return info;
}

Result<struct statvfs> statvfs(std::filesystem::path const& path)
{
    struct statvfs info {};
    if (retry_interrupted([&] { return ::statvfs(path.c_str(), &info); }) != 0)
        return std::unexpected(last_os_error("statvfs", path));
    return info;
}

Result<off_t> lseek(int fd, off_t offset, int whence, std::filesystem::path const& path)
{
    off_t const position = ::lseek(fd, offset, whence);
    if (position < 0)
        return std::unexpected(last_os_error("lseek", path));
    return position;
}

Result<void> ftruncate(int fd, off_t size, std::filesystem::path const& path)
{
    if (retry_interrupted([&] { return ::ftruncate(fd, size); }) != 0)
        return std::unexpected(last_os_error("ftruncate", path));
    return {};
}

Result<void> fsync(int fd, std::filesystem::path const& path)
{
    if (retry_interrupted([&] { return ::fsync(fd); }) != 0)
        return std::unexpected(last_os_error("fsync", path));
    return {};
}

Result<void> mkdir(std::filesystem::path const& path, mode_t mode)
{
    if (retry_interrupted([&] { return ::mkdir(path.c_str(), mode); }) != 0)
        return std::unexpected(last_os_error("mkdir", path));
    return {};
}

Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (retry_interrupted([&] { return ::rename(from.c_str(), to.c_str()); }) != 0)
        return std::unexpected(last_os_error("rename", to));
    return {};
}

Result<void> unlink(std::filesystem::path const& path)
{
    if (retry_interrupted([&] { return ::unlink(path.c_str()); }) != 0)
        return std::unexpected(last_os_error("unlink", path));
    return {};
}

} // namespace fenk::platform::sys
