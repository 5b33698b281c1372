#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace fenk::platform {

// Creates `path` and every missing parent; an existing folder is success. A folder
// made here for `path` itself gets `mode` (before the process's mask); missing
// parents get 0777.
Result<void> create_directories(std::filesystem::path const& path, unsigned mode = 0777);

// Folders that hold files naming the user's files are closed to other users.
inline constexpr unsigned private_folder_mode = 0700;

// Creates `path` as a folder only its owner can enter (mode 0700), or accepts an
// existing one that is a real folder (not a link), owned by this user and closed to
// everybody else. Used for the shared temporary fallback, where another user could
// have prepared the name in advance.
Result<void> ensure_private_directory(std::filesystem::path const& path);

// The whole content of a file.
Result<std::string> read_file(std::filesystem::path const& path);

// Replaces `path` with `bytes` so that a reader sees the old content or the new one,
// never a mix: a sibling temporary file is written, flushed and renamed over the
// target, and the folder is flushed. A failure leaves the old file whole and no
// temporary file behind.
Result<void> replace_file_atomically(
    std::filesystem::path const& path, std::string_view bytes, unsigned create_mode = 0666);

// Removes a file; a missing file is an error of kind NotFound.
Result<void> remove_file(std::filesystem::path const& path);

} // namespace fenk::platform
