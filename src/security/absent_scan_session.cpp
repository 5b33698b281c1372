// The VirusTotal scan session is not part of this build yet: a finished copy keeps
// no session, so there is nothing to look up or to expire.

#include <mutex>

#include "security/scan_session.h"

namespace fenk::security {

void clear_scan_session(VtScanSessionState& state)
{
    std::lock_guard const lock(state.mutex);
    state.session.reset();
}

void start_scan_session(VtScanSessionState&, std::vector<copy::WrittenFile>) { }

SessionRelease release_scan_session_if_idle(VtScanSessionState&, std::uint64_t) { return SessionRelease::Gone; }

} // namespace fenk::security
