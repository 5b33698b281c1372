/*
 * Starts a copy for the page and steers it while it runs. copy_files claims the one transfer slot,
 * resets the flags in the shared TransferControl, settles workflow, Verified Delivery and retry
 * batch, and moves request, handles and slot into run_copy_job on a blocking thread. The pause,
 * resume and cancel commands and stop_running_copy only set flags in that same TransferControl,
 * which the copy loop looks at between its steps.
 */
#include "copy/copy_commands.h"

#include <exception>

#include "copy/copy_job.h"
#include "copy/transfer_activity.h"
#include "copy/transfer_engine.h"
#include "ipc/dispatcher.h"
#include "quickroute/diagnostics_log.h"
#include "records/failed_ledger.h"
#include "records/retry_claim.h"
#include "records/retry_plans.h"
#include "records/saved_workflows.h"
#include "records/verified_delivery.h"
#include "security/scan_session.h"
#include "security/vt_scan_session.h"
#include "shell/settings/app_settings.h"
#include "support/json_value.h"

namespace fenk::copy {
namespace {

constexpr std::string_view slot_taken
    = "Another copy is already running. This one was not started; queue it or try again when the current copy "
      "finishes.";

// Waits for blocking work; a task that died gives the runtime's description.
template <typename Future> auto await_blocking(Future future) -> std::expected<decltype(future.get()), std::string>
{
    // get() rethrows what the task threw. The task's own result may itself be an expected, so
    // callers check two layers: did the task live, and did its work succeed.
    try {
        return future.get();
    } catch (std::exception const& error) {
        return std::unexpected(std::string(error.what()));
    }
}

CommandOutcome refuse(std::string_view text) { return std::unexpected(text_rejection(text)); }

CommandOutcome copy_files(CommandCall const& call)
{
    App const app = call.app();
    // States and arguments are all read before the slot is claimed, so a malformed call returns
    // without having touched the slot or the flags.
    auto const control = TRY(call.state<TransferControl>("control"));
    auto const conflict = TRY(call.state<ConflictChannel>("conflict"));
    auto const scan_session = TRY(call.state<security::VtScanSessionState>("vtScan"));
    auto const activity = TRY(call.state<TransferActivity>("activity"));
    auto const retry_plans = TRY(call.state<records::RetryPlans>("retryPlans"));
    auto const ledger = TRY(call.state<records::FailedLedger>("failedLedger"));
    auto const sources = TRY(call.arg<std::vector<std::string>>("sources"));
    auto destination = TRY(call.arg<std::string>("destination"));
    auto const symlink_mode = TRY(call.arg<bool>("symlinkMode"));
    auto const privacy_guard = TRY(call.arg<bool>("privacyGuard"));
    auto const retry_batch_id = TRY(call.optional_arg<std::string>("retryBatchId"));
    auto const verified_requested = TRY(call.optional_arg<bool>("verifiedDelivery")).value_or(false);
    auto const workflow_id = TRY(call.optional_arg<std::string>("workflowId"));

    auto claimed = await_blocking(app.runtime().spawn_blocking([activity] { return claim_transfer_slot(activity); }));
    if (!claimed)
        return refuse(claimed.error());
    // The task ran but gave no slot: another copy holds it.
    if (!*claimed)
        return refuse(slot_taken);
    TransferSlot slot = std::move(**claimed);

    // The flags may be reset only with the slot in hand. Done earlier, a second call that ends up
    // refused would wipe out the pause or cancel of the copy that is running.
    control->paused.exchange(false);
    control->cancelled.exchange(false);
    // Read after the reset: an end that began meanwhile set the flag again anyway.
    if (control->ending.load())
        control->cancelled.store(true);
    // A workflow would replace the destination that is handed to claim_retry_batch below, so a
    // retry cannot be combined with one.
    if (retry_batch_id && (verified_requested || workflow_id))
        return refuse("Start a new copy for Verified Delivery or a Saved Workflow.");
    if (control->cancelled.load())
        return refuse(transfer_cancelled_text);

    bool verified = verified_requested;
    std::optional<std::string> workflow_destination;
    if (workflow_id) {
        auto const workflow = records::resolve_saved_workflow(app, *workflow_id);
        if (!workflow)
            return refuse(workflow.error());
        // The workflow's destination wins over the one the page sent.
        destination = workflow->destination;
        workflow_destination = workflow->destination;
        // Either side can turn verification on and neither can turn it off: false from the page
        // and true from the workflow gives true.
        verified = verified || workflow->verified_delivery;
    }
    std::optional<std::filesystem::path> verified_folder;
    if (verified) {
        auto folder = records::verified_delivery_folder(app);
        if (!folder)
            return refuse(folder.error());
        verified_folder = std::move(*folder);
    }
    // Catches a cancel that came during the lookups, before the retry batch is claimed and the
    // previous scan session is cleared.
    if (control->cancelled.load())
        return refuse(transfer_cancelled_text);
    // Claimed after the other checks, so a call refused above leaves the batch unclaimed.
    if (retry_batch_id)
        if (auto claimed_batch = records::claim_retry_batch(
                *retry_plans, *retry_batch_id, sources, destination, symlink_mode, privacy_guard);
            !claimed_batch)
            return refuse(claimed_batch.error());

    // Diagnostics are optional: when the state is not registered the copy runs without a log.
    std::optional<quickroute::HotkeyDiagnostics> diagnostics_log;
    if (auto const registered = app.state<quickroute::HotkeyDiagnostics>())
        diagnostics_log = *registered;
    // The previous copy's scan session goes only now, so a call refused above leaves it in place.
    security::clear_scan_session(*scan_session);

    // The speed cap is read once, here; a setting changed during the copy counts from the next
    // one.
    TransferRequest request {
        .sources = sources,
        .destination = std::move(destination),
        .symlink_mode = symlink_mode,
        .privacy_guard = privacy_guard,
        .speed_cap_mbps = shell::load_settings(app).speed_cap_mbps,
        .verified_delivery_folder = std::move(verified_folder),
        .diagnostics_log = std::move(diagnostics_log),
        .workflow_destination = std::move(workflow_destination),
    };
    JobHandles handles {
        .broadcast = [app](std::string_view event, Json const& payload) { app.emit_all(event, payload); },
        .control = control,
        .conflict = conflict,
        .scan_session = scan_session,
        .ledger = ledger,
    };
    // The slot moves into the task, so the job gives it up at its own end, not this command. The
    // lambda is mutable because its captures are moved on again.
    auto const result = await_blocking(app.runtime().spawn_blocking(
        [request = std::move(request), handles = std::move(handles), slot = std::move(slot)]() mutable {
            return run_copy_job(std::move(request), std::move(handles), std::move(slot));
        }));
    if (!result)
        return refuse(result.error());
    // The engine's failure becomes the page's text here, and only here.
    if (!*result)
        return refuse(result->error().message());
    return Json(nullptr);
}

} // namespace

void register_copy_commands(CommandTable& table)
{
    table.add("copy_files", Runs::Async, copy_files);
    table.add("pause_transfer", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        // Nothing checks that a copy is running. A flag set while idle has no effect on a later
        // copy, since copy_files resets it after claiming the slot.
        TRY(call.state<TransferControl>("control"))->paused.exchange(true);
        return Json(nullptr);
    });
    table.add("resume_transfer", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        TRY(call.state<TransferControl>("control"))->paused.exchange(false);
        return Json(nullptr);
    });
    table.add("cancel_transfer", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        // Returns at once, before the copy has stopped. A copy waiting for a conflict answer is
        // given this same flag to watch.
        TRY(call.state<TransferControl>("control"))->cancelled.exchange(true);
        return Json(nullptr);
    });
}

void stop_running_copy(App const& app)
{
    auto const activity = app.state<TransferActivity>();
    auto const control = app.state<TransferControl>();
    // Either state may be absent, and an idle program's flag is left alone. This does not wait for
    // the copy to end.
    if (activity && control && activity->is_running())
        control->cancelled.exchange(true);
}

} // namespace fenk::copy
