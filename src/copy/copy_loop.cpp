#include "copy/copy_loop.h"

#include <atomic>
#include <functional>

#include <fmt/format.h>

#include "copy/destination_paths.h"
#include "copy/file_names.h"
#include "copy/link_route.h"
#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/json_value.h"
#include "support/log.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

constexpr std::string_view log_target = "app_lib::transfer_core";

Plan const no_files;

PacerClock& pacer_clock_of(EngineHandles const& handles)
{
    return handles.pacer_clock ? *handles.pacer_clock : steady_pacer_clock();
}

} // namespace

std::size_t CopyLoop::IdentityHash::operator()(platform::FileIdentity const& id) const
{
    return std::hash<std::uint64_t>()(id.id_low) ^ (std::hash<std::uint64_t>()(id.id_high) * 31)
        ^ (static_cast<std::size_t>(id.volume) << 7);
}

CopyLoop::CopyLoop(Setup setup)
    : m_handles(setup.handles)
    , m_inputs(setup.inputs)
    , m_plan(setup.plan)
    , m_total_bytes(setup.total_bytes)
    , m_nothing_left_out(setup.nothing_left_out)
    , m_tree(std::move(setup.tree))
    , m_batch(setup.batch)
    , m_events(setup.events)
    , m_notifier(std::move(setup.notifier))
    , m_verified(std::move(setup.verified))
    , m_direct([this] { m_sources.folders_changed(); })
    // Links read nothing: a copy in link mode opens no source ahead.
    , m_sources(
          setup.inputs.symlink_mode ? no_files : setup.plan,
          [verified = m_verified.has_value(), &plan = setup.plan](std::size_t index) {
              return plan[index].plain || verified ? platform::ReadPattern::Sequential
                                                   : platform::ReadPattern::AsNeeded;
          },
          [this](std::size_t index, SourcePrefetch::Source& source) {
              return m_direct.write_ahead(m_plan[index], source, m_handles.control);
          })
    , m_staged(setup.handles.disks ? *setup.handles.disks : system_disk_prober(),
          setup.inputs.privacy_guard ? PrivacyGuard::On : PrivacyGuard::Off)
    , m_pacer(pacer_clock_of(setup.handles), pacer_clock_of(setup.handles).now(), setup.inputs.speed_cap_mbps,
          minimum_speed_cap_burst)
    , m_copy_buffer(copy_buffer_size)
    , m_default_gps(setup.inputs.privacy_guard ? std::optional(GpsOutcome::Unsupported) : std::nullopt)
{
    m_written.reserve(m_plan.size());
    if (!m_inputs.symlink_mode)
        m_proofs.emplace(m_handles.control, proof_threads, copy_buffer_size, m_handles.start_proof_thread);
    // A capped copy goes at the pace the user set: its own thread has time to spare.
    if (m_verified && !m_inputs.symlink_mode && m_inputs.speed_cap_mbps == 0)
        m_stages_ahead.emplace(m_plan, StageKind::Verified, m_handles.start_stage_thread);
}

Result<void> CopyLoop::run()
{
    auto ended = run_files();
    // However the copy ended, no verified file still waits with its stage.
    if (m_proofs)
        m_proofs->clear();
    drop_stages_ahead();
    return ended;
}

Result<void> CopyLoop::run_files()
{
    std::size_t index = 0;
    unsigned first_attempt = 0;
    for (;;) {
        bool const planned_all = index >= m_plan.size();
        if (planned_all)
            commit_proven(ProvenWait::All);
        else if (commit_due())
            commit_proven(ProvenWait::None);
        while (!m_proven_stop && proofs_full())
            commit_proven(ProvenWait::First);
        if (m_proven_stop) {
            auto stop = *std::exchange(m_proven_stop, std::nullopt);
            if (auto* failure = std::get_if<FileFailure>(&stop.end)) {
                drop_stages_ahead();
                m_events.raise(*failure);
                return std::unexpected(std::move(failure->error));
            }
            if (std::get<FileEnd>(stop.end) == FileEnd::Cancelled)
                return cancel(std::move(stop.partial));
            // A name taken meanwhile: that file starts again, and so does every file
            // after it, which was written while it waited; the answers given for those
            // hold.
            m_proofs->clear();
            m_pacer.restore_counters(stop.copied_at_start, stop.accounted_at_start);
            m_replayed_answers.clear();
            for (auto const& [answered, answer] : m_answers)
                if (answered > stop.index)
                    m_replayed_answers.emplace(answered, answer);
            index = stop.index;
            first_attempt = stop.attempt + 1;
            continue;
        }
        if (planned_all)
            break;
        if (m_skipped.contains(index)) {
            // Skipped before this file was reached again: reported and counted once.
            m_pacer.add_accounted(m_plan[index].size);
            ++index;
            continue;
        }
        if (!wait_while_paused()) {
            if (m_proven_stop)
                continue;
            return cancel();
        }
        auto ended = copy_file(index, first_attempt);
        // An earlier file ended the copy while this one was written: its end comes
        // first, and this file's goes.
        if (m_proven_stop)
            continue;
        if (!ended) {
            // The files before this one still waiting for their proof are finished
            // first: they stay and are reported, unless one of them fails, or must
            // start again, itself; the first failure in plan order ends the copy.
            commit_proven(ProvenWait::All);
            if (m_proven_stop)
                continue;
            drop_stages_ahead();
            m_events.raise(ended.error());
            return std::unexpected(std::move(ended.error().error));
        }
        if (*ended == FileEnd::Cancelled)
            return cancel();
        first_attempt = 0;
        ++index;
    }
    if (cancelled())
        return cancel(); // a cancel after the last file still ends the copy as cancelled
    return end();
}

CopyLoop::FileResult CopyLoop::copy_file(std::size_t index, unsigned first_attempt)
{
    auto const copied_at_start = m_pacer.bytes_copied();
    auto const accounted_at_start = m_pacer.bytes_accounted();
    for (unsigned attempt_number = first_attempt;; ++attempt_number) {
        FileAttempt attempt;
        attempt.index = index;
        attempt.item = &m_plan[index];
        attempt.name = output_text(m_plan[index]);
        attempt.relative = path_from_bytes(m_plan[index].relative_output_path);
        attempt.folder = folder_of(m_plan[index].relative_output_path);
        attempt.output = m_tree.root() / attempt.relative;
        attempt.attempt = attempt_number;
        attempt.copied_at_start = copied_at_start;
        attempt.accounted_at_start = accounted_at_start;

        auto const ended = copy_attempt(attempt);
        m_sources.dispose(std::move(attempt.source));
        if (!ended || *ended == FileEnd::Cancelled)
            return ended; // a cancel reports the partial file it removed
        if (*ended != FileEnd::Retry) {
            m_partial.reset();
            if (*ended == FileEnd::Done)
                ++m_files_completed;
            return ended;
        }
        // A retry: the file starts again with its counters as they were.
        m_pacer.restore_counters(copied_at_start, accounted_at_start);
    }
}

CopyLoop::FileResult CopyLoop::copy_attempt(FileAttempt& attempt)
{
    bool const verified = m_verified.has_value();
    if (auto checked = check_output_path_once_per_folder(attempt, verified); !checked)
        return std::unexpected(m_events.report_path_error(attempt.ref(), checked.error()));

    // Whatever stands there, a file or a folder, is a conflict; a name that cannot be
    // read counts as free, and the creation of the output then judges it.
    auto const existing = output_facts(attempt, &attempt.output_seen);
    bool const occupied = existing && *existing;
    if (occupied) {
        auto const settled = settle_conflict(attempt);
        if (!settled)
            return std::unexpected(settled.error());
        if (*settled)
            return **settled;
    }

    // With nothing at the output the copy cannot meet its own source there: an entry
    // that appears meanwhile makes the no-replace creation fail and the file start
    // again, and that attempt asks about it.
    if (occupied && is_same_file(attempt.item->source(), attempt.output))
        return std::unexpected(
            m_events.fail_file(attempt.ref(), "Cannot replace a file with itself. Choose Keep both to make a copy."));

    if (m_inputs.symlink_mode)
        return make_link(attempt);
    return prepare_copy(attempt);
}

CopyLoop::FileResult CopyLoop::make_link(FileAttempt& attempt)
{
    if (attempt.conflict_resolved)
        if (auto checked = check_output_path(attempt, false); !checked)
            return std::unexpected(m_events.report_path_error(attempt.ref(), checked.error()));
    // A folder that cannot be made shows itself when the link is made.
    (void)create_output_folders(attempt);
    if (attempt.conflict_resolved)
        if (auto checked = check_output_path(attempt, false); !checked)
            return std::unexpected(m_events.report_path_error(attempt.ref(), checked.error()));

    auto const made = [&]() -> Result<platform::FileIdentity> {
        auto const folder = TRY(output_folder(attempt));
        return make_link_at(*folder, attempt.relative.filename(), attempt.item->source(),
            attempt.overwrite ? Replace::Yes : Replace::No);
    }();
    if (!made)
        return std::unexpected(
            m_events.fail_file(attempt.ref(), fmt::format("Symlink failed: {}", made.error().message()), made.error()));
    remember_written(*made);
    m_notifier->note_created_file(attempt.output, false);
    m_pacer.add_accounted(attempt.item->size);
    push_outcome(attempt, OutcomeStatus::Copied, std::nullopt, std::nullopt);
    emit_progress(attempt, true);
    return FileEnd::Done;
}

CopyLoop::FileResult CopyLoop::prepare_copy(FileAttempt& attempt)
{
    bool const verified = m_verified.has_value();

    auto source = time_phase(m_handles.profile, Phase::SourceOpen, [&] { return m_sources.take(attempt.index); });
    if (!source)
        return std::unexpected(m_events.report_file_error(attempt.ref(), source.error()));
    attempt.source = std::move(source->opened.handle);
    attempt.source_before = source->opened.facts;
    attempt.mark = std::move(source->mark);
    attempt.written_ahead = std::move(source->written_ahead);

    if (attempt.conflict_resolved)
        if (auto checked = check_output_path(attempt, verified); !checked)
            return std::unexpected(m_events.report_path_error(attempt.ref(), checked.error()));
    auto const folders = time_phase(m_handles.profile, Phase::Folders, [&] { return create_output_folders(attempt); });
    if (!folders)
        return std::unexpected(m_events.fail_file(
            attempt.ref(), fmt::format("Cannot create directory: {}", folders.error().message()), folders.error()));
    if (attempt.conflict_resolved)
        if (auto checked = check_output_path(attempt, verified); !checked)
            return std::unexpected(m_events.report_path_error(attempt.ref(), checked.error()));
    // Only an answered conflict leaves something at the output when it is written;
    // otherwise it is created without replacing, or not at all.
    if (attempt.conflict_resolved) {
        auto const existed = output_facts(attempt);
        attempt.existed_before = existed && *existed;
    }

    auto written = write_output(attempt);
    if (!written)
        return std::unexpected(written.error());
    if (auto* queued = std::get_if<QueuedOutput>(&*written)) {
        // Only plain and verified files stay in flight: a capped or cleaned file is
        // committed before the next one starts, as the user paced it.
        bool const commit_now = !attempt.item->plain && !m_verified;
        queue_output(std::move(attempt), std::move(*queued));
        if (commit_now)
            commit_proven(ProvenWait::All);
        return FileEnd::Proving;
    }
    if (std::holds_alternative<RetryFile>(*written))
        return FileEnd::Retry;
    if (std::holds_alternative<CancelFile>(*written))
        return FileEnd::Cancelled;
    return finish_written(attempt, std::move(std::get<WrittenOutput>(*written)));
}

CopyLoop::FileResult CopyLoop::finish_written(FileAttempt& attempt, WrittenOutput written)
{
    auto identified
        = time_phase(m_handles.profile, Phase::Identity, [&] { return read_written_file(written.committed); });
    if (identified) {
        remember_written(identified->identity);
    } else {
        log::warn(log_target,
            fmt::format(
                "Skipping VirusTotal authorization: cannot identify written file: {}", identified.error().message()));
        if (auto const facts = platform::facts_of(written.committed.handle))
            remember_written(facts->identity);
    }
    m_notifier->note_created_file(attempt.output, attempt.existed_before);
    // A verified file's evidence went to the journal when it was committed.

    // The folder was reached below the canonical destination without following a link,
    // and the identification just saw that path reach the file itself: folder and name
    // are the canonical path. Resolving it again is needed only when that failed.
    auto canonical = time_phase(m_handles.profile, Phase::Canonicalize, [&]() -> Result<path> {
        if (identified)
            return written.committed.path; // its folder's path joined with its name
        return canonical_path(attempt.output);
    });
    if (!canonical)
        return std::unexpected(m_events.report_resolve_written_error(attempt.ref(), canonical.error()));
    if (identified) {
        identified->path = std::move(*canonical);
        if (m_handles.collect_written_file)
            m_handles.collect_written_file(std::move(*identified));
    }
    push_outcome(attempt, OutcomeStatus::Copied, written.gps, written.write);
    m_sources.dispose(std::move(written.committed.handle));
    return FileEnd::Done;
}

Result<void> CopyLoop::cancel(std::optional<PartialOutput> stopped_commit)
{
    // Plain files whose bytes were all written before the cancel are finished: they
    // are committed and kept. Files still waiting for their proof are not.
    if (m_proofs && !m_verified && !m_proven_stop)
        commit_proven(ProvenWait::All);
    if (m_proofs) {
        // The copy stopped in the file whose commit the cancel stopped, else in the
        // first file still waiting for its proof: the files after it, the one being
        // written included, were written ahead of it.
        if (stopped_commit)
            m_partial = std::move(stopped_commit);
        else if (auto const* waiting = static_cast<PendingCommit const*>(m_proofs->front()))
            m_partial.emplace(waiting->partial_path(), waiting->attempt.item->relative_output_path);
        m_proofs->clear(); // their stages go before the copy says it was cancelled
    }
    drop_stages_ahead();
    std::optional<std::string> partial_cleaned;
    if (m_partial && !platform::facts_of_path(m_partial->first, platform::Links::Follow))
        partial_cleaned = m_partial->second;
    m_events.emit_engine_event("transfer-cancelled",
        cancelled_payload(m_files_completed, m_plan.size(), m_pacer.bytes_copied(), partial_cleaned));
    m_verified.reset(); // the journal closes without its finished line
    return std::unexpected(Error::custom(ErrorKind::Cancelled, std::string(transfer_cancelled_text)));
}

Result<void> CopyLoop::end()
{
    drop_stages_ahead(); // a skipped file's, when it was the last
    if (!m_plan.empty())
        emit_progress_at(m_plan.size() - 1, true);
    if (m_verified) {
        auto finished = records::finish_receipt_journal(std::move(m_verified->journal), m_nothing_left_out);
        m_verified.reset();
        if (!finished)
            return std::unexpected(finished.error().with_prefix("Cannot finish the verification record: "));
    }
    double const seconds = std::chrono::duration<double>(m_pacer.active_elapsed()).count();
    m_events.emit_engine_event("transfer-complete",
        complete_payload(
            m_plan.size(), m_pacer.bytes_copied(), round_to(seconds, 2), round_to(m_pacer.average_speed(), 1)));
    return {};
}

void CopyLoop::drop_stages_ahead()
{
    if (m_stages_ahead)
        m_stages_ahead->clear();
}

Result<void> CopyLoop::check_output_path(FileAttempt const& attempt, bool verified)
{
    // The output is the destination joined with its relative path, so the names below
    // the root are all there is to check.
    TRY(m_tree.check_relative_output(path_bytes(attempt.relative)));
    // A link standing at the output itself is a conflict like any entry; only with
    // Verified Delivery is it refused.
    return m_tree.check_no_links(verified ? attempt.relative : attempt.folder);
}

Result<void> CopyLoop::check_output_path_once_per_folder(FileAttempt const& attempt, bool verified)
{
    // Files of one folder follow each other in the plan. Every output is written
    // through the folder's handle, opened without following a link, so a folder whose
    // path was found free of links needs no second look for the next file in it.
    auto const folder = path_bytes(attempt.folder);
    if (!verified && m_link_checked_folder == folder)
        return m_tree.check_relative_output(path_bytes(attempt.relative));
    TRY(check_output_path(attempt, verified));
    if (!verified)
        m_link_checked_folder = folder;
    return {};
}

Result<std::optional<platform::FileFacts>> CopyLoop::output_facts(FileAttempt const& attempt, NameSeen* seen)
{
    auto const folder = m_tree.folder(attempt.folder);
    if (!folder) {
        if (folder.error().kind() == ErrorKind::NotFound)
            return std::optional<platform::FileFacts> {};
        return std::unexpected(folder.error());
    }
    // The entry itself first: mostly there is none, and one look tells the direct
    // output that the name was free. Only a link is looked at again, followed.
    auto const name = attempt.relative.filename();
    auto facts = platform::facts_at((*folder)->handle, name, platform::Links::DoNotFollow);
    if (facts && facts->kind == platform::EntryKind::SymbolicLink) {
        // A link that leads nowhere still holds the name: it is the entry asked about.
        auto followed = platform::facts_at((*folder)->handle, name, platform::Links::Follow);
        if (followed || followed.error().kind() != ErrorKind::NotFound)
            facts = std::move(followed);
    } else if (!facts && facts.error().kind() == ErrorKind::NotFound && seen)
        *seen = NameSeen::Free;
    if (!facts) {
        if (facts.error().kind() == ErrorKind::NotFound)
            return std::optional<platform::FileFacts> {};
        return std::unexpected(facts.error());
    }
    return std::optional(std::move(*facts));
}

Result<void> CopyLoop::create_output_folders(FileAttempt const& attempt)
{
    auto const& parent = attempt.folder;
    if (parent.empty())
        return {};
    // A folder takes the permissions of the source folder it copies, as a file does;
    // its owner keeps the right to fill it.
    // The source folder and those above it, nearest first, each taken apart once and
    // only when a folder is made: a tree nested thousands deep would otherwise take its
    // path apart once per level for every folder made.
    std::vector<path> source_folders;
    auto const mode = [&](std::size_t levels_up) {
        if (source_folders.empty())
            source_folders.push_back(attempt.item->source().parent_path());
        while (source_folders.size() <= levels_up)
            source_folders.push_back(source_folders.back().parent_path());
        auto const facts = platform::facts_of_path(source_folders[levels_up], platform::Links::Follow);
        if (!facts || facts->kind != platform::EntryKind::Directory)
            return 0777u;
        return new_output_mode(facts->permissions) | 0700u;
    };
    auto const created = TRY(m_tree.create_folders(parent, mode));
    for (auto const& folder : created)
        m_notifier->note_created_folder(folder);
    return {};
}

std::filesystem::path const& CopyLoop::folder_of(std::string_view relative)
{
    // Files of one folder follow each other in the plan: their folder is taken apart
    // once.
    auto const folder = output_folder_text(relative);
    if (!m_last_folder || m_last_folder->first != folder)
        m_last_folder.emplace(std::string(folder), path_from_bytes(folder));
    return m_last_folder->second;
}

Result<OutputFolderRef> CopyLoop::output_folder(FileAttempt const& attempt) { return m_tree.folder(attempt.folder); }

void CopyLoop::push_outcome(
    FileAttempt const& attempt, OutcomeStatus status, std::optional<GpsOutcome> gps, std::optional<WriteKind> write)
{
    m_batch.push_file_outcome(FileOutcome { attempt.index, attempt.name, status, gps, write });
}

void CopyLoop::remember_written(platform::FileIdentity const& identity) { m_written.insert(identity); }

bool CopyLoop::wait_while_paused()
{
    // The front end sees every finished file while the copy waits, wherever in a file
    // the pause began.
    if (m_handles.control.paused.load()) {
        commit_proven(ProvenWait::None);
        m_batch.flush_file_outcomes();
    }
    return m_pacer.wait_while_paused(m_handles.control);
}

bool CopyLoop::throttle(std::uint64_t bytes)
{
    if (m_handles.control.paused.load()) {
        commit_proven(ProvenWait::None);
        m_batch.flush_file_outcomes();
    }
    return m_pacer.throttle(m_handles.control, bytes);
}

ProgressSink CopyLoop::progress_sink()
{
    return [this](std::string_view event, Json const& payload) { m_batch.emit_batched(event, payload); };
}

void CopyLoop::emit_progress(FileAttempt const& attempt, bool force)
{
    emit_transfer_progress(progress_sink(), m_pacer,
        ProgressPosition { attempt.name, attempt.index, m_plan.size(), m_total_bytes }, force);
}

void CopyLoop::emit_progress_at(std::size_t index, bool force)
{
    auto const name = output_text(m_plan[index]);
    emit_transfer_progress(
        progress_sink(), m_pacer, ProgressPosition { name, index, m_plan.size(), m_total_bytes }, force);
}

} // namespace fenk::copy
