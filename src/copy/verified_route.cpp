// The verified route: every file through a verified stage, its bytes hashed as
// they are read, the stage proven against the source before its commit.

#include "copy/verified_route.h"

#include "platform/output_files.h"

namespace fenk::copy {

OutputResult write_verified(RouteContext& context, FileAttempt& attempt, records::PlannedIdentity const& planned)
{
    auto const fail = [&](Error const& cause) {
        return std::unexpected(context.events.report_verified_commit_error(attempt.ref(), cause));
    };

    if (auto unchanged = records::check_source_unchanged(attempt.source, planned); !unchanged)
        return fail(unchanged.error());
    auto created = create_attempt_stage(context, attempt, StageKind::Verified);
    if (!created)
        return fail(created.error());
    StagedOutput stage = std::move(*created);
    context.writing(stage.stage_path());
    if (auto local = records::require_local_ntfs(stage.handle()); !local)
        return fail(local.error());
    auto const marked = time_phase(
        context.handles.profile, Phase::Mark, [&] { return copy_zone_identifier(attempt.mark, stage.handle()); });
    if (!marked)
        return std::unexpected(context.events.report_mark_error(attempt.ref(), marked.error()));

    // A hole stays a hole in the stage; its zeros still go into the digest, which the
    // read-back of the stage meets again.
    auto digest = records::start_source_digest();
    auto const pumped = pump_bytes({ .source = &attempt.source }, stage.handle(), context.buffers,
        PumpOptions { .path = PumpPath::Metered, .planned_size = attempt.item->size, .digest = digest.get() },
        context.hooks);
    if (!pumped)
        return fail(pumped.error().error); // a read or a write of the file is one of its steps too
    if (!pumped->completed)
        return CancelFile {};
    // Its bytes start for the disk now, so that the helper's flush finds little left.
    platform::start_writeback(stage.handle(), 0, 0);

    keep_source_time(attempt, stage.handle());
    // The proof and the commit follow in the proof queue, while the next files are
    // written.
    return QueuedOutput { std::move(stage), std::move(digest), std::nullopt };
}

} // namespace fenk::copy
