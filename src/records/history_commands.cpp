// The history's commands. All three run on the UI thread, so appends, reads and
// clears never overlap; a clear holds the copy slot, so no copy writes a journal
// meanwhile.

#include "records/history_commands.h"

#include "copy/transfer_activity.h"
#include "copy/transfer_slot.h"
#include "platform/file_identity.h"
#include "platform/fs.h"
#include "records/history_store.h"
#include "records/receipt_journal.h"
#include "records/receipt_rules.h"
#include "records/verified_receipt.h"
#include "shell/app_data.h"
#include "support/json_value.h"

namespace fenk::records {
namespace {

constexpr std::string_view wait_for_copy = "Wait for the current copy to finish before clearing history.";

// Puts a helper's plain error text into the rejection form a command answers with. The helpers
// above the handlers stay free of command types that way.
CommandOutcome refuse(std::string_view text) { return std::unexpected(text_rejection(text)); }

// Sets the receipt's Verified Delivery mark when the copy was a verified one to this
// destination and left a journal: {complete, transferId}, with canRetryFailed false.
// A mark the front end sent is always dropped first.
std::expected<void, std::string> settle_verified_mark(App const& app, HistoryEntry& entry,
    std::optional<std::string> const& native_transfer_id, std::optional<FailedRecord> const& record)
{
    // A missing receipt, or one that is a number, text or array, cannot carry a mark. That is a
    // success, so the entry is still appended as it came.
    if (!entry.receipt || !entry.receipt->is_object())
        return {};
    entry.receipt->erase("verifiedDelivery");
    // The ledger record is what ties the id to a destination. With no record, or one for another
    // destination, the entry goes into the history unmarked instead of being refused.
    if (!native_transfer_id || !record || record->destination != entry.destination
        || !is_verified_transfer_id(*native_transfer_id))
        return {};
    auto const folder = TRY(shell::app_data_file(app, journal_folder_name));
    auto const journal = receipt_journal_path(folder, *native_transfer_id);
    if (!journal)
        return {};
    auto const facts = platform::facts_of_path(*journal, platform::Links::Follow);
    // A copy that left no journal gets no mark at all, which differs from a mark with complete set
    // to false.
    if (!facts || facts->kind != platform::EntryKind::RegularFile)
        return {};
    // Only whether a receipt can be built counts here; the receipt and the reason for a failure
    // are both dropped. A journal that is there but yields no receipt gives complete false.
    bool const complete = build_verified_receipt(folder, *native_transfer_id).has_value();
    Json mark;
    mark["complete"] = complete;
    mark["transferId"] = *native_transfer_id;
    (*entry.receipt)["verifiedDelivery"] = std::move(mark);
    (*entry.receipt)["canRetryFailed"] = false;
    return {};
}

std::expected<void, std::string> write_entry(App const& app, HistoryEntry& entry,
    std::optional<std::string> const& native_transfer_id, std::optional<FailedRecord> const& record)
{
    // Must come before the entry is turned into text, because it changes the receipt inside it.
    TRY(settle_verified_mark(app, entry, native_transfer_id, record));
    auto const line = json_compact(history_entry_json(entry));
    auto const path = TRY(shell::app_data_file(app, history_file_name));
    if (auto appended = append_history_line(path, line); !appended)
        return std::unexpected(appended.error().message());
    return {};
}

// Takes the copy slot at once or not at all: a clear never waits, not even for a copy
// that is finishing.
std::expected<void, std::string> clear_history(App const& app, std::shared_ptr<copy::TransferActivity> const& activity)
{
    std::uint64_t idle = 0;
    // Zero means idle. The exchange tests and takes the slot in one step: from 0 it becomes 1 and
    // the clear goes on; any other value is left as it is and the clear is refused.
    if (!activity->running.compare_exchange_strong(idle, 1))
        return std::unexpected(std::string(wait_for_copy));
    // Built only after the exchange has succeeded. Were it made earlier, a refused clear would
    // release the slot that a running copy holds.
    copy::TransferSlot const slot(activity); // released on every way out
    activity->finishing.exchange(false);

    auto const folder = TRY(shell::app_data_file(app, journal_folder_name));
    // Journals go before the history file. If one cannot be deleted, the clear stops with
    // history.jsonl still whole, though journals deleted up to then stay gone.
    if (auto cleared = clear_receipt_journals(folder); !cleared)
        return std::unexpected(cleared.error().message());
    auto const history = TRY(shell::app_data_file(app, history_file_name));
    // With no file there is nothing to remove, so clearing an empty history succeeds.
    if (platform::facts_of_path(history, platform::Links::Follow))
        if (auto removed = platform::remove_file(history); !removed)
            return std::unexpected(removed.error().message());
    return {};
}

} // namespace

std::expected<void, std::string> append_transfer_history(
    App const& app, FailedLedger& ledger, HistoryEntry entry, std::optional<std::string> const& native_transfer_id)
{
    // Taking the record removes it from the ledger, so from here on this function has to deliver
    // it to the file or give it back.
    std::optional<FailedRecord> record;
    if (native_transfer_id)
        record = take_failed_record(ledger, *native_transfer_id);
    // Copied, not moved, because the record is still needed for the mark and for a put-back. This
    // also overwrites any nativeFailed the front end sent, with nothing when the ledger has no
    // record.
    entry.native_failed = record;
    auto written = write_entry(app, entry, native_transfer_id, record);
    // Covers every failure inside write_entry, a folder that cannot be located as well as a failed
    // write. A record exists only when an id was given, so the id can be dereferenced here.
    if (!written && record)
        put_back_failed_record(ledger, *native_transfer_id, std::move(*record));
    return written;
}

void register_history_commands(CommandTable& table)
{
    table.add("get_transfer_history", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        // Created as an array so that an empty history answers with an empty list and not with
        // null.
        Json entries = Json::array();
        for (auto const& entry : read_transfer_history(call.app()))
            entries.push_back(history_entry_json(entry));
        return entries;
    });
    table.add("append_transfer_history", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const ledger = TRY(call.state<FailedLedger>("ledger"));
        auto entry = TRY(call.arg<HistoryEntry>("entry"));
        auto const native_transfer_id = TRY(call.optional_arg<std::string>("nativeTransferId"));
        if (auto appended = append_transfer_history(call.app(), *ledger, std::move(entry), native_transfer_id);
            !appended)
            return refuse(appended.error());
        return Json(nullptr);
    });
    table.add("clear_transfer_history", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const activity = TRY(call.state<copy::TransferActivity>("activity"));
        if (auto cleared = clear_history(call.app(), activity); !cleared)
            return refuse(cleared.error());
        return Json(nullptr);
    });
}

} // namespace fenk::records
