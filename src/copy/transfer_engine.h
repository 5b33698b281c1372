#pragma once

// The copy engine proper: `execute_transfer` plans the sources and then copies or
// links each planned file in plan order, reporting through the job's event chain.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "copy/conflict_channel.h"
#include "copy/engine_profile.h"
#include "copy/transfer_control.h"
#include "copy/transfer_events.h"
#include "copy/written_file.h"
#include "quickroute/diagnostics_log.h"
#include "support/result.h"
#include "support/thread_pool.h"

namespace fenk::copy {

class DiskProber;
class PacerClock;

// What one engine run copies, and how.
struct TransferInputs {
    std::vector<std::string> sources; // as the front end gave them
    std::string destination;
    bool symlink_mode { false };
    bool privacy_guard { false };
    std::uint32_t speed_cap_mbps { 0 }; // MiB/s; 0 is no cap
    std::string transfer_id;
    std::optional<quickroute::HotkeyDiagnostics> diagnostics_log;
    // Present exactly when Verified Delivery is on: the folder of the receipt journals.
    std::optional<std::filesystem::path> verified_folder;
};

enum class ProofMoment : std::uint8_t { Begins, Ended };

// The job's parts the engine works with.
struct EngineHandles {
    EventSink sink; // the instrumented sink
    EngineProfile& profile;
    TransferControl& control;
    ConflictChannel& conflicts;
    std::function<void(WrittenFile)> collect_written_file;
    // The disks under the files, for the bulk strategies; the system's when null.
    DiskProber* disks { nullptr };
    // The clock of the outcome batch's flushes; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> batch_clock;
    // The clock of the speed cap, the pauses and the active time; the steady clock when
    // null. A test's simulated clock makes the figures exact.
    PacerClock* pacer_clock { nullptr };
    // Called on a proof helper thread as a verified file's proof begins and once the
    // copy can take the proven file back; lets a test hold a proof, or wait for one,
    // at an exact point of the copy.
    std::function<void(std::size_t file_index, ProofMoment moment)> at_proof;
    // Starts the threads that flush and prove written files (std::thread when empty);
    // a test refuses some to see the copy go on without them.
    ThreadStarter start_proof_thread;
    // Starts the threads that create Verified Delivery's stages ahead of their files
    // (std::thread when empty).
    ThreadStarter start_stage_thread;
};

// Runs one copy: success, or the engine's one error (every failure of a file has
// raised its transfer-error first). Its kind tells a cancel (ErrorKind::Cancelled,
// "Transfer cancelled") and a full disk (ErrorKind::StorageFull) from the rest; its
// message is the text the command answers with.
Result<void> execute_transfer(EngineHandles const& handles, TransferInputs const& inputs);

inline constexpr std::string_view transfer_cancelled_text = "Transfer cancelled";

} // namespace fenk::copy
