// The choice of output for one file and the moving of its bytes: directly into the
// target for small plain files, through a stage beside the target for everything
// else, with Privacy Guard's GPS removal for JPEG photos and a disk-aware strategy for
// large plain files.

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "copy/copy_loop.h"
#include "copy/data_ladder.h"
#include "copy/hole_walk.h"
#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "privacy/jpeg_gps.h"
#include "support/json_value.h"
#include "support/log.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

constexpr std::string_view log_target = "app_lib::transfer_core";

// Times a byte loop less the time its events spent in the sink, which has its own
// counter, and adds it to bytesMs.
class ByteLoopTimer {
public:
    explicit ByteLoopTimer(EngineProfile& profile)
        : m_profile(profile)
        , m_emit_before(profile.emit_time)
    { }
    ~ByteLoopTimer()
    {
        auto const spent = MonotonicClock::now() - m_began;
        auto const emitting = m_profile.emit_time - m_emit_before;
        if (spent > emitting)
            add_phase_time(m_profile, Phase::Bytes, spent - emitting);
    }
    ByteLoopTimer(ByteLoopTimer const&) = delete;
    ByteLoopTimer& operator=(ByteLoopTimer const&) = delete;

private:
    EngineProfile& m_profile;
    std::chrono::nanoseconds m_emit_before;
    MonotonicClock::time_point m_began { MonotonicClock::now() };
};

std::span<std::byte const> as_bytes(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

std::string_view as_text(std::span<std::byte const> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

} // namespace

OutputResult CopyLoop::write_output(FileAttempt& attempt)
{
    if (!attempt.overwrite && attempt.item->plain && attempt.item->size <= direct_output_limit)
        if (auto direct = write_direct(attempt))
            return std::move(*direct);
    if (m_verified)
        return write_verified(attempt);
    return write_staged(attempt);
}

SourcePrefetch::Ahead CopyLoop::write_ahead(std::size_t index, SourcePrefetch::Source& source)
{
    using Ahead = SourcePrefetch::Ahead;
    auto const& item = m_plan[index];
    // Only what the direct path copies as it is: a small plain file of the size it was
    // planned with, with no downloaded mark to carry.
    auto const size = source.opened.facts.size;
    if (!item.plain || size == 0 || size != item.size || size > direct_output_limit || !source.mark
        || !source.mark->empty())
        return Ahead::Never;
    // Nothing is written ahead while the copy waits or ends.
    if (m_handles.control.paused.load() || m_handles.control.cancelled.load())
        return Ahead::Never;
    std::filesystem::path const relative = path_from_bytes(item.relative_output_path);
    auto const folder = m_ahead_folder.get(path_bytes(relative.parent_path()));
    if (!folder)
        return Ahead::Later;
    auto written = write_direct_ahead(folder->first, relative.filename(), folder->second,
        new_output_mode(source.opened.facts.permissions), source.opened.handle, size);
    // Whatever went wrong is met again, and reported, at the file's own turn.
    if (!written || written->written() != size)
        return Ahead::Never;
    source.written_ahead = std::move(*written);
    return Ahead::Written;
}

std::optional<OutputResult> CopyLoop::write_direct(FileAttempt& attempt)
{
    // Bytes written ahead serve the first attempt at the planned name, when the name
    // was free and the folder is the one they went to; otherwise the unnamed output
    // goes, and the file is written here.
    auto ahead = std::exchange(attempt.written_ahead, std::nullopt);
    auto created = [&]() -> Result<DirectOutput> {
        auto const folder = TRY(output_folder(attempt));
        if (ahead && attempt.attempt == 0 && !attempt.conflict_resolved && attempt.output_seen == NameSeen::Free
            && ahead->folder() == folder && ahead->name() == attempt.relative.filename())
            return std::move(*ahead);
        ahead.reset();
        // Files of one folder follow each other in the plan: its volume is asked once.
        if (folder != m_volume_folder) {
            m_volume = TRY(m_tree.volume_of(*folder));
            m_volume_folder = folder;
        }
        auto const& volume = m_volume;
        auto output = TRY(time_phase(m_handles.profile, Phase::Create, [&] {
            return create_direct_output(
                folder, attempt.relative.filename(), volume, new_file_mode(attempt), attempt.output_seen);
        }));
        // The next files of this folder can be written ahead.
        if (m_ahead_folder.set(path_bytes(attempt.relative.parent_path()), folder, volume))
            m_sources.folders_changed();
        return output;
    }();
    if (!created) {
        if (created.error().kind() == ErrorKind::AlreadyExists) {
            if (attempt.attempt < already_exists_retries)
                return OutputResult(RetryFile {});
            auto const message = fmt::format(
                "Could not save the copy; another program keeps taking its name: {}", created.error().message());
            return OutputResult(std::unexpected(m_events.fail_file(attempt.ref(), message)));
        }
        log::info(log_target, fmt::format("Direct write unavailable, staging instead: {}", created.error().message()));
        return std::nullopt;
    }
    DirectOutput output = std::move(*created);
    m_partial.emplace(output.target(), attempt.item->relative_output_path);
    if (auto const before = output.written(); before > 0) {
        m_pacer.add_copied(before);
        m_pacer.add_accounted(before);
        emit_progress(attempt, false);
    }

    auto const marked = time_phase(
        m_handles.profile, Phase::Mark, [&] { return copy_zone_identifier(attempt.mark, output.handle()); });
    if (!marked)
        return OutputResult(std::unexpected(m_events.report_mark_error(attempt.ref(), marked.error())));
    if (auto armed = arm_direct_output(output); !armed) {
        log::info(log_target,
            fmt::format("Destination refused deletion protection, staging instead: {}", armed.error().message()));
        return std::nullopt;
    }

    DataLadder ladder(attempt.item->size);
    // The size the open source had: once that much is in, the finish's size check
    // tells whether anything more came, and the read that would only say "the end"
    // is spared. An empty source is read to its end, since some file systems give
    // content to files that report no size.
    std::uint64_t const opened_size = attempt.source_before ? attempt.source_before->size : 0;
    {
        ByteLoopTimer const timer(m_handles.profile);
        for (;;) {
            if (!wait_while_paused())
                return OutputResult(CancelFile {});
            if (opened_size > 0 && output.written() == opened_size)
                break;
            auto const read = ladder.copy_chunk(
                [&] { return copy_range_to_direct(attempt.source, output, chunk_buffer_size, m_pacer); },
                [&] { return copy_chunk_to_direct(attempt.source, output, m_direct_buffer.get(), m_pacer); });
            if (!read)
                return OutputResult(std::unexpected(m_events.report_copy_error(attempt.ref(), read.error())));
            if (*read == 0)
                break;
            emit_progress(attempt, false);
        }
    }
    note_step_down(ladder);
    if (cancelled())
        return OutputResult(CancelFile {});

    keep_source_time(attempt, output.handle());
    // Behind files still waiting for their commit, this one waits its turn too.
    if (m_proofs && m_proofs->size() > 0)
        return OutputResult(QueuedOutput { std::move(output), nullptr, m_default_gps });
    auto committed = time_phase(m_handles.profile, Phase::Commit,
        [&] { return finish_direct_output(std::move(output), attempt.source, attempt.item->size); });
    if (!committed) {
        // Another program took the name after the check: the file starts again.
        if (committed.error().kind() == ErrorKind::AlreadyExists && attempt.attempt < already_exists_retries)
            return OutputResult(RetryFile {});
        return OutputResult(std::unexpected(m_events.report_save_error(attempt.ref(), committed.error())));
    }
    ++m_handles.profile.direct_files;
    return OutputResult(WrittenOutput { std::move(*committed), m_default_gps, WriteKind::Cached, std::nullopt });
}

OutputResult CopyLoop::write_staged(FileAttempt& attempt)
{
    auto created = [&]() -> Result<StagedOutput> {
        auto const folder = TRY(output_folder(attempt));
        return time_phase(m_handles.profile, Phase::Create, [&] {
            return create_stage_in(folder, attempt.relative.filename(), attempt.overwrite ? Replace::Yes : Replace::No,
                StageKind::Plain, StageOptions { .new_file_mode = new_file_mode(attempt) });
        });
    }();
    if (!created)
        return std::unexpected(m_events.report_file_error(attempt.ref(), created.error()));
    StagedOutput stage = std::move(*created);
    m_partial.emplace(stage.stage_path(), attempt.item->relative_output_path);

    auto const marked = time_phase(
        m_handles.profile, Phase::Mark, [&] { return copy_zone_identifier(attempt.mark, stage.handle()); });
    if (!marked)
        return std::unexpected(m_events.report_mark_error(attempt.ref(), marked.error()));

    std::optional<GpsOutcome> gps;
    std::uint64_t bytes_read = 0;
    auto const copied = copy_staged_bytes(attempt, stage, gps, bytes_read);
    if (!copied)
        return std::unexpected(copied.error());
    if (!*copied)
        return CancelFile {}; // the stage goes with `stage`

    if (auto refused = check_staged_source(attempt, bytes_read))
        return std::unexpected(std::move(*refused));

    keep_source_time(attempt, stage.handle());
    // The flush and the commit follow in the commit queue, while the next files are
    // written; the path is checked for links just before the rename.
    return QueuedOutput { std::move(stage), nullptr, gps };
}

// Moves the bytes into the stage: true when they are all there, false on a cancel.
CopyLoop::BytesResult CopyLoop::copy_staged_bytes(
    FileAttempt& attempt, StagedOutput& stage, std::optional<GpsOutcome>& gps, std::uint64_t& bytes_read)
{
    bool const photo = m_inputs.privacy_guard && privacy::is_jpeg_name(attempt.item->relative_output_path);
    if (m_inputs.privacy_guard && !photo)
        gps = GpsOutcome::Unsupported;

    // Privacy Guard reads the whole photo first, unthrottled and uncounted, and writes
    // what the cleaner gives back: stretches of the photo as it was read and the few
    // bytes it changed.
    std::optional<privacy::GpsRemovalPlan> removal;
    std::vector<std::span<std::byte const>> photo_pieces;
    if (photo) {
        auto const read = read_photo(attempt);
        if (!read)
            return std::unexpected(read.error());
        if (!*read)
            return false;
        auto const whole = **read;
        bytes_read = whole.size();
        auto planned = privacy::plan_gps_removal(as_text(whole));
        if (!planned)
            return std::unexpected(m_events.report_gps_error(attempt.ref(), planned.error().message()));
        removal = std::move(*planned);
        if (auto* refused = std::get_if<privacy::Refused>(&*removal))
            return std::unexpected(m_events.report_gps_error(
                attempt.ref(), refused->reason ? *refused->reason : "its location data cannot be checked"));
        if (auto* cleaned = std::get_if<privacy::CleanedPhoto>(&*removal)) {
            gps = GpsOutcome::Removed;
            for (auto const& piece : cleaned->pieces)
                photo_pieces.push_back(as_bytes(cleaned->bytes_of(piece, as_text(whole))));
        } else {
            gps = GpsOutcome::NoGpsFound;
            photo_pieces.push_back(whole);
        }
    }

    std::optional<StrategyChoice> strategy;
    if (attempt.item->plain && attempt.item->size > strategy_threshold) {
        strategy = m_bulk.choose(attempt.item->source, attempt.output, stage);
        m_events.emit_engine_event("transfer-copy-strategy",
            strategy_payload(attempt.index, attempt.name, *strategy,
                strategy->strategy == CopyStrategy::NativeChunks ? 0 : m_bulk.buffer().size()));
    }

    ByteLoopTimer const timer(m_handles.profile);
    if (strategy && strategy->strategy != CopyStrategy::NativeChunks) {
        auto const context = bulk_context(attempt);
        auto const copied = strategy->strategy == CopyStrategy::SameHddBulkUnbuffered
            ? copy_bulk_unbuffered(attempt.source, *strategy->unbuffered, m_bulk.buffer(), context)
            : copy_bulk_buffered(attempt.source, stage, m_bulk.buffer(), context);
        strategy->unbuffered.reset();
        if (!copied)
            return std::unexpected(m_events.report_copy_error(attempt.ref(), copied.error()));
        bytes_read = copied->bytes;
        if (!copied->completed)
            return false;
        return true;
    }
    if (attempt.item->plain) {
        DataLadder ladder(attempt.item->size);
        auto walk = HoleWalk::start(attempt.source, attempt.item->size);
        if (!walk)
            return std::unexpected(m_events.report_copy_error(attempt.ref(), walk.error()));
        for (;;) {
            if (!wait_while_paused())
                return false;
            auto const hole = walk->skip_hole(attempt.source, stage.handle(), bytes_read);
            if (!hole)
                return std::unexpected(m_events.report_copy_error(attempt.ref(), hole.error()));
            if (*hole > 0) {
                m_pacer.add_copied(*hole);
                m_pacer.add_accounted(*hole);
                bytes_read += *hole;
                emit_progress(attempt, false);
                continue;
            }
            auto const room = static_cast<std::size_t>(walk->room(bytes_read, chunk_buffer_size));
            auto const read = ladder.copy_chunk(
                [&] { return copy_range_to_stage(attempt.source, stage, room, m_pacer); },
                [&] { return copy_chunk_to_stage(attempt.source, stage, m_direct_buffer.get().first(room), m_pacer); });
            if (!read)
                return std::unexpected(m_events.report_copy_error(attempt.ref(), read.error()));
            if (*read == 0)
                break;
            // The stage is flushed at its commit: its bytes start for the disk now, so
            // that the flush finds little left and the disk is never idle meanwhile.
            platform::start_writeback(stage.handle(), bytes_read, *read);
            bytes_read += *read;
            emit_progress(attempt, false);
            commit_while_writing();
        }
        note_step_down(ladder);
        if (auto ended = walk->finish(stage.handle(), bytes_read); !ended)
            return std::unexpected(m_events.report_write_error(attempt.ref(), ended.error()));
        return true;
    }
    return copy_from_reader(attempt, stage, photo_pieces, photo, bytes_read);
}

CopyLoop::PhotoRead CopyLoop::read_photo(FileAttempt& attempt)
{
    if (attempt.item->size > privacy_guard_limit)
        return std::unexpected(m_events.report_gps_error(attempt.ref(), "it is larger than 256 MB"));
    // Room for one more read past the planned size, which finds the end (or growth).
    m_photo_buffer.reserve(static_cast<std::size_t>(attempt.item->size) + copy_buffer_size, 0);
    std::size_t total = 0;
    for (;;) {
        if (!wait_while_paused())
            return std::nullopt;
        auto buffer = m_photo_buffer.bytes();
        if (buffer.size() - total < copy_buffer_size) {
            m_photo_buffer.reserve(
                std::min<std::size_t>(buffer.size() * 2, privacy_guard_limit + copy_buffer_size), total);
            buffer = m_photo_buffer.bytes();
        }
        // Whole photos in few reads; steps of at most a chunk keep pause and cancel prompt.
        auto const room = buffer.subspan(total, std::min(buffer.size() - total, chunk_buffer_size));
        auto const read = read_into(attempt.source, room);
        if (!read)
            return std::unexpected(m_events.report_read_error(attempt.ref(), read.error()));
        if (*read == 0)
            break;
        total += *read;
        if (total > privacy_guard_limit)
            return std::unexpected(m_events.report_gps_error(attempt.ref(), "it grew past 256 MB while being read"));
    }
    return m_photo_buffer.bytes().first(total);
}

// The reader path of capped files and Privacy Guard photos: steps of 256 KiB, so
// that the speed cap sees small steps. A photo is written from `photo_pieces` (the
// cleaned photo, in order); every other file is read from its source.
CopyLoop::BytesResult CopyLoop::copy_from_reader(FileAttempt& attempt, StagedOutput& stage,
    std::span<std::span<std::byte const> const> photo_pieces, bool privacy_guard_photo, std::uint64_t& bytes_read)
{
    std::uint64_t const size = attempt.item->size;
    std::uint64_t written = 0;
    std::uint64_t accounted = 0;
    std::size_t piece = 0;
    std::size_t piece_written = 0;
    for (;;) {
        if (!wait_while_paused())
            return false;
        std::span<std::byte const> chunk;
        if (privacy_guard_photo) {
            while (piece < photo_pieces.size() && piece_written == photo_pieces[piece].size()) {
                ++piece;
                piece_written = 0;
            }
            if (piece < photo_pieces.size()) {
                chunk = photo_pieces[piece].subspan(piece_written);
                chunk = chunk.first(std::min(chunk.size(), copy_buffer_size));
                piece_written += chunk.size();
            }
        } else {
            auto const read = read_into(attempt.source, m_copy_buffer);
            if (!read)
                return std::unexpected(m_events.report_read_error(attempt.ref(), read.error()));
            chunk = std::span<std::byte const>(m_copy_buffer.data(), *read);
            bytes_read += *read;
        }
        if (chunk.empty())
            break;
        if (!throttle(chunk.size()))
            return false;
        if (auto stored = write_stage_chunk(stage, chunk, m_pacer, !privacy_guard_photo); !stored)
            return std::unexpected(m_events.report_write_error(attempt.ref(), stored.error()));
        written += chunk.size();
        if (privacy_guard_photo) {
            // A cleaned photo differs in length from its source: it counts toward the
            // total as it is written, up to its planned size.
            auto const due = std::min(written, size);
            m_pacer.add_accounted(due - accounted);
            accounted = due;
        }
        emit_progress(attempt, false);
    }
    if (privacy_guard_photo) {
        m_pacer.add_accounted(size - accounted);
        emit_progress(attempt, true);
    }
    return true;
}

void CopyLoop::keep_source_time(FileAttempt const& attempt, platform::FileHandle const& output)
{
    if (!attempt.source_before)
        return;
    // A copy stamped with the time of the copy would look newer than its source to
    // the conflict question and to the "newer" policy; a file system that keeps no
    // such time leaves the copy as it is.
    if (auto kept = platform::set_modified_time(output, attempt.source_before->modified_ns); !kept)
        log::info(log_target, fmt::format("Cannot keep the source's modification time: {}", kept.error().message()));
}

void CopyLoop::note_step_down(DataLadder const& ladder)
{
    // Once per copy: enough for a bug report to tell which rung the files took.
    if (m_stepped_down || !ladder.step_down_reason())
        return;
    m_stepped_down = true;
    log::info(
        log_target, fmt::format("In-kernel copy unavailable, copying through memory: {}", *ladder.step_down_reason()));
}

std::optional<FileFailure> CopyLoop::check_staged_source(FileAttempt& attempt, std::uint64_t bytes_read)
{
    std::uint64_t const size = attempt.item->size;
    auto const now = platform::facts_of(attempt.source);
    if (attempt.overwrite) {
        auto const by_path = platform::facts_of_path(attempt.item->source, platform::Links::Follow);
        auto const accounted = m_pacer.bytes_accounted() - attempt.accounted_at_start;
        bool const unchanged = by_path && by_path->size == size && accounted == size && now && attempt.source_before
            && now->size == attempt.source_before->size && now->modified_ns == attempt.source_before->modified_ns;
        if (unchanged)
            return std::nullopt;
        return m_events.fail_file(attempt.ref(),
            "The source file changed while it was being copied, so nothing was replaced. Copy it again once it "
            "has stopped changing.");
    }
    // A new target is held to the same standard as a direct write: every planned byte
    // read, and nothing more than the source holds now.
    if (!now)
        return m_events.report_save_error(attempt.ref(), now.error());
    if (bytes_read == size && now->size == bytes_read)
        return std::nullopt;
    return m_events.report_save_error(attempt.ref(), source_changed_error(size, bytes_read, now->size));
}

} // namespace fenk::copy
