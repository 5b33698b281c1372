#pragma once

// The answer of an antivirus check and the one sentence that sums it up.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json.h"

namespace fenk::security {

enum class CheckConclusion : std::uint8_t { Clear, ThreatFound, Partial, NothingChecked, Unanswered };

// What one check found. Counts are those of the walk; `reason` and `status` are
// set by summarize_check.
struct AntivirusCheckResult {
    CheckConclusion status { CheckConclusion::NothingChecked };
    std::optional<std::string> provider; // the products with real-time protection on
    std::uint32_t checked { 0 };
    std::vector<std::string> detected;
    std::vector<std::string> blocked_by_admin;
    std::uint32_t too_large { 0 };
    std::uint32_t unreadable { 0 };
    std::uint32_t scan_failed { 0 };
    std::uint32_t empty { 0 };
    bool stopped_early { false };
    std::string reason;
};

// Limits of one check, as its sentences name them.
inline constexpr std::uint64_t largest_checked_file = 64ull << 20;
inline constexpr std::uint64_t most_bytes_per_check = 2ull << 30;
inline constexpr std::uint64_t most_files_per_check = 1000;

// "1,234".
std::string format_count(std::uint64_t count);
// The first three names (the part after the last separator: "/", and on Windows
// also "\"), joined with ", ", and "{} and {} more" when there are more.
std::string summarize_file_names(std::vector<std::string> const& paths);
// "1 empty file has" / "2 empty files have".
std::string empty_files_phrase(std::uint64_t count);

// Sets `reason` and `status` from the counts and lists.
void summarize_check(AntivirusCheckResult& result);

// The result with no file checked because the antivirus did not answer.
AntivirusCheckResult unanswered_check(std::optional<std::string> provider, std::string reason);

// The answer's JSON object, keys in their fixed order.
Json check_result_json(AntivirusCheckResult const& result);

} // namespace fenk::security
