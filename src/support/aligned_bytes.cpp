/*
 * Pairs aligned operator new with its delete; the deleter carries the alignment because both calls
 * must be given the same one.
 */
#include "support/aligned_bytes.h"

#include <new>

namespace fenk {

void AlignedFree::operator()(std::byte* bytes) const { ::operator delete (bytes, std::align_val_t { alignment }); }

AlignedBytes allocate_aligned(std::size_t size, std::size_t alignment)
{
    auto* bytes = static_cast<std::byte*>(::operator new (size, std::align_val_t { alignment }, std::nothrow));
    return AlignedBytes(bytes, AlignedFree { alignment });
}

} // namespace fenk
