#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builders for hand-made photo structures: JPEG segments and EXIF (TIFF) blocks laid
// out byte by byte, so that a test shows exactly which structure it exercises.
namespace fenk::privacy::testing {

using namespace std::string_literals;

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int const value : values)
        out += static_cast<char>(value);
    return out;
}

// A marker segment: 0xFF, the code, the big-endian length (payload + 2), the payload.
std::string segment(int code, std::string_view payload);

// APP1 segments with their signatures.
std::string exif_segment(std::string_view tiff);
std::string xmp_segment(std::string_view packet);

// An XMP packet that holds a location: what Privacy Guard removes.
inline constexpr std::string_view gps_xmp_packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                                   "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                                   "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                                                   "<exif:GPSLatitude>48,51.4N</exif:GPSLatitude>"
                                                   "</rdf:Description></rdf:RDF></x:xmpmeta>";

// A small but complete baseline picture: DQT, SOF0, DHT, SOS, entropy-coded data
// that holds a stuffed 0xFF 0x00 and a restart marker, and EOI. No metadata.
std::string picture();
// The same picture with SOI in front and the given segments between SOI and DQT.
std::string photo_with(std::string_view metadata_segments);

enum class ByteOrder : std::uint8_t { Little, Big };

struct IfdEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t field;
};

// TIFF data of a fixed size, zero-filled, with its header. Directories and values
// are placed at explicit offsets.
class Tiff {
public:
    Tiff(ByteOrder order, std::size_t size, std::uint32_t first_directory = 8);

    void u16(std::size_t at, std::uint16_t value);
    void u32(std::size_t at, std::uint32_t value);
    void put(std::size_t at, std::string_view data);
    // A directory at `at`: count, entries, next-directory offset. Answers its end.
    std::size_t directory(std::size_t at, std::vector<IfdEntry> const& entries, std::uint32_t next = 0);

    std::string const& data() const { return m_data; }
    // The APP1 payload: "Exif\0\0" and the TIFF data.
    std::string payload() const;

private:
    ByteOrder m_order;
    std::string m_data;
};

// Common entries.
constexpr std::uint16_t type_byte = 1;
constexpr std::uint16_t type_ascii = 2;
constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_long = 4;
constexpr std::uint16_t type_rational = 5;

constexpr std::uint16_t tag_exif_pointer = 0x8769;
constexpr std::uint16_t tag_gps_pointer = 0x8825;
constexpr std::uint16_t tag_interop_pointer = 0xA005;
constexpr std::uint16_t tag_sub_ifds = 0x014A;
constexpr std::uint16_t tag_thumbnail_offset = 0x0201;
constexpr std::uint16_t tag_thumbnail_length = 0x0202;

} // namespace fenk::privacy::testing
