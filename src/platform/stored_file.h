#pragma once

// The files the program keeps for itself (settings.json, window-state.json,
// history.jsonl, the receipt journals and every later one) are read and written only
// through these calls. A stored file is never reached through a link, a FIFO or a
// device never holds the caller up, and only a regular file is used: the data folder
// is the user's to edit, and a planted name must not redirect or stall the program.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "support/result.h"

namespace fenk::platform {

// Files that name the user's files are readable by their owner only.
inline constexpr unsigned private_file_mode = 0600;

// Reads a stored file whole. Fails with NotFound when it is missing, with the
// system's error when it cannot be opened (a link in its place among them), and with
// InvalidData when it is not a regular file or holds more than `max_bytes` bytes.
Result<std::string> read_stored_file(std::filesystem::path const& path, std::uint64_t max_bytes);

// The newest part of a stored file: its last bytes and where they begin in it.
struct StoredFileTail {
    std::string bytes;
    std::uint64_t offset { 0 };
};

// Reads the last `max_bytes` bytes of a stored file, all of it when it holds no more,
// for a file that only grows at its end. Refuses like read_stored_file, except for
// the size.
Result<StoredFileTail> read_stored_file_tail(std::filesystem::path const& path, std::uint64_t max_bytes);

// Opens a stored file for appending, creating it with `create_mode` when missing.
Result<File> open_stored_file_for_append(std::filesystem::path const& path, unsigned create_mode);

// Creates `sibling`, the temporary file a stored file is written through, as a new
// file for writing. Whatever stood under that name (a stale sibling, a link, a hard
// link to another file) is removed first and the name is created exclusively, so
// the bytes written never reach any other file.
Result<File> create_fresh_sibling(std::filesystem::path const& sibling, unsigned create_mode = 0666);

} // namespace fenk::platform
