#pragma once

// One copy job, from the claimed slot to its release: the transfer id, the
// conflict channel, the event chain, the engine, the diagnostics lines and the
// hand-off of the written files to the scan session.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/conflict_channel.h"
#include "copy/transfer_control.h"
#include "copy/transfer_slot.h"
#include "quickroute/diagnostics_log.h"
#include "records/failed_ledger.h"
#include "security/vt_scan_session.h"
#include "support/json.h"
#include "support/result.h"

namespace fenk::copy {

class DiskProber;

// What copy_files hands to the job.
struct TransferRequest {
    std::vector<std::string> sources;
    std::string destination; // a saved workflow's destination when the copy runs one
    bool symlink_mode { false };
    bool privacy_guard { false };
    std::uint32_t speed_cap_mbps { 0 };
    // Present exactly when Verified Delivery is on.
    std::optional<std::filesystem::path> verified_delivery_folder;
    std::optional<quickroute::HotkeyDiagnostics> diagnostics_log;
    // Present exactly when the copy runs a saved workflow.
    std::optional<std::string> workflow_destination;
};

// The shared states and services the job works with.
struct JobHandles {
    std::function<void(std::string_view event, Json const& payload)> broadcast;
    std::shared_ptr<TransferControl> control;
    std::shared_ptr<ConflictChannel> conflict;
    std::shared_ptr<security::VtScanSessionState> scan_session;
    std::shared_ptr<records::FailedLedger> ledger;
    DiskProber* disks { nullptr }; // the system's when null
};

// How long a finished copy's scan session stays before it expires.
inline constexpr std::chrono::seconds scan_session_hold { 900 };

// Runs the job on the calling thread (a blocking-pool thread) and releases the slot
// at its end. Gives success or the engine's error text, unchanged.
Result<void> run_copy_job(TransferRequest request, JobHandles handles, TransferSlot slot);

// How often a waiting expiry thread looks whether its session is still the current one.
inline constexpr std::chrono::milliseconds scan_session_poll { 5'000 };

// The body of the scan session's expiry thread. It ends early once its session is gone
// or replaced by a later copy's, so that a program that copies all day keeps one such
// thread waiting, not one for every copy of the last `hold`.
void scan_session_expiry(std::uint64_t generation, std::shared_ptr<security::VtScanSessionState> state,
    std::chrono::seconds hold, std::chrono::milliseconds poll = scan_session_poll);

} // namespace fenk::copy
