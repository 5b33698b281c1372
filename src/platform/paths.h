#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace fenk::platform {

// The folder under which each user's application data lives: $XDG_DATA_HOME, else
// ~/.local/share. Fails with "unknown path" when neither variable gives a folder.
Result<std::filesystem::path> user_data_folder();

// A per-user folder for files that have no better home, named after `identifier`: in
// $XDG_RUNTIME_DIR when it is the user's own, else {temp}/{identifier}-{uid}. Not created here;
// create it with ensure_private_directory.
std::filesystem::path private_temporary_folder(std::string_view identifier);

// A path as display text: its bytes as UTF-8, each ill-formed sequence as U+FFFD.
std::string path_text(std::filesystem::path const& path);

// A path as text that path_from_text turns back into the very same path: on Linux
// its own bytes, which need not be UTF-8. For the program's own use, never for
// display; a JSON writer shows it as path_text would.
std::string path_exact_text(std::filesystem::path const& path);

// A path from text received as UTF-8 (JSON arguments, command lines).
std::filesystem::path path_from_text(std::string_view text);

} // namespace fenk::platform
