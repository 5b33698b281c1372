#pragma once

#include <optional>

#include "platform/volumes.h"
#include "shell/volumes/volume_info.h"

namespace fenk::shell {

// The drive with its label and space, or nothing when its space cannot be read (an
// empty card reader, a share that is gone): such a drive is not listed. Waits as long
// as the file system does.
std::optional<VolumeInfo> describe_drive(platform::DriveMount const& drive);

} // namespace fenk::shell
