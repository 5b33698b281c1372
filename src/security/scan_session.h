#pragma once

// What a copy job does with the VirusTotal scan session.

#include <cstdint>
#include <vector>

#include "copy/written_file.h"
#include "security/vt_scan_session.h"

namespace fenk::security {

// Ends the session of an earlier copy, if any.
void clear_scan_session(VtScanSessionState& state);

// Replaces any session with one that keeps the files a copy wrote.
void start_scan_session(VtScanSessionState& state, std::vector<copy::WrittenFile> files);

// What release_scan_session_if_idle did.
enum class SessionRelease : std::uint8_t {
    Released = 0, // the session of that generation was dropped
    Held = 1, // the user holds it; it stays
    Gone = 2, // no session, or one of another generation
};

SessionRelease release_scan_session_if_idle(VtScanSessionState& state, std::uint64_t generation);

} // namespace fenk::security
