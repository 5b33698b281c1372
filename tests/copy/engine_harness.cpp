/*
 * Connects one engine run to the vectors a test reads. An engine event passes through an
 * InstrumentedSink and a TransferEmitter, whose broadcast callback stores it in events before
 * calling the test's hook; written files take their own callback into written. When the engine
 * returns, run checks the end events of that run and turns the engine's error into plain text,
 * keeping its kind in error_kind. The recordings are not cleared between runs, so the query
 * methods at the end cover all runs made on one harness.
 */
#include "copy/engine_harness.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "copy/event_sink.h"
#include "platform/paths.h"
#include "records/failed_ledger.h"

namespace fenk::copy::test {
namespace {

bool is_end_event(std::string_view name)
{
    return name == "transfer-error" || name == "transfer-cancelled" || name == "transfer-complete";
}

// What is demanded depends on the events themselves: with a transfer-started in the span there
// must be exactly one end event, without it none or one will do, and optional lowers the first
// rule to the second. The sequence started, error, progress passes the count but fails the check
// on the last event.
void expect_one_end_event_last(std::span<RecordedEvent const> events, bool optional)
{
    std::vector<std::string> ends;
    for (auto const& event : events)
        if (is_end_event(event.name))
            ends.push_back(event.name);
    bool const started
        = std::ranges::any_of(events, [](auto const& event) { return event.name == "transfer-started"; });
    if (started && !optional) {
        EXPECT_EQ(ends.size(), 1u) << "a job that started sends exactly one end event: " << fmt::format("{}", ends);
    } else {
        EXPECT_LE(ends.size(), 1u) << "a job sends at most one end event: " << fmt::format("{}", ends);
    }
    // An end event that was found proves the span is not empty, which events.back() needs.
    if (!ends.empty()) {
        EXPECT_TRUE(is_end_event(events.back().name))
            << "the end event is the last one, not " << events.back().name << " " << events.back().payload.dump();
    }
}

} // namespace

TransferInputs EngineHarness::inputs(
    std::vector<std::filesystem::path> const& sources, std::filesystem::path const& destination)
{
    TransferInputs made;
    for (auto const& source : sources)
        made.sources.push_back(source.native());
    made.destination = destination.native();
    made.transfer_id = transfer_id;
    return made;
}

std::expected<void, std::string> EngineHarness::run(TransferInputs const& given)
{
    // The id is set again on a copy, so inputs built before a test changed transfer_id still match
    // the id the channel is opened with.
    TransferInputs inputs = given;
    inputs.transfer_id = transfer_id;
    begin_transfer(channel, transfer_id);
    TransferEventStats stats;
    TransferEmitter emitter(
        EmitterOptions {
            .broadcast =
                [this](std::string_view name, Json const& payload) {
                    // Stored first, so a hook that calls payloads or outcomes already finds the
                    // event it is being told about.
                    events.push_back({ std::string(name), payload });
                    if (on_event)
                        on_event(events.back());
                },
            .ledger = with_ledger ? std::make_shared<records::FailedLedger>() : nullptr,
            .destination = inputs.destination,
            .symlink_mode = inputs.symlink_mode,
            .privacy_guard = inputs.privacy_guard,
        },
        stats);
    InstrumentedSink sink(emitter, channel, profile, inputs.diagnostics_log);
    EngineHandles const handles {
        .sink = [&sink](std::string_view name, Json payload) { sink.sink_transfer_event(name, std::move(payload)); },
        .profile = profile,
        .control = control,
        .conflicts = channel,
        .collect_written_file =
            [this](WrittenFile file) {
                written.push_back(std::move(file));
                if (on_written)
                    on_written(written.back());
            },
        .disks = &disks,
        .batch_clock = batch_clock,
        .pacer_clock = pacer_clock,
        .at_proof = at_proof,
        .start_proof_thread = start_proof_thread,
        .start_stage_thread = start_stage_thread,
    };
    // Marks where this run begins: after an earlier run left 5 events, the check starts at index 5
    // and does not count that run's end event.
    auto const first_event = events.size();
    auto const result = execute_transfer(handles, inputs);
    expect_one_end_event_last(std::span(events).subspan(first_event), end_event_optional);
    if (result) {
        // Clears the kind an earlier failed run may have left.
        error_kind.reset();
        return {};
    }
    error_kind = result.error().kind();
    return std::unexpected(result.error().message());
}

std::vector<Json> EngineHarness::payloads(std::string_view name) const
{
    std::vector<Json> found;
    for (auto const& event : events)
        if (event.name == name)
            found.push_back(event.payload);
    return found;
}

std::vector<std::string> EngineHarness::names() const
{
    std::vector<std::string> found;
    for (auto const& event : events)
        found.push_back(event.name);
    return found;
}

// Flattens the batches: two events with 512 and 76 outcomes give one list of 588.
std::vector<Json> EngineHarness::outcomes() const
{
    std::vector<Json> found;
    for (auto const& payload : payloads("transfer-file-outcomes"))
        for (auto const& outcome : payload.at("outcomes"))
            found.push_back(outcome);
    return found;
}

// A refused answer throws, so a test cannot go on as if the conflict were settled.
void EngineHarness::answer(Json const& conflict, std::string_view action)
{
    auto const answered = resolve_conflict(
        channel, conflict.at("transferId").get<std::string>(), conflict.at("conflictToken").get<std::string>(), action);
    if (!answered)
        throw std::runtime_error(answered.error());
}

} // namespace fenk::copy::test
