/*
 * Words the outcome of an antivirus check as one status and a short text, and writes both with the
 * counts as JSON. summarize_check must run after the walk has filled the counts and lists, because
 * it derives everything from them. It first gathers what was left out into a note, then picks the
 * first case that fits, with threats ahead of all else. An unanswered check skips that step and
 * brings its own reason.
 */
#include "security/check_summary.h"

#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/json_value.h"
#include "support/text.h"

namespace fenk::security {
namespace {

// Where a path's last name begins: after the system's separators. On Windows a name
// cannot hold a backslash, so both marks separate; elsewhere a backslash is part of a
// name, and cutting there would name another file.
constexpr std::string_view name_separators = std::filesystem::path::preferred_separator == '\\' ? "/\\" : "/";

// Just 1 takes the singular: 1 gives "1 file", and 0 would give "0 files".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many)
{
    return fmt::format("{} {}", format_count(count), count == 1 ? one : many);
}

std::string_view conclusion_word(CheckConclusion conclusion)
{
    switch (conclusion) {
    case CheckConclusion::Clear:
        return "clear";
    case CheckConclusion::ThreatFound:
        return "threatFound";
    case CheckConclusion::Partial:
        return "partial";
    case CheckConclusion::NothingChecked:
        return "nothingChecked";
    case CheckConclusion::Unanswered:
        return "unanswered";
    }
    return "unanswered";
}

// " Not checked: {parts}." or nothing.
std::string not_checked_note(AntivirusCheckResult const& result, std::string_view provider_lower)
{
    // Two files too large and one unreadable item give " Not checked: 2 files over 64 MB; 1 item
    // Fenk couldn't read." The leading space lets the note follow a finished sentence directly. An
    // empty return means nothing was left out, and summarize_check relies on that to tell Clear
    // from Partial. Empty files are not part of the note.
    std::vector<std::string> parts;
    // The 64 here and the 2 further down are written out by hand and must change together with
    // largest_checked_file and most_bytes_per_check.
    if (result.too_large > 0)
        parts.push_back(fmt::format("{} over {} MB", counted(result.too_large, "file", "files"), 64));
    if (result.unreadable > 0)
        parts.push_back(fmt::format("{} Fenk couldn't read", counted(result.unreadable, "item", "items")));
    if (result.scan_failed > 0)
        parts.push_back(
            fmt::format("{} {} couldn't check", counted(result.scan_failed, "file", "files"), provider_lower));
    if (result.stopped_early)
        parts.push_back(fmt::format("the rest after {} files or {} GB", format_count(most_files_per_check), 2));
    if (parts.empty())
        return {};
    return fmt::format(" Not checked: {}.", fmt::join(parts, "; "));
}

} // namespace

std::string format_count(std::uint64_t count) { return with_thousands(count); }

std::string summarize_file_names(std::vector<std::string> const& paths)
{
    std::vector<std::string_view> names;
    // Stops at three names to keep the sentence short; the rest is given as a number, so five
    // paths end in "and 2 more". The views point into the caller's strings, so no name is copied
    // before the join.
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) {
        std::string_view const path = paths[i];
        auto const cut = path.find_last_of(name_separators);
        // A path without a separator is already a bare name and is used whole.
        names.push_back(cut == std::string_view::npos ? path : path.substr(cut + 1));
    }
    auto joined = fmt::format("{}", fmt::join(names, ", "));
    if (paths.size() > 3)
        return fmt::format("{} and {} more", joined, paths.size() - 3);
    return joined;
}

std::string empty_files_phrase(std::uint64_t count) { return counted(count, "empty file has", "empty files have"); }

void summarize_check(AntivirusCheckResult& result)
{
    // Two forms of the same name, since the fallback opens a sentence in one place and stands
    // inside one in the other. A known provider is spelled alike in both.
    std::string const capitalised = result.provider.value_or("Your antivirus");
    std::string const lower = result.provider.value_or("your antivirus");
    auto const note = not_checked_note(result, lower);

    // The order of the cases is the rule: a threat outweighs a policy block, and both outweigh
    // files left out. If both lists have entries, the sentence names the detected files alone,
    // while the blocked ones still reach the JSON.
    if (!result.detected.empty()) {
        result.reason
            = fmt::format("{} reported a threat in {}.{}", capitalised, summarize_file_names(result.detected), note);
        result.status = CheckConclusion::ThreatFound;
    } else if (!result.blocked_by_admin.empty()) {
        result.reason = fmt::format(
            "An administrator's policy blocks {}.{}", summarize_file_names(result.blocked_by_admin), note);
        // A policy block shares the status of a threat, so only the reason and the separate list
        // tell them apart.
        result.status = CheckConclusion::ThreatFound;
    } else if (result.checked > 0 && !note.empty()) {
        // Clear is given only when the note is empty. Ten files without a threat and one
        // unreadable item therefore make Partial, not Clear.
        result.reason = fmt::format("{} reported no threat in {}.{}", capitalised,
            counted(result.checked, "checked file", "checked files"), note);
        result.status = CheckConclusion::Partial;
    } else if (result.checked > 0) {
        result.reason
            = fmt::format("{} reported no threat in {}.", capitalised, counted(result.checked, "file", "files"));
        result.status = CheckConclusion::Clear;
    } else if (!note.empty()) {
        result.reason = fmt::format("No file was checked.{}", note);
        result.status = CheckConclusion::NothingChecked;
    } else if (result.empty > 0) {
        result.reason = fmt::format("There is nothing to check: {} no content.", empty_files_phrase(result.empty));
        result.status = CheckConclusion::NothingChecked;
    } else {
        result.reason = "There are no files in this selection to check.";
        result.status = CheckConclusion::NothingChecked;
    }
    // Added after the status is settled, so empty files never change the conclusion. Three clean
    // files and one empty one stay Clear, with "1 empty file had no content to check." at the end.
    // With nothing checked, the cases above have already chosen the whole text.
    if (result.checked > 0 && result.empty > 0)
        result.reason = fmt::format(
            "{} {} no content to check.", result.reason, counted(result.empty, "empty file had", "empty files had"));
}

// Must not be passed to summarize_check afterwards: with all counts at zero it would replace this
// reason and set NothingChecked.
AntivirusCheckResult unanswered_check(std::optional<std::string> provider, std::string reason)
{
    AntivirusCheckResult result;
    result.status = CheckConclusion::Unanswered;
    result.provider = std::move(provider);
    result.reason = std::move(reason);
    return result;
}

Json check_result_json(AntivirusCheckResult const& result)
{
    Json json = Json::object();
    json["status"] = conclusion_word(result.status);
    // Null tells a reader that no active product is known, which an empty string would not make
    // plain.
    json["provider"] = result.provider ? Json(*result.provider) : Json(nullptr);
    json["checked"] = result.checked;
    json["detected"] = result.detected;
    json["blockedByAdmin"] = result.blocked_by_admin;
    json["tooLarge"] = result.too_large;
    json["unreadable"] = result.unreadable;
    json["scanFailed"] = result.scan_failed;
    json["empty"] = result.empty;
    json["stoppedEarly"] = result.stopped_early;
    json["reason"] = result.reason;
    return json;
}

} // namespace fenk::security
