#include "privacy/jpeg_gps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "privacy/exif_gps.h"
#include "privacy/refusal_reasons.h"
#include "privacy/xmp_gps.h"
#include "privacy/xmp_names.h"

namespace fenk::privacy {
namespace {

constexpr std::uint8_t code_tem = 0x01;
constexpr std::uint8_t code_soi = 0xD8;
constexpr std::uint8_t code_eoi = 0xD9;
constexpr std::uint8_t code_sos = 0xDA;
constexpr std::uint8_t code_app1 = 0xE1;

// The largest XMP packet an APP1 segment can carry: the 16-bit length less its own
// two bytes and the 29-byte signature.
constexpr std::size_t max_xmp_packet = 0xFFE0;

Error jpeg_error(char const* text) { return Error::custom(ErrorKind::InvalidData, text); }

bool is_standalone(std::uint8_t code) { return code == code_tem || (code >= 0xD0 && code <= 0xD7); }

bool is_app(std::uint8_t code) { return code >= 0xE0 && code <= 0xEF; }

// One walk over one photo. `m_read` is the first input byte not yet accounted for
// in the output. The output is a list of pieces: unchanged stretches of the input,
// however many segments they hold, are one piece that refers to the input, and only
// the bytes of changed segments are copied.
class JpegWalk {
public:
    explicit JpegWalk(std::string_view photo)
        : m_in(photo)
    { }

    Result<GpsRemovalPlan> run();

private:
    std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(m_in[at]); }

    Result<std::size_t> next_marker(std::size_t at) const;
    Result<std::size_t> read_segment_end(std::size_t marker) const;
    Result<std::size_t> walk_to_picture();
    Result<void> take_app1(std::size_t marker, std::size_t end);
    Result<void> take_exif(std::size_t marker, std::size_t end);
    Result<void> take_xmp(std::size_t marker, std::size_t end);
    Result<void> walk_picture(std::size_t sos);

    // Takes the input from the read position up to `upto` into the output.
    void copy_through(std::size_t upto);
    // Appends new bytes to the output; answers where they are, to edit them in place.
    std::span<char> append_new(std::string_view bytes);

    std::string_view m_in;
    CleanedPhoto m_out;
    std::size_t m_read { 0 };
    bool m_changed { false };
    ReasonSlot m_reasons;
};

Result<std::size_t> JpegWalk::next_marker(std::size_t at) const
{
    if (at >= m_in.size() || byte(at) != 0xFF)
        return std::unexpected(jpeg_error("invalid JPEG segment marker"));
    // Any further 0xFF bytes are fill before the marker's code.
    std::size_t code = at + 1;
    while (code < m_in.size() && byte(code) == 0xFF)
        ++code;
    if (code >= m_in.size())
        return std::unexpected(jpeg_error("image is truncated"));
    return code;
}

Result<std::size_t> JpegWalk::read_segment_end(std::size_t marker) const
{
    if (marker + 3 > m_in.size())
        return std::unexpected(jpeg_error("image is truncated inside a segment header"));
    std::size_t const length = (std::size_t { byte(marker + 1) } << 8) | byte(marker + 2);
    if (length < 2)
        return std::unexpected(jpeg_error("a segment length is too short"));
    std::size_t const end = marker + 1 + length;
    if (end > m_in.size())
        return std::unexpected(jpeg_error("a segment runs past the end of the file"));
    return end;
}

void JpegWalk::copy_through(std::size_t upto)
{
    if (upto > m_read) {
        auto& pieces = m_out.pieces;
        if (!pieces.empty() && !pieces.back().replaced && pieces.back().offset + pieces.back().length == m_read)
            pieces.back().length += upto - m_read;
        else
            pieces.push_back({ .replaced = false, .offset = m_read, .length = upto - m_read });
    }
    m_read = upto;
}

std::span<char> JpegWalk::append_new(std::string_view bytes)
{
    auto& pieces = m_out.pieces;
    std::size_t const offset = m_out.replacement.size();
    m_out.replacement.append(bytes);
    if (!pieces.empty() && pieces.back().replaced && pieces.back().offset + pieces.back().length == offset)
        pieces.back().length += bytes.size();
    else
        pieces.push_back({ .replaced = true, .offset = offset, .length = bytes.size() });
    return { m_out.replacement.data() + offset, bytes.size() };
}

Result<GpsRemovalPlan> JpegWalk::run()
{
    if (m_in.size() < 4 || byte(0) != 0xFF || byte(1) != code_soi)
        return std::unexpected(jpeg_error("not a JPEG image"));
    // The output, once built, starts with the input's own SOI.
    m_read = 0;
    std::size_t const sos = TRY(walk_to_picture());
    TRY(walk_picture(sos));

    if (auto const reason = m_reasons.reason())
        return Refused { .reason = std::string(*reason) };
    if (m_changed) {
        copy_through(m_in.size());
        return std::move(m_out);
    }
    return NothingToRemove {};
}

// Segments up to the first SOS: metadata lives here. Unchanged bytes are not copied
// one segment at a time; they stay behind the read position until a changed
// segment (or the end) needs them written. Answers where the SOS marker (its first
// 0xFF) begins.
Result<std::size_t> JpegWalk::walk_to_picture()
{
    std::size_t position = 2;
    while (true) {
        std::size_t const marker = TRY(next_marker(position));
        std::uint8_t const code = byte(marker);
        if (is_standalone(code)) {
            position = marker + 1;
            continue;
        }
        if (code == code_soi || code == code_eoi)
            return std::unexpected(jpeg_error("image ends before its picture data"));
        if (code == code_sos)
            return position;
        std::size_t const end = TRY(read_segment_end(marker));
        if (code == code_app1)
            TRY(take_app1(marker, end));
        position = end;
    }
}

Result<void> JpegWalk::take_app1(std::size_t marker, std::size_t end)
{
    auto const payload = m_in.substr(marker + 3, end - marker - 3);
    if (payload.starts_with(exif_signature))
        return take_exif(marker, end);
    if (payload.starts_with(xmp_signature))
        return take_xmp(marker, end);
    if (payload.starts_with(extended_xmp_signature))
        m_reasons.set(reason_extended_xmp);
    return {};
}

// The EXIF block keeps its length and place; only bytes inside it change. It is
// checked where it lies and copied only when it has GPS data, straight into the
// output's new bytes, where the cleaning then happens.
Result<void> JpegWalk::take_exif(std::size_t marker, std::size_t end)
{
    std::size_t const payload_start = marker + 3;
    auto const payload = m_in.substr(payload_start, end - payload_start);
    auto const plan = TRY(find_exif_gps(payload));
    if (plan.empty())
        return {};
    m_changed = true;
    copy_through(payload_start);
    erase_exif_gps(append_new(payload), plan);
    m_read = end;
    return {};
}

// The XMP segment is replaced by one that fits the cleaned packet.
Result<void> JpegWalk::take_xmp(std::size_t marker, std::size_t end)
{
    std::size_t const packet_start = marker + 3 + xmp_signature.size();
    auto const cleaned = TRY(rewrite_xmp_packet(m_in.substr(packet_start, end - packet_start), m_reasons));
    if (!cleaned)
        return {};
    m_changed = true;
    if (cleaned->size() > max_xmp_packet)
        return std::unexpected(jpeg_error("cleaned XMP does not fit its segment"));

    // The marker with its fill bytes stays; the length, signature and packet are new.
    copy_through(marker + 1);
    std::size_t const length = cleaned->size() + 2 + xmp_signature.size();
    std::array<char, 2> const length_bytes { static_cast<char>(length >> 8), static_cast<char>(length & 0xFF) };
    append_new(std::string_view(length_bytes.data(), length_bytes.size()));
    append_new(xmp_signature);
    append_new(*cleaned);
    m_read = end;
    return {};
}

// From the first SOS on nothing changes, but the walk goes on to find metadata
// between the scans and data after the end of the picture.
Result<void> JpegWalk::walk_picture(std::size_t sos)
{
    std::size_t position = sos;
    while (true) {
        std::size_t const marker = TRY(next_marker(position));
        std::uint8_t const code = byte(marker);
        position = marker + 1;
        if (is_standalone(code))
            continue;
        if (code == code_eoi) {
            auto const rest = m_in.substr(position);
            if (std::any_of(rest.begin(), rest.end(), [](char c) { return c != 0; }))
                m_reasons.set(reason_data_after_picture);
            return {};
        }
        if (is_app(code)) {
            m_reasons.set(reason_metadata_between_scans);
            return {};
        }
        std::size_t const end = TRY(read_segment_end(marker));
        if (code != code_sos) {
            position = end;
            continue;
        }

        // Entropy-coded data runs to the first 0xFF that is neither stuffing
        // (0xFF 0x00) nor a restart marker; memchr finds the candidates quickly.
        std::size_t candidate = end;
        while (true) {
            if (candidate + 1 >= m_in.size())
                return std::unexpected(jpeg_error("the picture data is truncated"));
            auto const* found
                = static_cast<char const*>(std::memchr(m_in.data() + candidate, 0xFF, m_in.size() - 1 - candidate));
            if (found == nullptr)
                return std::unexpected(jpeg_error("the picture data is truncated"));
            candidate = static_cast<std::size_t>(found - m_in.data());
            std::uint8_t const next = byte(candidate + 1);
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                break;
            candidate += 1;
        }
        position = candidate;
    }
}

} // namespace

bool is_jpeg_name(std::string_view name)
{
    if (name.size() < 4)
        return false;
    // Lower-casing only ASCII letters is exact for these endings: no other character
    // lower-cases to one of their letters (U+0130 gives "i" plus a combining dot, so
    // a name ending in it never ends in "if"), and a multi-byte character has no
    // ASCII bytes.
    auto const ends_with = [&](std::string_view ending) {
        if (name.size() < ending.size())
            return false;
        auto const tail = name.substr(name.size() - ending.size());
        return std::equal(tail.begin(), tail.end(), ending.begin(),
            [](char c, char e) { return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == e; });
    };
    return ends_with(".jpg") || ends_with(".jpeg") || ends_with(".jpe") || ends_with(".jfif");
}

Result<GpsRemovalPlan> plan_gps_removal(std::string_view photo) { return JpegWalk(photo).run(); }

Result<GpsRemoval> strip_gps_from_jpeg(std::string_view photo)
{
    auto plan = TRY(plan_gps_removal(photo));
    if (auto* refused = std::get_if<Refused>(&plan))
        return std::move(*refused);
    if (std::holds_alternative<NothingToRemove>(plan))
        return NoGpsFound { .bytes = std::string(photo) };
    auto const& cleaned = std::get<CleanedPhoto>(plan);
    std::size_t size = 0;
    for (auto const& piece : cleaned.pieces)
        size += piece.length;
    std::string bytes;
    bytes.reserve(size);
    for (auto const& piece : cleaned.pieces)
        bytes.append(cleaned.bytes_of(piece, photo));
    return Removed { .bytes = std::move(bytes) };
}

} // namespace fenk::privacy
