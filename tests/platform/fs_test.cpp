/*
 * Runs the file-system helpers against real folders, each test inside a temporary folder of its
 * own. A test arranges what stands at a path, calls the helper, and checks the returned result
 * and, where content could be lost or missing, the disk itself. The refusal cases matter as much
 * as the successes, because a failed replace must leave the target as it was.
 */
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

// Looks only at the folder's direct entries, so what lies inside a kept folder, such as
// `settings.json/inside`, is not counted. One other name is enough to answer true.
bool has_leftovers(std::filesystem::path const& folder, std::string_view keep)
{
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != keep)
            return true;
    return false;
}

TEST(ReplaceFileAtomically, writes_new_and_replaces_old_without_leftovers)
{
    testkit::TempDir dir;
    auto const target = dir / "settings.json";
    ASSERT_TRUE(replace_file_atomically(target, "first"));
    ASSERT_TRUE(replace_file_atomically(target, "second"));
    EXPECT_EQ(testkit::read_file(target), "second");
    EXPECT_FALSE(has_leftovers(dir.path(), "settings.json"));
}

TEST(ReplaceFileAtomically, a_failed_replace_leaves_the_old_content_and_no_temporary_file)
{
    testkit::TempDir dir;
    // A folder standing at the target's name makes the final rename fail after the
    // temporary file was written.
    std::filesystem::create_directories(dir / "settings.json" / "inside");
    auto const replaced = replace_file_atomically(dir / "settings.json", "new");
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.json" / "inside"));
    EXPECT_FALSE(has_leftovers(dir.path(), "settings.json"));

    auto const missing_folder = replace_file_atomically(dir / "absent" / "x.json", "new");
    // This must stop the test on an unexpected success, because the next line reads an error that
    // exists only after a failure.
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().windows_code(), 2u);
}

TEST(PrivateDirectory, refuses_a_link_and_a_folder_others_can_enter)
{
    testkit::TempDir dir;
    EXPECT_TRUE(ensure_private_directory(dir / "mine"));
    EXPECT_TRUE(ensure_private_directory(dir / "mine")); // standing already

    std::filesystem::create_directory(dir / "real");
    // With owner-only access on the target, its permissions cannot explain the refusal below; only
    // the link can.
    std::filesystem::permissions(dir / "real", std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(dir / "real", dir / "planted");
    EXPECT_FALSE(ensure_private_directory(dir / "planted"));

    std::filesystem::create_directory(dir / "open");
    std::filesystem::permissions(dir / "open", std::filesystem::perms::all);
    EXPECT_FALSE(ensure_private_directory(dir / "open"));
}

TEST(CreateDirectories, makes_parents_and_refuses_a_file_in_the_way)
{
    testkit::TempDir dir;
    EXPECT_TRUE(platform::create_directories(dir / "a" / "b" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "c"));
    testkit::write_file(dir / "file", "x");
    // `file` itself is the last part of the path here, so the call has to tell a standing file
    // from a standing folder.
    auto const blocked = platform::create_directories(dir / "file");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), ErrorKind::AlreadyExists);
}

} // namespace
} // namespace fenk::platform
