#pragma once

// The rungs by which a plain file's bytes move, fastest first: inside the kernel
// (copy_file_range: no copy through the process, and a clone where the file system
// shares blocks), else through the job's 8 MiB chunk buffer. A file steps down only
// before anything of it was written, and only when the system says the in-kernel copy
// does not work between these two files.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/output_files.h"
#include "support/result.h"

namespace fenk::copy {

enum class DataRung : std::uint8_t { InKernel, ChunkBuffer };

class DataLadder {
public:
    explicit DataLadder(std::uint64_t planned_size)
        : m_planned_size(planned_size)
    { }

    // One chunk: `in_kernel()` on the top rung, `buffered()` below it; both give the
    // bytes moved, 0 at the source's end.
    template <typename InKernel, typename Buffered>
    Result<std::size_t> copy_chunk(InKernel&& in_kernel, Buffered&& buffered)
    {
        if (m_rung == DataRung::InKernel) {
            auto moved = in_kernel();
            if (moved && (*moved > 0 || m_moved > 0 || m_planned_size == 0)) {
                m_moved += *moved;
                return moved;
            }
            if (!moved && (m_moved > 0 || !platform::in_kernel_copy_unsupported(moved.error())))
                return moved;
            // Refused here, or nothing at all for a file that has bytes (some file
            // systems answer so): the file goes through memory from its start.
            m_rung = DataRung::ChunkBuffer;
            if (!moved)
                m_step_down_reason = moved.error().message();
            else
                m_step_down_reason = "the system copied nothing";
        }
        auto moved = buffered();
        if (moved)
            m_moved += *moved;
        return moved;
    }

    DataRung rung() const { return m_rung; }
    // Why the file left the top rung, when it did.
    std::optional<std::string> const& step_down_reason() const { return m_step_down_reason; }

private:
    std::uint64_t m_planned_size { 0 };
    std::uint64_t m_moved { 0 };
    DataRung m_rung { DataRung::InKernel };
    std::optional<std::string> m_step_down_reason;
};

} // namespace fenk::copy
