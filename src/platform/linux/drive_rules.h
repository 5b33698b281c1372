#pragma once

#include <functional>
#include <string>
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

} // namespace fenk::platform
