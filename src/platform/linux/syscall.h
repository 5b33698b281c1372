#pragma once

// One small wrapper per system call: retries EINTR, names the call in its error,
// returns Result and holds no policy. Policy lives one layer up.
//
// Fault injection: in builds with FIU_ENABLE (the test builds) every wrapper first
// asks libfiu about the point "fenk/sys/{call}" ("fenk/sys/write", "fenk/sys/fsync",
// "fenk/sys/renameat2", ...). An enabled point makes the call fail without reaching
// the kernel, with the errno given as the point's failinfo (EIO when none is given).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include "support/result.h"

namespace fenk::platform::sys {

Result<int> open(std::filesystem::path const& path, int flags, mode_t mode = 0);
Result<int> openat(int dir_fd, std::filesystem::path const& path, int flags, mode_t mode = 0);
void close(int fd);
Result<std::size_t> read(int fd, std::span<std::byte> buffer, std::filesystem::path const& path);
// How many pages of a byte range of the file the page cache holds (cachestat, Linux
// 6.5); ENOSYS before.
Result<std::uint64_t> cached_pages(int fd, std::uint64_t offset, std::uint64_t length);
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

// The *at family: `path` is resolved against the folder `dir_fd` (or AT_FDCWD).
// openat2 with its `resolve` flags (RESOLVE_BENEATH, RESOLVE_NO_SYMLINKS, ...); the
// flags get O_CLOEXEC added. Retries EAGAIN, which the kernel gives when a rename
// raced the resolution. ENOSYS means a kernel older than 5.6.
Result<int> openat2(
    int dir_fd, std::filesystem::path const& path, std::uint64_t flags, std::uint64_t mode, std::uint64_t resolve);
Result<struct statx> statx(int dir_fd, std::filesystem::path const& path, int flags, unsigned mask);
Result<void> renameat(int from_dir, std::filesystem::path const& from, int to_dir, std::filesystem::path const& to);
Result<void> renameat2(
    int from_dir, std::filesystem::path const& from, int to_dir, std::filesystem::path const& to, unsigned flags);
Result<void> linkat(
    int from_dir, std::filesystem::path const& from, int to_dir, std::filesystem::path const& to, int flags);
Result<void> unlinkat(int dir_fd, std::filesystem::path const& path, int flags);
Result<void> mkdirat(int dir_fd, std::filesystem::path const& path, mode_t mode);
// Copies up to `length` bytes from `in` to `out` inside the kernel, at and advancing
// both files' positions; 0 at the input's end.
Result<std::size_t> copy_file_range(int in, int out, std::size_t length, std::filesystem::path const& path);
// The same from `in_offset` of `in`, leaving its position where it was.
Result<std::size_t> copy_file_range_from(
    int in, off_t in_offset, int out, std::size_t length, std::filesystem::path const& path);
Result<void> sync_file_range(int fd, off_t offset, off_t length, unsigned flags, std::filesystem::path const& path);
Result<void> symlinkat(std::filesystem::path const& target, int dir_fd, std::filesystem::path const& path);
// One batch of a folder's entries as linux_dirent64 records; 0 at the listing's end.
Result<std::size_t> getdents64(int fd, std::span<std::byte> buffer, std::filesystem::path const& path);
Result<struct statfs> fstatfs(int fd, std::filesystem::path const& path);
Result<void> fchmod(int fd, mode_t mode, std::filesystem::path const& path);
Result<void> futimens(int fd, struct timespec const (&times)[2], std::filesystem::path const& path);
Result<void> fchown(int fd, uid_t owner, gid_t group, std::filesystem::path const& path);
Result<void> fdatasync(int fd, std::filesystem::path const& path);
Result<void> posix_fadvise(int fd, off_t offset, off_t length, int advice, std::filesystem::path const& path);
Result<int> fcntl_getfl(int fd, std::filesystem::path const& path);
Result<void> fcntl_setfl(int fd, int flags, std::filesystem::path const& path);

// Extended attributes. The reads return the whole value, growing the buffer while
// the value grows; ENODATA (no such attribute) is an error like any other here.
Result<std::string> fgetxattr(int fd, std::string const& name, std::filesystem::path const& path);
Result<std::string> getxattr(std::filesystem::path const& path, std::string const& name);
// The names of a file's extended attributes, each ended by a NUL byte.
Result<std::string> flistxattr(int fd, std::filesystem::path const& path);
Result<void> fsetxattr(
    int fd, std::string const& name, std::string_view value, int flags, std::filesystem::path const& path);

// Unix stream sockets. The socket is made with SOCK_CLOEXEC. connect_unix fails with
// ENAMETOOLONG for a path that does not fit the address. send never raises SIGPIPE
// (MSG_NOSIGNAL): a peer that closed its end gives EPIPE. recv gives 0 at the peer's
// end. A timeout set with set_socket_timeouts makes send and recv fail with EAGAIN.
Result<int> unix_stream_socket();
Result<void> connect_unix(int fd, std::filesystem::path const& socket_path);
Result<std::size_t> send(int fd, std::span<std::byte const> bytes);
Result<std::size_t> recv(int fd, std::span<std::byte> buffer);
Result<void> set_socket_timeouts(int fd, std::chrono::milliseconds timeout);

} // namespace fenk::platform::sys
