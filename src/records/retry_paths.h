#pragma once

// The path rules of Retry failed: which relative output paths a retry accepts, how a
// source is checked, and how folders and names are taken from path texts. Paths are
// texts in this system's form: on Linux "/" is the only separator and a backslash is
// part of a name.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/action_error.h"
#include "records/failed_ledger.h"

namespace fenk::records {

// The parts of a relative output path ("a/b.txt"): each non-empty, neither "." nor
// "..", with no ":" and no "\"; else "This receipt has an unsafe file path and cannot
// be retried.".
std::expected<std::vector<std::string>, ActionError> split_relative_output_path(std::string_view relative);

// The text after the last separator, trailing separators left out; the whole text
// without one, and a text of separators only as it stands.
std::string path_file_name(std::string_view path);

// `folder` without trailing separators, then a separator and each part in turn.
std::string join_path_parts(std::string_view folder, std::vector<std::string> const& parts);

// `path` without its last component, trailing separators left out first: "" for a
// path whose only separator is its first character ("/photos"), none when it has no
// separator at all.
std::optional<std::string> parent_path_text(std::string_view path);

// The source still names a regular file (links followed), or why it cannot be
// retried.
std::expected<void, ActionError> check_retry_source(std::string const& source);

// The source's identity now, or "{} can't be read, so it was not retried.".
std::expected<SourceIdentity, ActionError> capture_retry_source(std::string const& source);

} // namespace fenk::records
