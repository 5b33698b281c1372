#pragma once

// The one loop that moves a file's bytes into its output, whatever the output is: an
// unnamed direct output, a stage or a verified stage. It walks past the source's
// holes (they stay holes in the output, which gets its full length at the end), takes
// the data ladder's rungs, waits out a pause, ends on a cancel, keeps the speed cap,
// feeds Verified Delivery's digest (a hole as zeros) and counts every byte, a hole's
// included (paced on the metered path), so that the progress figures are those of a
// full copy. A cleaned Privacy Guard photo comes as pieces of memory instead of a
// source.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "copy/direct_output.h"
#include "platform/handles.h"
#include "records/verified_delivery.h"
#include "support/result.h"

namespace fenk::copy {

// The reader path's step (speed cap, Privacy Guard, Verified Delivery): small, so
// that the speed cap sees small steps.
inline constexpr std::size_t copy_buffer_size = 262'144;

// What the pump asks of the copy between its steps.
struct PumpHooks {
    // Waits out a pause; false once the copy is cancelled.
    std::function<bool()> wait_while_paused;
    // Waits out the speed cap for `bytes` (metered steps only); false once cancelled.
    std::function<bool(std::uint64_t bytes)> throttle;
    // `copied` bytes are in the output or stepped over as a hole; `accounted` of them
    // count toward the copy's total.
    std::function<void(std::uint64_t copied, std::uint64_t accounted)> moved;
    // After each chunk of data, for the copy's own work (none when empty).
    std::function<void()> between_chunks;
    // Looked at while a long hole's zeros go into the digest.
    std::function<bool()> cancelled;
};

// How the bytes move: by the data ladder in chunks of 8 MiB (in-kernel, else through
// the chunk buffer); in metered steps of 256 KiB through the process, each throttled;
// or in passes through the bulk buffer for two files on one spinning disk (all reads
// of a pass before its writes, so that the heads do not seek back and forth per
// chunk), a pass ending where a hole begins.
enum class PumpPath : std::uint8_t { Ladder, Metered, Passes };

struct PumpOptions {
    PumpPath path { PumpPath::Ladder };
    std::uint64_t planned_size { 0 };
    // Once this many bytes are in, the pump stops without the read that would only say
    // "the end" (the caller checks the sizes afterwards); 0 reads to the end.
    std::uint64_t stop_at { 0 };
    // The written bytes start for the disk after each chunk, so that the later flush
    // finds little left.
    bool write_back_each_chunk { false };
    records::SourceDigest* digest { nullptr };
};

// The input: an open source read from its position, or a cleaned photo's pieces in
// order (metered, counted toward the total up to the planned size).
struct PumpInput {
    platform::FileHandle const* source { nullptr };
    std::span<std::span<std::byte const> const> pieces;
};

// The buffers the pump may use: the job's chunk buffer (taken only on the lower rung),
// the metered step's buffer and the bulk buffer of the passes.
struct PumpBuffers {
    ChunkBuffer* chunk { nullptr };
    std::span<std::byte> metered;
    std::span<std::byte> passes;
};

// Which step failed, so that the copy reports it as a read, a write or a copy (the
// ladder's and the passes' failures are all the copy's).
enum class PumpStep : std::uint8_t { Read, Write, Move };
struct PumpFailure {
    PumpStep step { PumpStep::Move };
    Error error;
};

struct Pumped {
    bool completed { false }; // false: cancelled
    std::uint64_t read { 0 }; // bytes of the source read or stepped over as holes
    std::uint64_t length { 0 }; // the output's length
    // Why the file left the ladder's top rung, when it did.
    std::optional<std::string> step_down_reason;
};

using PumpResult = std::expected<Pumped, PumpFailure>;

// Moves the input into `output` at the output's position, which is its start.
PumpResult pump_bytes(PumpInput input, platform::FileHandle const& output, PumpBuffers buffers,
    PumpOptions const& options, PumpHooks const& hooks);

} // namespace fenk::copy
