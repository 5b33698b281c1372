// The end of the program: commands in flight outlive the command table, a pool that
// cannot start a thread answers instead of ending the process, and the runtime's
// end waits for its work only until a deadline.

#include <atomic>
#include <future>
#include <system_error>

#include <gtest/gtest.h>

#include "ipc/dispatcher.h"
#include "support/json_value.h"
#include "testkit/recording_desktop.h"

namespace fenk {
namespace {

using namespace std::chrono_literals;

// Starts threads the way an exhausted system does: it throws the error that std::thread's
// constructor reports when no thread can be created.
std::thread no_thread(std::function<void()>)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// The reply refers to the caller's promise, which must therefore outlive the answer. It takes one
// answer; a second would throw from set_value.
Invocation invocation_of(std::string command, std::promise<CommandOutcome>& answer)
{
    return Invocation {
        .command = std::move(command),
        .payload = Json::object(),
        .window = "main",
        .reply = [&answer](CommandOutcome outcome) { answer.set_value(std::move(outcome)); },
    };
}

TEST(Shutdown, a_task_in_flight_keeps_its_command_after_the_table_is_gone)
{
    testkit::RecordingDesktop desktop;
    Runtime runtime;
    App const app(AppConfig {}, desktop, runtime);
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::promise<CommandOutcome> answer;
    {
        // The inner scope destroys the table while the task still waits at the gate. The captured
        // string lives in the command's closure, so the answer 64 needs that closure to be alive
        // after the table is gone.
        CommandTable table;
        table.add("slow", Runs::Async, [gate, held = std::string(64, 'x')](CommandCall const&) -> CommandOutcome {
            gate.wait();
            return Json(held.size());
        });
        ASSERT_TRUE(dispatch_command(table, app, invocation_of("slow", answer)));
    }
    release.set_value();
    auto const outcome = answer.get_future().get();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, Json(64));
    EXPECT_TRUE(runtime.shut_down(std::chrono::steady_clock::now() + 5s));
}

TEST(Shutdown, an_async_call_that_no_thread_can_run_is_answered_not_thrown)
{
    testkit::RecordingDesktop desktop;
    Runtime runtime(no_thread);
    App const app(AppConfig {}, desktop, runtime);
    CommandTable table;
    table.add("slow", Runs::Async, [](CommandCall const&) -> CommandOutcome { return Json(nullptr); });

    // Read straight after the call without waiting: no thread can start, so the refusal has to be
    // delivered before handle_bridge_call returns.
    std::optional<platform::BridgeReply> reply;
    handle_bridge_call(table, app,
        platform::BridgeCall {
            .command = "slow",
            .arguments = "{}",
            .window = "main",
            .reply = [&reply](platform::BridgeReply answer) { reply = std::move(answer); },
        });
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_TRUE(reply->json.starts_with("\"command slow could not be started: ")) << reply->json;
}

TEST(Shutdown, a_pool_with_a_thread_takes_work_it_cannot_start_another_thread_for)
{
    std::atomic<int> started { 0 };
    // The first start finds the count at 0 and succeeds; later ones throw. The pool may grow to
    // four threads but gets one.
    ThreadPool pool("test", 4, [&started](std::function<void()> body) {
        if (started.fetch_add(1) > 0)
            return no_thread({});
        return std::thread(std::move(body));
    });
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<int> ran { 0 };
    pool.post([gate, &ran] {
        gate.wait();
        ++ran;
    });
    // The only thread is held at the gate, so this post finds it busy and cannot add another. The
    // task must stay queued and run after the release, giving two runs on one thread.
    EXPECT_NO_THROW(pool.post([&ran] { ++ran; }));
    release.set_value();
    EXPECT_TRUE(pool.wait_idle_until(std::chrono::steady_clock::now() + 5s));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(pool.thread_count(), 1u);

    // With no thread at all, nobody would ever run a queued task, so post throws and must take the
    // task back. Otherwise the wait below, whose deadline has already come, would report a pool
    // that is not idle.
    ThreadPool empty("test", 4, no_thread);
    EXPECT_THROW(empty.post([] {}), std::system_error);
    EXPECT_TRUE(empty.wait_idle_until(std::chrono::steady_clock::now())) << "the refused task is not kept";
}

TEST(Shutdown, the_end_wakes_timed_waits_and_gives_up_on_stuck_work_at_the_deadline)
{
    auto runtime = std::make_unique<Runtime>();
    std::promise<void> release;
    auto gate = release.get_future().share();
    // Would sleep for an hour unless the shutdown wakes it; true means it was ended by the stop
    // and not by the time running out.
    auto woke = runtime->spawn_blocking([&runtime] { return runtime->wait_for_stop(1h); });
    (void)runtime->spawn_blocking([gate] { gate.wait(); });

    auto const started = std::chrono::steady_clock::now();
    // The gated task cannot finish, so this returns false after about 300 ms. The 3 s limit below
    // leaves room for a slow machine yet stays far from the hour.
    EXPECT_FALSE(runtime->shut_down(started + 300ms)) << "stuck work is not waited for past the deadline";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // Asserted with a zero wait so that get() below cannot block if the waiter was not woken.
    ASSERT_EQ(woke.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(woke.get()) << "a timed wait learns of the end at once";

    // Lets the stuck task finish before the runtime is destroyed, and shows that shut_down can be
    // called again and then reports true.
    release.set_value();
    EXPECT_TRUE(runtime->shut_down(std::chrono::steady_clock::now() + 5s));
}

} // namespace
} // namespace fenk
