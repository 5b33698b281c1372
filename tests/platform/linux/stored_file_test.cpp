// The one way stored files are read, appended to and written through a sibling:
// hazards a user's data folder can hold (a link, a FIFO, a hard link at the
// temporary name, a huge file).

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sibling_file.h"
#include "platform/stored_file.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

namespace fs = std::filesystem;

// lstat reports on the path itself and not on a link's target. The mask drops the file type but
// keeps the set-id and sticky bits, so a comparison with 0600 also fails on a stray bit there.
unsigned mode_of(fs::path const& path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(StoredFile, only_a_regular_file_within_the_cap_reads)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "other.json", "secret");
    testkit::write_file(dir / "plain.json", "{}");
    fs::create_symlink(dir / "other.json", dir / "link.json");
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.json");
    // One byte over the 1024 that the loop passes as the cap, so this is the smallest size that
    // has to be refused.
    testkit::write_file(dir / "large.json", std::string(1025, ' '));

    struct Case {
        char const* name;
        std::optional<std::string> content;
        // The default just fills rows that have content: the loop continues before it compares the
        // kind for those.
        ErrorKind kind { ErrorKind::Other };
    };
    Case const cases[] = {
        { "plain.json", "{}" },
        { "missing.json", std::nullopt, ErrorKind::NotFound },
        { "link.json", std::nullopt, ErrorKind::Other },
        { "fifo.json", std::nullopt, ErrorKind::InvalidData },
        { "folder.json", std::nullopt, ErrorKind::Other },
        { "large.json", std::nullopt, ErrorKind::InvalidData },
    };
    for (auto const& c : cases) {
        auto const started = std::chrono::steady_clock::now();
        auto const read = read_stored_file(dir / c.name, 1024);
        // The FIFO has no writer, so a plain blocking open or read would wait on it. The time is
        // checked for the other rows too.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name << " held the reader";
        if (c.content) {
            ASSERT_TRUE(read) << c.name << ": " << read.error().message();
            EXPECT_EQ(*read, *c.content) << c.name;
            continue;
        }
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().kind(), c.kind) << c.name << ": " << read.error().message();
    }
    EXPECT_EQ(read_stored_file(dir / "large.json", 1024).error().message(),
        (dir / "large.json").string() + " is larger than 1024 bytes");
}

TEST(StoredFile, an_append_creates_a_private_file_and_never_goes_through_a_link_or_into_a_fifo)
{
    testkit::TempDir dir;
    {
        // The inner scope ends the handle's life before the mode is read back.
        auto file = open_stored_file_for_append(dir / "history.jsonl", private_file_mode);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write_all("a\n"));
    }
    EXPECT_EQ(mode_of(dir / "history.jsonl"), 0600u);

    testkit::write_file(dir / "other", "kept");
    fs::create_symlink(dir / "other", dir / "linked.jsonl");
    // A refusal alone would not show that the target was left alone, so its content is read back
    // too.
    EXPECT_FALSE(open_stored_file_for_append(dir / "linked.jsonl", private_file_mode));
    EXPECT_EQ(testkit::read_file(dir / "other"), "kept");

    ASSERT_EQ(::mkfifo((dir / "fifo.jsonl").c_str(), 0600), 0);
    // Nothing has the FIFO open for reading, so a plain write-only open would wait here instead of
    // returning an error.
    auto const fifo = open_stored_file_for_append(dir / "fifo.jsonl", private_file_mode);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().kind(), ErrorKind::InvalidData);
}

TEST(StoredFile, the_temporary_sibling_is_always_a_new_file)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "victim", "the user's file");
    auto const target = dir / "window-state.json";
    auto sibling = target;
    // += joins text without a separator and gives window-state.json.tmp beside the target. With /=
    // the name would become a child of the target.
    sibling += ".tmp";

    // A hard link at the sibling's name must not carry the write into its other file,
    // nor a symbolic link, nor a stale sibling left by a crash keep old bytes.
    fs::create_hard_link(dir / "victim", sibling);
    // Both names share one inode here, so truncating and writing in place would change victim as
    // well.
    ASSERT_TRUE(write_through_sibling(target, sibling, "{}"));
    EXPECT_EQ(testkit::read_file(dir / "victim"), "the user's file");
    EXPECT_EQ(testkit::read_file(target), "{}");

    // create_symlink throws when the name is taken, so this step also relies on the first write
    // having left no sibling behind.
    fs::create_symlink(dir / "victim", sibling);
    ASSERT_TRUE(write_through_sibling(target, sibling, "{\"a\":1}"));
    EXPECT_EQ(testkit::read_file(dir / "victim"), "the user's file");
    EXPECT_EQ(testkit::read_file(target), "{\"a\":1}");
    // symlink_status does not follow links, so even a leftover link with a missing target would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sibling)));

    auto file = create_fresh_sibling(dir / "fresh.tmp", private_file_mode);
    ASSERT_TRUE(file);
    EXPECT_EQ(mode_of(dir / "fresh.tmp"), 0600u);
}

} // namespace
} // namespace fenk::platform
