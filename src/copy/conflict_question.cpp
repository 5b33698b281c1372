// The conflict question: a name that already exists at the destination is asked
// about, and the answer decides what happens to the file.

#include "copy/conflict_channel.h"
#include "copy/copy_loop.h"
#include "copy/transfer_ids.h"
#include "platform/file_identity.h"
#include "support/json_value.h"

namespace fenk::copy {

using std::filesystem::path;

std::expected<std::optional<CopyLoop::FileEnd>, FileFailure> CopyLoop::settle_conflict(FileAttempt& attempt)
{
    auto const source = platform::facts_of_path(attempt.item->source(), platform::Links::Follow);
    std::uint64_t const source_modified = source ? source->modified_ns : 0;

    auto const target = output_facts(attempt);
    if (!target)
        return std::unexpected(FileFailure { std::nullopt, target.error() });
    if (!*target) {
        // The entry went away between the two looks: start the file again, which
        // finds the name free (or asks about what took it meanwhile).
        if (attempt.attempt < already_exists_retries)
            return std::optional(FileEnd::Retry);
        return std::unexpected(m_events.report_file_error(
            attempt.ref(), Error::custom(ErrorKind::NotFound, "the existing file kept disappearing and reappearing")));
    }

    // A file written again after an earlier one had to start over keeps the answer it
    // was given.
    std::optional<ConflictAnswer> answer;
    if (auto const replayed = m_replayed_answers.find(attempt.index); replayed != m_replayed_answers.end()) {
        answer = replayed->second;
        m_replayed_answers.erase(replayed);
    } else {
        answer = ask_conflict(attempt, source_modified, **target);
        if (!answer)
            return std::optional(FileEnd::Cancelled);
        m_answers.insert_or_assign(attempt.index, *answer);
    }

    switch (*answer) {
    case ConflictAnswer::Overwrite:
        // Two selected items with one output name: replacing the first with the second
        // would report both as copied while only one stands. The first may still be
        // waiting for its name.
        if (written_by_this_copy(attempt) || awaits_name(attempt.output))
            return std::unexpected(m_events.fail_file(attempt.ref(),
                "This copy already saved another of the selected items under this name, so it was not replaced. "
                "Choose Keep both, or copy the items to separate folders."));
        attempt.overwrite = true;
        attempt.conflict_resolved = true;
        return std::optional<FileEnd> {};
    case ConflictAnswer::KeepBoth: {
        path const parent = attempt.output.has_parent_path() ? attempt.output.parent_path() : m_tree.root();
        // A name that a file of this copy is about to take is not free either.
        auto const kept = keep_both_name(parent, attempt.output.filename(),
            [this](path const& candidate) { return name_in_use(candidate) || awaits_name(candidate); });
        attempt.relative = attempt.relative.parent_path() / kept.filename();
        attempt.output = kept;
        attempt.conflict_resolved = true;
        return std::optional<FileEnd> {};
    }
    case ConflictAnswer::Skip:
        break;
    }
    m_skipped.insert(attempt.index);
    m_pacer.add_accounted(attempt.item->size);
    push_outcome(attempt, OutcomeStatus::Skipped, std::nullopt, std::nullopt);
    emit_progress(attempt, true);
    return std::optional(FileEnd::Done);
}

std::optional<ConflictAnswer> CopyLoop::ask_conflict(
    FileAttempt const& attempt, std::uint64_t source_modified, platform::FileFacts const& target)
{
    auto const token = next_conflict_token();
    m_pacer.begin_pause();
    m_events.emit_engine_event("transfer-conflict",
        conflict_payload({
            .transfer_id = m_inputs.transfer_id,
            .token = token,
            .file_name = attempt.name,
            .file_index = attempt.index,
            .source_size = attempt.item->size,
            .source_modified_epoch = epoch_seconds(source_modified),
            .target_size = target.size,
            .target_modified_epoch = epoch_seconds(target.modified_ns),
        }));
    auto const answer = time_phase(m_handles.profile, Phase::Conflict, [&] {
        return wait_conflict_answer(m_handles.conflicts, m_inputs.transfer_id, token, m_handles.control.cancelled);
    });
    m_pacer.restart_pacing_window();
    if (!wait_while_paused())
        return std::nullopt; // a cancel outweighs the answer
    switch (static_cast<ConflictAnswer>(answer)) {
    case ConflictAnswer::Overwrite:
        return ConflictAnswer::Overwrite;
    case ConflictAnswer::KeepBoth:
        return ConflictAnswer::KeepBoth;
    case ConflictAnswer::Skip:
        break;
    }
    return ConflictAnswer::Skip;
}

bool CopyLoop::written_by_this_copy(FileAttempt const& attempt)
{
    auto const folder = output_folder(attempt);
    if (!folder)
        return false;
    auto const facts = platform::facts_at((*folder)->handle, attempt.relative.filename(), platform::Links::DoNotFollow);
    return facts && m_written.contains(facts->identity);
}

} // namespace fenk::copy
