// The failed-file ledger is not part of this build yet: it records nothing, but it
// still consumes transfer-failed-entry, which must never reach a window.

#include "records/ledger_events.h"

namespace fenk::records {

bool record_ledger_event(FailedLedger&, std::string_view event, Json const&, std::string_view, bool, bool)
{
    return event == "transfer-failed-entry";
}

} // namespace fenk::records
