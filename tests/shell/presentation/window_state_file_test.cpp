/*
 * Checks how saved window state is read from JSON into two optional parts, `full` and `compact`,
 * and written back to a file. The parsing and formatting tests work on strings alone, while the
 * file tests each use a temporary folder of their own. The parts are judged separately, so one bad
 * part does not cost the other, but text that is not exactly one JSON object costs both. The
 * constants `full` and `compact` serve as input for the write tests and as expected results for
 * the reading ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/presentation/window_state_file.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

// The negative y is a legal position; a negative width, by contrast, is refused in the cases
// below.
SavedFull const full { { 10, -20, 1280, 800 }, true };
SavedCompactPos const compact { "HDMI-1", 5, -6 };

TEST(WindowStateFile, reading_rules)
{
    struct Case {
        char const* name;
        char const* text;
        // A part that must be dropped is expected as nullopt; the reading gives no reason for
        // dropping it.
        std::optional<SavedFull> full;
        std::optional<SavedCompactPos> compact;
    };
    // In the array form the position names the field: `[[10,-20,1280,800],true]` is x, y, w, h and
    // then maximized. Numbers must be written as integers, so 10.0 and 1e1 are refused although
    // both equal ten, and 2147483648 is one more than a signed 32-bit integer holds.
    Case const cases[] = {
        { "both parts",
            R"({"full":{"rect":{"x":10,"y":-20,"w":1280,"h":800},"maximized":true},"compact":{"monitor":"HDMI-1","dx":5,"dy":-6}})",
            full, compact },
        { "a valid compact and an invalid full",
            R"({"full":{"rect":{"x":1}},"compact":{"monitor":"HDMI-1","dx":5,"dy":-6}})", std::nullopt, compact },
        { "maximized left out reads false", R"({"full":{"rect":{"x":10,"y":-20,"w":1280,"h":800}}})",
            SavedFull { { 10, -20, 1280, 800 }, false }, std::nullopt },
        { "arrays of field values", R"({"full":[[10,-20,1280,800],true],"compact":["HDMI-1",5,-6]})", full, compact },
        { "an array without maximized", R"({"full":[[10,-20,1280,800]]})", SavedFull { { 10, -20, 1280, 800 } },
            std::nullopt },
        { "unknown keys are ignored", R"({"x":1,"compact":{"monitor":"HDMI-1","dx":5,"dy":-6,"extra":[]}})",
            std::nullopt, compact },
        { "a repeated key counts with its last value",
            R"({"compact":{"monitor":"A","dx":1,"dy":1,"monitor":"HDMI-1","dx":5,"dy":-6}})", std::nullopt, compact },
        { "10.5 is no integer", R"({"compact":{"monitor":"M","dx":10.5,"dy":0}})", std::nullopt, std::nullopt },
        { "nor is 10.0", R"({"compact":{"monitor":"M","dx":10.0,"dy":0}})", std::nullopt, std::nullopt },
        { "nor 1e1", R"({"compact":{"monitor":"M","dx":1e1,"dy":0}})", std::nullopt, std::nullopt },
        { "a width below zero", R"({"full":{"rect":{"x":0,"y":0,"w":-1,"h":1}}})", std::nullopt, std::nullopt },
        { "an x beyond 32 bits", R"({"full":{"rect":{"x":2147483648,"y":0,"w":1,"h":1}}})", std::nullopt,
            std::nullopt },
        { "a null part", R"({"full":null,"compact":null})", std::nullopt, std::nullopt },
        { "a monitor that is no string", R"({"compact":{"monitor":1,"dx":0,"dy":0}})", std::nullopt, std::nullopt },
        { "a JSON array", R"([1,2])", std::nullopt, std::nullopt },
        { "a string", R"("x")", std::nullopt, std::nullopt },
        { "null", "null", std::nullopt, std::nullopt },
        { "a byte order mark", "\xEF\xBB\xBF{\"compact\":{\"monitor\":\"M\",\"dx\":0,\"dy\":0}}", std::nullopt,
            std::nullopt },
        { "text after the object", R"({"compact":{"monitor":"M","dx":0,"dy":0}} x)", std::nullopt, std::nullopt },
        { "white space after the object", "{\"compact\":{\"monitor\":\"HDMI-1\",\"dx\":5,\"dy\":-6}} \n", std::nullopt,
            compact },
    };
    for (auto const& c : cases) {
        auto const parts = parse_window_state(c.text);
        // The name tells which case failed, since a failed EXPECT lets the loop go on to the next
        // case.
        EXPECT_EQ(parts.full, c.full) << c.name;
        EXPECT_EQ(parts.compact, c.compact) << c.name;
    }
}

TEST(WindowStateFile, writes_the_parts_in_their_order_and_nothing_for_absent_ones)
{
    EXPECT_EQ(window_state_text({}), "{}");
    // The initialiser gives compact first and full second, as the struct's members stand, yet the
    // text must have full first.
    EXPECT_EQ(window_state_text({ compact, full }),
        "{\n  \"full\": {\n    \"rect\": {\n      \"x\": 10,\n      \"y\": -20,\n      \"w\": 1280,\n"
        "      \"h\": 800\n    },\n    \"maximized\": true\n  },\n  \"compact\": {\n"
        "    \"monitor\": \"HDMI-1\",\n    \"dx\": 5,\n    \"dy\": -6\n  }\n}");
    EXPECT_EQ(window_state_text({ compact, std::nullopt }),
        "{\n  \"compact\": {\n    \"monitor\": \"HDMI-1\",\n    \"dx\": 5,\n    \"dy\": -6\n  }\n}");
}

TEST(WindowStateFile, a_write_round_trips_through_the_tmp_sibling)
{
    testkit::TempDir dir;
    auto const path = dir / "window-state.json";
    ASSERT_TRUE(write_window_state_file(path, { compact, full }));
    auto const back = read_window_state_file(path);
    EXPECT_EQ(back.compact, compact);
    EXPECT_EQ(back.full, full);
    // After a successful write the temporary name must be gone too, so only the target is left.
    EXPECT_FALSE(std::filesystem::exists(dir / "window-state.json.tmp"));
}

TEST(WindowStateFile, a_failed_rename_keeps_the_old_file_and_leaves_no_sibling)
{
    testkit::TempDir dir;
    // A folder under the target's name cannot be replaced by a file.
    auto const path = dir / "window-state.json";
    // The subfolder lets the test see afterwards that the failed write removed nothing from the
    // target.
    std::filesystem::create_directories(path / "inside");
    auto const written = write_window_state_file(path, { compact, full });
    ASSERT_FALSE(written);
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    EXPECT_FALSE(std::filesystem::exists(dir / "window-state.json.tmp"));
}

TEST(WindowStateFile, an_unreadable_file_gives_neither_part)
{
    testkit::TempDir dir;
    // A missing file is no error to the caller, who gets the same empty result as for text without
    // a usable part.
    auto const parts = read_window_state_file(dir / "missing.json");
    EXPECT_FALSE(parts.full);
    EXPECT_FALSE(parts.compact);
}

} // namespace
} // namespace fenk::shell
