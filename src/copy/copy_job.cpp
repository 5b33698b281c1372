/*
 * Carries a claimed copy through in three nested layers. run_copy_job owns the event statistics
 * and the slot, run_copy_task owns the emitter and the hand-off of written files, and run_transfer
 * makes the id and runs the engine with its events going through the sink to that emitter. The
 * engine's result passes back up unchanged while each layer finishes its own work, and the slot is
 * released only after the scan session's expiry thread has been started.
 */
#include "copy/copy_job.h"

#include <mutex>
#include <thread>

#include "copy/engine_profile.h"
#include "copy/event_sink.h"
#include "copy/transfer_engine.h"
#include "copy/transfer_ids.h"
#include "platform/process.h"
#include "security/scan_session.h"
#include "support/json_value.h"

namespace fenk::copy {
namespace {

Result<void> run_transfer(TransferEmitter& emitter, TransferRequest const& request, JobHandles const& handles)
{
    // A cancel may arrive between the command's last look and the start of this thread; it ends
    // the job before an id is made.
    if (handles.control->cancelled.load())
        return std::unexpected(Error::custom(ErrorKind::Cancelled, std::string(transfer_cancelled_text)));

    std::string transfer_id;
    if (request.verified_delivery_folder) {
        auto made = make_verified_transfer_id();
        if (!made)
            return std::unexpected(Error::custom(ErrorKind::Other, made.error()));
        transfer_id = std::move(*made);
    } else {
        transfer_id = next_plain_transfer_id();
    }
    // The channel learns the id before the engine starts, because the engine waits for conflict
    // answers under this id.
    begin_transfer(*handles.conflict, transfer_id);

    EngineProfile profile;
    InstrumentedSink sink(emitter, *handles.conflict, profile, request.diagnostics_log);
    TransferInputs const inputs {
        .sources = request.sources,
        .destination = request.destination,
        .symlink_mode = request.symlink_mode,
        .privacy_guard = request.privacy_guard,
        .speed_cap_mbps = request.speed_cap_mbps,
        .transfer_id = transfer_id,
        .diagnostics_log = request.diagnostics_log,
        .verified_folder = request.verified_delivery_folder,
    };
    // The callbacks refer to the local sink and the caller's emitter, so they must not be kept or
    // called after execute_transfer has returned.
    EngineHandles const engine {
        .sink = [&sink](std::string_view event, Json payload) { sink.sink_transfer_event(event, std::move(payload)); },
        .profile = profile,
        .control = *handles.control,
        .conflicts = *handles.conflict,
        .collect_written_file = [&emitter](WrittenFile file) { emitter.collect_written_file(std::move(file)); },
        .disks = handles.disks,
    };
    auto result = execute_transfer(engine, inputs);

    // Success and the cancel flag are both passed on, and the profile is written for a failed copy
    // as well.
    auto const outcome = engine_outcome(result.has_value(), handles.control->cancelled.load());
    write_engine_profile(request.diagnostics_log ? &*request.diagnostics_log : nullptr, profile, outcome);
    return result;
}

Result<void> run_copy_task(TransferRequest const& request, JobHandles const& handles,
    std::shared_ptr<TransferActivity> const& activity, TransferEventStats& stats)
{
    // The emitter ends with this function, before run_copy_job writes the statistics it was given.
    TransferEmitter emitter(
        EmitterOptions {
            .broadcast = handles.broadcast,
            .scan_session = handles.scan_session,
            .activity = activity,
            .ledger = handles.ledger,
            .destination = request.destination,
            .from_workflow = request.workflow_destination.has_value(),
            .symlink_mode = request.symlink_mode,
            .privacy_guard = request.privacy_guard,
        },
        stats);
    auto result = run_transfer(emitter, request, handles);
    // Files written after the hand-off at the end event go with the job; a job that
    // sent no end event hands over what it has now.
    auto written = emitter.take_written_files();
    // The result plays no part here: a copy that stopped in its third file without an end event
    // still hands over the two it had collected.
    if (!emitter.handed_off() && handles.scan_session)
        security::start_scan_session(*handles.scan_session, std::move(written));
    return result;
}

} // namespace

Result<void> run_copy_job(TransferRequest request, JobHandles handles, TransferSlot slot)
{
    TransferEventStats stats;
    auto result = run_copy_task(request, handles, slot.activity(), stats);
    write_transfer_event_stats(request.diagnostics_log ? &*request.diagnostics_log : nullptr, stats);

    std::optional<std::uint64_t> generation;
    if (handles.scan_session) {
        // The lock covers only the copying of the number. It is read while the slot is still held,
        // so a later copy cannot have replaced the session yet.
        std::lock_guard const lock(handles.scan_session->mutex);
        if (handles.scan_session->session)
            generation = handles.scan_session->session->generation;
    }
    // Detached so that the job need not wait out the hold; the thread shares ownership of the
    // state and keeps it alive.
    if (generation)
        std::thread(scan_session_expiry, *generation, handles.scan_session, scan_session_hold, scan_session_poll)
            .detach();
    slot.release();
    // What the copy's threads freed goes back to the system: their heaps would
    // otherwise keep a large copy's high-water mark for the rest of the day.
    platform::release_free_memory();
    return result;
}

void scan_session_expiry(std::uint64_t generation, std::shared_ptr<security::VtScanSessionState> state,
    std::chrono::seconds hold, std::chrono::milliseconds poll)
{
    // With generation 7 given, a session numbered 8 or no session at all counts as gone. The lock
    // is taken anew for each look and not held while sleeping.
    auto const current = [&] {
        std::lock_guard const lock(state->mutex);
        return state->session && state->session->generation == generation;
    };
    auto const deadline = std::chrono::steady_clock::now() + hold;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        if (!current())
            return;
        // Sleeps one poll or what is left, whichever is shorter: with a 5 s poll and 2 s to go it
        // sleeps 2 s, so the deadline is not overshot by a whole poll.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, poll));
    }
    // The hold is a minimum: a session still reported as held is tried again after each poll, and
    // any other answer ends the thread.
    while (security::release_scan_session_if_idle(*state, generation) == security::SessionRelease::Held)
        std::this_thread::sleep_for(poll);
}

} // namespace fenk::copy
