/*
 * Turns the figures of a copy job into the JSON objects its events carry, and its enums and paths
 * into the words and text shown in them. The functions keep no state: each one builds a new object
 * from its arguments and returns it, so they may be called in any order. Keys are written in
 * ascending byte order by the order of the statements, so a new key has to go in at its sorted
 * place.
 */
#include "copy/transfer_events.h"

#include "platform/paths.h"
#include "support/json_value.h"
#include "support/text.h"

namespace fenk::copy {

std::string output_text(PlanItem const& item) { return utf8_lossy(item.relative_output_path); }

// Unsupported leaves the switch for the last return, which also gives every path a value. With no
// default label, a compiler that checks enum switches can point out a newly added enumerator.
std::string_view gps_outcome_word(GpsOutcome outcome)
{
    switch (outcome) {
    case GpsOutcome::Removed:
        return "removed";
    case GpsOutcome::NoGpsFound:
        return "no_gps_found";
    case GpsOutcome::Unsupported:
        break;
    }
    return "unsupported";
}

bool is_end_event(std::string_view event)
{
    // The match is exact and case-sensitive, so an event with any other spelling is not an end
    // event.
    return event == "transfer-error" || event == "transfer-cancelled" || event == "transfer-complete";
}

std::string display_path(std::filesystem::path const& path) { return platform::path_text(path); }

Json file_outcome_json(FileOutcome const& outcome)
{
    // In its keys' order, in place.
    Json json = Json::object();
    // Reaches the object's underlying container, so that each pair is appended directly. Nothing
    // here sorts the keys or checks for duplicates, so the order of these lines is the order of
    // the output.
    auto& fields = json.get_ref<Json::object_t&>();
    fields.reserve(5);
    fields.emplace_back("fileIndex", outcome.file_index);
    // An empty optional leaves its key out altogether rather than writing null. The same holds for
    // "write" below, so an object has three to five keys.
    if (outcome.gps_outcome)
        fields.emplace_back("gpsOutcome", std::string(gps_outcome_word(*outcome.gps_outcome)));
    fields.emplace_back("name", outcome.name);
    fields.emplace_back("status", outcome.status == OutcomeStatus::Copied ? "copied" : "skipped");
    if (outcome.write)
        fields.emplace_back("write", *outcome.write == WriteKind::Cached ? "cached" : "flushed");
    return json;
}

// A file's "index" is its position in `plan`, and "totalFiles" is the length of the same span, so
// the indexes run from 0 to totalFiles - 1.
Json started_payload(StartedFigures const& figures, std::span<PlanItem const> plan)
{
    Json files = Json::array();
    files.get_ref<Json::array_t&>().reserve(plan.size());
    for (std::size_t index = 0; index < plan.size(); ++index) {
        // Built in its keys' order, in place: one list of 20,000 files is built while
        // the copy waits for it.
        Json file = Json::object();
        auto& fields = file.get_ref<Json::object_t&>();
        fields.reserve(3);
        fields.emplace_back("index", static_cast<std::uint64_t>(index));
        fields.emplace_back("name", output_text(plan[index]));
        fields.emplace_back("size", plan[index].size);
        files.push_back(std::move(file));
    }
    Json json = Json::object();
    json["completionMode"] = figures.verified ? "verified" : "no_flush";
    json["files"] = std::move(files);
    // Null stands for an unknown count and is kept apart from 0, which says that no file was left
    // out.
    json["skippedSystemFiles"] = figures.skipped_system_files ? Json(*figures.skipped_system_files) : Json(nullptr);
    json["totalBytes"] = figures.total_bytes;
    json["totalFiles"] = static_cast<std::uint64_t>(plan.size());
    json["transferId"] = std::string(figures.transfer_id);
    return json;
}

Json outcomes_payload(std::string_view transfer_id, std::vector<FileOutcome> const& outcomes)
{
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(outcomes.size());
    for (auto const& outcome : outcomes)
        list.push_back(file_outcome_json(outcome));
    Json json = Json::object();
    json["outcomes"] = std::move(list);
    json["transferId"] = std::string(transfer_id);
    return json;
}

Json conflict_payload(ConflictFigures const& figures)
{
    Json json = Json::object();
    json["conflictToken"] = std::string(figures.token);
    json["dstModifiedEpoch"] = figures.target_modified_epoch;
    json["dstSize"] = figures.target_size;
    json["fileIndex"] = figures.file_index;
    json["fileName"] = std::string(figures.file_name);
    json["srcModifiedEpoch"] = figures.source_modified_epoch;
    json["srcSize"] = figures.source_size;
    json["transferId"] = std::string(figures.transfer_id);
    return json;
}

Json error_payload(
    std::string_view file, std::string_view error, std::uint64_t file_index, std::optional<std::string_view> kind)
{
    Json json = Json::object();
    json["error"] = std::string(error);
    json["file"] = std::string(file);
    json["fileIndex"] = file_index;
    // The key exists only when a kind was given; a reader must test for its presence, not for
    // null.
    if (kind)
        json["kind"] = std::string(*kind);
    return json;
}

Json failed_entry_payload(
    std::string_view transfer_id, std::string_view source, std::string_view relative_output_path, Json error)
{
    Json json = Json::object();
    // `error` is already a JSON value and is nested as it is, unlike the plain string in
    // error_payload.
    json["error"] = std::move(error);
    json["relativeOutputPath"] = std::string(relative_output_path);
    json["source"] = std::string(source);
    json["transferId"] = std::string(transfer_id);
    return json;
}

Json cancelled_payload(std::uint64_t files_completed, std::uint64_t total_files, std::uint64_t bytes_copied,
    std::optional<std::string> const& partial_file_cleaned)
{
    Json json = Json::object();
    json["bytesCopied"] = bytes_copied;
    json["filesCompleted"] = files_completed;
    // Here the key is always present, and null says that no partial file is named.
    json["partialFileCleaned"] = partial_file_cleaned ? Json(*partial_file_cleaned) : Json(nullptr);
    json["totalFiles"] = total_files;
    return json;
}

Json complete_payload(std::uint64_t total_files, std::uint64_t total_bytes, double elapsed_secs, double avg_speed_mbps)
{
    Json json = Json::object();
    json["avgSpeedMbps"] = avg_speed_mbps;
    json["elapsedSecs"] = elapsed_secs;
    json["totalBytes"] = total_bytes;
    json["totalFiles"] = total_files;
    return json;
}

double epoch_seconds(std::uint64_t modified_ns)
{
    std::uint64_t const units = modified_ns / 100; // a file time counts 100 ns
    // Whole seconds and the rest are converted apart because a present-day count of 100 ns units
    // is above 2^53, where a double no longer holds every integer. For 1'500'000'250 ns, units is
    // 15'000'002, which gives 1 + 0.5000002 = 1.5000002.
    return static_cast<double>(units / 10'000'000) + static_cast<double>(units % 10'000'000) / 1e7;
}

} // namespace fenk::copy
