/*
 * Checks how quick-route paths are gathered into batches and how the newest batch is then held for
 * a claim. Tests on the collector alone pass in time points by hand, so deadlines are checked
 * without sleeping, and they match each push's generation against the one a timer presents. One
 * test runs the scheduler against a runtime whose thread start is held back, to see what stopping
 * waits for. The last two cover the store-and-claim slot and its JSON payload.
 */
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>

#include <gtest/gtest.h>

#include "quickroute/pending_route.h"
#include "quickroute/route_batches.h"
#include "shell/shared_states.h"
#include "support/json_value.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::quickroute {
namespace {

using Clock = RouteBatchCollector::Clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

std::vector<std::string> one(std::string path) { return { std::move(path) }; }

TEST(RouteBatches, launch_batch_closes_at_its_cap_whatever_joins_it)
{
    RouteBatchCollector collector;
    auto const start = Clock::now();
    auto const launch = push_route_paths(collector, { "/a", "/b" }, FromLaunch::Yes, start);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->deadline, start + milliseconds(900));
    for (int i = 1; i <= 5; ++i) {
        // A second launch on its own would ask for 300 ms after itself, so the fifth, at 750,
        // would want 1050. While the launch batch is open the deadline stays at 900: joining
        // neither stretches nor shortens it.
        auto const joined
            = push_route_paths(collector, one("/s" + std::to_string(i)), FromLaunch::No, start + milliseconds(150 * i));
        EXPECT_EQ(joined->deadline, start + milliseconds(900)) << "push " << i;
    }
    EXPECT_EQ(collector.batch_paths.size(), 7u);
    // A batch is due exactly at its deadline: 899 takes nothing and leaves the batch whole, 900
    // takes it.
    EXPECT_FALSE(take_due_route_batch(collector, collector.push_generation, start + milliseconds(899)));
    auto const taken = take_due_route_batch(collector, collector.push_generation, start + milliseconds(900));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->front(), "/a");
    EXPECT_EQ(taken->back(), "/s5");
    EXPECT_FALSE(collector.deadline);
    EXPECT_FALSE(collector.cap);

    // Once the launch batch is gone, a second launch opens a batch of its own.
    auto const later = push_route_paths(collector, one("/late"), FromLaunch::No, start + milliseconds(1000));
    EXPECT_EQ(later->deadline, start + milliseconds(1300));
    EXPECT_FALSE(collector.cap);
}

TEST(RouteBatches, second_launches_move_the_deadline_and_only_the_latest_timer_takes_the_batch)
{
    RouteBatchCollector collector;
    auto const start = Clock::now();
    std::vector<std::uint64_t> generations;
    for (int i = 0; i < 20; ++i) {
        auto const pushed
            = push_route_paths(collector, one("/f" + std::to_string(i)), FromLaunch::No, start + milliseconds(100 * i));
        // No cap applies without a launch: the last push comes at 1900 and the batch closes at
        // 2200, well past the 900 a launch batch gets.
        EXPECT_EQ(pushed->deadline, start + milliseconds(100 * i + 300));
        generations.push_back(pushed->generation);
    }
    auto const end = start + milliseconds(1900 + 300);
    // The batch is already due at this time, so the generation alone turns the first timer away.
    EXPECT_FALSE(take_due_route_batch(collector, generations.front(), end)) << "an outdated timer takes nothing";
    auto const taken = take_due_route_batch(collector, generations.back(), end);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size(), 20u);
}

TEST(RouteBatches, a_push_that_finds_an_overdue_batch_closes_it_first)
{
    RouteBatchCollector collector;
    auto const start = Clock::now();
    push_route_paths(collector, one("/old"), FromLaunch::No, start);
    // The old batch was due at 300 and nobody had taken it by 400. The push moves it to
    // closed_batches and opens a new one, due at 400 + 300 = 700.
    auto const pushed = push_route_paths(collector, one("/new"), FromLaunch::No, start + milliseconds(400));
    EXPECT_TRUE(pushed->closed_overdue_batch);
    ASSERT_EQ(collector.closed_batches.size(), 1u);
    EXPECT_EQ(collector.closed_batches.front(), one("/old"));
    EXPECT_EQ(collector.batch_paths, one("/new"));
    EXPECT_EQ(pushed->deadline, start + milliseconds(700));
}

TEST(RouteBatches, empty_pushes_change_nothing_and_batches_hold_only_what_the_filter_reads)
{
    RouteBatchCollector collector;
    // An empty list opens no batch, even from a launch, and uses up no generation, so a timer set
    // earlier would still count as the latest.
    EXPECT_FALSE(push_route_paths(collector, {}, FromLaunch::Yes, Clock::now()));
    EXPECT_EQ(collector.push_generation, 0u);

    std::vector<std::string> many(3000, "/p");
    push_route_paths(collector, many, FromLaunch::No, Clock::now());
    push_route_paths(collector, many, FromLaunch::No, Clock::now());
    // 6000 paths are offered and 2048 kept. Equal paths count one by one, as the collector does
    // not drop repeats.
    EXPECT_EQ(collector.batch_paths.size(), 2048u);
}

TEST(RouteBatches, generations_wrap_past_zero)
{
    EXPECT_EQ(next_generation(0), 1u);
    EXPECT_EQ(next_generation(41), 42u);
    // Plain addition would give 0, the value of a collector that has had no push, so the count
    // goes on at 1.
    EXPECT_EQ(next_generation(UINT64_MAX), 1u);

    RouteBatchCollector collector;
    collector.push_generation = UINT64_MAX;
    EXPECT_EQ(push_route_paths(collector, one("/a"), FromLaunch::No, Clock::now())->generation, 1u);
}

// The program's end stops the scheduler before the runtime ends: a batch the scheduler
// is handing to the runtime at that moment must have left it before the stop returns.
TEST(RouteBatches, stopping_waits_for_a_batch_being_handed_on)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "a.txt", "a");
    // The blocking pool's first thread takes its time to fail to start, which holds
    // the scheduler inside the hand-over.
    std::mutex mutex;
    // The mutex, the condition and both flags are declared before the runtime, so they outlive it:
    // its thread starter uses them by reference.
    std::condition_variable changed;
    bool starting = false;
    bool go_on = false;
    Runtime runtime([&](std::function<void()>) -> std::thread {
        std::unique_lock lock(mutex);
        starting = true;
        changed.notify_all();
        // Waiting releases the mutex, which lets the test see starting and set go_on. Once go_on
        // is set, a further call passes straight through.
        changed.wait(lock, [&] { return go_on; });
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    testkit::RecordingDesktop desktop;
    App const app(AppConfig { .data_directory = dir / "data" }, desktop, runtime);
    shell::register_shared_states(app);
    auto const collector = std::make_shared<RouteBatchCollector>();
    collect_route_paths(app, collector, one((dir / "a.txt").string()), false);
    {
        std::unique_lock lock(mutex);
        // The stop must not be called before the scheduler is inside the hand-over, or it could
        // return at once and prove nothing.
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return starting; }));
    }

    // The stop blocks until go_on is set further down, so it needs a thread of its own; called
    // directly, it would hang the test.
    auto stopped = std::async(std::launch::async, [&] { stop_route_batches(*collector); });
    EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout) << "the stop did not wait for the hand-over";
    {
        std::lock_guard lock(mutex);
        go_on = true;
        changed.notify_all();
    }
    stopped.wait();
    std::size_t announced = 0;
    for (auto const& event : desktop.events())
        announced += event.name == "send-to-fenk";
    EXPECT_EQ(announced, 1u) << "the batch in hand is announced, not lost";
}

TEST(PendingRoute, claims_take_only_the_newest_batch)
{
    PendingQuickRoute pending;
    pending.generation_counter = 4;
    EXPECT_EQ(store_send_to_batch(pending, one("/A")), 5u);
    // The slot holds a single batch: /B, numbered 6, replaces /A, numbered 5.
    EXPECT_EQ(store_send_to_batch(pending, one("/B")), 6u);

    // A claim with an outdated generation gets nothing and leaves /B in place for the claim with
    // 6. That one empties the slot, so repeating it fails.
    EXPECT_FALSE(take_pending_send_to_fenk(pending, 5));
    auto const claimed = take_pending_send_to_fenk(pending, 6);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->files, one("/B"));
    EXPECT_EQ(claimed->generation, 6u);
    EXPECT_FALSE(take_pending_send_to_fenk(pending, 6));

    store_send_to_batch(pending, one("/C"));
    auto const any = take_pending_send_to_fenk(pending, std::nullopt);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->generation, 7u);
    EXPECT_FALSE(take_pending_send_to_fenk(pending, std::nullopt));

    // The shown route is another matter: claims and stores leave it alone.
    EXPECT_TRUE(read_pending_route(pending).files.empty());
    EXPECT_EQ(read_pending_route(pending).source, RouteSource::ContextMenu);
}

TEST(PendingRoute, payloads_keep_their_key_order_and_show_raw_bytes_as_text)
{
    // A lone 0xFF is not UTF-8 and becomes U+FFFD, the bytes EF BF BD. Without a generation, as in
    // the second payload, the key is left out rather than written as null.
    EXPECT_EQ(json_compact(send_to_fenk_payload({ "/a", "/b\xFF" }, RouteSource::ContextMenu, 3)),
        "{\"files\":[\"/a\",\"/b\xEF\xBF\xBD\"],\"source\":\"context_menu\",\"generation\":3}");
    EXPECT_EQ(json_compact(send_to_fenk_payload({}, RouteSource::Hotkey, std::nullopt)),
        "{\"files\":[],\"source\":\"hotkey\"}");
}

} // namespace
} // namespace fenk::quickroute
