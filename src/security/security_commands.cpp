// The security checks' commands. The checks and the status query run on the
// blocking pool; the session's own commands only touch its map, on the UI thread.

#include "security/security_commands.h"

#include <exception>
#include <type_traits>

#include "security/antivirus_check.h"
#include "security/antivirus_status.h"
#include "security/scan_session.h"
#include "security/virustotal_lookup.h"
#include "support/json_value.h"

namespace fenk::security {
namespace {

// Gives every refusal in this file the same rejection form, whether the text is fixed here or
// comes from a helper.
CommandOutcome refuse(std::string_view text) { return std::unexpected(text_rejection(text)); }

// Runs work on the blocking pool and waits for it; work that died gives the
// runtime's description of the failure.
template <typename Work>
auto on_blocking_pool(App const& app, Work work) -> std::expected<decltype(work()), std::string>
{
    // The try covers both starting the work and get(), which throws again on this thread what the
    // work threw on the pool. The caller blocks until then, so the commands that use this are
    // registered as Runs::Async.
    try {
        return app.runtime().spawn_blocking(std::move(work)).get();
    } catch (std::exception const& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// Paths as texts (a selection) or as paths (a scan session's files).
template <typename Path> CommandOutcome antivirus_check_task(App const& app, std::vector<Path> paths)
{
    // Checked before a pool thread is taken. A session whose files have all been dropped reaches
    // this too and gets the same text as an empty selection.
    if (paths.empty())
        return refuse("Select files to check first.");
    // Read before the hop and captured by value, so the work needs neither app nor the caller's
    // variables.
    auto const config = antivirus_config(app);
    auto const result = on_blocking_pool(app, [config, paths = std::move(paths)] {
        // Decided at compile time, so each instantiation compiles only the call that accepts its
        // kind of path.
        if constexpr (std::is_same_v<Path, std::string>)
            return run_antivirus_check(config, paths);
        else
            return run_antivirus_check_of_files(config, paths);
    });
    // An error here means that the work threw; whatever the check itself found goes on to
    // check_result_json.
    if (!result)
        return refuse(result.error());
    return check_result_json(*result);
}

// open_vt_website reads its arguments under the same names, fileId and transferId, so a caller can
// hand an entry's ids straight back; renaming one side breaks the other.
Json entry_json(VtScanEntry const& entry)
{
    Json json = Json::object();
    json["fileId"] = entry.file_id;
    json["transferId"] = entry.transfer_id;
    json["name"] = entry.name;
    json["size"] = entry.size;
    return json;
}

} // namespace

void register_security_commands(CommandTable& table)
{
    table.add("check_transfer_with_antivirus", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto const session = TRY(call.state<VtScanSessionState>("session"));
        auto const transfer_id = TRY(call.arg<std::string>("transferId"));
        // The caller names only a transfer; the paths come from the session, which refuses an id
        // other than its own.
        auto paths = scan_session_files(*session, transfer_id);
        if (!paths)
            return refuse(paths.error());
        return antivirus_check_task(call.app(), std::move(*paths));
    });
    table.add("check_selection_with_antivirus", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto paths = TRY(call.arg<std::vector<std::string>>("paths"));
        return antivirus_check_task(call.app(), std::move(paths));
    });
    table.add("antivirus_probe_available", Runs::Ui, [](CommandCall const&) -> CommandOutcome { return Json(false); });
    table.add("antivirus_probe", Runs::Async,
        [](CommandCall const&) -> CommandOutcome { return refuse("The antivirus experiment is only in QA builds."); });
    table.add("get_antivirus_status", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto const config = antivirus_config(call.app());
        return antivirus_status_json(describe_protection_status(query_security_center_products(config)));
    });

    table.add("get_vt_scan_entries", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const session = TRY(call.state<VtScanSessionState>("session"));
        // Starts as an array so that no session gives an empty list, not null.
        Json entries = Json::array();
        for (auto const& entry : list_scan_entries(*session))
            entries.push_back(entry_json(entry));
        return entries;
    });
    table.add("hold_vt_authorization", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const session = TRY(call.state<VtScanSessionState>("session"));
        auto const held = TRY(call.arg<bool>("held"));
        // Without a session this changes nothing, and the command still answers null.
        hold_scan_session(*session, held);
        return Json(nullptr);
    });
    table.add("end_vt_authorization", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const session = TRY(call.state<VtScanSessionState>("session"));
        clear_scan_session(*session);
        return Json(nullptr);
    });
    // Async because the look-up reads the whole file to hash it before there is an address to
    // open.
    table.add("open_vt_website", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto const session = TRY(call.state<VtScanSessionState>("session"));
        auto const file_id = TRY(call.arg<std::string>("fileId"));
        auto const transfer_id = TRY(call.arg<std::string>("transferId"));
        auto const address = open_virustotal_lookup(*session, file_id, transfer_id);
        if (!address)
            return refuse(address.error());
        if (auto opened = call.app().desktop().open_web_page(*address); !opened)
            return refuse("Cannot open VirusTotal website: " + opened.error().message());
        return Json(nullptr);
    });
}

} // namespace fenk::security
