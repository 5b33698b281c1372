// The per-file loop: what a copy reports and leaves behind, name conflicts and
// their answers, links, and the targets that change under the copy.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "copy/engine_harness.h"
#include "testkit/fault_injection.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;
using testkit::tree_of;
using testkit::write_file;

// Each test lays out sources and a destination in a temporary folder, runs a whole copy through
// EngineHarness, and compares the tree, the contents and the recorded events with what is
// expected. The on_event callback is how a test steps in: it answers a conflict, cancels, changes
// a file or arms a fault at a known point of the run. A conflict left unanswered keeps the copy
// waiting, so the handlers either answer it or cancel. Injected faults sit in an optional outside
// the callback, so that they stay armed after it returns.
TEST(CopyLoop, copies_small_files_directly_and_larger_ones_through_a_stage_and_reports_each)
{
    testkit::TempDir dir;
    write_file(dir / "src/small.txt", "small");
    // One byte over 1 MiB, just past the size that is still written directly, so this file takes
    // the staged path while the small one does not.
    write_file(dir / "src/deep/large.bin", std::string(1'048'577, 'L'));
    // A mode that differs from the usual default, so that finding it on the copy shows it was
    // carried over.
    ASSERT_EQ(chmod((dir / "src/small.txt").c_str(), 0640), 0);
    EngineHarness harness;
    // The batch's clock stands still, so a slow run cannot send the outcomes early.
    auto const frozen = std::chrono::steady_clock::now();
    harness.batch_clock = [frozen] { return frozen; };
    auto const result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
    ASSERT_TRUE(result) << result.error();

    EXPECT_EQ(read_file(dir / "dst/src/small.txt"), "small");
    EXPECT_EQ(read_file(dir / "dst/src/deep/large.bin"), std::string(1'048'577, 'L'));
    EXPECT_EQ(
        tree_of(dir / "dst"), (std::vector<std::string> { "src", "src/deep", "src/deep/large.bin", "src/small.txt" }));
    struct stat info { };
    ASSERT_EQ(stat((dir / "dst/src/small.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    auto const names = harness.names();
    EXPECT_EQ(names.front(), "transfer-started");
    EXPECT_EQ(names.back(), "transfer-complete");
    // The forced progress at the end, then the outcomes still pending, then the end.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
        (std::vector<std::string> { "transfer-progress", "transfer-file-outcomes", "transfer-complete" }));
    for (auto const& outcome : harness.outcomes()) {
        EXPECT_EQ(outcome.at("status"), "copied");
        EXPECT_FALSE(outcome.contains("gpsOutcome"));
        // The direct write is reported as cached, the staged one as flushed.
        EXPECT_EQ(outcome.at("write"), outcome.at("name") == "src/small.txt" ? "cached" : "flushed");
    }
    EXPECT_EQ(harness.outcomes().size(), 2u);
    auto const complete = harness.payloads("transfer-complete").at(0);
    EXPECT_EQ(complete.at("totalFiles"), 2);
    EXPECT_EQ(complete.at("totalBytes"), 5 + 1'048'577);
    EXPECT_EQ(harness.profile.direct_files, 1u);
    EXPECT_EQ(harness.profile.staged_files, 1u);

    ASSERT_EQ(harness.written.size(), 2u);
    // Resolving a canonical path again gives the same path, so an entry recorded with a link or a
    // dot segment in it would fail here.
    for (auto const& file : harness.written)
        EXPECT_EQ(file.path, fs::canonical(file.path));
}

// One existing target, answered one way; the table gives what stands afterwards.
TEST(CopyLoop, a_conflict_is_asked_and_each_answer_does_what_it_says)
{
    struct Row {
        char const* action;
        std::vector<std::string> files;
        std::string target_content;
        char const* status;
        std::uint64_t total_bytes;
    };
    // The sizes in this table differ on purpose: the source has 3 bytes and the target 4. Only the
    // keep_both row lists "a (1).txt" itself; the check below adds it for the other two.
    Row const rows[] = {
        { "overwrite", { "a.txt" }, "new", "copied", 3 },
        { "skip", { "a.txt" }, "old!", "skipped", 0 },
        { "keep_both", { "a (1).txt", "a (2).txt", "a.txt" }, "old!", "copied", 3 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.action);
        testkit::TempDir dir;
        write_file(dir / "src/a.txt", "new");
        write_file(dir / "dst/a.txt", "old!");
        write_file(dir / "dst/a (1).txt", "taken");
        EngineHarness harness;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-conflict")
                harness.answer(event.payload, row.action);
        };
        auto const result = harness.run(harness.inputs({ dir / "src/a.txt" }, dir / "dst"));
        ASSERT_TRUE(result) << result.error();

        auto const conflicts = harness.payloads("transfer-conflict");
        ASSERT_EQ(conflicts.size(), 1u);
        EXPECT_EQ(conflicts[0].at("fileName"), "a.txt");
        EXPECT_EQ(conflicts[0].at("srcSize"), 3);
        EXPECT_EQ(conflicts[0].at("dstSize"), 4);
        // One billion seconds after the epoch lies in 2001, so this rules out a zero or a time
        // measured from some other start.
        EXPECT_GT(conflicts[0].at("dstModifiedEpoch").get<double>(), 1e9);
        EXPECT_EQ(read_file(dir / "dst/a.txt"), row.target_content);
        std::vector<std::string> expected = row.files;
        // The file that was there beforehand stays under every answer. A space sorts before a dot,
        // so putting "a (1).txt" first keeps the list in order.
        if (std::string(row.action) != "keep_both")
            expected.insert(expected.begin(), "a (1).txt");
        EXPECT_EQ(tree_of(dir / "dst"), expected);
        if (std::string(row.action) == "keep_both") {
            // "a (1).txt" was taken from the start, so the kept copy moves on to number 2.
            EXPECT_EQ(read_file(dir / "dst/a (2).txt"), "new");
        }

        ASSERT_EQ(harness.outcomes().size(), 1u);
        auto const outcome = harness.outcomes()[0];
        EXPECT_EQ(outcome.at("name"), "a.txt"); // the planned name, whatever name was kept
        EXPECT_EQ(outcome.at("status"), row.status);
        std::string const action = row.action;
        if (action == "skip") {
            EXPECT_FALSE(outcome.contains("write"));
        } else { // replacing never goes direct; a kept copy replaces nothing
            EXPECT_EQ(outcome.at("write"), action == "overwrite" ? "flushed" : "cached");
        }
        EXPECT_EQ(harness.payloads("transfer-complete").at(0).at("totalBytes"), row.total_bytes);
        // A skipped file's 3 bytes are accounted for although none were copied. That way the
        // progress reaches its end under each answer, while totalBytes above is 0 for a skip.
        EXPECT_EQ(harness.payloads("transfer-progress").back().at("bytesAccounted"), 3);
    }
}

TEST(CopyLoop, bytes_written_ahead_are_kept_only_at_a_free_name_and_a_taken_name_still_gets_the_whole_copy)
{
    // Small files of one folder are written ahead into unnamed outputs while the copy
    // works on the files before them. The fourth file in plan order stands at the
    // destination from the start; the fifth appears while the copy asks about the
    // fourth, after its bytes were likely written ahead.
    for (std::string const action : { "overwrite", "keep_both", "skip" }) {
        SCOPED_TRACE(action);
        testkit::TempDir dir;
        std::map<std::string, std::string> contents;
        for (int file = 1; file <= 8; ++file) {
            std::string const name = "f" + std::to_string(file);
            // Each file gets its own length and letter, from 1000 times 'b' to 8000 times 'i', so
            // bytes that land under another file's name can't pass the comparison.
            contents[name] = std::string(1000 * file, static_cast<char>('a' + file));
            write_file(dir / "src/d" / name, contents[name]);
        }
        std::vector<std::string> plan_order; // the folder's listing order, as planning reads it
        for (auto const& entry : fs::directory_iterator(dir / "src/d"))
            plan_order.push_back(entry.path().filename());
        // The listing order of a folder is not fixed, so the fourth and fifth files are looked up
        // here and not assumed to be f4 and f5.
        std::string const standing = plan_order[3];
        std::string const appearing = plan_order[4];
        std::map<std::string, std::string> const before = { { standing, "old" }, { appearing, "appeared" } };
        write_file(dir / "dst/d" / standing, "old");
        EngineHarness harness;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name != "transfer-conflict")
                return;
            // The second file is created before the answer is given, so it is in place before the
            // copy can go on to that name.
            if (event.payload.at("fileName") == "d/" + standing)
                write_file(dir / "dst/d" / appearing, "appeared");
            harness.answer(event.payload, action);
        };
        auto const result = harness.run(harness.inputs({ dir / "src/d" }, dir / "dst"));
        ASSERT_TRUE(result) << result.error();
        // One question for the file that stood there from the start and one for the file that
        // appeared later. A single question would mean that the late one was overwritten or passed
        // over unasked.
        EXPECT_EQ(harness.payloads("transfer-conflict").size(), 2u);

        std::vector<std::string> expected_names = { "d" };
        for (auto const& [name, content] : contents) {
            expected_names.push_back("d/" + name);
            std::string expected = content;
            // For the two contested names, overwrite leaves the source's bytes, skip leaves the
            // earlier ones, and keep_both leaves the earlier ones plus a numbered copy. The names
            // have no extension, so the number comes last, as in "f4 (1)".
            if (auto const found = before.find(name); found != before.end()) {
                if (action == "keep_both") {
                    expected_names.push_back("d/" + name + " (1)");
                    EXPECT_EQ(read_file(dir / "dst/d" / (name + " (1)")), content);
                }
                if (action != "overwrite")
                    expected = found->second;
            }
            EXPECT_EQ(read_file(dir / "dst/d" / name), expected) << name;
        }
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(tree_of(dir / "dst"), expected_names);
        EXPECT_EQ(harness.outcomes().size(), 8u);
    }
}

// The unnamed outputs this process holds open in `folder`: bytes written ahead that
// have no name yet.
std::size_t unnamed_outputs_in(fs::path const& folder)
{
    // The links under /proc hold resolved paths, so the folder must be resolved too. The slash at
    // the end keeps a sibling such as "d2" from matching "d".
    std::string const prefix = fs::canonical(folder).native() + "/";
    std::size_t count = 0;
    for (auto const& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A descriptor can be closed between the listing and this read, so a failure is taken as
        // an error code and the entry passed over instead of throwing. Linux adds " (deleted)" to
        // the path of an open file that has no name.
        auto const target = fs::read_symlink(entry.path(), error).native();
        if (!error && target.starts_with(prefix) && target.ends_with(" (deleted)"))
            ++count;
    }
    return count;
}

// While the copy is asked about one file, the files after it are written ahead by
// both lanes; whatever ends or passes that file, the outputs held ahead get no name
// and every file settled before stays.
TEST(CopyLoop, outputs_written_ahead_by_both_lanes_get_no_name_when_the_copy_stops_fails_or_skips)
{
    struct Row {
        char const* name;
        bool ok;
        std::size_t copied_after; // plan positions after the asked-about file that stand copied
    };
    // With 12 files and the question about position 3, 12 - 3 - 1 = 8 files come after it. The
    // skip row expects all of those. The fail row expects just position 4, because position 5 is
    // the one that changed.
    Row const rows[] = {
        { "cancel", false, 0 }, // cancelled while asked
        { "fail", false, 1 }, // the second file after it changed meanwhile
        { "skip", true, 8 },
    };
    for (auto const& row : rows) {
        std::string const name = row.name;
        SCOPED_TRACE(name);
        testkit::TempDir dir;
        for (int file = 1; file <= 12; ++file)
            write_file(
                dir / "src/d" / ("f" + std::to_string(file)), std::string(700 * file, static_cast<char>('a' + file)));
        std::vector<std::string> plan_order; // the folder's listing order, as planning reads it
        for (auto const& entry : fs::directory_iterator(dir / "src/d"))
            plan_order.push_back(entry.path().filename());
        std::size_t const asked = 3;
        write_file(dir / "dst/d" / plan_order[asked], "old");
        EngineHarness harness;
        std::size_t held_ahead = 0;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name != "transfer-conflict")
                return;
            // The later files' bytes go ahead into unnamed outputs while the copy waits.
            auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Waits for all 8 later files to be held, but for 10 seconds at most, so a run that
            // holds fewer goes on and is judged by the count taken afterwards.
            while (unnamed_outputs_in(dir / "dst/d") < plan_order.size() - asked - 1
                && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            held_ahead = unnamed_outputs_in(dir / "dst/d");
            if (name == "cancel") {
                // No answer follows: the cancel alone has to end the wait for one.
                harness.control.cancelled = true;
                return;
            }
            if (name == "fail") {
                auto const grown = dir / "src/d" / plan_order[asked + 2];
                // The source grows after its bytes were likely written ahead, so naming that
                // output now would publish an outdated copy.
                write_file(grown, read_file(grown) + "grown meanwhile");
            }
            harness.answer(event.payload, "skip");
        };
        auto const result = harness.run(harness.inputs({ dir / "src/d" }, dir / "dst"));
        EXPECT_EQ(bool(result), row.ok);
        // At least two of the eight must have been held, or the checks below would say nothing
        // about discarding them.
        EXPECT_GE(held_ahead, 2u);

        std::vector<std::string> expected = { "d" };
        // Builds the expected tree by position: files before the question stand copied, the
        // asked-about one keeps its old content, and those after it stand up to copied_after. In
        // the fail row that is positions 0, 1, 2 and 4 copied and position 3 old.
        for (std::size_t position = 0; position < plan_order.size(); ++position) {
            auto const target = dir / "dst/d" / plan_order[position];
            if (position == asked) {
                expected.push_back("d/" + plan_order[position]);
                EXPECT_EQ(read_file(target), "old");
            } else if (position < asked || position <= asked + row.copied_after) {
                expected.push_back("d/" + plan_order[position]);
                EXPECT_EQ(read_file(target), read_file(dir / "src/d" / plan_order[position])) << plan_order[position];
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tree_of(dir / "dst"), expected);
        // Being absent from the tree is not enough: an unnamed output still held open would go on
        // using disk space, so the descriptors are counted again.
        EXPECT_EQ(unnamed_outputs_in(dir / "dst/d"), 0u);
        EXPECT_EQ(harness.names().back(),
            name == "cancel" ? "transfer-cancelled" : (name == "fail" ? "transfer-error" : "transfer-complete"));
    }
}

TEST(CopyLoop, many_small_files_in_several_folders_are_written_whole_under_their_own_names)
{
    testkit::TempDir dir;
    std::map<std::string, std::string> sources;
    for (int folder = 0; folder < 6; ++folder)
        for (int file = 0; file < 40; ++file) {
            // Sizes from empty to past a page, each file's bytes its own.
            std::string const name = "src/d" + std::to_string(folder) + "/f" + std::to_string(file);
            // File 0 of folder 0 is empty, file 9 has 8973 bytes, and file 10 wraps round to 9970
            // % 9000 = 970. The sizes therefore rise and fall within one folder instead of only
            // growing.
            std::string content(static_cast<std::size_t>((file * 997 + folder * 131) % 9000), '\0');
            // The starting letter moves with the file and folder numbers, so file 1 of folder 0
            // begins with 'b' and file 2 with 'c'. Together with the length this exposes swapped
            // contents.
            for (std::size_t at = 0; at < content.size(); ++at)
                content[at] = static_cast<char>('a' + (at + static_cast<std::size_t>(file + folder)) % 26);
            sources[name] = content;
            write_file(dir / name, content);
        }
    EngineHarness harness;
    auto const result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
    ASSERT_TRUE(result) << result.error();

    std::vector<std::string> expected = { "src" };
    for (int folder = 0; folder < 6; ++folder)
        expected.push_back("src/d" + std::to_string(folder));
    for (auto const& [name, content] : sources) {
        expected.push_back(name);
        EXPECT_EQ(read_file(dir / "dst" / name), content) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree_of(dir / "dst"), expected);
    // Every size is below 9000 bytes, so all 6 * 40 = 240 files must have been written directly.
    EXPECT_EQ(harness.profile.direct_files, sources.size());
    EXPECT_EQ(harness.outcomes().size(), sources.size());
}

// The destination starts out empty, so the second file's conflict is with the first file of the
// same copy. Letting it overwrite would report two files as copied while one of them is gone.
TEST(CopyLoop, two_sources_with_one_output_name_never_both_count_as_copied)
{
    for (char const* action : { "overwrite", "keep_both" }) {
        SCOPED_TRACE(action);
        testkit::TempDir dir;
        write_file(dir / "one/x.txt", "first");
        write_file(dir / "two/x.txt", "second");
        EngineHarness harness;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-conflict")
                harness.answer(event.payload, action);
        };
        auto const result = harness.run(harness.inputs({ dir / "one/x.txt", dir / "two/x.txt" }, dir / "dst"));
        // The first file's bytes stay under the plain name whichever answer is given.
        EXPECT_EQ(read_file(dir / "dst/x.txt"), "first");
        if (std::string(action) == "keep_both") {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(read_file(dir / "dst/x (1).txt"), "second");
            EXPECT_EQ(harness.outcomes().size(), 2u);
            continue;
        }
        auto const message = "This copy already saved another of the selected items under this name, so it was not "
                             "replaced. Choose Keep both, or copy the items to separate folders.";
        ASSERT_FALSE(result);
        // The result of the run puts the file's name before the message. The event checked below
        // carries the bare message and names the file by its index.
        EXPECT_EQ(result.error(), std::string("x.txt: ") + message);
        EXPECT_EQ(tree_of(dir / "dst"), (std::vector<std::string> { "x.txt" }));
        // The file saved before the refusal is still reported as copied, matching what stands on
        // disk; the refused one shows up in the error event alone.
        ASSERT_EQ(harness.outcomes().size(), 1u);
        EXPECT_EQ(harness.outcomes()[0].at("fileIndex"), 0);
        auto const error = harness.payloads("transfer-error").at(0);
        EXPECT_EQ(error.at("error"), message);
        EXPECT_EQ(error.at("fileIndex"), 1);
    }
}

// Written files wait for their names while the copy goes on; an answer given meanwhile
// must count the names they are about to take. The helpers that flush them are held
// until the last file is asked about, so that no earlier file has its name yet.
TEST(CopyLoop, an_answer_counts_the_names_earlier_files_are_about_to_take)
{
    struct Row {
        char const* name;
        std::vector<std::string> sources; // "{folder}/{name}"; each file's content is its folder
        char const* action;
        bool verified;
        std::vector<int> asked; // the file index of each question
        std::map<std::string, std::string> standing; // what stands at the destination afterwards
        std::vector<int> copied; // the file indexes reported as copied
        char const* error; // how the copy ends, or null for a complete copy
    };
    // While the helpers are held, the disk still shows the old state, so a look at it alone would
    // mislead. In the first row x.txt still reads "old" when the second item is asked about, yet
    // the first is about to replace it. In the last row "x (1).txt" is free on disk but promised
    // to the first item, which needed no question, so the second must take "x (2).txt".
    Row const rows[] = {
        { "the second of two items replacing one name", { "one/x.txt", "two/x.txt" }, "overwrite", false, { 0, 1 },
            { { "x.txt", "one" } }, { 0 },
            "x.txt: This copy already saved another of the selected items under this name, so it was not replaced. "
            "Choose Keep both, or copy the items to separate folders." },
        { "three items kept beside one name", { "one/x.txt", "two/x.txt", "three/x.txt" }, "keep_both", false,
            { 0, 1, 2 },
            { { "x.txt", "old" }, { "x (1).txt", "one" }, { "x (2).txt", "two" }, { "x (3).txt", "three" } },
            { 0, 1, 2 }, nullptr },
        { "a kept name an earlier item takes", { "one/x (1).txt", "two/x.txt" }, "keep_both", true, { 1 },
            { { "x.txt", "old" }, { "x (1).txt", "one" }, { "x (2).txt", "two" } }, { 0, 1 }, nullptr },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        // Stands from the start, so items named x.txt are asked about even though no earlier item
        // has been renamed into place yet.
        write_file(dir / "dst/x.txt", "old");
        // Larger than a direct write takes, so that every file waits for its flush.
        auto const content = [](std::string const& folder) { return folder + std::string(1'048'576, '.'); };
        std::vector<fs::path> sources;
        for (auto const& source : row.sources) {
            write_file(dir / source, content(fs::path(source).parent_path()));
            sources.push_back(dir / source);
        }

        std::promise<void> opened;
        // A shared future, because each helper thread holds its own copy and waits on it; a plain
        // future can't be copied.
        std::shared_future<void> const gate = opened.get_future().share();
        bool open = false;
        EngineHarness harness;
        // Takes over the starting of the helper threads. Each one first waits at the gate and then
        // runs its real work, so no flush finishes before the gate opens.
        harness.start_proof_thread = [gate](std::function<void()> body) {
            return std::thread([gate, body = std::move(body)] {
                gate.wait();
                body();
            });
        };
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name != "transfer-conflict")
                return;
            harness.answer(event.payload, row.action);
            // Indexes count from 0, so the last of three sources is 2. The flag guards the
            // promise, which throws if its value is set twice.
            if (event.payload.at("fileIndex") == sources.size() - 1 && !open) {
                open = true;
                opened.set_value();
            }
        };
        auto inputs = harness.inputs(sources, dir / "dst");
        // The journals go beside the destination and not into it, so they don't appear in the tree
        // compared below.
        if (row.verified)
            inputs.verified_folder = dir / "journals";
        auto const result = harness.run(inputs);
        if (!open)
            opened.set_value();

        if (row.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), row.error);
        } else {
            ASSERT_TRUE(result) << result.error();
        }
        std::vector<int> asked;
        for (auto const& conflict : harness.payloads("transfer-conflict"))
            asked.push_back(conflict.at("fileIndex").get<int>());
        EXPECT_EQ(asked, row.asked);
        std::map<std::string, std::string> standing;
        for (auto const& name : tree_of(dir / "dst")) {
            auto const bytes = read_file(dir / "dst" / name);
            // The content is the folder's name followed by dots, so cutting at the first dot turns
            // a megabyte into "one" or "two" and keeps the comparison and its failure output
            // short.
            standing[name] = bytes == "old" ? bytes : bytes.substr(0, bytes.find('.'));
        }
        EXPECT_EQ(standing, row.standing);
        std::vector<int> copied;
        for (auto const& outcome : harness.outcomes())
            if (outcome.at("status") == "copied")
                copied.push_back(outcome.at("fileIndex").get<int>());
        EXPECT_EQ(copied, row.copied);
    }
}

// The source lies in the destination folder, so its target is the file itself. Replacing it would
// put the only copy of the data at risk; the answer is refused and the file has to stay unchanged.
TEST(CopyLoop, a_file_is_never_replaced_by_itself)
{
    testkit::TempDir dir;
    write_file(dir / "dst/a.txt", "mine");
    EngineHarness harness;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-conflict")
            harness.answer(event.payload, "overwrite");
    };
    auto const result = harness.run(harness.inputs({ dir / "dst/a.txt" }, dir / "dst"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "a.txt: Cannot replace a file with itself. Choose Keep both to make a copy.");
    EXPECT_EQ(read_file(dir / "dst/a.txt"), "mine");
    EXPECT_EQ(tree_of(dir / "dst"), (std::vector<std::string> { "a.txt" }));
}

TEST(CopyLoop, a_target_that_vanishes_between_the_two_looks_starts_the_file_again)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    write_file(dir / "src/first.txt", "1");
    write_file(dir / "src/a.txt", "new");
    // This file is here to be skipped: its progress event is the moment at which the fault can be
    // armed for the file after it.
    write_file(dir / "dst/first.txt", "kept");
    write_file(dir / "dst/a.txt", "old");
    EngineHarness harness;
    std::optional<testkit::InjectedFault> vanished;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-conflict")
            harness.answer(event.payload, event.payload.at("fileIndex") == 0 ? "skip" : "overwrite");
        // The progress after the first file was skipped: both sources were opened ahead
        // long ago, so the next metadata reads are a.txt's. The first look at its
        // target and the source's time pass; the second look finds nothing, once.
        if (event.name == "transfer-progress" && event.payload.at("fileIndex") == 0 && !vanished)
            vanished.emplace("statx", ENOENT, 2, testkit::InjectedFault::Failures::Once);
    };
    auto const result = harness.run(harness.inputs({ dir / "src/first.txt", dir / "src/a.txt" }, dir / "dst"));
    ASSERT_TRUE(result) << result.error();
    // One question for each file. The restart after the vanished target adds none, since the
    // missing second look comes before a.txt is asked about.
    EXPECT_EQ(harness.payloads("transfer-conflict").size(), 2u);
    EXPECT_EQ(read_file(dir / "dst/first.txt"), "kept");
    EXPECT_EQ(read_file(dir / "dst/a.txt"), "new");
}

// The fault reports the name as taken although nothing stands there, so the second attempt
// succeeds under the same name without a question.
TEST(CopyLoop, a_name_taken_meanwhile_starts_the_file_again_with_its_counters_rolled_back)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    struct Row {
        char const* name;
        std::size_t size;
        char const* call;
    };
    // The two ways of writing get their names through different calls: a direct file is linked
    // into place, a staged one is renamed. Each row fails the call that its size leads to.
    Row const rows[] = {
        { "direct", 1000, "linkat" },
        { "staged", 2'000'000, "renameat2" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "src/a.bin", std::string(row.size, 'a'));
        EngineHarness harness;
        std::optional<testkit::InjectedFault> taken;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-started")
                taken.emplace(row.call, EEXIST, 0, testkit::InjectedFault::Failures::Once);
        };
        auto const result = harness.run(harness.inputs({ dir / "src/a.bin" }, dir / "dst"));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_file(dir / "dst/a.bin").size(), row.size);
        EXPECT_EQ(tree_of(dir / "dst"), (std::vector<std::string> { "a.bin" }));
        // Bytes counted in the first attempt have to be taken back. Without that the direct row
        // would report 2000 for a file of 1000.
        EXPECT_EQ(harness.payloads("transfer-complete").at(0).at("totalBytes"), row.size);
    }
}

TEST(CopyLoop, a_name_another_program_keeps_taking_fails_the_file_after_three_retries)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    fs::create_directories(dir / "dst");
    EngineHarness harness;
    // Every time the finished copy is to get its name, the name is taken.
    testkit::InjectedFault const taken("linkat", EEXIST);
    // The fault has no limit on its failures, so this run ends only because the copy stops
    // retrying.
    auto const result = harness.run(harness.inputs({ dir / "src/a.txt" }, dir / "dst"));
    ASSERT_FALSE(result);
    EXPECT_EQ(harness.payloads("transfer-error").size(), 1u);
    // Nothing really stands at the name, so there is no entry to ask about, and the file ends in
    // an error instead.
    EXPECT_TRUE(harness.payloads("transfer-conflict").empty());
    EXPECT_TRUE(tree_of(dir / "dst").empty());
}

// A check that follows links would see no file here and take the name as free. The copy has to
// look at the entry itself, whether or not it leads anywhere.
TEST(CopyLoop, a_dangling_link_at_the_target_name_is_asked_about_like_any_entry)
{
    struct Row {
        char const* action;
        std::vector<std::string> entries;
        bool link_stays;
    };
    Row const rows[] = {
        { "overwrite", { "a.txt" }, false },
        { "keep_both", { "a (1).txt", "a.txt" }, true },
        { "skip", { "a.txt" }, true },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.action);
        testkit::TempDir dir;
        write_file(dir / "src/a.txt", "a");
        fs::create_directories(dir / "dst");
        fs::create_symlink("nowhere", dir / "dst/a.txt");
        EngineHarness harness;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-conflict")
                harness.answer(event.payload, row.action);
        };
        auto const result = harness.run(harness.inputs({ dir / "src/a.txt" }, dir / "dst"));
        ASSERT_TRUE(result) << result.error();
        ASSERT_EQ(harness.payloads("transfer-conflict").size(), 1u);
        EXPECT_EQ(tree_of(dir / "dst"), row.entries);
        // Overwriting replaces the link and does not write through it. The tree checked above
        // would otherwise also hold a file called "nowhere".
        EXPECT_EQ(fs::is_symlink(dir / "dst/a.txt"), row.link_stays);
        if (!row.link_stays) {
            EXPECT_EQ(read_file(dir / "dst/a.txt"), "a");
        }
    }
}

// One name is free and the other taken, so both creating a link and putting one in place of a
// regular file are covered.
TEST(CopyLoop, link_mode_makes_links_to_the_sources_and_replaces_an_entry_when_asked)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    write_file(dir / "src/b.txt", "bb");
    write_file(dir / "dst/b.txt", "old");
    EngineHarness harness;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-conflict")
            harness.answer(event.payload, "overwrite");
    };
    auto inputs = harness.inputs({ dir / "src/a.txt", dir / "src/b.txt" }, dir / "dst");
    inputs.symlink_mode = true;
    auto const result = harness.run(inputs);
    ASSERT_TRUE(result) << result.error();

    for (char const* name : { "a.txt", "b.txt" }) {
        EXPECT_TRUE(fs::is_symlink(dir / "dst" / name));
        // The link holds the full resolved path of the source. A relative one would be read from
        // the destination folder and lead elsewhere.
        EXPECT_EQ(fs::read_symlink(dir / "dst" / name), fs::canonical(dir / "src" / name));
    }
    EXPECT_EQ(tree_of(dir / "dst"), (std::vector<std::string> { "a.txt", "b.txt" }));
    for (auto const& outcome : harness.outcomes()) {
        EXPECT_EQ(outcome.at("status"), "copied");
        EXPECT_FALSE(outcome.contains("write"));
    }
    // Links carry no file data, so no bytes count as copied. The progress still accounts for the
    // sources' 1 + 2 = 3 bytes, which lets it reach its end.
    EXPECT_EQ(harness.payloads("transfer-complete").at(0).at("totalBytes"), 0);
    EXPECT_EQ(harness.payloads("transfer-progress").back().at("bytesAccounted"), 3);
    // No regular file was produced, so the list of written files stays empty.
    EXPECT_TRUE(harness.written.empty());
}

TEST(CopyLoop, a_source_replaced_by_a_pipe_after_planning_fails_at_once_instead_of_hanging)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    EngineHarness harness;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-started") {
            // The swap comes after planning, which saw a regular file. Opening a pipe for reading
            // normally blocks until someone opens it for writing, and nobody does here, so a plain
            // open would hang the test.
            fs::remove(dir / "src/a.txt");
            ASSERT_EQ(mkfifo((dir / "src/a.txt").c_str(), 0600), 0);
        }
    };
    auto const result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "not a regular file");
    EXPECT_TRUE(tree_of(dir / "dst").empty());
}

TEST(CopyLoop, a_source_removed_after_planning_fails_with_its_own_error)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    write_file(dir / "src/b.txt", "b");
    EngineHarness harness;
    harness.on_event = [&](test::RecordedEvent const& event) {
        // Both sources vanish together, and the copy has to stop at the first in plan order, which
        // the index 0 below confirms.
        if (event.name == "transfer-started")
            fs::remove_all(dir / "src");
    };
    auto const result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
    ASSERT_FALSE(result);
    // The system's own reason is passed on with its number, so the user learns that the source is
    // missing and not just that the copy failed.
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(harness.payloads("transfer-error").at(0).at("fileIndex"), 0);
    // Nothing is left behind at the destination, not even the folder that would have held the
    // files.
    EXPECT_TRUE(tree_of(dir / "dst").empty());
}

} // namespace
} // namespace fenk::copy
