/*
 * Keeps one desktop entry per program in the user's autostart folder. Opening the list picks that
 * folder and creates it, so adding and removing only derive a file name from the identifier;
 * adding the same identifier again replaces its entry.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <optional>

#include "platform/fs.h"
#include "platform/linux/autostart_entry.h"
#include "platform/linux/environment.h"

namespace fenk::platform {
namespace {

Result<std::filesystem::path> autostart_folder()
{
    // The configuration folder goes first; with HOME=/home/u alone the result is
    // /home/u/.config/autostart.
    if (auto config_home = absolute_from_environment("XDG_CONFIG_HOME"))
        return *config_home / "autostart";
    if (auto home = absolute_from_environment("HOME"))
        return *home / ".config" / "autostart";
    return std::unexpected(Error::custom(ErrorKind::NotFound, "unknown path"));
}

} // namespace

Result<AutostartList> AutostartList::open()
{
    auto folder = TRY(autostart_folder());
    TRY(platform::create_directories(folder));
    return AutostartList(std::move(folder));
}

Result<void> AutostartList::add(AutostartProgram const& program) const
{
    return platform::replace_file_atomically(
        m_location / autostart_entry_name(program.identifier), autostart_entry_text(program));
}

Result<void> AutostartList::remove(std::string_view identifier) const
{
    return platform::remove_file(m_location / autostart_entry_name(identifier));
}

} // namespace fenk::platform
