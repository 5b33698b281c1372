// prepare_retry_failed, on the UI thread: the history is read and the sources are
// checked before the plans' lock is taken for the registration.

#include "ipc/dispatcher.h"
#include "records/history_commands.h"
#include "records/history_store.h"
#include "records/retry_planner.h"
#include "support/json_value.h"

namespace fenk::records {

void register_retry_commands(CommandTable& table)
{
    table.add("prepare_retry_failed", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const plans = TRY(call.state<RetryPlans>("plans"));
        RetryRequest request;
        request.transfer_id = TRY(call.arg<std::string>("transferId"));
        request.destination_override = TRY(call.optional_arg<std::string>("destinationOverride"));
        request.accept_changed = TRY(call.optional_arg<bool>("acceptChanged")).value_or(false);
        auto const batches = prepare_retry_failed(*plans, read_transfer_history(call.app()), request);
        if (!batches)
            return std::unexpected(action_error_json(batches.error()));
        Json answer = Json::array();
        for (auto const& batch : *batches)
            answer.push_back(retry_batch_json(batch));
        return answer;
    });
}

} // namespace fenk::records
