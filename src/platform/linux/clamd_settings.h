#pragma once

// What Fenk reads of the ClamAV daemon's settings file (clamd.conf): the socket it
// listens on and the limits past which it does not check content whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "support/result.h"

namespace fenk::platform {

inline constexpr char const* system_clamd_settings = "/etc/clamav/clamd.conf";
// A test hook, not a setting: the end-to-end tests point the real program at a daemon
// of their own with an absolute path to its clamd.conf (a relative one is ignored).
inline constexpr char const* test_clamd_settings_variable = "FENK_TEST_CLAMD_CONF";

struct ClamdSettings {
    std::optional<std::filesystem::path> local_socket;
    // clamd's defaults; 0 in the file means no limit.
    std::uint64_t stream_max_length { 100ull << 20 };
    std::uint64_t max_file_size { 100ull << 20 };
    std::uint64_t max_scan_size { 400ull << 20 };

    // The most bytes of one content the daemon checks whole.
    std::uint64_t largest_content() const;
};

// Reads the settings from the text of clamd.conf: "Option value" lines, "#" comments,
// values in double quotes or without, sizes in bytes or with a K, M or G suffix. An
// option clamd would refuse is left at its default; the first line of an option wins,
// as in clamd.
ClamdSettings parse_clamd_settings(std::string_view text);

// The clamd.conf the program reads when it is given none: the test hook's file when
// set, else the system's.
std::filesystem::path default_clamd_settings_file();

// Reads the settings file; fails with the operating-system error of the read.
Result<ClamdSettings> read_clamd_settings(std::filesystem::path const& file);

} // namespace fenk::platform
