// Fenk, the desktop program: the shell's start-up on the GTK desktop host.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/services.h"
#include "platform/linux/desktop/gtk_desktop.h"
#include "platform/paths.h"
#include "quickroute/context_menu.h"
#include "shell/startup.h"

namespace {

// --automation lets WebKitWebDriver drive the windows through WebKit's inspector
// server. It is honoured only when the driver started the program, which names a
// loopback address for that server; anywhere else it would hand the windows to
// whoever reaches the port.
bool automation_requested(std::vector<std::string> const& command_line)
{
    bool asked = false;
    for (std::size_t i = 1; i < command_line.size(); ++i)
        asked = asked || command_line[i] == "--automation";
    if (!asked)
        return false;
    char const* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
    std::string_view const address = server ? server : "";
    bool const loopback = address.starts_with("127.0.0.1:") || address.starts_with("[::1]:");
    if (!loopback)
        std::fprintf(stderr, "Fenk ignores --automation: it was not started by a WebDriver on this machine.\n");
    return loopback;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace fenk;
    std::vector<std::string> command_line(argv, argv + argc);
    // The uninstall step's: the file manager's entries go with the program they name.
    if (command_line.size() == 2 && command_line[1] == "--unregister-file-manager-entries") {
        quickroute::unregister_context_menu();
        return 0;
    }

    AppConfig config;
    desktop::GtkDesktopOptions options { .automation = automation_requested(command_line) };
    if (auto const data = platform::user_data_folder())
        options.website_data = *data / config.identifier / "web-data";

    desktop::GtkDesktop desktop(command_line, options);
    return shell::start_application(desktop, config, app::program_services());
}
