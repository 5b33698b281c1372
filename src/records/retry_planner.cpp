/*
 * Plans new copies of the files that failed in an earlier one and holds them until a copy claims
 * them. The history entry supplies the failed files, from its own failed record when it has one
 * and from its receipt otherwise; both routes check each source and group the sources by target
 * folder. The first problem found ends the whole plan, so a retry never silently leaves out a
 * file. Source identities are captured once planning has succeeded, and the batches are then
 * registered together under the plans' lock, for claim_retry_batch to compare and remove.
 */
#include "records/retry_planner.h"

#include <fmt/format.h>

#include "records/destination_check.h"
#include "records/history_store.h"
#include "records/retry_paths.h"
#include "support/json_value.h"
#include "support/text.h"

namespace fenk::records {
namespace {

constexpr std::string_view no_record_text = "This receipt has no per-file record of its failed files.";
constexpr std::string_view nothing_failed_text = "No failed files to retry.";

// The copies a retry makes, one per target folder in order of first appearance,
// before they get their ids; and the file names whose sources changed since they
// failed.
struct RetryPlan {
    // The batch ids stay empty until register_retry_batches fills them in.
    std::vector<RetryBatch> groups;
    // Filled only from a ledger record; a receipt holds no identities to compare, so that route
    // builds its own list of names.
    std::vector<std::string> changed_names;
};

// Unlike the other failures, this one can be answered: the same request with accept_changed set
// passes the point that raised it.
ActionError needs_confirmation(std::string message)
{
    return { ActionErrorKind::NeedsConfirmation, std::move(message) };
}

std::string version_phrase(std::size_t names)
{
    return names == 1 ? "the version that's there now" : "the versions that are there now";
}

std::string joined_names(std::vector<std::string> const& names) { return fmt::format("{}", fmt::join(names, ", ")); }

ActionError source_not_recorded(std::string_view relative)
{
    return unavailable(fmt::format("The original source for {} is not recorded.", relative));
}

// A source joins the first group whose folder text is the same, byte for byte.
void add_to_retry_group(RetryPlan& plan, std::string source, std::string target, bool symlink_mode, bool privacy_guard)
{
    // The order of the sources within a group matters later: their identities are stored by the
    // same index, and the claim compares the source lists in order.
    for (auto& group : plan.groups) {
        if (group.destination == target) {
            group.sources.push_back(std::move(source));
            return;
        }
    }
    // The first source sets the group's options. Both callers pass the same options for every file
    // of a plan, so sources that join later cannot disagree with them.
    plan.groups.push_back(RetryBatch {
        .sources = { std::move(source) },
        .destination = std::move(target),
        .symlink_mode = symlink_mode,
        .privacy_guard = privacy_guard,
    });
}

// A file of the copy's top folder goes to the destination itself, unchanged; a deeper
// one to its folder below the destination.
std::string target_folder(std::string const& destination, std::vector<std::string> parts)
{
    // The parts are never empty, as the split refuses an empty path. With the destination "/out",
    // "a.txt" goes to "/out" and "x/y/a.txt" goes to "/out/x/y".
    if (parts.size() == 1)
        return destination;
    parts.pop_back();
    return join_path_parts(destination, parts);
}

// The destination to retry into: the override when one is given and not blank, else
// the one the copy recorded.
std::expected<std::string, ActionError> resolve_retry_destination(
    std::string_view recorded, std::optional<std::string> const& override_text)
{
    if (override_text) {
        auto const trimmed = trim_white_space(*override_text);
        if (!trimmed.empty()) {
            // An override that fails this check ends the plan and does not fall back to the
            // recorded folder, so files never go to a place other than the one the user just
            // chose.
            auto checked = check_destination_folder(trimmed);
            if (!checked)
                return std::unexpected(missing_destination(
                    fmt::format("{} is not an available folder. Choose another destination.", trimmed)));
            return std::move(*checked);
        }
    }
    return check_destination_folder(recorded);
}

std::expected<RetryPlan, ActionError> plan_from_ledger_record(FailedRecord const& record, RetryRequest const& request)
{
    if (record.entries.empty())
        return std::unexpected(unavailable(std::string(nothing_failed_text)));
    auto const destination = TRY(resolve_retry_destination(record.destination, request.destination_override));
    RetryPlan plan;
    for (auto const& entry : record.entries) {
        auto const parts = TRY(split_relative_output_path(entry.relative_output_path));
        // A history edited by hand may name a relative source; it is never looked up
        // against the working folder.
        if (!is_absolute_path_text(entry.source))
            return std::unexpected(source_not_recorded(entry.relative_output_path));
        TRY(check_retry_source(entry.source));
        auto const now = TRY(capture_retry_source(entry.source));
        // A file with no recorded identity counts as changed, since nothing shows that it is still
        // the file that failed.
        if (!entry.identity || *entry.identity != now)
            plan.changed_names.push_back(path_file_name(entry.source));
        add_to_retry_group(
            plan, entry.source, target_folder(destination, parts), record.symlink_mode, record.privacy_guard);
    }
    // The question waits until every entry has been checked, so it names all the changed files at
    // once, and a file that cannot be retried at all is reported before the user is asked
    // anything.
    if (!request.accept_changed && !plan.changed_names.empty())
        return std::unexpected(needs_confirmation(fmt::format("{} changed after the copy stopped. Retry with {}?",
            joined_names(plan.changed_names), version_phrase(plan.changed_names.size()))));
    return plan;
}

// The pointer leads into the object and is valid only as long as that is. Callers make sure
// beforehand that they pass a JSON object.
Json const* member(Json const& object, char const* key)
{
    auto const found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A missing object, a missing key and a value that is not a boolean all read as false, so a
// receipt without options is retried with both options off.
bool flag_member(Json const* object, char const* key)
{
    if (!object || !object->is_object())
        return false;
    auto const* value = member(*object, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::string text_member(Json const& object, char const* key)
{
    auto const* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The source of a receipt's failed row: the recorded source named like the row's
// first part, its folder joined with the row's parts. Names compare exactly, as
// this system's file names do.
std::expected<std::string, ActionError> receipt_row_source(
    std::vector<std::string> const& recorded, std::string const& relative, std::vector<std::string> const& parts)
{
    // Every match is collected, not just the first, so that an ambiguous name can be refused. With
    // "/a/photos" and "/b/photos" recorded, a row starting with "photos" could belong to either.
    std::vector<std::string const*> named;
    for (auto const& source : recorded)
        if (path_file_name(source) == parts.front())
            named.push_back(&source);
    if (named.empty())
        return std::unexpected(source_not_recorded(relative));
    if (named.size() > 1)
        return std::unexpected(unavailable(fmt::format(
            "More than one source is named {}, so the failed file cannot be matched safely.", parts.front())));
    // The row's parts already begin with the source's own name, so they are joined to its parent.
    // The source "/a/photos" and the row "photos/trip/1.jpg" give "/a/photos/trip/1.jpg".
    auto const folder = is_absolute_path_text(*named.front()) ? parent_path_text(*named.front()) : std::nullopt;
    if (!folder)
        return std::unexpected(source_not_recorded(relative));
    return join_path_parts(*folder, parts);
}

std::expected<RetryPlan, ActionError> plan_from_receipt(Json const& receipt, RetryRequest const& request)
{
    auto const* version = member(receipt, "version");
    // The value has to be the JSON integer 1; a text "1" or the number 1.0 is refused like a
    // missing version.
    if (!version || !version->is_number_integer() || version->get<std::int64_t>() != 1)
        return std::unexpected(
            unavailable("This copy finished before Fenk kept per-file receipts, so its failed files are not known."));
    auto const* failed = member(receipt, "failed");
    if (!failed || !failed->is_array())
        return std::unexpected(unavailable(std::string(no_record_text)));
    if (failed->empty())
        return std::unexpected(unavailable(std::string(nothing_failed_text)));

    std::vector<std::string> recorded;
    // Entries that are not texts are skipped without an error; a row that needed one of them then
    // fails as having no recorded source.
    if (auto const* sources = member(receipt, "sources"); sources && sources->is_array())
        for (auto const& source : *sources)
            if (source.is_string())
                recorded.push_back(source.get<std::string>());
    auto const destination
        = TRY(resolve_retry_destination(text_member(receipt, "destination"), request.destination_override));
    auto const* options = member(receipt, "options");
    bool const symlink_mode = flag_member(options, "symlinkMode");
    bool const privacy_guard = flag_member(options, "privacyGuard");

    RetryPlan plan;
    for (auto const& row : *failed) {
        // A row that is not an object, or that has no path text, yields an empty path, which the
        // split refuses, so one malformed row ends the plan.
        auto const relative = row.is_object() ? text_member(row, "relativeOutputPath") : std::string();
        auto const parts = TRY(split_relative_output_path(relative));
        auto source = TRY(receipt_row_source(recorded, relative, parts));
        TRY(check_retry_source(source));
        add_to_retry_group(plan, std::move(source), target_folder(destination, parts), symlink_mode, privacy_guard);
    }
    // Without recorded identities any source may have changed, so this route asks about every
    // file, in group order, unless the user has already agreed.
    if (!request.accept_changed) {
        std::vector<std::string> names;
        for (auto const& group : plan.groups)
            for (auto const& source : group.sources)
                names.push_back(path_file_name(source));
        return std::unexpected(needs_confirmation(fmt::format("Fenk can't confirm that {} is what the copy failed on, "
                                                              "because this copy was made before Fenk recorded failed "
                                                              "files. Retry with {}?",
            joined_names(names), version_phrase(names.size()))));
    }
    return plan;
}

std::vector<RetryBatch> register_retry_batches(RetryPlans& plans, std::string const& transfer_id,
    std::vector<RetryBatch> groups, std::vector<std::vector<SourceIdentity>> identities)
{
    // Removal and insertion share one hold of the lock, so a claim sees either the earlier batches
    // of this transfer or the new ones, never a mix.
    std::lock_guard const lock(plans.mutex);
    std::erase_if(plans.batches, [&](auto const& held) { return held.second.transfer_id == transfer_id; });
    for (std::size_t index = 0; index < groups.size(); ++index) {
        // fetch_add returns the value before the addition. With the counter at 3, two batches for
        // transfer 7 become "retry-7-4" and "retry-7-5". Numbers are not reused during a run, so
        // the id of a replaced batch cannot match a newer one.
        auto const number = plans.batch_counter.fetch_add(1) + 1;
        groups[index].batch_id = fmt::format("retry-{}-{}", transfer_id, number);
        // The batch is copied into the map because the same groups, now with their ids, are also
        // returned; the identities are needed only by the claim and are moved.
        plans.batches.insert_or_assign(groups[index].batch_id,
            StoredRetryBatch {
                .transfer_id = transfer_id,
                .batch = groups[index],
                .identities = std::move(identities[index]),
            });
    }
    return groups;
}

} // namespace

std::expected<std::vector<RetryBatch>, ActionError> prepare_retry_failed(
    RetryPlans& plans, std::vector<HistoryEntry> const& history, RetryRequest const& request)
{
    auto const* entry = find_history_entry(history, request.transfer_id);
    if (!entry)
        return std::unexpected(unavailable(std::string(no_record_text)));
    // A receipt that is not a JSON object is treated as if there were none.
    Json const* receipt = entry->receipt && entry->receipt->is_object() ? &*entry->receipt : nullptr;
    // The key alone decides, whatever its value, and it is tested before either route, so a failed
    // record in the entry does not get past it.
    if (receipt && receipt->contains("verifiedDelivery"))
        return std::unexpected(unavailable("Start a new verified copy to retry a Verified Delivery."));

    RetryPlan plan;
    if (entry->native_failed)
        plan = TRY(plan_from_ledger_record(*entry->native_failed, request));
    else if (receipt)
        plan = TRY(plan_from_receipt(*receipt, request));
    else
        return std::unexpected(unavailable(std::string(no_record_text)));

    // What the claim will compare against: the sources as they are now, after the
    // user has agreed to any change.
    std::vector<std::vector<SourceIdentity>> identities;
    // Both loops follow the order of the plan, which keeps each identity at the index of its
    // source. A source that cannot be read returns here, before registration has removed any
    // earlier batch.
    for (auto const& group : plan.groups) {
        auto& found = identities.emplace_back();
        for (auto const& source : group.sources)
            found.push_back(TRY(capture_retry_source(source)));
    }
    return register_retry_batches(plans, request.transfer_id, std::move(plan.groups), std::move(identities));
}

// The claim finds the batch by batchId and refuses it unless the other four values match what was
// stored, so the receiver has to send them back unchanged, with the sources in the same order.
Json retry_batch_json(RetryBatch const& batch)
{
    Json json = Json::object();
    json["batchId"] = batch.batch_id;
    json["sources"] = batch.sources;
    json["destination"] = batch.destination;
    json["symlinkMode"] = batch.symlink_mode;
    json["privacyGuard"] = batch.privacy_guard;
    return json;
}

} // namespace fenk::records
