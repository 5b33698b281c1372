#pragma once

// The transfer events' payloads, each a JSON object whose keys are inserted in
// ascending byte order, so that its text lists them that way (the front end and the
// diagnostics log both rely on it).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "copy/plan_item.h"
#include "support/json.h"

namespace fenk::copy {

// Where the events of one job go, in order.
using EventSink = std::function<void(std::string_view event, Json payload)>;

enum class OutcomeStatus : std::uint8_t { Copied, Skipped };
enum class WriteKind : std::uint8_t { Cached, Flushed };
enum class GpsOutcome : std::uint8_t { Removed, NoGpsFound, Unsupported };

// How one finished file ended.
struct FileOutcome {
    std::uint64_t file_index { 0 };
    std::string name; // relative_output_path as text
    OutcomeStatus status { OutcomeStatus::Copied };
    std::optional<GpsOutcome> gps_outcome;
    std::optional<WriteKind> write;
};

std::string_view gps_outcome_word(GpsOutcome outcome);

// The end events: transfer-error, transfer-cancelled, transfer-complete.
bool is_end_event(std::string_view event);

// The form in which a path is shown to the user: its text, U+FFFD for each
// ill-formed sequence (Linux paths carry no Windows prefixes to strip).
std::string display_path(std::filesystem::path const& path);

Json file_outcome_json(FileOutcome const& outcome);

struct StartedFigures {
    std::string_view transfer_id;
    std::uint64_t total_bytes { 0 };
    // Left-out system files; none when a left-out folder could not be counted.
    std::optional<std::uint64_t> skipped_system_files;
    bool verified { false };
};
Json started_payload(StartedFigures const& figures, std::span<PlanItem const> plan);

Json outcomes_payload(std::string_view transfer_id, std::vector<FileOutcome> const& outcomes);

struct ConflictFigures {
    std::string_view transfer_id;
    std::string_view token;
    std::string_view file_name;
    std::uint64_t file_index { 0 };
    std::uint64_t source_size { 0 };
    double source_modified_epoch { 0 };
    std::uint64_t target_size { 0 };
    double target_modified_epoch { 0 };
};
Json conflict_payload(ConflictFigures const& figures);

Json error_payload(std::string_view file, std::string_view error, std::uint64_t file_index,
    std::optional<std::string_view> kind = std::nullopt);

Json failed_entry_payload(
    std::string_view transfer_id, std::string_view source, std::string_view relative_output_path, Json error);

Json cancelled_payload(std::uint64_t files_completed, std::uint64_t total_files, std::uint64_t bytes_copied,
    std::optional<std::string> const& partial_file_cleaned);

Json complete_payload(std::uint64_t total_files, std::uint64_t total_bytes, double elapsed_secs, double avg_speed_mbps);

// Seconds since 1970 with the fraction in the 100-nanosecond units a file time
// keeps; 0 for earlier times.
double epoch_seconds(std::uint64_t modified_ns);

} // namespace fenk::copy
