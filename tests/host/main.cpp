// The headless test host: the program's real start-up and command dispatcher with
// recording fakes in place of windows, tray, dialogs and openers. It reads one JSON
// request per line on standard input and prints answers, events and fake calls as
// JSON lines. A test tool only; never installed. See docs/testing.md.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/services.h"
#include "copy/transfer_activity.h"
#include "copy/transfer_control.h"
#include "host/fake_desktop.h"
#include "shell/startup.h"
#include "support/json_value.h"
#include "support/log.h"

using namespace fenk;

namespace {

struct HostArguments {
    AppConfig config;
    test_host::FakeOptions fakes;
    std::vector<std::string> command_line;
};

HostArguments parse_arguments(int argc, char** argv)
{
    HostArguments parsed;
    parsed.command_line.emplace_back(argv[0]);
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view const argument = argv[i];
        if (argument == "--data-dir" && i + 1 < argc) {
            parsed.config.data_directory = argv[++i];
        } else if (argument == "--antivirus-settings" && i + 1 < argc) {
            parsed.config.antivirus.settings_file = argv[++i];
        } else if (argument == "--tray-fails") {
            parsed.fakes.tray_fails = true;
        } else if (argument == "--") {
            ++i;
            break;
        } else {
            break;
        }
    }
    // Everything after the host's own options is the program's launch arguments.
    for (; i < argc; ++i)
        parsed.command_line.emplace_back(argv[i]);
    return parsed;
}

void print_fake(Json line) { test_host::print_line(line); }

// The running application, for the host's own controls that stand in for other
// subsystems (a copy holding the copy slot).
std::optional<WeakApp>& running_app()
{
    static std::optional<WeakApp> app;
    return app;
}

// A copy that holds the copy slot until it is told to end or is cancelled; after a
// cancel it takes `cleanup_ms` to remove its output, unless it ignores the cancel.
void start_fake_copy(Json const& options)
{
    auto const app = running_app() ? running_app()->lock() : std::nullopt;
    if (!app)
        return;
    auto const cleanup = std::chrono::milliseconds(options.value("cleanup_ms", 0));
    bool const ignores_cancel = options.value("ignores_cancel", false);
    auto const activity = app->state<copy::TransferActivity>();
    auto const control = app->state<copy::TransferControl>();
    std::uint64_t idle = 0;
    if (!activity->running.compare_exchange_strong(idle, 1)) {
        print_fake({ { "fake", "copy" }, { "call", "busy" } });
        return;
    }
    control->cancelled.store(false);
    print_fake({ { "fake", "copy" }, { "call", "started" } });
    std::thread([activity, control, cleanup, ignores_cancel] {
        for (;;) {
            if (activity->running.load() == 0)
                return; // ended by the test
            if (control->cancelled.load() && !ignores_cancel) {
                std::this_thread::sleep_for(cleanup);
                print_fake({ { "fake", "copy" }, { "call", "cleaned_up" } });
                activity->running.store(0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }).detach();
}

// A window event as the window system would deliver it.
void deliver_window_event(test_host::FakeDesktop& desktop, Json const& request)
{
    auto* window = desktop.simulated(request.value("label", "main"));
    if (!window)
        return;
    std::string const kind = request.value("kind", "");
    if (kind == "move") {
        window->user_moves_to({ request.value("x", 0), request.value("y", 0) });
    } else if (kind == "scale") {
        window->deliver(platform::WindowEvent(platform::WindowEvent::Kind::ScaleFactorChanged));
    } else if (kind == "state") {
        // Puts the window in a state the tests need: shown, focused, failing calls.
        window->change([&](auto& state) {
            state.visible = request.value("visible", state.visible);
            state.focused = request.value("focused", state.focused);
            state.always_on_top = request.value("alwaysOnTop", state.always_on_top);
            if (request.contains("failing"))
                state.failing = request.at("failing").get<std::set<std::string>>();
        });
    } else if (kind == "close") {
        bool const prevented = window->deliver(platform::WindowEvent(platform::WindowEvent::Kind::CloseRequested));
        if (!prevented)
            window->change([](auto& state) { state.visible = false; });
        print_fake({ { "fake", "window" }, { "label", window->label() }, { "call", "close_requested" },
            { "prevented", prevented } });
    }
}

// Recorders for the hooks of subsystems that the fakes stand in for.
void add_recording_hooks(shell::StartupServices& services)
{
    // The quick route's collector is the real one; the line tells tests what reached it.
    services.setup.collect_route_paths
        = [collect = services.setup.collect_route_paths](
              App const& app, auto const& collector, std::vector<std::string> const& paths, bool from_launch) {
              print_fake({ { "fake", "quick_route" }, { "call", "collect_route_paths" }, { "paths", paths },
                  { "fromLaunch", from_launch } });
              if (collect)
                  collect(app, collector, paths, from_launch);
          };
    services.setup.register_context_menu = []() -> std::expected<void, std::string> {
        print_fake({ { "fake", "context_menu" }, { "call", "register" } });
        return {};
    };
    services.setup.start_hotkey_thread = [](App, quickroute::DiagnosticRecorder) {
        print_fake({ { "fake", "hotkey" }, { "call", "start_thread" } });
    };
}

// Requests other than command calls: the host's own controls.
bool handle_control(test_host::FakeDesktop& desktop, Json const& request)
{
    if (request.contains("second_launch")) {
        desktop.second_launch(request.at("second_launch").get<std::vector<std::string>>());
        return true;
    }
    if (request.contains("tray")) {
        desktop.choose_tray_item(request.at("tray").get<std::string>());
        return true;
    }
    if (request.contains("tray_activate")) {
        desktop.activate_tray();
        return true;
    }
    if (request.contains("dialog_answer")) {
        if (!desktop.answer_dialog(request.at("dialog_answer")))
            print_fake({ { "fake", "dialog" }, { "call", "no_dialog_open" } });
        return true;
    }
    if (request.contains("window_event")) {
        deliver_window_event(desktop, request.at("window_event"));
        return true;
    }
    if (request.contains("fake_copy")) {
        auto const& options = request.at("fake_copy");
        if (options.is_string() && options.get<std::string>() == "end") {
            if (auto const app = running_app() ? running_app()->lock() : std::nullopt)
                app->state<copy::TransferActivity>()->running.store(0);
        } else {
            start_fake_copy(options);
        }
        return true;
    }
    if (request.contains("stuck_work")) {
        // Work that never ends, as a copy on a mount that stopped answering.
        if (auto const app = running_app() ? running_app()->lock() : std::nullopt) {
            (void)app->runtime().spawn_blocking([] {
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            });
            print_fake({ { "fake", "work" }, { "call", "stuck" } });
        }
        return true;
    }
    if (request.contains("quit")) {
        desktop.request_exit(0);
        return true;
    }
    return false;
}

// The text member `key`, `fallback` when absent; null when it holds anything else.
std::optional<std::string> text_member(Json const& request, char const* key, char const* fallback)
{
    auto const it = request.find(key);
    if (it == request.end())
        return std::string(fallback);
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

void handle_request(test_host::FakeDesktop& desktop, std::string const& line)
{
    auto const request = parse_json(line);
    if (!request || !request->is_object()) {
        test_host::print_line({ { "error", "unreadable request: " + (request ? "not an object" : request.error()) } });
        return;
    }
    try {
        if (handle_control(desktop, *request))
            return;
    } catch (Json::exception const& error) {
        test_host::print_line({ { "error", std::string("unreadable control: ") + describe_json_exception(error) } });
        return;
    }

    Json const id = request->value("id", Json());
    auto const command = text_member(*request, "invoke", "");
    auto const window = text_member(*request, "window", "main");
    auto const bytes = request->find("bytes");
    if (!command || !window || (bytes != request->end() && !bytes->is_boolean())) {
        test_host::print_line(
            { { "id", id }, { "error", "unreadable request: invoke and window are text, bytes a boolean" } });
        return;
    }
    platform::BridgeCall call;
    call.command = *command;
    call.arguments = json_compact(request->value("args", Json::object()));
    call.bytes_payload = bytes != request->end() && bytes->get<bool>();
    call.window = *window;
    ++desktop.pending_calls();
    call.reply = [&desktop, id](platform::BridgeReply reply) {
        auto answer = parse_json(reply.json);
        test_host::print_line({ { "id", id }, { reply.ok ? "ok" : "err", answer ? *answer : Json(reply.json) } });
        --desktop.pending_calls();
    };
    desktop.call_command(std::move(call));
}

} // namespace

int main(int argc, char** argv)
{
    auto arguments = parse_arguments(argc, argv);
    log::install_sink([](log::Record const& record) {
        test_host::print_line({ { "log",
            { { "level", log::level_name(record.level) }, { "target", record.target },
                { "message", record.message } } } });
    });

    // Kept for the life of the process: the input reader may still hold it when the
    // loop ends.
    static auto* desktop = new test_host::FakeDesktop(arguments.command_line, arguments.fakes);
    desktop->set_request_handler([](std::string const& line) { handle_request(*desktop, line); });

    auto services = app::program_services();
    add_recording_hooks(services);
    // Keeps a handle on the application for the host's own controls.
    services.setup.load_window_state = [load = services.setup.load_window_state](App const& app) {
        running_app() = app.weak();
        if (load)
            load(app);
    };
    int const code = shell::start_application(*desktop, arguments.config, services);
    std::fflush(stdout);
    return code;
}
