#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/handles.h"
#include "support/result.h"

namespace fenk::platform {

// The file system of the volume an open file or folder lies on.
struct VolumeFileSystem {
    // The mount's type as the system names it ("ext4", "tmpfs", "vfat", "fuseblk",
    // "fuse.sshfs"); from the file system's magic number when the mount table does
    // not name it.
    std::string name;
    // Served by another machine (nfs, cifs, smb3, 9p, ceph, sshfs, ...).
    bool remote { false };
    // Names follow the Windows rules there (vfat, exfat, ntfs, ntfs3, cifs, smb3,
    // NTFS, exFAT and FAT through FUSE): no colon, no trailing dot or space, no
    // device names.
    bool windows_names { false };
    // A local file system with durable renames and stable file ids: what Verified
    // Delivery calls "a local NTFS destination" on Linux (ext4, xfs, btrfs, f2fs,
    // ntfs3, ntfs, NTFS through FUSE).
    bool stable_local { false };
    // The mount the handle lies on (statx's mount id); 0 when the kernel does not tell.
    std::uint64_t mount_id { 0 };
};

Result<VolumeFileSystem> volume_file_system(FileHandle const& file);
Result<VolumeFileSystem> volume_file_system(FolderHandle const& folder);

// The rules above for a mount type, with `underlying` the file system found inside a
// FUSE mount's source ("ntfs", "exfat", "vfat"; empty when unknown). Pure; exposed
// for tests.
VolumeFileSystem classify_file_system(std::string_view mount_type, std::string_view underlying);

} // namespace fenk::platform
