/*
 * Runs strip_gps_from_jpeg, plan_gps_removal and is_jpeg_name on small JPEG photos that are put
 * together byte by byte in memory. The builders from photo_bytes.h supply segments, TIFF blocks
 * and a complete picture, and describe turns the variant answer into one line, so a table can
 * compare errors, refusals and successes as text. The tests after that table look at the bytes
 * themselves: what must stay identical, what may shrink and which length field must follow.
 * gps_packet and clean_packet are a before and after pair, so an edit to one needs the matching
 * edit in the other.
 */
#include <gtest/gtest.h>

#include "privacy/jpeg_gps.h"
#include "privacy/photo_bytes.h"
#include "privacy/refusal_reasons.h"
#include "privacy/xmp_names.h"

namespace fenk::privacy {
namespace {

using namespace testing;

// What a call answered, in one comparable line.
std::string describe(Result<GpsRemoval> const& result)
{
    // The error case has to come first, because the variant can be looked at only when the result
    // holds a value.
    if (!result)
        return "error: " + result.error().message();
    if (std::holds_alternative<Removed>(*result))
        return "removed";
    if (std::holds_alternative<NoGpsFound>(*result))
        return "no gps";
    // With the two other answers ruled out, std::get throws if the variant holds anything but
    // Refused, which fails the test instead of giving a misleading line.
    auto const& reason = std::get<Refused>(*result).reason;
    // A refusal without a reason becomes "refused: (none)", which can't be mistaken for one of the
    // expected reasons.
    return "refused: " + reason.value_or("(none)");
}

// Builds the line describe gives for this reason, so the table can name the reason constants and
// not repeat their wording.
std::string refused(std::string_view reason) { return "refused: " + std::string(reason); }

// Needs a result that holds Removed, so tests that keep the reference first assert that describe
// answered "removed". The reference points into the result, which must outlive it.
std::string const& removed_bytes(Result<GpsRemoval> const& result) { return std::get<Removed>(*result).bytes; }

// EXIF with one GPS directory: IFD0 at 8 (Make inline, GPS pointer), GPS at 40.
std::string exif_with_gps(ByteOrder order)
{
    Tiff tiff(order, 80);
    // Two entries take 2 + 2 * 12 + 4 = 30 bytes, so this directory ends at 38, clear of the GPS
    // directory at 40. That one ends at 70, inside the 80 bytes.
    tiff.directory(8, { { 0x010F, type_ascii, 4, 0x00414141 }, { tag_gps_pointer, type_long, 1, 40 } });
    // Both values fit in the four-byte field of their entry, so the block needs no value data
    // outside its directories.
    tiff.directory(40, { { 0x0000, type_byte, 4, 0x00000202 }, { 0x0001, type_ascii, 2, 0x4E } });
    return tiff.data();
}

// The same Make entry without the GPS pointer. One entry at 8 ends at 8 + 2 + 12 + 4 = 26, inside
// the 40 bytes.
std::string exif_without_gps()
{
    Tiff tiff(ByteOrder::Little, 40);
    tiff.directory(8, { { 0x010F, type_ascii, 4, 0x00414141 } });
    return tiff.data();
}

// The line breaks and the space around the GPSLatitude element are deliberate: they show that
// cleaning takes out the element and leaves the white space next to it.
constexpr std::string_view gps_packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                        "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                                        "\n <exif:GPSLatitude>48,51.4N</exif:GPSLatitude>\n"
                                        "</rdf:Description></rdf:RDF></x:xmpmeta>";
// The exact bytes expected after cleaning gps_packet. The 45 bytes of the element are gone and "\n
// " and "\n" now meet as "\n \n"; the namespace declaration stays although nothing uses it any
// more.
constexpr std::string_view clean_packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                          "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                          "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                                          "\n \n"
                                          "</rdf:Description></rdf:RDF></x:xmpmeta>";

// The length 14 is passed explicitly because the payload holds NUL bytes, at which a plain C
// string would end. The whole segment is 2 + 2 + 14 = 18 bytes.
std::string app0() { return segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)); }

// One row of the table: a photo and the line describe must give for it.
struct WalkCase {
    // Printed when the row fails, since the photo bytes alone would not tell which row it was.
    char const* name;
    std::string photo;
    std::string expected;
};

TEST(JpegGps, answers_for_whole_photos)
{
    // The 40 filler bytes after the signature are not a real extended packet: the signature is
    // enough for the refusal.
    std::string const extended_xmp = segment(0xE1, std::string(extended_xmp_signature) + std::string(40, 'x'));
    // Only the first 34 bytes of the signature, which must not count as extended XMP.
    std::string const almost_extended = segment(0xE1, std::string(extended_xmp_signature.substr(0, 34)));
    // A further Huffman table, a scan header and scan data with a stuffed 0xFF 0x00, closed by its
    // own EOI. It can therefore follow a photo whose EOI was cut off and make a second scan with a
    // table segment before it.
    std::string const progressive_tail
        = segment(0xC4, bytes({ 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }))
        + segment(0xDA, bytes({ 1, 1, 0, 0, 63, 0 })) + bytes({ 0x77, 0xFF, 0x00, 0xFF, 0xD9 });
    std::string const baseline = photo_with(app0());
    // EOI is the last two bytes of the picture, so further segments can be joined directly to the
    // scan data.
    std::string const without_eoi = baseline.substr(0, baseline.size() - 2);

    // The rows also fix which answer wins. A damaged EXIF block gives an error even after a reason
    // to refuse was met (exif_fault_after_a_reason), a refusal beats a removal
    // (extended_xmp_and_gps), and of two reasons the one met first is reported
    // (two_reasons_first_wins). Zeros after EOI are accepted, but three zeros followed by "ftyp"
    // are not. In entropy_data_cut the four missing bytes are D3 56 FF D9, so the data ends on a
    // lone 0xFF. In exif_fault_without_gps the directory announces one entry of 12 bytes and only
    // four follow.
    std::vector<WalkCase> const cases = {
        { "empty", "", "error: not a JPEG image" },
        { "three_bytes", bytes({ 0xFF, 0xD8, 0xFF }), "error: not a JPEG image" },
        { "not_soi", bytes({ 0x89, 0x50, 0x4E, 0x47 }), "error: not a JPEG image" },
        { "zero_after_soi", bytes({ 0xFF, 0xD8, 0x00, 0x00 }), "error: invalid JPEG segment marker" },
        { "fill_to_the_end", bytes({ 0xFF, 0xD8, 0xFF, 0xFF }), "error: image is truncated" },
        { "eoi_first", bytes({ 0xFF, 0xD8, 0xFF, 0xD9 }), "error: image ends before its picture data" },
        { "second_soi", bytes({ 0xFF, 0xD8, 0xFF, 0xD8 }) + picture(), "error: image ends before its picture data" },
        { "header_cut", bytes({ 0xFF, 0xD8, 0xFF, 0xE0 }), "error: image is truncated inside a segment header" },
        { "length_one", bytes({ 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01 }) + picture(),
            "error: a segment length is too short" },
        { "segment_past_end", bytes({ 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1, 2 }),
            "error: a segment runs past the end of the file" },
        { "no_metadata", baseline, "no gps" },
        { "exif_without_gps", photo_with(exif_segment(exif_without_gps())), "no gps" },
        { "xmp_without_gps", photo_with(xmp_segment(clean_packet)), "no gps" },
        { "exif_gps", photo_with(exif_segment(exif_with_gps(ByteOrder::Big))), "removed" },
        { "xmp_gps", photo_with(xmp_segment(gps_packet)), "removed" },
        { "extended_xmp", photo_with(app0() + extended_xmp), refused(reason_extended_xmp) },
        { "almost_extended_xmp", photo_with(almost_extended), "no gps" },
        { "extended_xmp_and_gps", photo_with(exif_segment(exif_with_gps(ByteOrder::Little)) + extended_xmp),
            refused(reason_extended_xmp) },
        { "zeros_after_eoi", baseline + std::string(16, '\0'), "no gps" },
        { "data_after_eoi", baseline + std::string(3, '\0') + "ftyp", refused(reason_data_after_picture) },
        { "data_after_eoi_with_gps", photo_with(exif_segment(exif_with_gps(ByteOrder::Big))) + "x",
            refused(reason_data_after_picture) },
        { "app2_between_scans", without_eoi + segment(0xE2, "ICC_PROFILE") + progressive_tail,
            refused(reason_metadata_between_scans) },
        { "tables_between_scans", without_eoi + progressive_tail, "no gps" },
        { "two_reasons_first_wins", photo_with(extended_xmp) + "trailer", refused(reason_extended_xmp) },
        { "entropy_data_cut", baseline.substr(0, baseline.size() - 4), "error: the picture data is truncated" },
        { "sos_at_the_end", bytes({ 0xFF, 0xD8 }) + segment(0xDA, bytes({ 1, 1, 0, 0, 63, 0 })),
            "error: the picture data is truncated" },
        { "last_segment_without_eoi",
            without_eoi + segment(0xC4, bytes({ 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 })),
            "error: invalid JPEG segment marker" },
        { "exif_fault_without_gps",
            photo_with(exif_segment("MM\x00\x2A\x00\x00\x00\x08"s + bytes({ 0, 1, 1, 0x31, 0, 0 }))),
            "error: an EXIF directory runs past its segment" },
        { "xmp_malformed", photo_with(xmp_segment("<a></b>")),
            "error: XMP metadata is malformed: the end tag </b> does not match <a> at byte 3" },
        { "exif_fault_after_a_reason",
            photo_with(extended_xmp + exif_segment("II\x2A\x00\x08\x00\x00\x00"s + bytes({ 1, 0 }))),
            "error: an EXIF directory runs past its segment" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(describe(strip_gps_from_jpeg(c.photo)), c.expected) << c.name;
}

TEST(JpegGps, no_gps_answer_is_the_input_byte_for_byte)
{
    // Metadata of both kinds and five zeros after EOI, so that parts which are parsed or skipped
    // must come back unchanged too.
    std::string const photo
        = photo_with(app0() + exif_segment(exif_without_gps()) + xmp_segment(clean_packet)) + std::string(5, '\0');
    auto const result = strip_gps_from_jpeg(photo);
    ASSERT_TRUE(std::holds_alternative<NoGpsFound>(*result)) << describe(result);
    EXPECT_EQ(std::get<NoGpsFound>(*result).bytes, photo);
}

TEST(JpegGps, exif_cleaning_keeps_the_length_and_changes_only_the_exif_segment)
{
    std::string const exif = exif_segment(exif_with_gps(ByteOrder::Little));
    // SOI and APP0 take 2 + 18 = 20 bytes, so the EXIF segment of 4 + 6 + 80 = 90 bytes covers
    // offsets 20 to 109.
    std::string const head = bytes({ 0xFF, 0xD8 }) + app0();
    std::string const photo = head + exif + picture();
    auto const result = strip_gps_from_jpeg(photo);
    ASSERT_EQ(describe(result), "removed");
    auto const& out = removed_bytes(result);
    // Checked before the comparisons by offset below, which rely on both photos having the same
    // layout.
    ASSERT_EQ(out.size(), photo.size());
    // The 4 bytes of marker and length and the 6 of the Exif signature must survive; changes are
    // allowed from the TIFF header on.
    EXPECT_EQ(out.substr(0, head.size() + 4 + 6), photo.substr(0, head.size() + 4 + 6));
    EXPECT_EQ(out.substr(head.size() + exif.size()), photo.substr(head.size() + exif.size()));
    // Without this check an untouched copy of the photo would pass the comparisons above.
    EXPECT_NE(out, photo);
}

TEST(JpegGps, xmp_segment_is_rebuilt_at_its_new_length)
{
    std::string const head = bytes({ 0xFF, 0xD8 }) + app0();
    // An EXIF segment, the picture and some zeros follow the XMP segment, so the test shows that
    // everything behind it moves up unchanged.
    std::string const tail = exif_segment(exif_without_gps()) + picture() + std::string(3, '\0');
    std::string const photo = head + xmp_segment(gps_packet) + tail;
    auto const result = strip_gps_from_jpeg(photo);
    ASSERT_EQ(describe(result), "removed");
    EXPECT_EQ(removed_bytes(result), head + xmp_segment(clean_packet) + tail);
    // Skips the two marker bytes, 0xFF 0xE1, to reach the big-endian length.
    std::size_t const length_field = head.size() + 2;
    auto const& out = removed_bytes(result);
    std::size_t const length
        = (static_cast<unsigned char>(out[length_field]) << 8) | static_cast<unsigned char>(out[length_field + 1]);
    // The 31 bytes are the length field itself, 2, and the XMP signature, 29. The marker is not
    // counted.
    EXPECT_EQ(length, clean_packet.size() + 31);
}

TEST(JpegGps, fill_bytes_and_standalone_markers_are_kept_as_they_are)
{
    // A marker may be preceded by extra 0xFF bytes. substr(1) drops the 0xFF of the segment
    // because the last one written before it takes that place. 0xFF 0x01 and 0xFF 0xD3 stand
    // alone: reading a length after them would lose the walk's place.
    std::string const photo = bytes({ 0xFF, 0xD8, 0xFF, 0xFF, 0xFF }) + app0().substr(1)
        + bytes({ 0xFF, 0x01, 0xFF, 0xD3 }) + bytes({ 0xFF, 0xFF }) + xmp_segment(gps_packet).substr(1) + picture();
    auto const result = strip_gps_from_jpeg(photo);
    ASSERT_EQ(describe(result), "removed");
    std::string const expected = bytes({ 0xFF, 0xD8, 0xFF, 0xFF, 0xFF }) + app0().substr(1)
        + bytes({ 0xFF, 0x01, 0xFF, 0xD3 }) + bytes({ 0xFF, 0xFF }) + xmp_segment(clean_packet).substr(1) + picture();
    EXPECT_EQ(removed_bytes(result), expected);
}

TEST(JpegGps, exif_and_xmp_gps_are_both_removed)
{
    std::string const photo = photo_with(exif_segment(exif_with_gps(ByteOrder::Big)) + xmp_segment(gps_packet));
    auto const result = strip_gps_from_jpeg(photo);
    ASSERT_EQ(describe(result), "removed");
    auto const& out = removed_bytes(result);
    EXPECT_EQ(out.find("GPSLatitude"), std::string::npos);
    // Only the XMP segment shrinks, by the 45 bytes of its element; the EXIF segment keeps its
    // size.
    EXPECT_EQ(out.size(), photo.size() - (gps_packet.size() - clean_packet.size()));
}

// A cleaned photo as pieces: only the changed segments are new bytes, and the picture
// comes straight from the photo that was read.
TEST(JpegGps, cleaned_pieces_copy_only_the_changed_segments)
{
    std::string const exif = exif_segment(exif_with_gps(ByteOrder::Big));
    std::string const head = bytes({ 0xFF, 0xD8 }) + app0();
    std::string const photo = head + exif + segment(0xFE, "a comment") + xmp_segment(gps_packet) + picture();
    auto const plan = plan_gps_removal(photo);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    ASSERT_TRUE(std::holds_alternative<CleanedPhoto>(*plan));
    auto const& cleaned = std::get<CleanedPhoto>(*plan);

    // The pieces are given as offsets and lengths, so bytes_of needs the same photo that was
    // planned. Joined in order they must equal the output of strip_gps_from_jpeg.
    std::string joined;
    for (auto const& piece : cleaned.pieces)
        joined += cleaned.bytes_of(piece, photo);
    EXPECT_EQ(joined, removed_bytes(strip_gps_from_jpeg(photo)));
    // The EXIF payload, and the XMP segment after its marker: nothing else is copied.
    EXPECT_EQ(cleaned.replacement.size(), (exif.size() - 4) + (xmp_segment(clean_packet).size() - 2));
    ASSERT_FALSE(cleaned.pieces.empty());
    auto const& last = cleaned.pieces.back();
    // The last piece is read from the photo, runs to its end and is at least as long as the
    // picture, so no picture data was copied.
    EXPECT_FALSE(last.replaced);
    EXPECT_EQ(last.offset + last.length, photo.size());
    EXPECT_GE(last.length, picture().size());

    EXPECT_TRUE(std::holds_alternative<NothingToRemove>(*plan_gps_removal(photo_with(app0()))));
}

TEST(JpegGps, input_is_never_changed)
{
    std::string const photo = photo_with(exif_segment(exif_with_gps(ByteOrder::Little)) + xmp_segment(gps_packet));
    // A copy with its own storage, so a write through to the photo's buffer would show up in the
    // comparison.
    std::string const copy = photo;
    auto const result = strip_gps_from_jpeg(photo);
    ASSERT_EQ(describe(result), "removed");
    EXPECT_EQ(photo, copy);
}

TEST(JpegGps, jpeg_names)
{
    struct NameCase {
        std::string_view name;
        bool jpeg;
    };
    // The extension is compared without regard to ASCII case and needs its dot, so "jpg" alone is
    // no match while ".jpe" is. The literal with U+0130 is split in two because a hex escape takes
    // in every hex digit that follows, and the "f" would become part of it.
    NameCase const cases[] = {
        { "IMG_0001.JPG", true },
        { "holiday.Jpeg", true },
        { "scan.jpe", true },
        { "photos/2024/beach.JFIF", true },
        { ".jpe", true },
        { "jpg", false },
        { "a.jpgx", false },
        { "a.png", false },
        { "a.jp", false },
        { "caf\xC3\xA9.jpg", true },
        { "a.jf\xC4\xB0"
          "f",
            false }, // U+0130 lower-cases to "i" and a combining dot
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_jpeg_name(c.name), c.jpeg) << c.name;
}

} // namespace
} // namespace fenk::privacy
