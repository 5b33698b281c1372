#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::platform {

// One line of /proc/self/mountinfo, its fields unescaped.
struct MountInfoEntry {
    std::uint64_t mount_id { 0 }; // the first field; statx's stx_mnt_id names the same mount
    std::string device; // "major:minor" of the file system (st_dev)
    std::string root; // the folder of the file system that is mounted ("/" for all of it)
    std::string mount_point;
    std::string fs_type; // with a FUSE subtype as the kernel shows it: "fuse.sshfs"
    std::string source; // "/dev/sda1", "server:/export", "tmpfs", ...
    std::string super_options; // the file system's own options: "rw,subvol=/@"
};

// The entries of a mountinfo text, in the order of its lines. A line without the
// fields that every mount has is skipped.
std::vector<MountInfoEntry> parse_mountinfo(std::string_view text);

// A field with the kernel's octal escapes (\040 for a space, \011, \012, \134)
// turned back into their bytes. A backslash not followed by three octal digits stays.
std::string unescape_mount_field(std::string_view field);

} // namespace fenk::platform
