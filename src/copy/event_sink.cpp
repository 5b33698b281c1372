/*
 * Carries each transfer event from the sink to the emitter, which moves the payload along and may
 * end its path at the ledger. What the ledger does not take is counted in the shared stats and
 * broadcast. Written files gather in the emitter until the first end event, so they must be
 * collected before it to be handed over with it.
 */
#include "copy/event_sink.h"

#include "copy/transfer_events.h"
#include "records/ledger_events.h"
#include "security/scan_session.h"
#include "support/json_value.h"

namespace fenk::copy {

TransferEmitter::TransferEmitter(EmitterOptions options, TransferEventStats& stats)
    : m_options(std::move(options))
    , m_stats(stats)
{ }

void TransferEmitter::emit_transfer_event(std::string_view event, Json payload)
{
    bool const end = is_end_event(event);
    // Before the front end hears of the end: the files are in the session, and a new
    // copy may wait for this one's slot.
    if (end && !m_handed_off) {
        // The exchange leaves the list empty, so take_written_files returns nothing handed over
        // here. Without a session the files stay in the list, though the flag below is set all the
        // same.
        if (m_options.scan_session)
            security::start_scan_session(*m_options.scan_session, std::exchange(m_written_files, {}));
        m_handed_off = true;
    }
    if (end && m_options.activity)
        m_options.activity->finishing.exchange(true);
    // Added before the ledger and the broadcast, so both see the field.
    if (event == "transfer-started" && m_options.from_workflow)
        payload["workflowDestination"] = m_options.destination;
    // A true result ends the event here, neither counted nor broadcast; the end-of-job steps above
    // have already run.
    if (m_options.ledger
        && records::record_ledger_event(
            *m_options.ledger, event, payload, m_options.destination, m_options.symlink_mode, m_options.privacy_guard))
        return;
    count_transfer_event(m_stats, event, payload);
    if (m_options.broadcast)
        m_options.broadcast(event, payload);
}

void TransferEmitter::collect_written_file(WrittenFile file) { m_written_files.push_back(std::move(file)); }

InstrumentedSink::InstrumentedSink(TransferEmitter& emitter, ConflictChannel& channel, EngineProfile& profile,
    std::optional<quickroute::HotkeyDiagnostics> diagnostics_log)
    : m_emitter(emitter)
    , m_channel(channel)
    , m_profile(profile)
    , m_log(std::move(diagnostics_log))
{ }

void InstrumentedSink::sink_transfer_event(std::string_view event, Json payload)
{
    auto const began = MonotonicClock::now();
    if (event == "transfer-conflict") {
        auto const transfer = payload.find("transferId");
        auto const token = payload.find("conflictToken");
        // A conflict lacking either string is not registered but still travels on to the emitter.
        if (transfer != payload.end() && token != payload.end() && transfer->is_string() && token->is_string())
            post_conflict(m_channel, transfer->get<std::string>(), token->get<std::string>());
    } else if (event == "transfer-copy-strategy" && m_log) {
        quickroute::append_hotkey_diagnostic(*m_log, "copy-strategy", json_compact(payload, KeyOrder::Sorted));
    }
    m_emitter.emit_transfer_event(event, std::move(payload));
    // The time covers the conflict and logging steps as well as the whole emitter pass. Events the
    // ledger took count as emits too, so this number can exceed the total in the stats.
    m_profile.emit_time += MonotonicClock::now() - began;
    ++m_profile.emits;
}

} // namespace fenk::copy
