// Staged output on real files: stages beside their targets, commits that never replace
// without leave, permissions, and failures at every step leaving no stage behind.

#include <cerrno>
#include <regex>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/file_names.h"
#include "copy/staged_output.h"
#include "copy_test_support.h"
#include "platform/output_files.h"
#include "testkit/fault_injection.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::entries_of;

// Runs the staging functions against real files in temporary folders and checks what each folder
// holds afterwards. A stage starts in create_stage_in, receives bytes from write_stage_all or
// copy_chunk_to_stage, and ends either in a commit that renames it to the target or in a discard
// that removes it. Commits take the stage by move, so a test that needs its path afterwards saves
// it first. Listing the whole folder is the recurring check, since a forgotten stage shows up
// there under its own name. Tests that inject faults skip themselves in builds without fault
// points.
TEST(StageName, carries_the_target_name_the_process_id_and_the_counter_and_fits_255_bytes)
{
    EXPECT_EQ(stage_file_name("report.pdf", 4120, 0), ".report.pdf.4120-0.fenk-part");
    std::string const long_name(255, 'a');
    // Both numbers are the largest their types hold, which gives the longest tail: 42 bytes. With
    // the leading dot that leaves 255 - 43 = 212 bytes for the target name, which is shortened so
    // that the numbers keeping stages apart stay whole.
    auto const shortened = stage_file_name(long_name, 4294967295u, 18446744073709551615u);
    EXPECT_EQ(shortened.size(), 255u);
    EXPECT_TRUE(shortened.ends_with(".4294967295-18446744073709551615.fenk-part"));
    EXPECT_TRUE(shortened.starts_with(".aaaa"));
    // A cut never splits a UTF-8 character; bytes that are not UTF-8 are cut as bytes.
    std::string const accented = std::string(240, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.txt";
    auto const cut = stage_file_name(accented, 1, 1);
    EXPECT_LE(cut.size(), 255u);
    // Strips the leading dot and the 14-byte tail, leaving the piece of the target name. Since 240
    // is even and each accented letter takes two bytes, an odd length would mean half a letter was
    // kept.
    std::string const kept = cut.substr(1, cut.size() - std::string(".1-1.fenk-part").size() - 1);
    EXPECT_TRUE(kept.size() % 2 == 0) << kept.size(); // 240 'a' and whole two-byte letters
    // 0xFF begins no valid UTF-8 sequence, so there is no character boundary to back up to and
    // exactly three bytes stay.
    EXPECT_EQ(shorten_name_bytes("ab\xFF\xFE", 3), "ab\xFF");
}

TEST(StagedOutput, writes_beside_the_target_and_commits_under_its_name_with_the_given_mode)
{
    testkit::TempDir dir;
    ::umask(022);
    // A umask of 022 clears the write bits of group and others, and 0750 has neither, so the
    // expected mode is exactly 0750.
    auto stage = create_stage_in(test::folder_ref(dir.path()), "report.pdf", Replace::No, StageKind::Plain,
        StageOptions { .new_file_mode = 0750 });
    ASSERT_TRUE(stage) << stage.error().message();
    auto const stage_name = stage->stage_name().native();
    // regex_match has to cover the whole name, so nothing may stand before the dot or after the
    // suffix. The process id and counter vary between runs and are matched only as digits.
    EXPECT_TRUE(std::regex_match(stage_name, std::regex(R"(\.report\.pdf\.[0-9]+-[0-9]+\.fenk-part)"))) << stage_name;
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { stage_name }));
    EXPECT_FALSE(fs::exists(dir / "report.pdf"));

    ASSERT_TRUE(write_stage_all(*stage, "content"));
    EngineProfile profile;
    // The commit consumes the stage and hands back the final path with a handle that is still
    // open, so a caller can go on with the file without opening it by name.
    auto committed = commit_stage(std::move(*stage), profile);
    ASSERT_TRUE(committed) << committed.error().message();
    EXPECT_EQ(committed->path, dir / "report.pdf");
    EXPECT_TRUE(committed->handle.is_open());
    EXPECT_EQ(testkit::read_file(dir / "report.pdf"), "content");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "report.pdf" }));
    EXPECT_EQ(test::mode_of(dir / "report.pdf"), 0750u);
    // Flushing and renaming are timed as separate phases, and the commit records both in the
    // profile passed to it.
    EXPECT_GT(profile.phases[static_cast<std::size_t>(Phase::Sync)].count(), 0);
    EXPECT_GT(profile.phases[static_cast<std::size_t>(Phase::Commit)].count(), 0);
}

// Learns the current counter from a first stage, plants files under the next names and expects
// creation to move on to the first free one. With a counter of 7, the names for 8, 9 and 10 are
// taken and the second stage gets 11. This relies on no other stage being made in the process
// meanwhile.
TEST(StagedOutput, two_stages_for_one_target_differ_in_their_counter_and_a_taken_name_is_skipped)
{
    testkit::TempDir dir;
    auto folder = test::folder_ref(dir.path());
    auto first = create_stage_in(folder, "a.txt", Replace::No, StageKind::Plain);
    ASSERT_TRUE(first);
    auto name = first->stage_name().native();
    // The suffix has a dash of its own, so it must go before rfind looks for the dash in front of
    // the counter: .a.txt.4120-7.fenk-part becomes .a.txt.4120-7, and 7 is read.
    name.resize(name.size() - std::string_view(".fenk-part").size());
    auto const dash = name.rfind('-');
    auto const counter = std::stoull(name.substr(dash + 1));
    // Someone else's files under the next three stage names.
    for (std::uint64_t n = counter + 1; n <= counter + 3; ++n)
        testkit::write_file(dir / stage_file_name("a.txt", static_cast<std::uint32_t>(::getpid()), n), "theirs");
    {
        // Left uncommitted at the end of the inner scope, so its destructor has to remove it
        // before the final listing.
        auto second = create_stage_in(folder, "a.txt", Replace::No, StageKind::Plain);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->stage_name().native(),
            stage_file_name("a.txt", static_cast<std::uint32_t>(::getpid()), counter + 4));
    }
    discard_stage(*first);
    EXPECT_EQ(entries_of(dir.path()).size(), 3u); // only the three planted files remain
}

// create_stage takes a whole path and splits it itself. The root has no name to create, and a bare
// name has no folder part; the latter is refused too, not resolved against the working directory.
TEST(StagedOutput, a_target_without_a_folder_fails_and_creates_nothing)
{
    auto const bare = create_stage("/", Replace::No, StageKind::Plain);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message(), "destination has no folder");
    EXPECT_EQ(bare.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(create_stage("name-only", Replace::No, StageKind::Plain).error().message(), "destination has no folder");
}

// The target name need not be free when the stage is created, only when it is committed. The
// refusal therefore comes from the commit, which also has to clean up the stage it was given.
TEST(StagedOutput, a_no_replace_commit_fails_against_an_existing_file_and_a_dangling_link)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "taken.txt", "theirs");
    // The link exists while the file it points to does not, so a check that followed links would
    // call the name free. The commit has to judge the directory entry itself.
    fs::create_symlink(dir / "nowhere", dir / "dangling.txt");
    auto folder = test::folder_ref(dir.path());
    for (auto const* target : { "taken.txt", "dangling.txt" }) {
        SCOPED_TRACE(target);
        // Created while the name was free in the caller's eyes: the commit must see it.
        auto stage = create_stage_in(folder, target, Replace::No, StageKind::Plain);
        ASSERT_TRUE(stage);
        ASSERT_TRUE(write_stage_all(*stage, "mine"));
        EngineProfile profile;
        auto const committed = commit_stage(std::move(*stage), profile);
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().kind(), ErrorKind::AlreadyExists);
        // 183 is ERROR_ALREADY_EXISTS in the Windows numbering, which errors offer alongside their
        // kind.
        EXPECT_EQ(committed.error().windows_code(), 183u);
    }
    EXPECT_EQ(testkit::read_file(dir / "taken.txt"), "theirs");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
    // A commit that wrote through the link would have created this file.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "dangling.txt", "taken.txt" }));
}

TEST(StagedOutput, replacing_keeps_the_targets_mode_and_the_old_content_until_the_rename)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "doc.txt", "old");
    ASSERT_EQ(::chmod((dir / "doc.txt").c_str(), 0640), 0);
    // The mode of the existing target, 0640, wins over new_file_mode, so 0755 must show up neither
    // on the stage nor on the result.
    auto stage = create_stage_in(test::folder_ref(dir.path()), "doc.txt", Replace::Yes, StageKind::Plain,
        StageOptions { .new_file_mode = 0755 });
    ASSERT_TRUE(stage) << stage.error().message();
    // The mode is in place before any content is written, so the new content of a restricted
    // target is not opened to more users through its stage.
    EXPECT_EQ(test::mode_of(stage->stage_path()), 0640u);
    ASSERT_TRUE(write_stage_all(*stage, "new content"));
    EXPECT_EQ(testkit::read_file(dir / "doc.txt"), "old");
    EngineProfile profile;
    ASSERT_TRUE(commit_stage(std::move(*stage), profile));
    EXPECT_EQ(testkit::read_file(dir / "doc.txt"), "new content");
    EXPECT_EQ(test::mode_of(dir / "doc.txt"), 0640u);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "doc.txt" }));
}

// On POSIX, renaming over a read-only file asks for write permission on the folder, not on the
// file, so the system alone would allow this replacement. The refusal is a check by the staging
// code, made at creation and again at commit.
TEST(StagedOutput, a_read_only_target_is_refused_on_replace_with_code_5)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "locked.txt", "keep");
    ASSERT_EQ(::chmod((dir / "locked.txt").c_str(), 0444), 0);
    auto folder = test::folder_ref(dir.path());
    auto const refused = create_stage_in(folder, "locked.txt", Replace::Yes, StageKind::Plain);
    ASSERT_FALSE(refused);
    // 5 is ERROR_ACCESS_DENIED in the Windows numbering. Refusing this early spares the caller
    // from writing content that could not be committed.
    EXPECT_EQ(refused.error().windows_code(), 5u);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "locked.txt" }));

    // Made read-only while the stage was written: the commit refuses too.
    ASSERT_EQ(::chmod((dir / "locked.txt").c_str(), 0644), 0);
    auto stage = create_stage_in(folder, "locked.txt", Replace::Yes, StageKind::Plain);
    ASSERT_TRUE(stage);
    ASSERT_TRUE(write_stage_all(*stage, "new"));
    ASSERT_EQ(::chmod((dir / "locked.txt").c_str(), 0444), 0);
    EngineProfile profile;
    // What creation saw is out of date by now. A commit that relied on that first check would
    // overwrite a file that has been locked since.
    auto const committed = commit_stage(std::move(*stage), profile);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().windows_code(), 5u);
    EXPECT_EQ(testkit::read_file(dir / "locked.txt"), "keep");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "locked.txt" }));
}

TEST(StagedOutput, a_zero_byte_file_is_committed_empty_and_a_name_that_is_not_utf8_is_kept_exactly)
{
    testkit::TempDir dir;
    std::string const name = "caf\xE9 \xFF.bin"; // Latin-1 bytes, not UTF-8
    // No write comes between creation and commit, so a stage without bytes must count as complete.
    auto stage = create_stage_in(test::folder_ref(dir.path()), name, Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    // The raw bytes stand unchanged inside the stage name; any re-encoding would show up here as a
    // failed search.
    EXPECT_NE(stage->stage_name().native().find(name), std::string::npos);
    EngineProfile profile;
    ASSERT_TRUE(commit_stage(std::move(*stage), profile));
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { name }));
    EXPECT_EQ(fs::file_size(dir / name), 0u);
}

// The target name is legal at 254 bytes, but a leading dot and a tail of at least 14 bytes would
// take an unshortened stage name to 269 or more. Only the stage name is shortened; the commit uses
// all 254 bytes.
TEST(StagedOutput, a_target_name_near_255_bytes_can_be_staged)
{
    testkit::TempDir dir;
    std::string const name = std::string(250, 'n') + ".dat";
    ASSERT_EQ(name.size(), 254u);
    auto stage = create_stage_in(test::folder_ref(dir.path()), name, Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage) << stage.error().message();
    EXPECT_LE(stage->stage_name().native().size(), 255u);
    ASSERT_TRUE(write_stage_all(*stage, "long"));
    EngineProfile profile;
    ASSERT_TRUE(commit_stage(std::move(*stage), profile));
    EXPECT_EQ(testkit::read_file(dir / name), "long");
}

TEST(StagedOutput, dropping_an_uncommitted_stage_removes_it_and_a_commit_leaves_nothing_to_discard)
{
    testkit::TempDir dir;
    auto folder = test::folder_ref(dir.path());
    {
        // Leaves scope with bytes written and no commit, as on an early return in a caller, so the
        // clean-up rests on the destructor.
        auto stage = create_stage_in(folder, "gone.txt", Replace::No, StageKind::Plain);
        ASSERT_TRUE(stage);
        ASSERT_TRUE(write_stage_all(*stage, "partial"));
    }
    EXPECT_TRUE(entries_of(dir.path()).empty());

    auto stage = create_stage_in(folder, "kept.txt", Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    EngineProfile profile;
    auto committed = commit_stage(std::move(*stage), profile);
    ASSERT_TRUE(committed);
    // Ownership went into the commit with the move, so this call must do nothing, and kept.txt has
    // to survive it.
    discard_stage(*stage); // the moved-from stage holds nothing any more
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "kept.txt" }));
}

// A discard that went by name alone would delete a file that is not its own, so it has to
// recognise the file it created.
TEST(StagedOutput, a_stage_whose_name_was_taken_over_is_not_deleted_on_discard)
{
    testkit::TempDir dir;
    auto stage = create_stage_in(test::folder_ref(dir.path()), "x.txt", Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    auto const stage_path = stage->stage_path();
    // While the stage holds its file open, removing the name does not free the inode. The file
    // planted at the same path therefore gets a different inode number and can be told apart.
    fs::remove(stage_path);
    testkit::write_file(stage_path, "someone else's");
    discard_stage(*stage);
    EXPECT_EQ(testkit::read_file(stage_path), "someone else's");
}

TEST(StagedOutput, bounds_its_single_calls)
{
    testkit::TempDir dir;
    auto stage = create_stage_in(test::folder_ref(dir.path()), "b.bin", Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    std::byte one {};
    // Never touched: the size alone refuses the call.
    std::span<std::byte const> const huge(&one, std::size_t { 4'294'967'296 });
    // 4,294,967,296 is 2^32, one more than an unsigned 32-bit length can hold. Only one byte
    // really stands behind the span, so the refusal must come before any access.
    auto const written = write_stage(*stage, huge);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "native write is too large");
    EXPECT_EQ(written.error().kind(), ErrorKind::InvalidInput);
    // A read into no space would return 0, just as the end of a file does, so an empty buffer is
    // an error and cannot pass for a finished copy.
    auto const empty = read_into(stage->handle(), {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "empty copy buffer");
    auto const too_big = read_into(stage->handle(), std::span<std::byte>(&one, std::size_t { 4'294'967'296 }));
    EXPECT_EQ(too_big.error().message(), "native read is too large");
    // 2^63 is one past the largest signed 64-bit file offset, 9,223,372,036,854,775,807.
    auto const length = set_file_length(stage->handle(), std::uint64_t { 1 } << 63);
    EXPECT_EQ(length.error().message(), "file is too large");
    // Nothing has been written, so the length comes from this call alone: the file grows from 0 to
    // 10 bytes.
    ASSERT_TRUE(set_file_length(stage->handle(), 10));
    EXPECT_EQ(fs::file_size(stage->stage_path()), 10u);
}

TEST(StagedOutput, chunk_copies_count_their_bytes_in_the_pacer)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "src.bin", std::string(300'000, 'x'));
    auto source = platform::open_source_file(dir / "src.bin", platform::ReadPattern::Sequential);
    ASSERT_TRUE(source);
    fs::create_directory(dir / "out");
    auto stage = create_stage_in(test::folder_ref(dir / "out"), "src.bin", Replace::No, StageKind::Plain);
    ASSERT_TRUE(stage);
    TransferPacer pacer(0);
    std::vector<std::byte> buffer(131'072);
    std::uint64_t total = 0;
    for (;;) {
        // With full reads, 300,000 bytes arrive as 131,072, 131,072 and 37,856; a fourth call
        // returns 0 at the end of the source and ends the loop.
        auto const read = copy_chunk_to_stage(*source, *stage, buffer, pacer);
        ASSERT_TRUE(read);
        if (*read == 0)
            break;
        total += *read;
    }
    EXPECT_EQ(total, 300'000u);
    EXPECT_EQ(pacer.bytes_copied(), 300'000u);
    EXPECT_EQ(pacer.bytes_accounted(), 300'000u);
    // With false as the last argument the four bytes of "tail" count as copied but not as
    // accounted, so the two totals part here: 300,004 against 300,000.
    ASSERT_TRUE(write_stage_chunk(*stage, bytes_of("tail"), pacer, false));
    EXPECT_EQ(pacer.bytes_copied(), 300'004u);
    EXPECT_EQ(pacer.bytes_accounted(), 300'000u);
}

// Each step made to fail in turn; nothing may be left but the untouched target.
struct StepFault {
    // Also used in the test names. "rename" is no fault point itself; the test turns it into
    // renameat or renameat2.
    char const* call;
    int error_number;
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter, so it must
// stay in the namespace of StepFault. Without it a failure would show raw bytes.
void PrintTo(StepFault const& fault, std::ostream* out)
{
    *out << fault.call << " fails with errno " << fault.error_number;
}

// The bool says whether target.txt exists beforehand and is to be replaced.
class StageFaults : public ::testing::TestWithParam<std::tuple<StepFault, bool>> { };

TEST_P(StageFaults, a_stage_that_fails_at_any_step_leaves_no_stage_and_the_target_untouched)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    auto const [fault, replace] = GetParam();
    testkit::TempDir dir;
    if (replace)
        testkit::write_file(dir / "target.txt", "original");
    // Obtained before any fault is armed, so an openat fault strikes in create_stage_in and not
    // here.
    auto folder = test::folder_ref(dir.path());

    // The lambda gives TRY a function to return from. The stage and the fault are its locals, so
    // both are gone before the folder is inspected. The stage is declared later and destroyed
    // first, so its clean-up runs with the fault still armed.
    auto const attempt = [&]() -> Result<CommittedFile> {
        std::string_view const call = fault.call;
        // A new target is committed with renameat2 (no replace), a replaced one with renameat.
        std::string const point = call == "rename" ? (replace ? "renameat" : "renameat2") : std::string(call);
        // Stays empty until the step under test is next, since arming it too early could fail a
        // previous step that makes the same call.
        std::optional<testkit::InjectedFault> injected;
        if (call == "openat")
            injected.emplace(point, fault.error_number);
        auto stage = TRY(create_stage_in(folder, "target.txt", replace ? Replace::Yes : Replace::No, StageKind::Plain));
        if (call == "write")
            injected.emplace(point, fault.error_number);
        TRY(write_stage_all(stage, std::string(100'000, 'n')));
        // Only the fsync and rename cases are still unarmed here; both calls belong to the commit.
        if (!injected)
            injected.emplace(point, fault.error_number);
        EngineProfile profile;
        return commit_stage(std::move(stage), profile);
    };
    auto const result = attempt();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is_os_error()) << result.error().message();
    // The errno of the failed step has to survive the clean-up, whose own system calls could
    // overwrite it.
    EXPECT_EQ(result.error().native_code(), fault.error_number);
    if (replace) {
        EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "target.txt" }));
        EXPECT_EQ(testkit::read_file(dir / "target.txt"), "original");
    } else {
        EXPECT_TRUE(entries_of(dir.path()).empty());
    }
}

// Eight faults, each with and without an existing target, make 16 tests.
INSTANTIATE_TEST_SUITE_P(EveryStep, StageFaults,
    ::testing::Combine(::testing::Values(StepFault { "openat", EIO }, StepFault { "openat", ENOSPC },
                           StepFault { "write", ENOSPC }, StepFault { "write", EIO }, StepFault { "fsync", EIO },
                           StepFault { "fsync", ENOSPC }, StepFault { "rename", EIO }, StepFault { "rename", ENOSPC }),
        ::testing::Bool()),
    [](::testing::TestParamInfo<std::tuple<StepFault, bool>> const& param_info) {
        auto const& step = std::get<0>(param_info.param);
        // Builds names such as openat_eio_new and fsync_enospc_replace. GoogleTest needs them
        // unique and made of letters, digits and underscores. Any errno other than EIO is named
        // enospc, so a third one needs a case of its own.
        return std::string(step.call) + "_" + (step.error_number == EIO ? "eio" : "enospc")
            + (std::get<1>(param_info.param) ? "_replace" : "_new");
    });

TEST(StagedOutput, a_disk_that_fills_midway_through_a_chunked_copy_leaves_no_stage)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    testkit::write_file(dir / "src.bin", std::string(400'000, 's'));
    fs::create_directory(dir / "out");
    testkit::write_file(dir / "out" / "src.bin", "previous version");
    auto source = platform::open_source_file(dir / "src.bin", platform::ReadPattern::Sequential);
    ASSERT_TRUE(source);
    auto stage = create_stage_in(test::folder_ref(dir / "out"), "src.bin", Replace::Yes, StageKind::Plain);
    ASSERT_TRUE(stage);
    TransferPacer pacer(0);
    std::vector<std::byte> buffer(131'072);
    // Armed only after the files and the stage are set up, so that their writes do not use up the
    // two that are let through.
    testkit::InjectedFault const full("write", ENOSPC, 2); // two chunks land, the third does not
    Result<std::size_t> copied = 0;
    int chunks = 0;
    // Stops on an error as well as on 0; the assertion below tells them apart. Of 400,000 bytes, 2
    // x 131,072 = 262,144 land, and the third chunk fails with 137,856 still to copy.
    while ((copied = copy_chunk_to_stage(*source, *stage, buffer, pacer)) && *copied > 0)
        ++chunks;
    ASSERT_FALSE(copied);
    EXPECT_EQ(chunks, 2);
    EXPECT_EQ(copied.error().windows_code(), 112u);
    // The chunk whose write failed adds nothing to the count.
    EXPECT_EQ(pacer.bytes_copied(), 262'144u);
    discard_stage(*stage);
    EXPECT_EQ(entries_of(dir / "out"), (std::vector<std::string> { "src.bin" }));
    EXPECT_EQ(testkit::read_file(dir / "out" / "src.bin"), "previous version");
}

TEST(StagedOutput, a_full_file_system_fails_the_write_and_leaves_no_stage)
{
    testkit::TempDir dir;
    std::string reason;
    // The environment may refuse a mount, and the reason given becomes the skip message. Declared
    // after `dir` and before the stage, so on leaving the test the stage goes first, then the
    // mount, then the folder beneath it.
    auto const mount = testkit::ScratchMount::make(dir.path(), "small", "tmpfs", "size=1m", reason);
    if (!mount)
        GTEST_SKIP() << reason;
    testkit::write_file(mount->path() / "target.bin", "original");
    auto stage = create_stage_in(test::folder_ref(mount->path()), "target.bin", Replace::Yes, StageKind::Plain);
    ASSERT_TRUE(stage);
    // 2 MiB cannot fit in a file system of 1 MiB, so here the kernel itself reports the full disk,
    // part of the way through the content.
    auto const written = write_stage_all(*stage, std::string(2 * 1024 * 1024, 'z'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().windows_code(), 112u) << written.error().message();
    discard_stage(*stage);
    EXPECT_EQ(entries_of(mount->path()), (std::vector<std::string> { "target.bin" }));
    EXPECT_EQ(testkit::read_file(mount->path() / "target.bin"), "original");
}

// Proof and commit are separate steps: prove_verified_stage runs the caller's check on the stage's
// handle, and commit_proven_stage gives the file its name. The stages share one folder, so the
// final listing also shows that refused.bin and cancelled.bin left nothing.
TEST(StagedOutput, verified_stages_are_proven_then_committed_and_removed_when_the_proof_fails)
{
    testkit::TempDir dir;
    auto folder = test::folder_ref(dir.path());
    EngineProfile profile;

    auto stage = create_stage_in(folder, "proved.bin", Replace::No, StageKind::Verified);
    ASSERT_TRUE(stage);
    ASSERT_TRUE(write_stage_all(*stage, "abc"));
    auto const proof
        = prove_verified_stage(*stage, profile, [](platform::FileHandle const& handle) -> Result<VerifiedProof> {
              // The stage can be re-read through its handle.
              std::array<std::byte, 8> buffer {};
              // pread takes its own offset, so the position left by writing "abc" does not matter.
              // Asked for 8 bytes, it returns the 3 there are, and that becomes byte_count.
              auto const read = ::pread(handle.native(), buffer.data(), 8, 0);
              return VerifiedProof { "digest", static_cast<std::uint64_t>(read), 7 };
          });
    ASSERT_TRUE(proof) << proof.error().message();
    EXPECT_EQ(proof->byte_count, 3u);
    EXPECT_FALSE(fs::exists(dir / "proved.bin")) << "a proof commits nothing";
    std::atomic<bool> cancelled { false };
    bool links_checked = false;
    // The commit itself calls check_links, which the flag proves. `cancelled` is passed by address
    // and has to outlive the call.
    auto committed = commit_proven_stage(std::move(*stage), profile,
        ProvenCommitInputs {
            .check_links = [&]() -> Result<void> {
                links_checked = true;
                return {};
            },
            .cancelled = &cancelled,
        });
    ASSERT_TRUE(committed) << committed.error().message();
    EXPECT_TRUE(links_checked);
    EXPECT_EQ(testkit::read_file(dir / "proved.bin"), "abc");

    {
        auto failing = create_stage_in(folder, "refused.bin", Replace::No, StageKind::Verified);
        ASSERT_TRUE(failing);
        // The callback's error reaches the caller unchanged, and the stage still belongs to the
        // caller.
        auto const refused = prove_verified_stage(
            *failing, profile, [](platform::FileHandle const&) -> Result<VerifiedProof> {
                return std::unexpected(Error::custom(ErrorKind::InvalidData, "Source and staged output do not match"));
            });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Source and staged output do not match");
    } // the unproven stage is dropped, and removed

    // A cancel stops a commit before its rename; a commit that leaves the folder's flush
    // to its caller stands once renamed.
    cancelled = true;
    auto cancelled_stage = create_stage_in(folder, "cancelled.bin", Replace::No, StageKind::Verified);
    ASSERT_TRUE(cancelled_stage);
    // Only the commit is given the flag, so creating the stage succeeded with it already set.
    // `cancelled_stage` is still in scope at the final listing, so the commit must have removed
    // the file itself.
    auto const stopped = commit_proven_stage(std::move(*cancelled_stage), profile,
        ProvenCommitInputs { .cancelled = &cancelled, .flush = FolderFlush::ByCaller });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind(), ErrorKind::Interrupted);
    cancelled = false;
    auto later_flush = create_stage_in(folder, "later.bin", Replace::No, StageKind::Verified);
    ASSERT_TRUE(later_flush);
    ASSERT_TRUE(
        commit_proven_stage(std::move(*later_flush), profile, ProvenCommitInputs { .flush = FolderFlush::ByCaller }));
    // With ByCaller the rename is done, but the folder's new entry may not have reached the disk;
    // this call is the caller's half of the commit.
    flush_committed_folder(*folder, "later.bin");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "later.bin", "proved.bin" }));
}

// A commit that went by path alone would publish whatever file now bears the stage's name. The
// swap is reported as InvalidData, and the planted file is neither renamed nor deleted.
TEST(StagedOutput, a_verified_stage_swapped_for_another_file_is_not_committed)
{
    testkit::TempDir dir;
    auto stage = create_stage_in(test::folder_ref(dir.path()), "v.bin", Replace::No, StageKind::Verified);
    ASSERT_TRUE(stage);
    auto const stage_path = stage->stage_path();
    fs::remove(stage_path);
    testkit::write_file(stage_path, "planted");
    EngineProfile profile;
    auto const committed = commit_proven_stage(std::move(*stage), profile, ProvenCommitInputs {});
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().kind(), ErrorKind::InvalidData);
    EXPECT_FALSE(fs::exists(dir / "v.bin"));
    EXPECT_EQ(testkit::read_file(stage_path), "planted");
}

// save_through_stage covers creation, writing and commit in one call. The first content is saved,
// the second is refused with the first intact, and the third replaces it. The single entry at the
// end shows that the refused save removed its stage too.
TEST(SaveThroughStage, writes_a_new_file_replaces_only_when_asked_and_leaves_no_stage)
{
    testkit::TempDir dir;
    auto const receipt = dir / "fenk-verified-receipt.json";
    ASSERT_TRUE(save_through_stage(receipt, "{\"v\":1}", Replace::No));
    auto const again = save_through_stage(receipt, "{\"v\":2}", Replace::No);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(testkit::read_file(receipt), "{\"v\":1}");
    ASSERT_TRUE(save_through_stage(receipt, "{\"v\":3}", Replace::Yes));
    EXPECT_EQ(testkit::read_file(receipt), "{\"v\":3}");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "fenk-verified-receipt.json" }));
}

} // namespace
} // namespace fenk::copy
