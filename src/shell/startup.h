#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ipc/app.h"
#include "ipc/dispatcher.h"
#include "platform/desktop.h"
#include "quickroute/route_batch_collector.h"
#include "shell/setup.h"

namespace fenk::shell {

// Everything start-up is given besides the desktop: the program's commands, the
// setup step's hooks, the second-launch handler and the application context.
struct StartupServices {
    std::function<void(CommandTable&)> register_commands;
    SetupHooks setup;
    // Handles a second launch's command line; `hooks` are the setup step's.
    std::function<void(App const&, std::shared_ptr<quickroute::RouteBatchCollector> const&,
        std::vector<std::string> const& command_line, SetupHooks const& hooks)>
        on_second_instance;
    // Builds the application context; runs on a thread of its own with an 8 MiB
    // stack. Throwing ends the process with exit code 101.
    std::function<platform::ApplicationContext()> build_context;
    // Runs when the event loop has ended, before the runtime waits for its work: a
    // running copy is asked to stop there.
    std::function<void(App const&)> before_exit;
};

// Runs the program: collector, shared states, facilities, setup step and command
// dispatcher, then the application context, then the event loop. Returns the exit
// code the loop ended with.
int start_application(platform::Desktop& desktop, AppConfig config, StartupServices const& services);

// The context of the program's configuration: its identity and the windows `main`
// and `quick-route`.
platform::ApplicationContext default_application_context(AppConfig const& config);

} // namespace fenk::shell
