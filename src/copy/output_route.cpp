#include "copy/output_route.h"

#include <fmt/format.h>

#include "platform/output_files.h"
#include "support/log.h"

namespace fenk::copy {
namespace {

constexpr std::string_view log_target = "app_lib::transfer_core";

} // namespace

unsigned new_file_mode(FileAttempt const& attempt)
{
    return attempt.source_before ? new_output_mode(attempt.source_before->permissions) : 0666u;
}

Result<StagedOutput> create_attempt_stage(RouteContext const& context, FileAttempt const& attempt, StageKind kind)
{
    auto const folder = TRY(context.output_folder(attempt));
    return time_phase(context.handles.profile, Phase::Create, [&]() -> Result<StagedOutput> {
        auto const mode = new_file_mode(attempt);
        auto* const ahead = context.stages_ahead;
        if (ahead) {
            ahead->ask_after(attempt.index, folder);
            // Only a stage that replaces nothing is made ahead; one made for a file that
            // now replaces its target goes at once.
            auto made = ahead->take(attempt.index, *folder, attempt.relative.filename(), kind, mode);
            if (made && !attempt.overwrite)
                return std::move(*made);
        }
        return create_stage_in(folder, attempt.relative.filename(), attempt.overwrite ? Replace::Yes : Replace::No,
            kind, StageOptions { .new_file_mode = mode });
    });
}

void keep_source_time(FileAttempt const& attempt, platform::FileHandle const& output)
{
    if (!attempt.source_before)
        return;
    // A copy stamped with the time of the copy would look newer than its source to
    // the conflict question and to the "newer" policy; a file system that keeps no
    // such time leaves the copy as it is.
    if (auto kept = platform::set_modified_time(output, attempt.source_before->modified_ns); !kept)
        log::info(log_target, fmt::format("Cannot keep the source's modification time: {}", kept.error().message()));
}

FileFailure report_pump_failure(EngineEvents& events, FileRef file, PumpFailure const& failure)
{
    switch (failure.step) {
    case PumpStep::Read:
        return events.report_read_error(file, failure.error);
    case PumpStep::Write:
        return events.report_write_error(file, failure.error);
    case PumpStep::Move:
        break;
    }
    return events.report_copy_error(file, failure.error);
}

ByteLoopTimer::~ByteLoopTimer()
{
    auto const spent = MonotonicClock::now() - m_began;
    auto const emitting = m_profile.emit_time - m_emit_before;
    if (spent > emitting)
        add_phase_time(m_profile, Phase::Bytes, spent - emitting);
}

} // namespace fenk::copy
