#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <optional>

#include "platform/process.h"
#include "quickroute/hotkey_thread.h"
#include "quickroute/route_batches.h"
#include "shell/quit.h"
#include "shell/shared_states.h"
#include "support/log.h"

namespace fenk::shell {
namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// Builds the context on its own thread. Ends the process as a failed start would:
// exit code 101 with one line on standard error.
platform::ApplicationContext build_context_on_own_thread(StartupServices const& services, AppConfig const& config)
{
    std::optional<platform::ApplicationContext> context;
    std::string failure;
    auto const ran = platform::run_on_thread_with_stack(context_thread_stack, [&] {
        try {
            context = services.build_context ? services.build_context() : default_application_context(config);
        } catch (std::exception const& error) {
            failure = error.what();
        }
    });
    if (!ran) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", ran.error().message().c_str());
        std::exit(101);
    }
    if (!context) {
        std::fprintf(stderr, "the generated application context failed during its creation: %s\n", failure.c_str());
        std::exit(101);
    }
    return std::move(*context);
}

// The loop has ended: work in flight gets until the deadline to finish. Work that is
// stuck (a copy on a mount that stopped answering) cannot be torn down safely, so
// the process then ends where it stands, as a kill would end it: an unfinished
// output stays under its hidden stage name and no stored file is half written,
// since each is replaced through a sibling.
void finish_runtime(Runtime& runtime, int code)
{
    if (runtime.shut_down(std::chrono::steady_clock::now() + shutdown_limit))
        return;
    log::warn("fenk::shell", "work still running at the end was abandoned");
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

platform::ApplicationContext default_application_context(AppConfig const& config)
{
    using platform::WindowFlag;
    auto const flags = [](std::initializer_list<WindowFlag> list) {
        std::uint32_t bits = 0;
        for (auto const flag : list)
            bits |= static_cast<std::uint32_t>(flag);
        return bits;
    };
    return platform::ApplicationContext {
        .identifier = config.identifier,
        .product_name = "Fenk",
        .version = config.version,
        .windows = {
            { .label = "main",
              .title = "Fenk",
              .size = { 1280, 800 },
              .min_size = platform::LogicalSize { 1024, 680 },
              .flags = flags({ WindowFlag::Resizable }) },
            { .label = "quick-route",
              .title = "",
              .size = { 480, 380 },
              .flags = flags({ WindowFlag::AlwaysOnTop, WindowFlag::SkipTaskbar, WindowFlag::Centred }) },
        },
    };
}

int start_application(platform::Desktop& desktop, AppConfig config, StartupServices const& services)
{
    auto const collector = std::make_shared<quickroute::RouteBatchCollector>();

    // The table outlives the runtime and every task it runs.
    auto const table = std::make_shared<CommandTable>();
    Runtime runtime;
    App const app(std::move(config), desktop, runtime);
    register_shared_states(app);

    desktop.set_second_instance_handler(
        [weak = app.weak(), collector, &services](std::vector<std::string> command_line) {
            if (auto const live = weak.lock(); live && services.on_second_instance)
                services.on_second_instance(*live, collector, command_line, services.setup);
        });

    if (services.register_commands)
        services.register_commands(*table);
    desktop.set_command_handler([table, weak = app.weak()](platform::BridgeCall call) {
        if (auto const live = weak.lock())
            handle_bridge_call(*table, *live, std::move(call));
    });
    // Logout, shutdown and `kill` end the program as Quit does, without the question.
    desktop.set_session_end_handler([weak = app.weak()] {
        if (auto const live = weak.lock())
            quit_without_asking(*live);
    });

    auto const context = build_context_on_own_thread(services, app.config());

    platform::raise_open_file_limit();
    int const code = desktop.run(context, [&] { return application_setup(app, collector, services.setup); });
    // The hand-over scheduler and the hotkey thread outlive the loop: from here they
    // hand nothing more to the runtime or the desktop.
    quickroute::stop_route_batches(*collector);
    quickroute::end_hotkey_presses(app);
    if (services.before_exit)
        services.before_exit(app);
    finish_runtime(runtime, code);
    return code;
}

} // namespace fenk::shell
