// The failed-file ledger: a record per copy from its transfer-started on, one entry
// per transfer-failed-entry (which it consumes), taken out by the history when the
// copy is recorded.

#include "records/failed_ledger.h"

#include "platform/file_identity.h"
#include "platform/paths.h"
#include "records/ledger_events.h"
#include "records/source_identity.h"
#include "support/json_value.h"

namespace fenk::records {
namespace {

// Anything but a string member of an object reads as empty text, so a payload lacking a key still
// yields an entry with that field blank.
std::string text_member(Json const& payload, char const* key)
{
    if (payload.is_object())
        if (auto const found = payload.find(key); found != payload.end() && found->is_string())
            return found->get<std::string>();
    return {};
}

// A lock a failed thread left poisoned does not exist here: std::mutex is released
// on unwinding, so the records are always usable.
void add_newest(FailedLedger& ledger, LedgerRecord record)
{
    std::lock_guard const lock(ledger.mutex);
    // Making room first keeps the ledger at 32 records: a 33rd copy pushes out the first, and
    // later failures of that one find no record.
    if (ledger.records.size() >= FailedLedger::capacity)
        ledger.records.pop_front();
    ledger.records.push_back(std::move(record));
}

} // namespace

// Links are followed, so the identity is that of the file a link leads to. A folder or other kind
// gives InvalidInput, and a failed lookup passes its own error on.
Result<SourceIdentity> capture_source_identity(std::filesystem::path const& path)
{
    auto const facts = TRY(platform::facts_of_path(path, platform::Links::Follow));
    if (facts.kind != platform::EntryKind::RegularFile)
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "not a regular file"));
    return SourceIdentity {
        .volume = facts.identity.volume,
        .file_index = facts.identity.file_id_hex(),
        .size = facts.size,
        .modified = facts.modified_ns,
    };
}

// Returns whether the event was consumed. A transfer-started opens a record yet gives false, as
// does an event of no interest here; a transfer-failed-entry gives true even when its record is
// gone.
bool record_ledger_event(FailedLedger& ledger, std::string_view event, Json const& payload,
    std::string_view destination, bool symlink_mode, bool privacy_guard)
{
    auto const transfer_id = text_member(payload, "transferId");
    if (event == "transfer-started") {
        add_newest(ledger,
            LedgerRecord {
                .transfer_id = transfer_id,
                .record = FailedRecord {
                    .destination = std::string(destination),
                    .symlink_mode = symlink_mode,
                    .privacy_guard = privacy_guard,
                },
            });
        return false;
    }
    if (event != "transfer-failed-entry")
        return false;

    // Built without an identity first; a source that can't be read or isn't a regular file keeps
    // its entry that way.
    FailedEntry entry {
        .source = text_member(payload, "source"),
        .relative_output_path = text_member(payload, "relativeOutputPath"),
        .error = text_member(payload, "error"),
    };
    // The file system is asked before the lock is taken.
    if (auto identity = capture_source_identity(platform::path_from_text(entry.source)))
        entry.identity = std::move(*identity);
    std::lock_guard const lock(ledger.mutex);
    for (auto& held : ledger.records) {
        if (held.transfer_id == transfer_id) {
            held.record.entries.push_back(std::move(entry));
            // Stops at the oldest record with this id, the same one take_failed_record would give.
            break;
        }
    }
    return true;
}

std::optional<FailedRecord> take_failed_record(FailedLedger& ledger, std::string_view transfer_id)
{
    std::lock_guard const lock(ledger.mutex);
    for (auto it = ledger.records.begin(); it != ledger.records.end(); ++it) {
        if (it->transfer_id == transfer_id) {
            // The record is moved out before erase destroys its element, and returning at once
            // matters because erase invalidates the iterator.
            auto record = std::move(it->record);
            ledger.records.erase(it);
            return record;
        }
    }
    return std::nullopt;
}

void put_back_failed_record(FailedLedger& ledger, std::string_view transfer_id, FailedRecord record)
{
    add_newest(ledger, LedgerRecord { .transfer_id = std::string(transfer_id), .record = std::move(record) });
}

} // namespace fenk::records
