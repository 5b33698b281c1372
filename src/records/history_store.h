#pragma once

// history.jsonl: one compact HistoryEntry per line, oldest first, only ever appended
// to, removed whole by clear_transfer_history.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ipc/app.h"
#include "records/history_entry.h"
#include "support/result.h"

namespace fenk::records {

inline constexpr std::string_view history_file_name = "history.jsonl";

// The history is read on the UI thread, at most this much of it: of a file grown
// past this size only the newest lines are read, the oldest left out.
inline constexpr std::uint64_t history_read_limit = 256ull * 1024 * 1024;

// Every readable entry of the history's newest `history_read_limit` bytes, in file
// order. A history that cannot be located or read (a link, a FIFO) reads as empty; a
// line that is not one entry (an empty line, bytes that are not UTF-8, a byte order
// mark, a repeated key, a count of another form) is left out.
std::vector<HistoryEntry> read_transfer_history(App const& app);

// The same for the text of a history file.
std::vector<HistoryEntry> parse_transfer_history(std::string_view text);

// The newest entry whose key is the number in `id_text` (decimal, an optional "+",
// Unicode white space around it): its receipt's `id` when that is a non-negative
// integer, else its own `id`. Null when none matches or the text is no number.
HistoryEntry const* find_history_entry(std::vector<HistoryEntry> const& entries, std::string_view id_text);

// Appends `line` and its line feed to the file at `path` in one write, creating the
// file readable by its owner only; a link or anything but a regular file under that
// name is refused. A file whose last byte is not a line feed (an append that failed half-way)
// gets one first, so that two entries never share a line.
Result<void> append_history_line(std::filesystem::path const& path, std::string_view line);

} // namespace fenk::records
