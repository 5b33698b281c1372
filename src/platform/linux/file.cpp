/*
 * Wraps one file descriptor in a move-only owner that reads, writes, resizes and flushes through
 * the sys wrappers. File::open turns the options into flags and, when only regular files are
 * wanted, checks the kind before handing the file out. Reads, writes and seeks share the
 * descriptor's position, so each continues where the last one stopped.
 */
#include "platform/file.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/syscall.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace fenk::platform {
namespace {

int open_flags(OpenOptions const& options)
{
    int flags = 0;
    switch (options.access) {
    case Access::Read:
        flags = O_RDONLY;
        break;
    case Access::Write:
        flags = O_WRONLY;
        break;
    case Access::ReadWrite:
        flags = O_RDWR;
        break;
    }
    switch (options.creation) {
    case Creation::OpenExisting:
        break;
    case Creation::OpenOrCreate:
        flags |= O_CREAT;
        break;
    case Creation::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    }
    if (options.append)
        flags |= O_APPEND;
    if (options.links == Links::DoNotFollow)
        flags |= O_NOFOLLOW;
    // Opening a FIFO for reading would otherwise wait for a writer, before File::open could look
    // at the file's kind.
    if (options.kinds == FileKinds::RegularOnly)
        flags |= O_NONBLOCK;
    return flags;
}

} // namespace

Result<File> File::open(std::filesystem::path const& path, OpenOptions const& options)
{
    int const fd = TRY(sys::open(path, open_flags(options), options.create_mode));
    // From here the File owns fd, so each early return below closes it.
    File file(fd, path);
    if (options.kinds == FileKinds::RegularOnly) {
        auto const info = TRY(sys::fstat(fd, path));
        // A folder fails as reading one would, in the system's words.
        if (S_ISDIR(info.st_mode))
            return std::unexpected(os_error("read", EISDIR, path));
        if (!S_ISREG(info.st_mode))
            return std::unexpected(
                Error::custom(ErrorKind::InvalidData, fmt::format("{} is not a regular file", path_text(path))));
        // Reads and writes of a regular file never block anyway; the flag goes so that
        // the descriptor behaves as any other.
        TRY(sys::fcntl_setfl(fd, TRY(sys::fcntl_getfl(fd, path)) & ~O_NONBLOCK, path));
    }
    return file;
}

File::File(int fd, std::filesystem::path path)
    : m_fd(fd)
    , m_path(std::move(path))
{ }

// The source is left with -1, so that two objects never own the same descriptor.
File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{ }

File& File::operator=(File&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        sys::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

File::~File() { sys::close(m_fd); }

Result<std::size_t> File::read(std::span<std::byte> buffer) { return sys::read(m_fd, buffer, m_path); }

Result<std::string> File::read_to_end()
{
    // Reads from the current position until a read gives 0 bytes. The size is not asked for, so
    // files that report 0, such as those under /proc, still come out whole.
    std::string content;
    std::byte chunk[65536];
    for (;;) {
        std::size_t const count = TRY(read(chunk));
        if (count == 0)
            return content;
        content.append(reinterpret_cast<char const*>(chunk), count);
    }
}

Result<void> File::write_all(std::string_view bytes)
{
    // A write may take only a part: of 10 bytes with 4 written, the last 6 go into the next round.
    // After an error the earlier parts stay in the file.
    while (!bytes.empty()) {
        std::size_t const written = TRY(sys::write(m_fd, bytes, m_path));
        // No progress and no error would repeat this loop forever.
        if (written == 0)
            return std::unexpected(Error::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
        bytes.remove_prefix(written);
    }
    return {};
}

Result<std::uint64_t> File::size() const
{
    auto const info = TRY(sys::fstat(m_fd, m_path));
    return static_cast<std::uint64_t>(info.st_size);
}

Result<void> File::seek(std::uint64_t offset)
{
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return std::unexpected(os_error("lseek", EINVAL, m_path));
    TRY(sys::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET, m_path));
    return {};
}

Result<void> File::set_size(std::uint64_t size)
{
    if (size > static_cast<std::uint64_t>(LLONG_MAX))
        return std::unexpected(os_error("ftruncate", EFBIG, m_path));
    return sys::ftruncate(m_fd, static_cast<off_t>(size), m_path);
}

Result<void> File::sync() { return sys::fsync(m_fd, m_path); }

} // namespace fenk::platform
