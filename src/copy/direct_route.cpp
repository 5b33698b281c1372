#include "copy/direct_route.h"

#include <fmt/format.h>

#include "copy/hole_walk.h"
#include "support/log.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

constexpr std::string_view log_target = "app_lib::transfer_core";

} // namespace

bool AheadFolder::set(std::string relative, OutputFolderRef folder, platform::VolumeFileSystem volume)
{
    std::lock_guard const lock(m_mutex);
    if (m_folder == folder && m_relative == relative)
        return false;
    m_relative = std::move(relative);
    m_folder = std::move(folder);
    m_volume = std::move(volume);
    return true;
}

std::optional<std::pair<OutputFolderRef, platform::VolumeFileSystem>> AheadFolder::get(std::string_view relative)
{
    std::lock_guard const lock(m_mutex);
    if (!m_folder || m_relative != relative)
        return std::nullopt;
    return std::pair(m_folder, m_volume);
}

SourcePrefetch::Ahead DirectRoute::write_ahead(
    PlanItem const& item, SourcePrefetch::Source& source, TransferControl const& control)
{
    using Ahead = SourcePrefetch::Ahead;
    // Only what the direct route copies as it is: a small plain file of the size it
    // was planned with, with no downloaded mark to carry.
    auto const size = source.opened.facts.size;
    if (!item.plain || size == 0 || size != item.size || size > direct_output_limit || !source.mark
        || !source.mark->empty())
        return Ahead::Never;
    // Nothing is written ahead while the copy waits or ends.
    if (control.paused.load() || control.cancelled.load())
        return Ahead::Never;
    std::string_view const relative = item.relative_output_path;
    auto const folder = m_ahead_folder.get(output_folder_text(relative));
    if (!folder)
        return Ahead::Later;
    // A source with holes waits for its turn, where the byte pump leaves them holes.
    // The walk leaves the unread source at its start.
    auto const walk = HoleWalk::start(source.opened.handle, size, source.opened.facts);
    if (!walk || walk->sparse())
        return Ahead::Never;
    auto written = write_direct_ahead(folder->first, path_from_bytes(relative.substr(relative.rfind('/') + 1)),
        folder->second, new_output_mode(source.opened.facts.permissions), source.opened.handle, size,
        source.opened.facts.modified_ns);
    // Whatever went wrong is met again, and reported, at the file's own turn.
    if (!written || written->written() != size)
        return Ahead::Never;
    source.written_ahead = std::move(*written);
    return Ahead::Written;
}

std::optional<OutputResult> DirectRoute::write(
    RouteContext& context, FileAttempt& attempt, CommitsWaiting waiting, std::optional<GpsOutcome> gps)
{
    auto& profile = context.handles.profile;
    // Bytes written ahead serve the first attempt at the planned name, when the name
    // was free and the folder is the one they went to; otherwise the unnamed output
    // goes, and the file is written here.
    auto ahead = std::exchange(attempt.written_ahead, std::nullopt);
    auto created = [&]() -> Result<DirectOutput> {
        auto const folder = TRY(context.output_folder(attempt));
        if (ahead && attempt.attempt == 0 && !attempt.conflict_resolved && attempt.output_seen == NameSeen::Free
            && ahead->folder() == folder && ahead->name() == attempt.relative.filename())
            return std::move(*ahead);
        ahead.reset();
        // Files of one folder follow each other in the plan: its volume is asked once.
        if (folder != m_volume_folder) {
            m_volume = TRY(context.tree.volume_of(*folder));
            m_volume_folder = folder;
        }
        auto const& volume = m_volume;
        auto output = TRY(time_phase(profile, Phase::Create, [&] {
            return create_direct_output(
                folder, attempt.relative.filename(), volume, new_file_mode(attempt), attempt.output_seen);
        }));
        // The next files of this folder can be written ahead.
        if (m_ahead_folder.set(path_bytes(attempt.folder), folder, volume))
            m_folders_changed();
        return output;
    }();
    if (!created) {
        if (created.error().kind() == ErrorKind::AlreadyExists) {
            if (attempt.attempt < already_exists_retries)
                return OutputResult(RetryFile {});
            auto const message = fmt::format(
                "Could not save the copy; another program keeps taking its name: {}", created.error().message());
            return OutputResult(std::unexpected(context.events.fail_file(attempt.ref(), message)));
        }
        log::info(log_target, fmt::format("Direct write unavailable, staging instead: {}", created.error().message()));
        return std::nullopt;
    }
    DirectOutput output = std::move(*created);
    context.writing(attempt.output); // the output's target: its folder joined with its name
    if (auto const before = output.written(); before > 0) {
        context.pacer.add_copied(before);
        context.pacer.add_accounted(before);
        context.progress(false);
    }

    auto const marked
        = time_phase(profile, Phase::Mark, [&] { return copy_zone_identifier(attempt.mark, output.handle()); });
    if (!marked)
        return OutputResult(std::unexpected(context.events.report_mark_error(attempt.ref(), marked.error())));
    if (auto armed = arm_direct_output(output); !armed) {
        log::info(log_target,
            fmt::format("Destination refused deletion protection, staging instead: {}", armed.error().message()));
        return std::nullopt;
    }

    // The size the open source had: once that much is in, the finish's size check
    // tells whether anything more came, and the read that would only say "the end"
    // is spared. An empty source is read to its end, since some file systems give
    // content to files that report no size. Bytes written ahead are the whole file.
    std::uint64_t const opened_size = attempt.source_before ? attempt.source_before->size : 0;
    if (output.written() > 0) {
        if (!context.hooks.wait_while_paused())
            return OutputResult(CancelFile {});
    } else {
        auto const pumped = [&] {
            ByteLoopTimer const timer(profile);
            return pump_bytes({ .source = &attempt.source }, output.handle(), context.buffers,
                PumpOptions { .planned_size = attempt.item->size, .stop_at = opened_size }, context.hooks);
        }();
        if (!pumped)
            return OutputResult(std::unexpected(report_pump_failure(context.events, attempt.ref(), pumped.error())));
        context.stepped_down(pumped->step_down_reason);
        if (!pumped->completed)
            return OutputResult(CancelFile {});
        output.pumped(pumped->length);
    }
    if (context.handles.control.cancelled.load())
        return OutputResult(CancelFile {});

    if (!output.finished_ahead())
        keep_source_time(attempt, output.handle());
    // Behind files still waiting for their commit, this one waits its turn too.
    if (waiting == CommitsWaiting::Yes)
        return OutputResult(QueuedOutput { std::move(output), nullptr, gps });
    auto committed = time_phase(profile, Phase::Commit,
        [&] { return finish_direct_output(std::move(output), attempt.source, attempt.item->size); });
    if (!committed) {
        // Another program took the name after the check: the file starts again.
        if (committed.error().kind() == ErrorKind::AlreadyExists && attempt.attempt < already_exists_retries)
            return OutputResult(RetryFile {});
        return OutputResult(std::unexpected(context.events.report_save_error(attempt.ref(), committed.error())));
    }
    ++profile.direct_files;
    return OutputResult(WrittenOutput { std::move(*committed), gps, WriteKind::Cached, std::nullopt });
}

} // namespace fenk::copy
