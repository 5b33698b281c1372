#include "platform/linux/drive_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace fenk::platform {
namespace {

// File systems served by another machine.
constexpr std::array<std::string_view, 14> remote_types {
    "nfs",
    "nfs4",
    "cifs",
    "smb3",
    "9p",
    "ceph",
    "afs",
    "lustre",
    "virtiofs",
    "fuse.sshfs",
    "fuse.rclone",
    "davfs",
    "fuse.glusterfs",
    "glusterfs",
};

// Where desktops and users mount media that come and go.
constexpr std::array<std::string_view, 3> removable_folders { "/media", "/run/media", "/mnt" };

// The system's own mounts, never a place to copy to: the boot and EFI partitions,
// snap packages, and the kernel's folders.
constexpr std::array<std::string_view, 6> system_folders { "/boot", "/efi", "/snap", "/proc", "/sys", "/dev" };

bool is_under(std::string_view path, std::string_view folder)
{
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

bool is_under_any(std::string_view path, auto const& folders)
{
    return std::ranges::any_of(folders, [&](std::string_view folder) { return is_under(path, folder); });
}

bool is_remote(std::string_view fs_type) { return std::ranges::find(remote_types, fs_type) != remote_types.end(); }

bool is_fuse(std::string_view fs_type)
{
    return fs_type == "fuse" || fs_type == "fuseblk" || fs_type.starts_with("fuse.");
}

bool is_block_device_source(std::string_view source) { return source.starts_with("/dev/"); }

// The value of `name=` in a comma-separated option list.
std::string_view option_value(std::string_view options, std::string_view name)
{
    while (!options.empty()) {
        auto const comma = options.find(',');
        auto const option = options.substr(0, comma);
        if (option.size() > name.size() && option.starts_with(name) && option[name.size()] == '=')
            return option.substr(name.size() + 1);
        if (comma == std::string_view::npos)
            break;
        options.remove_prefix(comma + 1);
    }
    return {};
}

// A root other than "/" means only a folder of the file system is mounted here: a
// bind mount of something that is reachable (and listed) elsewhere already. btrfs
// shows its mounted subvolume the same way ("/@" for the system of many
// distributions); that is the whole volume as the user knows it.
bool mounts_whole_file_system(MountInfoEntry const& mount)
{
    if (mount.root == "/")
        return true;
    return mount.fs_type == "btrfs" && option_value(mount.super_options, "subvol") == mount.root;
}

bool counts_as_drive(MountInfoEntry const& mount)
{
    if (!mounts_whole_file_system(mount) || is_under_any(mount.mount_point, system_folders))
        return false;
    if (is_remote(mount.fs_type))
        return true;
    bool const in_media_folder = is_under_any(mount.mount_point, removable_folders);
    // A container's root file system; overlays elsewhere are container layers.
    if (mount.fs_type == "overlay")
        return mount.mount_point == "/";
    // A memory file system is a drive only where the user put it to see it.
    if (mount.fs_type == "tmpfs")
        return in_media_folder;
    if (is_fuse(mount.fs_type))
        return is_block_device_source(mount.source) || in_media_folder;
    // Optical discs and their images: Windows leaves CD-ROM drives out as well.
    if (mount.fs_type == "iso9660")
        return false;
    // ZFS names its pool and dataset as the source instead of a device.
    if (mount.fs_type == "zfs")
        return true;
    // What is left with a device behind it is a disk; the rest (proc, sysfs, cgroup,
    // devpts, mqueue, devtmpfs, debugfs, autofs and the like) are the kernel's.
    return is_block_device_source(mount.source);
}

DriveKind kind_of(MountInfoEntry const& mount, RemovableDeviceCheck const& is_removable_device)
{
    if (is_remote(mount.fs_type))
        return DriveKind::Network;
    if (is_under_any(mount.mount_point, removable_folders))
        return DriveKind::Removable;
    if (is_block_device_source(mount.source) && is_removable_device(mount.source))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

} // namespace

std::vector<DriveMount> select_drives(
    std::vector<MountInfoEntry> const& mounts, RemovableDeviceCheck const& is_removable_device)
{
    // A later mount on the same point covers the earlier one: only the last is seen.
    std::unordered_map<std::string_view, std::size_t> last_at;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        last_at[mounts[i].mount_point] = i;

    std::vector<DriveMount> drives;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        auto const& mount = mounts[i];
        if (last_at[mount.mount_point] != i || !counts_as_drive(mount))
            continue;
        drives.push_back(DriveMount {
            .root = mount.mount_point,
            .kind = kind_of(mount, is_removable_device),
            .device = mount.source,
            .mount_id = mount.mount_id,
        });
    }
    // Byte order puts "/" first, as it is a prefix of every other mount point.
    std::ranges::sort(drives, {}, &DriveMount::root);
    return drives;
}

bool is_remote_file_system(std::string_view fs_type) { return is_remote(fs_type); }

} // namespace fenk::platform
