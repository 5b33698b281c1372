#pragma once

// The export of a verified receipt to a file the user chooses.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "ipc/app.h"

namespace fenk::records {

inline constexpr std::string_view receipt_exists_text = "That file already exists. Choose a new name for the receipt.";

// The path a file URL names: scheme "file", host empty or "localhost", the path
// percent-decoded. Fails with "URL is not a valid path".
std::expected<std::filesystem::path, std::string> path_from_file_url(std::string_view address);

// The command's work, on the blocking pool: builds the receipt of `transfer_id` from
// its journal in `folder`, asks where to save it (a dialog owned by `window`), and
// writes it through a stage committed without replacing. True when written, false
// when the user cancelled; an existing file or link at the chosen name is never
// replaced ("That file already exists. Choose a new name for the receipt.").
std::expected<bool, std::string> export_receipt_to_file(
    App const& app, std::string const& window, std::filesystem::path const& folder, std::string const& transfer_id);

} // namespace fenk::records
