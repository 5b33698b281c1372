// execute_transfer: planning (the mode checks, the destination, the expansion of
// the sources, the Verified Delivery records, transfer-started) and then the per-file
// loop of copy_loop.cpp.

#include "copy/transfer_engine.h"

#include <fmt/format.h>

#include "copy/copy_loop.h"
#include "copy/copy_planning.h"
#include "copy/destination_paths.h"
#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "records/receipt_rules.h"
#include "support/json_value.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

// A refusal of planning, in the system's words.
std::unexpected<Error> refuse(ErrorKind kind, std::string text)
{
    return std::unexpected(Error::custom(kind, std::move(text)));
}

bool is_folder(path const& p)
{
    // Links are followed, so a link to a folder counts as one. A path whose facts cannot be read
    // counts as no folder.
    auto const facts = platform::facts_of_path(p, platform::Links::Follow);
    return facts && facts->kind == platform::EntryKind::Directory;
}

// The destination's volume for Verified Delivery: the destination, or its nearest
// existing parent, must lie on a volume that keeps verified files.
Result<void> check_verified_volume(path const& destination)
{
    // Climbs until a folder exists: for /mnt/disk/a/b with only /mnt/disk present, it tries b,
    // then a, then stops at disk. Nothing is created on the way.
    path folder = destination;
    while (!is_folder(folder)) {
        auto parent = folder.parent_path();
        // The root is its own parent, so without this test the loop would never end when no folder
        // is found.
        if (parent.empty() || parent == folder)
            return refuse(ErrorKind::NotFound, "Cannot locate the destination volume");
        folder = std::move(parent);
    }
    auto const handle = TRY(platform::open_folder(folder));
    return records::require_local_ntfs(handle);
}

// The Verified Delivery records of a plan: each output name its own, the identity
// of every source, the journal with its started line.
Result<VerifiedRecords> prepare_verified_records(Plan const& plan, TransferInputs const& inputs, OutcomeBatch& batch)
{
    // The names are checked before the sources are read and the journal is opened, so a refusal
    // here leaves no record behind. The event carries the plan index of the file, which the
    // returned error lacks.
    if (auto const duplicate = find_duplicate_output(plan)) {
        auto const name = output_text(plan[*duplicate]);
        auto const message = fmt::format("Two of the selected items would both be saved as {}. Verified Delivery "
                                         "needs each file to have its own name; copy them to separate folders.",
            name);
        batch.emit_batched("transfer-error", error_payload(name, message, *duplicate));
        return refuse(ErrorKind::InvalidInput, fmt::format("{}: {}", name, message));
    }
    // A receipt names each file by its relative path, which cannot carry every Linux
    // name; such a file could be copied but never proven, so the copy is refused.
    for (std::size_t index = 0; index < plan.size(); ++index) {
        if (auto const refusal = records::receipt_name_refusal(plan[index].relative_output_path)) {
            auto const name = output_text(plan[index]);
            batch.emit_batched("transfer-error", error_payload(name, *refusal, index));
            return refuse(ErrorKind::InvalidInput, fmt::format("{}: {}", name, *refusal));
        }
    }
    // Identities are added in plan order, so `identities[i]` belongs to `plan[i]`. One source that
    // cannot be identified refuses the whole copy, which keeps the two lists the same length.
    VerifiedRecords records;
    records.identities.reserve(plan.size());
    for (auto const& item : plan) {
        auto identity = records::read_planned_identity(item.source(), item.size);
        if (!identity)
            return std::unexpected(identity.error().with_prefix("Cannot plan verification: "));
        records.identities.push_back(*identity);
    }
    // `verified_folder` is dereferenced unchecked; the caller gets here only when it is set. The
    // journal comes last because it is the step that leaves something on disk.
    auto journal = records::open_receipt_journal(*inputs.verified_folder, inputs.transfer_id, plan.size());
    if (!journal)
        return std::unexpected(journal.error().with_prefix("Cannot create the verification record: "));
    records.journal = std::move(*journal);
    return records;
}

} // namespace

// The order matters: the checks on modes, volume and folder sources come before the first folder
// is created, and the plan and its records are complete before `transfer-started` is emitted. An
// error at any step ends the transfer there.
Result<void> execute_transfer(EngineHandles const& handles, TransferInputs const& inputs)
{
    OutcomeBatch batch(inputs.transfer_id, handles.sink, handles.batch_clock);
    bool const verified = inputs.verified_folder.has_value();

    auto const destination = TRY(absolute_path_of_text(inputs.destination));

    // Verification needs a copy with the same bytes as its source. A link holds no copy, and GPS
    // removal can change the bytes.
    if (verified && (inputs.symlink_mode || inputs.privacy_guard))
        return refuse(ErrorKind::InvalidInput, "Verified Delivery requires a regular byte copy with Privacy Guard off");
    if (verified)
        TRY(check_verified_volume(destination));
    // Links or GPS removal alone pass; only the pair is refused, since a link would lead to the
    // photo with its location data still in it.
    if (!verified && inputs.symlink_mode && inputs.privacy_guard)
        return refuse(ErrorKind::InvalidInput,
            "GPS removal cannot be applied to links. Copy the files, or turn off GPS removal.");

    // Only the error of `resolve_transfer_paths` matters here, and its result is dropped. Sources
    // that are not folders, or cannot be looked up, pass this loop without a refusal.
    for (auto const& text : inputs.sources) {
        auto const source = TRY(absolute_path_of_text(text));
        if (is_folder(source))
            TRY(resolve_transfer_paths(source, destination));
    }

    auto const created_folders = create_folders(destination);
    if (!created_folders)
        return std::unexpected(created_folders.error().with_prefix("Cannot create destination: "));
    // The path is resolved once the folders exist, and the tree and the notifier both work from
    // this resolved form.
    auto const canonical = canonical_path(destination);
    if (!canonical)
        return std::unexpected(canonical.error().with_prefix("Cannot resolve destination: "));
    // Every output below the destination is reached from this one open folder.
    auto tree = DestinationTree::open(*canonical);
    if (!tree)
        return std::unexpected(tree.error().with_prefix("Cannot resolve destination: "));

    auto expanded = time_phase(handles.profile, Phase::Expand,
        [&] { return expand_sources(inputs.sources, verified ? Verification::On : Verification::Off, batch); });
    if (!expanded)
        return std::unexpected(expanded.error());
    // The marks depend on the modes of this transfer, so they are set once on the finished plan,
    // before it is used through a const reference. A cap of 0 means that no cap is set.
    mark_plain_files(expanded->plan, verified, inputs.privacy_guard, inputs.speed_cap_mbps != 0);
    Plan const& plan = expanded->plan;
    if (plan.empty())
        return refuse(ErrorKind::InvalidInput, "No valid files to transfer");

    std::optional<VerifiedRecords> verified_records;
    // Records that cannot be prepared end the transfer before it is announced as started.
    if (verified) {
        verified_records = TRY(prepare_verified_records(plan, inputs, batch));
    }

    // When the skipped count is incomplete the figure is left out instead of being given too low.
    // The loop is told that nothing was left out only for a complete count of 0; an incomplete
    // count of 0 does not qualify.
    bool const counted = !expanded->skipped_incomplete;
    batch.emit_batched("transfer-started",
        started_payload(
            StartedFigures {
                .transfer_id = inputs.transfer_id,
                .total_bytes = expanded->total_bytes,
                .skipped_system_files = counted ? std::optional(expanded->skipped_system_files) : std::nullopt,
                .verified = verified,
            },
            plan));

    // `events` and the loop use `batch` and `plan` from this function, so both must be declared
    // earlier and outlive them.
    EngineEvents events(batch, inputs.transfer_id, plan);
    auto notifier = std::make_unique<ShellNotifier>(*canonical, inputs.diagnostics_log);
    // The new folders are noted before the notifier is moved into the loop, after which this
    // function no longer holds it.
    for (auto const& folder : *created_folders)
        notifier->note_created_folder(folder);
    CopyLoop loop(CopyLoop::Setup {
        .handles = handles,
        .inputs = inputs,
        .plan = plan,
        .total_bytes = expanded->total_bytes,
        .nothing_left_out = counted && expanded->skipped_system_files == 0,
        .tree = std::move(*tree),
        .batch = batch,
        .events = events,
        .notifier = std::move(notifier),
        .verified = std::move(verified_records),
    });
    // The loop runs to its end inside this call, while the locals it was set up with are still
    // alive, and its result becomes that of the transfer.
    return loop.run();
}

} // namespace fenk::copy
