#pragma once

// One small wrapper per system call: retries EINTR, names the call in its error,
// returns Result and holds no policy. Policy lives one layer up.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include "support/result.h"

namespace fenk::platform::sys {

Result<int> open(std::filesystem::path const& path, int flags, mode_t mode = 0);
Result<int> openat(int dir_fd, std::filesystem::path const& path, int flags, mode_t mode = 0);
void close(int fd);
Result<std::size_t> read(int fd, std::span<std::byte> buffer, std::filesystem::path const& path);
Result<std::size_t> write(int fd, std::string_view bytes, std::filesystem::path const& path);
Result<struct stat> fstat(int fd, std::filesystem::path const& path);
Result<struct stat> stat(std::filesystem::path const& path);
Result<struct stat> lstat(std::filesystem::path const& path);
Result<struct statvfs> statvfs(std::filesystem::path const& path);
Result<off_t> lseek(int fd, off_t offset, int whence, std::filesystem::path const& path);
Result<void> ftruncate(int fd, off_t size, std::filesystem::path const& path);
Result<void> fsync(int fd, std::filesystem::path const& path);
Result<void> mkdir(std::filesystem::path const& path, mode_t mode);
Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to);
Result<void> unlink(std::filesystem::path const& path);

} // namespace fenk::platform::sys
