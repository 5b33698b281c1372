#pragma once

// The verified receipt: what a complete receipt journal proves, as the pretty JSON
// file the user exports.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk::records {

inline constexpr std::string_view no_complete_receipt_text = "This transfer has no complete verified receipt.";

// The serialised receipt of `transfer_id` when its journal in `folder` proves the
// whole copy: a started line for that id with at least one planned file, one
// readable file line per planned file (each a safe relative path met once, with a
// SHA-256 of 64 hexadecimal digits), and a finished line saying so, last. Fails with
// "Invalid verified transfer ID." or "This transfer has no complete verified
// receipt.". Reads the journal only.
std::expected<std::string, std::string> build_verified_receipt(
    std::filesystem::path const& folder, std::string_view transfer_id);

} // namespace fenk::records
