#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fenk::records {

// One prepared retry: a new copy of a receipt's failed files.
struct RetryBatch {
    std::string batch_id;
    std::vector<std::string> sources;
    std::string destination;
    bool symlink_mode { false };
    bool privacy_guard { false };
};

// Retry batches prepared from history and not yet claimed by a copy.
struct RetryPlans {
    std::mutex mutex;
    std::uint64_t next_batch_number { 0 };
    std::map<std::string, RetryBatch> batches;
};

} // namespace fenk::records
