// The series of shell change notices at the end of a run.

#include <gtest/gtest.h>

#include "copy/shell_notices.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using Kind = ShellChangeKind;

// Checks which notices a ShellNotifier sends for a run, and in what order. Most tests go through
// this helper, which feeds a callback's notes to a fresh notifier and returns what reached its
// send function. Notes only gather; the series goes out at flush_shell_changes or, as here, when
// the notifier is destroyed. The inner scope therefore has to close before `sent` is returned, or
// the list would miss that series.
std::vector<ShellChange> sent_by(std::function<void(ShellNotifier&)> const& run, fs::path const& root = "/D")
{
    std::vector<ShellChange> sent;
    {
        ShellNotifier notifier(root, std::nullopt, [&](ShellChange const& change) { sent.push_back(change); });
        run(notifier);
    }
    return sent;
}

TEST(ShellNotices, new_files_in_an_existing_destination_are_created_then_their_folder_updated)
{
    auto const sent = sent_by([](ShellNotifier& notifier) {
        // b is noted before a and stays first, so file notices keep the order of the notes rather
        // than sorting. The flag set on c turns its notice into UpdateItem, and three files in one
        // folder still give a single UpdateFolder.
        notifier.note_created_file("/D/b.txt", false);
        notifier.note_created_file("/D/a.txt", false);
        notifier.note_created_file("/D/c.txt", true);
    });
    EXPECT_EQ(sent,
        (std::vector<ShellChange> {
            { Kind::Create, "/D/b.txt" },
            { Kind::Create, "/D/a.txt" },
            { Kind::UpdateItem, "/D/c.txt" },
            { Kind::UpdateFolder, "/D" },
        }));
}

TEST(ShellNotices, created_folders_that_received_files_are_announced_outermost_first)
{
    auto const sent = sent_by([](ShellNotifier& notifier) {
        notifier.note_created_folder("/D/a");
        notifier.note_created_folder("/D/a/b");
        // No file lands in this folder, so it gets neither MakeFolder nor UpdateFolder. /D holds
        // no noted file either, yet is updated because the announced /D/a was created in it.
        notifier.note_created_folder("/D/empty");
        notifier.note_created_file("/D/a/one.txt", false);
        notifier.note_created_file("/D/a/b/two.txt", false);
    });
    EXPECT_EQ(sent,
        (std::vector<ShellChange> {
            { Kind::MakeFolder, "/D/a" },
            { Kind::MakeFolder, "/D/a/b" },
            { Kind::Create, "/D/a/one.txt" },
            { Kind::Create, "/D/a/b/two.txt" },
            { Kind::UpdateFolder, "/D" },
            { Kind::UpdateFolder, "/D/a" },
            { Kind::UpdateFolder, "/D/a/b" },
        }));
}

TEST(ShellNotices, files_are_announced_one_by_one_up_to_128_and_by_folder_beyond)
{
    auto const with = [](int count) {
        return sent_by([count](ShellNotifier& notifier) {
            for (int i = 0; i < count; ++i)
                notifier.note_created_file("/D/f" + std::to_string(i), false);
        });
    };
    auto const at_limit = with(128);
    // 128 Create notices plus one UpdateFolder for their shared parent.
    EXPECT_EQ(at_limit.size(), 129u);
    EXPECT_EQ(at_limit.back(), (ShellChange { Kind::UpdateFolder, "/D" }));
    // One file more and every Create is dropped, leaving the folder notice alone.
    EXPECT_EQ(with(129), (std::vector<ShellChange> { { Kind::UpdateFolder, "/D" } }));
    // Each folder gets 100 files, under the limit by itself, so the limit counts the files of the
    // whole run. y is noted first (i = 0) but x is announced first: folder updates are sorted.
    auto const many = sent_by([](ShellNotifier& notifier) {
        for (int i = 0; i < 200; ++i)
            notifier.note_created_file("/D/" + std::string(i % 2 ? "x" : "y") + "/f" + std::to_string(i), false);
    });
    EXPECT_EQ(many, (std::vector<ShellChange> { { Kind::UpdateFolder, "/D/x" }, { Kind::UpdateFolder, "/D/y" } }));
}

TEST(ShellNotices, paths_spelled_differently_share_one_key_but_letter_case_does_not)
{
    EXPECT_EQ(normalize_path_key("/D//a/./b/"), "/D/a/b");
    EXPECT_EQ(normalize_path_key("/"), "/");
    EXPECT_NE(normalize_path_key("/D/A"), normalize_path_key("/D/a"));
    auto const sent = sent_by([](ShellNotifier& notifier) {
        notifier.note_created_file("/D/x/1", false);
        notifier.note_created_file("/D//x/./2", false);
    });
    EXPECT_EQ(sent.back(), (ShellChange { Kind::UpdateFolder, "/D/x" }));
    // Two Create notices and one UpdateFolder; without the shared key the folder would be updated
    // twice.
    EXPECT_EQ(sent.size(), 3u);
    // Depth decides before spelling: z sorts after a, but /D/z is one level higher and so comes
    // first.
    EXPECT_TRUE(compare_notify_paths("/D/z", "/D/a/b"));
    EXPECT_TRUE(compare_notify_paths("/D/a", "/D/b"));
    EXPECT_TRUE(compare_notify_paths("/D/a", "/D/ab"));
}

TEST(ShellNotices, each_notice_is_logged_after_its_call_and_the_series_is_sent_once)
{
    testkit::TempDir dir;
    quickroute::HotkeyDiagnostics log { .path = dir / "hotkey-diagnostics.log" };
    int calls = 0;
    {
        ShellNotifier notifier("/D", log, [&](ShellChange const&) { ++calls; });
        notifier.note_created_file("/D/a.txt", false);
        notifier.flush_shell_changes();
    }
    // One Create and one UpdateFolder.
    EXPECT_EQ(calls, 2); // discarding after the flush sends nothing more
    auto const text = testkit::read_file(log.path);
    EXPECT_NE(text.find("\tshell-notify\tphase=api-call-returned event=SHCNE_CREATE path=/D/a.txt parent=/D "
                        "after_writer_close=true flags=SHCNF_PATHW|SHCNF_FLUSH\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\tshell-notify\tphase=api-call-returned event=SHCNE_UPDATEDIR directory=/D "
                        "after_writer_close=true flags=SHCNF_PATHW|SHCNF_FLUSH\n"),
        std::string::npos);
    // The byte FF is not valid UTF-8, so the log text carries the replacement character U+FFFD (EF
    // BF BD) in its place.
    EXPECT_EQ(describe_shell_change({ Kind::MakeFolder, "/D/n\xFF" }),
        "event=SHCNE_MKDIR path=/D/n\xEF\xBF\xBD parent=/D after_writer_close=true flags=SHCNF_PATHW|SHCNF_FLUSH");
    // A path with no folder part leaves the parent field empty but present.
    EXPECT_EQ(describe_shell_change({ Kind::UpdateItem, "x" }),
        "event=SHCNE_UPDATEITEM path=x parent= after_writer_close=true flags=SHCNF_PATHW|SHCNF_FLUSH");
}

TEST(ShellNotices, the_platform_notice_is_a_no_op_that_never_fails)
{
    // With no send function given, the notifier falls back on its default one.
    ShellNotifier notifier("/D", std::nullopt);
    notifier.note_created_file("/D/a", false);
    notifier.flush_shell_changes();
    SUCCEED();
}

} // namespace
} // namespace fenk::copy
