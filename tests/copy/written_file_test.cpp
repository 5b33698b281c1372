// Written files keep their identity, not a descriptor; source identities for the
// failed-file ledger.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "copy/written_file.h"
#include "copy_test_support.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;

// Takes a file through the whole path of stage, write and commit, and hands back the result by
// move. A failure at one of the steps throws, which gtest reports as a failed test, so callers can
// use the returned file without checking it.
CommittedFile commit(fs::path const& folder, std::string const& name, std::string_view content)
{
    auto stage = create_stage_in(test::folder_ref(folder), name, Replace::Yes, StageKind::Plain);
    if (!stage)
        throw std::runtime_error(stage.error().message());
    if (!write_stage_all(*stage, content))
        throw std::runtime_error("write");
    EngineProfile profile;
    auto committed = commit_stage(std::move(*stage), profile);
    if (!committed)
        throw std::runtime_error(committed.error().message());
    return std::move(*committed);
}

TEST(WrittenFile, records_the_committed_files_identity_size_and_time)
{
    testkit::TempDir dir;
    auto const committed = commit(dir.path(), "out.txt", "12345");
    auto const written = read_written_file(committed);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(written->path, dir / "out.txt");
    EXPECT_EQ(written->size, 5u);
    // The facts are taken afresh from the path, so the two checks below compare the record with
    // what is on disk rather than with itself.
    auto const now = platform::facts_of_path(dir / "out.txt", platform::Links::DoNotFollow);
    ASSERT_TRUE(now);
    EXPECT_TRUE(written_file_unchanged(*written, *now));
    EXPECT_EQ(written->identity, now->identity);
}

TEST(WrittenFile, a_target_replaced_after_its_commit_no_longer_names_the_written_file)
{
    testkit::TempDir dir;
    auto const committed = commit(dir.path(), "out.txt", "mine");
    fs::remove(dir / "out.txt");
    // The new content has 5 bytes against the 4 committed, so the two files differ in size even
    // when they share an inode number.
    testkit::write_file(dir / "out.txt", "other"); // ext4 may even reuse the inode number
    auto const written = read_written_file(committed);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "path no longer names the written file");
    EXPECT_EQ(written.error().kind(), ErrorKind::InvalidData);
}

TEST(WrittenFile, a_change_after_the_record_is_noticed_at_look_up)
{
    testkit::TempDir dir;
    auto const committed = commit(dir.path(), "out.txt", "mine");
    auto const written = read_written_file(committed);
    ASSERT_TRUE(written);
    // The content grows from 4 to 15 bytes, so the change shows in the size and does not depend on
    // how fine the file times are.
    testkit::write_file(dir / "out.txt", "changed content");
    auto const now = platform::facts_of_path(dir / "out.txt", platform::Links::DoNotFollow);
    ASSERT_TRUE(now);
    EXPECT_FALSE(written_file_unchanged(*written, *now));
}

TEST(WrittenFile, many_written_files_hold_no_descriptor)
{
    testkit::TempDir dir;
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Only the soft limit drops to 64. The hard limit stays as it was, because an unprivileged
    // process could not raise it again afterwards.
    rlimit const low { 64, limit.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Keeps each record alive until the end, so a descriptor held by each one would add up and run
    // into the limit long before file 500.
    std::vector<WrittenFile> kept;
    auto folder = test::folder_ref(dir.path());
    // Failures in the loop are gathered here and end it with a break. An ASSERT would return at
    // once and leave the low limit in place for later tests in the same process.
    bool all_written = true;
    for (int i = 0; i < 500 && all_written; ++i) {
        auto stage = create_stage_in(folder, "f" + std::to_string(i), Replace::No, StageKind::Plain);
        all_written = stage && write_stage_all(*stage, "x");
        if (!all_written)
            break;
        EngineProfile profile;
        auto committed = commit_stage(std::move(*stage), profile);
        all_written = committed.has_value();
        if (!all_written)
            break;
        auto written = read_written_file(*committed);
        all_written = written.has_value();
        if (all_written)
            kept.push_back(std::move(*written));
    }
    ::setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_TRUE(all_written);
    EXPECT_EQ(kept.size(), 500u);
}

TEST(SourceIdentity, is_captured_through_links_and_refuses_a_folder)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "file", "abc");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_directory(dir / "folder");
    // A link's own size would be the length of its target path, so the size of 3 checked below
    // shows that the identity belongs to the file behind it.
    auto const identity = capture_source_identity(dir / "link");
    ASSERT_TRUE(identity);
    auto const facts = platform::facts_of_path(dir / "file", platform::Links::Follow);
    ASSERT_TRUE(facts);
    EXPECT_EQ(identity->volume, facts->identity.volume);
    EXPECT_EQ(identity->file_index, facts->identity.file_id_hex());
    EXPECT_EQ(identity->size, 3u);
    EXPECT_EQ(identity->modified, facts->modified_ns);
    EXPECT_GT(identity->modified, 0u);
    EXPECT_EQ(capture_source_identity(dir / "folder").error().message(), "not a regular file");
    EXPECT_EQ(capture_source_identity(dir / "missing").error().windows_code(), 2u);
}

} // namespace
} // namespace fenk::copy
