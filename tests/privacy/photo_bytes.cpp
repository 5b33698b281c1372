/*
 * Writes the JPEG and TIFF structures that the privacy tests feed to the cleaner. segment frames a
 * payload, the two APP1 helpers put a signature in front of it, and photo_with wraps finished
 * segments between SOI and a fixed picture. Tiff fills a zeroed buffer at the offsets a test
 * chooses, in the byte order given to its constructor.
 */
#include "privacy/photo_bytes.h"

#include "privacy/xmp_names.h"

namespace fenk::privacy::testing {

std::string segment(int code, std::string_view payload)
{
    // The length counts its own two bytes but not the marker: a payload of 14 gives 00 10. It has
    // to fit in 16 bits, so a payload can be at most 65533 bytes.
    std::size_t const length = payload.size() + 2;
    return bytes({ 0xFF, code, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF) }) + std::string(payload);
}

std::string exif_segment(std::string_view tiff)
{
    return segment(0xE1, std::string(exif_signature) + std::string(tiff));
}

std::string xmp_segment(std::string_view packet)
{
    return segment(0xE1, std::string(xmp_signature) + std::string(packet));
}

std::string picture()
{
    std::string out;
    out += segment(0xDB, std::string(65, '\x01')); // DQT
    out += segment(0xC0, bytes({ 8, 0, 8, 0, 8, 1, 1, 0x11, 0 })); // SOF0, one 8x8 component
    out += segment(0xC4, bytes({ 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 })); // DHT
    out += segment(0xDA, bytes({ 1, 1, 0, 0, 63, 0 })); // SOS
    out += bytes({ 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56 }); // entropy-coded data
    out += bytes({ 0xFF, 0xD9 }); // EOI
    return out;
}

std::string photo_with(std::string_view metadata_segments)
{
    return bytes({ 0xFF, 0xD8 }) + std::string(metadata_segments) + picture();
}

Tiff::Tiff(ByteOrder order, std::size_t size, std::uint32_t first_directory)
    : m_order(order)
    , m_data(size, '\0')
{
    // The header takes bytes 0 to 7, so size must be at least 8.
    put(0, order == ByteOrder::Little ? "II" : "MM");
    u16(2, 42);
    u32(4, first_directory);
}

void Tiff::u16(std::size_t at, std::uint16_t value)
{
    bool const little = m_order == ByteOrder::Little;
    m_data[at] = static_cast<char>(little ? value & 0xFF : value >> 8);
    m_data[at + 1] = static_cast<char>(little ? value >> 8 : value & 0xFF);
}

void Tiff::u32(std::size_t at, std::uint32_t value)
{
    bool const little = m_order == ByteOrder::Little;
    for (std::size_t i = 0; i < 4; ++i) {
        // For the first byte the shift is 0 in little-endian order and 24 in big-endian order.
        std::size_t const shift = little ? 8 * i : 8 * (3 - i);
        m_data[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// The buffer keeps its size as long as the data ends inside it.
void Tiff::put(std::size_t at, std::string_view data) { m_data.replace(at, data.size(), data); }

std::size_t Tiff::directory(std::size_t at, std::vector<IfdEntry> const& entries, std::uint32_t next)
{
    u16(at, static_cast<std::uint16_t>(entries.size()));
    std::size_t entry = at + 2;
    for (auto const& e : entries) {
        // Each entry is 12 bytes: tag, type, count and the value or offset.
        u16(entry, e.tag);
        u16(entry + 2, e.type);
        u32(entry + 4, e.count);
        u32(entry + 8, e.field);
        entry += 12;
    }
    u32(entry, next);
    return entry + 4;
}

std::string Tiff::payload() const { return std::string(exif_signature) + m_data; }

} // namespace fenk::privacy::testing
