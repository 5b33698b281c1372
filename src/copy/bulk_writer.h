#pragma once

// The writing side of an unbuffered bulk copy, on a thread of its own: while one pass
// of the bulk buffer goes to the disk, the next pass is read into the pieces already
// written. The disk still never serves a read of ours while our writes are under way:
// the reader reads only pieces the page cache holds whole while a pass is being
// written, and waits for the writes to end before anything must come from the device.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "copy/transfer_control.h"
#include "platform/handles.h"
#include "support/result.h"

namespace fenk::copy {

class BulkWriter {
public:
    // Writes to `handle` at its position, in pieces of `piece_size`. With `control`,
    // every piece waits while the copy is paused, and a cancel ends the writing.
    BulkWriter(platform::FileHandle const& handle, std::size_t piece_size, TransferControl const* control);
    // Stops after the piece being written and joins the thread.
    ~BulkWriter();
    BulkWriter(BulkWriter const&) = delete;
    BulkWriter& operator=(BulkWriter const&) = delete;

    // Hands a filled pass over once the one before is written: `bytes` (whole sectors)
    // is written, `counted` of them are the file's.
    Result<void> write_pass(std::span<std::byte const> bytes, std::size_t counted);
    // Waits until the pass being written no longer needs the buffer's bytes before
    // `end`.
    Result<void> wait_released(std::size_t end);
    // Waits until the pass is written.
    Result<void> wait_idle();
    // The same for at most `limit`: true when the pass is written.
    Result<bool> wait_idle_for(std::chrono::milliseconds limit);
    bool busy();
    // The file's bytes of each piece written since the last call, in order.
    std::vector<std::uint64_t> take_written();
    // Whether a cancel ended the writing before the pass was written.
    bool cancelled();

private:
    void work();
    Result<void> wait_until(std::size_t end);

    platform::FileHandle const& m_handle;
    std::size_t const m_piece_size;
    TransferControl const* const m_control;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::span<std::byte const> m_pass; // empty when idle
    std::size_t m_counted { 0 };
    std::size_t m_done { 0 }; // bytes of m_pass written
    std::vector<std::uint64_t> m_written_untaken;
    std::optional<Error> m_error;
    bool m_cancelled { false };
    bool m_stopping { false };
    std::thread m_thread;
};

} // namespace fenk::copy
