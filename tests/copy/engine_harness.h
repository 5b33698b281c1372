#pragma once

// Runs the copy engine in the test's own process, through the job's real event
// chain, and records every event that would reach the windows. A hook sees each
// event as it is broadcast, on the engine's thread, so that a test can answer a
// conflict, pause, cancel or change a file at an exact point of the copy.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "copy/bulk_strategy.h"
#include "copy/conflict_channel.h"
#include "copy/engine_profile.h"
#include "copy/transfer_control.h"
#include "copy/transfer_engine.h"
#include "copy/transfer_pacer.h"
#include "copy/written_file.h"
#include "support/json_value.h"

namespace fenk::copy::test {

// Disks as a test wants them: every volume one disk with the given seek penalty, or
// a refusal; memory as given.
class FakeDiskProber final : public DiskProber {
public:
    platform::DiskProbeResult answer { platform::DiskRefusal::NotLocal };
    std::optional<std::uint64_t> memory { 1ull << 32 };
    unsigned probes { 0 };
    unsigned memory_queries { 0 };

    Result<platform::VolumeRef> volume_of(std::filesystem::path const& path) override
    {
        return platform::volume_of_path(path);
    }
    platform::DiskProbeResult probe(platform::VolumeRef const&) override
    {
        ++probes;
        return answer;
    }
    std::optional<std::uint64_t> available_memory() override
    {
        ++memory_queries;
        return memory;
    }
};

struct RecordedEvent {
    std::string name;
    Json payload;
};

class EngineHarness {
public:
    TransferControl control;
    ConflictChannel channel;
    FakeDiskProber disks;
    EngineProfile profile;
    std::vector<RecordedEvent> events;
    std::vector<WrittenFile> written;
    // Called on the engine's thread for each written file as the copy reports it.
    std::function<void(WrittenFile const&)> on_written;
    // Called for every event the windows would receive, in order.
    std::function<void(RecordedEvent const&)> on_event;
    // With a ledger (as in the program) transfer-failed-entry is consumed; without,
    // it reaches the recording too.
    bool with_ledger { true };
    std::string transfer_id { "7" };
    // The outcome batch's clock; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> batch_clock;
    // The pacer's clock; the steady clock when null.
    PacerClock* pacer_clock { nullptr };
    // Called on a proof helper thread as a verified file's proof begins and ends.
    std::function<void(std::size_t file_index, ProofMoment moment)> at_proof;
    // Starts the proof helpers' threads; std::thread when empty.
    ThreadStarter start_proof_thread;
    // Starts the threads that create stages ahead; std::thread when empty.
    ThreadStarter start_stage_thread;

    // The copy fails a few ways without an end event: the facts of an existing entry
    // cannot be read when it is to be asked about, or the receipt journal cannot be
    // finished. A test that meets these on purpose sets this and judges the end
    // itself; the harness then checks only that no more than one end event came, last.
    bool end_event_optional { false };

    // The kind of the last run's error, when it failed.
    std::optional<ErrorKind> error_kind;

    TransferInputs inputs(std::vector<std::filesystem::path> const& sources, std::filesystem::path const& destination);
    // Runs the engine and checks its end event: a job that started sends exactly one,
    // as its last event; one refused before it planned sends at most that one.
    std::expected<void, std::string> run(TransferInputs const& inputs);

    std::vector<Json> payloads(std::string_view name) const;
    std::vector<std::string> names() const;
    // The outcomes of every transfer-file-outcomes, in order.
    std::vector<Json> outcomes() const;

    // Answers the pending conflict of this transfer ("overwrite", "skip", "keep_both").
    void answer(Json const& conflict, std::string_view action);
};

} // namespace fenk::copy::test
