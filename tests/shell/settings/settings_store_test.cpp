/*
 * Follows the settings file on disk through plain reading, writing and the read that precedes a
 * rewrite. Plain reading turns every failure tried here into the defaults and leaves the file
 * alone. The read before a rewrite also gives defaults for a missing file or unusable content, but
 * first keeps a copy of such content, because the write that follows would replace it. Each
 * scenario works in its own temporary folder, whose list of names shows what was left behind.
 */
#include <gtest/gtest.h>

#include "shell/settings/app_settings.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

constexpr std::string_view readable
    = R"({"conflictStrategy":"skip","speedCapMbps":3,"autoSanitize":true,"runOnStartup":false,"notificationSounds":true,"fTheme":"spatial"})";

// Must stay in step with the text above; runOnStartup and notificationSounds are not set because
// that text gives them their default values.
AppSettings readable_record()
{
    AppSettings settings;
    settings.conflict_strategy = "skip";
    settings.speed_cap_mbps = 3;
    settings.auto_sanitize = true;
    settings.f_theme = "spatial";
    return settings;
}

TEST(SettingsStore, readers_fall_back_to_the_defaults_on_every_failure)
{
    testkit::TempDir dir;
    auto const path = settings_file_path(dir.path());
    EXPECT_EQ(path, dir / "settings.json");

    auto const missing = read_settings_text(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
    EXPECT_TRUE(read_settings_file(path) == default_settings());

    testkit::write_file(path, "{\"conflictStrategy\":\"\xFF\"}");
    auto const not_utf8 = read_settings_text(path);
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(not_utf8.error().message(), "stream did not contain valid UTF-8");
    EXPECT_TRUE(read_settings_file(path) == default_settings());

    // Valid UTF-8 and valid JSON but no record: four required keys are missing and 10.0 is not an
    // integer. This reaches the defaults through the parsing step rather than through reading the
    // bytes.
    testkit::write_file(path, "{\"speedCapMbps\":10.0}");
    EXPECT_TRUE(read_settings_file(path) == default_settings());

    testkit::write_file(path, readable);
    EXPECT_TRUE(read_settings_file(path) == readable_record());
    EXPECT_EQ(testkit::read_file(path), readable); // reading never rewrites
}

TEST(SettingsStore, a_write_replaces_the_whole_file_and_leaves_nothing_beside_it)
{
    testkit::TempDir dir;
    auto const path = settings_file_path(dir.path());
    // Longer than the new text, so a write that did not cut the old content off would leave x's at
    // the end.
    testkit::write_file(path, std::string(4096, 'x'));
    ASSERT_TRUE(write_settings_file(path, readable_record()));
    EXPECT_EQ(testkit::read_file(path), settings_json_pretty(readable_record()));
    EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string> { "settings.json" });
}

TEST(SettingsStore, a_rewrite_starts_from_the_file_or_from_the_defaults)
{
    testkit::TempDir dir;
    auto const path = settings_file_path(dir.path());

    auto const absent = read_settings_for_rewrite(path);
    ASSERT_TRUE(absent);
    EXPECT_TRUE(*absent == default_settings());
    // Asking for the record of an absent file must not create one.
    EXPECT_TRUE(testkit::names_in(dir.path()).empty());

    testkit::write_file(path, readable);
    auto const present = read_settings_for_rewrite(path);
    ASSERT_TRUE(present);
    EXPECT_TRUE(*present == readable_record());
    EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string> { "settings.json" });
}

TEST(SettingsStore, content_that_cannot_be_read_is_kept_before_a_rewrite)
{
    struct Case {
        char const* name;
        std::string bytes;
    };
    Case const cases[] = {
        { "not JSON", "{\"conflictStrategy\": oops" },
        { "a byte order mark", "\xEF\xBB\xBF" + std::string(readable) },
        { "not UTF-8", "{\"conflictStrategy\":\"\xFF\"}" },
        { "wrong types", "{\"speedCapMbps\":-1}" },
    };
    // A fresh folder for each case keeps the copies apart, so exactly two names are expected each
    // time.
    for (auto const& c : cases) {
        testkit::TempDir dir;
        auto const path = settings_file_path(dir.path());
        testkit::write_file(path, c.bytes);
        auto const read = read_settings_for_rewrite(path);
        ASSERT_TRUE(read) << c.name << ": " << read.error().message();
        EXPECT_TRUE(*read == default_settings()) << c.name;

        auto const names = testkit::names_in(dir.path());
        ASSERT_EQ(names.size(), 2u) << c.name;
        // Relies on the names coming in order, with "settings.json" before the longer name that
        // begins with it.
        EXPECT_EQ(names[0], "settings.json") << c.name;
        EXPECT_TRUE(names[1].starts_with("settings.json.unreadable-")) << c.name << ": " << names[1];
        EXPECT_EQ(testkit::read_file(dir / names[1]), c.bytes) << c.name;
        // The original stays in place with its bytes unchanged: it is copied, not moved, and
        // replacing it is left to the later write.
        EXPECT_EQ(testkit::read_file(path), c.bytes) << c.name;
    }
}

// Here the defaults would be wrong: there are no bytes to keep a copy of, so the error goes back
// to the caller and no copy appears.
TEST(SettingsStore, a_file_that_cannot_be_read_at_all_is_not_rewritten)
{
    testkit::TempDir dir;
    auto const path = settings_file_path(dir.path());
    // A folder under the file's name exists but has no content to read, which sets it apart from
    // both a missing file and a damaged one.
    std::filesystem::create_directory(path);
    auto const read = read_settings_for_rewrite(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "Is a directory (os error 5)");
    EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string> { "settings.json" });
}

} // namespace
} // namespace fenk::shell
