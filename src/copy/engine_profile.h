#pragma once

// Where a copy job's time went (EngineProfile, written as the
// "engine-profile" diagnostics line) and what it told the front end
// (TransferEventStats, the "transfer-events" line). Neither reaches the front end.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/json.h"

namespace fenk::quickroute {
struct HotkeyDiagnostics;
}

namespace fenk::copy {

// The monotonic clock of every duration in the engine.
using MonotonicClock = std::chrono::steady_clock;

// The eleven phases of the engine, by their index in the profile.
enum class Phase : std::uint8_t {
    Expand = 0, // expandMs: walking the sources into the plan
    SourceOpen = 1, // sourceOpenMs
    Folders = 2, // foldersMs
    Create = 3, // createMs: the direct file or the stage
    Mark = 4, // markMs: the downloaded-from-the-internet mark
    Bytes = 5, // bytesMs: byte loops less their emit time
    Sync = 6, // syncMs: flushing a stage at commit
    Commit = 7, // commitMs: renaming a stage, finishing a direct output
    Identity = 8, // identityMs: reading a written file's identity
    Canonicalize = 9, // canonicalizeMs
    Conflict = 10, // conflictMs: waiting for a conflict answer
};
inline constexpr std::size_t phase_count = 11;

// The phase's key in the profile's JSON ("sourceOpenMs").
std::string_view phase_key(Phase phase);

struct EngineProfile {
    std::array<std::chrono::nanoseconds, phase_count> phases {};
    std::chrono::nanoseconds emit_time {}; // emitMs: time spent in the instrumented sink
    std::uint64_t emits { 0 };
    std::uint64_t staged_files { 0 };
    std::uint64_t direct_files { 0 };
    MonotonicClock::time_point start { MonotonicClock::now() };
};

// Adds `duration` to a phase.
void add_phase_time(EngineProfile& profile, Phase phase, std::chrono::nanoseconds duration);

// The phase timers (`time_phase`): runs `step`, adds the time it took to
// `phase` whether it succeeded or not, and passes its result back unchanged.
template <typename Step> decltype(auto) time_phase(EngineProfile& profile, Phase phase, Step&& step)
{
    struct Timer {
        EngineProfile& profile;
        Phase phase;
        MonotonicClock::time_point begin { MonotonicClock::now() };
        ~Timer() { add_phase_time(profile, phase, MonotonicClock::now() - begin); }
    } const timer { profile, phase };
    return std::invoke(std::forward<Step>(step));
}

// A duration in milliseconds rounded half away from zero to one decimal place:
// 1.25 ms -> 1.3, 1.249999 ms -> 1.2, 0.05 ms -> 0.1.
double rounded_milliseconds(std::chrono::nanoseconds duration);

// The outcome word of a finished engine run: "complete" when it succeeded, else
// "cancelled" when the cancel flag is set, else "error".
std::string_view engine_outcome(bool succeeded, bool cancelled);

// The profile as its key-ordered JSON object, the wall time measured up to `now`.
Json engine_profile_json(
    EngineProfile const& profile, std::string_view outcome, MonotonicClock::time_point now = MonotonicClock::now());

// Writes the "engine-profile" line when the diagnostics log is present.
void write_engine_profile(
    quickroute::HotkeyDiagnostics const* log, EngineProfile const& profile, std::string_view outcome);

// The events the emitter broadcast in one job, by name, and the file outcomes they
// carried.
struct TransferEventStats {
    std::map<std::string, std::uint64_t, std::less<>> events;
    std::uint64_t outcomes { 0 };
};

// Counts one broadcast event; a "transfer-file-outcomes" adds its outcomes.
void count_transfer_event(TransferEventStats& stats, std::string_view name, Json const& payload);

// {"events":{name:count,...},"outcomes":n,"total":n} as compact text.
std::string summarize_transfer_events(TransferEventStats const& stats);

// Writes the "transfer-events" line when the diagnostics log is present.
void write_transfer_event_stats(quickroute::HotkeyDiagnostics const* log, TransferEventStats const& stats);

} // namespace fenk::copy
