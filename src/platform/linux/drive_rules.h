#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/mountinfo.h"
#include "platform/volumes.h"

namespace fenk::platform {

// Whether the block device that `device` names (a path under /dev) is removable media.
using RemovableDeviceCheck = std::function<bool(std::string const& device)>;

// The mounts of a mount table that the user sees as drives, with their kind: "/"
// first, then in byte order of the mount points. The rules are written down in
// docs/platform-linux.md under "Drives". Pure apart from `is_removable_device`, which
// is only asked about sources under /dev.
std::vector<DriveMount> select_drives(
    std::vector<MountInfoEntry> const& mounts, RemovableDeviceCheck const& is_removable_device);

// Whether a mount type (as mountinfo names it, "nfs4", "fuse.sshfs") is served by
// another machine. The copy engine's volume query shares the list with the drives.
bool is_remote_file_system(std::string_view fs_type);

} // namespace fenk::platform
