/*
 * Covers the saved position of the F from its text form to its return on screen. A record is
 * turned into JSON and parsed back strictly, then written to and read from a real file in a
 * temporary folder. The last test restores records against made-up monitor lists: first by monitor
 * name and scaled offsets, otherwise by the desktop position clamped into a work area. The stored
 * position is that of the outline's corner, while the restored one is that of the window, so the
 * outline's inset is subtracted on the way.
 */
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "quickroute/f_saved_position.h"
#include "testkit/temp_dir.h"

namespace fenk::quickroute {
namespace {

TEST(FSavedPositionFile, written_as_pretty_json_in_key_order)
{
    // The initializer follows the order of the keys in the file: version, monitor, dx, dy, x, y,
    // scale.
    SavedFPosition const position { 2, "DP-1", 100, 41, 2020, 41, 1.0 };
    EXPECT_EQ(f_position_text(position),
        "{\n  \"version\": 2,\n  \"monitor\": \"DP-1\",\n  \"dx\": 100,\n  \"dy\": 41,\n"
        "  \"x\": 2020,\n  \"y\": 41,\n  \"scale\": 1.0\n}");
    SavedFPosition odd_scale = position;
    // JSON has no way to write NaN, so the writer puts 1.0 in its place and the file stays
    // readable.
    odd_scale.scale = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(f_position_text(odd_scale).find("\"scale\": 1.0"), std::string::npos);
    EXPECT_EQ(parse_f_position(f_position_text(position)), position);
}

TEST(FSavedPositionFile, only_a_whole_usable_record_is_read)
{
    struct Case {
        char const* name;
        char const* text;
        bool usable;
    };
    // A record is taken whole or not at all: a single bad field refuses it, with no default filled
    // in. Version 258 is there because cut to a byte it would become 2 and pass. 2147483648 is one
    // more than a signed 32-bit integer can hold. The doubled key is refused even though both
    // values are the same.
    Case const cases[] = {
        { "keys in any order, others skipped",
            R"({"scale":1.5,"y":2,"x":1,"dy":4,"dx":3,"monitor":"A","version":2,"note":[1]})", true },
        { "the seven values as an array", R"([2,"A",3,4,1,2,1.25])", true },
        { "an integer scale", R"({"version":2,"monitor":"A","dx":0,"dy":0,"x":0,"y":0,"scale":2})", true },
        { "version 1", R"({"version":1,"monitor":"A","dx":0,"dy":0,"x":0,"y":0,"scale":1.0})", false },
        { "version beyond a byte", R"({"version":258,"monitor":"A","dx":0,"dy":0,"x":0,"y":0,"scale":1.0})", false },
        { "scale 0", R"({"version":2,"monitor":"A","dx":0,"dy":0,"x":0,"y":0,"scale":0})", false },
        { "negative scale", R"({"version":2,"monitor":"A","dx":0,"dy":0,"x":0,"y":0,"scale":-1.5})", false },
        { "a key missing", R"({"version":2,"monitor":"A","dx":0,"dy":0,"x":0,"scale":1.0})", false },
        { "a key twice", R"({"version":2,"monitor":"A","dx":0,"dx":0,"dy":0,"x":0,"y":0,"scale":1.0})", false },
        { "a fraction for an integer", R"({"version":2,"monitor":"A","dx":0.5,"dy":0,"x":0,"y":0,"scale":1.0})",
            false },
        { "beyond 32 bits", R"({"version":2,"monitor":"A","dx":2147483648,"dy":0,"x":0,"y":0,"scale":1.0})", false },
        { "a number for the monitor", R"({"version":2,"monitor":1,"dx":0,"dy":0,"x":0,"y":0,"scale":1.0})", false },
        { "text after the object", R"({"version":2,"monitor":"A","dx":0,"dy":0,"x":0,"y":0,"scale":1.0} x)", false },
        { "an array of six", R"([2,"A",3,4,1,2])", false },
        { "not JSON", "version=2", false },
        { "empty", "", false },
    };
    for (auto const& row : cases)
        EXPECT_EQ(parse_f_position(row.text).has_value(), row.usable) << row.name;
    // Nearly all the values differ, so a swap of fields would show, and the negative offset must
    // keep its sign.
    EXPECT_EQ(parse_f_position(R"([2,"A",-3,4,1,2,1.25])"), (SavedFPosition { 2, "A", -3, 4, 1, 2, 1.25 }));
}

TEST(FSavedPositionFile, replaced_whole_and_damage_ignored)
{
    testkit::TempDir dir;
    auto const path = dir / "f-position.json";
    // A missing file gives an empty result, just as a damaged one does.
    EXPECT_FALSE(read_f_position(path)) << "no file";

    SavedFPosition const first { 2, "A", 1, 2, 3, 4, 1.0 };
    ASSERT_TRUE(write_f_position(path, first));
    EXPECT_EQ(read_f_position(path), first);
    // The temporary file next to the target must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir / "f-position.json.tmp"));

    // Valid up to the point where it stops, like a file whose writing was interrupted.
    testkit::write_file(path, R"({"version":2,"monitor":"A","dx":1)");
    EXPECT_FALSE(read_f_position(path)) << "a cut file is no record";

    // A link planted under the file's name is not followed.
    testkit::write_file(dir / "elsewhere.json", f_position_text(first));
    // The name must be free first, because create_symlink fails on an existing path. The link's
    // target holds a valid record, so the refusal can only come from the link itself.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(dir / "elsewhere.json", path);
    EXPECT_FALSE(read_f_position(path));

    // A write that cannot land leaves what was there.
    auto const missing = dir / "no-such-folder" / "f-position.json";
    // The parent folder does not exist, and the write reports that instead of creating it.
    auto const failed = write_f_position(missing, first);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("os error"), std::string::npos) << failed.error();
}

// The F's outline 10 × 20 pixels into the window at scale 1, growing with the scale.
FGeometry measured(double scale)
{
    // The cast truncates, but at the scales used here (1, 1.5 and 2) every product is a whole
    // number, so nothing is lost.
    auto const s = [scale](double v) { return static_cast<std::int32_t>(v * scale); };
    ScreenRect const body { s(10), s(20), s(110), s(120) };
    // The same rectangle serves for both areas and no panel is open, so the outline alone decides
    // where the window may go.
    return FGeometry { body, body, 0, PanelSide::None };
}

// The work area is given by its edges (left, top, right, bottom), not by width and height.
MonitorArea monitor(std::string name, ScreenRect work, double scale = 1.0) { return { std::move(name), work, scale }; }

TEST(FSavedPositionRestore, on_todays_monitors)
{
    auto const a = monitor("A", { 0, 0, 1920, 1040 });
    auto const b = monitor("B", { 1920, 0, 3840, 1040 });
    auto const b_hidpi = monitor("B", { 1920, 0, 5760, 2120 }, 2.0);
    auto const b_at_origin_15 = monitor("B", { 0, 0, 2880, 1560 }, 1.5);
    // Only 80 pixels wide and so too narrow for the 100-pixel outline, whatever the offsets are.
    auto const b_shrunk = monitor("B", { 1920, 0, 2000, 100 });
    // Both forms name the same spot: B's left edge at 1920 plus the offset 100 is the desktop x
    // 2020. Subtracting the inset (10, 20) gives the window position (2010, 21).
    SavedFPosition const on_b { 2, "B", 100, 41, 2020, 41, 1.0 };

    struct Case {
        char const* name;
        SavedFPosition saved;
        std::vector<MonitorArea> monitors;
        // Empty when nothing can be restored.
        std::optional<platform::PhysicalPosition> window;
        std::string monitor;
    };
    // By name, the saved offsets are scaled to the monitor's present scale: at twice the scale,
    // 1920 + 200 − 20 = 2100. On the desktop path x and y are used unscaled and only the inset
    // grows: 2020 − 20 = 2000. In the rows with a shared or an empty name, a match with the first
    // monitor would give x = 0 + 100 − 10 = 90, so 2010 shows that the name was not used.
    Case const cases[] = {
        { "the named monitor, unchanged", on_b, { a, b }, platform::PhysicalPosition { 2010, 21 }, "B" },
        { "the named monitor found by name wherever it is now", on_b,
            { b_at_origin_15, monitor("A", { 2880, 0, 4800, 1040 }) },
            // Offsets scaled by 1.5: (150, 61.5 → 62); the outline is 15 × 30 into the window.
            platform::PhysicalPosition { 135, 32 }, "B" },
        { "the named monitor at twice the scale", on_b, { a, b_hidpi }, platform::PhysicalPosition { 2100, 42 }, "B" },
        { "the monitor is gone: the desktop position on the best one", on_b, { a },
            // (2010, 21) is off A; clamped back into A's work area.
            platform::PhysicalPosition { 1810, 21 }, "A" },
        { "the work area shrank under the offsets: the best monitor instead",
            SavedFPosition { 2, "B", 500, 500, 2420, 500, 1.0 }, { a, b_shrunk },
            platform::PhysicalPosition { 1810, 480 }, "A" },
        { "two monitors share the name: never restored by it", on_b, { monitor("B", { 0, 0, 1920, 1040 }), b },
            platform::PhysicalPosition { 2010, 21 }, "B" },
        { "an empty name never matches an unnamed monitor", SavedFPosition { 2, "", 100, 41, 2020, 41, 1.0 },
            { monitor("", { 0, 0, 1920, 1040 }), monitor("B", { 1920, 0, 3840, 1040 }) },
            platform::PhysicalPosition { 2010, 21 }, "B" },
        { "mixed scales on the desktop path: measured at the target's scale",
            SavedFPosition { 2, "C", 0, 0, 2020, 41, 1.0 }, { a, b_hidpi }, platform::PhysicalPosition { 2000, 1 },
            "B" },
        { "no monitors", on_b, {}, std::nullopt, "" },
    };
    for (auto const& row : cases) {
        // The outline is passed as a function of the scale, because its size is not known until a
        // monitor has been picked.
        auto const restored = restore_f_position(row.saved, row.monitors, measured);
        ASSERT_EQ(restored.has_value(), row.window.has_value()) << row.name;
        // With no monitors both sides are empty, and there is no position left to compare.
        if (!restored)
            continue;
        EXPECT_EQ(restored->position, *row.window) << row.name;
        EXPECT_EQ(restored->monitor.name, row.monitor) << row.name;
    }
}

} // namespace
} // namespace fenk::quickroute
