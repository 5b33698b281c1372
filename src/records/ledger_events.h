#pragma once

// How the failed-file ledger hears of a copy's events.

#include <string_view>

#include "records/failed_ledger.h"
#include "support/json.h"

namespace fenk::records {

// Feeds one transfer event to the ledger. Gives true when the ledger consumed the
// event (transfer-failed-entry, which never reaches a window), false when it goes on.
bool record_ledger_event(FailedLedger& ledger, std::string_view event, Json const& payload,
    std::string_view destination, bool symlink_mode, bool privacy_guard);

} // namespace fenk::records
