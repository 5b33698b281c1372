/*
 * Growing replaces the array, so a span taken from bytes() earlier is dead after a larger reserve.
 */
#include "copy/photo_buffer.h"

#include <algorithm>

namespace fenk::copy {

void PhotoBuffer::reserve(std::size_t size, std::size_t keep)
{
    if (size <= m_size)
        return;
    auto grown = std::make_unique_for_overwrite<std::byte[]>(size);
    std::copy_n(m_bytes.get(), std::min(keep, m_size), grown.get());
    m_bytes = std::move(grown);
    m_size = size;
}

} // namespace fenk::copy
