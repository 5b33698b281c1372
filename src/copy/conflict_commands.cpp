/*
 * Registers the command that brings the page's answer to a copy waiting on a conflict question.
 * The answer goes through the shared ConflictChannel, matched by the transfer id and token that
 * the question was sent with.
 */
#include "copy/conflict_commands.h"

#include "copy/conflict_channel.h"
#include "ipc/dispatcher.h"
#include "support/json_value.h"

namespace fenk::copy {

void register_conflict_commands(CommandTable& table)
{
    table.add("resolve_conflict", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto const transfer_id = TRY(call.arg<std::string>("transferId"));
        auto const token = TRY(call.arg<std::string>("conflictToken"));
        auto const action = TRY(call.arg<std::string>("action"));
        auto const channel = TRY(call.state<ConflictChannel>("channel"));
        // An answer that is not accepted goes back to the caller as text.
        if (auto resolved = resolve_conflict(*channel, transfer_id, token, action); !resolved)
            return std::unexpected(text_rejection(resolved.error()));
        return Json(nullptr);
    });
}

} // namespace fenk::copy
