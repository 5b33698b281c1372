#pragma once

// The installed antivirus, asked to check content on demand, and the antivirus
// products the system has. On Linux both are answered by the ClamAV daemon (clamd)
// over its local socket.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/result.h"

namespace fenk::platform {

// Where the antivirus is found. On Linux: the daemon's settings file, which names its
// socket (LocalSocket) and its size limits; the system's own (/etc/clamav/clamd.conf)
// when none is given. Tests give the settings of a daemon of their own, here or, for
// the real program, through the Linux side's test hook (FENK_TEST_CLAMD_CONF).
struct AntivirusConfig {
    std::optional<std::filesystem::path> settings_file;
    // How long one content's scan may wait on the antivirus: as long as its own limit
    // on one scan (the ClamAV daemon's MaxScanTime, 120 s by default) and a margin.
    // Tests give less.
    std::chrono::milliseconds scan_patience { std::chrono::seconds(150) };
};

// What the antivirus said about one content.
enum class ScanVerdict : std::uint8_t {
    Clean,
    Threat,
    BlockedByPolicy, // an administrator's policy blocks it (never on Linux)
    NotScanned, // the antivirus answered but did not check it all (its own limits, an error)
};

// One content on its way to the antivirus. Bytes are sent in any number of pieces;
// finish gives the verdict. Dropping it unfinished abandons the scan.
class AntivirusScan {
public:
    virtual ~AntivirusScan() = default;
    // Fails with the operating-system error when the antivirus stopped listening.
    virtual Result<void> send(std::span<std::byte const> bytes) = 0;
    // Fails when no verdict came (the antivirus went away or answered nothing we read).
    virtual Result<ScanVerdict> finish() = 0;
};

// The antivirus, found answering.
class Antivirus {
public:
    virtual ~Antivirus() = default;
    // The most bytes of one content it checks whole. A larger content would come back
    // unchecked or, worse, reported clean, so it is never sent.
    virtual std::uint64_t largest_content() const = 0;
    virtual Result<std::unique_ptr<AntivirusScan>> begin_scan() = 0;
};

// Finds the antivirus and makes sure it answers. Fails with the Unavailable kind when
// none is installed or running, with the operating-system error when it cannot be
// reached for another reason.
Result<std::unique_ptr<Antivirus>> open_antivirus(AntivirusConfig const& config);

// One antivirus product the system has.
struct AntivirusProductFacts {
    std::string name; // with its version
    bool real_time { false }; // it checks files as they are opened
    bool up_to_date { false }; // its signatures are recent
};

// The antivirus products the system has, in a stable order; empty when none runs.
// Fails when one is there but cannot be asked (refused access, an answer that makes
// no sense).
Result<std::vector<AntivirusProductFacts>> installed_antivirus_products(AntivirusConfig const& config);

} // namespace fenk::platform
