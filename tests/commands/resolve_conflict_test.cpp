// resolve_conflict through the real command layer: its decoding, the channel's
// refusals while no copy is asking, and answers from both windows to a running copy.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::HostJson;
using testkit::read_file;
using testkit::write_file;

// Sends conflict answers to a running host process and checks which of them it takes. An answer
// has to carry the transfer id and token from the conflict event it replies to, so the tests wait
// for that event, build the arguments from its payload and then alter one id at a time to see the
// refusal. The first test has no copy running; the second takes one host through a copy that is
// cancelled and another that completes. Files are read only once a later event or the copy's own
// answer shows that the host is done with them.
HostJson answer_args(HostJson const& conflict, std::string const& action)
{
    return { { "transferId", conflict["transferId"] }, { "conflictToken", conflict["conflictToken"] },
        { "action", action } };
}

TEST(ResolveConflictCommand, refuses_unknown_actions_and_answers_without_a_pending_conflict)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    // The ids fit no copy either, yet the error is about the action, so the action is checked
    // before the ids.
    EXPECT_EQ(host.call("resolve_conflict",
                  { { "transferId", "1" }, { "conflictToken", "1" }, { "action", "replace" } })["err"],
        "Unknown conflict action: replace");
    // A known action gets past that check and is refused for its transfer id.
    EXPECT_EQ(
        host.call("resolve_conflict", { { "transferId", "1" }, { "conflictToken", "1" }, { "action", "skip" } })["err"],
        "Conflict answer belongs to a stale transfer");
    // Without the token the call already fails while its arguments are decoded, with a message
    // that names the key.
    EXPECT_EQ(host.call("resolve_conflict", { { "transferId", "1" }, { "action", "skip" } })["err"],
        "invalid args `conflictToken` for command `resolve_conflict`: command resolve_conflict missing required "
        "key conflictToken");
    EXPECT_EQ(host.finish(), 0);
}

// One conflict, two windows answering it at once: one answer is taken, and it alone
// acts. Answers naming an earlier conflict, another copy or a cancelled copy's question
// steer nothing.
TEST(ResolveConflictCommand, one_answer_per_conflict_from_either_window_and_none_for_another)
{
    testkit::TempDir dir;
    // Both names exist on both sides, so each file raises a conflict, and the text tells which
    // side's content is there afterwards.
    for (std::string const name : { "a.txt", "b.txt" }) {
        write_file(dir / "src" / name, "new " + name);
        write_file(dir / "dst" / name, "old " + name);
    }
    testkit::HostProcess host({ .data_dir = dir / "data" });
    auto const sources = HostJson::array({ (dir / "src/a.txt").native(), (dir / "src/b.txt").native() });
    // Sent without waiting, because the copy can't answer before its conflicts are settled. Its
    // answer is picked up later by the id 100.
    host.send({ { "id", 100 }, { "invoke", "copy_files" },
        { "args",
            { { "sources", sources }, { "destination", (dir / "dst").native() }, { "symlinkMode", false },
                { "privacyGuard", false } } } });
    // Yields null when no such event comes, so that the ASSERT after each use stops the test
    // there.
    auto const conflict_about = [&](std::string const& name) {
        auto const line = host.wait_for([&](HostJson const& seen) {
            return seen.value("event", "") == "transfer-conflict" && seen["payload"]["fileName"] == name;
        });
        return line ? (*line)["payload"] : HostJson();
    };
    auto const first = conflict_about("a.txt");
    ASSERT_FALSE(first.is_null());

    // Both answers carry the same token and are sent before either reply is read, so the second
    // doesn't depend on the outcome of the first.
    host.send({ { "id", 201 }, { "invoke", "resolve_conflict" }, { "args", answer_args(first, "skip") },
        { "window", "main" } });
    host.send({ { "id", 202 }, { "invoke", "resolve_conflict" }, { "args", answer_args(first, "overwrite") },
        { "window", "quick-route" } });
    // Which refusal the losing answer gets depends on how far the copy has moved on: the question
    // is answered but still there, it is gone, or the one about `b.txt` has taken its place.
    std::set<std::string> const refusals { "Conflict has already been answered", "There is no pending conflict",
        "Conflict answer does not match the pending conflict" };
    std::string taken;
    // The replies may arrive in either order. Since the winner isn't fixed, it is noted in `taken`
    // and the file is checked against it below.
    for (int id : { 201, 202 }) {
        auto const answered = host.wait_for([id](HostJson const& line) { return line.value("id", 0) == id; });
        ASSERT_TRUE(answered);
        if (answered->contains("ok")) {
            EXPECT_TRUE(taken.empty()) << "both answers were taken";
            taken = id == 201 ? "skip" : "overwrite";
        } else {
            EXPECT_TRUE(refusals.contains(answered->at("err").get<std::string>())) << answered->dump();
        }
    }
    ASSERT_FALSE(taken.empty()) << "neither answer was taken";

    // The question about `b.txt` shows that the copy is finished with `a.txt`, which makes it the
    // right moment to read that file: "old a.txt" after a skip, "new a.txt" after an overwrite.
    auto const second = conflict_about("b.txt");
    ASSERT_FALSE(second.is_null());
    EXPECT_EQ(read_file(dir / "dst/a.txt"), taken == "skip" ? "old a.txt" : "new a.txt");
    // The right transfer with an earlier token is told apart from a wrong transfer, which gets the
    // other message below.
    EXPECT_EQ(host.call("resolve_conflict", answer_args(first, "overwrite"))["err"],
        "Conflict answer does not match the pending conflict");
    auto elsewhere = answer_args(second, "overwrite");
    elsewhere["transferId"] = "999";
    EXPECT_EQ(host.call("resolve_conflict", elsewhere)["err"], "Conflict answer belongs to a stale transfer");

    // Cancels while the question about `b.txt` is still open, so the copy has to end without an
    // answer to it.
    EXPECT_EQ(host.call("cancel_transfer")["ok"], nullptr);
    auto const ended = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 100; });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value("err", ""), "Transfer cancelled");
    // The cancelled copy's question may still take an answer; nothing acts on it.
    (void)host.call("resolve_conflict", answer_args(second, "overwrite"));
    // Read after the late answer asked for an overwrite: the old text shows that it had no effect.
    EXPECT_EQ(read_file(dir / "dst/b.txt"), "old b.txt");

    // The next copy asks anew; the earlier copy's id names none of its questions.
    host.send({ { "id", 300 }, { "invoke", "copy_files" },
        { "args",
            { { "sources", HostJson::array({ (dir / "src/b.txt").native() }) },
                { "destination", (dir / "dst").native() }, { "symlinkMode", false }, { "privacyGuard", false } } } });
    // The cancelled copy's conflicts have the same event name and one of them the same file name,
    // so the new one is recognised by its different transfer id.
    auto const third = host.wait_for([&](HostJson const& line) {
        return line.value("event", "") == "transfer-conflict" && line["payload"]["transferId"] != second["transferId"];
    });
    ASSERT_TRUE(third);
    // The token is the current one and just the transfer id is old, so the refusal can come from
    // nothing but the id.
    auto stale = answer_args((*third)["payload"], "overwrite");
    stale["transferId"] = second["transferId"];
    EXPECT_EQ(host.call("resolve_conflict", stale)["err"], "Conflict answer belongs to a stale transfer");
    // The refused answer before it hasn't used up the question: the right ids are still accepted.
    EXPECT_EQ(host.call("resolve_conflict", answer_args((*third)["payload"], "keep_both"))["ok"], nullptr);
    // The files are read after the copy's own answer, when the new one has been written.
    // "keep_both" leaves `b.txt` alone and puts the source's text into `b (1).txt`.
    auto const done = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 300; });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->at("ok"), nullptr);
    EXPECT_EQ(read_file(dir / "dst/b.txt"), "old b.txt");
    EXPECT_EQ(read_file(dir / "dst/b (1).txt"), "new b.txt");
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
