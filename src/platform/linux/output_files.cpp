/*
 * Opens sources and folders, creates output files, moves bytes into them and gives them their
 * names. Output names are looked up from an open FolderHandle, so a folder renamed meanwhile does
 * not lead the work elsewhere. An unnamed file goes from create_unnamed_file through write_some or
 * copy_range to link_unnamed_file; a named one starts at create_file_at and can be moved into
 * place by rename_at. Reads, writes, copy_range and next_data share the open file's offset, so a
 * read after next_data needs seek_to first. Fallbacks are chosen by the native code of the failed
 * call.
 */
#include "platform/output_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <string_view>

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_identity.h"
#include "platform/linux/syscall.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "support/log.h"

namespace fenk::platform {
namespace {

constexpr std::string_view log_target = "fenk::platform::output_files";
constexpr char const* access_acl_attribute = "system.posix_acl_access";

// A path that leads to the open file itself, whatever has become of its name. It holds only while
// the descriptor stays open.
std::filesystem::path fd_link(int fd) { return fmt::format("/proc/self/fd/{}", fd); }

// The answers of a kernel or file system that does not know a call or flag. A real refusal such as
// EEXIST is not among them and has to reach the caller.
bool lacks_feature(Error const& error)
{
    int const code = error.native_code();
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == ENOTTY;
}

// Component by component, for kernels without openat2: each step opens one name
// below the last without following a link; "..", "." and an absolute path are refused
// as openat2's RESOLVE_BENEATH would refuse a way out.
Result<FolderHandle> open_beneath_by_steps(FolderHandle const& base, std::filesystem::path const& relative)
{
    // Reported as EXDEV from "openat2", so a caller sees the same error whichever route was taken.
    if (relative.is_absolute())
        return std::unexpected(os_error("openat2", EXDEV, relative));
    // The walk starts on a descriptor of its own, because current is replaced at each step while
    // base stays the caller's.
    FolderHandle current(TRY(sys::openat(base.native(), ".", O_RDONLY | O_DIRECTORY)));
    for (auto const& component : relative) {
        // A trailing slash, as in "a/b/", gives an empty last component. An empty relative path
        // gives no component at all, and the result is base opened again.
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return std::unexpected(os_error("openat2", EXDEV, relative));
        // The open finishes before the assignment, so the parent is still held while its child is
        // looked up.
        current = FolderHandle(TRY(sys::openat(current.native(), component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)));
    }
    return current;
}

} // namespace

Result<FolderHandle> open_folder(std::filesystem::path const& path)
{
    return FolderHandle(TRY(sys::open(path, O_RDONLY | O_DIRECTORY)));
}

Result<FolderHandle> open_folder_beneath(FolderHandle const& base, std::filesystem::path const& relative)
{
    // The kernel answers an empty path with ENOENT; "." opens base itself instead.
    std::filesystem::path const target = relative.empty() ? std::filesystem::path(".") : relative;
    auto opened = sys::openat2(base.native(), target, O_RDONLY | O_DIRECTORY, 0,
        RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (opened)
        return FolderHandle(*opened);
    // Only a missing call leads to the walk by steps. Another error, such as EXDEV for a path that
    // leads out, is an answer about the path and is returned as it is.
    if (opened.error().native_code() == ENOSYS)
        return open_beneath_by_steps(base, relative);
    return std::unexpected(opened.error());
}

Result<void> make_folder_at(FolderHandle const& parent, std::filesystem::path const& name, unsigned mode)
{
    // The mask keeps the permission, set-id and sticky bits. The kernel still applies the umask:
    // 0777 under a umask of 022 gives 0755.
    return sys::mkdirat(parent.native(), name, static_cast<mode_t>(mode & 07777u));
}

// A new or renamed name is stored in the folder, so syncing the file alone need not make the name
// last through a crash.
Result<void> sync_folder(FolderHandle const& folder) { return sys::fsync(folder.native(), {}); }

Result<FileHandle> open_source_file(std::filesystem::path const& path, ReadPattern pattern)
{
    return std::move(TRY(open_source(path, pattern)).handle);
}

// The facts are read from the open handle, not from the path, so the file that was checked is the
// one that is read even if the name is replaced meanwhile. O_NOFOLLOW makes the open fail when the
// last name is a link.
Result<OpenedSource> open_source(std::filesystem::path const& path, ReadPattern pattern)
{
    // O_NONBLOCK: a pipe opened for reading would otherwise wait for a writer.
    FileHandle file(TRY(sys::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK)));
    auto facts = TRY(facts_of(file));
    if (facts.kind != EntryKind::RegularFile)
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "not a regular file"));
    // Of the status flags, only O_NONBLOCK was asked for: clearing them all clears it.
    TRY(sys::fcntl_setfl(file.native(), 0, path));
    // A length of 0 means up to the end of the file. The hint affects speed only, so its failure
    // does not fail the open.
    if (pattern == ReadPattern::Sequential)
        (void)sys::posix_fadvise(file.native(), 0, 0, POSIX_FADV_SEQUENTIAL, path);
    return OpenedSource { std::move(file), facts };
}

Result<FileHandle> create_file_at(
    FolderHandle const& folder, std::filesystem::path const& name, FileAccess access, unsigned mode)
{
    // With O_CREAT and O_EXCL below, a name already taken, even by a dangling link, gives EEXIST;
    // an existing file is never opened or cut short.
    int const access_flag = access == FileAccess::ReadWrite ? O_RDWR : O_WRONLY;
    return FileHandle(TRY(
        sys::openat(folder.native(), name, access_flag | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode))));
}

Result<FileHandle> create_unnamed_file(FolderHandle const& folder, unsigned mode)
{
    // O_EXCL is left out on purpose: with O_TMPFILE it would forbid naming the file later through
    // link_unnamed_file. A file that is never linked vanishes with its last descriptor.
    auto opened = sys::openat(folder.native(), ".", O_TMPFILE | O_WRONLY, static_cast<mode_t>(mode));
    if (opened)
        return FileHandle(*opened);
    // A kernel without O_TMPFILE sees a folder opened for writing (EISDIR); a file
    // system without unnamed files answers EOPNOTSUPP. Both mean "not here".
    int const code = opened.error().native_code();
    // The answers become one code, ENOTSUP, so a caller can tell them from a failure such as
    // ENOSPC with a single test.
    if (code == EISDIR || code == EOPNOTSUPP || code == EINVAL)
        return std::unexpected(os_error("openat", ENOTSUP, opened.error().path()));
    return std::unexpected(opened.error());
}

Result<void> link_unnamed_file(FileHandle const& file, FolderHandle const& folder, std::filesystem::path const& name)
{
    // Since Linux 6.10 AT_EMPTY_PATH links a file that this process opened without a
    // privilege, and spares the walk through /proc; before, it needs CAP_DAC_READ_SEARCH
    // (ENOENT without it), and the /proc link serves.
    auto direct = sys::linkat(file.native(), "", folder.native(), name, AT_EMPTY_PATH);
    // Another failure is final: EEXIST means the name is taken, and linkat replaces nothing by
    // either route.
    if (direct || (direct.error().native_code() != ENOENT && direct.error().native_code() != EPERM))
        return direct;
    // AT_SYMLINK_FOLLOW makes the call link the file behind the /proc entry; without it the link
    // in /proc itself would be meant, which cannot be linked into another file system.
    return sys::linkat(AT_FDCWD, fd_link(file.native()), folder.native(), name, AT_SYMLINK_FOLLOW);
}

Result<void> rename_at(
    FolderHandle const& folder, std::filesystem::path const& from, std::filesystem::path const& to, Replace replace)
{
    // A plain rename swaps the target in one step: other processes see the old file or the new
    // one, never a missing name.
    if (replace == Replace::Yes)
        return sys::renameat(folder.native(), from, folder.native(), to);

    auto renamed = sys::renameat2(folder.native(), from, folder.native(), to, RENAME_NOREPLACE);
    // EEXIST also returns here, so a taken name never reaches the fallback.
    if (renamed || !lacks_feature(renamed.error()))
        return renamed;
    // No RENAME_NOREPLACE here (NFS, some FUSE systems): a hard link claims the name
    // only when it is free, then the old name goes. Never a plain rename.
    TRY(sys::linkat(folder.native(), from, folder.native(), to, 0));
    // The file already has its new name at this point, so a failure leaves it under both names;
    // that is logged and the call still succeeds.
    if (auto removed = sys::unlinkat(folder.native(), from, 0); !removed)
        log::warn(log_target,
            fmt::format("Cannot remove {} after linking it to {}: {}", path_text(from), path_text(to),
                removed.error().message()));
    return {};
}

// The target is stored as given and not looked up: it may not exist, and a relative one is later
// read from the folder that holds the link.
Result<void> create_link_at(
    FolderHandle const& folder, std::filesystem::path const& name, std::filesystem::path const& target)
{
    return sys::symlinkat(target, folder.native(), name);
}

// With flags of 0 a folder is refused, and a link is removed itself, not what it points to.
Result<void> remove_file_at(FolderHandle const& folder, std::filesystem::path const& name)
{
    return sys::unlinkat(folder.native(), name, 0);
}

// May deliver fewer bytes than the buffer holds, so a caller has to loop; 0 for a buffer that is
// not empty means the end of the file.
Result<std::size_t> read_some(FileHandle const& file, std::span<std::byte> buffer)
{
    return sys::read(file.native(), buffer, {});
}

bool range_is_cached(FileHandle const& file, std::uint64_t offset, std::uint64_t length)
{
    if (length == 0)
        return true;
    auto const page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    auto const cached = sys::cached_pages(file.native(), offset, length);
    // Counts the pages the range touches, not length / page. With pages of 4096, offset 4000 and
    // length 200 give (4000 + 200 + 4095) / 4096 - 0 = 2, as the range crosses a page border.
    std::uint64_t const pages = (offset + length + page - 1) / page - offset / page;
    // When no count can be had, the range is taken as not cached.
    return cached && *cached >= pages;
}

// May take fewer bytes than given; the caller goes on with the rest.
Result<std::size_t> write_some(FileHandle const& file, std::span<std::byte const> bytes)
{
    return sys::write(file.native(), std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()), {});
}

Result<void> set_length(FileHandle const& file, std::uint64_t length)
{
    // Tested before the cast to the signed off_t, which cannot hold a greater value. Growing a
    // file fills it with zeros, and its offset stays where it was.
    if (length > static_cast<std::uint64_t>(LLONG_MAX))
        return std::unexpected(os_error("ftruncate", EFBIG));
    return sys::ftruncate(file.native(), static_cast<off_t>(length), {});
}

Result<std::size_t> copy_range(FileHandle const& from, FileHandle const& to, std::size_t max_bytes)
{
    return sys::copy_file_range(from.native(), to.native(), max_bytes, {});
}

// The source is read at from_offset and its own offset does not move, so the caller adds the
// returned count for the next call. The target is still written at its own offset.
Result<std::size_t> copy_range_from(
    FileHandle const& from, std::uint64_t from_offset, FileHandle const& to, std::size_t max_bytes)
{
    if (from_offset > static_cast<std::uint64_t>(LLONG_MAX))
        return std::unexpected(os_error("copy_file_range", EINVAL));
    return sys::copy_file_range_from(from.native(), static_cast<off_t>(from_offset), to.native(), max_bytes, {});
}

bool in_kernel_copy_unsupported(Error const& error)
{
    // Different file systems without a shared copy (EXDEV), a file system or kernel
    // without the call (ENOSYS, EOPNOTSUPP, EINVAL), or a descriptor the call does not
    // take (EBADF, e.g. a file opened for appending).
    switch (error.native_code()) {
    case EXDEV:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL:
    case EBADF:
        return true;
    default:
        return false;
    }
}

Result<void> sync_file(FileHandle const& file) { return sys::fsync(file.native(), {}); }

// Only starts the writing of changed pages and does not wait for it. It gives no promise after a
// crash; that takes sync_file.
void start_writeback(FileHandle const& file, std::uint64_t offset, std::uint64_t length)
{
    if (offset > static_cast<std::uint64_t>(LLONG_MAX) || length > static_cast<std::uint64_t>(LLONG_MAX))
        return;
    (void)sys::sync_file_range(
        file.native(), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE, {});
}

Result<void> seek_to(FileHandle const& file, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "file is too large"));
    TRY(sys::lseek(file.native(), static_cast<off_t>(offset), SEEK_SET, {}));
    return {};
}

// Finds the next stretch of data at or after offset, so that holes can be skipped. The second
// value of a DataStretch is its end, not its length. If a file of 1048576 bytes has data only from
// 65536 to 131072, offset 0 gives { 65536, 131072 } and offset 131072 gives nothing.
Result<std::optional<DataStretch>> next_data(FileHandle const& file, std::uint64_t offset, std::uint64_t size)
{
    if (offset >= size)
        return std::optional<DataStretch> {};
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "file is too large"));
    auto const data = sys::lseek(file.native(), static_cast<off_t>(offset), SEEK_DATA, {});
    if (!data) {
        // ENXIO: nothing but a hole from here to the end.
        if (data.error().native_code() == ENXIO)
            return std::optional<DataStretch> {};
        // The file system cannot tell holes, so the whole rest counts as data; a hole reads as
        // zeros, so the content stays right.
        if (data.error().native_code() == EINVAL || data.error().native_code() == EOPNOTSUPP)
            return std::optional(DataStretch { offset, size });
        return std::unexpected(data.error());
    }
    auto const begin = static_cast<std::uint64_t>(*data);
    // The file may have grown since size was taken, with its next data beyond that.
    if (begin >= size)
        return std::optional<DataStretch> {};
    auto const hole = sys::lseek(file.native(), *data, SEEK_HOLE, {});
    if (!hole)
        return std::optional(DataStretch { begin, size });
    // The end of a file counts as a hole, so a file without holes gets an answer too; min cuts it
    // back to size if the file has grown.
    return std::optional(DataStretch { begin, std::min(static_cast<std::uint64_t>(*hole), size) });
}

// Pages not yet written to disk are not dropped, so freshly written data needs sync_file first.
Result<void> drop_cached_pages(FileHandle const& file)
{
    return sys::posix_fadvise(file.native(), 0, 0, POSIX_FADV_DONTNEED, {});
}

void read_ahead(FileHandle const& file, std::uint64_t offset, std::uint64_t length)
{
    if (offset > static_cast<std::uint64_t>(LLONG_MAX) || length > static_cast<std::uint64_t>(LLONG_MAX))
        return;
    (void)sys::posix_fadvise(
        file.native(), static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED, {});
}

Result<ReplacedPermissions> read_replaced_permissions(FolderHandle const& folder, std::filesystem::path const& name)
{
    auto const facts = TRY(facts_at(folder, name, Links::DoNotFollow));
    ReplacedPermissions permissions;
    // Set-id and sticky bits are left behind: 04755 becomes 0755.
    permissions.mode = facts.permissions & 0777u;
    permissions.owner = facts.owner;
    permissions.group = facts.group;
    if (facts.kind != EntryKind::RegularFile)
        return permissions;

    // An O_PATH handle reads no content, so it opens whatever the permissions; its
    // /proc link reaches the file itself for getxattr.
    FileHandle const reference(TRY(sys::openat(folder.native(), name, O_PATH | O_NOFOLLOW)));
    auto acl = sys::getxattr(fd_link(reference.native()), access_acl_attribute);
    if (acl) {
        permissions.access_acl = std::move(*acl);
        return permissions;
    }
    int const code = acl.error().native_code();
    // ENODATA is the ordinary case of a file with no ACL beyond its mode; access_acl then stays
    // empty.
    if (code == ENODATA || code == ENOTSUP || code == ENOENT)
        return permissions;
    return std::unexpected(acl.error());
}

Result<void> set_modified_time(FileHandle const& file, std::uint64_t modified_ns)
{
    // The first entry leaves the access time alone. The second splits the nanoseconds:
    // 1'500'000'000 becomes 1 second and 500'000'000 ns.
    struct timespec const times[2] = {
        { .tv_sec = 0, .tv_nsec = UTIME_OMIT },
        { .tv_sec = static_cast<time_t>(modified_ns / 1'000'000'000u),
            .tv_nsec = static_cast<long>(modified_ns % 1'000'000'000u) },
    };
    return sys::futimens(file.native(), times, {});
}

Result<void> apply_replaced_permissions(FileHandle const& file, ReplacedPermissions const& permissions)
{
    auto const facts = TRY(facts_of(file));
    // Skipped when nothing would change. EPERM is passed over because an ordinary process cannot
    // give its file to another user; the mode and ACL are still applied.
    if (facts.owner != permissions.owner || facts.group != permissions.group) {
        auto const owned = sys::fchown(file.native(), permissions.owner, permissions.group, {});
        if (!owned && owned.error().native_code() != EPERM)
            return owned;
    }
    // The order matters: the owner is settled before rights are granted to it, and the ACL comes
    // last because fchmod on a file with an ACL rewrites the ACL's mask from the group bits.
    TRY(sys::fchmod(file.native(), static_cast<mode_t>(permissions.mode), {}));
    if (permissions.access_acl)
        TRY(sys::fsetxattr(file.native(), access_acl_attribute, *permissions.access_acl, 0, {}));
    return {};
}

} // namespace fenk::platform
