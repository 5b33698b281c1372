#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "records/failed_ledger.h"

namespace fenk::records {

// One prepared retry: a new copy of a history entry's failed files into one folder.
struct RetryBatch {
    std::string batch_id;
    std::vector<std::string> sources;
    std::string destination;
    bool symlink_mode { false };
    bool privacy_guard { false };

    bool operator==(RetryBatch const&) const = default;
};

// A batch as it waits for its copy: the history id it was prepared for, and each
// source's identity as found while it was prepared (in the order of its sources).
struct StoredRetryBatch {
    std::string transfer_id;
    RetryBatch batch;
    std::vector<SourceIdentity> identities;
};

// Retry batches prepared from history and not yet claimed by a copy. The counter
// numbers the batches of the whole run from 1 and is only advanced under the lock.
struct RetryPlans {
    std::mutex mutex;
    std::atomic<std::uint64_t> batch_counter { 0 };
    std::map<std::string, StoredRetryBatch> batches;
};

} // namespace fenk::records
