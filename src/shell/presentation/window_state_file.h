#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/presentation_state.h"
#include "support/result.h"

namespace fenk::shell {

inline constexpr std::string_view window_state_file_name = "window-state.json";
// A window-state.json past this size does not read; the file is a few lines.
inline constexpr std::uint64_t window_state_read_limit = 64 * 1024;

struct WindowStateParts {
    std::optional<SavedCompactPos> compact;
    std::optional<SavedFull> full;
};

// The parts a window-state.json text holds. A text that is not a JSON object gives
// neither; each part that does not convert is absent on its own.
WindowStateParts parse_window_state(std::string_view text);

// The file's text: `full` before `compact`, absent parts left out, two-space indent,
// no line break at the end ("{}" when both are absent).
std::string window_state_text(WindowStateParts const& parts);

// Reads the file as a stored file (no link, no FIFO, at most window_state_read_limit
// bytes); an unreadable file gives neither part.
WindowStateParts read_window_state_file(std::filesystem::path const& path);

// Writes the file through its ".tmp" sibling. Fails with the write's or the rename's
// error; the previous file then stays as it was.
Result<void> write_window_state_file(std::filesystem::path const& path, WindowStateParts const& parts);

} // namespace fenk::shell
