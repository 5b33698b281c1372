#pragma once

// The destination of one copy job as an open folder: every output folder is resolved
// from the destination's own handle without following a link and without leaving it
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), and files are created, linked
// and renamed relative to the folder handle that was resolved. A folder swapped for a
// link after a check can therefore never redirect a write. The resolved folders are
// kept in a small per-job cache, which also saves the path walks. A tree belongs to
// its job's thread; the folders it hands out may be kept by outputs on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "copy/destination_paths.h"
#include "copy/output_folder.h"
#include "platform/file_identity.h"
#include "platform/volume_file_system.h"
#include "support/result.h"

namespace fenk::copy {

class DestinationTree {
public:
    // Folders kept open at most; older ones are resolved again when needed.
    static constexpr std::size_t default_cache_capacity = 64;

    // Opens the canonical destination folder (links in its own path are the user's
    // choice and followed) and reads its volume's file system.
    static Result<DestinationTree> open(
        std::filesystem::path const& canonical_root, std::size_t cache_capacity = default_cache_capacity);

    std::filesystem::path const& root() const { return m_root->path; }
    OutputFolderRef const& root_folder() const { return m_root; }
    platform::VolumeFileSystem const& root_volume() const { return m_root_volume; }
    // Windows rules when the destination's file system uses Windows names.
    NameRules name_rules() const { return m_root_volume.windows_names ? NameRules::Windows : NameRules::Posix; }

    // check_destination_name with this destination's root and name rules.
    Result<std::filesystem::path> relative_output(std::filesystem::path const& output) const;
    // check_output_names for a path below the root with this destination's name rules.
    Result<void> check_relative_output(std::string_view relative) const
    {
        return check_output_names(relative, name_rules());
    }

    // The folder `relative` (a path below the root; empty for the root), resolved
    // without following a link. Errors: link_in_destination_message for a link on the
    // way, outside_destination_message for a way out, the system's error otherwise
    // (a missing folder: not found).
    Result<OutputFolderRef> folder(std::filesystem::path const& relative);

    // The permissions of a folder made for `relative`, by how many levels it lies
    // above the deepest one (0 for that one itself).
    using FolderMode = std::function<unsigned(std::size_t levels_up)>;

    // Creates the missing folders of `relative`, each in its resolved parent, one
    // level at a time, with `mode`'s permissions (0777 without) less the process's
    // mask; gives the full paths of those it created, outermost first. A file in the
    // way fails with "{} exists and is not a directory".
    Result<std::vector<std::filesystem::path>> create_folders(
        std::filesystem::path const& relative, FolderMode const& mode = {});

    // check_no_links_in_destination for a path below the root: every
    // existing component, the last one included, must not be a link; nothing below a
    // missing component is examined.
    Result<void> check_no_links(std::filesystem::path const& relative);

    // What stands at `relative` (the last component not followed: a dangling link is
    // an entry), or nothing when no entry of that name exists, its folder included.
    Result<std::optional<platform::FileFacts>> existing_entry(std::filesystem::path const& relative);

    // The file system of the volume a resolved folder lies on (cached per mount).
    Result<platform::VolumeFileSystem> volume_of(OutputFolder const& folder);

    std::size_t cached_folders() const { return m_cache.size(); }

    // The copy resolves the same few folders over and over (a file's folder and the
    // folder above it): the last resolutions answer again without taking the path
    // apart. A folder stays valid once resolved, so this only saves work.
    static constexpr std::size_t recent_capacity = 4;

private:
    using CacheEntry = std::pair<std::string, OutputFolderRef>;

    DestinationTree(OutputFolderRef root, platform::VolumeFileSystem volume, std::size_t capacity);

    Result<OutputFolderRef> resolve(std::filesystem::path const& relative, bool create,
        std::vector<std::filesystem::path>* created, FolderMode const* mode = nullptr);
    Result<OutputFolderRef> resolve_walk(std::filesystem::path const& relative, bool create,
        std::vector<std::filesystem::path>* created, FolderMode const* mode);
    OutputFolderRef cached(std::string const& key);
    void remember(std::string key, OutputFolderRef folder);

    OutputFolderRef m_root;
    platform::VolumeFileSystem m_root_volume;
    std::size_t m_capacity;
    std::list<CacheEntry> m_cache; // most recently used first
    std::unordered_map<std::string, std::list<CacheEntry>::iterator> m_index;
    std::unordered_map<std::uint64_t, platform::VolumeFileSystem> m_volumes; // by mount id
    std::array<CacheEntry, recent_capacity> m_recent;
    std::size_t m_recent_next { 0 };
};

} // namespace fenk::copy
