#include "shell/quit.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "copy/transfer_activity.h"
#include "copy/transfer_control.h"
#include "support/log.h"

namespace fenk::shell {
namespace {

// Set while the quit question is open.
std::atomic<bool> quit_dialog_open { false };

bool copy_is_running(App const& app)
{
    auto const activity = app.state<copy::TransferActivity>();
    return activity && activity->is_running();
}

// From here on a later start is not handed to this process, which would show the
// window or the start's files only for them to go with it: the start waits for the
// end and runs on its own.
void stop_taking_second_launches(App const& app) { app.desktop().set_second_instance_handler(nullptr); }

void exit_now(App const& app)
{
    stop_taking_second_launches(app);
    app.desktop().request_exit(0);
}

// Ending the process under a running copy would leave its unfinished output behind:
// the copy is cancelled first, and no other may start in its place (the window may
// start its next queued copy at this one's end), and the process ends once the copy
// has let the slot go or the time is up. The wait runs off the UI thread, which keeps
// serving the copy's events meanwhile, on the runtime, whose end waits for it.
void stop_copy_and_exit(App const& app)
{
    stop_taking_second_launches(app);
    if (auto const control = app.state<copy::TransferControl>()) {
        control->ending.store(true);
        control->cancelled.store(true);
    }
    auto const wait = [app] {
        auto const deadline = std::chrono::steady_clock::now() + copy_cleanup_limit;
        while (copy_is_running(app) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.desktop().request_exit(0);
    };
    try {
        (void)app.runtime().spawn_blocking(wait);
    } catch (std::system_error const& error) {
        log::warn("fenk::shell", std::string("could not wait for the copy to stop: ") + error.what());
        app.desktop().request_exit(0);
    }
}

} // namespace

void confirm_quit(App const& app)
{
    if (!copy_is_running(app)) {
        exit_now(app);
        return;
    }
    bool expected = false;
    if (!quit_dialog_open.compare_exchange_strong(expected, true))
        return;
    app.desktop().show_message_dialog(
        platform::MessageDialog {
            .title = "Fenk",
            .message = "A transfer is still running. Quit Fenk and stop it?",
            .kind = platform::MessageKind::Warning,
            .confirm_label = "Quit",
            .cancel_label = "Keep copying",
        },
        [weak = app.weak()](bool confirmed) {
            if (auto const live = weak.lock())
                on_quit_answer(*live, confirmed);
            else
                quit_dialog_open.store(false);
        });
}

void quit_without_asking(App const& app)
{
    if (!copy_is_running(app)) {
        exit_now(app);
        return;
    }
    stop_copy_and_exit(app);
}

void on_quit_answer(App const& app, bool confirmed)
{
    quit_dialog_open.exchange(false);
    if (confirmed)
        stop_copy_and_exit(app);
}

} // namespace fenk::shell
