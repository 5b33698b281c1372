/*
 * Answers two queries about the hotkey's registration from one shared HotkeyRegistrationStatus.
 * Both run on the UI thread and fail with the lookup's error when that state cannot be had.
 */
#include "quickroute/hotkey_commands.h"

#include "quickroute/hotkey_status.h"
#include "support/json_value.h"

namespace fenk::quickroute {
namespace {

Json registration_error(HotkeyRegistrationStatus& status)
{
    // The text is copied into the JSON value under the lock; null stands for no error.
    std::lock_guard lock(status.mutex);
    return status.error ? Json(*status.error) : Json(nullptr);
}

} // namespace

void register_hotkey_commands(CommandTable& table)
{
    table.add("get_hotkey_status", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const status = TRY(call.state<HotkeyRegistrationStatus>("status"));
        Json answer = Json::object();
        answer["active"] = status->active.load();
        answer["error"] = registration_error(*status);
        return answer;
    });
    // Answers the bare text or null, without the object around it.
    table.add("get_hotkey_registration_error", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const status = TRY(call.state<HotkeyRegistrationStatus>("status"));
        return registration_error(*status);
    });
}

} // namespace fenk::quickroute
