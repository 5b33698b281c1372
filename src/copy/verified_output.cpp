// The Verified Delivery path: every file through a verified stage, its bytes hashed as
// they are read, the stage proven against the source before its commit.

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

    std::optional<VerifiedProof> proof;
    VerifiedCommitInputs const inputs {
        .verify =
            [&](platform::FileHandle const& stage_handle) {
                return records::verify_staged_output(
                    *digest, stage_handle, attempt.source, planned, m_copy_buffer, m_pacer, m_handles.control);
            },
        .check_links = [&] { return m_tree.check_no_links(attempt.relative); },
        .cancelled = &m_handles.control.cancelled,
        .proof = &proof,
    };
    auto committed = commit_verified_stage(std::move(stage), m_handles.profile, inputs);
    if (!committed) {
        if (cancelled())
            return CancelFile {};
        if (!attempt.overwrite && committed.error().kind() == ErrorKind::AlreadyExists
            && attempt.attempt < already_exists_retries)
            return RetryFile {};
        return fail(committed.error());
    }
    ++m_handles.profile.staged_files;
    return WrittenOutput { std::move(*committed), std::nullopt, WriteKind::Flushed, std::move(proof) };
}

} // namespace fenk::copy
