/*
 * Turns a mounted drive into the volume entry shown to callers, mapping the platform's drive kind
 * to the shell's own.
 */
#include "shell/volumes/describe_drive.h"

namespace fenk::shell {
namespace {

VolumeKind volume_kind(platform::DriveKind kind)
{
    switch (kind) {
    case platform::DriveKind::Removable:
        return VolumeKind::Removable;
    case platform::DriveKind::Fixed:
        return VolumeKind::Fixed;
    case platform::DriveKind::Network:
        return VolumeKind::Network;
    }
    // Reached only by a value outside the three cases, which then counts as a fixed drive.
    return VolumeKind::Fixed;
}

} // namespace

std::optional<VolumeInfo> describe_drive(platform::DriveMount const& drive)
{
    // Asked first, so no label is read for a drive that gets dropped.
    auto const space = platform::volume_space(drive);
    if (!space)
        return std::nullopt;
    return VolumeInfo {
        .root = drive.root,
        .label = platform::volume_label(drive),
        .kind = volume_kind(drive.kind),
        .total_bytes = space->total_bytes,
        .free_bytes = space->free_bytes,
    };
}

} // namespace fenk::shell
