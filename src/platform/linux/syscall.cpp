/*
 * Wraps Linux system calls so that a failure comes back as a Result error carrying the call's name
 * and, where there is one, the path. Most wrappers take the same steps in the same order: an
 * injected test fault, a check that the path holds no NUL, the call itself, repeated while signals
 * interrupt it, and the conversion of errno. The wrappers hold no state and own no descriptor:
 * whoever receives one must close it. Those that work on a descriptor take a path merely to name
 * it in errors.
 */
#include "platform/linux/syscall.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef FIU_ENABLE
#include <fiu.h>
#endif

#include "platform/os_error.h"

namespace fenk::platform::sys {
namespace {

// The errno an enabled libfiu point "fenk/sys/{call}" injects, or 0.
int injected_fault([[maybe_unused]] char const* point)
{
#ifdef FIU_ENABLE
    // libfiu hands over the errno as a pointer-sized value, so it is cast back to a number. A
    // point enabled without one fails with EIO, since 0 would read as no fault.
    if (fiu_fail(point) != 0) {
        auto const code = static_cast<int>(reinterpret_cast<std::intptr_t>(fiu_failinfo()));
        return code != 0 ? code : EIO;
    }
#endif
    return 0;
}

// Returns from the function that uses it, before the real call, so an injected fault leaves
// nothing half done. The call must be a string literal, because it is joined to the prefix at
// compile time.
#define FENK_INJECT(call, path)                                                                                        \
    do {                                                                                                               \
        if (int const fenk_fault = injected_fault("fenk/sys/" call))                                                   \
            return std::unexpected(os_error(call, fenk_fault, path));                                                  \
    } while (0)

// The kernel reads a path up to its first NUL byte: a path holding one would reach
// another file than the one named, so it reaches none.
Result<void> refuse_cut_path(char const* call, std::filesystem::path const& path)
{
    // native() keeps the whole length while the kernel sees c_str() up to the NUL, so this is the
    // last place where the difference shows.
    if (path.native().find('\0') != std::string::npos)
        return std::unexpected(os_error(call, EINVAL, path));
    return {};
}

// Runs a call until it is not interrupted by a signal.
template <typename Call> auto retry_interrupted(Call call)
{
    for (;;) {
        // Fits calls that report failure as -1 with errno set. Nothing may run between the call
        // and the test that could change errno, and callers read the same errno right afterwards.
        auto const result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace

// O_CLOEXEC is added for every caller, so a program started with exec does not inherit the
// descriptor. The mode counts just when the flags can create a file, and the umask lowers it.
Result<int> open(std::filesystem::path const& path, int flags, mode_t mode)
{
    FENK_INJECT("open", path);
    TRY(refuse_cut_path("open", path));
    int const fd = retry_interrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0)
        return std::unexpected(last_os_error("open", path));
    return fd;
}

// A relative path starts at dir_fd, whatever the working directory is; an absolute one ignores
// dir_fd.
Result<int> openat(int dir_fd, std::filesystem::path const& path, int flags, mode_t mode)
{
    FENK_INJECT("openat", path);
    TRY(refuse_cut_path("openat", path));
    int const fd = retry_interrupted([&] { return ::openat(dir_fd, path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0)
        return std::unexpected(last_os_error("openat", path));
    return fd;
}

// Ignores negative numbers, so an owner can keep -1 for no descriptor and close it without a test.
// An error from close is not reported: call fsync first where the data must be on disk.
void close(int fd)
{
    // Linux frees the descriptor even when close reports EINTR: never retry it.
    if (fd >= 0)
        ::close(fd);
}

// May return fewer bytes than the buffer holds; 0 for a buffer that is not empty means the end of
// the file. Callers that need it full must loop.
Result<std::size_t> read(int fd, std::span<std::byte> buffer, std::filesystem::path const& path)
{
    FENK_INJECT("read", path);
    // The result comes back as ssize_t, so a larger count could not be reported.
    std::size_t const count = std::min<std::size_t>(buffer.size(), SSIZE_MAX);
    ssize_t const done = retry_interrupted([&] { return ::read(fd, buffer.data(), count); });
    if (done < 0)
        return std::unexpected(last_os_error("read", path));
    return static_cast<std::size_t>(done);
}

// Counts the pages of the range that are in the page cache; the result is in pages, not bytes. A
// kernel without this call answers ENOSYS, which callers must expect.
Result<std::uint64_t> cached_pages(int fd, std::uint64_t offset, std::uint64_t length)
{
    // The kernel's structures, which the installed headers may predate.
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    } range { offset, length };
    // One field is used, but the kernel fills all five, 40 bytes, so none may be removed or
    // reordered.
    struct Counts {
        std::uint64_t cached;
        std::uint64_t dirty;
        std::uint64_t writeback;
        std::uint64_t evicted;
        std::uint64_t recently_evicted;
    } counts {};
    constexpr long cachestat_call = 451;
    if (retry_interrupted([&] { return ::syscall(cachestat_call, fd, &range, &counts, 0u); }) != 0)
        return std::unexpected(last_os_error("cachestat", {}));
    return counts.cached;
}

// May write less than asked, for instance on a nearly full disk. The caller must go on from the
// returned count.
Result<std::size_t> write(int fd, std::string_view bytes, std::filesystem::path const& path)
{
    FENK_INJECT("write", path);
    std::size_t const count = std::min<std::size_t>(bytes.size(), SSIZE_MAX);
    ssize_t const done = retry_interrupted([&] { return ::write(fd, bytes.data(), count); });
    if (done < 0)
        return std::unexpected(last_os_error("write", path));
    return static_cast<std::size_t>(done);
}

// Describes the open file itself, so a rename or a replaced path since the open does not change
// the answer.
Result<struct stat> fstat(int fd, std::filesystem::path const& path)
{
    struct stat info { };
    if (retry_interrupted([&] { return ::fstat(fd, &info); }) != 0)
        return std::unexpected(last_os_error("fstat", path));
    return info;
}

// Follows a link at the end of the path; a dangling one gives ENOENT.
Result<struct stat> stat(std::filesystem::path const& path)
{
    TRY(refuse_cut_path("stat", path));
    struct stat info { };
    if (retry_interrupted([&] { return ::stat(path.c_str(), &info); }) != 0)
        return std::unexpected(last_os_error("stat", path));
    return info;
}

// Describes a link itself instead of what it points to, so it also works on a dangling one.
Result<struct stat> lstat(std::filesystem::path const& path)
{
    TRY(refuse_cut_path("lstat", path));
    struct stat info { };
    if (retry_interrupted([&] { return ::lstat(path.c_str(), &info); }) != 0)
        return std::unexpected(last_os_error("lstat", path));
    return info;
}

Result<struct statvfs> statvfs(std::filesystem::path const& path)
{
    TRY(refuse_cut_path("statvfs", path));
    struct statvfs info { };
    if (retry_interrupted([&] { return ::statvfs(path.c_str(), &info); }) != 0)
        return std::unexpected(last_os_error("statvfs", path));
    return info;
}

// Called without the retry, as lseek does not wait and has no EINTR case. The position belongs to
// the open file, so duplicates of the descriptor move with it.
Result<off_t> lseek(int fd, off_t offset, int whence, std::filesystem::path const& path)
{
    off_t const position = ::lseek(fd, offset, whence);
    if (position < 0)
        return std::unexpected(last_os_error("lseek", path));
    return position;
}

// Growing a file adds zeros, and shrinking drops the end. The descriptor's position stays where it
// was, possibly past the new end.
Result<void> ftruncate(int fd, off_t size, std::filesystem::path const& path)
{
    FENK_INJECT("ftruncate", path);
    if (retry_interrupted([&] { return ::ftruncate(fd, size); }) != 0)
        return std::unexpected(last_os_error("ftruncate", path));
    return {};
}

// Just an interruption is retried. After another failure Linux may drop the unwritten data, so a
// second fsync that succeeds proves nothing about the first. A new file's name needs an fsync of
// its folder.
Result<void> fsync(int fd, std::filesystem::path const& path)
{
    FENK_INJECT("fsync", path);
    if (retry_interrupted([&] { return ::fsync(fd); }) != 0)
        return std::unexpected(last_os_error("fsync", path));
    return {};
}

// The umask lowers the mode. An existing path gives EEXIST, which is left to the caller to accept
// or not.
Result<void> mkdir(std::filesystem::path const& path, mode_t mode)
{
    FENK_INJECT("mkdir", path);
    TRY(refuse_cut_path("mkdir", path));
    if (retry_interrupted([&] { return ::mkdir(path.c_str(), mode); }) != 0)
        return std::unexpected(last_os_error("mkdir", path));
    return {};
}

// Replaces an existing target in one step, so others see the old file or the new one. Across file
// systems it fails with EXDEV. Errors name the target, not the source.
Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to)
{
    FENK_INJECT("rename", to);
    TRY(refuse_cut_path("rename", from));
    TRY(refuse_cut_path("rename", to));
    if (retry_interrupted([&] { return ::rename(from.c_str(), to.c_str()); }) != 0)
        return std::unexpected(last_os_error("rename", to));
    return {};
}

// A missing file is an error here; callers such as create_fresh_sibling let ENOENT pass
// themselves.
Result<void> unlink(std::filesystem::path const& path)
{
    FENK_INJECT("unlink", path);
    TRY(refuse_cut_path("unlink", path));
    if (retry_interrupted([&] { return ::unlink(path.c_str()); }) != 0)
        return std::unexpected(last_os_error("unlink", path));
    return {};
}

Result<int> openat2(
    int dir_fd, std::filesystem::path const& path, std::uint64_t flags, std::uint64_t mode, std::uint64_t resolve)
{
    FENK_INJECT("openat2", path);
    TRY(refuse_cut_path("openat2", path));
    // Starts zeroed, because the kernel refuses the call when it finds values it does not know. It
    // also refuses a mode that is not 0 when the flags create nothing.
    open_how how {};
    how.flags = flags | O_CLOEXEC;
    how.mode = mode;
    how.resolve = resolve;
    // EAGAIN: a concurrent rename or mount made the kernel give up a scoped lookup;
    // it asks for a retry. A few are plenty; a steady stream is an attack or a bug.
    for (int attempt = 0;; ++attempt) {
        long const fd
            = retry_interrupted([&] { return ::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how); });
        if (fd >= 0)
            return static_cast<int>(fd);
        // Attempts run from 0 to 16, so the seventeenth EAGAIN in a row is returned as an error.
        // Any other errno ends the loop at once.
        if (errno != EAGAIN || attempt >= 16)
            return std::unexpected(last_os_error("openat2", path));
    }
}

// The mask asks for fields, but a file system may leave some out: test stx_mask in the result
// before using one.
Result<struct statx> statx(int dir_fd, std::filesystem::path const& path, int flags, unsigned mask)
{
    FENK_INJECT("statx", path);
    TRY(refuse_cut_path("statx", path));
    struct statx info { };
    if (retry_interrupted([&] { return ::statx(dir_fd, path.c_str(), flags, mask, &info); }) != 0)
        return std::unexpected(last_os_error("statx", path));
    return info;
}

// Both names are looked up from open folders, so renaming those folders meanwhile does not
// redirect the move.
Result<void> renameat(int from_dir, std::filesystem::path const& from, int to_dir, std::filesystem::path const& to)
{
    FENK_INJECT("renameat", to);
    TRY(refuse_cut_path("renameat", from));
    TRY(refuse_cut_path("renameat", to));
    if (retry_interrupted([&] { return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()); }) != 0)
        return std::unexpected(last_os_error("renameat", to));
    return {};
}

// The flags change what happens to an existing target: RENAME_NOREPLACE fails with EEXIST,
// RENAME_EXCHANGE swaps the two. A file system that lacks a flag answers EINVAL.
Result<void> renameat2(
    int from_dir, std::filesystem::path const& from, int to_dir, std::filesystem::path const& to, unsigned flags)
{
    FENK_INJECT("renameat2", to);
    TRY(refuse_cut_path("renameat2", from));
    TRY(refuse_cut_path("renameat2", to));
    if (retry_interrupted([&] { return ::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), flags); }) != 0)
        return std::unexpected(last_os_error("renameat2", to));
    return {};
}

// Does not replace an existing target but fails with EEXIST, so it can publish a finished file
// under a name just once. Both names must be on one file system.
Result<void> linkat(
    int from_dir, std::filesystem::path const& from, int to_dir, std::filesystem::path const& to, int flags)
{
    FENK_INJECT("linkat", to);
    TRY(refuse_cut_path("linkat", from));
    TRY(refuse_cut_path("linkat", to));
    if (retry_interrupted([&] { return ::linkat(from_dir, from.c_str(), to_dir, to.c_str(), flags); }) != 0)
        return std::unexpected(last_os_error("linkat", to));
    return {};
}

// Removes a file or link; a folder needs AT_REMOVEDIR in the flags and must be empty.
Result<void> unlinkat(int dir_fd, std::filesystem::path const& path, int flags)
{
    FENK_INJECT("unlinkat", path);
    TRY(refuse_cut_path("unlinkat", path));
    if (retry_interrupted([&] { return ::unlinkat(dir_fd, path.c_str(), flags); }) != 0)
        return std::unexpected(last_os_error("unlinkat", path));
    return {};
}

Result<void> mkdirat(int dir_fd, std::filesystem::path const& path, mode_t mode)
{
    FENK_INJECT("mkdirat", path);
    TRY(refuse_cut_path("mkdirat", path));
    if (retry_interrupted([&] { return ::mkdirat(dir_fd, path.c_str(), mode); }) != 0)
        return std::unexpected(last_os_error("mkdirat", path));
    return {};
}

// The null offsets make the kernel use and advance the positions of both descriptors, so a caller
// can repeat the call as it is. It may copy less than asked; 0 means the input has ended.
Result<std::size_t> copy_file_range(int in, int out, std::size_t length, std::filesystem::path const& path)
{
    FENK_INJECT("copy_file_range", path);
    ssize_t const copied = retry_interrupted([&] { return ::copy_file_range(in, nullptr, out, nullptr, length, 0); });
    if (copied < 0)
        return std::unexpected(last_os_error("copy_file_range", path));
    return static_cast<std::size_t>(copied);
}

// Reads at in_offset and leaves the input's position alone, while the output's position still
// advances. The kernel's updated offset is dropped, so the caller adds the count: 1000 bytes
// copied from 4096 make the next start 5096. Shares its fault point with copy_file_range.
Result<std::size_t> copy_file_range_from(
    int in, off_t in_offset, int out, std::size_t length, std::filesystem::path const& path)
{
    FENK_INJECT("copy_file_range", path);
    loff_t offset = in_offset;
    ssize_t const copied = retry_interrupted([&] { return ::copy_file_range(in, &offset, out, nullptr, length, 0); });
    if (copied < 0)
        return std::unexpected(last_os_error("copy_file_range", path));
    return static_cast<std::size_t>(copied);
}

// Starts or awaits the writing of a range, as the flags say, but saves no metadata and does not
// flush the disk's cache, so it cannot stand in for fsync. A length of 0 reaches to the end of the
// file.
Result<void> sync_file_range(int fd, off_t offset, off_t length, unsigned flags, std::filesystem::path const& path)
{
    FENK_INJECT("sync_file_range", path);
    if (retry_interrupted([&] { return ::sync_file_range(fd, offset, length, flags); }) != 0)
        return std::unexpected(last_os_error("sync_file_range", path));
    return {};
}

// The target is stored as text and not looked up, so it may be missing; a relative one counts from
// the link's folder. Both texts are checked, as a NUL would cut either.
Result<void> symlinkat(std::filesystem::path const& target, int dir_fd, std::filesystem::path const& path)
{
    FENK_INJECT("symlinkat", path);
    TRY(refuse_cut_path("symlinkat", target));
    TRY(refuse_cut_path("symlinkat", path));
    if (retry_interrupted([&] { return ::symlinkat(target.c_str(), dir_fd, path.c_str()); }) != 0)
        return std::unexpected(last_os_error("symlinkat", path));
    return {};
}

// Fills the buffer with whole records of varying length and returns bytes, not entries; 0 is the
// end of the folder. A buffer too small for the next record gives EINVAL.
Result<std::size_t> getdents64(int fd, std::span<std::byte> buffer, std::filesystem::path const& path)
{
    FENK_INJECT("getdents64", path);
    ssize_t const read = retry_interrupted([&] { return ::getdents64(fd, buffer.data(), buffer.size()); });
    if (read < 0)
        return std::unexpected(last_os_error("getdents64", path));
    return static_cast<std::size_t>(read);
}

Result<struct statfs> fstatfs(int fd, std::filesystem::path const& path)
{
    FENK_INJECT("fstatfs", path);
    struct statfs info { };
    if (retry_interrupted([&] { return ::fstatfs(fd, &info); }) != 0)
        return std::unexpected(last_os_error("fstatfs", path));
    return info;
}

// Sets the mode exactly as given: unlike at creation, the umask does not lower it.
Result<void> fchmod(int fd, mode_t mode, std::filesystem::path const& path)
{
    FENK_INJECT("fchmod", path);
    if (retry_interrupted([&] { return ::fchmod(fd, mode); }) != 0)
        return std::unexpected(last_os_error("fchmod", path));
    return {};
}

// The first time is the last access, the second the last change of content. UTIME_OMIT in tv_nsec
// leaves one as it is. The reference to an array of two keeps a shorter one from compiling.
Result<void> futimens(int fd, struct timespec const (&times)[2], std::filesystem::path const& path)
{
    FENK_INJECT("futimens", path);
    if (retry_interrupted([&] { return ::futimens(fd, times); }) != 0)
        return std::unexpected(last_os_error("futimens", path));
    return {};
}

// An id of -1 leaves that owner or group unchanged. The kernel may clear the set-user-ID and
// set-group-ID bits here, so a mode that needs them has to be set afterwards.
Result<void> fchown(int fd, uid_t owner, gid_t group, std::filesystem::path const& path)
{
    FENK_INJECT("fchown", path);
    if (retry_interrupted([&] { return ::fchown(fd, owner, group); }) != 0)
        return std::unexpected(last_os_error("fchown", path));
    return {};
}

// Saves the data and the metadata needed to read it back, such as a new size, but may leave out
// the times, which makes it cheaper than fsync.
Result<void> fdatasync(int fd, std::filesystem::path const& path)
{
    FENK_INJECT("fdatasync", path);
    if (retry_interrupted([&] { return ::fdatasync(fd); }) != 0)
        return std::unexpected(last_os_error("fdatasync", path));
    return {};
}

Result<void> posix_fadvise(int fd, off_t offset, off_t length, int advice, std::filesystem::path const& path)
{
    FENK_INJECT("posix_fadvise", path);
    // Returns the error number instead of setting errno.
    int result = 0;
    // retry_interrupted does not fit here, since it looks for -1 and errno; this loop tests the
    // returned number instead.
    do
        result = ::posix_fadvise(fd, offset, length, advice);
    while (result == EINTR);
    if (result != 0)
        return std::unexpected(os_error("posix_fadvise", result, path));
    return {};
}

// Returns the access mode together with the status flags, so mask with O_ACCMODE before comparing
// the mode.
Result<int> fcntl_getfl(int fd, std::filesystem::path const& path)
{
    int const flags = retry_interrupted([&] { return ::fcntl(fd, F_GETFL); });
    if (flags < 0)
        return std::unexpected(last_os_error("fcntl", path));
    return flags;
}

// Replaces the whole set of status flags: read them with fcntl_getfl first and change the wanted
// bit, or the others are lost. The access mode cannot be changed this way.
Result<void> fcntl_setfl(int fd, int flags, std::filesystem::path const& path)
{
    if (retry_interrupted([&] { return ::fcntl(fd, F_SETFL, flags); }) != 0)
        return std::unexpected(last_os_error("fcntl", path));
    return {};
}

namespace {

// Reads a whole attribute value with `get(buffer, size)`, which behaves as getxattr:
// size 0 asks for the length; ERANGE means the value grew in between.
template <typename Get> Result<std::string> read_attribute(char const* call, Get get, std::filesystem::path const& path)
{
    for (;;) {
        ssize_t const length = retry_interrupted([&] { return get(nullptr, 0); });
        if (length < 0)
            return std::unexpected(last_os_error(call, path));
        if (length == 0)
            return std::string(); // nothing to read: spare the second call
        // The value may change between the two calls. If 10 bytes were announced and 20 are there
        // now, the second call fails with ERANGE and the loop asks for the length again.
        std::string value(static_cast<std::size_t>(length), '\0');
        ssize_t const read = retry_interrupted([&] { return get(value.data(), value.size()); });
        if (read >= 0) {
            // The value may also have shrunk: with 10 announced and 6 read, the four spare zeros
            // are cut off.
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        if (errno != ERANGE)
            return std::unexpected(last_os_error(call, path));
    }
}

} // namespace

// A missing attribute is an error, ENODATA, while one that exists without content gives an empty
// string.
Result<std::string> fgetxattr(int fd, std::string const& name, std::filesystem::path const& path)
{
    FENK_INJECT("fgetxattr", path);
    return read_attribute(
        "fgetxattr", [&](char* buffer, std::size_t size) { return ::fgetxattr(fd, name.c_str(), buffer, size); }, path);
}

// Returns the names in one string, each ended by a NUL, so a caller splits at the NULs. An empty
// string means there are none.
Result<std::string> flistxattr(int fd, std::filesystem::path const& path)
{
    FENK_INJECT("flistxattr", path);
    return read_attribute(
        "flistxattr", [&](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); }, path);
}

// Follows a link at the end of the path, so it reads the attribute of the file behind it.
Result<std::string> getxattr(std::filesystem::path const& path, std::string const& name)
{
    FENK_INJECT("getxattr", path);
    TRY(refuse_cut_path("getxattr", path));
    return read_attribute(
        "getxattr",
        [&](char* buffer, std::size_t size) { return ::getxattr(path.c_str(), name.c_str(), buffer, size); }, path);
}

// Flags of 0 create or replace; XATTR_CREATE and XATTR_REPLACE allow just one of the two. The
// value goes with its size, so it may hold NULs.
Result<void> fsetxattr(
    int fd, std::string const& name, std::string_view value, int flags, std::filesystem::path const& path)
{
    FENK_INJECT("fsetxattr", path);
    if (retry_interrupted([&] { return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), flags); }) != 0)
        return std::unexpected(last_os_error("fsetxattr", path));
    return {};
}

Result<int> unix_stream_socket()
{
    FENK_INJECT("socket", {});
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(last_os_error("socket"));
    return fd;
}

Result<void> connect_unix(int fd, std::filesystem::path const& socket_path)
{
    FENK_INJECT("connect", socket_path);
    TRY(refuse_cut_path("connect", socket_path));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto const& name = socket_path.native();
    // The address is zeroed and needs one zero left as an end, so 107 bytes fit and 108 do not. An
    // empty path would leave a first byte of zero, which Linux does not read as a file's path.
    if (name.empty() || name.size() >= sizeof(address.sun_path))
        return std::unexpected(os_error("connect", ENAMETOOLONG, socket_path));
    std::memcpy(address.sun_path, name.data(), name.size());
    // A connect interrupted by a signal goes on in the background; asking again
    // reports EALREADY or EISCONN, so it is not retried blindly.
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
        if (errno != EINTR)
            return std::unexpected(last_os_error("connect", socket_path));
        int pending = 0;
        socklen_t length = sizeof(pending);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
            return std::unexpected(last_os_error("getsockopt", socket_path));
        if (pending != 0)
            return std::unexpected(os_error("connect", pending, socket_path));
    }
    return {};
}

// May send just a part, so the caller goes on from the count. MSG_NOSIGNAL makes a closed peer an
// EPIPE error instead of a signal that ends the process.
Result<std::size_t> send(int fd, std::span<std::byte const> bytes)
{
    FENK_INJECT("send", {});
    ssize_t const done = retry_interrupted([&] { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (done < 0)
        return std::unexpected(last_os_error("send"));
    return static_cast<std::size_t>(done);
}

// For a buffer that is not empty, 0 means the peer has closed its side. A message may arrive in
// pieces, so callers must loop.
Result<std::size_t> recv(int fd, std::span<std::byte> buffer)
{
    FENK_INJECT("recv", {});
    ssize_t const done = retry_interrupted([&] { return ::recv(fd, buffer.data(), buffer.size(), 0); });
    if (done < 0)
        return std::unexpected(last_os_error("recv"));
    return static_cast<std::size_t>(done);
}

// Applies to each later send and recv, which then fail with EAGAIN when time runs out. A timeout
// of 0 means no limit.
Result<void> set_socket_timeouts(int fd, std::chrono::milliseconds timeout)
{
    timeval value {};
    // Split because tv_usec must stay below a million: 1500 ms become 1 s and 500000 microseconds.
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) != 0)
        return std::unexpected(last_os_error("setsockopt"));
    return {};
}

} // namespace fenk::platform::sys
