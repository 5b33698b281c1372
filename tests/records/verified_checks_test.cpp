// The checks of Verified Delivery against real files: which volumes pass, the
// planned identity of a source, and the proof of a stage.

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "copy/transfer_control.h"
#include "copy/transfer_pacer.h"
#include "platform/output_files.h"
#include "records/verified_delivery.h"
#include "testkit/fault_injection.h"
#include "testkit/ntfs_volume.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

// A view, not a copy: the text has to outlive the span.
std::span<std::byte const> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Opens for reading and writing without creating or truncating, so a stage keeps the bytes already
// written to it.
platform::FileHandle open_read_write(std::filesystem::path const& path)
{
    return platform::FileHandle(::open(path.c_str(), O_RDWR | O_CLOEXEC));
}

// A folder that can't be opened gives its own error, which keeps it apart from one on a refused
// file system.
Result<void> folder_check(std::filesystem::path const& folder)
{
    auto handle = platform::open_folder(folder);
    if (!handle)
        return std::unexpected(handle.error());
    return require_local_ntfs(*handle);
}

TEST(LocalNtfs, a_folder_on_the_build_trees_disk_and_a_real_ntfs_volume_pass)
{
    testkit::TempDir dir;
    auto const local = folder_check(dir.path());
    EXPECT_TRUE(local) << local.error().message();

    std::string reason;
    // Making a volume can be impossible on the machine at hand. The test is then skipped with the
    // reason, after the check of the local disk has already run.
    auto const ntfs = testkit::NtfsVolume::make(dir.path(), 16, reason);
    if (!ntfs)
        GTEST_SKIP() << reason;
    auto const on_ntfs = folder_check(ntfs->path());
    EXPECT_TRUE(on_ntfs) << on_ntfs.error().message();
    testkit::write_file(ntfs->path() / "f", "x");
    // The check takes an open handle, and it must accept a file's as well as a folder's.
    auto const file = platform::open_source_file(ntfs->path() / "f", platform::ReadPattern::Sequential);
    ASSERT_TRUE(file);
    EXPECT_TRUE(require_local_ntfs(*file));
}

TEST(LocalNtfs, tmpfs_and_ramfs_are_refused_with_the_text_the_front_end_knows)
{
    testkit::TempDir dir;
    for (auto const* type : { "tmpfs", "ramfs" }) {
        std::string reason;
        // Both types keep their files in memory, so nothing read back from them could prove what
        // reached a drive.
        auto const mount = testkit::ScratchMount::make(dir.path(), type, type, "", reason);
        if (!mount)
            GTEST_SKIP() << reason;
        auto const checked = folder_check(mount->path());
        ASSERT_FALSE(checked) << type;
        // The whole sentence is compared because the front end recognises it. A change of wording
        // here has to be made there too.
        EXPECT_EQ(checked.error().message(),
            "Verified Delivery requires a local destination drive formatted as ext4, XFS, Btrfs, F2FS or NTFS");
        EXPECT_EQ(checked.error().kind(), ErrorKind::Unsupported);
    }
}

TEST(PlannedIdentity, only_a_regular_file_of_the_planned_size_is_planned)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "a", "12345");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "a", dir / "link");

    auto const planned = read_planned_identity(dir / "a", 5);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->size, 5u);
    // The file has 5 bytes and the plan says 4, which counts as a change since planning.
    EXPECT_EQ(read_planned_identity(dir / "a", 4).error().message(), "Source changed after planning");
    // The size passed for the folder doesn't matter: its type already refuses it.
    EXPECT_EQ(read_planned_identity(dir / "folder", 0).error().message(), "Verified Delivery requires regular files");
    // The link leads to a regular file of the right size and is still refused, so the link itself
    // is examined and not its target.
    EXPECT_EQ(read_planned_identity(dir / "link", 5).error().message(), "Verified Delivery requires regular files");
    // A missing file is reported under the Windows number for "file not found", 2.
    EXPECT_EQ(read_planned_identity(dir / "gone", 5).error().windows_code(), 2u);
}

TEST(PlannedIdentity, a_source_rewritten_with_the_same_size_or_replaced_is_no_longer_the_planned_one)
{
    testkit::TempDir dir;
    auto const path = dir / "a";
    testkit::write_file(path, "12345");
    auto const planned = read_planned_identity(path, 5).value();
    {
        // The inner scope closes this handle before the path is written again.
        auto const source = platform::open_source_file(path, platform::ReadPattern::Sequential).value();
        EXPECT_TRUE(check_source_unchanged(source, planned));
    }

    // The same size, another content: the last-write time moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Both texts have 5 bytes, so the size can't give the rewrite away. The pause before it makes
    // sure that the clock has moved on.
    testkit::write_file(path, "54321");
    {
        auto const source = platform::open_source_file(path, platform::ReadPattern::Sequential).value();
        EXPECT_EQ(check_source_unchanged(source, planned).error().message(), "Source changed after planning");
    }

    // Another file under the name, with the planned size and time.
    auto const replanned = read_planned_identity(path, 5).value();
    testkit::write_file(dir / "b", "54321");
    // Splits nanoseconds into the two fields of a timespec: 1'700'000'000'123'456'789 becomes
    // 1'700'000'000 seconds and 123'456'789 nanoseconds. UTIME_OMIT leaves the access time alone.
    timespec const times[2] = { { 0, UTIME_OMIT },
        { static_cast<time_t>(replanned.modified_ns / 1'000'000'000),
            static_cast<long>(replanned.modified_ns % 1'000'000'000) } };
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "b").c_str(), times, 0), 0);
    // A rename keeps the last-write time just set. The path now leads to another file whose size
    // and time both agree with the plan, so the check must look at more than those two.
    std::filesystem::rename(dir / "b", path);
    auto const source = platform::open_source_file(path, platform::ReadPattern::Sequential).value();
    EXPECT_EQ(check_source_unchanged(source, replanned).error().message(), "Source changed after planning");
}

// A source and a stage that holds what was copied from it, with the digest fed as
// the copy loop feeds it.
struct StagedCopy {
    // Declared first and therefore destroyed last, after the handles to the files inside it have
    // been closed.
    testkit::TempDir dir;
    PlannedIdentity planned;
    platform::FileHandle source;
    platform::FileHandle stage;
    std::unique_ptr<SourceDigest> digest = start_source_digest();
    // Smaller than the longer test content, so reading back takes several rounds: 23 bytes need at
    // least four, 7 + 7 + 7 + 2.
    std::vector<std::byte> buffer = std::vector<std::byte>(7);
    copy::TransferPacer pacer { 0 };
    // The tests set its flags from a second thread while verify() runs on the first.
    copy::TransferControl control;

    // The source is written before its identity is planned, and opened after that, so a new
    // StagedCopy is consistent. Tests then spoil one part of it before calling verify().
    explicit StagedCopy(std::string_view content)
    {
        testkit::write_file(dir / "source", content);
        testkit::write_file(dir / "stage", content);
        planned = read_planned_identity(dir / "source", content.size()).value();
        source = platform::open_source_file(dir / "source", platform::ReadPattern::Sequential).value();
        stage = open_read_write(dir / "stage");
        // Fed from the text and not from the file, so a test can put another digest in its place
        // to play a copy that read something else.
        digest->update(bytes_of(content));
    }

    Result<copy::VerifiedProof> verify()
    {
        // The callback is how a pause or a cancel reaches the read-back: it waits while the
        // control is paused, and its failure ends the verification.
        return verify_staged_output(
            *digest, stage, source, planned, buffer, [this] { return pacer.wait_while_paused(control); });
    }
};

TEST(VerifyStagedOutput, a_faithful_stage_is_proven_with_its_digest_and_time)
{
    StagedCopy copied("hello\n");
    auto const proof = copied.verify();
    ASSERT_TRUE(proof) << proof.error().message();
    // The SHA-256 of the six bytes of "hello\n", written out so that the result isn't checked
    // against the code that computed it.
    EXPECT_EQ(proof->sha256, "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03");
    EXPECT_EQ(proof->byte_count, 6u);
    auto const now_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    // The clock is read after the proof, so the proof can't be later. The lower bound of a minute
    // catches a wrong unit, such as seconds, without depending on the machine's speed.
    EXPECT_LE(proof->verified_at_unix_ms, now_ms);
    EXPECT_GT(proof->verified_at_unix_ms + 60'000, now_ms);

    StagedCopy empty("");
    auto const nothing = empty.verify();
    ASSERT_TRUE(nothing);
    // An empty file is proven like any other. This is the SHA-256 of no bytes at all.
    EXPECT_EQ(nothing->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(nothing->byte_count, 0u);
}

TEST(VerifyStagedOutput, a_stage_altered_before_the_commit_or_of_another_length_does_not_match)
{
    // One text has the same 6 bytes in length but a different last one, one is a byte short and
    // one a byte long. The length has to be compared as well as the bytes: "hello\n\n" begins with
    // the right content.
    for (auto const* altered : { "hello!", "hello", "hello\n\n" }) {
        StagedCopy copied("hello\n");
        testkit::write_file(copied.dir / "stage", altered); // the same file, rewritten through another handle
        auto const proof = copied.verify();
        ASSERT_FALSE(proof) << altered;
        EXPECT_EQ(proof.error().message(), "Source and staged output do not match");
        EXPECT_EQ(proof.error().kind(), ErrorKind::InvalidData);
    }
}

TEST(VerifyStagedOutput, a_source_that_changed_or_was_read_short_fails_before_anything_is_compared)
{
    // The stage still matches the digest, so the source's growth from 6 to 12 bytes is the one
    // thing that can fail.
    StagedCopy grown("hello\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    testkit::write_file(grown.dir / "source", "hello\nworld\n");
    EXPECT_EQ(grown.verify().error().message(), "Source changed after planning");

    StagedCopy short_read("hello\n");
    // A new digest is fed 4 of the 6 planned bytes, as if the copy had met an early end of file.
    // The answer blames the source and not the stage, because the count is checked against the
    // plan before the stage is compared.
    short_read.digest = start_source_digest();
    short_read.digest->update(bytes_of("hell"));
    EXPECT_EQ(short_read.verify().error().message(), "Source changed after planning");
}

TEST(VerifyStagedOutput, a_pause_holds_the_read_back_and_a_cancel_during_it_interrupts)
{
    StagedCopy copied("some bytes to read back");
    // Set before verify() starts, so the read-back is certain to meet the pause.
    copied.control.paused.store(true);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        copied.control.cancelled.store(true);
    });
    auto const proof = copied.verify();
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    canceller.join();
    ASSERT_FALSE(proof);
    EXPECT_EQ(proof.error().kind(), ErrorKind::Interrupted);

    // The other way out of a pause: once the flag is cleared, the read-back goes on and the proof
    // is complete.
    StagedCopy resumed("some bytes to read back");
    resumed.control.paused.store(true);
    std::thread resumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        resumed.control.paused.store(false);
    });
    auto const later = resumed.verify();
    resumer.join();
    EXPECT_TRUE(later) << later.error().message();
}

TEST(VerifyStagedOutput, the_read_back_leaves_the_cache_so_that_it_reads_the_device)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    // Built before the fault is set, so the failing call can only be met inside verify().
    StagedCopy copied("hello\n");
    // Dropping the cached pages is part of the proof: without it the bytes read back
    // could be the ones just written, not the ones on the device.
    testkit::InjectedFault const refused("posix_fadvise", EINVAL);
    auto const proof = copied.verify();
    ASSERT_FALSE(proof);
    // EINVAL is reported under its Windows number, 87. The bytes themselves match here, so the
    // failure comes from the refused call alone.
    EXPECT_EQ(proof.error().windows_code(), 87u);
}

} // namespace
} // namespace fenk::records
