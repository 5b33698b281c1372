#include "privacy/exif_gps.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <tuple>

namespace fenk::privacy {
namespace {

constexpr std::size_t tiff_start = 6;
constexpr std::uint32_t max_depth = 8;

constexpr std::uint16_t tag_exif_ifd = 0x8769;
constexpr std::uint16_t tag_interoperability_ifd = 0xA005;
constexpr std::uint16_t tag_gps_ifd = 0x8825;
constexpr std::uint16_t tag_thumbnail_offset = 0x0201;
constexpr std::uint16_t tag_thumbnail_length = 0x0202;

Error exif_error(char const* text) { return Error::custom(ErrorKind::InvalidData, text); }

// Bytes per value of the TIFF 6.0 field types and type 13 (IFD); 0 for unknown types.
std::uint64_t type_size(std::uint16_t type)
{
    static constexpr std::uint8_t sizes[] = { 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4 };
    return type < std::size(sizes) ? sizes[type] : 0;
}

// The TIFF data of a payload, read in its stated byte order. Callers check bounds.
class TiffData {
public:
    TiffData(std::string_view tiff, bool little_endian)
        : m_tiff(tiff)
        , m_little(little_endian)
    { }

    std::uint64_t size() const { return m_tiff.size(); }
    std::uint16_t u16(std::uint64_t at) const
    {
        auto const a = byte(at);
        auto const b = byte(at + 1);
        return static_cast<std::uint16_t>(m_little ? a | (b << 8) : (a << 8) | b);
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        std::uint32_t const a = byte(at);
        std::uint32_t const b = byte(at + 1);
        std::uint32_t const c = byte(at + 2);
        std::uint32_t const d = byte(at + 3);
        return m_little ? a | (b << 8) | (c << 16) | (d << 24) : (a << 24) | (b << 16) | (c << 8) | d;
    }
    bool little_endian() const { return m_little; }

private:
    std::uint32_t byte(std::uint64_t at) const { return static_cast<unsigned char>(m_tiff[at]); }

    std::string_view m_tiff;
    bool m_little;
};

// The state of one block's walk.
struct ExifWalk {
    TiffData const& tiff;
    std::vector<ExifRange> other_ranges;
    std::vector<ExifRange> gps_ranges;
    std::vector<GpsPointer> gps_pointers;
    // Directory offsets walked so far. Only offsets inside the TIFF data are ever
    // walked past the first check, so a bitmap of its length serves as the set.
    std::vector<bool> visited;

    void record(bool gps, ExifRange range) { (gps ? gps_ranges : other_ranges).push_back(range); }

    Result<std::uint32_t> read_exif_u32(std::uint64_t at) const
    {
        if (at + 4 > tiff.size())
            return std::unexpected(exif_error("EXIF data is truncated"));
        return tiff.u32(at);
    }

    // Walks the directory at `offset` and the subdirectories it points to; answers
    // the offset of the next directory in its chain.
    Result<std::uint32_t> walk_exif_ifd(std::uint64_t offset, bool gps, std::uint32_t depth)
    {
        if (depth > max_depth)
            return std::unexpected(exif_error("EXIF directories are nested too deeply"));
        if (offset < visited.size()) {
            if (visited[offset])
                return std::unexpected(exif_error("EXIF directories loop back on themselves"));
            visited[offset] = true;
        }
        std::uint64_t const t = tiff.size();
        if (offset + 2 > t)
            return std::unexpected(exif_error("EXIF data is truncated"));
        std::uint64_t const count = tiff.u16(offset);
        std::uint64_t const end = offset + 2 + 12 * count + 4;
        if (end > t)
            return std::unexpected(exif_error("an EXIF directory runs past its segment"));
        record(gps, { offset, end });

        std::optional<std::uint32_t> thumbnail_offset;
        std::optional<std::uint32_t> thumbnail_length;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t const entry = offset + 2 + 12 * i;
            std::uint16_t const tag = tiff.u16(entry);
            std::uint16_t const type = tiff.u16(entry + 2);
            std::uint32_t const value_count = tiff.u32(entry + 4);
            std::uint32_t const field = tiff.u32(entry + 8);
            std::uint64_t const unit = type_size(type);
            if (unit == 0)
                return std::unexpected(exif_error("an EXIF value has an unknown type or size"));
            std::uint64_t const size = unit * value_count;
            if (size > 4) {
                if (field + size > t)
                    return std::unexpected(exif_error("an EXIF value points outside its segment"));
                record(gps, { field, field + size });
            }
            if (gps)
                continue;
            if (tag == tag_gps_ifd)
                gps_pointers.push_back({ static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(i) });
            else if (tag == tag_thumbnail_offset)
                thumbnail_offset = field;
            else if (tag == tag_thumbnail_length)
                thumbnail_length = field;
        }

        if (thumbnail_offset && thumbnail_length) {
            std::uint64_t const thumbnail_end = std::uint64_t { *thumbnail_offset } + *thumbnail_length;
            if (thumbnail_end > t)
                return std::unexpected(exif_error("the EXIF thumbnail points outside its segment"));
            other_ranges.push_back({ *thumbnail_offset, thumbnail_end });
        }

        // Subdirectories are walked after the whole directory was checked, in the
        // order of their entries; reading the entries again needs no list of them.
        if (!gps) {
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint64_t const entry = offset + 2 + 12 * i;
                std::uint16_t const tag = tiff.u16(entry);
                if (tag != tag_exif_ifd && tag != tag_interoperability_ifd && tag != tag_gps_ifd)
                    continue;
                // The next-directory offsets of subdirectories are not followed.
                TRY(walk_exif_ifd(tiff.u32(entry + 8), tag == tag_gps_ifd, depth + 1));
            }
        }
        return tiff.u32(offset + 2 + 12 * count);
    }
};

// For ranges sorted by start: the furthest end among each range and those before it.
std::vector<std::uint64_t> furthest_ends(std::vector<ExifRange> const& sorted)
{
    std::vector<std::uint64_t> furthest_end(sorted.size());
    std::uint64_t furthest = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        furthest = std::max(furthest, sorted[i].end);
        furthest_end[i] = furthest;
    }
    return furthest_end;
}

// Whether any GPS range shares a byte with any other range. The other ranges are
// sorted by start once, so each GPS range costs a binary search instead of a scan.
bool gps_overlaps_other(std::vector<ExifRange>& other, std::vector<ExifRange> const& gps)
{
    std::sort(other.begin(), other.end(), [](ExifRange a, ExifRange b) { return a.begin < b.begin; });
    auto const furthest_end = furthest_ends(other);
    for (auto const range : gps) {
        // Ranges [gs, ge) and [os, oe) overlap when gs < oe and os < ge.
        auto const starting_before_end = static_cast<std::size_t>(
            std::partition_point(other.begin(), other.end(), [&](ExifRange o) { return o.begin < range.end; })
            - other.begin());
        if (starting_before_end > 0 && furthest_end[starting_before_end - 1] > range.begin)
            return true;
    }
    return false;
}

// Whether a directory that loses a GPS pointer shares a byte with any other range.
// Taking the pointer out moves the directory's later entries up and lowers its count,
// so those bytes may belong to nothing else: not the TIFF header, another directory
// or a value. Ranges that hold no byte (an empty thumbnail) cannot be harmed.
bool pointer_directory_overlaps_other(
    std::vector<ExifRange> const& other, std::vector<GpsPointer> const& pointers, TiffData const& tiff)
{
    auto const by_start = [](ExifRange a, ExifRange b) { return std::tie(a.begin, a.end) < std::tie(b.begin, b.end); };
    std::vector<ExifRange> holding;
    std::ranges::copy_if(other, std::back_inserter(holding), [](ExifRange r) { return r.end > r.begin; });
    std::ranges::sort(holding, by_start);
    auto const furthest_end = furthest_ends(holding);
    for (auto const pointer : pointers) {
        ExifRange const directory { pointer.directory,
            pointer.directory + 2 + 12 * std::uint64_t { tiff.u16(pointer.directory) } + 4 };
        // The walk recorded the directory itself among the other ranges, at `at`; any
        // range before it that reaches into it, or the next one when it starts inside
        // it, shares its bytes.
        auto const at
            = static_cast<std::size_t>(std::ranges::lower_bound(holding, directory, by_start) - holding.begin());
        if (at > 0 && furthest_end[at - 1] > directory.begin)
            return true;
        if (at + 1 < holding.size() && holding[at + 1].begin < directory.end)
            return true;
    }
    return false;
}

void write_u16(std::span<char> tiff, std::uint64_t at, std::uint16_t value, bool little)
{
    tiff[at] = static_cast<char>(little ? value & 0xFF : value >> 8);
    tiff[at + 1] = static_cast<char>(little ? value >> 8 : value & 0xFF);
}

} // namespace

Result<ExifGpsPlan> find_exif_gps(std::string_view payload)
{
    if (payload.size() < 10)
        return std::unexpected(exif_error("EXIF data has an invalid header"));
    auto const tiff_bytes = payload.substr(tiff_start);
    bool little = false;
    if (tiff_bytes.starts_with(std::string_view("II\x2A\x00", 4)))
        little = true;
    else if (!tiff_bytes.starts_with(std::string_view("MM\x00\x2A", 4)))
        return std::unexpected(exif_error("EXIF data has an invalid header"));

    TiffData const tiff(tiff_bytes, little);
    ExifWalk walk { .tiff = tiff, .other_ranges = { { 0, 8 } }, .visited = std::vector<bool>(tiff_bytes.size()) };
    walk.other_ranges.reserve(64);
    if (payload.size() < 14)
        return std::unexpected(exif_error("EXIF data is truncated"));

    std::uint32_t directory = TRY(walk.read_exif_u32(4));
    while (directory != 0)
        directory = TRY(walk.walk_exif_ifd(directory, false, 0));

    ExifGpsPlan plan;
    if (walk.gps_pointers.empty())
        return plan;
    if (gps_overlaps_other(walk.other_ranges, walk.gps_ranges)
        || pointer_directory_overlaps_other(walk.other_ranges, walk.gps_pointers, tiff))
        return std::unexpected(exif_error("GPS data shares bytes with other photo metadata"));

    std::sort(walk.gps_pointers.begin(), walk.gps_pointers.end(), [](GpsPointer a, GpsPointer b) {
        return a.directory != b.directory ? a.directory > b.directory : a.index > b.index;
    });
    plan.pointers = std::move(walk.gps_pointers);
    plan.gps_ranges = std::move(walk.gps_ranges);
    return plan;
}

void erase_exif_gps(std::span<char> payload, ExifGpsPlan const& plan)
{
    auto const tiff_bytes = payload.subspan(tiff_start);
    bool const little = tiff_bytes[0] == 'I';
    TiffData const tiff(std::string_view(tiff_bytes.data(), tiff_bytes.size()), little);
    for (auto const pointer : plan.pointers) {
        std::uint64_t const count = tiff.u16(pointer.directory);
        std::uint64_t const end = pointer.directory + 2 + 12 * count + 4;
        std::uint64_t const entry = pointer.directory + 2 + 12 * std::uint64_t { pointer.index };
        std::memmove(tiff_bytes.data() + entry, tiff_bytes.data() + entry + 12, end - entry - 12);
        std::memset(tiff_bytes.data() + end - 12, 0, 12);
        write_u16(tiff_bytes, pointer.directory, static_cast<std::uint16_t>(count - 1), little);
    }
    for (auto const range : plan.gps_ranges)
        std::memset(tiff_bytes.data() + range.begin, 0, range.end - range.begin);
}

Result<bool> remove_exif_gps(std::span<char> payload)
{
    auto const plan = TRY(find_exif_gps(std::string_view(payload.data(), payload.size())));
    if (plan.empty())
        return false;
    erase_exif_gps(payload, plan);
    return true;
}

} // namespace fenk::privacy
