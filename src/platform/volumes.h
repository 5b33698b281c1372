#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/result.h"

namespace fenk::platform {

// How the user meets a drive: media that come and go, a disk of the machine, or a
// share on another machine.
enum class DriveKind : std::uint8_t { Removable, Fixed, Network };

// A mounted volume that the user sees as a drive.
struct DriveMount {
    std::string root; // where its files are reached (a mount point, a drive's root)
    DriveKind kind { DriveKind::Fixed };
    std::string device; // what is mounted there, for the label; may be empty
    std::uint64_t mount_id { 0 }; // the system's number for the mount; 0 when it has none
};

struct VolumeSpace {
    std::uint64_t total_bytes { 0 };
    std::uint64_t free_bytes { 0 }; // what the current user may still fill (quota-aware)
};

// The drives, "/" first and then in byte order of their roots. Reads the system's
// table of mounts only, so it is quick and never waits on a network share that does
// not answer. Fails when that table cannot be read.
Result<std::vector<DriveMount>> list_drive_mounts();

// The size and free space of the drive. Fails when its root no longer leads to the
// drive listed (unmounted since, or covered by a later mount on a folder above it).
// Asks the file system itself, so on a network share that does not answer it can
// block for a long time: call it where a hung call costs only a thread.
Result<VolumeSpace> volume_space(DriveMount const& drive);

// The volume's label, or empty when it has none or it cannot be read.
std::string volume_label(DriveMount const& drive);

} // namespace fenk::platform
