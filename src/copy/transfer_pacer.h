#pragma once

// A copy job's byte counters and active-time clock, the pause and cancel
// handling, the speed cap's token bucket, and the figures of transfer-progress.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "copy/transfer_control.h"
#include "support/json.h"

namespace fenk::copy {

// The pacer's view of time: a monotonic reading and a sleep. The copy engine uses
// the steady clock; tests give a simulated clock whose sleep moves its time.
class PacerClock {
public:
    virtual ~PacerClock() = default;
    virtual std::chrono::nanoseconds now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The process's steady clock and the thread's real sleep.
PacerClock& steady_pacer_clock();

inline constexpr std::uint64_t bytes_per_mib = 1'048'576;
// The minimum burst the copy loop gives the speed cap: one read of its 256 KiB reader.
inline constexpr std::uint64_t minimum_speed_cap_burst = 262'144;
// The longest single sleep: pause, resume and cancel are noticed within it.
inline constexpr std::chrono::milliseconds pacer_poll_interval { 20 };
// Unforced progress is sent at most this often (of active time).
inline constexpr std::chrono::milliseconds progress_sample_interval { 250 };

struct ProgressSample {
    std::uint64_t bytes_copied { 0 };
    std::uint64_t bytes_accounted { 0 };
    double speed { 0 }; // MiB/s, smoothed
    double average_speed { 0 }; // MiB/s over the active time
    double active_seconds { 0 };
    double percent { 0 };
};

class TransferPacer {
public:
    // `start` is the clock's reading at the job's start; every time of the pacer is
    // a duration since it. A cap of 0 means no cap.
    TransferPacer(PacerClock& clock, std::chrono::nanoseconds start, std::uint32_t speed_cap_mbps,
        std::uint64_t minimum_burst = minimum_speed_cap_burst);
    // A pacer on the steady clock that starts now.
    explicit TransferPacer(std::uint32_t speed_cap_mbps, std::uint64_t minimum_burst = minimum_speed_cap_burst);

    // Stops the active-time clock (before a conflict question); no effect while it
    // is already stopped.
    void begin_pause();
    // Starts it again, adding the pause to the paused total.
    void end_pause();
    // The time the copy was active: pauses and conflict waits left out.
    std::chrono::nanoseconds active_elapsed() const;
    // Blocks while `paused` is set, in sleeps of at most 20 ms. False when the copy is
    // cancelled (at once, even while paused), else true.
    bool wait_while_paused(TransferControl const& control);
    // Waits until `bytes` may be written under the speed cap (at once without one),
    // handling a pause like wait_while_paused. False when the copy is cancelled.
    // `bytes` must not exceed burst().
    bool throttle(TransferControl const& control, std::uint64_t bytes);
    // After a conflict wait: ends the pause and gives the bucket no tokens for it.
    void restart_pacing_window();
    // MiB/s over the active time.
    double average_speed() const;
    // A progress sample when one is due (250 ms of active time since the last), or
    // always when `force` is set.
    std::optional<ProgressSample> sample_progress(std::uint64_t total_bytes, bool force);

    // The counters. Additions saturate at the largest 64-bit value.
    void add_copied(std::uint64_t bytes); // bytesCopied and bytesSinceSample
    void add_accounted(std::uint64_t bytes); // bytesAccounted
    std::uint64_t bytes_copied() const { return m_bytes_copied; }
    std::uint64_t bytes_accounted() const { return m_bytes_accounted; }
    // Puts the counters back to what they were before a file's retried attempt.
    void restore_counters(std::uint64_t bytes_copied, std::uint64_t bytes_accounted);

    bool capped() const { return m_last_refill.has_value(); }
    double rate() const { return m_rate; }
    std::uint64_t burst() const { return m_burst; }
    double tokens() const { return m_tokens; }

private:
    std::chrono::nanoseconds since_start() const;
    // Step 1 of wait_while_paused: false when cancelled during the pause.
    bool hold_while_paused(TransferControl const& control);

    PacerClock& m_clock;
    std::chrono::nanoseconds m_start;
    // Speed sample.
    std::optional<double> m_smoothed_speed;
    std::chrono::nanoseconds m_last_sample_at {};
    std::uint64_t m_bytes_since_sample { 0 };
    // Pause clock.
    std::optional<std::chrono::nanoseconds> m_paused_at;
    std::chrono::nanoseconds m_origin {};
    std::chrono::nanoseconds m_paused_total {};
    // Speed cap.
    double m_rate { 0 };
    std::uint64_t m_burst { 0 };
    double m_tokens { 0 };
    std::optional<std::chrono::nanoseconds> m_last_refill;
    // Counters.
    std::uint64_t m_bytes_copied { 0 };
    std::uint64_t m_bytes_accounted { 0 };
};

// Rounds half away from zero to `decimals` places (0.1 for speeds, 0.01 for seconds).
double round_to(double value, int decimals);

// Where transfer-progress goes: the job's batching sink (`emit_batched`).
using ProgressSink = std::function<void(std::string_view event, Json const& payload)>;

struct ProgressPosition {
    std::string_view current_file; // relative_output_path of the file being copied
    std::uint64_t file_index { 0 };
    std::uint64_t total_files { 0 };
    std::uint64_t total_bytes { 0 };
};

// The transfer-progress payload of a sample, its keys in ascending order.
Json progress_payload(ProgressSample const& sample, ProgressPosition const& position);

// Sends transfer-progress when sample_progress gives a sample.
void emit_transfer_progress(
    ProgressSink const& sink, TransferPacer& pacer, ProgressPosition const& position, bool force);

// The bulk copy loops' counter: adds `bytes` to bytesCopied,
// bytesAccounted and the sample, then offers unforced progress.
void add_copied_bytes(
    ProgressSink const& sink, TransferPacer& pacer, ProgressPosition const& position, std::uint64_t bytes);

} // namespace fenk::copy
