#pragma once

// The file layer of the copy engine and of every writer that must never leave a
// partial file under a final name. Outputs are made relative to an open folder, so
// that a folder swapped for a link after it was checked cannot redirect a write.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/file_identity.h"
#include "platform/handles.h"
#include "support/result.h"

namespace fenk::platform {

// Whether a rename or a commit may replace an entry that stands at its target.
enum class Replace : std::uint8_t { No, Yes };

// How a source file is going to be read.
enum class ReadPattern : std::uint8_t { Sequential, AsNeeded };

// ---- Folders ----

// Opens a folder the user named, following links in its path: the destination
// itself, or the folder of a file a user picked.
Result<FolderHandle> open_folder(std::filesystem::path const& path);

// Opens the folder `relative` below `base` without following any link and without
// ever leaving `base` (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS). A link
// on the way fails with ELOOP (Windows code 1921), a way out of `base` ("..", an
// absolute path) with EXDEV (code 17), a missing folder with ENOENT (code 2), a file
// on the way with ENOTDIR (code 3).
Result<FolderHandle> open_folder_beneath(FolderHandle const& base, std::filesystem::path const& relative);

// Creates the folder `name` in `parent` (permissions `mode` less the process's mask).
// An existing entry fails with EEXIST (Windows code 183).
Result<void> make_folder_at(FolderHandle const& parent, std::filesystem::path const& name, unsigned mode = 0777);

// Flushes a folder's entries (after a rename or link into it) to the device.
Result<void> sync_folder(FolderHandle const& folder);

// ---- Files ----

enum class FileAccess : std::uint8_t { Write, ReadWrite };

// Opens a source file for reading: a link is not followed (ELOOP), and anything but
// a regular file fails with the invalid-data error "not a regular file". The open
// never blocks on a pipe. With ReadPattern::Sequential the system is told the file is read
// once from start to end.
Result<FileHandle> open_source_file(std::filesystem::path const& path, ReadPattern pattern);

// An open source with the facts read when it was opened.
struct OpenedSource {
    FileHandle handle;
    FileFacts facts;
};
// open_source_file that also gives the file's facts, read through the new handle.
Result<OpenedSource> open_source(std::filesystem::path const& path, ReadPattern pattern);

// Creates the file `name` in `folder`; an existing entry of that name, a dangling
// link included, fails with EEXIST (Windows code 80). `mode` is reduced by the
// process's mask.
Result<FileHandle> create_file_at(
    FolderHandle const& folder, std::filesystem::path const& name, FileAccess access, unsigned mode);

// Creates a file without a name in `folder` (O_TMPFILE): it vanishes when its handle
// closes, unless `link_unnamed_file` gave it a name first. A file system without
// unnamed files fails with ENOTSUP (Windows code 50).
Result<FileHandle> create_unnamed_file(FolderHandle const& folder, unsigned mode);

// Gives an unnamed file the name `name` in `folder`; never replaces: an existing
// entry fails with EEXIST (code 183).
Result<void> link_unnamed_file(FileHandle const& file, FolderHandle const& folder, std::filesystem::path const& name);

// Renames `from` to `to`, both in `folder`. Without Replace::Yes an existing `to` (a
// dangling link included) is never replaced: renameat2 with RENAME_NOREPLACE, or,
// where the file system lacks it, a hard link and the removal of `from`; EEXIST
// (code 183) when `to` exists. With Replace::Yes an existing `to` is replaced in one
// step.
Result<void> rename_at(
    FolderHandle const& folder, std::filesystem::path const& from, std::filesystem::path const& to, Replace replace);

// Makes the symbolic link `name` in `folder`, pointing to `target` as given. An
// existing entry of that name fails with EEXIST (Windows code 80).
Result<void> create_link_at(
    FolderHandle const& folder, std::filesystem::path const& name, std::filesystem::path const& target);

// Removes the entry `name` (not a folder) from `folder`.
Result<void> remove_file_at(FolderHandle const& folder, std::filesystem::path const& name);

// One read or write system call; 0 read bytes mean the end of the file.
Result<std::size_t> read_some(FileHandle const& file, std::span<std::byte> buffer);
// Whether the page cache holds every byte of the range, so that reading it needs no
// device read; false too when the system cannot tell.
bool range_is_cached(FileHandle const& file, std::uint64_t offset, std::uint64_t length);
Result<std::size_t> write_some(FileHandle const& file, std::span<std::byte const> bytes);
Result<void> set_length(FileHandle const& file, std::uint64_t length);
// Moves up to `max_bytes` from `from` to `to` without passing them through the
// process (copy_file_range), at and advancing both positions; 0 at the end of
// `from`. Between some file systems the system cannot do it: see
// in_kernel_copy_unsupported.
Result<std::size_t> copy_range(FileHandle const& from, FileHandle const& to, std::size_t max_bytes);
// The same from `from_offset` of `from`, whose own position does not move.
Result<std::size_t> copy_range_from(
    FileHandle const& from, std::uint64_t from_offset, FileHandle const& to, std::size_t max_bytes);
// Whether a failed copy_range means "not between these files" (the bytes must go
// through memory) rather than a failure of the copy.
bool in_kernel_copy_unsupported(Error const& error);
// Flushes the file's data and metadata to the device.
Result<void> sync_file(FileHandle const& file);
// Starts writing a range of the file to the device without waiting for it, so that a
// later sync_file has less left to wait for. A hint: a system that cannot does
// nothing.
void start_writeback(FileHandle const& file, std::uint64_t offset, std::uint64_t length);
// Moves the file's position to `offset` bytes from its start.
Result<void> seek_to(FileHandle const& file, std::uint64_t offset);
// A stretch of a file that holds data, from `begin` up to the hole at `end`.
struct DataStretch {
    std::uint64_t begin { 0 };
    std::uint64_t end { 0 };
};
// The first stretch of data at or after `offset` of a file of `size` bytes, its end at
// most `size`; nothing when only a hole follows. A file system that keeps no holes
// answers the rest of the file. Moves the file's position.
Result<std::optional<DataStretch>> next_data(FileHandle const& file, std::uint64_t offset, std::uint64_t size);
// Drops the file's pages from the system's cache (posix_fadvise DONTNEED), so that
// the next reads come from the device. Only pages already written out go: flush the
// file first.
Result<void> drop_cached_pages(FileHandle const& file);
// Starts reading a range of the file into the system's cache without waiting for it
// (posix_fadvise WILLNEED). A hint: a system that cannot does nothing.
void read_ahead(FileHandle const& file, std::uint64_t offset, std::uint64_t length);

// Sets a file's last-write time (nanoseconds since 1970-01-01 UTC); its access time
// stays.
Result<void> set_modified_time(FileHandle const& file, std::uint64_t modified_ns);

// ---- Permissions ----

// What a replacing output takes over from the file it replaces: the permission bits
// (without set-user-id, set-group-id and sticky), the owner and group, and the POSIX
// access ACL when the file has one.
struct ReplacedPermissions {
    unsigned mode { 0 };
    std::uint32_t owner { 0 };
    std::uint32_t group { 0 };
    std::optional<std::string> access_acl;
};

// Reads them from the regular file `name` in `folder` (not following a link).
Result<ReplacedPermissions> read_replaced_permissions(FolderHandle const& folder, std::filesystem::path const& name);

// Gives `file` those permissions. Taking over the owner is tried and a refusal
// (another user's file, and we are not allowed to give it away) is ignored.
Result<void> apply_replaced_permissions(FileHandle const& file, ReplacedPermissions const& permissions);

} // namespace fenk::platform
