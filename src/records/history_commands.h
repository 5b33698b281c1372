#pragma once

#include <optional>
#include <string>

#include "ipc/app.h"
#include "ipc/dispatcher.h"
#include "records/failed_ledger.h"
#include "records/history_entry.h"
#include "support/result.h"

namespace fenk::records {

// get_transfer_history, append_transfer_history and clear_transfer_history.
void register_history_commands(CommandTable& table);

// export_verified_receipt.
void register_receipt_export_command(CommandTable& table);

// open_receipt_folder and open_destination_folder.
void register_folder_commands(CommandTable& table);

// prepare_retry_failed.
void register_retry_commands(CommandTable& table);

// list_saved_workflows, save_workflow and remove_workflow.
void register_workflow_commands(CommandTable& table);

// append_transfer_history's work: completes the entry with the ledger's record of
// `native_transfer_id` (as `nativeFailed`) and the receipt's Verified Delivery mark,
// and appends it to history.jsonl. When it cannot append, the ledger's record is put
// back, so that the copy's failed files are not lost with the entry.
std::expected<void, std::string> append_transfer_history(
    App const& app, FailedLedger& ledger, HistoryEntry entry, std::optional<std::string> const& native_transfer_id);

} // namespace fenk::records
