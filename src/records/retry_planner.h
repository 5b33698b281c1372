#pragma once

// Retry failed: turns the failed files of a history entry (the ledger's record of
// them, or for older copies the receipt's failed list) into prepared copies, one per
// target folder, registered in RetryPlans until a copy claims them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/action_error.h"
#include "records/history_entry.h"
#include "records/retry_plans.h"

namespace fenk::records {

struct RetryRequest {
    std::string transfer_id; // the history id as decimal text, kept as given
    std::optional<std::string> destination_override;
    bool accept_changed { false };
};

// Plans the retry of the newest entry of `history` that `request.transfer_id` names
// and registers its batches, replacing those prepared before for the same id. A
// failure registers nothing and leaves earlier batches in place.
std::expected<std::vector<RetryBatch>, ActionError> prepare_retry_failed(
    RetryPlans& plans, std::vector<HistoryEntry> const& history, RetryRequest const& request);

// {batchId, sources, destination, symlinkMode, privacyGuard}.
Json retry_batch_json(RetryBatch const& batch);

} // namespace fenk::records
