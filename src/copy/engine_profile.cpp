/*
 * Accumulates the time and event counts of one copy job and renders each set as compact JSON with
 * sorted keys for the diagnostics log. add_phase_time and count_transfer_event change the
 * EngineProfile and TransferEventStats the caller owns, and the two write functions turn them into
 * text only when a log is given. Nothing here locks, so updates to one profile or one set of
 * counts must not overlap.
 */
#include "copy/engine_profile.h"

#include "quickroute/diagnostics_log.h"
#include "support/json_value.h"

namespace fenk::copy {
namespace {

// The order must follow the values of Phase, which index this array directly. A list that is too
// short still compiles and leaves empty keys at its end.
constexpr std::array<std::string_view, phase_count> phase_keys {
    "expandMs",
    "sourceOpenMs",
    "foldersMs",
    "createMs",
    "markMs",
    "bytesMs",
    "syncMs",
    "commitMs",
    "identityMs",
    "canonicalizeMs",
    "conflictMs",
};

// The test subtracts instead of adding, so it cannot wrap itself; a sum past the maximum stays at
// the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

} // namespace

std::string_view phase_key(Phase phase) { return phase_keys[static_cast<std::size_t>(phase)]; }

void add_phase_time(EngineProfile& profile, Phase phase, std::chrono::nanoseconds duration)
{
    // Zero and negative durations are dropped, so a phase's total never shrinks.
    if (duration.count() > 0)
        profile.phases[static_cast<std::size_t>(phase)] += duration;
}

double rounded_milliseconds(std::chrono::nanoseconds duration)
{
    // Tenths of a millisecond are 100,000 ns; integer rounding is exact where a
    // product of floats would misjudge the halves.
    std::int64_t const ns = duration.count();
    // Division truncates toward zero, so a negative value is rounded as its positive twin and
    // negated: -50,000 ns gives -(100,000 / 100,000) = -1 tenth, where adding 50,000 directly
    // would give 0.
    std::int64_t const tenths = ns >= 0 ? (ns + 50'000) / 100'000 : -((-ns + 50'000) / 100'000);
    return static_cast<double>(tenths) / 10.0;
}

std::string_view engine_outcome(bool succeeded, bool cancelled)
{
    // Success is tested first: a run that succeeded with the cancel flag set still reads
    // "complete".
    if (succeeded)
        return "complete";
    return cancelled ? "cancelled" : "error";
}

Json engine_profile_json(EngineProfile const& profile, std::string_view outcome, MonotonicClock::time_point now)
{
    auto const wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now - profile.start);
    std::chrono::nanoseconds timed = profile.emit_time;
    for (auto const phase : profile.phases)
        timed += phase;
    // What neither a phase nor the emit time accounts for: 100 ms of wall time with 70 ms in
    // phases and 20 ms emitting leaves 10 ms. When the timed parts add up to more than the wall
    // time, this is zero, not negative.
    auto const other = timed > wall ? std::chrono::nanoseconds::zero() : wall - timed;

    Json json = Json::object();
    json["outcome"] = std::string(outcome);
    json["wallMs"] = rounded_milliseconds(wall);
    for (std::size_t index = 0; index < phase_count; ++index)
        json[std::string(phase_keys[index])] = rounded_milliseconds(profile.phases[index]);
    json["emitMs"] = rounded_milliseconds(profile.emit_time);
    json["emits"] = profile.emits;
    json["otherMs"] = rounded_milliseconds(other);
    json["stagedFiles"] = profile.staged_files;
    json["directFiles"] = profile.direct_files;
    return json;
}

void write_engine_profile(
    quickroute::HotkeyDiagnostics const* log, EngineProfile const& profile, std::string_view outcome)
{
    if (!log)
        return;
    // The default `now` is taken in this call, so the wall time runs up to the writing of the
    // line.
    quickroute::append_hotkey_diagnostic(
        *log, "engine-profile", json_compact(engine_profile_json(profile, outcome), KeyOrder::Sorted));
}

void count_transfer_event(TransferEventStats& stats, std::string_view name, Json const& payload)
{
    auto const found = stats.events.find(name);
    if (found == stats.events.end())
        stats.events.emplace(std::string(name), 1);
    else
        found->second = saturating_add(found->second, 1);

    // A batch with 40 outcomes adds 1 to its event's count and 40 to the outcomes; without an
    // "outcomes" array only the event counts.
    if (name == "transfer-file-outcomes" && payload.is_object()) {
        auto const outcomes = payload.find("outcomes");
        if (outcomes != payload.end() && outcomes->is_array())
            stats.outcomes = saturating_add(stats.outcomes, outcomes->size());
    }
}

std::string summarize_transfer_events(TransferEventStats const& stats)
{
    Json events = Json::object();
    std::uint64_t total = 0;
    for (auto const& [name, count] : stats.events) {
        events[name] = count;
        total = saturating_add(total, count);
    }
    Json summary = Json::object();
    summary["events"] = std::move(events);
    summary["outcomes"] = stats.outcomes;
    summary["total"] = total;
    return json_compact(summary, KeyOrder::Sorted);
}

void write_transfer_event_stats(quickroute::HotkeyDiagnostics const* log, TransferEventStats const& stats)
{
    if (log)
        quickroute::append_hotkey_diagnostic(*log, "transfer-events", summarize_transfer_events(stats));
}

} // namespace fenk::copy
