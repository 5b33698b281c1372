#pragma once

// The destination path routines: absolute paths, destination folders, the
// folder-into-itself check, the output name rules and the same-file test. The
// routines below the destination root that open folders are DestinationTree's
// (destination_tree.h); the written file's identity is written_file.h's.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "support/result.h"

namespace fenk::copy {

// Which names a destination's file system takes (PLATFORM.md, Files and folders).
enum class NameRules : std::uint8_t {
    Posix, // only "", ".", "..", "/" and NUL are refused
    Windows, // also : \\ ? * | " < >, control characters, a trailing dot or space, device names
};

inline constexpr std::string_view outside_destination_message
    = "Fenk will not write outside the chosen destination folder";
inline constexpr std::string_view link_in_destination_message
    = "Fenk does not write through links or reparse points inside the destination";

inline constexpr std::string_view empty_path_message = "No path was given";
inline constexpr std::string_view nul_in_path_message = "The path holds a NUL character, which no file name can";

// The path unchanged when absolute, else the current folder joined with it; fails
// with the error that kept the current folder from being read.
Result<std::filesystem::path> absolute_path(std::filesystem::path const& path);
// absolute_path of a path the front end gave as text. An empty text (which would
// name the current folder) and a text holding a NUL (which every system call would cut
// there) are refused as invalid input.
Result<std::filesystem::path> absolute_path_of_text(std::string_view text);

// Creates the missing folders of `path` (the destination itself, at planning), one
// level at a time from the outermost; gives the folders created, outermost first,
// canonical. An existing folder gives an empty list. Fails with "{} exists and is not
// a directory" (already exists) or "destination directory has no existing ancestor"
// (not found), or the error of a creation.
Result<std::vector<std::filesystem::path>> create_folders(std::filesystem::path const& path);

// Refuses to copy a folder into itself or into one of its own folders: "Cannot copy
// the folder '{}' into itself or one of its own folders.", or "Cannot resolve source:
// {}" / "Cannot resolve destination: {}" (the cause's kind; the refusal itself is
// invalid input). On Linux components compare as bytes, and
// a destination whose existing part is the source folder itself, however it is
// reached (a bind mount, a case-insensitive volume), is refused too.
Result<void> resolve_transfer_paths(std::filesystem::path const& source, std::filesystem::path const& destination);

// The path resolved through the file system to its final form (realpath): links
// followed, "." and ".." gone. Fails with the system's error.
Result<std::filesystem::path> canonical_path(std::filesystem::path const& path);

// The text two path components are compared by: on Linux the component's bytes
// (names are case-sensitive).
std::string component_key(std::filesystem::path const& component);

// Checks that `output` lies below `root` and that each name below the root is one
// the destination's file system takes; gives the output's path relative to the root
// (empty for the root itself). Errors (invalid input): outside_destination_message,
// or "This drive cannot hold the name \"{}\" (...)" for a name a file system with
// Windows names cannot hold.
Result<std::filesystem::path> check_destination_name(
    std::filesystem::path const& root, std::filesystem::path const& output, NameRules rules);

// The same checks for an output given by its path below the root with "/" between
// its names (the copy plan's form), without taking the root apart again: a name
// that is empty, ".", ".." or holds a NUL byte, or that breaks the Windows rules where
// they apply, is refused with the same errors. An empty path is the root and passes.
Result<void> check_output_names(std::string_view relative, NameRules rules);

// Whether a single name breaks the Windows rules.
bool breaks_windows_name_rules(std::string_view name);

// Whether both paths name one file (links followed); false when either cannot be
// read.
bool is_same_file(std::filesystem::path const& a, std::filesystem::path const& b);

} // namespace fenk::copy
