#include "copy/byte_pump.h"

#include <algorithm>
#include <array>

#include "copy/data_ladder.h"
#include "copy/hole_walk.h"
#include "copy/staged_output.h"
#include "platform/output_files.h"

namespace fenk::copy {
namespace {

std::unexpected<PumpFailure> failed(PumpStep step, Error error)
{
    return std::unexpected(PumpFailure { step, std::move(error) });
}

Result<void> write_whole(platform::FileHandle const& output, std::span<std::byte const> bytes)
{
    while (!bytes.empty()) {
        auto const step = bytes.first(std::min<std::size_t>(bytes.size(), max_native_transfer));
        std::size_t const written = TRY(platform::write_some(output, step));
        if (written == 0)
            return std::unexpected(Error::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
        bytes = bytes.subspan(written);
    }
    return {};
}

// A hole's zeros go into the digest, which the read-back of the output meets again;
// false once the copy is cancelled.
bool digest_zeros(records::SourceDigest& digest, std::uint64_t length, PumpHooks const& hooks)
{
    static std::array<std::byte, 65'536> const zeros {};
    while (length > 0) {
        if (hooks.cancelled && hooks.cancelled())
            return false;
        auto const piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, zeros.size()));
        digest.update(std::span(zeros).first(piece));
        length -= piece;
    }
    return true;
}

// A hole's bytes count as copied, as a full copy's would. On the metered path they are
// paced as the reads of its zeros would be, step by step, so that the figures keep to
// the speed cap, and its zeros go into the digest; false once the copy is cancelled.
bool pass_hole(std::uint64_t length, bool metered, records::SourceDigest* digest, PumpHooks const& hooks)
{
    if (!metered) {
        hooks.moved(length, length);
        return true;
    }
    while (length > 0) {
        auto const step = std::min<std::uint64_t>(length, copy_buffer_size);
        if (digest && !digest_zeros(*digest, step, hooks))
            return false;
        if (!hooks.throttle(step))
            return false;
        hooks.moved(step, step);
        length -= step;
    }
    return true;
}

// A cleaned photo: its pieces in metered steps. It differs in length from its source,
// so it counts toward the total as it is written, up to its planned size.
PumpResult pump_pieces(std::span<std::span<std::byte const> const> pieces, platform::FileHandle const& output,
    PumpOptions const& options, PumpHooks const& hooks)
{
    Pumped pumped;
    std::uint64_t accounted = 0;
    for (auto piece : pieces) {
        while (!piece.empty()) {
            if (!hooks.wait_while_paused())
                return pumped;
            auto const chunk = piece.first(std::min(piece.size(), copy_buffer_size));
            if (!hooks.throttle(chunk.size()))
                return pumped;
            if (auto written = write_whole(output, chunk); !written)
                return failed(PumpStep::Write, written.error());
            pumped.length += chunk.size();
            auto const due = std::min(pumped.length, options.planned_size);
            hooks.moved(chunk.size(), due - accounted);
            accounted = due;
            piece = piece.subspan(chunk.size());
        }
    }
    if (!hooks.wait_while_paused())
        return pumped;
    hooks.moved(0, options.planned_size - accounted);
    pumped.completed = true;
    return pumped;
}

// One pass: reads of up to 8 MiB fill the bulk buffer up to the source's end or the
// next hole, then its bytes are written in pieces of up to 8 MiB. Gives the bytes of
// the pass (0 at the source's end), or nothing on a cancel.
Result<std::optional<std::size_t>> pump_pass(platform::FileHandle const& source, platform::FileHandle const& output,
    std::span<std::byte> buffer, HoleWalk const& walk, std::uint64_t position, PumpHooks const& hooks)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        if (!hooks.wait_while_paused())
            return std::optional<std::size_t> {};
        auto const wanted = std::min(buffer.size() - filled, chunk_buffer_size);
        auto const room = static_cast<std::size_t>(walk.room(position + filled, wanted));
        std::size_t const got = TRY(read_into(source, buffer.subspan(filled, room)));
        filled += got;
        if (got == 0 || room < wanted)
            break;
    }
    for (std::size_t offset = 0; offset < filled;) {
        if (!hooks.wait_while_paused())
            return std::optional<std::size_t> {};
        std::size_t const length = std::min(filled - offset, chunk_buffer_size);
        TRY(write_whole(output, buffer.subspan(offset, length)));
        offset += length;
        hooks.moved(length, length);
        if (hooks.between_chunks)
            hooks.between_chunks();
    }
    return std::optional(filled);
}

} // namespace

PumpResult pump_bytes(PumpInput input, platform::FileHandle const& output, PumpBuffers buffers,
    PumpOptions const& options, PumpHooks const& hooks)
{
    if (!input.source)
        return pump_pieces(input.pieces, output, options, hooks);
    auto const& source = *input.source;
    // The digest sees every byte, so the bytes it hashes pass through the process.
    bool const metered = options.path == PumpPath::Metered || options.digest != nullptr;
    // A failure to find the holes is the read's on the metered path; on the ladder,
    // reading and writing are one step.
    PumpStep const hole_step = metered ? PumpStep::Read : PumpStep::Move;

    auto walk = HoleWalk::start(source, options.planned_size);
    if (!walk)
        return failed(hole_step, walk.error());
    DataLadder ladder(options.planned_size);
    Pumped pumped;
    std::uint64_t& position = pumped.read;
    for (;;) {
        if (!hooks.wait_while_paused())
            return pumped;
        if (options.stop_at > 0 && position == options.stop_at)
            break;
        auto const hole = walk->skip_hole(source, output, position);
        if (!hole)
            return failed(hole_step, hole.error());
        if (*hole > 0) {
            if (!pass_hole(*hole, metered, options.digest, hooks))
                return pumped;
            position += *hole;
            continue;
        }
        std::size_t moved = 0;
        if (options.path == PumpPath::Passes && !metered) {
            auto const pass = pump_pass(source, output, buffers.passes, *walk, position, hooks);
            if (!pass)
                return failed(PumpStep::Move, pass.error());
            if (!*pass)
                return pumped;
            if (**pass == 0)
                break;
            position += **pass;
            continue;
        }
        if (metered) {
            auto const room = static_cast<std::size_t>(walk->room(position, buffers.metered.size()));
            auto const read = read_into(source, buffers.metered.first(room));
            if (!read)
                return failed(PumpStep::Read, read.error());
            if (*read == 0)
                break;
            auto const chunk = std::span<std::byte const>(buffers.metered.data(), *read);
            if (options.digest)
                options.digest->update(chunk);
            if (!hooks.throttle(chunk.size()))
                return pumped;
            if (auto written = write_whole(output, chunk); !written)
                return failed(PumpStep::Write, written.error());
            moved = *read;
        } else {
            auto const room = static_cast<std::size_t>(walk->room(position, chunk_buffer_size));
            auto const copied = ladder.copy_chunk(
                [&] { return platform::copy_range(source, output, std::min<std::size_t>(room, max_native_transfer)); },
                [&]() -> Result<std::size_t> {
                    if (!buffers.chunk)
                        return std::unexpected(
                            Error::custom(ErrorKind::Unsupported, "no buffer to copy through memory"));
                    auto const buffer = buffers.chunk->get().first(room);
                    std::size_t const read = TRY(read_into(source, buffer));
                    TRY(write_whole(output, buffer.first(read)));
                    return read;
                });
            if (!copied)
                return failed(PumpStep::Move, copied.error());
            if (*copied == 0)
                break;
            moved = *copied;
        }
        if (options.write_back_each_chunk)
            platform::start_writeback(output, position, moved);
        position += moved;
        hooks.moved(moved, moved);
        if (hooks.between_chunks)
            hooks.between_chunks();
    }
    pumped.step_down_reason = ladder.step_down_reason();
    if (auto ended = walk->finish(output, position); !ended)
        return failed(PumpStep::Write, ended.error());
    pumped.length = position;
    pumped.completed = true;
    return pumped;
}

} // namespace fenk::copy
