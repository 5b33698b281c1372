#pragma once

// Reading the ClamAV daemon's answers, apart from the socket so that each form is
// tested on its own.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/antivirus.h"
#include "support/result.h"

namespace fenk::platform {

// The answer's text: up to its NUL (or newline), without them.
std::string clamd_reply_line(std::string_view reply);

// The verdict of a zINSTREAM answer. Only "stream: OK" is clean and only a signature
// FOUND is a threat; a Heuristics.Limits.Exceeded signature (the daemon's limits,
// reported with AlertExceedsMax), an ERROR line or anything else means the content
// was not checked.
ScanVerdict clamd_scan_verdict(std::string_view line);

// What a VERSION answer says: "ClamAV 1.4.6" or "ClamAV 1.4.6/27400/Tue Dec 15
// 08:20:00 2026" (version, signature database, its date).
struct ClamdVersion {
    std::string name; // "ClamAV 1.4.6"
    bool up_to_date { false }; // the database is less than a week old
};
// Fails with InvalidData when the answer does not begin with "ClamAV ".
Result<ClamdVersion> clamd_version_facts(std::string_view line, std::chrono::system_clock::time_point now);

// Whether the on-access scanner (clamonacc) runs.
bool on_access_scanner_running();

} // namespace fenk::platform
