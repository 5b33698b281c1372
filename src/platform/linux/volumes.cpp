#include "platform/volumes.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs.h"
#include "platform/linux/block_devices.h"
#include "platform/linux/drive_rules.h"
#include "platform/linux/mountinfo.h"
#include "platform/linux/syscall.h"
#include "platform/os_error.h"

namespace fenk::platform {
namespace {

std::uint64_t saturating_product(std::uint64_t count, std::uint64_t unit)
{
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(count, unit, &product))
        return std::numeric_limits<std::uint64_t>::max();
    return product;
}

} // namespace

Result<std::vector<DriveMount>> list_drive_mounts()
{
    // The kernel writes this table from its own records; reading it never calls into
    // a mounted file system, so a share that does not answer cannot block it.
    auto const table = TRY(read_file("/proc/self/mountinfo"));
    return select_drives(
        parse_mountinfo(table), [](std::string const& device) { return is_removable_block_device(device); });
}

Result<VolumeSpace> volume_space(DriveMount const& drive)
{
    // The path answers for whatever lies there now, which is another file system once
    // the drive went or a mount over a folder above it covered it.
    if (drive.mount_id != 0) {
        auto const reached = TRY(sys::statx(AT_FDCWD, drive.root, 0, STATX_MNT_ID));
        if ((reached.stx_mask & STATX_MNT_ID) != 0 && reached.stx_mnt_id != drive.mount_id)
            return std::unexpected(os_error("statx", ENOENT, drive.root));
    }
    auto const info = TRY(sys::statvfs(drive.root));
    // f_bavail, not f_bfree: the blocks reserved for root are not the user's to fill.
    return VolumeSpace {
        .total_bytes = saturating_product(info.f_blocks, info.f_frsize),
        .free_bytes = saturating_product(info.f_bavail, info.f_frsize),
    };
}

std::string volume_label(DriveMount const& drive)
{
    // Only a device node has a label under /dev/disk; a share's source names a server
    // and a memory file system's source is a free-form word.
    if (drive.kind == DriveKind::Network || !drive.device.starts_with("/dev/"))
        return {};
    return label_of_block_device(drive.device);
}

} // namespace fenk::platform
