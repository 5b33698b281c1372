// Destination path rules: names below the destination, the Windows names, the
// folder-into-itself check, folder creation and the same-file test.

#include <gtest/gtest.h>
#include <unistd.h>

#include "copy/destination_paths.h"
#include "copy_test_support.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;

// Runs one name through the Windows rules below a fixed root and flattens the result to text: "ok"
// when it is accepted, otherwise the error's message. The tests can then compare a whole message
// or just check for "ok" on one line.
std::string name_error(std::string_view name)
{
    auto const checked = check_destination_name("/dest", fs::path("/dest") / std::string(name), NameRules::Windows);
    return checked ? std::string("ok") : checked.error().message();
}

TEST(DestinationName, gives_the_path_below_the_root_and_refuses_every_way_out)
{
    // The result is the part below the root, without a leading separator, so it can be joined to
    // the root again.
    auto const inside = check_destination_name("/dest", "/dest/a/b.txt", NameRules::Posix);
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, "a/b.txt");
    // The root itself is a valid target and gives an empty relative path, not an error. The
    // separator at the end of "/dest/" must not make it differ from "/dest".
    auto const root = check_destination_name("/dest/", "/dest", NameRules::Posix);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->empty());

    // Each path breaks a different shortcut. "/destination/x" starts with the same letters as the
    // root, so comparing text instead of whole components would let it in. "/dest/a/../../x" only
    // leaves at its second "..", and "/dest/./x" stays inside but is refused for its dot
    // component.
    for (auto const* outside :
        { "/dest/../etc/passwd", "/dest/a/../../x", "/destination/x", "/other/x", "/dest/./x" }) {
        auto const refused = check_destination_name("/dest", outside, NameRules::Posix);
        ASSERT_FALSE(refused) << outside;
        EXPECT_EQ(refused.error().message(), "Fenk will not write outside the chosen destination folder") << outside;
        EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidInput);
    }
    // The explicit length of 9 keeps the NUL and the "b" after it in the string. Without it the
    // literal would end at the NUL and the test would check the harmless "/dest/a".
    auto const nul = check_destination_name("/dest", fs::path(std::string("/dest/a\0b", 9)), NameRules::Posix);
    EXPECT_FALSE(nul);
}

TEST(DestinationName, applies_the_windows_rules_only_where_the_file_system_uses_them)
{
    // The full text is compared once, for "aux.txt". The loops below only check whether a name is
    // accepted or refused.
    std::string const message
        = "This drive cannot hold the name \"aux.txt\" (a character such as : \\ ? * | \" < or >, "
          "a device name such as NUL or COM1, or a trailing dot or space), so Fenk did not copy it";
    EXPECT_EQ(name_error("aux.txt"), message);
    // Device names count in either letter case, with one or more extensions, and with a space
    // before the dot as in "con .txt". The \xC2\xB9 and \xC2\xB3 bytes are the UTF-8 superscripts
    // 1 and 3, which count as port digits. Control characters such as tab and bell are refused as
    // well.
    for (auto const* refused : { "Com1", "lpt9.log", "con .txt", "ends.", "ends ", "a:b", "NUL", "conin$",
             "CONOUT$.txt", "com\xC2\xB9", "LPT\xC2\xB3.doc", "prn.tar.gz", "a\\b", "what?", "star*", "pipe|d",
             "say \"hi\"", "<tag>", "a>b", "tab\there", "bell\x07" })
        EXPECT_NE(name_error(refused), "ok") << refused;
    // These are near misses: "com10" has two digits, "com" and "lpt" have none, and "console" and
    // "nul0" merely begin with a device name. A prefix match would refuse them wrongly.
    for (auto const* accepted : { "com10", ".gitignore", "console", "com", "lpt", "nul0", "a.b.c", "caf\xC3\xA9" })
        EXPECT_EQ(name_error(accepted), "ok") << accepted;
    EXPECT_NE(name_error("sub/aux/file"), "ok"); // a folder name counts too

    // Names refused above pass here with only the rule set changed, so the refusals come from the
    // Windows rules and not from the path check.
    for (auto const* posix : { "aux.txt", "ends.", "a:b", "con .txt", "what?", "a\\b", "<tag>" })
        EXPECT_TRUE(check_destination_name("/dest", fs::path("/dest") / posix, NameRules::Posix)) << posix;
}

TEST(AbsolutePath, joins_a_relative_path_to_the_current_folder)
{
    EXPECT_EQ(absolute_path("/x/y").value(), "/x/y");
    // The expectation is built from the current folder at run time, so the test does not depend on
    // where it is started.
    EXPECT_EQ(absolute_path("rel/p").value(), fs::current_path() / "rel/p");
}

TEST(CreateFolders, lists_what_it_created_and_names_a_file_in_the_way)
{
    testkit::TempDir dir;
    auto const created = create_folders(dir / "a" / "b" / "c");
    ASSERT_TRUE(created) << created.error().message();
    // The expected paths are built on the canonical temp folder and listed parent before child,
    // which is the order in which folders have to be created.
    auto const base = fs::canonical(dir.path());
    EXPECT_EQ(*created, (std::vector<fs::path> { base / "a", base / "a/b", base / "a/b/c" }));
    // Only folders made by this very call are listed. When all of them exist already, the call
    // succeeds with an empty list.
    auto const again = create_folders(dir / "a" / "b" / "c");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());

    // A path typed with a separator at its end names the same folder.
    auto const slashed = create_folders(dir / "t" / "u/");
    // Iterating over a path with a separator at its end yields an empty last component. It must
    // not show up as a third entry in the list.
    ASSERT_TRUE(slashed) << slashed.error().message();
    EXPECT_EQ(*slashed, (std::vector<fs::path> { base / "t", base / "t/u" }));

    testkit::write_file(dir / "file", "x");
    // The error names the file that blocks the way, not the "sub" folder that was asked for.
    auto const blocked = create_folders(dir / "file" / "sub");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message(), (dir / "file").string() + " exists and is not a directory");
    EXPECT_EQ(blocked.error().kind(), ErrorKind::AlreadyExists);
}

TEST(ResolveTransferPaths, refuses_a_folder_copied_into_itself_or_below_it)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "Photos" / "2024");
    fs::create_directories(dir / "Photos2");
    // The message carries only the last component of the source path, not the full path.
    auto const refusal = std::string("Cannot copy the folder 'Photos' into itself or one of its own folders.");

    // A way that climbs out of a folder that does not exist yet still ends inside.
    for (auto const& inside : { fs::path("Photos"), fs::path("Photos/2024"), fs::path("Photos/new/deep"),
             fs::path("absent/../Photos/new"), fs::path("absent/deeper/../../Photos") }) {
        // Neither "Photos/new/deep" nor "absent" exists, so the check has to work for destinations
        // that are still to be created.
        auto const refused = resolve_transfer_paths(dir / "Photos", dir.path() / inside);
        ASSERT_FALSE(refused) << inside;
        EXPECT_EQ(refused.error().message(), refusal);
        EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidInput);
    }
    // "Photos2" shares its first letters with "Photos" but is a sibling, so the comparison must go
    // by whole components.
    EXPECT_TRUE(resolve_transfer_paths(dir / "Photos", dir / "Photos2"));
    EXPECT_TRUE(resolve_transfer_paths(dir / "Photos", dir / "Backup" / "New" / "Deep"));
    // This path enters Photos and climbs out again: the two ".." undo "absent" and "Photos", which
    // leaves Photos2 beside the source.
    EXPECT_TRUE(resolve_transfer_paths(dir / "Photos", dir / "Photos/absent/../../Photos2"));
    // Linux names are case-sensitive: photos is another folder.
    EXPECT_TRUE(resolve_transfer_paths(dir / "Photos", dir / "photos"));

    // A link that leads into the source is seen through.
    fs::create_directory_symlink(dir / "Photos" / "2024", dir / "shortcut");
    EXPECT_EQ(resolve_transfer_paths(dir / "Photos", dir / "shortcut" / "x").error().message(), refusal);

    // The root has no name of its own: it is named by its path.
    EXPECT_EQ(resolve_transfer_paths("/", dir / "x").error().message(),
        "Cannot copy the folder '/' into itself or one of its own folders.");

    // A missing destination is fine, as the cases above show, but a missing source is an error
    // that says which side failed.
    auto const missing = resolve_transfer_paths(dir / "absent", dir / "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Cannot resolve source: No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
}

TEST(IsSameFile, is_true_for_a_hard_link_and_false_for_a_missing_path)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "a", "x");
    // This file has the same content as "a" but is a separate file, so the test tells identity
    // apart from equal bytes.
    testkit::write_file(dir / "c", "x");
    fs::create_hard_link(dir / "a", dir / "b");
    fs::create_symlink(dir / "a", dir / "link");
    EXPECT_TRUE(is_same_file(dir / "a", dir / "b"));
    // A symbolic link is followed to its target before the comparison.
    EXPECT_TRUE(is_same_file(dir / "link", dir / "a"));
    EXPECT_FALSE(is_same_file(dir / "a", dir / "c"));
    // A missing path on either side gives plain false rather than an error, so callers get a yes
    // or no in both argument orders.
    EXPECT_FALSE(is_same_file(dir / "a", dir / "missing"));
    EXPECT_FALSE(is_same_file(dir / "missing", dir / "a"));
}

} // namespace
} // namespace fenk::copy
