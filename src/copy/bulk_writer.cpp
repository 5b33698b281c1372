/*
 * Writes one pass of a caller's buffer at a time on a thread of its own. write_pass publishes the
 * span under the mutex, work() writes it piece by piece and advances m_done, and the waiting
 * methods let the caller learn which bytes it may reuse. The span is not copied, so its bytes must
 * stay unchanged until wait_released or wait_idle covers them. An error or a cancel drops the rest
 * of the pass and stays set for the writer's lifetime.
 */
#include "copy/bulk_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "copy/staged_output.h"
#include "platform/output_files.h"

namespace fenk::copy {
namespace {

constexpr auto pause_step = std::chrono::milliseconds(20);

Result<void> write_whole(platform::FileHandle const& handle, std::span<std::byte const> piece)
{
    while (!piece.empty()) {
        if (piece.size() > max_native_transfer)
            return std::unexpected(Error::custom(ErrorKind::InvalidInput, "native write is too large"));
        std::size_t const written = TRY(platform::write_some(handle, piece));
        // A write that takes nothing would otherwise repeat forever.
        if (written == 0)
            return std::unexpected(Error::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
        piece = piece.subspan(written);
    }
    return {};
}

} // namespace

// A piece size of 0 would never advance m_done, so it becomes 1. The thread is the last member, so
// everything work() uses is built before it starts.
BulkWriter::BulkWriter(platform::FileHandle const& handle, std::size_t piece_size, TransferControl const* control)
    : m_handle(handle)
    , m_piece_size(piece_size == 0 ? 1 : piece_size)
    , m_control(control)
    , m_thread([this] { work(); })
{ }

BulkWriter::~BulkWriter()
{
    {
        std::lock_guard const lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BulkWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_done < m_pass.size(); });
        if (m_stopping)
            return;
        std::size_t const offset = m_done;
        auto const piece = m_pass.subspan(offset, std::min(m_piece_size, m_pass.size() - offset));
        // The lock is released during the pause and the write, so the caller can still query
        // progress.
        lock.unlock();

        // Between pieces, as the reader does: a pause holds the writing, a cancel ends it.
        bool cancel = false;
        if (m_control) {
            while (m_control->paused.load() && !m_control->cancelled.load()) {
                {
                    // Without this check, destroying the writer during a pause would block in join
                    // until the pause ended.
                    std::lock_guard const check(m_mutex);
                    if (m_stopping)
                        return;
                }
                std::this_thread::sleep_for(pause_step);
            }
            cancel = m_control->cancelled.load();
        }
        auto const written = cancel ? Result<void> {} : write_whole(m_handle, piece);

        lock.lock();
        if (cancel || !written) {
            if (cancel)
                m_cancelled = true;
            else
                m_error = written.error();
            // An empty pass wakes every waiter, whatever offset it waits for.
            m_pass = {};
            m_done = 0;
        } else {
            // For a pass of 12,288 bytes with 10,000 counted and pieces of 8,192, the two entries
            // are 8,192 and 1,808.
            std::size_t const end = offset + piece.size();
            // The zero bytes after the file's end are written but not counted.
            m_written_untaken.push_back(std::min(end, m_counted) - std::min(offset, m_counted));
            m_done = end;
            if (m_done == m_pass.size()) {
                m_pass = {};
                m_done = 0;
            }
        }
        m_changed.notify_all();
    }
}

// A cancel ends the wait without an error, so callers must ask cancelled() as well.
Result<void> BulkWriter::wait_until(std::size_t end)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_error || m_cancelled || m_pass.empty() || m_done >= end; });
    if (m_error)
        return std::unexpected(*m_error);
    return {};
}

Result<void> BulkWriter::wait_released(std::size_t end) { return wait_until(end); }

// No pass reaches this offset, so only an empty pass, an error or a cancel ends the wait.
Result<void> BulkWriter::wait_idle() { return wait_until(SIZE_MAX); }

Result<bool> BulkWriter::wait_idle_for(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    bool const idle = m_changed.wait_for(lock, limit, [&] { return m_error || m_cancelled || m_pass.empty(); });
    if (m_error)
        return std::unexpected(*m_error);
    return idle;
}

Result<void> BulkWriter::write_pass(std::span<std::byte const> bytes, std::size_t counted)
{
    TRY(wait_idle());
    {
        std::lock_guard const lock(m_mutex);
        // After a cancel the pass is dropped and success returned.
        if (m_cancelled || bytes.empty())
            return {};
        m_pass = bytes;
        m_counted = counted;
        m_done = 0;
    }
    m_changed.notify_all();
    return {};
}

bool BulkWriter::busy()
{
    std::lock_guard const lock(m_mutex);
    return !m_pass.empty();
}

std::vector<std::uint64_t> BulkWriter::take_written()
{
    std::lock_guard const lock(m_mutex);
    return std::exchange(m_written_untaken, {});
}

bool BulkWriter::cancelled()
{
    std::lock_guard const lock(m_mutex);
    return m_cancelled;
}

} // namespace fenk::copy
