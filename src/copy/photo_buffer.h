#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace fenk::copy {

// The job's buffer for whole photos under Privacy Guard: it grows to the largest
// photo read so far and serves every later one. Its bytes are never zero-filled
// first: a photo only uses what it read into them.
class PhotoBuffer {
public:
    // Makes room for at least `size` bytes, keeping the first `keep` bytes.
    void reserve(std::size_t size, std::size_t keep);
    std::span<std::byte> bytes() { return { m_bytes.get(), m_size }; }

private:
    std::unique_ptr<std::byte[]> m_bytes;
    std::size_t m_size { 0 };
};

} // namespace fenk::copy
