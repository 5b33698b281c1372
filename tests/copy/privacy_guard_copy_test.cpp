// A copy with Privacy Guard on: JPEG photos are written without their location,
// photos that cannot be checked are refused, every other file is copied as it is, and
// each file's outcome says which happened.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "privacy/jpeg_gps.h"
#include "privacy/photo_bytes.h"
#include "privacy/refusal_reasons.h"
#include "privacy/xmp_names.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using namespace privacy::testing;
using test::EngineHarness;
using testkit::read_file;
using testkit::write_file;

TEST(PrivacyGuardCopy, photos_lose_their_location_and_every_file_reports_its_gps_outcome)
{
    testkit::TempDir dir;
    std::string const located = photo_with(xmp_segment(gps_xmp_packet));
    std::string const clean = photo_with("");
    write_file(dir / "src/located.JPG", located);
    write_file(dir / "src/clean.jpeg", clean);
    write_file(dir / "src/notes.png", "not a photo at all");

    EngineHarness harness;
    auto inputs
        = harness.inputs({ dir / "src/located.JPG", dir / "src/clean.jpeg", dir / "src/notes.png" }, dir / "dst");
    inputs.privacy_guard = true;
    auto const result = harness.run(inputs);
    ASSERT_TRUE(result) << result.error();

    auto const written = read_file(dir / "dst/located.JPG");
    EXPECT_NE(written, located);
    auto const again = privacy::strip_gps_from_jpeg(written);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::holds_alternative<privacy::NoGpsFound>(*again));
    EXPECT_EQ(read_file(dir / "dst/clean.jpeg"), clean);
    EXPECT_EQ(read_file(dir / "dst/notes.png"), "not a photo at all");

    auto const outcomes = harness.outcomes();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].at("gpsOutcome"), "removed");
    EXPECT_EQ(outcomes[1].at("gpsOutcome"), "no_gps_found");
    EXPECT_EQ(outcomes[2].at("gpsOutcome"), "unsupported");
    EXPECT_EQ(outcomes[0].at("write"), "flushed"); // photos go through a stage
    EXPECT_EQ(outcomes[1].at("write"), "flushed");
    EXPECT_EQ(outcomes[2].at("write"), "cached"); // any other small file is plain
    // Each file counts its planned size toward the total, whatever length was written.
    auto const total = located.size() + clean.size() + 18;
    EXPECT_EQ(harness.payloads("transfer-progress").back().at("bytesAccounted"), total);
    EXPECT_EQ(harness.payloads("transfer-progress").back().at("percent"), 100.0);
}

// Photos larger than one write step, with the changed segment past the first step,
// and smaller photos after them: each copy is exactly the cleaned photo.
TEST(PrivacyGuardCopy, each_photo_is_written_exactly_as_cleaned_whatever_its_size)
{
    std::string comments;
    for (int i = 0; i < 5; ++i)
        comments += segment(0xFE, std::string(60'000, static_cast<char>('a' + i)));
    struct Row {
        char const* name;
        std::string photo;
    };
    Row const rows[] = {
        { "1-large-located.jpg", photo_with(comments + xmp_segment(gps_xmp_packet) + comments) },
        { "2-small-located.jpg", photo_with(xmp_segment(gps_xmp_packet)) },
        { "3-large-clean.jpg", photo_with(comments + comments) },
        { "4-small-clean.jpg", photo_with("") },
    };
    testkit::TempDir dir;
    std::vector<fs::path> sources;
    for (auto const& row : rows) {
        write_file(dir / "src" / row.name, row.photo);
        sources.push_back(dir / "src" / row.name);
    }
    EngineHarness harness;
    auto inputs = harness.inputs(sources, dir / "dst");
    inputs.privacy_guard = true;
    auto const result = harness.run(inputs);
    ASSERT_TRUE(result) << result.error();

    for (auto const& row : rows) {
        auto const cleaned = privacy::strip_gps_from_jpeg(row.photo);
        ASSERT_TRUE(cleaned) << row.name;
        auto const* removed = std::get_if<privacy::Removed>(&*cleaned);
        EXPECT_EQ(read_file(dir / "dst" / row.name), removed ? removed->bytes : row.photo) << row.name;
    }
}

TEST(PrivacyGuardCopy, a_photo_that_cannot_be_cleaned_is_refused_with_the_reason)
{
    struct Row {
        char const* name;
        std::string photo;
        std::string reason;
    };
    Row const rows[] = {
        { "refused", photo_with("") + std::string(3, '\0') + "ftyp", std::string(privacy::reason_data_after_picture) },
        { "not_a_jpeg", "plain text named like a photo", "not a JPEG image" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "src/first.txt", "kept");
        write_file(dir / "src/photo.jpg", row.photo);
        EngineHarness harness;
        auto inputs = harness.inputs({ dir / "src/first.txt", dir / "src/photo.jpg" }, dir / "dst");
        inputs.privacy_guard = true;
        auto const result = harness.run(inputs);
        ASSERT_FALSE(result);
        auto const message = "GPS could not be removed from this photo (" + row.reason
            + "), so it was not copied. Turn off GPS removal to copy it unchanged.";
        EXPECT_EQ(result.error(), "photo.jpg: " + message);
        auto const error = harness.payloads("transfer-error").at(0);
        EXPECT_EQ(error.at("error"), message);
        EXPECT_EQ(error.at("kind"), "gps");
        EXPECT_EQ(testkit::names_in(dir / "dst"), (std::vector<std::string> { "first.txt" }));
    }
}

TEST(PrivacyGuardCopy, a_photo_over_256_mib_is_refused_before_it_is_read)
{
    testkit::TempDir dir;
    write_file(dir / "src/huge.jpg", "");
    fs::resize_file(dir / "src/huge.jpg", 268'435'457); // sparse: nothing to read
    EngineHarness harness;
    auto inputs = harness.inputs({ dir / "src/huge.jpg" }, dir / "dst");
    inputs.privacy_guard = true;
    auto const result = harness.run(inputs);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
        "huge.jpg: GPS could not be removed from this photo (it is larger than 256 MB), so it was not copied. Turn off "
        "GPS removal to copy it unchanged.");
    EXPECT_TRUE(testkit::names_in(dir / "dst").empty());
}

// The 256 MB cap at its edge: a photo of exactly that size is read and walked whole,
// and one that grows past it between planning and reading is refused for that. The
// photo's picture data runs on in zeros (sparse) up to its end marker in its last two
// bytes; it is refused for its Extended XMP, an answer it gets only when the walk
// reaches that marker (a photo read in part fails as truncated).
TEST(PrivacyGuardCopy, the_256_mib_cap_holds_at_its_edge_and_while_a_photo_is_read)
{
    constexpr std::uint64_t limit = 268'435'456;
    std::string const extended_xmp = segment(0xE1, std::string(privacy::extended_xmp_signature) + "x");
    std::string const without_end = photo_with(extended_xmp).substr(0, photo_with(extended_xmp).size() - 2);
    struct Row {
        char const* name;
        std::uint64_t planned; // the size the copy plans with
        std::uint64_t read; // the size once the copy has started
        std::string reason;
    };
    Row const rows[] = {
        { "exactly_the_cap", limit, limit, std::string(privacy::reason_extended_xmp) },
        { "grows_past_the_cap", 4096, limit + 1, "it grew past 256 MB while being read" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        fs::path const source = dir / "src/photo.jpg";
        auto const lay_out = [&](std::uint64_t size) {
            write_file(source, without_end);
            fs::resize_file(source, size - 2);
            std::ofstream(source, std::ios::binary | std::ios::app) << "\xFF\xD9";
        };
        lay_out(row.planned);
        EngineHarness harness;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-started" && row.read != row.planned)
                lay_out(row.read);
        };
        auto inputs = harness.inputs({ source }, dir / "dst");
        inputs.privacy_guard = true;
        auto const result = harness.run(inputs);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
            "photo.jpg: GPS could not be removed from this photo (" + row.reason
                + "), so it was not copied. Turn off GPS removal to copy it unchanged.");
        EXPECT_EQ(harness.payloads("transfer-error").at(0).at("kind"), "gps");
        EXPECT_TRUE(testkit::names_in(dir / "dst").empty());
    }
}

} // namespace
} // namespace fenk::copy
