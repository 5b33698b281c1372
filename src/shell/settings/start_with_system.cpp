#include "shell/settings/start_with_system.h"

#include <fmt/format.h>

#include "platform/autostart.h"
#include "platform/file_manager_entries.h"
#include "platform/process.h"

namespace fenk::shell {
namespace {

// The name the registration carries: the Run value's name on Windows.
constexpr std::string_view registration_name = "Fenk";

} // namespace

std::expected<void, std::string> update_start_with_system(App const& app, bool run_on_startup)
{
    auto const list = platform::AutostartList::open();
    if (!list)
        return std::unexpected(fmt::format("Cannot open startup registry key: {}", list.error().message()));

    if (!run_on_startup) {
        // Nothing to remove is the usual case, and a stale entry is no reason to
        // refuse the save.
        (void)list->remove(app.config().identifier);
        return {};
    }

    // The login entry names the installed program; a program that was never
    // installed names itself.
    auto executable = platform::installed_program();
    if (!executable)
        executable = platform::current_executable();
    if (!executable)
        return std::unexpected(executable.error().message());
    // Written on every save, so that a moved program starts from its new place.
    auto const added = list->add({
        .identifier = app.config().identifier,
        .name = std::string(registration_name),
        .executable = *executable,
    });
    if (!added)
        return std::unexpected(fmt::format("Cannot write registry value: {}", added.error().message()));
    return {};
}

} // namespace fenk::shell
