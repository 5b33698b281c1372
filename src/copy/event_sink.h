#pragma once

// The two stages of a job's event chain after the outcome batch: the instrumented
// sink (registers conflicts with the channel before anyone can answer them, logs
// copy strategies, times every pass) and the emitter (hands the written files to the
// scan session and marks the slot as finishing at the end, feeds the failed-file
// ledger, counts and broadcasts). Both run on the job's thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/conflict_channel.h"
#include "copy/engine_profile.h"
#include "copy/transfer_activity.h"
#include "copy/written_file.h"
#include "quickroute/diagnostics_log.h"
#include "records/failed_ledger.h"
#include "security/vt_scan_session.h"
#include "support/json.h"

namespace fenk::copy {

// What the emitter needs of the job.
struct EmitterOptions {
    // Sends an event to every window.
    std::function<void(std::string_view event, Json const& payload)> broadcast;
    std::shared_ptr<security::VtScanSessionState> scan_session;
    std::shared_ptr<TransferActivity> activity;
    std::shared_ptr<records::FailedLedger> ledger;
    // The copy's destination as text (a saved workflow's when it ran one).
    std::string destination;
    bool from_workflow { false };
    bool symlink_mode { false };
    bool privacy_guard { false };
};

class TransferEmitter {
public:
    TransferEmitter(EmitterOptions options, TransferEventStats& stats);

    void emit_transfer_event(std::string_view event, Json payload);
    // The per-file loop's callback for every file it wrote.
    void collect_written_file(WrittenFile file);

    // Whether the written files went to the scan session at an end event.
    bool handed_off() const { return m_handed_off; }
    std::vector<WrittenFile> take_written_files() { return std::exchange(m_written_files, {}); }

private:
    EmitterOptions m_options;
    TransferEventStats& m_stats;
    bool m_handed_off { false };
    std::vector<WrittenFile> m_written_files;
};

class InstrumentedSink {
public:
    InstrumentedSink(TransferEmitter& emitter, ConflictChannel& channel, EngineProfile& profile,
        std::optional<quickroute::HotkeyDiagnostics> diagnostics_log);

    void sink_transfer_event(std::string_view event, Json payload);

private:
    TransferEmitter& m_emitter;
    ConflictChannel& m_channel;
    EngineProfile& m_profile;
    std::optional<quickroute::HotkeyDiagnostics> m_log;
};

} // namespace fenk::copy
