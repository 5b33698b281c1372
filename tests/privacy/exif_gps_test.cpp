/*
 * Builds small EXIF payloads by hand, runs the GPS removal over them and compares the bytes before
 * and after. The passing cases expect the GPS pointer entry to be taken out of its directory and
 * the GPS data to be zeroed, with the payload's size unchanged. The failing cases expect an exact
 * error text and an untouched payload. Offsets count from the start of the TIFF data, six bytes
 * into the payload, and a directory takes 2 + 12 * entries + 4 bytes; most numbers in the tests
 * follow from that.
 */
#include <gtest/gtest.h>

#include "privacy/exif_gps.h"
#include "privacy/photo_bytes.h"

namespace fenk::privacy {
namespace {

using namespace testing;

// Keeps the bytes next to the result, so that a test can check the payload after a failure as well
// as after a success.
struct Outcome {
    std::string payload;
    Result<bool> removed;
};

// Takes the payload by value because the removal edits it in place; the caller's own string stays
// as the reference to compare with.
Outcome clean(std::string payload)
{
    // The span points into payload, so the removal has to finish before the string is moved into
    // the outcome.
    auto removed = remove_exif_gps(std::span<char>(payload.data(), payload.size()));
    return { std::move(payload), std::move(removed) };
}

// A success becomes the text "no error", so an unexpected success shows up as a readable mismatch
// instead of an access to a missing error.
std::string error_of(Result<bool> const& result) { return result ? std::string("no error") : result.error().message(); }

// The TIFF data of a cleaned payload (without the signature), for reading it back.
std::string_view tiff_of(std::string const& payload) { return std::string_view(payload).substr(6); }

// Runs each of its tests once per byte order. The parameter sets both how the block is built and
// how u16 reads it back.
class ExifGpsByteOrder : public ::testing::TestWithParam<ByteOrder> {
protected:
    std::uint16_t u16(std::string_view tiff, std::size_t at) const
    {
        // char may be signed, and a byte such as 0xFF would then widen to a negative number and
        // spoil the other half.
        auto const a = static_cast<unsigned char>(tiff[at]);
        auto const b = static_cast<unsigned char>(tiff[at + 1]);
        return static_cast<std::uint16_t>(GetParam() == ByteOrder::Little ? a | (b << 8) : (a << 8) | b);
    }
};

// IFD0 at 8 with six entries, the GPS Info pointer at index 3; the GPS directory at
// 200 with a RATIONAL value at 260 and an ASCII value at 290.
TEST_P(ExifGpsByteOrder, gps_pointer_is_deleted_and_gps_directory_zeroed_in_place)
{
    Tiff tiff(GetParam(), 400);
    // The returned end is 8 + 2 + 6 * 12 + 4 = 86, just past the next-directory offset.
    std::size_t const ifd0_end = tiff.directory(8,
        {
            { 0x010F, type_ascii, 4, 0x00616263 }, // Make, inline
            { 0x0110, type_ascii, 10, 100 }, // Model at 100
            { 0x0112, type_short, 1, 1 },
            { tag_gps_pointer, type_long, 1, 200 },
            { 0x0131, type_ascii, 8, 120 }, // Software at 120
            { 0x0132, type_ascii, 20, 140 },
        });
    tiff.put(100, "ModelName");
    tiff.put(120, "Fenk 1.");
    tiff.put(140, "2024:01:01 10:00:00");
    std::size_t const gps_end = tiff.directory(200,
        {
            { 0x0000, type_byte, 4, 0x00000202 },
            { 0x0002, type_rational, 3, 260 },
            { 0x001D, type_ascii, 11, 290 },
        });
    // Filled with a non-zero byte so that zeros found afterwards must come from the removal. Three
    // RATIONALs of 8 bytes make the 24.
    tiff.put(260, std::string(24, '\x07'));
    tiff.put(290, "2024:01:01");
    std::string const before = tiff.payload();

    auto const [after, removed] = clean(before);
    ASSERT_TRUE(removed.has_value()) << error_of(removed);
    // True means that something was removed; a block without GPS data succeeds with false.
    EXPECT_TRUE(*removed);
    ASSERT_EQ(after.size(), before.size());

    auto const old_tiff = tiff_of(before);
    auto const new_tiff = tiff_of(after);
    // Six entries less the pointer.
    EXPECT_EQ(u16(new_tiff, 8), 5);
    // 8 + 2 + 36 = 46, where the deleted entry began and where the one after it must now begin.
    std::size_t const entry3 = 8 + 2 + 12 * 3;
    // Former entries 4 and 5 and the next-directory offset moved up by 12 bytes.
    EXPECT_EQ(new_tiff.substr(entry3, 24 + 4), old_tiff.substr(entry3 + 12, 24 + 4));
    // The directory is now 12 bytes shorter, so bytes 74 to 85 are left over and must not keep a
    // second copy of the moved tail.
    EXPECT_EQ(new_tiff.substr(ifd0_end - 12, 12), std::string(12, '\0'));
    // The GPS directory and its out-of-line values are zero.
    EXPECT_EQ(new_tiff.substr(200, gps_end - 200), std::string(gps_end - 200, '\0'));
    // Zeroing the directory alone would leave the coordinates readable here, since an entry holds
    // just the offset of a value this large.
    EXPECT_EQ(new_tiff.substr(260, 24), std::string(24, '\0'));
    EXPECT_EQ(new_tiff.substr(290, 11), std::string(11, '\0'));
    // Every other byte is where it was.
    for (std::size_t i = 0; i < old_tiff.size(); ++i) {
        // IFD0 is left out because its entries move; the checks above and below cover it.
        bool const in_ifd0 = i >= 8 && i < ifd0_end;
        // Half-open ranges taken from the entries: 260 + 24 = 284 and 290 + 11 = 301.
        bool const in_gps = (i >= 200 && i < gps_end) || (i >= 260 && i < 284) || (i >= 290 && i < 301);
        if (!in_ifd0 && !in_gps) {
            ASSERT_EQ(new_tiff[i], old_tiff[i]) << "byte " << i;
        }
    }
    // Entries before the deleted one are unchanged.
    EXPECT_EQ(new_tiff.substr(10, 36), old_tiff.substr(10, 36));
}

TEST_P(ExifGpsByteOrder, gps_pointers_in_ifd0_ifd1_and_the_exif_directory_are_all_deleted)
{
    Tiff tiff(GetParam(), 400);
    // The last argument is the next-directory offset, which makes the directory at 100 IFD1. The
    // one at 60 is reached through the Exif pointer instead.
    tiff.directory(8, { { tag_exif_pointer, type_long, 1, 60 }, { tag_gps_pointer, type_long, 1, 200 } }, 100);
    tiff.directory(60, { { 0x9000, 7, 4, 0x30333230 }, { tag_gps_pointer, type_long, 1, 300 } });
    tiff.directory(100, { { tag_gps_pointer, type_long, 1, 250 } });
    tiff.directory(200, { { 0x0000, type_byte, 4, 0x00000202 } });
    tiff.directory(250, { { 0x0001, type_ascii, 2, 0x4E } });
    tiff.directory(300, { { 0x0003, type_ascii, 2, 0x45 } });

    auto const [after, removed] = clean(tiff.payload());
    ASSERT_TRUE(removed.has_value()) << error_of(removed);
    EXPECT_TRUE(*removed);
    auto const t = tiff_of(after);
    EXPECT_EQ(u16(t, 8), 1);
    EXPECT_EQ(u16(t, 10), tag_exif_pointer);
    EXPECT_EQ(u16(t, 60), 1);
    EXPECT_EQ(u16(t, 62), 0x9000);
    // IFD1 held nothing but its pointer, so its count drops to 0.
    EXPECT_EQ(u16(t, 100), 0);
    // A directory with one entry takes 2 + 12 + 4 = 18 bytes.
    for (std::size_t gps : { 200, 250, 300 })
        EXPECT_EQ(t.substr(gps, 18), std::string(18, '\0')) << "GPS directory at " << gps;
}

TEST_P(ExifGpsByteOrder, two_pointers_in_one_directory_are_both_deleted)
{
    Tiff tiff(GetParam(), 300);
    // The pointers stand at indexes 0 and 2, so the second deletion has to allow for the shift
    // made by the first. A stale index would take out the wrong entry.
    std::size_t const end = tiff.directory(8,
        {
            { tag_gps_pointer, type_long, 1, 200 },
            { 0x0112, type_short, 1, 1 },
            { tag_gps_pointer, type_long, 1, 250 },
            { 0x0131, type_ascii, 4, 0x00414141 },
        });
    tiff.directory(200, { { 0x0000, type_byte, 4, 0x00000202 } });
    tiff.directory(250, { { 0x0000, type_byte, 4, 0x00000202 } });

    auto const [after, removed] = clean(tiff.payload());
    ASSERT_TRUE(removed.has_value()) << error_of(removed);
    auto const t = tiff_of(after);
    EXPECT_EQ(u16(t, 8), 2);
    EXPECT_EQ(u16(t, 10), 0x0112);
    // The last entry moves up by two places, from 46 to 22.
    EXPECT_EQ(u16(t, 22), 0x0131);
    // Two deleted entries free 24 bytes: the directory now ends at 38 and not at 62.
    EXPECT_EQ(t.substr(end - 24, 24), std::string(24, '\0'));
}

// The returned text becomes part of the test name, where letters, digits and underscores are
// allowed.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifGpsByteOrder, ::testing::Values(ByteOrder::Little, ByteOrder::Big),
    [](auto const& order) { return order.param == ByteOrder::Little ? "little_endian" : "big_endian"; });

// Payloads that must fail, each with the exact text, and stay untouched.
struct FailingCase {
    char const* name;
    std::string payload;
    char const* error;
};

// The explicit length 14 is needed because the literal contains NUL bytes, which would otherwise
// end it early. The 64 zeros let a caller ask for any size up to 78.
std::string header_only(std::size_t size)
{
    return (std::string("Exif\0\0II\x2A\0\x08\0\0\0", 14) + std::string(64, '\0')).substr(0, size);
}

// Each block builds its own TIFF data, and payload() is called after the last change to it. A new
// case should keep to one fault, because the exact error text is compared.
std::vector<FailingCase> failing_cases()
{
    std::vector<FailingCase> cases;
    // Nine bytes stop inside the two-byte 42, so the header itself is wrong. From ten on, the
    // header is whole but the first-directory offset is cut short, which gives a different error.
    cases.push_back({ "nine_bytes", header_only(9), "EXIF data has an invalid header" });
    cases.push_back({ "ten_bytes", header_only(10), "EXIF data is truncated" });
    cases.push_back({ "thirteen_bytes", header_only(13), "EXIF data is truncated" });
    cases.push_back(
        { "unknown_byte_order", std::string("Exif\0\0XX\x2A\0\x08\0\0\0\0\0", 16), "EXIF data has an invalid header" });
    // Read in the declared little-endian order, these two bytes give 0x2A00 and not 42.
    cases.push_back({ "42_in_the_other_order", std::string("Exif\0\0II\0\x2A\x08\0\0\0\0\0", 16),
        "EXIF data has an invalid header" });
    {
        // Even an empty directory needs six bytes for its count and next offset, and 62 + 6 = 68
        // is past 64.
        Tiff tiff(ByteOrder::Little, 64, 62); // count at 62..63 but the directory cannot fit
        cases.push_back({ "directory_runs_past", tiff.payload(), "an EXIF directory runs past its segment" });
    }
    {
        // One byte is left for the two-byte count, so it cannot be read at all. That is reported
        // as truncation, not as a directory that is too long.
        Tiff tiff(ByteOrder::Little, 64, 63);
        cases.push_back({ "count_past_the_end", tiff.payload(), "EXIF data is truncated" });
    }
    {
        // There is no GPS pointer here, yet the case must fail: values are checked whether or not
        // there is something to remove.
        Tiff tiff(ByteOrder::Big, 100);
        tiff.directory(8, { { 0x0131, 0, 1, 0 } });
        cases.push_back({ "type_zero_without_gps", tiff.payload(), "an EXIF value has an unknown type or size" });
    }
    {
        Tiff tiff(ByteOrder::Big, 100);
        tiff.directory(8, { { 0x0131, 14, 1, 0 } });
        cases.push_back({ "type_fourteen", tiff.payload(), "an EXIF value has an unknown type or size" });
    }
    {
        Tiff tiff(ByteOrder::Little, 100);
        // 90 + 20 = 110, past the 100 bytes of the block.
        tiff.directory(8, { { 0x0131, type_ascii, 20, 90 } });
        cases.push_back({ "value_outside", tiff.payload(), "an EXIF value points outside its segment" });
    }
    {
        Tiff tiff(ByteOrder::Little, 100);
        // In 32 bits the product 0x20000000 * 8 would wrap to 0, and the value would look empty
        // and in range.
        tiff.directory(8, { { 0x0131, type_rational, 0x20000000, 40 } }); // 2^32 bytes: no overflow
        cases.push_back({ "huge_value_count", tiff.payload(), "an EXIF value points outside its segment" });
    }
    {
        Tiff tiff(ByteOrder::Little, 100);
        // 60 + 41 = 101, a single byte too far. The two tags make a range only together, so
        // neither entry is wrong by itself.
        tiff.directory(8, { { tag_thumbnail_offset, type_long, 1, 60 }, { tag_thumbnail_length, type_long, 1, 41 } });
        cases.push_back({ "thumbnail_outside", tiff.payload(), "the EXIF thumbnail points outside its segment" });
    }
    {
        Tiff tiff(ByteOrder::Little, 100);
        // IFD0 names 40 as the next directory and that one names 8 again, so a walk that kept no
        // record of where it had been would not end.
        tiff.directory(8, { { 0x0112, type_short, 1, 1 } }, 40);
        tiff.directory(40, { { 0x0112, type_short, 1, 1 } }, 8);
        cases.push_back({ "chain_loops_to_ifd0", tiff.payload(), "EXIF directories loop back on themselves" });
    }
    {
        Tiff tiff(ByteOrder::Little, 200);
        tiff.directory(8, { { tag_gps_pointer, type_long, 1, 8 } });
        cases.push_back({ "gps_pointer_to_ifd0", tiff.payload(), "EXIF directories loop back on themselves" });
    }
    {
        Tiff tiff(ByteOrder::Little, 200);
        // IFD0 and IFD1 both point to the directory at 100. A second visit counts as a loop even
        // though no cycle exists.
        tiff.directory(8, { { tag_gps_pointer, type_long, 1, 100 } }, 40);
        tiff.directory(40, { { tag_gps_pointer, type_long, 1, 100 } });
        tiff.directory(100, { { 0x0000, type_byte, 4, 0x00000202 } });
        cases.push_back(
            { "second_pointer_to_a_walked_gps_directory", tiff.payload(), "EXIF directories loop back on themselves" });
    }
    {
        Tiff tiff(ByteOrder::Little, 200);
        // The target lies past the end, so its count cannot be read and the error is the
        // truncation one.
        tiff.directory(8, { { tag_gps_pointer, type_long, 1, 5000 } });
        cases.push_back({ "gps_pointer_outside_the_block", tiff.payload(), "EXIF data is truncated" });
    }
    {
        Tiff tiff(ByteOrder::Little, 200);
        tiff.directory(8, { { tag_gps_pointer, type_long, 1, 190 } });
        // Just the count is written: three entries from 190 would end at 190 + 2 + 36 + 4 = 232,
        // past 200.
        tiff.u16(190, 3);
        cases.push_back({ "gps_directory_runs_past", tiff.payload(), "an EXIF directory runs past its segment" });
    }
    {
        Tiff tiff(ByteOrder::Big, 200);
        tiff.directory(8,
            { { tag_gps_pointer, type_long, 1, 100 }, { tag_thumbnail_offset, type_long, 1, 150 },
                { tag_thumbnail_length, type_long, 1, 20 } });
        tiff.directory(100, { { 0x0002, type_rational, 3, 140 } }); // 140..164 overlaps 150..170
        cases.push_back(
            { "gps_value_overlaps_thumbnail", tiff.payload(), "GPS data shares bytes with other photo metadata" });
    }
    {
        // At 6 the high half of the first-directory offset reads as an empty directory.
        Tiff tiff(ByteOrder::Little, 200);
        // An empty directory covers 6 to 11, so zeroing it would wipe part of the header and the
        // start of IFD0.
        tiff.directory(8, { { tag_gps_pointer, type_long, 1, 6 } });
        cases.push_back(
            { "gps_directory_inside_the_header", tiff.payload(), "GPS data shares bytes with other photo metadata" });
    }
    {
        Tiff tiff(ByteOrder::Little, 200);
        // The GPS directory covers 100 to 117, inside that value. Zeroing it would damage data
        // that belongs to another tag.
        tiff.directory(8, { { tag_gps_pointer, type_long, 1, 100 }, { 0x927C, 7, 60, 80 } }); // MakerNote 80..140
        tiff.directory(100, { { 0x0000, type_byte, 4, 0x00000202 } });
        cases.push_back(
            { "gps_directory_inside_a_maker_note", tiff.payload(), "GPS data shares bytes with other photo metadata" });
    }
    {
        // IFD0 at 4 holds the first-directory offset as its count (4) and the offset's
        // high half as its first tag: taking its GPS pointer out would rewrite the header.
        Tiff tiff(ByteOrder::Little, 200, 4);
        // Four entries with tag 0 first write the same bytes that the header already has at 4 to
        // 7, so the first-directory offset survives the building of this case.
        tiff.directory(4,
            { { 0x0000, type_byte, 1, 0 }, { tag_gps_pointer, type_long, 1, 100 }, { 0x0001, type_byte, 1, 0 },
                { 0x0002, type_byte, 1, 0 } });
        tiff.directory(100, { { 0x0000, type_byte, 4, 0x00000202 } });
        cases.push_back({ "gps_pointer_directory_inside_the_header", tiff.payload(),
            "GPS data shares bytes with other photo metadata" });
    }
    {
        // The Make string lies in IFD0's own entries, which taking the pointer out moves.
        Tiff tiff(ByteOrder::Big, 200);
        // 8 + 2 + 12 = 22 is where the pointer entry starts, so the eight bytes of the string are
        // that entry's own first bytes.
        tiff.directory(8, { { 0x010F, type_ascii, 8, 22 }, { tag_gps_pointer, type_long, 1, 100 } });
        tiff.directory(100, { { 0x0000, type_byte, 4, 0x00000202 } });
        cases.push_back({ "gps_pointer_directory_holds_a_value", tiff.payload(),
            "GPS data shares bytes with other photo metadata" });
    }
    {
        // Exif pointers nested nine deep below IFD0: the ninth directory is at depth 9.
        Tiff tiff(ByteOrder::Little, 400);
        // Each directory takes 18 bytes, so steps of 20 keep them apart. Level 0 is IFD0 at 8, and
        // level 9 lies at 188.
        for (std::size_t level = 0; level <= 9; ++level)
            tiff.directory(
                8 + 20 * level, { { tag_exif_pointer, type_long, 1, static_cast<std::uint32_t>(28 + 20 * level) } });
        cases.push_back({ "nested_nine_deep", tiff.payload(), "EXIF directories are nested too deeply" });
    }
    return cases;
}

TEST(ExifGps, structural_faults_fail_and_leave_the_payload_untouched)
{
    for (auto const& c : failing_cases()) {
        auto const [after, removed] = clean(c.payload);
        EXPECT_EQ(error_of(removed), c.error) << c.name;
        // An error that came after some bytes had been changed would show up here.
        EXPECT_EQ(after, c.payload) << c.name;
    }
}

// The counterpart of the nested_nine_deep case: together they fix the limit at depth 8, so moving
// it either way breaks one of them.
TEST(ExifGps, eight_nested_directories_pass)
{
    Tiff tiff(ByteOrder::Little, 400);
    for (std::size_t level = 0; level < 8; ++level)
        tiff.directory(
            8 + 20 * level, { { tag_exif_pointer, type_long, 1, static_cast<std::uint32_t>(28 + 20 * level) } });
    tiff.directory(8 + 20 * 8, { { 0x9000, 7, 4, 0 } }); // the deepest, at depth 8
    auto const [after, removed] = clean(tiff.payload());
    ASSERT_TRUE(removed.has_value()) << error_of(removed);
    EXPECT_FALSE(*removed);
}

// Blocks without reachable GPS data are left exactly as they were.
TEST(ExifGps, blocks_without_reachable_gps_stay_byte_identical)
{
    std::vector<std::pair<char const*, std::string>> cases;
    {
        // A first-directory offset of 0 means that the block has no directories, which is a
        // success and not an error.
        Tiff tiff(ByteOrder::Little, 64, 0);
        cases.emplace_back("no_directories", tiff.payload());
    }
    {
        Tiff tiff(ByteOrder::Big, 200);
        // The pointer below this tag is not reached, so the block is reported as holding nothing
        // to remove and its GPS data stays in place.
        tiff.directory(8, { { tag_sub_ifds, type_long, 1, 100 } });
        tiff.directory(100, { { tag_gps_pointer, type_long, 1, 150 } });
        tiff.directory(150, { { 0x0000, type_byte, 4, 0x00000202 } });
        cases.emplace_back("gps_only_below_sub_ifds", tiff.payload());
    }
    {
        Tiff tiff(ByteOrder::Little, 200);
        tiff.directory(8, { { tag_exif_pointer, type_long, 1, 60 }, { tag_interop_pointer, type_long, 1, 100 } });
        tiff.directory(60, { { 0x9003, type_ascii, 20, 140 } });
        tiff.directory(100, { { 0x0001, type_ascii, 4, 0x00383952 } });
        cases.emplace_back("exif_and_interoperability", tiff.payload());
    }
    for (auto const& [name, payload] : cases) {
        auto const [after, removed] = clean(payload);
        ASSERT_TRUE(removed.has_value()) << name << ": " << error_of(removed);
        // False is a success with nothing removed, which a caller must be able to tell from a
        // failure.
        EXPECT_FALSE(*removed) << name;
        EXPECT_EQ(after, payload) << name;
    }
}

TEST(ExifGps, four_byte_values_record_no_range_but_larger_ones_do)
{
    // A LONG of count 1 holds its value inline: the field (8, inside IFD0) is no
    // range, so it cannot overlap anything.
    Tiff inline_value(ByteOrder::Little, 200);
    inline_value.directory(8, { { tag_gps_pointer, type_long, 1, 100 } });
    // If the 8 were taken as an offset, the range would fall on IFD0 and the removal would be
    // refused.
    inline_value.directory(100, { { 0x0006, type_long, 1, 8 } });
    auto const inline_result = clean(inline_value.payload());
    ASSERT_TRUE(inline_result.removed.has_value()) << error_of(inline_result.removed);
    EXPECT_TRUE(*inline_result.removed);

    // A RATIONAL (8 bytes) at 8 does overlap IFD0.
    Tiff rational(ByteOrder::Little, 200);
    rational.directory(8, { { tag_gps_pointer, type_long, 1, 100 } });
    // The value covers 8 to 15, while IFD0 covers 8 to 25.
    rational.directory(100, { { 0x0006, type_rational, 1, 8 } });
    EXPECT_EQ(error_of(clean(rational.payload()).removed), "GPS data shares bytes with other photo metadata");
}

TEST(ExifGps, tags_inside_a_gps_directory_are_not_acted_on)
{
    // A GPS directory that itself holds an Exif pointer and thumbnail tags: none are
    // followed or checked as such, and the whole directory is zeroed.
    Tiff tiff(ByteOrder::Big, 200);
    tiff.directory(8, { { tag_gps_pointer, type_long, 1, 100 } });
    // Acted on, the first entry would loop back to IFD0 and the thumbnail would end at 190 + 500 =
    // 690, far past 200. Either would make the removal fail.
    tiff.directory(100,
        { { tag_exif_pointer, type_long, 1, 8 }, { tag_thumbnail_offset, type_long, 1, 190 },
            { tag_thumbnail_length, type_long, 1, 500 } });
    auto const [after, removed] = clean(tiff.payload());
    ASSERT_TRUE(removed.has_value()) << error_of(removed);
    EXPECT_TRUE(*removed);
    // Three entries: 2 + 36 + 4 = 42 bytes.
    EXPECT_EQ(tiff_of(after).substr(100, 42), std::string(42, '\0'));
}

} // namespace
} // namespace fenk::privacy
