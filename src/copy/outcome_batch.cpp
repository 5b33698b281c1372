/*
 * Outcomes and other events leave through the same sink, so the order in which they reach it is
 * settled here. No timer runs: a due batch waits for the next push, event or explicit flush, or
 * for the destructor.
 */
#include "copy/outcome_batch.h"

#include "support/json_value.h"

namespace fenk::copy {

OutcomeBatch::OutcomeBatch(std::string transfer_id, EventSink next, Clock clock)
    : m_transfer_id(std::move(transfer_id))
    , m_next(std::move(next))
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_created(m_clock())
{ }

OutcomeBatch::~OutcomeBatch() { flush_file_outcomes(); }

std::chrono::nanoseconds OutcomeBatch::since_created() const { return m_clock() - m_created; }

// Both sides count from construction: a flush at 300 ms makes the next one due at 550 ms. A flush
// with nothing pending does not move that point.
bool OutcomeBatch::flush_due() const { return since_created() >= m_last_flush + outcome_flush_interval; }

void OutcomeBatch::push_file_outcome(FileOutcome outcome)
{
    m_pending.push_back(std::move(outcome));
    if (m_pending.size() >= outcome_batch_limit || flush_due())
        flush_file_outcomes();
}

void OutcomeBatch::flush_file_outcomes()
{
    if (m_pending.empty())
        return;
    // Emptied before the sink is called, so a sink that throws cannot cause the same outcomes to
    // be sent twice.
    auto const outcomes = std::exchange(m_pending, {});
    m_last_flush = since_created();
    m_next("transfer-file-outcomes", outcomes_payload(m_transfer_id, outcomes));
}

void OutcomeBatch::emit_batched(std::string_view event, Json payload)
{
    if (event == "transfer-progress") {
        if (!m_pending.empty() && flush_due())
            flush_file_outcomes();
    } else {
        flush_file_outcomes();
    }
    m_next(event, std::move(payload));
}

} // namespace fenk::copy
