/*
 * Writes, removes and detects the small files through which Linux file managers offer to send
 * files to the program. entry_places derives their paths from the user's data and config folders,
 * and all three operations go through it, so they agree on the locations. entry_text supplies the
 * content for each format. Apart from these, installed_program looks for a program file that sits
 * in an installed layout.
 */
#include "platform/file_manager_entries.h"

#include <array>
#include <system_error>

#include "platform/fs.h"
#include "platform/linux/environment.h"
#include "platform/linux/send_to_entry_text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/text.h"

namespace fenk::platform {
namespace {

// The desktop entry the install step puts beside the program; its presence tells an
// installed program from one in a build tree.
constexpr char const* installed_desktop_entry = "share/applications/fenk.desktop";
constexpr char const* program_name = "fenk";

enum class Format { Script, NemoAction, KdeServiceMenu };

struct EntryPlace {
    std::filesystem::path path;
    Format format;
    unsigned mode;
};

Result<std::filesystem::path> home_folder()
{
    if (auto home = absolute_from_environment("HOME"))
        return *home;
    return std::unexpected(Error::custom(ErrorKind::NotFound, "unknown path"));
}

Result<std::filesystem::path> data_home()
{
    if (auto data = absolute_from_environment("XDG_DATA_HOME"))
        return *data;
    // HOME is needed only when XDG_DATA_HOME gives no absolute path.
    return TRY(home_folder()) / ".local" / "share";
}

Result<std::filesystem::path> config_home()
{
    if (auto config = absolute_from_environment("XDG_CONFIG_HOME"))
        return *config;
    return TRY(home_folder()) / ".config";
}

// The entry for files comes first: it is the one whose presence counts. KDE asks
// for an executable service menu since Plasma 6.
Result<std::array<EntryPlace, 4>> entry_places()
{
    // If either folder is unknown the whole list fails, so callers never get a partial one.
    auto const data = TRY(data_home());
    auto const config = TRY(config_home());
    return std::array<EntryPlace, 4> {
        EntryPlace { data / "nautilus" / "scripts" / "Send to Fenk", Format::Script, 0755 },
        EntryPlace { config / "caja" / "scripts" / "Send to Fenk", Format::Script, 0755 },
        EntryPlace { data / "nemo" / "actions" / "send-to-fenk.nemo_action", Format::NemoAction, 0644 },
        EntryPlace { data / "kio" / "servicemenus" / "send-to-fenk.desktop", Format::KdeServiceMenu, 0755 },
    };
}

bool is_installed_at(std::filesystem::path const& program)
{
    std::error_code error;
    auto const bin = program.parent_path();
    // For /home/a/.local/bin/fenk the second file is
    // /home/a/.local/share/applications/fenk.desktop. A path that cannot be examined counts as not
    // installed, since the error overloads return false instead of throwing.
    return bin.filename() == "bin" && std::filesystem::is_regular_file(program, error)
        && std::filesystem::is_regular_file(bin.parent_path() / installed_desktop_entry, error);
}

std::string entry_text(Format format, std::string_view program)
{
    switch (format) {
    case Format::Script:
        return send_to_script(program);
    case Format::NemoAction:
        return nemo_action(program);
    case Format::KdeServiceMenu:
        return kde_service_menu(program);
    }
    // Reached only by a value outside the enum, as the switch covers each format.
    return {};
}

} // namespace

Result<std::filesystem::path> installed_program()
{
    // The running program comes first; one started from a build tree fails the layout test and
    // gives way to an installation under ~/.local.
    if (auto running = current_executable(); running && is_installed_at(*running))
        return *running;
    auto const default_install = TRY(home_folder()) / ".local" / "bin" / program_name;
    if (is_installed_at(default_install))
        return default_install;
    return std::unexpected(Error::custom(ErrorKind::NotFound,
        "Fenk is not installed; install it (scripts/start does) so that the file manager can start it"));
}

Result<void> write_send_to_entries(std::filesystem::path const& program)
{
    auto const text = path_text(program);
    // Checked before the loop, so a refused path leaves no folder or entry behind.
    if (!is_valid_utf8(program.native()))
        return std::unexpected(
            Error::custom(ErrorKind::InvalidInput, "the program's path is not valid UTF-8: " + text));
    // Stops at the first failure and leaves the entries already written; calling again replaces
    // them.
    for (auto const& place : TRY(entry_places())) {
        // The folders are made even if the file manager they belong to has never created them.
        TRY(platform::create_directories(place.path.parent_path()));
        TRY(platform::replace_file_atomically(place.path, entry_text(place.format, text), place.mode));
    }
    return {};
}

void remove_send_to_entries()
{
    // Best effort: without the places there is nothing to go by, and a failure on one entry does
    // not keep the others from being tried.
    auto const places = entry_places();
    if (!places)
        return;
    for (auto const& place : *places)
        (void)platform::remove_file(place.path);
}

bool send_to_entries_present()
{
    // front() is the Nautilus script, so reordering entry_places changes this answer.
    auto const places = entry_places();
    std::error_code error;
    return places && std::filesystem::is_regular_file(places->front().path, error);
}

} // namespace fenk::platform
