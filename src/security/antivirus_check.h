#pragma once

// The on-demand antivirus check of files and folders: a self-test with the EICAR test
// file once per process, then a depth-first walk that hands each file's content to
// the installed antivirus, within the check's limits.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/antivirus.h"
#include "security/check_summary.h"

namespace fenk::security {

// The answer when no antivirus answers, and when it fails the self-test.
inline constexpr std::string_view antivirus_unavailable_reason
    = "The ClamAV daemon isn't answering on this computer, so Fenk can't ask your antivirus to check files.";
inline constexpr std::string_view self_test_failed_reason
    = "Your antivirus didn't answer Fenk's test through the ClamAV daemon, so Fenk can't check files on demand on "
      "this computer. Its real-time protection still applies.";

// Checks the given paths (texts as the page sent them) and never fails: every
// failure is part of the answer. Runs on a blocking thread.
AntivirusCheckResult run_antivirus_check(
    platform::AntivirusConfig const& config, std::vector<std::string> const& paths);

// The same for the files of a scan session, by their paths (reported by their text).
AntivirusCheckResult run_antivirus_check_of_files(
    platform::AntivirusConfig const& config, std::vector<std::filesystem::path> const& paths);

// The 68 bytes of the EICAR anti-virus test file.
std::string eicar_test_file();

// Forgets a passed self-test, so that the next check runs it again. For tests only:
// the program keeps a passed self-test for its whole run.
void forget_antivirus_self_test();

} // namespace fenk::security
