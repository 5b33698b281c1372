#pragma once

// A block of memory aligned on a power of two, freed by its owner. Portable
// C++ (aligned operator new), where std::aligned_alloc is not everywhere.

#include <cstddef>
#include <memory>

namespace fenk {

struct AlignedFree {
    std::size_t alignment { alignof(std::max_align_t) };
    void operator()(std::byte* bytes) const;
};

using AlignedBytes = std::unique_ptr<std::byte, AlignedFree>;

// `size` bytes aligned on `alignment` (a power of two), or null when the memory is
// not there.
AlignedBytes allocate_aligned(std::size_t size, std::size_t alignment);

} // namespace fenk
