#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fenk::records {

struct FailedEntry {
    std::string source;
    std::string relative_output_path;
    std::string error;
};

struct FailedRecord {
    std::string destination;
    bool symlink_mode { false };
    bool privacy_guard { false };
    std::vector<FailedEntry> entries;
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

} // namespace fenk::records
