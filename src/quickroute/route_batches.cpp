#include "quickroute/route_batches.h"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "quickroute/diagnostic_recorder.h"
#include "quickroute/pending_route.h"
#include "quickroute/route_filter.h"
#include "support/json_value.h"
#include "support/log.h"
#include "support/text.h"

namespace fenk::quickroute {
namespace {

constexpr std::string_view log_target = "app_lib";

using Clock = RouteBatchCollector::Clock;

// Takes the open batch out; the caller holds the collector's lock.
std::vector<std::string> take_batch_locked(RouteBatchCollector& collector)
{
    auto batch = std::move(collector.batch_paths);
    collector.batch_paths.clear();
    collector.deadline.reset();
    collector.cap.reset();
    return batch;
}

// Filters and announces a closed batch on the blocking pool: a path on a mount that
// stopped answering holds one of its threads, never the scheduler and the batches
// after it. Without a thread for it the scheduler does the work itself.
void announce_batch(WeakApp const& weak_app, std::vector<std::string> batch)
{
    auto const app = weak_app.lock();
    if (!app)
        return;
    auto work = [weak_app, batch = std::move(batch)] {
        if (auto const live = weak_app.lock())
            wake_context_menu_route(*live, batch);
    };
    try {
        (void)app->runtime().spawn_blocking(work);
    } catch (std::system_error const&) {
        work();
    }
}

// The scheduler's body: hands closed batches on, and closes the open batch when its
// deadline comes.
void run_scheduler(WeakApp weak_app, std::shared_ptr<RouteBatchCollector> collector)
{
    std::unique_lock lock(collector->mutex);
    for (;;) {
        if (collector->stopping)
            return;
        std::optional<std::vector<std::string>> batch;
        if (!collector->closed_batches.empty()) {
            batch = std::move(collector->closed_batches.front());
            collector->closed_batches.pop_front();
        } else if (collector->deadline && Clock::now() >= *collector->deadline) {
            batch = take_batch_locked(*collector);
        } else if (collector->deadline) {
            collector->wake.wait_until(lock, *collector->deadline);
            continue;
        } else {
            collector->wake.wait(lock);
            continue;
        }
        collector->announcing = true;
        lock.unlock();
        announce_batch(weak_app, std::move(*batch));
        lock.lock();
        collector->announcing = false;
        collector->wake.notify_all();
    }
}

} // namespace

std::optional<PushResult> push_route_paths(RouteBatchCollector& collector, std::vector<std::string> const& paths,
    FromLaunch from_launch, Clock::time_point now)
{
    if (paths.empty())
        return std::nullopt;
    auto const window = from_launch == FromLaunch::Yes ? launch_batch_window : second_launch_batch_window;
    std::lock_guard lock(collector.mutex);
    PushResult result;
    if (collector.deadline && now >= *collector.deadline) {
        collector.closed_batches.push_back(take_batch_locked(collector));
        result.closed_overdue_batch = true;
    }
    bool const open = !collector.batch_paths.empty();
    for (auto const& path : paths) {
        if (collector.batch_paths.size() >= route_path_limit)
            break;
        collector.batch_paths.push_back(path);
    }
    if (open) {
        collector.deadline = collector.cap ? *collector.cap : now + window;
    } else {
        collector.deadline = now + window;
        if (from_launch == FromLaunch::Yes)
            collector.cap = collector.deadline;
    }
    collector.push_generation = next_generation(collector.push_generation);
    result.deadline = *collector.deadline;
    result.generation = collector.push_generation;
    return result;
}

std::optional<std::vector<std::string>> take_due_route_batch(
    RouteBatchCollector& collector, std::uint64_t generation, Clock::time_point now)
{
    std::lock_guard lock(collector.mutex);
    if (generation != collector.push_generation || !collector.deadline || now < *collector.deadline)
        return std::nullopt;
    return take_batch_locked(collector);
}

void collect_route_paths(App const& app, std::shared_ptr<RouteBatchCollector> const& collector,
    std::vector<std::string> const& paths, bool from_launch)
{
    auto const pushed
        = push_route_paths(*collector, paths, from_launch ? FromLaunch::Yes : FromLaunch::No, Clock::now());
    if (!pushed)
        return;
    bool start = false;
    {
        std::lock_guard lock(collector->mutex);
        start = !collector->scheduler_running;
        collector->scheduler_running = true;
    }
    if (start) {
        try {
            std::thread(run_scheduler, app.weak(), collector).detach();
        } catch (std::system_error const& error) {
            // Without the scheduler the batch stays open; the next push tries again.
            std::lock_guard lock(collector->mutex);
            collector->scheduler_running = false;
            log::warn(log_target, fmt::format("could not start the hand-over scheduler: {}", error.what()));
            return;
        }
    }
    collector->wake.notify_all();
}

void wake_context_menu_route(App const& app, std::vector<std::string> const& batch)
{
    DiagnosticRecorder const record(app);
    auto const kept = filter_route_paths(batch, [&](std::string const& path) {
        record("path_filter", fmt::format("dropped a path whose name is not valid UTF-8: {}", utf8_lossy(path)));
    });
    if (kept.empty())
        return;
    auto const pending = app.state<PendingQuickRoute>();
    if (!pending) {
        log::warn(log_target, "context-menu route state is not available");
        return;
    }
    auto const generation = store_send_to_batch(*pending, kept);
    app.emit_all("send-to-fenk", send_to_fenk_payload(kept, RouteSource::ContextMenu, generation));
}

void stop_route_batches(RouteBatchCollector& collector)
{
    std::unique_lock lock(collector.mutex);
    collector.stopping = true;
    collector.wake.notify_all();
    collector.wake.wait(lock, [&] { return !collector.announcing; });
}

} // namespace fenk::quickroute
