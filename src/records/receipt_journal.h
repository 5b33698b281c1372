#pragma once

// The receipt journals beyond what the copy engine writes (verified_delivery.h):
// their removal, for the history's clear command.

#include <filesystem>

#include "support/result.h"

namespace fenk::records {

// Deletes every journal in `folder`: each regular file (not a folder, not a link)
// named "{verified transfer id}.jsonl". Everything else stays, and so does the
// folder. A missing folder is success. Stops at the first failure to list the
// folder or to delete a journal; journals deleted before it stay deleted.
Result<void> clear_receipt_journals(std::filesystem::path const& folder);

} // namespace fenk::records
