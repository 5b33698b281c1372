// The headless test host: the program's real start-up and command dispatcher with
// recording fakes in place of windows, tray, dialogs and openers. It reads one JSON
// request per line on standard input and prints answers, events and fake calls as
// JSON lines. A test tool only; never installed. See docs/testing.md.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/json_value.h"

#include "app/services.h"
#include "host/fake_desktop.h"
#include "shell/startup.h"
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

// Recorders for the hooks of subsystems that the fakes stand in for.
void add_recording_hooks(shell::StartupServices& services)
{
    services.setup.collect_route_paths = [](App const&, auto const&, std::vector<std::string> const& paths,
                                            bool from_launch) {
        print_fake({ { "fake", "quick_route" }, { "call", "collect_route_paths" }, { "paths", paths },
                     { "fromLaunch", from_launch } });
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
    if (request.contains("quit")) {
        desktop.request_exit(0);
        return true;
    }
    return false;
}

void handle_request(test_host::FakeDesktop& desktop, std::string const& line)
{
    auto const request = parse_json(line);
    if (!request || !request->is_object()) {
        test_host::print_line({ { "error", "unreadable request: " + (request ? "not an object" : request.error()) } });
        return;
    }
    if (handle_control(desktop, *request))
        return;

    Json const id = request->value("id", Json());
    platform::BridgeCall call;
    call.command = request->value("invoke", "");
    call.arguments = json_compact(request->value("args", Json::object()));
    call.bytes_payload = request->value("bytes", false);
    call.window = request->value("window", "main");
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
                                  { { "level", log::level_name(record.level) },
                                    { "target", record.target },
                                    { "message", record.message } } } });
    });

    // Kept for the life of the process: the input reader may still hold it when the
    // loop ends.
    static auto* desktop = new test_host::FakeDesktop(arguments.command_line, arguments.fakes);
    desktop->set_request_handler([](std::string const& line) { handle_request(*desktop, line); });

    auto services = app::program_services();
    add_recording_hooks(services);
    int const code = shell::start_application(*desktop, arguments.config, services);
    std::fflush(stdout);
    return code;
}
