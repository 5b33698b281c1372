#include "copy/hole_walk.h"

#include <algorithm>

#include "platform/file_identity.h"

namespace fenk::copy {

Result<HoleWalk> HoleWalk::start(platform::FileHandle const& source, std::uint64_t size)
{
    HoleWalk walk;
    walk.m_size = size;
    if (size == 0)
        return walk;
    auto const first = TRY(platform::next_data(source, 0, size));
    TRY(platform::seek_to(source, 0));
    walk.m_sparse = !first || first->begin > 0 || first->end < size;
    walk.m_stretch = first;
    return walk;
}

Result<HoleWalk> HoleWalk::start(
    platform::FileHandle const& source, std::uint64_t size, platform::FileFacts const& facts)
{
    if (facts.allocated < size)
        return start(source, size);
    HoleWalk walk;
    walk.m_size = size;
    return walk;
}

Result<std::uint64_t> HoleWalk::skip_hole(
    platform::FileHandle const& source, platform::FileHandle const& output, std::uint64_t position)
{
    if (!m_sparse || position >= m_size)
        return 0;
    if (!m_stretch || position >= m_stretch->end) {
        m_stretch = TRY(platform::next_data(source, position, m_size));
        // The search moved the source: it goes back to where the copy is.
        TRY(platform::seek_to(source, position));
    }
    std::uint64_t data = m_stretch ? std::max(m_stretch->begin, position) : m_size;
    if (data == position)
        return 0;
    // A hole reaches at most the source's end as it is now: a source that shrank has no
    // hole where its bytes went, and the read finds its end there.
    auto const now = TRY(platform::facts_of(source));
    data = std::min(data, std::max(now.size, position));
    if (data == position)
        return 0;
    TRY(platform::seek_to(source, data));
    TRY(platform::seek_to(output, data));
    return data - position;
}

std::uint64_t HoleWalk::room(std::uint64_t position, std::uint64_t chunk) const
{
    if (!m_sparse || !m_stretch || position >= m_stretch->end)
        return chunk;
    return std::min(chunk, m_stretch->end - position);
}

Result<void> HoleWalk::finish(platform::FileHandle const& output, std::uint64_t position) const
{
    if (!m_sparse)
        return {};
    return platform::set_length(output, position);
}

} // namespace fenk::copy
