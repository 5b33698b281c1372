/*
 * Converts a history entry between JSON and HistoryEntry, in both directions. Reading first checks
 * the value against the table of keys, then converts one member after another and stops at the
 * first that fails, so a caller gets a whole entry or an error text. Writing uses the same keys,
 * leaves out optional members that are empty and sorts the receipt. The key names are spelled out
 * in the table, the reader and the writer, so a renamed key must change in all three, and lines
 * already on disk would still carry the old one.
 */
#include "records/history_entry.h"

#include <algorithm>
#include <array>

#include "records/failed_record_json.h"
#include "support/result.h"

namespace fenk::records {
namespace {

// The order matters, since an entry given as an array is matched to these keys by position. The
// keys marked false may be missing; the reader below tests for those and dereferences the others
// unchecked.
constexpr std::array<FieldSpec, 16> entry_fields { {
    { "id" },
    { "timestamp" },
    { "sources" },
    { "destination" },
    { "totalFiles" },
    { "filesCopied" },
    { "filesSkipped" },
    { "filesErrored" },
    { "totalBytes" },
    { "elapsedSecs" },
    { "avgSpeedMbps" },
    { "privacyGuardEnabled", false },
    { "outcome", false },
    { "errorMessage", false },
    { "receipt", false },
    { "nativeFailed", false },
} };

// A member that may be absent, where null means absent too.
Json const* present(RecordFields const& fields, std::string_view key)
{
    // privacyGuardEnabled does not go through here, so a null there reaches read_flag instead of
    // counting as absent.
    auto const* value = fields.get(key);
    return value && !value->is_null() ? value : nullptr;
}

// The same value with every object's members in ascending byte order of their keys.
Json sorted_members(Json const& value)
{
    if (value.is_array()) {
        Json sorted = Json::array();
        // Elements keep their places, since order carries meaning in an array; only objects nested
        // inside them are sorted.
        for (auto const& element : value)
            sorted.push_back(sorted_members(element));
        return sorted;
    }
    if (!value.is_object())
        return value;
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it)
        keys.push_back(it.key());
    // Plain byte comparison, so capitals come before small letters: "id", "Name" and "files"
    // become "Name", "files", "id".
    std::ranges::sort(keys);
    Json sorted = Json::object();
    for (auto const& key : keys)
        sorted[key] = sorted_members(value.at(key));
    return sorted;
}

} // namespace

std::expected<HistoryEntry, std::string> read_history_entry(Json const& value, RecordSource const& source)
{
    auto const fields = TRY(RecordFields::read(value, entry_fields, "struct HistoryEntry", source));
    // The dereference relies on the read above having refused an entry that lacks a required key.
    // Use it for required keys only.
    auto const count = [&](std::string_view key) { return read_count(*fields.get(key)); };
    // Each member is read into the entry one statement at a time: a TRY inside an
    // aggregate initialiser would leave the members built before it undestroyed.
    HistoryEntry entry;
    entry.id = TRY(count("id"));
    entry.timestamp = TRY(count("timestamp"));
    entry.sources = TRY(read_texts(*fields.get("sources")));
    entry.destination = TRY(read_text(*fields.get("destination")));
    entry.total_files = TRY(count("totalFiles"));
    entry.files_copied = TRY(count("filesCopied"));
    entry.files_skipped = TRY(count("filesSkipped"));
    entry.files_errored = TRY(count("filesErrored"));
    entry.total_bytes = TRY(count("totalBytes"));
    entry.elapsed_secs = TRY(read_number(*fields.get("elapsedSecs")));
    entry.avg_speed_mbps = TRY(read_number(*fields.get("avgSpeedMbps")));
    if (auto const* guard = fields.get("privacyGuardEnabled"))
        entry.privacy_guard_enabled = TRY(read_flag(*guard));
    if (auto const* outcome = present(fields, "outcome"))
        entry.outcome = TRY(read_text(*outcome));
    if (auto const* message = present(fields, "errorMessage"))
        entry.error_message = TRY(read_text(*message));
    // Taken without a check of its type, so code that looks inside the receipt has to test for an
    // object first.
    if (auto const* receipt = present(fields, "receipt"))
        entry.receipt = *receipt;
    if (auto const* failed = present(fields, "nativeFailed"))
        entry.native_failed = TRY(read_failed_record(*failed, fields.child("nativeFailed")));
    return entry;
}

Json history_entry_json(HistoryEntry const& entry)
{
    Json json;
    json["id"] = entry.id;
    json["timestamp"] = entry.timestamp;
    json["sources"] = entry.sources;
    json["destination"] = entry.destination;
    json["totalFiles"] = entry.total_files;
    json["filesCopied"] = entry.files_copied;
    json["filesSkipped"] = entry.files_skipped;
    json["filesErrored"] = entry.files_errored;
    json["totalBytes"] = entry.total_bytes;
    json["elapsedSecs"] = entry.elapsed_secs;
    json["avgSpeedMbps"] = entry.avg_speed_mbps;
    json["privacyGuardEnabled"] = entry.privacy_guard_enabled;
    // An empty optional is left out instead of written as null. Both read back as empty.
    if (entry.outcome)
        json["outcome"] = *entry.outcome;
    if (entry.error_message)
        json["errorMessage"] = *entry.error_message;
    if (entry.receipt)
        json["receipt"] = sorted_members(*entry.receipt);
    if (entry.native_failed)
        json["nativeFailed"] = failed_record_json(*entry.native_failed);
    return json;
}

} // namespace fenk::records
