// The Verified Delivery path: every file through a verified stage, its bytes hashed as
// they are read, the stage proven against the source before its commit.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "copy/copy_loop.h"
#include "copy/hole_walk.h"
#include "platform/output_files.h"
#include "platform/paths.h"

namespace fenk::copy {
namespace {

// Feeds a hole's zeros to the digest; false once the copy is cancelled.
bool digest_zeros(records::SourceDigest& digest, std::uint64_t length, TransferControl const& control)
{
    static std::array<std::byte, 65'536> const zeros {};
    while (length > 0) {
        if (control.cancelled.load())
            return false;
        auto const piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, zeros.size()));
        digest.update(std::span(zeros).first(piece));
        length -= piece;
    }
    return true;
}

} // namespace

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
    auto walk = HoleWalk::start(attempt.source, attempt.item->size);
    if (!walk)
        return std::unexpected(m_events.report_read_error(attempt.ref(), walk.error()));
    std::uint64_t position = 0;
    for (;;) {
        if (!wait_while_paused())
            return CancelFile {};
        // A hole is left a hole in the stage; its zeros still go into the digest, which
        // the read-back of the stage meets again.
        auto const hole = walk->skip_hole(attempt.source, stage.handle(), position);
        if (!hole)
            return std::unexpected(m_events.report_read_error(attempt.ref(), hole.error()));
        if (*hole > 0) {
            if (!digest_zeros(*digest, *hole, m_handles.control))
                return CancelFile {};
            m_pacer.add_copied(*hole);
            m_pacer.add_accounted(*hole);
            position += *hole;
            emit_progress(attempt, false);
            continue;
        }
        auto const room = static_cast<std::size_t>(walk->room(position, m_copy_buffer.size()));
        auto const read = read_into(attempt.source, std::span(m_copy_buffer).first(room));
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
        position += chunk.size();
        emit_progress(attempt, false);
    }
    if (auto ended = walk->finish(stage.handle(), position); !ended)
        return std::unexpected(m_events.report_write_error(attempt.ref(), ended.error()));
    // Its bytes start for the disk now, so that the helper's flush finds little left.
    platform::start_writeback(stage.handle(), 0, 0);

    keep_source_time(attempt, stage.handle());
    // The proof and the commit follow in the proof queue, while the next files are
    // written.
    return QueuedOutput { std::move(stage), std::move(digest), std::nullopt };
}

} // namespace fenk::copy
