// Direct output on real files: direct output has no name until it is complete, and the
// downloaded-from-the-internet mark travels with every output or fails the file.

#include <cerrno>
#include <csignal>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "copy/direct_output.h"
#include "copy_test_support.h"
#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "testkit/fault_injection.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::entries_of;

// A fixed classification, so that the tests take the local path whatever file system the temp
// folder is really on.
platform::VolumeFileSystem local_volume() { return platform::classify_file_system("ext4", ""); }

// Opens a source for reading and throws on failure, since ASSERT macros do not work in a function
// that returns a value. gtest reports the exception as a failure of the test.
platform::FileHandle source_of(fs::path const& path)
{
    auto source = platform::open_source_file(path, platform::ReadPattern::Sequential);
    if (!source)
        throw std::runtime_error(source.error().message());
    return std::move(*source);
}

std::string attribute_of(fs::path const& path, char const* name)
{
    std::string value(256, '\0');
    auto const length = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (length < 0)
        return "<none>";
    // The call returns the real length and adds no terminator, so the padding is cut off before
    // the value is compared.
    value.resize(static_cast<std::size_t>(length));
    return value;
}

TEST(DirectOutput, is_nameless_while_written_and_appears_whole_at_the_finish)
{
    testkit::TempDir dir;
    ::umask(022);
    testkit::write_file(dir / "src" / "small.txt", "hello world");
    fs::create_directory(dir / "out");
    auto const source = source_of(dir / "src" / "small.txt");
    TransferPacer pacer(0);
    ChunkBuffer buffer;
    // Constructing the buffer reserves nothing; the first get() does. The check after the loop
    // sees the other side of this.
    EXPECT_FALSE(buffer.allocated());

    // The umask of 022 set above takes away write permission for group and others. 0640 has
    // neither bit, so the finished file should show exactly 0640.
    auto output = create_direct_output(test::folder_ref(dir / "out"), "small.txt", local_volume(), 0640);
    ASSERT_TRUE(output) << output.error().message();
    ASSERT_TRUE(arm_direct_output(*output));
    for (;;) {
        // Each call moves at most one buffer of bytes and returns how many it read; 0 means the
        // end of the source. The 11 bytes of "hello world" are far smaller than the buffer, so the
        // folder is checked after the data is written and before the loop ends.
        auto const read = copy_chunk_to_direct(source, *output, buffer.get(), pacer);
        ASSERT_TRUE(read) << read.error().message();
        if (*read == 0)
            break;
        EXPECT_TRUE(entries_of(dir / "out").empty()); // nothing under any name yet
    }
    EXPECT_TRUE(buffer.allocated());
    // 8'388'608 bytes are 8 MiB. The buffer has its full size however small the source is.
    EXPECT_EQ(buffer.get().size(), 8'388'608u);
    // The output and the pacer count separately and must agree on the 11 bytes.
    EXPECT_EQ(output->written(), 11u);
    EXPECT_EQ(pacer.bytes_copied(), 11u);
    EXPECT_EQ(pacer.bytes_accounted(), 11u);

    // The finish takes the output over by move, and this is the step that gives the file its name.
    // The output must not be used after it.
    auto committed = finish_direct_output(std::move(*output), source, 5);
    ASSERT_TRUE(committed) << committed.error().message();
    EXPECT_EQ(committed->path, dir / "out" / "small.txt");
    EXPECT_EQ(testkit::read_file(dir / "out" / "small.txt"), "hello world");
    EXPECT_EQ(test::mode_of(dir / "out" / "small.txt"), 0640u);
}

TEST(DirectOutput, a_zero_byte_file_is_kept_empty)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "empty", "");
    fs::create_directory(dir / "out");
    auto const source = source_of(dir / "empty");
    auto output = create_direct_output(test::folder_ref(dir / "out"), "empty", local_volume());
    ASSERT_TRUE(output);
    // No chunk is written at all. The finish alone has to produce the empty file, so an empty
    // source needs no special handling by the caller.
    ASSERT_TRUE(finish_direct_output(std::move(*output), source, 5));
    EXPECT_EQ(entries_of(dir / "out"), (std::vector<std::string> { "empty" }));
    EXPECT_EQ(fs::file_size(dir / "out" / "empty"), 0u);
}

TEST(DirectOutput, an_existing_target_or_dangling_link_gives_the_already_exists_error)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "taken", "theirs");
    // The link's target does not exist, so an existence check that follows links would call this
    // name free.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    auto folder = test::folder_ref(dir.path());
    for (auto const* name : { "taken", "dangling" }) {
        // Without NameSeen::Free the creation looks at the name itself and fails early, before any
        // data is copied. A file and a dangling link give the same kind and code.
        auto const output = create_direct_output(folder, name, local_volume());
        ASSERT_FALSE(output) << name;
        EXPECT_EQ(output.error().kind(), ErrorKind::AlreadyExists);
        EXPECT_EQ(output.error().windows_code(), 80u);
    }
    // The refusal must leave both entries as they were: the file keeps its content and the link is
    // still a link.
    EXPECT_EQ(testkit::read_file(dir / "taken"), "theirs");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST(DirectOutput, a_name_taken_before_the_finish_is_left_alone_and_nothing_is_kept)
{
    // Taken after the creation; or before it, when the caller had seen the name free
    // a moment earlier and the creation does not look again.
    for (bool const taken_before_creation : { false, true }) {
        SCOPED_TRACE(taken_before_creation ? "taken before the creation" : "taken after the creation");
        testkit::TempDir dir;
        testkit::write_file(dir / "src", "mine");
        fs::create_directory(dir / "out");
        auto const source = source_of(dir / "src");
        if (taken_before_creation)
            testkit::write_file(dir / "out" / "race", "other program");
        // NameSeen::Free passes on what the caller saw, so creation succeeds even in the round
        // where the name is already taken. The conflict then has to be caught at the finish.
        auto output = create_direct_output(test::folder_ref(dir / "out"), "race", local_volume(), 0666, NameSeen::Free);
        ASSERT_TRUE(output);
        ASSERT_TRUE(write_direct_output(*output, bytes_of("mine")));
        if (!taken_before_creation)
            testkit::write_file(dir / "out" / "race", "other program");
        // The name is claimed here without replacing anything, so both rounds end in the same
        // error whichever moment the other program chose.
        auto const finished = finish_direct_output(std::move(*output), source, 5);
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().kind(), ErrorKind::AlreadyExists);
        EXPECT_EQ(testkit::read_file(dir / "out" / "race"), "other program");
        // Only the other program's file is left. The rejected output leaves no partial or
        // temporary file next to it.
        EXPECT_EQ(entries_of(dir / "out"), (std::vector<std::string> { "race" }));
    }
}

TEST(DirectOutput, a_source_that_changed_size_fails_with_both_numbers_and_leaves_no_file)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "src", "12345");
    fs::create_directory(dir / "out");
    auto const source = source_of(dir / "src");
    auto output = create_direct_output(test::folder_ref(dir / "out"), "grown", local_volume());
    ASSERT_TRUE(output);
    ASSERT_TRUE(write_direct_output(*output, bytes_of("12345")));
    // The source grows after its 5 bytes were copied and before the finish. Planned and written
    // sizes still agree, 5 and 5, so only asking the open source for its size again reveals the 7.
    testkit::write_file(dir / "src", "1234567");
    auto const finished = finish_direct_output(std::move(*output), source, 5);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message(),
        "the source changed while it was copied (planned 5 bytes, 5 bytes written, source now 7 bytes); the partial "
        "copy was removed");
    EXPECT_EQ(finished.error().kind(), ErrorKind::InvalidData);
    EXPECT_TRUE(entries_of(dir / "out").empty());
}

TEST(DirectOutput, bytes_written_ahead_carry_the_source_time_and_a_later_change_of_the_source_is_still_refused)
{
    struct Row {
        char const* name;
        char const* changed_to; // the source's bytes after they were written ahead, if they change
    };
    // A null second field means that the source is left alone and the finish should succeed.
    std::vector<Row> const rows { { "unchanged", nullptr }, { "grown after it was written ahead", "1234567" } };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        testkit::write_file(dir / "src", "12345");
        fs::create_directory(dir / "out");
        // The time is handed to the call and is not the source file's own, so a match cannot come
        // from the clock. Its last nine digits, 123'456'789, would show any rounding to
        // microseconds or seconds.
        std::uint64_t const modified_ns = 1'600'000'000'123'456'789;
        auto const source = source_of(dir / "src");
        // One call creates the output, copies the source and sets the time. The file still has no
        // name after it, which is why the folder is checked for being empty before the finish.
        auto output
            = write_direct_ahead(test::folder_ref(dir / "out"), "copy", local_volume(), 0644, source, 5, modified_ns);
        ASSERT_TRUE(output) << output.error().message();
        EXPECT_TRUE(output->finished_ahead());
        EXPECT_TRUE(entries_of(dir / "out").empty());
        if (row.changed_to)
            testkit::write_file(dir / "src", row.changed_to);

        // Writing ahead does not skip the final check: the source's size is compared at this
        // point, not at the time the bytes were read.
        auto const finished = finish_direct_output(std::move(*output), source, 5);
        if (row.changed_to) {
            ASSERT_FALSE(finished);
            EXPECT_EQ(finished.error().message(),
                "the source changed while it was copied (planned 5 bytes, 5 bytes written, source now 7 bytes); the "
                "partial copy was removed");
            EXPECT_TRUE(entries_of(dir / "out").empty());
            // The changed row ends here, since it has no finished file whose time and identity
            // could be read.
            continue;
        }
        ASSERT_TRUE(finished) << finished.error().message();
        EXPECT_EQ(testkit::read_file(dir / "out/copy"), "12345");
        // The facts that the finish returns are compared with a fresh look at the file on disk, so
        // a caller can use them without another lookup.
        auto const on_disk = platform::facts_of_path(dir / "out/copy", platform::Links::DoNotFollow);
        ASSERT_TRUE(on_disk);
        EXPECT_EQ(on_disk->modified_ns, modified_ns);
        ASSERT_TRUE(finished->facts);
        EXPECT_EQ(finished->facts->modified_ns, modified_ns);
        EXPECT_EQ(finished->facts->identity, on_disk->identity);
        EXPECT_EQ(finished->facts->size, 5u);
    }
}

TEST(DirectOutput, dropped_before_the_finish_leaves_nothing)
{
    testkit::TempDir dir;
    {
        // The output lives only in this inner block. Its destructor has run by the time the folder
        // is checked, and no finish was called.
        auto output = create_direct_output(test::folder_ref(dir.path()), "cancelled", local_volume());
        ASSERT_TRUE(output);
        ASSERT_TRUE(write_direct_output(*output, bytes_of(std::string(100'000, 'c'))));
    }
    EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(DirectOutput, a_process_killed_in_the_middle_of_a_copy_leaves_no_file)
{
    testkit::TempDir dir;
    // The pipe lets the child report that its data is written, so the parent does not have to
    // guess with a delay.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner, or the remaining tests would run twice. It
    // waits in pause() for the signal, and _exit stands behind that.
    if (child == 0) {
        auto output = create_direct_output(test::folder_ref(dir.path()), "interrupted", local_volume());
        if (output && write_direct_output(*output, bytes_of(std::string(500'000, 'i'))))
            (void)!::write(ready[1], "x", 1);
        ::pause(); // killed here, the output still open
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has written its 500'000 bytes, so the kill hits an output that really
    // holds data. SIGKILL cannot be caught, so no destructor gets to clean up: the file vanishes
    // because it never had a name.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Confirms that the child died from the signal and did not leave through _exit(0), which would
    // test something else.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(DirectOutput, a_network_volume_or_one_without_unnamed_files_is_refused_for_staging)
{
    testkit::TempDir dir;
    auto folder = test::folder_ref(dir.path());
    // The folder is really the local temp folder. The refusal comes from the "nfs4" classification
    // passed in.
    auto const remote = create_direct_output(folder, "x", platform::classify_file_system("nfs4", ""));
    ASSERT_FALSE(remote);
    EXPECT_EQ(remote.error().kind(), ErrorKind::Unsupported);
    EXPECT_EQ(remote.error().message(), "direct writes need a local NTFS drive, not a network nfs4");

    // The skip comes after the network case on purpose: that half needs no injected fault and runs
    // in each build.
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    // Makes the open fail as it would on a file system without unnamed files. The folder was
    // opened before this, so the fault meets the creation of the output and not the setup.
    testkit::InjectedFault const no_tmpfile("openat", EOPNOTSUPP);
    auto const unsupported = create_direct_output(folder, "x", platform::classify_file_system("vfat", ""));
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error().message(), "direct writes need a local NTFS drive, not vfat");
    EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(DirectOutput, write_failures_leave_nothing_behind)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    testkit::write_file(dir / "src", std::string(4096, 's'));
    fs::create_directory(dir / "out");
    // Each error gets a fresh source handle and output, both times under the same name, so the
    // second round would also suffer if the first left something behind.
    for (int const error_number : { ENOSPC, EIO }) {
        auto const source = source_of(dir / "src");
        auto output = create_direct_output(test::folder_ref(dir / "out"), "file", local_volume());
        ASSERT_TRUE(output);
        TransferPacer pacer(0);
        ChunkBuffer buffer;
        {
            // The fault is limited to this block, which keeps it to the one copy under test.
            testkit::InjectedFault const full("write", error_number);
            auto const copied = copy_chunk_to_direct(source, *output, buffer.get(), pacer);
            ASSERT_FALSE(copied);
            // The system's error number has to come through unchanged, so that a full disk can be
            // told apart from a read or write error.
            EXPECT_EQ(copied.error().native_code(), error_number);
        }
    }
    EXPECT_TRUE(entries_of(dir / "out").empty());
}

TEST(DownloadedMark, travels_to_direct_and_staged_outputs_and_is_absent_when_the_source_has_none)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "src" / "marked.exe", "MZ");
    testkit::write_file(dir / "src" / "plain.txt", "p");
    // The value has CRLF line ends and several lines, so the comparisons below show that it is
    // carried byte for byte and not parsed and rebuilt.
    std::string const zone = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.test/\r\n";
    ASSERT_EQ(::setxattr((dir / "src" / "marked.exe").c_str(), "user.Zone.Identifier", zone.data(), zone.size(), 0), 0);
    fs::create_directory(dir / "out");
    auto folder = test::folder_ref(dir / "out");

    auto const marked = source_of(dir / "src" / "marked.exe");
    auto direct = create_direct_output(folder, "direct.exe", local_volume());
    ASSERT_TRUE(direct);
    // The mark goes onto the open output while it has no name yet. The file therefore never
    // appears in the folder without its mark.
    ASSERT_TRUE(copy_zone_identifier(marked, direct->handle()));
    ASSERT_TRUE(write_direct_output(*direct, bytes_of("MZ")));
    ASSERT_TRUE(finish_direct_output(std::move(*direct), marked, 5));
    EXPECT_EQ(attribute_of(dir / "out" / "direct.exe", "user.Zone.Identifier"), zone);

    auto stage = create_stage_in(folder, "staged.exe", Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    // The same function serves staged output, again before the commit that gives the file its
    // final name.
    ASSERT_TRUE(copy_zone_identifier(marked, stage->handle()));
    EngineProfile profile;
    ASSERT_TRUE(commit_stage(std::move(*stage), profile));
    EXPECT_EQ(attribute_of(dir / "out" / "staged.exe", "user.Zone.Identifier"), zone);

    auto const plain = source_of(dir / "src" / "plain.txt");
    auto plain_stage = create_stage_in(folder, "plain.txt", Replace::No, StageKind::Plain);
    ASSERT_TRUE(plain_stage);
    // A source without a mark is a success, not an error, and nothing is set on the output.
    ASSERT_TRUE(copy_zone_identifier(plain, plain_stage->handle()));
    ASSERT_TRUE(commit_stage(std::move(*plain_stage), profile));
    EXPECT_EQ(attribute_of(dir / "out" / "plain.txt", "user.Zone.Identifier"), "<none>");
}

TEST(DownloadedMark, a_destination_that_cannot_keep_it_fails_the_file_with_the_specified_text)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "marked.exe", "MZ");
    testkit::write_file(dir / "plain.txt", "p");
    // The length of 8 covers "ZoneId=3" without the terminating zero.
    ASSERT_EQ(::setxattr((dir / "marked.exe").c_str(), "user.Zone.Identifier", "ZoneId=3", 8, 0), 0);
    std::string reason;
    // ramfs keeps no extended attributes at all (a tmpfs keeps user ones on new kernels).
    auto const mount = testkit::ScratchMount::make(dir.path(), "ram", "ramfs", "", reason);
    if (!mount)
        GTEST_SKIP() << reason;
    auto folder = test::folder_ref(mount->path());
    // The volume is read from the mounted folder instead of using local_volume(), so the test also
    // proves that it really runs on ramfs.
    auto volume = platform::volume_file_system(folder->handle);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->name, "ramfs");

    auto const marked = source_of(dir / "marked.exe");
    {
        auto direct = create_direct_output(folder, "direct.exe", *volume);
        // The file itself can be created on this file system. Only the mark fails, so the error
        // must come from copying the mark and not from the creation.
        ASSERT_TRUE(direct) << direct.error().message();
        auto const copied = copy_zone_identifier(marked, direct->handle());
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().message(),
            "the destination cannot keep this file's downloaded-from-the-internet "
            "mark (Operation not supported (os error 50))");
        EXPECT_EQ(copied.error().kind(), ErrorKind::Unsupported);
    }
    {
        // The staged output is dropped at the end of its block like the direct one before it. The
        // final listing relies on this: neither refused file may be there.
        auto stage = create_stage_in(folder, "staged.exe", Replace::No, StageKind::Plain);
        ASSERT_TRUE(stage);
        EXPECT_FALSE(copy_zone_identifier(marked, stage->handle()));
    }
    // A file without a mark copies there as usual.
    auto const plain = source_of(dir / "plain.txt");
    auto stage = create_stage_in(folder, "plain.txt", Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    // With no mark to carry, the lack of extended attributes does not matter and the copy goes
    // through.
    EXPECT_TRUE(copy_zone_identifier(plain, stage->handle()));
    EngineProfile profile;
    ASSERT_TRUE(commit_stage(std::move(*stage), profile));
    EXPECT_EQ(entries_of(mount->path()), (std::vector<std::string> { "plain.txt" }));
}

TEST(DirectOutput, a_name_that_is_not_utf8_is_written_under_exactly_its_own_bytes)
{
    testkit::TempDir dir;
    // A lone E9 byte followed by an ASCII letter or a dot is not valid UTF-8. Any conversion on
    // the way would change or reject the name.
    std::string const name = "r\xE9sum\xE9.txt";
    testkit::write_file(dir / "src", "cv");
    fs::create_directory(dir / "out");
    auto const source = source_of(dir / "src");
    auto output = create_direct_output(test::folder_ref(dir / "out"), name, local_volume());
    ASSERT_TRUE(output);
    ASSERT_TRUE(write_direct_output(*output, bytes_of("cv")));
    ASSERT_TRUE(finish_direct_output(std::move(*output), source, 5));
    // entries_of returns native names without conversion, so this compares the exact bytes on
    // disk.
    EXPECT_EQ(entries_of(dir / "out"), (std::vector<std::string> { name }));
}

} // namespace
} // namespace fenk::copy
