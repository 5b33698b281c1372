#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::records {

// Which file a path named at a given moment: the volume serial number, the 128-bit
// file id in lower-case hexadecimal without leading zeros, the size and the
// last-write time in nanoseconds since 1970 (0 for earlier times).
struct SourceIdentity {
    std::uint64_t volume { 0 };
    std::string file_index;
    std::uint64_t size { 0 };
    std::uint64_t modified { 0 };

    bool operator==(SourceIdentity const&) const = default;
};

struct FailedEntry {
    std::string source;
    std::string relative_output_path;
    std::string error;
    // The source as it was when the failure was reported; none when it could not be
    // read.
    std::optional<SourceIdentity> identity;

    bool operator==(FailedEntry const&) const = default;
};

struct FailedRecord {
    std::string destination;
    bool symlink_mode { false };
    bool privacy_guard { false };
    std::vector<FailedEntry> entries;

    bool operator==(FailedRecord const&) const = default;
};

struct LedgerRecord {
    std::string transfer_id;
    FailedRecord record;
};

// The failed files of the most recent copies, oldest first.
struct FailedLedger {
    static constexpr std::size_t capacity = 32;

    std::mutex mutex;
    std::deque<LedgerRecord> records;
};

// Removes the oldest record of `transfer_id` (exact text) and gives its failed
// files; nothing when the ledger holds none.
std::optional<FailedRecord> take_failed_record(FailedLedger& ledger, std::string_view transfer_id);

// Puts a record that take_failed_record gave back into the ledger as its newest,
// when what it was taken for could not be done. A full ledger lets its oldest record
// go, as a starting copy does.
void put_back_failed_record(FailedLedger& ledger, std::string_view transfer_id, FailedRecord record);

} // namespace fenk::records
