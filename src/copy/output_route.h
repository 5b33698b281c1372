#pragma once

// What every output route (direct, staged, verified) is given by the copy for one
// attempt, explicitly: the job's handles, its events, pacer and buffers, the byte
// pump's hooks and the few steps of the copy a route calls back. A route owns its
// output from creation until it hands it back: written and named, queued for its
// commit, or dropped (which removes it) on a retry, a cancel or a failure.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "copy/byte_pump.h"
#include "copy/destination_tree.h"
#include "copy/engine_events.h"
#include "copy/engine_profile.h"
#include "copy/file_attempt.h"
#include "copy/stages_ahead.h"
#include "copy/transfer_engine.h"
#include "copy/transfer_pacer.h"

namespace fenk::copy {

// A file is attempted at most this many more times after a name was taken meanwhile.
inline constexpr unsigned already_exists_retries = 3;

struct RouteContext {
    EngineHandles const& handles;
    EngineEvents& events;
    TransferPacer& pacer;
    DestinationTree& tree;
    // Pause, speed cap, progress and cancel, for the byte pump; nothing between chunks.
    PumpHooks hooks;
    PumpBuffers buffers;
    // Commits the earlier files that are due, between the chunks of a long file.
    std::function<void()> commit_due;
    // Records the partial output being written, for a cancel's cleanup.
    std::function<void(std::filesystem::path const& partial)> writing;
    // Tells why the in-kernel copy was left, when it was.
    std::function<void(std::optional<std::string> const& reason)> stepped_down;
    // Emits the attempt's progress (`force`: even when one went out just now).
    std::function<void(bool force)> progress;
    // The stages made ahead for the next files, when the copy makes them.
    StagesAhead* stages_ahead { nullptr };

    Result<OutputFolderRef> output_folder(FileAttempt const& attempt) const
    {
        return tree.folder(attempt.relative.parent_path());
    }
};

// The permissions of a new output for the attempt's source.
unsigned new_file_mode(FileAttempt const& attempt);

// Creates the attempt's stage of `kind` in its output folder, timed as the create phase,
// or takes the one made ahead for it; then asks for the next files' stages.
Result<StagedOutput> create_attempt_stage(RouteContext const& context, FileAttempt const& attempt, StageKind kind);

// Gives the output its source's last-write time, before it gets its name.
void keep_source_time(FileAttempt const& attempt, platform::FileHandle const& output);

// The byte pump's failure as the file's transfer-error.
FileFailure report_pump_failure(EngineEvents& events, FileRef file, PumpFailure const& failure);

// Times a byte loop less the time its events spent in the sink, which has its own
// counter, and adds it to bytesMs.
class ByteLoopTimer {
public:
    explicit ByteLoopTimer(EngineProfile& profile)
        : m_profile(profile)
        , m_emit_before(profile.emit_time)
    { }
    ~ByteLoopTimer();
    ByteLoopTimer(ByteLoopTimer const&) = delete;
    ByteLoopTimer& operator=(ByteLoopTimer const&) = delete;

private:
    EngineProfile& m_profile;
    std::chrono::nanoseconds m_emit_before;
    MonotonicClock::time_point m_began { MonotonicClock::now() };
};

} // namespace fenk::copy
