#pragma once

// The VirusTotal look-up of one written file: nothing is uploaded; Fenk checks that
// the path still names the file the copy wrote, hashes its present content and gives
// the address of the site's page for that SHA-256.

#include <expected>
#include <string>
#include <string_view>

#include "security/vt_scan_session.h"

namespace fenk::security {

// The site whose file pages are opened. Fixed here, never built from what a page sends.
inline constexpr std::string_view virustotal_site = "https://www.virustotal.com";

// The page address "{site}/gui/file/{sha256}", or the refusal: "File is not in the
// active scan session", "Transfer is no longer active for VirusTotal lookup",
// "Cannot resolve path: {}", "Cannot open file: {}", "Path is not a regular file",
// "Cannot identify file: {}", "Transferred file identity changed" (the file leaves
// the session) or "Read error: {}". The lock is never held while the file is read.
std::expected<std::string, std::string> open_virustotal_lookup(
    VtScanSessionState& state, std::string_view file_id, std::string_view transfer_id);

} // namespace fenk::security
