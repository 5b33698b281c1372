// open_receipt_folder and open_destination_folder: a history entry's destination, or
// a folder the page names, shown in the file manager. Both only read, on the UI
// thread, where history appends and clears also run.

#include <fmt/format.h>

#include "ipc/dispatcher.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "records/destination_check.h"
#include "records/history_commands.h"
#include "records/history_store.h"
#include "support/json_value.h"

namespace fenk::records {
namespace {

constexpr std::string_view entry_gone_text = "This copy is no longer in your history.";

CommandOutcome refuse(ActionError const& error) { return std::unexpected(action_error_json(error)); }

// The opener checks again that the path is a folder right before it hands it to the
// desktop's default program for folders, so a file put in its place is never opened.
CommandOutcome open_folder(App const& app, std::string_view path)
{
    auto const folder = check_destination_folder(path);
    if (!folder)
        return refuse(folder.error());
    if (auto opened = app.desktop().open_folder(platform::path_from_text(*folder)); !opened)
        return refuse(unavailable(fmt::format("Fenk could not open {}: {}", *folder, opened.error().message())));
    return Json(nullptr);
}

} // namespace

void register_folder_commands(CommandTable& table)
{
    table.add("open_receipt_folder", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const transfer_id = TRY(call.arg<std::string>("transferId"));
        auto const history = read_transfer_history(call.app());
        auto const* entry = find_history_entry(history, transfer_id);
        if (!entry)
            return refuse(unavailable(std::string(entry_gone_text)));
        return open_folder(call.app(), entry->destination);
    });
    table.add("open_destination_folder", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const path = TRY(call.arg<std::string>("path"));
        return open_folder(call.app(), path);
    });
}

} // namespace fenk::records
