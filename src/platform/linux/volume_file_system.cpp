/*
 * Finds out which file system an open file or folder lies on and what follows from that.
 * describe_volume asks the kernel about the descriptor, looks its mount up in the mount table and
 * falls back to the magic number when the table has no answer. For a FUSE mount it also probes the
 * source device, since the mount type alone does not tell the format on the disk.
 * classify_file_system then turns the names into flags, without any I/O.
 */
#include "platform/volume_file_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/fs.h"
#include "platform/linux/drive_rules.h"
#include "platform/linux/mountinfo.h"
#include "platform/linux/syscall.h"

namespace fenk::platform {
namespace {

// The remote flag is applied on top of the mount table's answer, not only when the table fails.
struct MagicName {
    std::uint32_t magic;
    std::string_view name;
    bool remote;
};

// The names of the file systems a destination is likely to have, by the magic number
// fstatfs reports; used when the mount table does not name the mount.
constexpr std::array<MagicName, 20> magic_names { {
    { 0xEF53, "ext4", false },
    { 0x58465342, "xfs", false },
    { 0x9123683E, "btrfs", false },
    { 0xF2F52010, "f2fs", false },
    { 0x01021994, "tmpfs", false },
    { 0x858458F6, "ramfs", false },
    { 0x4D44, "vfat", false },
    { 0x2011BAB0, "exfat", false },
    { 0x7366746E, "ntfs3", false },
    { 0x5346544E, "ntfs", false },
    { 0x794C7630, "overlay", false },
    { 0x65735546, "fuse", false },
    { 0x2FC12FC1, "zfs", false },
    { 0x6969, "nfs", true },
    { 0xFF534D42, "cifs", true },
    { 0xFE534D42, "smb3", true },
    { 0x01021997, "9p", true },
    { 0x00C36400, "ceph", true },
    { 0x5346414F, "afs", true },
    { 0x0BD00BD0, "lustre", true },
} };

constexpr std::array<std::string_view, 8> windows_name_types {
    "vfat",
    "msdos",
    "exfat",
    "ntfs",
    "ntfs3",
    "cifs",
    "smb3",
    "smbfs",
};

// Plain "fuse" and "fuseblk" are left out: classify_file_system accepts them only with ntfs
// underneath.
constexpr std::array<std::string_view, 6> stable_local_types { "ext4", "xfs", "btrfs", "f2fs", "ntfs3", "ntfs" };

// An exact match: a type with a suffix, such as "fuse.sshfs", is not probed for an underlying
// device.
bool is_fuse_type(std::string_view type) { return type == "fuse" || type == "fuseblk"; }

template <std::size_t N> bool is_one_of(std::string_view value, std::array<std::string_view, N> const& list)
{
    return std::ranges::find(list, value) != list.end();
}

std::optional<MagicName> by_magic(std::uint32_t magic)
{
    for (auto const& entry : magic_names)
        if (entry.magic == magic)
            return entry;
    return std::nullopt;
}

// udev's record of a block device ("E:ID_FS_TYPE=ntfs").
std::string udev_file_system(std::filesystem::path const& device)
{
    auto const info = sys::stat(device);
    if (!info || !S_ISBLK(info->st_mode))
        return {};
    // udev files its records by device number: block device 8:17 is /run/udev/data/b8:17.
    auto const record = read_file(fmt::format("/run/udev/data/b{}:{}", major(info->st_rdev), minor(info->st_rdev)));
    if (!record)
        return {};
    constexpr std::string_view key = "E:ID_FS_TYPE=";
    std::string_view text = *record;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto const line = text.substr(0, end);
        if (line.starts_with(key))
            return std::string(line.substr(key.size()));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

// The boot sector's signature: "NTFS    " or "EXFAT   " at offset 3, "FAT32   " at 82,
// "FAT1" at 54.
std::string boot_sector_file_system(std::filesystem::path const& source)
{
    // O_NONBLOCK keeps the open from hanging when the source is a FIFO without a writer;
    // O_NOFOLLOW refuses a symbolic link as the last component.
    auto const fd = sys::open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!fd)
        return {};
    FileHandle const file(*fd);
    std::array<std::byte, 512> sector {};
    std::size_t filled = 0;
    // A read may return less than asked, so the loop goes on until the sector is full. A source
    // shorter than 512 bytes gives no answer.
    while (filled < sector.size()) {
        auto const read = sys::read(file.native(), std::span(sector).subspan(filled), source);
        if (!read || *read == 0)
            break;
        filled += *read;
    }
    if (filled < sector.size())
        return {};
    // No bounds check here: offset plus text must stay within the 512 bytes. The furthest test
    // ends at 82 + 8 = 90.
    auto const at = [&](std::size_t offset, std::string_view text) {
        return std::memcmp(sector.data() + offset, text.data(), text.size()) == 0;
    };
    if (at(3, "NTFS    "))
        return "ntfs";
    if (at(3, "EXFAT   "))
        return "exfat";
    if (at(82, "FAT32   ") || at(54, "FAT1"))
        return "vfat";
    return {};
}

// Only an absolute path can be a device; a source like "host:/folder" gives an empty answer.
// udev's record comes first because it needs no read of the device itself, which ordinary users
// are often denied.
std::string fuse_underlying(std::string const& source)
{
    if (source.empty() || source.front() != '/')
        return {};
    if (auto from_udev = udev_file_system(source); !from_udev.empty())
        return from_udev;
    return boot_sector_file_system(source);
}

std::optional<MountInfoEntry> find_mount(std::uint64_t mount_id, dev_t device)
{
    auto const table = read_file("/proc/self/mountinfo");
    if (!table)
        return std::nullopt;
    auto entries = parse_mountinfo(*table);
    // Zero stands for an unknown id. An id that is not in the table also falls through to the
    // search by device.
    if (mount_id != 0) {
        for (auto& entry : entries)
            if (entry.mount_id == mount_id)
                return std::move(entry);
    }
    // Without a mount id: the last mount of the device (it covers earlier ones).
    auto const numbers = fmt::format("{}:{}", major(device), minor(device));
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->device == numbers)
            return std::move(*it);
    return std::nullopt;
}

Result<VolumeFileSystem> describe_volume(int fd)
{
    auto const statistics = TRY(sys::fstatfs(fd, {}));
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a later rename or
    // mount over its path does not change the answer.
    auto const info = TRY(sys::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID));
    // The kernel sets the mask bit only when it filled in the id; older kernels leave it out.
    std::uint64_t const mount_id = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
    auto const magic = by_magic(static_cast<std::uint32_t>(statistics.f_type));

    VolumeFileSystem volume;
    if (auto const mount = find_mount(mount_id, makedev(info.stx_dev_major, info.stx_dev_minor))) {
        std::string const underlying = is_fuse_type(mount->fs_type) ? fuse_underlying(mount->source) : std::string();
        volume = classify_file_system(mount->fs_type, underlying);
    } else if (magic) {
        volume = classify_file_system(magic->name, {});
    } else {
        // An unlisted file system is named by its number in hex, so the result still has a name.
        volume = classify_file_system(fmt::format("0x{:x}", static_cast<std::uint32_t>(statistics.f_type)), {});
    }
    // The kernel's own word on a network file system counts whatever the table says.
    if (magic && magic->remote) {
        volume.remote = true;
        volume.stable_local = false;
    }
    // classify_file_system sees only names, so the id is added here.
    volume.mount_id = mount_id;
    return volume;
}

} // namespace

// The name stays the mount's own type even when the underlying one decides the flags. If the type
// is not remote, "fuseblk" over "ntfs" gets both windows_names and stable_local, while "fuseblk"
// over "exfat" gets windows_names alone.
VolumeFileSystem classify_file_system(std::string_view mount_type, std::string_view underlying)
{
    VolumeFileSystem volume;
    volume.name = std::string(mount_type);
    volume.remote = is_remote_file_system(mount_type);
    bool const fuse = is_fuse_type(mount_type);
    volume.windows_names = is_one_of(mount_type, windows_name_types)
        || (fuse && (underlying == "ntfs" || underlying == "exfat" || underlying == "vfat"));
    volume.stable_local
        = !volume.remote && (is_one_of(mount_type, stable_local_types) || (fuse && underlying == "ntfs"));
    return volume;
}

Result<VolumeFileSystem> volume_file_system(FileHandle const& file) { return describe_volume(file.native()); }

Result<VolumeFileSystem> volume_file_system(FolderHandle const& folder) { return describe_volume(folder.native()); }

} // namespace fenk::platform
