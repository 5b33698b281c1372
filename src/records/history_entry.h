#pragma once

// One finished copy as the history keeps it (a line of history.jsonl), with the
// rules by which it is read (from a line or from append_transfer_history's
// argument) and written (to the file and in get_transfer_history's answer).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ipc/json_decode.h"
#include "records/failed_ledger.h"
#include "support/json_value.h"
#include "support/record_fields.h"

namespace fenk::records {

struct HistoryEntry {
    std::uint64_t id { 0 };
    std::uint64_t timestamp { 0 };
    std::vector<std::string> sources;
    std::string destination;
    std::uint64_t total_files { 0 };
    std::uint64_t files_copied { 0 };
    std::uint64_t files_skipped { 0 };
    std::uint64_t files_errored { 0 };
    std::uint64_t total_bytes { 0 };
    double elapsed_secs { 0 };
    double avg_speed_mbps { 0 };
    bool privacy_guard_enabled { false };
    std::optional<std::string> outcome;
    std::optional<std::string> error_message;
    // The front end's receipt, any JSON value, held as read.
    std::optional<Json> receipt;
    std::optional<FailedRecord> native_failed;
};

// Reads an entry: an object, or an array of its values in key order. Unknown keys are
// skipped; a missing required key, a known key given twice, a value of another type,
// or a count that is not a plain non-negative integer refuses the entry.
std::expected<HistoryEntry, std::string> read_history_entry(Json const& value, RecordSource const& source = {});

// The entry with its keys in order, optional ones only when present, the two
// durations as floating-point numbers, and every object of the receipt with its
// members in ascending byte order of their keys.
Json history_entry_json(HistoryEntry const& entry);

} // namespace fenk::records

namespace fenk {

template <> struct JsonDecoder<records::HistoryEntry> {
    static std::expected<records::HistoryEntry, std::string> decode(Json const& value)
    {
        return records::read_history_entry(value);
    }
};

} // namespace fenk
