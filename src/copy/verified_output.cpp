// The Verified Delivery path: every file through a verified stage, its bytes hashed as
// they are read, the stage proven against the source before its commit.

#include <algorithm>
#include <ranges>

#include <fmt/format.h>

#include "copy/copy_loop.h"
#include "platform/paths.h"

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
            return std::unexpected(m_events.report_read_error(attempt.ref(), read.error()));
        if (*read == 0)
            break;
        auto const chunk = std::span<std::byte const>(m_copy_buffer.data(), *read);
        digest->update(chunk);
        if (!throttle(chunk.size()))
            return CancelFile {};
        if (auto stored = write_stage_chunk(stage, chunk, m_pacer, true); !stored)
            return std::unexpected(m_events.report_write_error(attempt.ref(), stored.error()));
        emit_progress(attempt, false);
    }

    keep_source_time(attempt, stage.handle());
    // The proof and the commit follow in the proof queue, while the next files are
    // written.
    return ProvingOutput { std::move(stage), std::move(digest) };
}

void PendingProof::prove(std::span<std::byte> buffer, ProofQueue::WaitWhilePaused const& wait_while_paused)
{
    if (at_proof)
        at_proof(attempt.index, ProofMoment::Begins);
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
    // The proven files at the head of the queue are renamed into place in plan order,
    // each followed by its line in the journal; each folder is then flushed once for
    // all of them, and only then is any of them reported as copied. The first file
    // that cannot be committed or recorded stops the run there: no file after it is
    // committed.
    std::vector<std::pair<std::unique_ptr<PendingProof>, CommittedFile>> committed;
    std::unique_ptr<PendingProof> stopped;
    std::optional<CommittedFile> unrecorded; // committed, but its evidence is not saved
    std::optional<Error> cause;
    std::optional<FileFailure> failure;
    std::optional<std::filesystem::path> stopped_stage;
    for (;;) {
        bool const wait_for_it = wait == ProvenWait::All || (wait == ProvenWait::First && committed.empty());
        auto job = take_proven(wait_for_it);
        if (!job)
            break;
        for (std::size_t phase = 0; phase < phase_count; ++phase)
            add_phase_time(m_handles.profile, static_cast<Phase>(phase), job->profile.phases[phase]);
        if (!*job->proof) {
            cause = job->proof->error();
            stopped_stage = job->stage.stage_path();
            stopped = std::move(job);
            break;
        }
        auto const& relative = job->attempt.relative;
        stopped_stage = job->stage.stage_path();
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
        auto const recorded
            = records::append_file_evidence(*m_verified->journal, platform::path_text(relative), **job->proof);
        if (!recorded) {
            // The file stays where it was committed; the copy ends with it.
            auto const message = fmt::format(
                "File was copied but its verification record could not be saved: {}", recorded.error().message());
            failure = m_events.fail_file(job->attempt.ref(), message,
                recorded.error().with_prefix("File was copied but its verification record could not be saved: "));
            unrecorded = std::move(*done);
            stopped = std::move(job);
            break;
        }
        committed.emplace_back(std::move(job), std::move(*done));
    }

    std::vector<OutputFolder const*> flushed;
    auto const flush_once = [&](CommittedFile const& file) {
        if (std::ranges::find(flushed, file.folder.get()) == flushed.end()) {
            flush_committed_folder(*file.folder, file.name);
            flushed.push_back(file.folder.get());
        }
    };
    if (unrecorded)
        flush_once(*unrecorded);
    for (auto const& [job, file] : committed | std::views::reverse)
        flush_once(file);

    PendingProof const* failed_job = stopped.get();
    for (auto& [job, file] : committed) {
        ++m_handles.profile.staged_files;
        auto proof = std::move(**job->proof);
        auto finished = finish_written(
            job->attempt, WrittenOutput { std::move(file), std::nullopt, WriteKind::Flushed, std::move(proof) });
        m_sources.dispose(std::move(job->attempt.source));
        if (!finished) {
            // Only a file that cannot be named again fails here; it is the first to fail.
            failure = std::move(finished.error());
            failed_job = job.get();
            break;
        }
        ++m_files_completed;
    }

    if (!failed_job)
        return;
    FileAttempt const& attempt = failed_job->attempt;
    ProvenStop stop { .index = attempt.index,
        .attempt = attempt.attempt,
        .copied_at_start = attempt.copied_at_start,
        .accounted_at_start = attempt.accounted_at_start,
        .end = FileEnd::Cancelled,
        .partial = std::nullopt };
    if (failure) {
        stop.end = std::move(*failure);
    } else if (cancelled()) {
        stop.end = FileEnd::Cancelled;
        if (stopped_stage)
            stop.partial.emplace(*stopped_stage, attempt.item->relative_output_path);
    } else if (!attempt.overwrite && cause->kind() == ErrorKind::AlreadyExists
        && attempt.attempt < already_exists_retries) {
        stop.end = FileEnd::Retry;
    } else {
        stop.end = m_events.report_verified_commit_error(attempt.ref(), *cause);
    }
    m_proven_stop = std::move(stop);
}

} // namespace fenk::copy
