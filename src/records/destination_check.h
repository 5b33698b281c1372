#pragma once

// The one check that a folder text names a usable destination, shared by the
// history's open-folder commands and the retry planner.

#include <expected>
#include <string>
#include <string_view>

#include "records/action_error.h"

namespace fenk::records {

inline constexpr std::string_view no_usable_destination_text
    = "This copy has no usable destination folder recorded. Choose another destination.";

// Trims `folder` (Unicode white space) and requires an absolute path that reaches a
// folder, links followed. Gives the trimmed text, or an error of kind
// missing_destination.
std::expected<std::string, ActionError> check_destination_folder(std::string_view folder);

// Whether `text` is an absolute path in this system's form (on Linux: it begins with
// "/") that can name a file (it holds no NUL). Nothing is resolved against the
// working folder.
bool is_absolute_path_text(std::string_view text);

} // namespace fenk::records
