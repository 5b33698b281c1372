#pragma once

// The rules every receipt shares: what a verified copy's transfer id looks like,
// where its journal lives, and which relative paths a receipt can carry.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fenk::records {

inline constexpr std::string_view journal_folder_name = "verified-delivery";
inline constexpr std::string_view invalid_transfer_id_text = "Invalid verified transfer ID.";
// A journal past this size does not read: about a million files' lines.
inline constexpr std::uint64_t journal_read_limit = 1024ull * 1024 * 1024;

// Exactly 70 ASCII digits, the first of them "1".
bool is_verified_transfer_id(std::string_view text);

// "{transfer id}.jsonl" in `folder`, or "Invalid verified transfer ID.". Touches no
// file.
std::expected<std::filesystem::path, std::string> receipt_journal_path(
    std::filesystem::path const& folder, std::string_view transfer_id);

// A relative path a receipt may name: split at every "/", each part is non-empty and
// neither "." nor "..", and the text holds no ":" and no "\".
bool is_safe_relative_path(std::string_view text);

// Why a file with this relative output path could never be proven by a receipt, or
// nothing when it can be. On Linux a name may hold what the receipt's path rule
// refuses (a backslash, a colon), what its reader takes for an escape (a quotation
// mark, a control character), or bytes that are not UTF-8, which a receipt could
// only name by another spelling. A backslash is part of a name there, never a folder
// separator.
std::optional<std::string> receipt_name_refusal(std::filesystem::path const& relative_output_path);

} // namespace fenk::records
