/*
 * Gives commands access to the hotkey diagnostics log: one appends a line, the other answers the
 * path and kept tail. Both work on the registered HotkeyDiagnostics state, whose lock the log
 * functions take themselves.
 */
#include "quickroute/diagnostics_commands.h"

#include "ipc/dispatcher.h"
#include "quickroute/diagnostics_log.h"
#include "support/json_value.h"

namespace fenk::quickroute {

void register_diagnostics_commands(CommandTable& table)
{
    table.add("record_hotkey_diagnostic", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const diagnostics = TRY(call.state<HotkeyDiagnostics>("diagnostics"));
        auto const stage = TRY(call.arg<std::string>("stage"));
        auto const detail = TRY(call.arg<std::string>("detail"));
        // Appending reports no failure, so the command answers null even when the line was lost.
        append_hotkey_diagnostic(*diagnostics, stage, detail);
        return Json(nullptr);
    });

    table.add("get_hotkey_diagnostics", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const diagnostics = TRY(call.state<HotkeyDiagnostics>("diagnostics"));
        auto const report = read_hotkey_diagnostics(*diagnostics);
        // A failed read, unlike a failed append, rejects the command.
        if (!report)
            return std::unexpected(text_rejection(report.error().message()));
        Json answer = Json::object();
        answer["path"] = report->path;
        answer["contents"] = report->contents;
        return answer;
    });
}

} // namespace fenk::quickroute
