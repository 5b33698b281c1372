// The destination as an open folder: folders resolved beneath it without following a
// link, created relative to their parents, cached per job; outputs that never leave
// it even when a folder is swapped for a link.

#include <gtest/gtest.h>

#include "copy/destination_tree.h"
#include "copy/staged_output.h"
#include "copy_test_support.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::entries_of;

// Opens a tree for a test and throws when that fails, because gtest's ASSERT macros cannot be used
// in a function that returns a value. The root folder must exist beforehand, since fs::canonical
// throws for a missing path.
DestinationTree open_tree(fs::path const& root, std::size_t capacity = DestinationTree::default_cache_capacity)
{
    auto tree = DestinationTree::open(fs::canonical(root), capacity);
    if (!tree)
        throw std::runtime_error(tree.error().message());
    return std::move(*tree);
}

TEST(DestinationTree, creates_missing_folders_level_by_level_and_lists_them)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "dest" / "a");
    auto tree = open_tree(dir / "dest");
    // Both expectations describe the file system the temp folder is on: local, with POSIX names.
    EXPECT_EQ(tree.name_rules(), NameRules::Posix);
    EXPECT_FALSE(tree.root_volume().remote);

    auto const created = tree.create_folders("a/b/c");
    ASSERT_TRUE(created) << created.error().message();
    // "a" was there before, so only the two new levels are listed, parent first and as full paths
    // below the root.
    EXPECT_EQ(*created, (std::vector<fs::path> { tree.root() / "a/b", tree.root() / "a/b/c" }));
    EXPECT_TRUE(fs::is_directory(dir / "dest" / "a" / "b" / "c"));
    // Repeating the call is harmless: existing folders are accepted and the list comes back empty.
    auto const again = tree.create_folders("a/b/c");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());

    auto const folder = tree.folder("a/b/c");
    ASSERT_TRUE(folder);
    EXPECT_EQ((*folder)->path, tree.root() / "a/b/c");
    // An empty relative path stands for the root itself.
    auto const root = tree.folder("");
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)->path, tree.root());
}

TEST(DestinationTree, refuses_a_link_on_the_way_and_never_creates_through_it)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "dest");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "dest" / "link");
    auto tree = open_tree(dir / "dest");

    // The link is tried as the last component, as the parent of a new folder and two levels above
    // one. It must be refused wherever it stands.
    for (auto const* relative : { "link", "link/sub", "link/sub/deeper" }) {
        auto const created = tree.create_folders(relative);
        ASSERT_FALSE(created) << relative;
        EXPECT_EQ(
            created.error().message(), "Fenk does not write through links or reparse points inside the destination");
    }
    // The error alone would not prove that nothing was created before the refusal, so the folder
    // behind the link is checked too.
    EXPECT_TRUE(entries_of(dir / "outside").empty());
    // Climbing out with ".." has its own message, different from the one for links, and leaves the
    // outside folder untouched as well.
    auto const up = tree.create_folders("../outside/x");
    ASSERT_FALSE(up);
    EXPECT_EQ(up.error().message(), "Fenk will not write outside the chosen destination folder");
    EXPECT_TRUE(entries_of(dir / "outside").empty());
}

TEST(DestinationTree, a_folder_swapped_for_a_link_after_it_was_resolved_still_receives_the_write_inside)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "dest" / "sub");
    fs::create_directories(dir / "outside");
    auto tree = open_tree(dir / "dest");
    // The folder is resolved before the swap. The reference held here stands for the open
    // directory, not for the text "sub".
    auto const folder = tree.folder("sub");
    ASSERT_TRUE(folder);

    // Another program moves the folder away and plants a link to the outside.
    fs::rename(dir / "dest" / "sub", dir / "dest" / "moved");
    fs::create_directory_symlink(dir / "outside", dir / "dest" / "sub");

    // The stage is created relative to the open folder, so the name "sub", now a link to the
    // outside, is not looked up again. The rename did not change which directory is open, and the
    // file lands in "moved".
    auto stage = create_stage_in(*folder, "file.txt", Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    ASSERT_TRUE(write_stage_all(*stage, "data"));
    EngineProfile profile;
    ASSERT_TRUE(commit_stage(std::move(*stage), profile));
    EXPECT_TRUE(entries_of(dir / "outside").empty());
    EXPECT_EQ(testkit::read_file(dir / "dest" / "moved" / "file.txt"), "data");

    // A fresh job resolves the path again and refuses the link.
    auto fresh = open_tree(dir / "dest");
    // A second tree is needed because the first one resolved "sub" before the swap. The new one
    // walks the path from the root and meets the link.
    EXPECT_EQ(fresh.folder("sub").error().message(),
        "Fenk does not write through links or reparse points inside the destination");
}

TEST(DestinationTree, names_a_file_in_the_way_of_a_folder)
{
    testkit::TempDir dir;
    // Writing this file also creates "dest", which open_tree needs to find.
    testkit::write_file(dir / "dest" / "file", "x");
    auto tree = open_tree(dir / "dest");
    auto const created = tree.create_folders("file/sub");
    ASSERT_FALSE(created);
    // The message names the component that is in the way by its full path, although the call was
    // given a relative one.
    EXPECT_EQ(created.error().message(), (tree.root() / "file").string() + " exists and is not a directory");
}

TEST(DestinationTree, check_no_links_examines_every_existing_component_and_stops_at_a_missing_one)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "dest" / "a");
    testkit::write_file(dir / "dest" / "a" / "file.txt", "x");
    fs::create_symlink(dir / "dest" / "a" / "file.txt", dir / "dest" / "a" / "link.txt");
    fs::create_symlink(dir / "nowhere", dir / "dest" / "a" / "dangling.txt");
    fs::create_directory_symlink(dir / "dest" / "a", dir / "dest" / "dirlink");
    auto tree = open_tree(dir / "dest");

    EXPECT_TRUE(tree.check_no_links("a/file.txt"));
    // A missing last component is no objection: a new file is about to take that name.
    EXPECT_TRUE(tree.check_no_links("a/new.txt"));
    // The walk ends at the first missing component, since nothing below it can exist and so
    // nothing there can be a link.
    EXPECT_TRUE(tree.check_no_links("missing/deeper/new.txt"));
    EXPECT_TRUE(tree.check_no_links(""));
    std::string const link_message = "Fenk does not write through links or reparse points inside the destination";
    EXPECT_EQ(tree.check_no_links("a/link.txt").error().message(), link_message);
    // The entry itself is examined, not its target. A check that followed the link would find
    // nothing and take the name for free.
    EXPECT_EQ(tree.check_no_links("a/dangling.txt").error().message(), link_message);
    // This link leads to a folder inside the destination and is still refused: being a link is
    // enough, wherever it points.
    EXPECT_EQ(tree.check_no_links("dirlink/file.txt").error().message(), link_message);
    EXPECT_EQ(tree.check_no_links("dirlink").error().message(), link_message);
}

TEST(DestinationTree, existing_entry_takes_a_dangling_link_for_an_entry)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "dest" / "a");
    testkit::write_file(dir / "dest" / "a" / "file.txt", "x");
    fs::create_symlink(dir / "nowhere", dir / "dest" / "a" / "dangling.txt");
    auto tree = open_tree(dir / "dest");
    // The result has two layers: the outer one says whether the lookup worked, the inner one
    // whether an entry exists. Both have to be checked before the entry is used.
    auto const file = tree.existing_entry("a/file.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->has_value());
    EXPECT_EQ((*file)->kind, platform::EntryKind::RegularFile);
    auto const dangling = tree.existing_entry("a/dangling.txt");
    ASSERT_TRUE(dangling);
    ASSERT_TRUE(dangling->has_value());
    EXPECT_EQ((*dangling)->kind, platform::EntryKind::SymbolicLink);
    // A free name and a missing parent folder both count as a successful lookup that found
    // nothing.
    EXPECT_FALSE(tree.existing_entry("a/free.txt")->has_value());
    EXPECT_FALSE(tree.existing_entry("missing/free.txt")->has_value());
}

TEST(DestinationTree, keeps_at_most_its_capacity_of_folders_open)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "dest");
    // A capacity of 8 is far below the 110 folders the loop makes, so the tree has to close some
    // to stay within it.
    auto tree = open_tree(dir / "dest", 8);
    for (int i = 0; i < 100; ++i) {
        // Ten parents are used in turn and each round adds a new child, for example "d3/e13" for i
        // = 13. A parent comes back after ten rounds, when it may have been dropped from the cache
        // and has to be opened again.
        auto const path = fs::path("d" + std::to_string(i % 10)) / ("e" + std::to_string(i));
        ASSERT_TRUE(tree.create_folders(path));
        ASSERT_TRUE(tree.folder(path));
    }
    EXPECT_LE(tree.cached_folders(), 8u);
    // Reopening dropped parents must not create others: exactly d0 to d9 are there.
    EXPECT_EQ(entries_of(dir / "dest").size(), 10u);
}

TEST(DestinationTree, relative_output_applies_the_destinations_name_rules)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "dest");
    auto tree = open_tree(dir / "dest");
    // The path goes in absolute and comes out relative to the root. "sub" need not exist for that.
    auto const relative = tree.relative_output(tree.root() / "sub" / "aux.txt");
    ASSERT_TRUE(relative); // ext4 takes any name
    EXPECT_EQ(*relative, "sub/aux.txt");
    EXPECT_FALSE(tree.relative_output(tree.root().parent_path() / "elsewhere"));
    // Asking for the volume through the open root folder must agree with what the tree recorded
    // for its root.
    auto const volume = tree.volume_of(*tree.root_folder());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->name, tree.root_volume().name);
}

} // namespace
} // namespace fenk::copy
