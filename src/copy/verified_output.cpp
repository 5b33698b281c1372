// The Verified Delivery path: every file through a verified stage, its bytes hashed as
// they are read, the stage proven against the source before its commit.

#include <algorithm>
#include <ranges>

#include "copy/copy_loop.h"

namespace fenk::copy {

OutputResult CopyLoop::write_verified(FileAttempt& attempt)
{
    auto const& planned = m_verified->identities[attempt.index];
    auto const fail = [&](Error const& cause) {
        return std::unexpected(m_events.report_verified_commit_error(attempt.ref(), cause));
    };

    if (auto unchanged = records::check_source_unchanged(attempt.source, planned); !unchanged)
        return fail(unchanged.error());
    auto created = [&]() -> Result<StagedOutput> {
        auto const folder = TRY(output_folder(attempt));
        return time_phase(m_handles.profile, Phase::Create, [&] {
            return create_stage_in(folder, attempt.relative.filename(), attempt.overwrite ? Replace::Yes : Replace::No,
                StageKind::Verified, StageOptions { .new_file_mode = new_file_mode(attempt) });
        });
    }();
    if (!created)
        return fail(created.error());
    StagedOutput stage = std::move(*created);
    m_partial.emplace(stage.stage_path(), attempt.item->relative_output_path);
    if (auto local = records::require_local_ntfs(stage.handle()); !local)
        return fail(local.error());
    auto const marked = time_phase(
        m_handles.profile, Phase::Mark, [&] { return copy_zone_identifier(attempt.mark, stage.handle()); });
    if (!marked)
        return std::unexpected(m_events.report_mark_error(attempt.ref(), marked.error()));

    auto digest = records::start_source_digest();
    for (;;) {
        if (!wait_while_paused())
            return CancelFile {};
        auto const read = read_into(attempt.source, m_copy_buffer);
        if (!read)
            return fail(read.error());
        if (*read == 0)
            break;
        auto const chunk = std::span<std::byte const>(m_copy_buffer.data(), *read);
        digest->update(chunk);
        if (!throttle(chunk.size()))
            return CancelFile {};
        if (auto stored = write_stage_chunk(stage, chunk, m_pacer, true); !stored)
            return fail(stored.error());
        emit_progress(attempt, false);
    }

    // The proof and the commit follow in the proof queue, while the next files are
    // written.
    return ProvingOutput { std::move(stage), std::move(digest) };
}

void PendingProof::prove(std::span<std::byte> buffer, ProofQueue::WaitWhilePaused const& wait_while_paused)
{
    proof = prove_verified_stage(stage, profile, [&](platform::FileHandle const& stage_handle) {
        return records::verify_staged_output(*digest, stage_handle, attempt.source, planned, buffer, wait_while_paused);
    });
}

bool CopyLoop::proofs_full() { return m_proofs && m_proofs->size() >= proofs_in_flight; }

std::unique_ptr<PendingProof> CopyLoop::take_proven(bool wait)
{
    for (;;) {
        std::unique_ptr<PendingProof> job(static_cast<PendingProof*>(
            m_proofs->take_front(wait ? proof_poll : std::chrono::milliseconds {}).release()));
        if (job || !wait || m_proofs->size() == 0)
            return job;
        // The proofs hold during a pause: so does the copy, which shows the files it
        // finished and keeps the pause out of its active time.
        if (m_handles.control.paused.load()) {
            m_batch.flush_file_outcomes();
            (void)m_pacer.wait_while_paused(m_handles.control);
        }
    }
}

void CopyLoop::commit_proven(ProvenWait wait)
{
    if (!m_proofs || m_proven_stop)
        return;
    // The proven files at the head of the queue are renamed into place in plan order;
    // each folder is then flushed once for all of them, and only then is any of them
    // reported as copied.
    std::vector<std::pair<std::unique_ptr<PendingProof>, CommittedFile>> committed;
    std::unique_ptr<PendingProof> stopped;
    Error cause = Error::custom(ErrorKind::Other, "");
    for (;;) {
        bool const wait_for_it = wait == ProvenWait::All || (wait == ProvenWait::First && committed.empty());
        auto job = take_proven(wait_for_it);
        if (!job)
            break;
        for (std::size_t phase = 0; phase < phase_count; ++phase)
            add_phase_time(m_handles.profile, static_cast<Phase>(phase), job->profile.phases[phase]);
        if (!*job->proof) {
            cause = job->proof->error();
            stopped = std::move(job);
            break;
        }
        auto const& relative = job->attempt.relative;
        auto done = commit_proven_stage(std::move(job->stage), m_handles.profile,
            ProvenCommitInputs {
                .check_links = [&] { return m_tree.check_no_links(relative); },
                .cancelled = &m_handles.control.cancelled,
                .flush = FolderFlush::ByCaller,
            });
        if (!done) {
            cause = done.error();
            stopped = std::move(job);
            break;
        }
        committed.emplace_back(std::move(job), std::move(*done));
    }

    std::vector<OutputFolder const*> flushed;
    for (auto const& [job, file] : committed | std::views::reverse)
        if (std::ranges::find(flushed, file.folder.get()) == flushed.end()) {
            flush_committed_folder(*file.folder, file.name);
            flushed.push_back(file.folder.get());
        }

    std::optional<std::string> failure;
    for (auto& [job, file] : committed) {
        ++m_handles.profile.staged_files;
        auto proof = std::move(**job->proof);
        auto const finished = finish_written(
            job->attempt, WrittenOutput { std::move(file), std::nullopt, WriteKind::Flushed, std::move(proof) });
        m_sources.dispose(std::move(job->attempt.source));
        if (finished)
            ++m_files_completed;
        else if (!failure)
            failure = finished.error();
    }

    if (!stopped && !failure)
        return;
    FileAttempt const& attempt = stopped ? stopped->attempt : committed.front().first->attempt;
    ProvenStop stop { .index = attempt.index,
        .attempt = attempt.attempt,
        .copied_at_start = attempt.copied_at_start,
        .accounted_at_start = attempt.accounted_at_start,
        .end = FileEnd::Cancelled };
    if (failure)
        stop.end = *failure;
    else if (cancelled())
        stop.end = FileEnd::Cancelled;
    else if (!attempt.overwrite && cause.kind() == ErrorKind::AlreadyExists && attempt.attempt < already_exists_retries)
        stop.end = FileEnd::Retry;
    else
        stop.end = m_events.report_verified_commit_error(attempt.ref(), cause);
    m_proven_stop = std::move(stop);
}

} // namespace fenk::copy
