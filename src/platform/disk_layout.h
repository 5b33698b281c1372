#pragma once

// What the copy engine asks about the disks under its files: which volume a path
// lies on, whether that volume sits on one spinning disk, how much memory is free for
// a bulk buffer, and writes that bypass the page cache.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

#include "platform/handles.h"
#include "support/result.h"

namespace fenk::platform {

// The volume a path lies on: the mount that holds it and the file system's device.
struct VolumeRef {
    std::uint64_t mount_id { 0 }; // 0 when the kernel does not tell
    std::uint32_t device_major { 0 };
    std::uint32_t device_minor { 0 };

    bool operator==(VolumeRef const&) const = default;
};

// Why a volume has no single disk to ask about.
enum class DiskRefusal : std::uint8_t {
    NotLocal, // no block device under it (tmpfs, a network share, btrfs's anonymous devices)
    NotQueryable, // the device's records cannot be read
    SpansDisks, // several disks under one volume (LVM, RAID)
    CannotReport, // the devices under the volume cannot be listed
};

// Whether a disk makes seeks expensive.
enum class SeekPenalty : std::uint8_t { None = 0, Spinning = 1, Unknown = 2 };

struct VolumeDisk {
    std::uint32_t disk { 0 }; // the whole disk's device number
    SeekPenalty seek_penalty { SeekPenalty::Unknown };
};

using DiskProbeResult = std::variant<VolumeDisk, DiskRefusal>;

// The volume of `path`; a path that does not exist yet is taken by its nearest
// existing folder. Fails when none can be read.
Result<VolumeRef> volume_of_path(std::filesystem::path const& path);

// The single disk under a volume and whether it spins (on Linux the whole disk behind
// partitions, device mapper and md, and its queue/rotational flag).
DiskProbeResult probe_volume_disk(VolumeRef const& volume);

// The memory the system can give without swapping (MemAvailable), or nothing when
// it cannot be read.
std::optional<std::uint64_t> available_memory();

// A second handle on `file` whose writes bypass the page cache (O_DIRECT). Fails
// with the operating-system error.
Result<FileHandle> reopen_unbuffered(FileHandle const& file);

// The alignment, in bytes, that unbuffered writes through `file` need for their
// offsets, lengths and buffers. Fails when the file system does not report one.
Result<std::uint32_t> unbuffered_alignment(FileHandle const& file);

} // namespace fenk::platform
