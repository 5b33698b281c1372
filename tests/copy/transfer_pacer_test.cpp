// The pacer on a simulated clock: the speed cap, pauses, conflict waits and the
// figures of transfer-progress.

#include <cmath>

#include <gtest/gtest.h>

#include "copy/transfer_pacer.h"
#include "copy_test_support.h"
#include "support/json_value.h"

namespace fenk::copy {
namespace {

using namespace std::chrono_literals;
using test::SimulatedClock;

// Checks the pacer's arithmetic without real waiting: a test moves SimulatedClock by hand, and any
// sleep of the pacer shows in the clock's time, its sleep count and its longest sleep. Throttle
// draws on a bucket of bytes that refills at the cap, while speed and percent come from the
// counters fed by add_copied and add_accounted. The tests run on one thread, so a pause or cancel
// that has to change during a wait is set from the clock's on_sleep hook. The last test follows
// the figures into the JSON payload and the sink.
TEST(TransferPacer, sizes_its_burst_from_the_cap)
{
    SimulatedClock clock;
    auto const burst = [&](std::uint32_t cap) { return TransferPacer(clock, clock.now(), cap).burst(); };
    // A tenth of a second at cap 1 would be only 104,857 bytes, so the floor of 256 KiB applies.
    // From cap 3 on the tenth is larger: 3 * 1,048,576 / 10 = 314,572.8, rounded to 314,573.
    EXPECT_EQ(burst(1), 262'144u);
    EXPECT_EQ(burst(3), 314'573u);
    EXPECT_EQ(burst(100), 10'485'760u);
    EXPECT_EQ(burst(10'000), 1'048'576'000u);
    // A cap of 0 means no limit, not a limit of zero bytes.
    TransferPacer const uncapped(clock, clock.now(), 0);
    EXPECT_FALSE(uncapped.capped());
    EXPECT_EQ(uncapped.burst(), 0u);
    EXPECT_EQ(uncapped.rate(), 0.0);
}

TEST(TransferPacer, without_a_cap_throttle_never_sleeps)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 0);
    TransferControl control;
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(pacer.throttle(control, 262'144));
    EXPECT_EQ(clock.sleeps, 0u);
    // The cancel must be seen even on the path that has no bucket to wait for.
    control.cancelled = true;
    EXPECT_FALSE(pacer.throttle(control, 1));
}

TEST(TransferPacer, holds_a_cap_of_100_within_one_percent_over_seconds_after_its_first_burst)
{
    SimulatedClock clock;
    auto const start = clock.now();
    TransferPacer pacer(clock, start, 100);
    TransferControl control;
    double const rate = 100.0 * 1'048'576.0;

    // The bucket starts full: the first 10 MiB pass without any wait.
    std::uint64_t sent = 0;
    // 10,485,760 / 262,144 is exactly 40 writes, which use up the whole burst and leave nothing
    // for the steady phase.
    while (sent + 262'144 <= 10'485'760) {
        ASSERT_TRUE(pacer.throttle(control, 262'144));
        sent += 262'144;
    }
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(clock.sleeps, 0u);

    // Then five simulated seconds of 256 KiB writes, each taking 1 ms of work.
    auto const steady_from = clock.now();
    std::uint64_t steady_bytes = 0;
    // At 100 MiB/s a 256 KiB write costs 2.5 ms. The work takes 1 ms of that, so throttle has to
    // sleep about 1.5 ms per write and must credit the time spent working.
    while (clock.now() - steady_from < 5s) {
        ASSERT_TRUE(pacer.throttle(control, 262'144));
        steady_bytes += 262'144;
        clock.advance(1ms);
    }
    double const seconds = std::chrono::duration<double>(clock.now() - steady_from).count();
    double const achieved = static_cast<double>(steady_bytes) / seconds;
    EXPECT_NEAR(achieved / rate, 1.0, 0.01) << achieved / 1'048'576.0 << " MiB/s";
    EXPECT_LE(clock.longest_sleep, 20ms);

    // Over the whole run, burst included, the average approaches the cap.
    double const overall
        = static_cast<double>(sent + steady_bytes) / std::chrono::duration<double>(clock.now() - start).count();
    // The burst adds 10 MiB to about 500 MiB of steady writes, some 2 percent over the cap, hence
    // the wider tolerance here.
    EXPECT_NEAR(overall / rate, 1.0, 0.03);
}

TEST(TransferPacer, an_empty_bucket_at_cap_1_waits_a_quarter_second_for_256_kib_in_short_sleeps)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 1);
    TransferControl control;
    ASSERT_TRUE(pacer.throttle(control, 262'144)); // empties the bucket
    auto const before = clock.now();
    int checks = 0;
    clock.on_sleep = [&](auto) { ++checks; };
    ASSERT_TRUE(pacer.throttle(control, 262'144));
    auto const waited = clock.now() - before;
    // 262,144 bytes at 1,048,576 bytes per second take 0.25 s.
    EXPECT_GE(waited, 250ms);
    EXPECT_LE(waited, 251ms);
    EXPECT_LE(clock.longest_sleep, 20ms);
    // With sleeps of at most 20 ms, 250 ms need at least 13 of them, and each is a chance to
    // notice a cancel.
    EXPECT_GE(checks, 12);

    // A cancel during such a wait is seen at the next 20 ms check.
    clock.on_sleep = [&](std::chrono::nanoseconds now) {
        // The time is still measured from before the first wait, which took about 250 ms, so the
        // cancel lands some 50 ms into this second one, well before its tokens are earned.
        if (now - before > 300ms)
            control.cancelled = true;
    };
    EXPECT_FALSE(pacer.throttle(control, 262'144));
}

TEST(TransferPacer, a_pause_adds_no_active_time_and_no_tokens)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 1);
    TransferControl control;
    clock.advance(2s);
    // 4 MiB over the 2 s of active time give an average of 2 MiB/s. Counting the ten paused
    // seconds would pull it down to a third of a MiB/s.
    pacer.add_copied(4 * 1'048'576);
    ASSERT_TRUE(pacer.throttle(control, 262'144)); // bucket empty now
    double const speed_before = pacer.average_speed();
    auto const active_before = pacer.active_elapsed();

    control.paused = true;
    auto const paused_at = clock.now();
    // The wait sleeps in steps and looks at the flag again after them, so clearing it from the
    // hook is what ends the pause.
    clock.on_sleep = [&](std::chrono::nanoseconds now) {
        if (now - paused_at >= 10s)
            control.paused = false;
    };
    ASSERT_TRUE(pacer.wait_while_paused(control));
    EXPECT_GE(clock.now() - paused_at, 10s);
    EXPECT_EQ(pacer.active_elapsed(), active_before);
    EXPECT_DOUBLE_EQ(pacer.average_speed(), speed_before);
    clock.on_sleep = nullptr;

    // The bucket earned nothing for the ten seconds: the next 256 KiB still waits.
    auto const resumed = clock.now();
    ASSERT_TRUE(pacer.throttle(control, 262'144));
    // Ten seconds at cap 1 would have refilled the bucket many times over, and this write would
    // then pass without a wait. The limit is 1 ms under the full 250 ms to leave room for
    // rounding.
    EXPECT_GE(clock.now() - resumed, 249ms);
}

TEST(TransferPacer, a_cancel_while_paused_ends_the_wait_at_once_and_leaves_the_clock_stopped)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 0);
    TransferControl control;
    clock.advance(3s);
    control.paused = true;
    auto const paused_at = clock.now();
    clock.on_sleep = [&](std::chrono::nanoseconds now) {
        if (now - paused_at >= 1s)
            control.cancelled = true;
    };
    EXPECT_FALSE(pacer.wait_while_paused(control));
    // The flag is set during a sleep, so the wait may run over by one 20 ms step at most.
    EXPECT_LE(clock.now() - paused_at, 1s + 20ms);
    EXPECT_EQ(pacer.active_elapsed(), 3s);
    // A cancelled wait does not start active time again, so time passing afterwards must not
    // change the figure.
    clock.advance(5s);
    EXPECT_EQ(pacer.active_elapsed(), 3s);
}

TEST(TransferPacer, a_conflict_answered_after_30_seconds_counts_neither_in_active_time_nor_toward_the_bucket)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 1);
    TransferControl control;
    clock.advance(1s);
    ASSERT_TRUE(pacer.throttle(control, 262'144));
    // The pair begin_pause and restart_pacing_window brackets the time spent on the question: the
    // 30 s between them are left out of active time, and tokens are earned only from the restart
    // on.
    pacer.begin_pause();
    clock.advance(30s);
    pacer.restart_pacing_window();
    EXPECT_EQ(pacer.active_elapsed(), 1s);
    auto const before = clock.now();
    ASSERT_TRUE(pacer.throttle(control, 262'144));
    EXPECT_GE(clock.now() - before, 249ms);
}

TEST(TransferPacer, samples_progress_every_250_ms_or_when_forced)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 0);
    clock.advance(300ms);
    pacer.add_copied(3 * 1'048'576);
    pacer.add_accounted(3 * 1'048'576);
    auto const first = pacer.sample_progress(6 * 1'048'576, false);
    ASSERT_TRUE(first);
    // 3 MiB in 0.3 s are 10 MiB/s, taken unsmoothed because there is no earlier speed to blend
    // with.
    EXPECT_NEAR(first->speed, 10.0, 1e-9); // the raw rate of the first sample
    EXPECT_NEAR(first->percent, 50.0, 1e-9);
    EXPECT_NEAR(first->active_seconds, 0.3, 1e-9);

    clock.advance(100ms);
    // Only 100 ms have passed since the last sample, so nothing is due. This refused call must not
    // move the start of the interval, or the next sample would come too late.
    EXPECT_FALSE(pacer.sample_progress(6 * 1'048'576, false));

    // Later samples move toward the raw rate by 1 - e^(-dt/1.5).
    clock.advance(150ms); // 250 ms since the last sample
    pacer.add_copied(1'048'576 / 2);
    auto const second = pacer.sample_progress(6 * 1'048'576, false);
    ASSERT_TRUE(second);
    double const raw = 0.5 / 0.25;
    // The raw rate is 2 MiB/s and the weight 1 - e^(-1/6) is about 0.154, so the speed falls from
    // 10 to about 8.77 rather than straight to 2.
    EXPECT_NEAR(second->speed, 10.0 + (raw - 10.0) * (1 - std::exp(-0.25 / 1.5)), 1e-9);

    // Forced 1 ms later: a fresh sample over that 1 ms.
    clock.advance(1ms);
    auto const forced = pacer.sample_progress(6 * 1'048'576, true);
    ASSERT_TRUE(forced);
    // No bytes were added in that 1 ms, so the raw rate is 0 and the speed drops slightly.
    EXPECT_LT(forced->speed, second->speed);
    // Forced with no active time elapsed at all: the previous speed.
    auto const again = pacer.sample_progress(6 * 1'048'576, true);
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->speed, forced->speed);
}

TEST(TransferPacer, percent_is_100_for_an_empty_plan_and_never_passes_100)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 0);
    // Both the plan and the active time are zero here, so neither percent nor the speeds may come
    // from a plain division.
    auto const empty = pacer.sample_progress(0, true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->percent, 100.0);
    EXPECT_EQ(empty->speed, 0.0);
    EXPECT_EQ(empty->average_speed, 0.0);
    pacer.add_accounted(500);
    clock.advance(1s);
    // 500 accounted bytes of a plan of 100 would be 500 percent without the limit.
    EXPECT_EQ(pacer.sample_progress(100, true)->percent, 100.0);
}

TEST(TransferPacer, counters_saturate_and_can_be_put_back_for_a_retried_file)
{
    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 0);
    pacer.add_copied(UINT64_MAX - 1);
    // Plain unsigned addition would wrap round to 8 here.
    pacer.add_copied(10);
    EXPECT_EQ(pacer.bytes_copied(), UINT64_MAX);
    // The values replace the counters instead of being added, copied bytes first and accounted
    // bytes second, so a file that starts again is not counted twice.
    pacer.restore_counters(7, 8);
    EXPECT_EQ(pacer.bytes_copied(), 7u);
    EXPECT_EQ(pacer.bytes_accounted(), 8u);
}

TEST(TransferProgress, payload_lists_its_keys_in_order_and_rounds_half_away_from_zero)
{
    ProgressSample const sample {
        .bytes_copied = 10,
        .bytes_accounted = 12,
        .speed = 1.25,
        .average_speed = 0.04999,
        .active_seconds = 2.005,
        .percent = 99.95,
    };
    auto const payload = progress_payload(sample, ProgressPosition { "a/b.txt", 3, 9, 1000 });
    // Speeds and percent keep one decimal, active seconds two. The tie 1.25 becomes 1.3, where
    // rounding to even would give 1.2, and 99.95 shows as 100.0.
    EXPECT_EQ(json_compact(payload),
        R"({"activeElapsedSecs":2.01,"avgSpeedMbps":0.0,"bytesAccounted":12,"bytesCopied":10,)"
        R"("currentFile":"a/b.txt","fileIndex":3,"percent":100.0,"speedMbps":1.3,"totalBytes":1000,)"
        R"("totalFiles":9})");
    EXPECT_EQ(round_to(-0.25, 1), -0.3);

    SimulatedClock clock;
    TransferPacer pacer(clock, clock.now(), 0);
    std::vector<std::string> sent;
    ProgressSink const sink = [&](std::string_view name, Json const&) { sent.emplace_back(name); };
    // The bytes are counted although no event is sent, which is why the total at the end is 20.
    add_copied_bytes(sink, pacer, ProgressPosition { "f", 0, 1, 100 }, 10); // no time yet: nothing due
    EXPECT_TRUE(sent.empty());
    clock.advance(300ms);
    add_copied_bytes(sink, pacer, ProgressPosition { "f", 0, 1, 100 }, 10);
    EXPECT_EQ(sent, (std::vector<std::string> { "transfer-progress" }));
    // No time has passed since the last event, so only the force flag lets this one through. It
    // adds no bytes.
    emit_transfer_progress(sink, pacer, ProgressPosition { "f", 0, 1, 100 }, true);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(pacer.bytes_accounted(), 20u);
}

} // namespace
} // namespace fenk::copy
