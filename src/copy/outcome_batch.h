#pragma once

// Per-file outcomes travel in batches: the batch gathers them and sends them as one
// transfer-file-outcomes before any other event, so that the front end has heard of
// every finished file before it hears of a conflict, an error or the end.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/transfer_events.h"

namespace fenk::copy {

inline constexpr std::size_t outcome_batch_limit = 512;
inline constexpr std::chrono::milliseconds outcome_flush_interval { 250 };

class OutcomeBatch {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `next` is the instrumented sink. The clock is the steady clock unless a test
    // gives its own.
    OutcomeBatch(std::string transfer_id, EventSink next, Clock clock = {});
    // Sends what is still pending.
    ~OutcomeBatch();
    OutcomeBatch(OutcomeBatch const&) = delete;
    OutcomeBatch& operator=(OutcomeBatch const&) = delete;

    // Adds one outcome; sends the batch when it holds 512, or when 250 ms have passed
    // since the last flush.
    void push_file_outcome(FileOutcome outcome);
    // Sends the pending outcomes, if any, as one transfer-file-outcomes.
    void flush_file_outcomes();
    // The batch's entry for events: progress takes the pending outcomes along only
    // once 250 ms have passed since the last flush; any other event flushes first.
    void emit_batched(std::string_view event, Json payload);

    std::size_t pending() const { return m_pending.size(); }

private:
    std::chrono::nanoseconds since_created() const;
    bool flush_due() const;

    std::string m_transfer_id;
    EventSink m_next;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_created;
    std::vector<FileOutcome> m_pending;
    std::chrono::nanoseconds m_last_flush {};
};

} // namespace fenk::copy
