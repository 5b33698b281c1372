// Copies in link mode: each planned file becomes a symbolic link to its source, and
// what already stands at a name is settled by the user's answer like any copy's.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "copy/engine_harness.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;
using testkit::tree_of;
using testkit::write_file;

// Runs a link copy of `sources` into `destination`, answering every conflict with
// `action`.
struct LinkCopy {
    // Kept as a member so that a test can look through the recorded events after the run has
    // ended.
    EngineHarness harness;
    std::expected<void, std::string> result;

    LinkCopy(std::vector<fs::path> const& sources, fs::path const& destination, std::string const& action = "skip")
    {
        // The handler holds a reference to the constructor's argument, so it is valid only while
        // the constructor runs. That is enough because the single run happens here; another run on
        // this harness would need a handler of its own.
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-conflict")
                harness.answer(event.payload, action);
        };
        auto inputs = harness.inputs(sources, destination);
        inputs.symlink_mode = true;
        result = harness.run(inputs);
    }
};

// Each row puts something different at dst/a.txt and gives one answer. Only overwriting a real
// folder fails: a link may take the place of a file or another link, but not of a folder with its
// contents.
TEST(LinkMode, an_existing_entry_is_kept_skipped_or_replaced_as_answered)
{
    enum class Existing { File, DanglingLink, LinkToOther, Folder };
    struct Row {
        char const* name;
        Existing existing;
        char const* action;
        bool ok;
        std::vector<std::string> tree; // below dst, folders included
    };
    Row const rows[] = {
        { "file_keep_both", Existing::File, "keep_both", true, { "a (1).txt", "a.txt" } },
        { "file_skip", Existing::File, "skip", true, { "a.txt" } },
        { "file_overwrite", Existing::File, "overwrite", true, { "a.txt" } },
        { "dangling_overwrite", Existing::DanglingLink, "overwrite", true, { "a.txt" } },
        { "dangling_keep_both", Existing::DanglingLink, "keep_both", true, { "a (1).txt", "a.txt" } },
        { "other_link_overwrite", Existing::LinkToOther, "overwrite", true, { "a.txt" } },
        { "folder_overwrite", Existing::Folder, "overwrite", false, { "a.txt", "a.txt/inner.txt" } },
        { "folder_keep_both", Existing::Folder, "keep_both", true, { "a (1).txt", "a.txt", "a.txt/inner.txt" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "src/a.txt", "new");
        write_file(dir / "other.txt", "other");
        fs::create_directories(dir / "dst");
        switch (row.existing) {
        case Existing::File:
            write_file(dir / "dst/a.txt", "old");
            break;
        case Existing::DanglingLink:
            // The target is never created, so a check that follows the link would call the name
            // free although it is taken.
            fs::create_symlink(dir / "nowhere", dir / "dst/a.txt");
            break;
        case Existing::LinkToOther:
            fs::create_symlink(dir / "other.txt", dir / "dst/a.txt");
            break;
        case Existing::Folder:
            write_file(dir / "dst/a.txt/inner.txt", "inner");
            break;
        }
        LinkCopy copy({ dir / "src/a.txt" }, dir / "dst", row.action);
        EXPECT_EQ(bool(copy.result), row.ok) << (copy.result ? "" : copy.result.error());
        // One conflict is expected in each row, the dangling link included, which requires looking
        // at the entry itself and not at what it points to.
        EXPECT_EQ(copy.harness.payloads("transfer-conflict").size(), 1u);
        EXPECT_EQ(tree_of(dir / "dst"), row.tree);
        // Replacing a link to other.txt must leave that file's text alone.
        EXPECT_EQ(read_file(dir / "other.txt"), "other");
        if (row.existing == Existing::Folder) {
            EXPECT_EQ(read_file(dir / "dst/a.txt/inner.txt"), "inner");
        }
        std::string const action = row.action;
        // Keeping both puts the new link under a number set before the extension, "a (1).txt"; the
        // other answers concern the original name.
        fs::path const made = dir / (action == "keep_both" ? "dst/a (1).txt" : "dst/a.txt");
        if (row.ok && action != "skip") {
            EXPECT_TRUE(fs::is_symlink(made));
            // The link stores the source's canonical path, so the expected value must be resolved
            // the same way in case the temporary folder is itself reached through a link.
            EXPECT_EQ(fs::read_symlink(made), fs::canonical(dir / "src/a.txt"));
        }
        // Both answers promise that the old entry survives: a file keeps its text, and a dangling
        // link keeps its target.
        if (action == "skip" || action == "keep_both") {
            if (row.existing == Existing::File) {
                EXPECT_EQ(read_file(dir / "dst/a.txt"), "old");
            }
            if (row.existing == Existing::DanglingLink) {
                EXPECT_EQ(fs::read_symlink(dir / "dst/a.txt"), dir / "nowhere");
            }
        }
        if (!row.ok) {
            ASSERT_EQ(copy.harness.payloads("transfer-error").size(), 1u);
            EXPECT_EQ(copy.harness.payloads("transfer-error")[0].at("file"), "a.txt");
        } else {
            // A skipped file still reports an outcome, so the count is one for each row that
            // succeeds.
            EXPECT_EQ(copy.harness.outcomes().size(), 1u);
        }
    }
}

// Two situations share one table. First, two sources of the same name meet in a single run; then
// the same link is made in two runs. In both, overwrite is refused, keep_both adds a numbered link
// and skip changes nothing.
TEST(LinkMode, a_second_link_under_the_same_name_or_over_its_own_source_is_refused_unless_kept_apart)
{
    struct Row {
        char const* name;
        char const* action;
        bool ok;
        std::vector<std::string> tree;
    };
    Row const rows[] = {
        { "overwrite", "overwrite", false, { "a.txt" } },
        { "keep_both", "keep_both", true, { "a (1).txt", "a.txt" } },
        { "skip", "skip", true, { "a.txt" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "one/a.txt", "1");
        write_file(dir / "two/a.txt", "2");
        LinkCopy copy({ dir / "one/a.txt", dir / "two/a.txt" }, dir / "dst", row.action);
        EXPECT_EQ(bool(copy.result), row.ok) << (copy.result ? "" : copy.result.error());
        EXPECT_EQ(tree_of(dir / "dst"), row.tree);
        // Whatever the answer, the first link still leads to the first source. Overwriting would
        // have dropped a link made moments earlier in the same run.
        EXPECT_EQ(fs::read_symlink(dir / "dst/a.txt"), fs::canonical(dir / "one/a.txt"));
        if (std::string(row.action) == "keep_both") {
            EXPECT_EQ(fs::read_symlink(dir / "dst/a (1).txt"), fs::canonical(dir / "two/a.txt"));
        }
    }
    // The same links made again: each stands over its own source.
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string("again_") + row.name);
        testkit::TempDir dir;
        write_file(dir / "src/a.txt", "a");
        // Nothing stands in the destination yet, so the default answer plays no part in this first
        // run.
        LinkCopy first({ dir / "src/a.txt" }, dir / "dst");
        ASSERT_TRUE(first.result);
        LinkCopy again({ dir / "src/a.txt" }, dir / "dst", row.action);
        EXPECT_EQ(bool(again.result), row.ok) << (again.result ? "" : again.result.error());
        EXPECT_EQ(tree_of(dir / "dst"), row.tree);
        // The entry in the way leads to the source itself, so a write through it would destroy the
        // only copy of the text.
        EXPECT_EQ(read_file(dir / "src/a.txt"), "a");
        EXPECT_EQ(fs::read_symlink(dir / "dst/a.txt"), fs::canonical(dir / "src/a.txt"));
    }
}

TEST(LinkMode, odd_names_and_nested_folders_link_byte_for_byte)
{
    testkit::TempDir dir;
    // Names that are awkward to handle as text: a byte that is not valid UTF-8, a newline, a
    // leading dash, a backslash, a leading space and a colon. Each file holds its own name, so
    // reading through a link proves that it leads to the right file.
    std::string const odd[] = { std::string("caf\xe9.txt"), "new\nline", "-rf", "back\\slash", " lead", "a:b" };
    for (auto const& name : odd)
        write_file(dir / "src" / "deep" / name, name);
    write_file(dir / "src/top.txt", "top");
    fs::create_symlink(dir / "src/top.txt", dir / "src/deep/inner-link");
    // Opening a pipe that has no writer blocks, so a copier that tried to read this entry would
    // hang.
    ASSERT_EQ(mkfifo((dir / "src/deep/pipe").c_str(), 0600), 0);
    LinkCopy copy({ dir / "src" }, dir / "dst");
    ASSERT_TRUE(copy.result) << copy.result.error();
    for (auto const& name : odd) {
        SCOPED_TRACE(name);
        fs::path const link = dir / "dst/src/deep" / name;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::canonical(dir / "src/deep" / name));
        EXPECT_EQ(read_file(link), name);
    }
    // symlink_status does not follow links, so even a dangling link under this name would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst/src/deep/inner-link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst/src/deep/pipe")));
    auto const started = copy.harness.payloads("transfer-started").at(0);
    // Six odd names and top.txt make 7. The inner link and the pipe are left out of the plan
    // itself, not merely passed over later.
    EXPECT_EQ(started.at("totalFiles"), std::size(odd) + 1);
    EXPECT_EQ(copy.harness.outcomes().size(), std::size(odd) + 1);
}

// Symbolic links, unlike hard links, may point into another file system. One direction links a
// single file and the other a folder, which is why the second result lies below dst/src.
TEST(LinkMode, links_reach_across_file_systems_either_way)
{
    testkit::TempDir dir;
    std::string reason;
    auto const mount = testkit::ScratchMount::make(dir.path(), "tmpfs", "tmpfs", "size=1m", reason);
    if (!mount)
        GTEST_SKIP() << reason;
    write_file(dir / "disk/a.txt", "on disk");
    write_file(mount->path() / "src/b.txt", "in memory");

    LinkCopy to_tmpfs({ dir / "disk/a.txt" }, mount->path() / "dst");
    ASSERT_TRUE(to_tmpfs.result) << to_tmpfs.result.error();
    EXPECT_EQ(read_file(mount->path() / "dst/a.txt"), "on disk");
    // Reading the text alone would pass for an ordinary copy too; this check tells the two apart.
    EXPECT_TRUE(fs::is_symlink(mount->path() / "dst/a.txt"));

    LinkCopy to_disk({ mount->path() / "src" }, dir / "dst");
    ASSERT_TRUE(to_disk.result) << to_disk.result.error();
    EXPECT_EQ(read_file(dir / "dst/src/b.txt"), "in memory");
    EXPECT_TRUE(fs::is_symlink(dir / "dst/src/b.txt"));
}

// A plain file occupies the name dst/src/sub, so the folder for a.txt cannot be created. The run
// has to fail without touching that file and without leaving a half-made link beside it.
TEST(LinkMode, a_folder_that_cannot_be_made_fails_the_file_and_leaves_nothing_aside)
{
    testkit::TempDir dir;
    write_file(dir / "src/sub/a.txt", "a");
    write_file(dir / "dst/src/sub", "a file where the folder belongs");
    LinkCopy copy({ dir / "src" }, dir / "dst");
    ASSERT_FALSE(copy.result);
    EXPECT_EQ(tree_of(dir / "dst"), (std::vector<std::string> { "src", "src/sub" }));
    EXPECT_EQ(read_file(dir / "dst/src/sub"), "a file where the folder belongs");
}

// A cancel in link mode stops before the next link: the links made stay and are
// counted, nothing was written, and no half-made link is left aside.
TEST(LinkMode, a_cancel_keeps_the_links_made_and_reports_them)
{
    testkit::TempDir dir;
    for (char const* name : { "a.txt", "b.txt", "c.txt" })
        write_file(dir / "src" / name, name);
    // Only b.txt has something in its way, so it is the file that raises the conflict and with it
    // the cancel.
    write_file(dir / "dst/src/b.txt", "old");
    EngineHarness harness;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-conflict") {
            // The flag is set before the answer is given, so the cancel is already visible when
            // the copier resumes. The other way round, the overwrite could go through first.
            harness.control.cancelled.store(true);
            harness.answer(event.payload, "overwrite");
        }
    };
    auto inputs = harness.inputs({ dir / "src" }, dir / "dst");
    inputs.symlink_mode = true;
    auto const result = harness.run(inputs);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Transfer cancelled");
    auto const cancelled = harness.payloads("transfer-cancelled").at(0);
    EXPECT_EQ(cancelled.at("bytesCopied"), 0);
    // Accepts a field that is absent or null. The contains check comes first because at() throws
    // on a missing key.
    EXPECT_FALSE(cancelled.contains("partialFileCleaned") && !cancelled.at("partialFileCleaned").is_null());
    EXPECT_EQ(read_file(dir / "dst/src/b.txt"), "old");
    std::size_t links = 0;
    for (auto const& entry : fs::directory_iterator(dir / "dst/src")) {
        auto const name = entry.path().filename().string();
        // No source name begins with a dot, so such an entry could only be something the copier
        // had set aside.
        EXPECT_FALSE(name.starts_with(".")) << name;
        // Uses the entry's own status; the followed one would report a link as the regular file
        // behind it.
        if (fs::is_symlink(entry.symlink_status()))
            ++links;
    }
    // Compared with the links found on disk, not a fixed number, so the test does not depend on
    // how many links were made before the conflict came up.
    EXPECT_EQ(cancelled.at("filesCompleted"), links);
}

// Replacing a name that is a link replaces the link itself: the file or folder it
// points to, outside the destination, is never written through it.
TEST(LinkMode, replacing_a_link_never_writes_through_it)
{
    struct Row {
        char const* name;
        bool links;
        std::size_t size; // a small file goes out directly, a larger one through a stage
        bool to_folder;
    };
    // Both kinds of output are run against a link to a file and a link to a folder. A link to a
    // folder can be overwritten, unlike the real folder in the first test, since only the link is
    // lost.
    Row const rows[] = {
        { "link_over_link_to_file", true, 3, false },
        { "link_over_link_to_folder", true, 3, true },
        { "small_copy_over_link_to_file", false, 3, false },
        { "large_copy_over_link_to_file", false, 2'000'000, false },
        { "copy_over_link_to_folder", false, 3, true },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        std::string const bytes(row.size, 'n');
        write_file(dir / "src/a.txt", bytes);
        write_file(dir / "outside/keep.txt", "outside");
        fs::path const target = row.to_folder ? dir / "outside" : dir / "outside/keep.txt";
        fs::create_directories(dir / "dst");
        fs::create_symlink(target, dir / "dst/a.txt");
        EngineHarness harness;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-conflict")
                harness.answer(event.payload, "overwrite");
        };
        auto inputs = harness.inputs({ dir / "src/a.txt" }, dir / "dst");
        inputs.symlink_mode = row.links;
        auto const result = harness.run(inputs);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_file(dir / "outside/keep.txt"), "outside");
        // Catches a copier that follows the link to the folder and puts a.txt inside it, which the
        // unchanged keep.txt alone would not reveal.
        EXPECT_EQ(tree_of(dir / "outside"), (std::vector<std::string> { "keep.txt" }));
        // In link mode the new entry is again a link, now to the source; an ordinary copy must
        // leave a regular file where the link stood.
        EXPECT_EQ(fs::is_symlink(dir / "dst/a.txt"), row.links);
        EXPECT_EQ(read_file(dir / "dst/a.txt"), bytes);
        EXPECT_EQ(tree_of(dir / "dst"), (std::vector<std::string> { "a.txt" }));
    }
}

} // namespace
} // namespace fenk::copy
