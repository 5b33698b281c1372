// The commands the front end calls around a copy: the taskbar progress of the main
// window, keeping the machine awake, and the action after a finished copy.

#include "shell/power/power_commands.h"

#include <algorithm>

#include <fmt/format.h>

#include "ipc/dispatcher.h"
#include "shell/inhibit_handle.h"
#include "support/log.h"

namespace fenk {

enum class TaskbarState { None, Normal, Paused, Error, Indeterminate };

// Stands in fenk and not in fenk::shell because a template can only be specialised in a namespace
// that encloses it. It lets set_taskbar_progress read its state with call.arg<TaskbarState>.
template <> struct JsonDecoder<TaskbarState> {
    static std::expected<TaskbarState, std::string> decode(Json const& value)
    {
        return decode_word<TaskbarState>(value,
            { { "none", TaskbarState::None }, { "normal", TaskbarState::Normal }, { "paused", TaskbarState::Paused },
                { "error", TaskbarState::Error }, { "indeterminate", TaskbarState::Indeterminate } });
    }
};

namespace shell {
namespace {

constexpr std::string_view log_target = "fenk::shell::power";
// The launcher knows the program by its package name's desktop entry.
constexpr std::string_view desktop_file = "fenk.desktop";
// Applies to shutdown only; sleep is asked for without a delay.
constexpr auto shutdown_delay = std::chrono::seconds(30);

platform::TaskbarProgress taskbar_progress(TaskbarState state, std::optional<std::uint64_t> percent)
{
    // A missing percent stays missing, and 250 becomes 100.
    auto const capped = percent ? std::optional(std::min<std::uint64_t>(*percent, 100)) : std::nullopt;
    // The desktop file is set before the switch so that every status carries it, None included.
    platform::TaskbarProgress progress { .desktop_file = std::string(desktop_file) };
    switch (state) {
    case TaskbarState::None:
        progress.status = platform::ProgressStatus::None;
        break;
    case TaskbarState::Indeterminate:
        progress.status = platform::ProgressStatus::Indeterminate;
        break;
    case TaskbarState::Normal:
        // The braces build a whole new value, so the desktop file has to be passed along or it
        // would be lost.
        progress = { platform::ProgressStatus::Normal, capped, progress.desktop_file };
        break;
    case TaskbarState::Paused:
        progress = { platform::ProgressStatus::Paused, capped, progress.desktop_file };
        break;
    case TaskbarState::Error:
        progress = { platform::ProgressStatus::Error, capped, progress.desktop_file };
        break;
    }
    return progress;
}

// Calls do not nest: the last one decides. A request that cannot be made is only a
// warning; the copy goes on either way.
void set_keep_awake(App const& app, LinuxInhibitHandle& inhibit, bool enabled)
{
    // Declared before the lock, so on every return the mutex is freed first and the old request is
    // destroyed after it. Swapping the two lines would run that destructor under the lock.
    std::unique_ptr<platform::SleepInhibitor> released;
    std::lock_guard lock(inhibit.mutex);
    // One call with false ends the request however many calls with true came before; with nothing
    // held it just moves an empty pointer.
    if (!enabled) {
        released = std::move(inhibit.inhibitor);
        return;
    }
    // A request the system refused holds nothing: it is let go and asked again.
    if (inhibit.inhibitor && !inhibit.inhibitor->refused())
        return;
    // Moved out first, so if the new request fails the handle is empty and the next call with true
    // tries again.
    released = std::move(inhibit.inhibitor);
    auto taken = app.desktop().inhibit_sleep("Fenk is copying files");
    if (!taken) {
        log::warn(log_target, fmt::format("could not keep the machine awake: {}", taken.error().message()));
        return;
    }
    inhibit.inhibitor = std::move(*taken);
}

void run_completion_action(App const& app, std::string const& action)
{
    // Starts as success, so an action other than the two words does nothing and logs nothing.
    Result<void> started;
    if (action == "shutdown")
        started = app.desktop().power_off_after(shutdown_delay);
    else if (action == "sleep")
        started = app.desktop().suspend();
    if (!started)
        log::warn(
            log_target, fmt::format("could not run the completion action {}: {}", action, started.error().message()));
}

} // namespace

void register_power_commands(CommandTable& table)
{
    table.add("set_taskbar_progress", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const state = TRY(call.arg<TaskbarState>("state"));
        auto const percent = TRY(call.optional_arg<std::uint64_t>("percent"));
        // A missing main window is no error: there is nothing to show progress on, and the caller
        // gets null.
        auto const window = call.app().desktop().window("main");
        if (!window)
            return Json(nullptr);
        // A failure of the desktop is returned to the caller here, while the other two commands
        // only log it.
        if (auto const set = window->set_taskbar_progress(taskbar_progress(state, percent)); !set)
            return std::unexpected(text_rejection(set.error().message()));
        return Json(nullptr);
    });
    table.add("set_keep_awake", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const enabled = TRY(call.arg<bool>("enabled"));
        auto const inhibit = TRY(call.state<LinuxInhibitHandle>("inhibit"));
        set_keep_awake(call.app(), *inhibit, enabled);
        return Json(nullptr);
    });
    table.add("run_completion_action", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const action = TRY(call.arg<std::string>("action"));
        // The answer is null even when the system refused the action; only the log tells.
        run_completion_action(call.app(), action);
        return Json(nullptr);
    });
}

} // namespace shell
} // namespace fenk
