/*
 * Fills the application's state registry with default-constructed objects, each handed over as a
 * shared pointer under a label equal to its type's name. start_application calls this right after
 * building the App, before it installs any desktop handler and before the setup step, which adds
 * HotkeyDiagnostics and TrayState to the same registry.
 */
#include "shell/shared_states.h"

#include "copy/conflict_channel.h"
#include "copy/transfer_activity.h"
#include "copy/transfer_control.h"
#include "quickroute/f_position.h"
#include "quickroute/hotkey_status.h"
#include "quickroute/pending_route.h"
#include "records/failed_ledger.h"
#include "records/retry_plans.h"
#include "security/vt_scan_session.h"
#include "shell/inhibit_handle.h"
#include "shell/presentation_state.h"

namespace fenk::shell {

void register_shared_states(App const& app)
{
    auto& states = app.states();
    states.add(std::make_shared<copy::TransferControl>(), "TransferControl");
    states.add(std::make_shared<copy::ConflictChannel>(), "ConflictChannel");
    states.add(std::make_shared<quickroute::PendingQuickRoute>(), "PendingQuickRoute");
    states.add(std::make_shared<quickroute::HotkeyRegistrationStatus>(), "HotkeyRegistrationStatus");
    states.add(std::make_shared<security::VtScanSessionState>(), "VtScanSessionState");
    states.add(std::make_shared<LinuxInhibitHandle>(), "LinuxInhibitHandle");
    // Holds only its defaults at this point; the setup step's load_window_state hook fills it
    // later.
    states.add(std::make_shared<PresentationState>(), "PresentationState");
    states.add(std::make_shared<quickroute::FPositionState>(), "FPositionState");
    states.add(std::make_shared<copy::TransferActivity>(), "TransferActivity");
    states.add(std::make_shared<records::RetryPlans>(), "RetryPlans");
    states.add(std::make_shared<records::FailedLedger>(), "FailedLedger");
}

} // namespace fenk::shell
