#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/handles.h"
#include "support/result.h"

namespace fenk::platform {

// Which file a name or handle reaches: the volume serial number and a 128-bit file
// id. On Linux the volume is the low 32 bits of st_dev and the id holds the inode
// number (low half) and the birth time in nanoseconds since 1970 (high half; 0 where
// the file system keeps no birth time). ext4 gives a deleted file's inode number to
// the next new file at once; the birth time tells the two apart.
struct FileIdentity {
    std::uint32_t volume { 0 };
    std::uint64_t id_high { 0 };
    std::uint64_t id_low { 0 };

    bool operator==(FileIdentity const&) const = default;

    // The 128-bit id in lower-case hexadecimal without leading zeros ("0" for zero).
    std::string file_id_hex() const;
};

enum class EntryKind : std::uint8_t { RegularFile, Directory, SymbolicLink, Other };

// What the file system tells about one entry, read without opening it (statx).
struct FileFacts {
    EntryKind kind { EntryKind::Other };
    FileIdentity identity;
    std::uint64_t size { 0 };
    std::uint64_t modified_ns { 0 }; // since 1970-01-01 UTC; 0 for earlier times
    std::uint32_t permissions { 0 }; // the mode's permission bits, 07777
    std::uint32_t owner { 0 };
    std::uint32_t group { 0 };
    std::uint64_t mount_id { 0 }; // 0 when the kernel does not tell
    // The bytes of storage the file holds; 0 when the kernel does not tell.
    std::uint64_t allocated { 0 };
};

// The facts of an open file or folder.
Result<FileFacts> facts_of(FileHandle const& file);
Result<FileFacts> facts_of(FolderHandle const& folder);
// The facts of `name` (a path relative to `folder`), the last component's link
// followed or not.
Result<FileFacts> facts_at(FolderHandle const& folder, std::filesystem::path const& name, Links links);
// The facts of a path.
Result<FileFacts> facts_of_path(std::filesystem::path const& path, Links links);

} // namespace fenk::platform
