// The conflict channel: answers reach only their own conflict; the wait runs in 100 ms slices
// and notices a cancel without being woken; keep-both names.

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "copy/conflict_channel.h"
#include "support/text.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Walks a ConflictChannel through its order of calls: begin_transfer names the active transfer,
// post_conflict registers a question for it, answer_conflict or resolve_conflict stores a code,
// and wait_conflict_answer takes that code and clears the question. The codes are 0 for overwrite,
// 1 for skip and 2 for keep both. Waits that must block run through std::async, so a test can act
// on the channel meanwhile. The later tests check keep_both_name, which asks a predicate whether a
// path is taken, or looks at the disk when given none.
TEST(ConflictChannel, answer_conflict_refuses_stale_missing_mismatched_and_repeated_answers)
{
    ConflictChannel channel;
    // No transfer has begun yet, so any id counts as stale.
    EXPECT_EQ(answer_conflict(channel, "1", "1", 0).error(), "Conflict answer belongs to a stale transfer");
    begin_transfer(channel, "7");
    EXPECT_EQ(answer_conflict(channel, "6", "1", 0).error(), "Conflict answer belongs to a stale transfer");
    EXPECT_EQ(answer_conflict(channel, "7", "1", 0).error(), "There is no pending conflict");
    post_conflict(channel, "6", "1"); // another transfer: ignored
    EXPECT_EQ(answer_conflict(channel, "7", "1", 0).error(), "There is no pending conflict");
    post_conflict(channel, "7", "3");
    EXPECT_EQ(answer_conflict(channel, "7", "2", 0).error(), "Conflict answer does not match the pending conflict");
    // The mismatched answer before this one left the question open, so the right id can still
    // answer it.
    EXPECT_TRUE(answer_conflict(channel, "7", "3", 2));
    EXPECT_EQ(answer_conflict(channel, "7", "3", 0).error(), "Conflict has already been answered");

    std::atomic<bool> cancelled { false };
    // The answer came before the wait began. It is kept in the channel, so the wait returns it
    // instead of missing the wake-up.
    EXPECT_EQ(wait_conflict_answer(channel, "7", "3", cancelled), 2);
    EXPECT_FALSE(channel.pending);
    EXPECT_EQ(channel.answer, no_conflict_answer);
    // The transfer id stays after the conflict until the next job.
    EXPECT_EQ(channel.active_transfer_id, "7");
}

TEST(ConflictChannel, a_waiting_job_takes_an_answer_given_from_another_thread)
{
    ConflictChannel channel;
    begin_transfer(channel, "1");
    post_conflict(channel, "1", "5");
    std::atomic<bool> cancelled { false };
    // The lambda borrows the channel and the flag. Both are declared before the future, whose
    // destructor joins the thread, so they outlive the waiter even when an assertion leaves the
    // test early.
    auto waiter = std::async(std::launch::async, [&] { return wait_conflict_answer(channel, "1", "5", cancelled); });
    // Gives the waiter time to block first, so the answer normally has to wake it.
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(resolve_conflict(channel, "1", "5", "overwrite"));
    ASSERT_EQ(waiter.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);
}

TEST(ConflictChannel, a_cancel_ends_the_wait_within_one_slice_without_a_wake_up)
{
    ConflictChannel channel;
    begin_transfer(channel, "1");
    post_conflict(channel, "1", "1");
    std::atomic<bool> cancelled { false };
    auto waiter = std::async(std::launch::async, [&] { return wait_conflict_answer(channel, "1", "1", cancelled); });
    // Still waiting after several slices: a slice that ends without an answer waits again.
    EXPECT_EQ(waiter.wait_for(350ms), std::future_status::timeout);
    cancelled = true; // nobody notifies the condition variable: only the slice ends the wait
    // The limit is far above one 100 ms slice so that a loaded machine does not fail the test.
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 1);

    // Already cancelled: no wait at all, even with an answer waiting.
    post_conflict(channel, "1", "2");
    ASSERT_TRUE(answer_conflict(channel, "1", "2", 0));
    // The stored answer is 0, so the 1 shows that the cancel is looked at before the answer.
    EXPECT_EQ(wait_conflict_answer(channel, "1", "2", cancelled), 1);
}

TEST(ConflictChannel, a_new_transfer_releases_the_old_waiter_with_skip)
{
    ConflictChannel channel;
    begin_transfer(channel, "1");
    post_conflict(channel, "1", "1");
    std::atomic<bool> cancelled { false };
    auto waiter = std::async(std::launch::async, [&] { return wait_conflict_answer(channel, "1", "1", cancelled); });
    std::this_thread::sleep_for(20ms);
    begin_transfer(channel, "2");
    ASSERT_EQ(waiter.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 1);
    // A conflict that was never registered is no pending one either.
    EXPECT_EQ(wait_conflict_answer(channel, "2", "9", cancelled), 1);
}

TEST(ConflictChannel, resolve_conflict_maps_the_action_words_exactly)
{
    ConflictChannel channel;
    begin_transfer(channel, "1");
    post_conflict(channel, "1", "1");
    EXPECT_EQ(resolve_conflict(channel, "1", "1", "Overwrite").error(), "Unknown conflict action: Overwrite");
    EXPECT_EQ(resolve_conflict(channel, "1", "1", "keep-both").error(), "Unknown conflict action: keep-both");
    EXPECT_EQ(channel.answer, no_conflict_answer); // the channel was not touched
    EXPECT_TRUE(resolve_conflict(channel, "1", "1", "keep_both"));
    EXPECT_EQ(channel.answer, 2);
    EXPECT_EQ(conflict_action_code("skip"), 1);
    EXPECT_EQ(conflict_action_code("overwrite"), 0);
}

TEST(KeepBothName, numbers_the_stem_and_keeps_the_extension)
{
    auto const none = [](fs::path const&) { return false; };
    EXPECT_EQ(keep_both_name("/d", "report.pdf", none), "/d/report (1).pdf");
    EXPECT_EQ(keep_both_name("/d", "archive.tar.gz", none), "/d/archive.tar (1).gz");
    EXPECT_EQ(keep_both_name("/d", "Makefile", none), "/d/Makefile (1)");
    EXPECT_EQ(keep_both_name("/d", ".profile", none), "/d/.profile (1)");
    EXPECT_EQ(keep_both_name("/d", "notes.", none), "/d/notes (1).");
    EXPECT_EQ(keep_both_name("/d", "caf\xE9.txt", none), "/d/caf\xE9 (1).txt"); // bytes kept as they are
    // The name is 253 + 2 = 255 bytes before numbering. The number takes 4 bytes and the extension
    // 2, so the stem is cut to 249 to come out at 255 again.
    std::string const long_stem(253, 's');
    auto const shortened = keep_both_name("/d", long_stem + ".x", none);
    EXPECT_EQ(shortened.filename().native().size(), 255u);
    EXPECT_TRUE(shortened.filename().native().ends_with(" (1).x"));
}

// Names at the file system's 255-byte limit: the number always goes in, and the name
// still fits, cut only between whole characters.
TEST(KeepBothName, a_name_at_the_length_limit_keeps_its_number_and_fits)
{
    struct Row {
        char const* name;
        std::string file_name;
        unsigned taken; // numbers already in use, from 1
        std::string ends_with;
        std::string starts_with;
    };
    // 125 two-byte characters make 250 bytes. The ending " (1).txt" takes 8 of the 255, which
    // leaves 247: an odd count, so a plain byte cut would split a character and fail the UTF-8
    // check.
    std::string e_acute;
    for (int i = 0; i < 125; ++i)
        e_acute += "\xC3\xA9";
    // The thousandth copy needs 7 bytes for its number instead of 4, so a stem cut sized for one
    // digit would overflow. In the row after it the extension alone takes 254 bytes, so the number
    // goes to the end of the shortened name and the extension is not preserved.
    Row const rows[] = {
        { "multi-byte stem", e_acute + ".txt", 0, "\xC3\xA9 (1).txt", "\xC3\xA9" },
        { "a thousandth copy", std::string(251, 'k') + ".bin", 999, "k (1000).bin", "kkk" },
        { "an extension with no room for the number", "a." + std::string(253, 'e'), 0, " (1)", "a.eee" },
        { "a leading dot", "." + std::string(254, 'p'), 0, " (1)", ".ppp" },
        { "no extension", std::string(255, 'm'), 0, "m (1)", "mmm" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_LE(row.file_name.size(), 255u);
        unsigned asked = 0;
        // The predicate ignores the path and counts its calls: with 999 taken, the first 999 calls
        // say taken and the next says free, which gives number 1000.
        auto const name = keep_both_name("/d", row.file_name, [&](fs::path const&) { return ++asked <= row.taken; })
                              .filename()
                              .native();
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_TRUE(name.ends_with(row.ends_with)) << name;
        EXPECT_TRUE(name.starts_with(row.starts_with)) << name;
        EXPECT_TRUE(is_valid_utf8(name)) << name;
    }
}

TEST(KeepBothName, takes_the_first_free_name_on_disk_counting_links_and_folders_as_taken)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "a (1).txt", "x");
    fs::create_directory(dir / "a (2).txt");
    // The link leads nowhere, so a check that follows links would call this name free.
    fs::create_symlink(dir / "nowhere", dir / "a (3).txt");
    EXPECT_EQ(keep_both_name(dir.path(), "a.txt"), dir / "a (4).txt");
}

} // namespace
} // namespace fenk::copy
