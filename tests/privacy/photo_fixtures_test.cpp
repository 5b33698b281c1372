// Real photos, written by exiftool, cleaned by Privacy Guard and judged by exiftool
// and djpeg: no location left, every other tag equal, the picture identical.

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "privacy/expat_oracle.h"
#include "privacy/jpeg_gps.h"
#include "privacy/refusal_reasons.h"
#include "privacy/xmp_names.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::privacy {
namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell takes every character literally except the quote itself, so a
// quote closes the string, adds an escaped one and opens it again: a'b becomes 'a'\''b'.
std::string shell_quote(std::string_view text)
{
    std::string quoted = "'";
    for (char const c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

struct CommandOutput {
    // The wait status from pclose, not a bare exit code: 0 means the command ended normally with
    // success, and -1 is also used when popen fails.
    int status;
    std::string out;
};

// Runs a shell command and captures its standard output; its standard error goes to
// the test's own, where ctest shows it on failure.
CommandOutput run(std::string const& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return { -1, "popen failed" };
    std::string out;
    std::array<char, 65536> buffer {};
    std::size_t got = 0;
    // Reads until fread returns 0. Appending by count keeps NUL bytes, which the binary output of
    // djpeg can contain.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), got);
    // pclose waits for the command to end, so it comes after its output has been read completely.
    return { ::pclose(pipe), std::move(out) };
}

// A marker segment as found in a photo. The payload is a view into that photo, which must outlive
// it.
struct Segment {
    std::size_t marker; // the first 0xFF
    unsigned char code;
    std::string_view payload;
};

// The segments of a well-formed photo up to its first scan (included).
std::vector<Segment> segments_of(std::string_view photo)
{
    std::vector<Segment> segments;
    // Starts behind the two bytes of SOI.
    std::size_t p = 2;
    while (p + 3 < photo.size()) {
        // Extra 0xFF bytes may precede the code, so the first byte that is not 0xFF is the code,
        // while p stays on the first 0xFF.
        std::size_t code = p + 1;
        while (code < photo.size() && static_cast<unsigned char>(photo[code]) == 0xFF)
            ++code;
        auto const c = static_cast<unsigned char>(photo[code]);
        // The length includes its own two bytes. With p = 2, the code at 3 and a length of 16, the
        // payload is the 14 bytes from 6 and the next marker is at 3 + 1 + 16 = 20. This relies on
        // every marker before the scan having a length field.
        std::size_t const length
            = (static_cast<unsigned char>(photo[code + 1]) << 8) | static_cast<unsigned char>(photo[code + 2]);
        segments.push_back({ p, c, photo.substr(code + 3, length - 2) });
        // Scan data follows this segment without a length, so the walk can't go on from here.
        if (c == 0xDA)
            break;
        p = code + 1 + length;
    }
    return segments;
}

// Where the first scan of the picture begins (its marker's 0xFF).
std::size_t first_scan(std::string_view photo)
{
    auto const segments = segments_of(photo);
    // The walk can also end because the bytes run out; then the last segment is no scan header and
    // there is no position to give.
    if (segments.empty() || segments.back().code != 0xDA)
        return std::string_view::npos;
    return segments.back().marker;
}

// Looks at the whole "Group:Tag" key, so a match in the group or in the tag name counts, in upper
// or lower case.
bool mentions_gps(std::string_view key)
{
    std::string lower(key);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("gps") != std::string::npos;
}

// exiftool's view of a photo: "Group:Tag" to value, without the file system's tags
// and exiftool's own version.
using TagMap = std::map<std::string, std::string>;

// Gives each test a directory of its own with freshly made photos, and the tools to judge them:
// exiftool for the tags and djpeg for the pixels.
class PhotoFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path const script = fs::path(FENK_SOURCE_DIR) / "tests/privacy/fixtures/make-photos";
        // Standard error is folded into the captured output, so a failing script explains itself
        // in the assertion message.
        auto const made = run(shell_quote(script.string()) + " " + shell_quote(m_dir.path().string()) + " 2>&1");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on missing
        // photos.
        ASSERT_EQ(made.status, 0) << made.out;
    }

    std::string photo(std::string_view name) const { return testkit::read_file(m_dir / name); }

    // Lists all files in one exiftool run, which saves starting it for each photo, and files the
    // tags under the path that was passed in.
    std::map<std::string, TagMap> tags_of(std::vector<fs::path> const& files) const
    {
        // JSON output, with duplicate tags kept, each key prefixed by its specific group, and
        // values as plain numbers without print conversion.
        std::string command = "exiftool -q -j -a -G1 -n";
        for (auto const& file : files)
            command += " " + shell_quote(file.string());
        auto const listed = run(command);
        EXPECT_EQ(listed.status, 0) << listed.out;
        std::map<std::string, TagMap> result;
        for (auto const& entry : nlohmann::json::parse(listed.out)) {
            TagMap tags;
            for (auto const& [key, value] : entry.items()) {
                // These describe the file on disk or the tool, such as name and dates, and would
                // differ between a photo and its cleaned copy.
                if (key == "SourceFile" || key.starts_with("System:") || key == "ExifTool:ExifToolVersion")
                    continue;
                // The JSON text of the value, so that a number and a string with the same digits
                // still count as different.
                tags[key] = value.dump();
            }
            result[entry["SourceFile"].get<std::string>()] = std::move(tags);
        }
        return result;
    }

    // The decoded picture as PNM bytes, so two files can be compared by what they show and not by
    // how they are stored.
    std::string pixels_of(fs::path const& file) const
    {
        auto const decoded = run("djpeg -pnm " + shell_quote(file.string()));
        EXPECT_EQ(decoded.status, 0) << file;
        return decoded.out;
    }

    testkit::TempDir m_dir;
};

TEST_F(PhotoFixtures, photos_with_location_keep_everything_but_their_location)
{
    std::string_view const names[] = {
        "exif-little-endian.jpg",
        "exif-big-endian.jpg",
        "xmp-elements.jpg",
        "xmp-attributes.jpg",
        "exif-and-xmp.jpg",
        "xmp-cipa.jpg",
        "xmp-iptc-location.jpg",
        "exif-odd-offsets-little.jpg",
        "exif-odd-offsets-big.jpg",
        "several-app1.jpg",
    };
    std::vector<fs::path> files;
    for (auto const name : names) {
        std::string const original = photo(name);
        auto const result = strip_gps_from_jpeg(original);
        ASSERT_TRUE(result.has_value()) << name << ": " << result.error().message();
        ASSERT_TRUE(std::holds_alternative<Removed>(*result)) << name;
        std::string const& cleaned = std::get<Removed>(*result).bytes;

        // The picture data and what follows it are the same bytes.
        std::size_t const scan = first_scan(original);
        ASSERT_NE(scan, std::string::npos) << name;
        // Metadata before the scan may shrink, so the scan can sit at another offset in the
        // cleaned photo. Counting from the end lines them up: with 5000 bytes and the scan at 1000
        // the tail is 4000, and a cleaned photo of 4955 bytes is compared from 955.
        std::size_t const tail = original.size() - scan;
        // Keeps the unsigned subtraction below from wrapping around.
        ASSERT_GE(cleaned.size(), tail) << name;
        EXPECT_EQ(cleaned.substr(cleaned.size() - tail), original.substr(scan)) << name;

        fs::path const cleaned_path = m_dir / ("cleaned-" + std::string(name));
        testkit::write_file(cleaned_path, cleaned);
        // Quantization and Huffman tables can lie before the first scan, outside the comparison
        // above; decoding shows that they still fit the data.
        EXPECT_EQ(pixels_of(cleaned_path), pixels_of(m_dir / name)) << name;
        // Original and cleaned copy go in as a pair, which the loop below relies on when it steps
        // by two.
        files.push_back(m_dir / name);
        files.push_back(cleaned_path);
    }

    auto const tags = tags_of(files);
    for (std::size_t i = 0; i < files.size(); i += 2) {
        TagMap const& before = tags.at(files[i].string());
        TagMap const& after = tags.at(files[i + 1].string());
        std::string const name = files[i].filename().string();
        // A photo that had no location to begin with would prove nothing.
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](auto const& tag) { return mentions_gps(tag.first); }))
            << name << " should have had location tags";
        TagMap kept;
        for (auto const& [key, value] : before) {
            if (!mentions_gps(key))
                kept[key] = value;
        }
        // The comparison below would catch a leftover too, but this names the tag and its value.
        for (auto const& [key, value] : after)
            EXPECT_FALSE(mentions_gps(key)) << name << " still has " << key << " = " << value;
        // Equality in both directions: a lost, changed or newly added tag fails.
        EXPECT_EQ(after, kept) << name;
    }
}

// The packet reader sees real packets (the xpacket wrapper, padding, exiftool's and
// our own layouts) exactly as expat does.
TEST_F(PhotoFixtures, xmp_packets_read_as_expat_reads_them)
{
    // Counts the packets compared, so the test can't pass because none was found.
    std::size_t packets = 0;
    for (auto const& entry : fs::directory_iterator(m_dir.path())) {
        if (entry.path().extension() != ".jpg")
            continue;
        std::string const original = testkit::read_file(entry.path());
        for (auto const& segment : segments_of(original)) {
            // EXIF and XMP share the code 0xE1; the signature at the start of the payload tells
            // them apart.
            if (segment.code != 0xE1 || !segment.payload.starts_with(xmp_signature))
                continue;
            auto const packet = segment.payload.substr(xmp_signature.size());
            ++packets;
            // Agreement is required only for documents expat accepts, so a rejected packet must
            // fail here by itself.
            EXPECT_TRUE(testing::expat_outline(packet).has_value()) << entry.path().filename();
            EXPECT_EQ(testing::disagreement_with_expat(packet), "") << entry.path().filename();
        }
    }
    EXPECT_GE(packets, 7U);
}

TEST_F(PhotoFixtures, photos_without_location_come_back_byte_for_byte)
{
    for (std::string_view const name : { "no-gps.jpg", "base.jpg", "base-progressive.jpg" }) {
        std::string const original = photo(name);
        auto const result = strip_gps_from_jpeg(original);
        ASSERT_TRUE(result.has_value()) << name << ": " << result.error().message();
        ASSERT_TRUE(std::holds_alternative<NoGpsFound>(*result)) << name;
        EXPECT_EQ(std::get<NoGpsFound>(*result).bytes, original) << name;
    }
}

// A photo cut short anywhere, in its metadata, its tables or its picture data, is
// never cleaned or passed on as if it were whole.
TEST_F(PhotoFixtures, a_photo_cut_short_anywhere_fails)
{
    for (std::string_view const name : { "exif-and-xmp.jpg", "exif-odd-offsets-big.jpg" }) {
        std::string const whole = photo(name);
        // Tries every length from 0 to one byte short of the whole. The photos must end with EOI
        // for this to hold, since zeros after it are accepted and a cut among them would still
        // leave a complete picture.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            auto const result = strip_gps_from_jpeg(std::string_view(whole).substr(0, length));
            if (result) {
                ADD_FAILURE() << name << " cut to " << length << " bytes did not fail";
                // One report per photo is enough; going on could add one for each remaining
                // length.
                break;
            }
        }
    }
}

TEST_F(PhotoFixtures, photos_that_cannot_be_cleaned_safely_are_refused_or_fail)
{
    struct Case {
        std::string_view name;
        std::string expected;
    };
    // Both outcomes leave the user without a cleaned photo, but they differ: a refusal carries a
    // reason, while an error means the structure could not be read.
    Case const cases[] = {
        { "extended-xmp.jpg", "refused: " + std::string(reason_extended_xmp) },
        { "xmp-foreign-location.jpg", "refused: " + std::string(reason_unremovable_location) },
        { "data-after-end.jpg", "refused: " + std::string(reason_data_after_picture) },
        { "gps-loop.jpg", "error: EXIF directories loop back on themselves" },
        { "gps-outside.jpg", "error: EXIF data is truncated" },
        { "truncated-segment.jpg", "error: a segment runs past the end of the file" },
    };
    for (auto const& c : cases) {
        auto const result = strip_gps_from_jpeg(photo(c.name));
        // Any success, whether location was removed or none was found, becomes "cleaned", which
        // matches no row.
        std::string answer;
        if (!result)
            answer = "error: " + result.error().message();
        else if (auto const* refused = std::get_if<Refused>(&*result))
            answer = "refused: " + refused->reason.value_or("");
        else
            answer = "cleaned";
        EXPECT_EQ(answer, c.expected) << c.name;
    }
}

} // namespace
} // namespace fenk::privacy
