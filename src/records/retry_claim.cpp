// The claim of a prepared retry batch by the copy that names it. It holds the plans'
// lock from the look-up to the removal, the sources' identities read in between, so
// two copies can never both claim one batch.

#include "records/retry_claim.h"

#include <fmt/format.h>

#include "platform/paths.h"
#include "records/retry_paths.h"
#include "records/source_identity.h"

namespace fenk::records {

std::expected<void, std::string> claim_retry_batch(RetryPlans& plans, std::string_view batch_id,
    std::vector<std::string> const& sources, std::string_view destination, bool symlink_mode, bool privacy_guard)
{
    std::lock_guard const lock(plans.mutex);
    auto const found = plans.batches.find(std::string(batch_id));
    if (found == plans.batches.end())
        return std::unexpected("This retry already started or was replaced by a newer one. Nothing was copied.");
    auto const& stored = found->second;
    if (stored.batch.sources != sources || stored.batch.destination != destination
        || stored.batch.symlink_mode != symlink_mode || stored.batch.privacy_guard != privacy_guard)
        return std::unexpected("This retry did not match its receipt, so it was not started.");
    for (std::size_t index = 0; index < sources.size(); ++index) {
        auto const now = capture_source_identity(platform::path_from_text(sources[index]));
        if (!now || *now != stored.identities[index])
            return std::unexpected(fmt::format(
                "{} changed after Retry failed was chosen, so nothing was copied. Choose Retry failed again.",
                path_file_name(sources[index])));
    }
    plans.batches.erase(found);
    return {};
}

} // namespace fenk::records
