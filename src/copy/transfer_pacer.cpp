/*
 * Keeps the time and byte figures of one copy job and slows its writes down to a speed cap. A copy
 * loop asks throttle before it writes and reports the bytes afterwards; the counters then feed the
 * progress samples, which are timed by active time, so a pause brings no unforced sample nearer.
 * The pause and cancel flags are read from the TransferControl passed in, while the pacer's own
 * fields are plain values, so calls from several threads need ordering from outside.
 */
#include "copy/transfer_pacer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "support/json_value.h"

namespace fenk::copy {
namespace {

using std::chrono::nanoseconds;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

double seconds(nanoseconds duration) { return static_cast<double>(duration.count()) / 1e9; }

nanoseconds non_negative(nanoseconds duration) { return duration.count() < 0 ? nanoseconds::zero() : duration; }

class SteadyPacerClock final : public PacerClock {
public:
    nanoseconds now() override { return monotonic_now(); }
    void sleep_for(nanoseconds duration) override { std::this_thread::sleep_for(duration); }

private:
    static nanoseconds monotonic_now()
    {
        return std::chrono::duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

// round(x) as a 64-bit unsigned value, saturating; round half away from zero.
std::uint64_t round_to_u64(double value)
{
    double const rounded = std::round(value);
    // Written as a negation so that NaN also ends up as 0.
    if (!(rounded > 0))
        return 0;
    // This is 2^64, the first value that no longer fits; converting it or anything larger would be
    // undefined behaviour.
    if (rounded >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(rounded);
}

} // namespace

PacerClock& steady_pacer_clock()
{
    static SteadyPacerClock clock;
    return clock;
}

double round_to(double value, int decimals)
{
    double const scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

TransferPacer::TransferPacer(
    PacerClock& clock, nanoseconds start, std::uint32_t speed_cap_mbps, std::uint64_t minimum_burst)
    : m_clock(clock)
    , m_start(start)
{
    // Time between `start` and this construction is not active time: active_elapsed subtracts this
    // origin.
    m_origin = since_start();
    if (speed_cap_mbps == 0)
        return;
    m_rate = static_cast<double>(speed_cap_mbps) * static_cast<double>(bytes_per_mib);
    // The bucket holds a tenth of a second of the rate, but at least the minimum burst. With the
    // default minimum, 1 MiB/s gives 104'858 bytes and is raised to 262'144, while 10 MiB/s gives
    // 1'048'576. It starts full, so the first burst passes without a wait.
    m_burst = std::max(minimum_burst, round_to_u64(0.1 * m_rate));
    m_tokens = static_cast<double>(m_burst);
    // A set value also marks the pacer as capped; without a cap it stays empty and throttle passes
    // at once.
    m_last_refill = since_start();
}

TransferPacer::TransferPacer(std::uint32_t speed_cap_mbps, std::uint64_t minimum_burst)
    : TransferPacer(steady_pacer_clock(), steady_pacer_clock().now(), speed_cap_mbps, minimum_burst)
{ }

nanoseconds TransferPacer::since_start() const { return m_clock.now() - m_start; }

void TransferPacer::begin_pause()
{
    // A second call keeps the first starting point, so time already paused is not lost.
    if (!m_paused_at)
        m_paused_at = since_start();
}

void TransferPacer::end_pause()
{
    auto const paused_at = std::exchange(m_paused_at, std::nullopt);
    if (!paused_at)
        return;
    auto const length = since_start() - *paused_at;
    if (length.count() > 0)
        m_paused_total += length;
}

nanoseconds TransferPacer::active_elapsed() const
{
    // During an open pause the clock stands still at the moment the pause began.
    nanoseconds const now = m_paused_at ? *m_paused_at : since_start();
    return non_negative(non_negative(now - m_origin) - m_paused_total);
}

bool TransferPacer::hold_while_paused(TransferControl const& control)
{
    if (!control.paused.load())
        return true;
    begin_pause();
    while (control.paused.load()) {
        if (control.cancelled.load())
            return false; // the pause stays open: a cancelled copy shows its time up to it
        m_clock.sleep_for(pacer_poll_interval);
    }
    end_pause();
    if (m_last_refill)
        m_last_refill = since_start(); // a pause earns no tokens
    return true;
}

bool TransferPacer::wait_while_paused(TransferControl const& control)
{
    if (!hold_while_paused(control))
        return false;
    // hold_while_paused looks at the cancel flag only during a pause, so a copy that was not
    // paused is checked here.
    return !control.cancelled.load();
}

// Each turn refills the bucket for the time passed, then either takes the tokens or sleeps one
// short step and looks at the flags again. At 1 MiB/s with a burst of 262'144, a full bucket lets
// one such request through at once and the next waits about 0.25 s. Tokens never exceed the burst,
// so a larger request would loop until cancelled.
bool TransferPacer::throttle(TransferControl const& control, std::uint64_t bytes)
{
    for (;;) {
        if (!hold_while_paused(control))
            return false;
        if (control.cancelled.load())
            return false;
        if (!m_last_refill)
            return true;

        auto const now = since_start();
        double const dt = std::max(0.0, seconds(now - *m_last_refill));
        m_tokens = std::min(m_tokens + dt * m_rate, static_cast<double>(m_burst));
        m_last_refill = now;

        double const wanted = static_cast<double>(bytes);
        if (m_tokens >= wanted) {
            m_tokens -= wanted;
            return true;
        }
        auto const wait = nanoseconds(static_cast<std::int64_t>(std::round((wanted - m_tokens) / m_rate * 1e9)));
        if (wait.count() <= 0) {
            // Less than a nanosecond's worth is missing: pass now. The bucket is
            // emptied, so that requests made back to back cannot pass free on the
            // same fraction of a byte.
            m_tokens = 0;
            return true;
        }
        m_clock.sleep_for(std::min<nanoseconds>(wait, pacer_poll_interval));
    }
}

void TransferPacer::restart_pacing_window()
{
    end_pause();
    // Otherwise the next throttle would count the whole wait as earning time and could refill the
    // bucket.
    if (m_last_refill)
        m_last_refill = since_start();
}

double TransferPacer::average_speed() const
{
    double const s = seconds(active_elapsed());
    return s > 0 ? static_cast<double>(m_bytes_copied) / static_cast<double>(bytes_per_mib) / s : 0.0;
}

std::optional<ProgressSample> TransferPacer::sample_progress(std::uint64_t total_bytes, bool force)
{
    auto const now = active_elapsed();
    auto const dt = now - m_last_sample_at;
    // A forced sample with no active time since the last one skips the speed update, which would
    // divide by zero, and reports the previous speed.
    bool const due = dt >= progress_sample_interval || (force && dt.count() > 0);
    if (due) {
        double const raw = static_cast<double>(m_bytes_since_sample) / static_cast<double>(bytes_per_mib) / seconds(dt);
        // Exponential smoothing with a time constant of 1.5 s, weighted by the real gap between
        // samples. After 0.25 s the new reading counts for about 15%: from 100 MiB/s, a raw 200
        // gives about 115. The first reading is taken as it is.
        if (m_smoothed_speed)
            m_smoothed_speed = *m_smoothed_speed + (raw - *m_smoothed_speed) * (1.0 - std::exp(-seconds(dt) / 1.5));
        else
            m_smoothed_speed = raw;
        m_last_sample_at = now;
        m_bytes_since_sample = 0;
    }
    if (!due && !force)
        return std::nullopt;

    ProgressSample sample;
    sample.bytes_copied = m_bytes_copied;
    sample.bytes_accounted = m_bytes_accounted;
    sample.speed = m_smoothed_speed.value_or(0.0);
    sample.active_seconds = seconds(now);
    sample.average_speed = sample.active_seconds > 0
        ? static_cast<double>(m_bytes_copied) / static_cast<double>(bytes_per_mib) / sample.active_seconds
        : 0.0;
    // A job of zero bytes shows as finished, and the cap holds when more bytes were accounted than
    // the total.
    sample.percent = total_bytes == 0
        ? 100.0
        : std::min(static_cast<double>(m_bytes_accounted) / static_cast<double>(total_bytes) * 100.0, 100.0);
    return sample;
}

void TransferPacer::add_copied(std::uint64_t bytes)
{
    m_bytes_copied = saturating_add(m_bytes_copied, bytes);
    m_bytes_since_sample = saturating_add(m_bytes_since_sample, bytes);
}

void TransferPacer::add_accounted(std::uint64_t bytes) { m_bytes_accounted = saturating_add(m_bytes_accounted, bytes); }

void TransferPacer::restore_counters(std::uint64_t bytes_copied, std::uint64_t bytes_accounted)
{
    // The bytes since the last sample are left alone, so the next speed figure still includes what
    // the earlier attempt moved.
    m_bytes_copied = bytes_copied;
    m_bytes_accounted = bytes_accounted;
}

Json progress_payload(ProgressSample const& sample, ProgressPosition const& position)
{
    Json payload = Json::object();
    // Rounding happens only in the payload; the sample and the smoothed speed keep full precision.
    payload["activeElapsedSecs"] = round_to(sample.active_seconds, 2);
    payload["avgSpeedMbps"] = round_to(sample.average_speed, 1);
    payload["bytesAccounted"] = sample.bytes_accounted;
    payload["bytesCopied"] = sample.bytes_copied;
    payload["currentFile"] = std::string(position.current_file);
    payload["fileIndex"] = position.file_index;
    payload["percent"] = round_to(sample.percent, 1);
    payload["speedMbps"] = round_to(sample.speed, 1);
    payload["totalBytes"] = position.total_bytes;
    payload["totalFiles"] = position.total_files;
    return payload;
}

void emit_transfer_progress(
    ProgressSink const& sink, TransferPacer& pacer, ProgressPosition const& position, bool force)
{
    // The sample is taken even with an empty sink, so the sampling window moves on either way.
    auto const sample = pacer.sample_progress(position.total_bytes, force);
    if (sample && sink)
        sink("transfer-progress", progress_payload(*sample, position));
}

void add_copied_bytes(
    ProgressSink const& sink, TransferPacer& pacer, ProgressPosition const& position, std::uint64_t bytes)
{
    // Counting comes first, so that a sample due now already includes these bytes.
    pacer.add_copied(bytes);
    pacer.add_accounted(bytes);
    emit_transfer_progress(sink, pacer, position, false);
}

} // namespace fenk::copy
