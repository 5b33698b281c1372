/*
 * Writes one file into a stage and returns it as queued output, so a source that fails a check
 * never reaches the commit. `write` creates the stage, copies the zone mark, lets `copy_bytes`
 * fill it, has `check_source` compare what was read with the source, and sets the file time last.
 * `copy_bytes` takes its input from the open source or, for a photo under Privacy Guard, from the
 * buffer `read_photo` filled. The bulk resources and the photo buffer are members reused from file
 * to file, so their contents hold for one file at a time.
 */
#include "copy/staged_route.h"

#include <algorithm>
#include <vector>

#include "copy/hole_walk.h"
#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "privacy/jpeg_gps.h"

namespace fenk::copy {
namespace {

std::span<std::byte const> as_bytes(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Both helpers only change the type of a view and copy nothing, so the result is valid just as
// long as the bytes behind it.
std::string_view as_text(std::span<std::byte const> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

} // namespace

OutputResult StagedRoute::write(RouteContext& context, FileAttempt& attempt)
{
    auto created = create_attempt_stage(context, attempt, StageKind::Plain);
    if (!created)
        return std::unexpected(context.events.report_file_error(attempt.ref(), created.error()));
    // This local owns the stage from here on, so the error returns below drop it as the cancel
    // does.
    StagedOutput stage = std::move(*created);
    context.writing(stage.stage_path());

    auto const marked = time_phase(
        context.handles.profile, Phase::Mark, [&] { return copy_zone_identifier(attempt.mark, stage.handle()); });
    if (!marked)
        return std::unexpected(context.events.report_mark_error(attempt.ref(), marked.error()));

    std::optional<GpsOutcome> gps;
    std::uint64_t bytes_read = 0;
    auto const copied = copy_bytes(context, attempt, stage, gps, bytes_read);
    // `copy_bytes` has already reported its failure through `context.events`, so it is passed on
    // without a second report.
    if (!copied)
        return std::unexpected(copied.error());
    if (!*copied)
        return CancelFile {}; // the stage goes with `stage`

    // This must wait until the last read, because a change made during the copy could otherwise
    // slip in after the check.
    if (auto refused = check_source(context, attempt, bytes_read))
        return std::unexpected(std::move(*refused));

    // Writing to a file updates its modification time, so the source's time is set after the last
    // write to the stage.
    keep_source_time(attempt, stage.handle());
    // The flush and the commit follow in the commit queue, while the next files are
    // written; the path is checked for links just before the rename.
    return QueuedOutput { std::move(stage), nullptr, gps };
}

// Moves the bytes into the stage: true when they are all there, false on a cancel.
StagedRoute::BytesResult StagedRoute::copy_bytes(RouteContext& context, FileAttempt& attempt, StagedOutput& stage,
    std::optional<GpsOutcome>& gps, std::uint64_t& bytes_read)
{
    // With the guard off `gps` stays empty. With it on, the file name alone decides between the
    // photo path and `Unsupported`, and an unsupported file is still copied.
    bool const privacy_guard = m_privacy_guard == PrivacyGuard::On;
    bool const photo = privacy_guard && privacy::is_jpeg_name(attempt.item->relative_output_path);
    if (privacy_guard && !photo)
        gps = GpsOutcome::Unsupported;

    // Privacy Guard reads the whole photo first, unthrottled and uncounted, and writes
    // what the cleaner gives back: stretches of the photo as it was read and the few
    // bytes it changed.
    std::optional<privacy::GpsRemovalPlan> removal;
    // The pieces are views into `m_photo_buffer` and into `removal`, so neither may change or go
    // away before `pump_bytes` has written them. That is why both vectors of state are declared
    // outside the block below.
    std::vector<std::span<std::byte const>> photo_pieces;
    if (photo) {
        auto const read = read_photo(context, attempt);
        if (!read)
            return std::unexpected(read.error());
        if (!*read)
            return false;
        auto const whole = **read;
        // This counts the photo as read, not as cleaned. `check_source` compares it with the
        // planned size, and a photo of 5,000,000 bytes must still count as 5,000,000 if cleaning
        // changes the length written.
        bytes_read = whole.size();
        auto planned = privacy::plan_gps_removal(as_text(whole));
        if (!planned)
            return std::unexpected(context.events.report_gps_error(attempt.ref(), planned.error().message()));
        removal = std::move(*planned);
        // A photo that cannot be checked fails here, before any of its bytes reach the stage,
        // instead of being copied with its location data.
        if (auto* refused = std::get_if<privacy::Refused>(&*removal))
            return std::unexpected(context.events.report_gps_error(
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
    // A file exactly at the threshold, a smaller one or one that is not plain gets no strategy and
    // goes to the pump below.
    if (attempt.item->plain && attempt.item->size > strategy_threshold) {
        auto const walk = HoleWalk::start(attempt.source, attempt.item->size);
        if (!walk)
            return std::unexpected(context.events.report_copy_error(attempt.ref(), walk.error()));
        strategy = m_bulk.choose(
            attempt.item->source(), attempt.output, stage, walk->sparse() ? SourceHoles::Some : SourceHoles::None);
        context.events.emit_engine_event("transfer-copy-strategy",
            strategy_payload(attempt.index, attempt.name, *strategy,
                strategy->strategy == CopyStrategy::NativeChunks ? 0 : m_bulk.buffer().size()));
    }

    ByteLoopTimer const timer(context.handles.profile);
    // The earlier files' commits that are due go on between the chunks of a plain
    // file; a capped or cleaned file keeps the pace the user set.
    auto hooks = context.hooks;
    // `hooks` is a copy, so this setting ends with the file. A strategy exists only for plain
    // files, so `between_chunks` is set whenever the bulk branch below calls it.
    if (attempt.item->plain)
        hooks.between_chunks = context.commit_due;
    if (strategy && strategy->strategy == CopyStrategy::SameHddBulkUnbuffered) {
        BulkCopyContext const bulk {
            .wait_while_paused = hooks.wait_while_paused,
            .add_copied_bytes =
                [&](std::uint64_t bytes) {
                    // `BulkCopyContext` is given no hook for the time between chunks, so the due
                    // commits are run from the byte count callback.
                    hooks.moved(bytes, bytes);
                    hooks.between_chunks();
                },
            .control = &context.handles.control,
        };
        auto const copied = copy_bulk_unbuffered(attempt.source, *strategy->unbuffered, m_bulk.buffer(), bulk);
        strategy->unbuffered.reset();
        if (!copied)
            return std::unexpected(context.events.report_copy_error(attempt.ref(), copied.error()));
        // The count is stored even after a cancel, where it goes unused because `write` returns
        // before the source check.
        bytes_read = copied->bytes;
        return copied->completed;
    }
    // A file that is not plain is metered. A plain one takes `Passes` for `SameHddBulk` and
    // `Ladder` otherwise, with `NativeChunks` or with no strategy at all; the unbuffered strategy
    // has already returned.
    auto const path = !attempt.item->plain                            ? PumpPath::Metered
        : strategy && strategy->strategy == CopyStrategy::SameHddBulk ? PumpPath::Passes
                                                                      : PumpPath::Ladder;
    auto buffers = context.buffers;
    if (path == PumpPath::Passes)
        buffers.passes = m_bulk.buffer().bytes();
    auto const pumped = pump_bytes(
        photo ? PumpInput { .pieces = photo_pieces } : PumpInput { .source = &attempt.source }, stage.handle(), buffers,
        PumpOptions {
            .path = path, .planned_size = attempt.item->size, .write_back_each_chunk = path == PumpPath::Ladder },
        hooks);
    if (!pumped)
        return std::unexpected(report_pump_failure(context.events, attempt.ref(), pumped.error()));
    context.stepped_down(pumped->step_down_reason);
    if (!pumped->completed)
        return false;
    // For a photo `bytes_read` was set when it was read, and the pump saw only the pieces, so its
    // count must not replace that one.
    if (photo)
        context.progress(true);
    else
        bytes_read = pumped->read;
    return true;
}

StagedRoute::PhotoRead StagedRoute::read_photo(RouteContext& context, FileAttempt& attempt)
{
    // A photo of exactly 268,435,456 bytes is still accepted; one byte more is refused before
    // anything is read.
    if (attempt.item->size > privacy_guard_limit)
        return std::unexpected(context.events.report_gps_error(attempt.ref(), "it is larger than 256 MB"));
    // Room for one more read past the planned size, which finds the end (or growth).
    m_photo_buffer.reserve(static_cast<std::size_t>(attempt.item->size) + copy_buffer_size, 0);
    std::size_t total = 0;
    for (;;) {
        if (!context.hooks.wait_while_paused())
            return std::nullopt;
        auto buffer = m_photo_buffer.bytes();
        // The room left must never reach zero, or an empty read would look like the end of the
        // file. Since `total` is at most the limit here, even the largest buffer, the limit plus
        // `copy_buffer_size`, leaves a full `copy_buffer_size`. `total` is passed along so that
        // the bytes read so far are kept.
        if (buffer.size() - total < copy_buffer_size) {
            m_photo_buffer.reserve(
                std::min<std::size_t>(buffer.size() * 2, privacy_guard_limit + copy_buffer_size), total);
            // Growing can move the storage, so the old span must not be used after `reserve`.
            buffer = m_photo_buffer.bytes();
        }
        // Whole photos in few reads; steps of at most a chunk keep pause and cancel prompt.
        auto const room = buffer.subspan(total, std::min(buffer.size() - total, chunk_buffer_size));
        auto const read = read_into(attempt.source, room);
        if (!read)
            return std::unexpected(context.events.report_read_error(attempt.ref(), read.error()));
        if (*read == 0)
            break;
        total += *read;
        // The size check at the start used the planned size, so a file that grows meanwhile is
        // caught here.
        if (total > privacy_guard_limit)
            return std::unexpected(
                context.events.report_gps_error(attempt.ref(), "it grew past 256 MB while being read"));
    }
    // The span points into the member buffer and holds until the next photo is read.
    return m_photo_buffer.bytes().first(total);
}

std::optional<FileFailure> StagedRoute::check_source(
    RouteContext& context, FileAttempt& attempt, std::uint64_t bytes_read)
{
    std::uint64_t const size = attempt.item->size;
    auto const now = platform::facts_of(attempt.source);
    if (attempt.overwrite) {
        // The path is looked up again because the open file alone would not show that the source
        // was deleted or replaced by one of another size.
        auto const by_path = platform::facts_of_path(attempt.item->source(), platform::Links::Follow);
        // The pacer keeps a running total, so the difference is this file's share. With 700 at the
        // start and 1,700 now, 1,000 bytes were accounted, which must equal the planned size.
        auto const accounted = context.pacer.bytes_accounted() - attempt.accounted_at_start;
        // Facts that could not be read, now or before the copy, count as a change, so an existing
        // target is replaced only on positive proof.
        bool const unchanged = by_path && by_path->size == size && accounted == size && now && attempt.source_before
            && now->size == attempt.source_before->size && now->modified_ns == attempt.source_before->modified_ns;
        if (unchanged)
            return std::nullopt;
        return context.events.fail_file(attempt.ref(),
            "The source file changed while it was being copied, so nothing was replaced. Copy it again once it "
            "has stopped changing.");
    }
    // A new target is held to the same standard as a direct write: every planned byte
    // read, and nothing more than the source holds now.
    if (!now)
        return context.events.report_save_error(attempt.ref(), now.error());
    // With 1,000 bytes planned and read, a source that now holds 1,200 is refused, and so is a
    // read that stopped at 900.
    if (bytes_read == size && now->size == bytes_read)
        return std::nullopt;
    return context.events.report_save_error(attempt.ref(), source_changed_error(size, bytes_read, now->size));
}

} // namespace fenk::copy
