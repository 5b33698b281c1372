/*
 * Connects the platform layer's "Send to" entries to three commands. Platform errors become plain
 * text here, and the command handlers turn that text into rejections. No registration state is
 * kept, so whether the entries exist is asked of the platform on every call.
 */
#include "quickroute/context_menu.h"

#include "platform/file_manager_entries.h"
#include "support/json_value.h"

namespace fenk::quickroute {

std::expected<void, std::string> register_context_menu()
{
    // The program path is resolved before anything is written, so a failed lookup ends the call
    // without touching the entries.
    auto const program = platform::installed_program();
    if (!program)
        return std::unexpected("exe path: " + program.error().message());
    if (auto const written = platform::write_send_to_entries(*program); !written)
        return std::unexpected(written.error().message());
    return {};
}

void unregister_context_menu() { platform::remove_send_to_entries(); }

bool is_context_menu_registered() { return platform::send_to_entries_present(); }

void register_context_menu_commands(CommandTable& table)
{
    table.add("register_context_menu", Runs::Ui, [](CommandCall const&) -> CommandOutcome {
        if (auto const registered = register_context_menu(); !registered)
            return std::unexpected(text_rejection(registered.error()));
        // Null stands for success without a value.
        return Json(nullptr);
    });
    table.add("unregister_context_menu", Runs::Ui, [](CommandCall const&) -> CommandOutcome {
        unregister_context_menu();
        return Json(nullptr);
    });
    table.add("is_context_menu_registered", Runs::Ui,
        [](CommandCall const&) -> CommandOutcome { return Json(is_context_menu_registered()); });
}

} // namespace fenk::quickroute
