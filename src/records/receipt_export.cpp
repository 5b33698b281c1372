/*
 * Carries a receipt export from the front end's request to the written file. The handler finds the
 * journal folder and the window's label, then hands the rest to the blocking pool, because the
 * save dialog holds its thread until the user answers. There the receipt is built, the dialog
 * shown, its answer turned into a path and the text written through a stage. The export's errors
 * travel as plain text and become rejections in the handler; a cancelled dialog is the answer
 * false, not an error.
 */
#include "records/receipt_export.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <optional>

#include "copy/staged_output.h"
#include "ipc/dispatcher.h"
#include "quickroute/f_dialog_guard.h"
#include "records/history_commands.h"
#include "records/receipt_rules.h"
#include "records/verified_receipt.h"
#include "shell/app_data.h"
#include "support/json_value.h"
#include "support/text.h"

namespace fenk::records {
namespace {

constexpr std::string_view not_a_path = "URL is not a valid path";

// Shows the save dialog and waits for it on this (blocking-pool) thread. An
// always-on-top floating F would cover the dialog, so it steps below it while the
// dialog is open and comes back as it was before anything is written.
std::optional<platform::ChosenFile> show_receipt_save_dialog(App const& app, std::string const& window)
{
    std::optional<quickroute::FDialogGuard> f_guard;
    // Without a quick-route window the guard stays empty, and the reset further down does nothing.
    if (auto f_window = app.desktop().window("quick-route"))
        f_guard.emplace(quickroute::step_f_below_dialog(quickroute::FHostWindow(std::move(f_window))));
    // Shared with the callback, so the promise outlives set_value even if this thread wakes and
    // returns before the callback has ended.
    auto answer = std::make_shared<std::promise<std::optional<platform::ChosenFile>>>();
    auto chosen = answer->get_future();
    app.desktop().show_save_dialog(
        platform::SaveDialog {
            .title = "Export verified receipt",
            .file_name = "fenk-verified-receipt.json",
            .filter_name = "JSON",
            .extensions = { "json" },
            .parent = window,
        },
        [answer](std::optional<platform::ChosenFile> file) { answer->set_value(std::move(file)); });
    auto file = chosen.get();
    f_guard.reset();
    return file;
}

// Turns an exception from the task into error text. The export returns an expected of its own, so
// the result is nested: the outer error means the task threw, the inner one that the export
// failed.
template <typename Future> auto await_blocking(Future future) -> std::expected<decltype(future.get()), std::string>
{
    try {
        return future.get();
    } catch (std::exception const& error) {
        return std::unexpected(std::string(error.what()));
    }
}

} // namespace

std::expected<std::filesystem::path, std::string> path_from_file_url(std::string_view address)
{
    auto const refuse = [] { return std::unexpected(std::string(not_a_path)); };
    auto const colon = address.find(':');
    if (colon == std::string_view::npos || !equal_ignoring_ascii_case(address.substr(0, colon), "file"))
        return refuse();
    std::string_view rest = address.substr(colon + 1);
    // Cut before decoding, so that an encoded %3F or %23 stays in the file name as a question mark
    // or hash sign.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto const host_end = rest.find('/');
        auto const host = rest.substr(0, host_end);
        if (!host.empty() && !equal_ignoring_ascii_case(host, "localhost"))
            return refuse();
        rest = host_end == std::string_view::npos ? std::string_view() : rest.substr(host_end);
    }
    if (!rest.starts_with('/'))
        return refuse();
    auto const decoded = percent_decoded(rest);
    if (!decoded)
        return refuse();
    // An encoded %00 would end the name early in system calls that take C strings, so the file
    // written would not be the one named.
    if (decoded->find('\0') != std::string::npos)
        return refuse();
    return std::filesystem::path(*decoded);
}

std::expected<bool, std::string> export_receipt_to_file(
    App const& app, std::string const& window, std::filesystem::path const& folder, std::string const& transfer_id)
{
    // Built before the dialog opens, so a journal that gives no receipt is reported without first
    // asking for a file name.
    auto const receipt = TRY(build_verified_receipt(folder, transfer_id));
    auto const chosen = show_receipt_save_dialog(app, window);
    if (!chosen)
        return false;
    std::filesystem::path target;
    // The dialog answers with either a path or a file URL; only the URL needs decoding and can
    // fail here.
    if (auto const* path = std::get_if<std::filesystem::path>(&*chosen))
        target = *path;
    else
        target = TRY(path_from_file_url(std::get<platform::FileUrl>(*chosen).address));

    if (auto saved = copy::save_through_stage(target, receipt, copy::Replace::No); !saved) {
        if (saved.error().kind() == ErrorKind::AlreadyExists)
            return std::unexpected(std::string(receipt_exists_text));
        return std::unexpected(saved.error().message());
    }
    return true;
}

void register_receipt_export_command(CommandTable& table)
{
    table.add("export_verified_receipt", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto const transfer_id = TRY(call.arg<std::string>("transferId"));
        App const app = call.app();
        auto const folder = shell::app_data_file(app, journal_folder_name);
        if (!folder)
            return std::unexpected(text_rejection(folder.error()));
        std::string const window = TRY(call.window())->label();
        // The task gets its own copies of everything it uses, as it runs on another thread. The
        // window goes along as its label only.
        auto const exported = await_blocking(app.runtime().spawn_blocking([app, window, folder = *folder, transfer_id] {
            return export_receipt_to_file(app, window, folder, transfer_id);
        }));
        // The outer layer must be checked before the inner one is touched; the boolean is two
        // dereferences deep.
        if (!exported)
            return std::unexpected(text_rejection(exported.error()));
        if (!*exported)
            return std::unexpected(text_rejection(exported->error()));
        return Json(**exported);
    });
}

} // namespace fenk::records
