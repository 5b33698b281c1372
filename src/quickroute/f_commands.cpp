/*
 * Sizes, clears and places the floating F's window on behalf of the quick-route web view. The
 * handlers check the calling window, then pass window work to the UI thread and turn its reply
 * into the command's answer. They share FPositionState: stored_layout is guarded by layout_mutex,
 * applied_layout by applied_mutex and the drag mark by tracking_mutex. This code releases one of
 * these locks before it takes the next, so no lock order has to be kept.
 */
#include "quickroute/f_commands.h"

#include <fmt/format.h>

#include "ipc/dispatcher.h"
#include "quickroute/f_move_watcher.h"
#include "quickroute/f_position.h"
#include "quickroute/f_region.h"
#include "quickroute/f_saved_place.h"
#include "quickroute/f_ui_call.h"
#include "quickroute/f_window.h"
#include "support/json_value.h"
#include "support/log.h"

namespace fenk::quickroute {
namespace {

constexpr std::string_view quick_route_label = "quick-route";
constexpr std::string_view log_target = "app_lib::f_overlay";

using PlacementAnswer = std::expected<FPlacementResult, std::string>;
using ClearAnswer = std::expected<void, std::string>;

// The calling window when it is the quick-route window. The label is the one of the
// web view that sent the call; no argument can claim it.
std::expected<std::shared_ptr<platform::Window>, Json> quick_route_caller(
    CommandCall const& call, std::string_view refusal)
{
    auto window = call.window();
    // A call without a window and one from another window get the same refusal.
    if (!window || (*window)->label() != quick_route_label)
        return std::unexpected(text_rejection(refusal));
    return std::move(*window);
}

CommandOutcome placement_outcome(std::expected<PlacementAnswer, std::string> const& answer)
{
    // The outer failure means the UI call did not complete, the inner one that the work itself
    // failed. Both reach the caller as text.
    if (!answer)
        return std::unexpected(text_rejection(answer.error()));
    if (!*answer)
        return std::unexpected(text_rejection(answer->error()));
    return f_placement_json(**answer);
}

CommandOutcome apply_f_region(CommandCall const& call)
{
    // The layout is parsed before the caller is checked, so a malformed layout is reported first,
    // whichever window sent it.
    auto layout = TRY(call.arg<FLayout>("layout"));
    auto window = TRY(quick_route_caller(call, "F region updates are restricted to the QuickRoute window"));
    App const app = call.app();
    // Merging here brings stored_layout up to date before the UI thread gets to the request. The
    // result is dropped because the UI-thread work merges again and uses that later result.
    if (auto const state = app.state<FPositionState>()) {
        std::lock_guard lock(state->layout_mutex);
        (void)merge_f_layout(state->stored_layout, layout);
    }
    // The lambda holds its own copies of the application handle, the shared window pointer and the
    // layout, so it does not depend on this call's locals.
    auto const answer = call_on_ui_thread<PlacementAnswer>(
        app,
        [app, window, layout = std::move(layout)](
            auto const& reply) { apply_f_region_on_ui_thread(app, *window, layout, reply); },
        "F region UI update did not complete: {}");
    return placement_outcome(answer);
}

CommandOutcome clear_f_region(CommandCall const& call)
{
    auto window = TRY(quick_route_caller(call, "F region updates are restricted to the QuickRoute window"));
    App const app = call.app();
    // Both layouts are forgotten before the window is changed, and stay forgotten if the UI call
    // fails. The next apply then starts without a previous layout.
    if (auto const state = app.state<FPositionState>()) {
        {
            std::lock_guard lock(state->layout_mutex);
            state->stored_layout.reset();
        }
        std::lock_guard lock(state->applied_mutex);
        state->applied_layout.reset();
    }
    auto const answer = call_on_ui_thread<ClearAnswer>(
        app, [window](auto const& reply) { clear_f_region_on_ui_thread(*window, reply); },
        "F region clear did not complete: {}");
    if (!answer)
        return std::unexpected(text_rejection(answer.error()));
    if (!*answer)
        return std::unexpected(text_rejection(answer->error()));
    return Json(nullptr);
}

CommandOutcome place_f_on_pointer_monitor(CommandCall const& call)
{
    // The layout may be left out; placement then uses the stored one, if there is one.
    auto layout = TRY(call.optional_arg<FLayout>("layout"));
    auto window = TRY(quick_route_caller(call, "F placement is restricted to the QuickRoute window"));
    App const app = call.app();
    auto const answer = call_on_ui_thread<PlacementAnswer>(
        app,
        [app, window, layout = std::move(layout)](
            auto const& reply) { place_f_on_ui_thread(app, *window, layout, reply); },
        "F placement UI update did not complete: {}");
    return placement_outcome(answer);
}

CommandOutcome begin_f_drag(CommandCall const& call)
{
    (void)TRY(quick_route_caller(call, "F movement is restricted to the QuickRoute window"));
    // Without a registered state there is nothing to mark, and the command still answers null.
    if (auto const state = call.app().state<FPositionState>())
        mark_f_drag_started(*state);
    return Json(nullptr);
}

} // namespace

void apply_f_region_on_ui_thread(
    App const& app, platform::Window& window, FLayout const& layout, FPlacementReply const& reply)
{
    // Without a registered state the layout is used as given and no previous one is known.
    FLayout merged = layout;
    std::optional<FLayout> previous;
    if (auto const state = app.state<FPositionState>()) {
        {
            std::lock_guard lock(state->layout_mutex);
            merged = merge_f_layout(state->stored_layout, layout);
        }
        std::lock_guard lock(state->applied_mutex);
        // Reading the old layout and storing the new one under a single lock keeps two updates
        // from seeing the same previous layout.
        previous = std::exchange(state->applied_layout, merged);
    }
    // Anchoring compares the layout applied before with the merged one, so it needs the old value
    // saved above. It runs before the region is updated.
    keep_f_anchored(window, previous, merged);
    reply(update_f_region(app, window, merged));
}

void clear_f_region_on_ui_thread(
    platform::Window& window, std::function<void(std::expected<void, std::string>)> const& reply)
{
    reply(restore_rectangular_quick_route(window));
}

void place_f_on_ui_thread(
    App const& app, platform::Window& window, std::optional<FLayout> const& layout, FPlacementReply const& reply)
{
    std::optional<FLayout> used = layout;
    if (auto const state = app.state<FPositionState>()) {
        {
            // A placement forgets when a drag started, so that earlier drag is not taken to
            // explain the coming move.
            std::lock_guard lock(state->tracking_mutex);
            state->tracking.drag_started_at.reset();
        }
        std::lock_guard lock(state->layout_mutex);
        used = layout ? std::optional(merge_f_layout(state->stored_layout, *layout)) : state->stored_layout;
    }
    // The saved position is tried first, a place near the pointer second, and recovery last. Each
    // branch replies once and ends.
    if (auto const height = return_f_to_saved_position(app, window, used)) {
        reply(FPlaced { *height });
        return;
    }
    auto const near_pointer = place_f_near_pointer(app, window, used);
    if (near_pointer) {
        reply(FPlaced { *near_pointer });
        return;
    }
    log::error(log_target, fmt::format("F pointer-monitor placement failed: {}", near_pointer.error()));
    // What recovery returns is the reply, so it decides whether the command succeeds or is
    // rejected.
    reply(recover_from_f_failure("F pointer-monitor placement", near_pointer.error(), window, app));
}

void register_f_commands(CommandTable& table)
{
    // These three wait for work done on the UI thread and are therefore registered as Async.
    // begin_f_drag does no window work and runs on the UI thread directly.
    table.add("apply_f_region", Runs::Async, apply_f_region);
    table.add("clear_f_region", Runs::Async, clear_f_region);
    table.add("place_f_on_pointer_monitor", Runs::Async, place_f_on_pointer_monitor);
    table.add("begin_f_drag", Runs::Ui, begin_f_drag);
}

} // namespace fenk::quickroute
