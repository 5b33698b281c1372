// Retrying failed files is not part of this build yet: no batch can have been
// prepared, and a copy that names one is refused.

#include "records/retry_claim.h"

namespace fenk::records {

std::expected<void, std::string> claim_retry_batch(
    RetryPlans&, std::string_view, std::vector<std::string> const&, std::string_view, bool, bool)
{
    return std::unexpected(
        "Retry failed is not available in this version of Fenk, so nothing was copied. Copy the files again instead.");
}

} // namespace fenk::records
