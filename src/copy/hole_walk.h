#pragma once

// Holes in a source stay holes in its copy, as cp leaves them: the copy moves only the
// stretches that hold data, steps both files past each hole, and gives the output its
// full length at the end. A reader sees the same bytes, and a hole's bytes count as
// copied, so the progress figures are those of a full copy.

#include <cstdint>
#include <optional>

#include "platform/handles.h"
#include "platform/output_files.h"
#include "support/result.h"

namespace fenk::copy {

class HoleWalk {
public:
    // Asks the source once where its data lies; a source without holes is not asked
    // again. Leaves the source's position at its start.
    static Result<HoleWalk> start(platform::FileHandle const& source, std::uint64_t size);
    // The same, not asking a source that holds storage for all its bytes: it has no
    // hole (a file with storage kept past its end may have one and is then copied
    // whole, its holes written as zeros, the bytes a reader sees unchanged).
    static Result<HoleWalk> start(
        platform::FileHandle const& source, std::uint64_t size, platform::FileFacts const& facts);

    bool sparse() const { return m_sparse; }
    // Before a chunk at `position`: when a hole begins there, moves both files past it
    // and gives its length (the rest of the file when only a hole is left), else 0.
    Result<std::uint64_t> skip_hole(
        platform::FileHandle const& source, platform::FileHandle const& output, std::uint64_t position);
    // How many bytes from `position` may move before the next hole.
    std::uint64_t room(std::uint64_t position, std::uint64_t chunk) const;
    // After the last chunk: an output that ends in a hole gets its length.
    Result<void> finish(platform::FileHandle const& output, std::uint64_t position) const;

private:
    std::uint64_t m_size { 0 };
    bool m_sparse { false };
    // The data stretch being copied: none yet, or none left.
    std::optional<platform::DataStretch> m_stretch;
};

} // namespace fenk::copy
