#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/retry_plans.h"

namespace fenk::records {

// Claims the prepared retry batch `batch_id` for a copy of exactly these sources
// with these options, removing it; fails with the text that refuses the copy.
std::expected<void, std::string> claim_retry_batch(RetryPlans& plans, std::string_view batch_id,
    std::vector<std::string> const& sources, std::string_view destination, bool symlink_mode, bool privacy_guard);

} // namespace fenk::records
