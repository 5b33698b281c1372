// Written files between their bytes and their commit. A staged file is flushed (and a
// verified one proven) on a helper thread while the copy writes the next files; the
// copy takes the files back in plan order and commits them itself: each renamed into
// place (a verified one followed by its journal line), each folder then flushed once
// for all of them, and only then is any of them reported as copied. So a file is
// reported only once its data and its name are durable, and the first file that
// cannot be committed stops the run there: no file after it is committed.

#include <algorithm>
#include <ranges>
#include <utility>

#include <fmt/format.h>

#include "copy/copy_loop.h"
#include "platform/paths.h"

namespace fenk::copy {

PendingCommit::PendingCommit(FileAttempt written, QueuedOutput queued, records::PlannedIdentity const* identity)
    : attempt(std::move(written))
    , output(std::move(queued.output))
    , digest(std::move(queued.digest))
    , planned(identity)
    , gps(queued.gps)
{
    if (direct())
        ready.emplace(); // its bytes were all it had to wait for
}

bool PendingCommit::joins_groups() const
{
    return verified() && std::holds_alternative<StagedOutput>(output) && attempt.item->size <= grouped_proof_limit;
}

void PendingCommit::prepare(ProofQueue::WaitWhilePaused const& /*wait_while_paused*/)
{
    auto* stage = std::get_if<StagedOutput>(&output);
    if (!stage || !verified())
        return;
    if (at_proof)
        at_proof(attempt.index, ProofMoment::Begins);
    auto const started = [&]() -> Result<records::StageReadBack> {
        TRY(flush_stage(*stage, profile));
        // A small stage asks for all its bytes at once: the others of its group do too.
        return records::start_read_back(stage->handle(), joins_groups() ? attempt.item->size : 0);
    }();
    if (!started) {
        ready = std::unexpected(started.error());
        return;
    }
    read_back.emplace(*started);
}

void PendingCommit::prove(std::span<std::byte> buffer, ProofQueue::WaitWhilePaused const& wait_while_paused)
{
    auto* stage = std::get_if<StagedOutput>(&output);
    if (!stage) {
        ready.emplace();
        return;
    }
    if (!verified()) {
        ready = flush_stage(*stage, profile);
        return;
    }
    if (!read_back)
        return; // its flush failed: `ready` holds why
    auto proven
        = records::verify_staged_output(*digest, *read_back, attempt.source, *planned, buffer, wait_while_paused);
    if (!proven) {
        ready = std::unexpected(proven.error());
        return;
    }
    proof = std::move(*proven);
    ready.emplace();
}

std::filesystem::path PendingCommit::partial_path() const
{
    if (auto const* stage = std::get_if<StagedOutput>(&output))
        return stage->stage_path();
    return std::get<DirectOutput>(output).target();
}

void CopyLoop::queue_output(FileAttempt attempt, QueuedOutput queued)
{
    auto const* planned = m_verified ? &m_verified->identities[attempt.index] : nullptr;
    auto const size = attempt.item->size;
    auto job = std::make_unique<PendingCommit>(std::move(attempt), std::move(queued), planned);
    job->at_proof = m_handles.at_proof;
    bool const ready = job->direct();
    m_proofs->submit(std::move(job), size, ready);
}

bool CopyLoop::awaits_name(std::filesystem::path const& output)
{
    return m_proofs && m_proofs->any_of([&](ProofQueue::Job const& job) {
        return static_cast<PendingCommit const&>(job).attempt.output == output;
    });
}

bool CopyLoop::proofs_full()
{
    auto const most = m_verified ? verified_proofs_in_flight : proofs_in_flight;
    return m_proofs && (m_proofs->size() >= most || m_proofs->bytes() >= bytes_in_flight);
}

bool CopyLoop::commit_due()
{
    if (!m_proofs)
        return false;
    auto const ready = m_proofs->ready_at_front();
    auto const batch = m_verified ? verified_commit_batch : commit_batch;
    return ready >= batch || (ready > 0 && MonotonicClock::now() - m_last_commit >= commit_interval);
}

void CopyLoop::commit_while_writing()
{
    if (commit_due())
        commit_proven(ProvenWait::None);
}

std::unique_ptr<PendingCommit> CopyLoop::take_proven(bool wait)
{
    for (;;) {
        std::unique_ptr<PendingCommit> job(static_cast<PendingCommit*>(
            m_proofs->take_front(wait ? proof_poll : std::chrono::milliseconds {}).release()));
        if (job || !wait || m_proofs->size() == 0)
            return job;
        // The helpers hold during a pause: so does the copy, which shows the files it
        // finished and keeps the pause out of its active time.
        if (m_handles.control.paused.load()) {
            m_batch.flush_file_outcomes();
            (void)m_pacer.wait_while_paused(m_handles.control);
        }
    }
}

Result<CommittedFile> CopyLoop::commit_pending(PendingCommit& job, bool& path_refused)
{
    if (!*job.ready)
        return std::unexpected(job.ready->error());
    if (auto* direct = std::get_if<DirectOutput>(&job.output))
        return time_phase(m_handles.profile, Phase::Commit,
            [&] { return finish_direct_output(std::move(*direct), job.attempt.source, job.attempt.item->size); });
    auto& stage = std::get<StagedOutput>(job.output);
    if (job.verified()) {
        auto const& relative = job.attempt.relative;
        return commit_proven_stage(std::move(stage), m_handles.profile,
            ProvenCommitInputs {
                .check_links = [&] { return m_tree.check_no_links(relative); },
                .cancelled = &m_handles.control.cancelled,
                .flush = FolderFlush::ByCaller,
            });
    }
    if (auto checked = check_output_path(job.attempt, false); !checked) {
        path_refused = true;
        return std::unexpected(checked.error());
    }
    // A cancel keeps a file whose bytes were all written and flushed: it was finished
    // before the cancel, as it would have been had it been renamed at once.
    return commit_flushed_stage(std::move(stage), m_handles.profile, FolderFlush::ByCaller);
}

FileFailure CopyLoop::report_commit_failure(PendingCommit const& job, Error const& cause, bool path_refused)
{
    if (job.verified())
        return m_events.report_verified_commit_error(job.attempt.ref(), cause);
    if (job.direct())
        return m_events.report_save_error(job.attempt.ref(), cause);
    if (path_refused)
        return m_events.report_path_error(job.attempt.ref(), cause);
    return m_events.report_commit_error(job.attempt.ref(), cause);
}

void CopyLoop::commit_proven(ProvenWait wait)
{
    if (!m_proofs || m_proven_stop)
        return;
    m_last_commit = MonotonicClock::now();
    std::vector<std::pair<std::unique_ptr<PendingCommit>, CommittedFile>> committed;
    std::unique_ptr<PendingCommit> stopped;
    std::optional<CommittedFile> unrecorded; // committed, but its evidence is not saved
    std::optional<Error> cause;
    bool path_refused = false;
    std::optional<FileFailure> failure;
    std::optional<std::filesystem::path> stopped_partial;
    for (;;) {
        bool const wait_for_it = wait == ProvenWait::All || (wait == ProvenWait::First && committed.empty());
        auto job = take_proven(wait_for_it);
        if (!job)
            break;
        for (std::size_t phase = 0; phase < phase_count; ++phase)
            add_phase_time(m_handles.profile, static_cast<Phase>(phase), job->profile.phases[phase]);
        stopped_partial = job->partial_path();
        auto done = commit_pending(*job, path_refused);
        if (!done) {
            cause = done.error();
            stopped = std::move(job);
            break;
        }
        if (job->verified()) {
            auto const recorded = records::append_file_evidence(
                *m_verified->journal, platform::path_text(job->attempt.relative), *job->proof);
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
        }
        committed.emplace_back(std::move(job), std::move(*done));
    }

    // A direct output's name needs no flush of its folder: it is a cached write.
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
        if (!job->direct())
            flush_once(file);

    PendingCommit const* failed_job = stopped.get();
    bool unnamed = false;
    for (auto& [job, file] : committed) {
        if (job->direct())
            ++m_handles.profile.direct_files;
        else
            ++m_handles.profile.staged_files;
        auto const write = job->direct() ? WriteKind::Cached : WriteKind::Flushed;
        auto finished
            = finish_written(job->attempt, WrittenOutput { std::move(file), job->gps, write, std::move(job->proof) });
        m_sources.dispose(std::move(job->attempt.source));
        if (!finished) {
            // Only a file that cannot be named again fails here; the first of them
            // ends the copy. The files committed with it stand under their names
            // all the same, so each of them that can be named is still reported.
            if (!std::exchange(unnamed, true)) {
                failure = std::move(finished.error());
                failed_job = job.get();
            }
            continue;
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
        if (stopped_partial)
            stop.partial.emplace(*stopped_partial, attempt.item->relative_output_path);
    } else if (!attempt.overwrite && cause->kind() == ErrorKind::AlreadyExists
        && attempt.attempt < already_exists_retries) {
        stop.end = FileEnd::Retry;
    } else {
        stop.end = report_commit_failure(*failed_job, *cause, path_refused);
    }
    m_proven_stop = std::move(stop);
}

} // namespace fenk::copy
