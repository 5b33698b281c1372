// Verified files wait for their proof while the next ones are written, and are
// committed in plan order: what the user is told must still be what stands at the
// destination when a proof fails, a name is taken meanwhile, or the copy is paused or
// cancelled with files still waiting.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "testkit/fault_injection.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;
using testkit::write_file;

// More files than may wait for their proof at once, of sizes around the copy buffer.
std::map<std::string, std::string> write_sources(fs::path const& folder, int count)
{
    std::map<std::string, std::string> contents;
    for (int i = 0; i < count; ++i) {
        auto const name = "f" + std::to_string(100 + i) + ".bin";
        std::string bytes((i * 37'813) % 400'000, static_cast<char>('a' + i % 26));
        write_file(folder / name, bytes);
        contents[name] = std::move(bytes);
    }
    return contents;
}

struct VerifiedRun {
    testkit::TempDir dir;
    EngineHarness harness;
    std::map<std::string, std::string> contents;

    explicit VerifiedRun(int files) { contents = write_sources(dir / "src", files); }

    std::expected<void, std::string> run(std::uint32_t speed_cap_mbps = 0, std::vector<fs::path> more_sources = {})
    {
        std::vector<fs::path> sources { dir / "src" };
        sources.insert(sources.end(), more_sources.begin(), more_sources.end());
        auto inputs = harness.inputs(sources, dir / "dst");
        inputs.verified_folder = dir / "journals";
        inputs.speed_cap_mbps = speed_cap_mbps;
        return harness.run(inputs);
    }

    // The copy with one failure of the system call `call` injected once it started.
    std::expected<void, std::string> run_failing_once(std::string const& call, int error_number)
    {
        std::optional<testkit::InjectedFault> fault;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-started")
                fault.emplace(call, error_number, 0, testkit::InjectedFault::Failures::Once);
        };
        return run();
    }

    // The outputs, each checked whole against its source; no stage is left.
    std::set<std::string> outputs() const
    {
        std::set<std::string> found;
        for (auto const& name : testkit::tree_of(dir / "dst", testkit::TreeEntries::FilesOnly)) {
            EXPECT_NE(fs::path(name).filename().native().front(), '.') << "a stage was left: " << name;
            auto const base = fs::path(name).filename().string();
            EXPECT_EQ(read_file(dir / "dst" / name), contents.at(base)) << name;
            found.insert(base);
        }
        return found;
    }

    // The names of the copied outcomes, each reported once.
    std::set<std::string> reported_copied() const
    {
        std::set<std::string> names;
        std::set<std::uint64_t> indexes;
        for (auto const& outcome : harness.outcomes()) {
            EXPECT_TRUE(indexes.insert(outcome.at("fileIndex").get<std::uint64_t>()).second) << outcome.dump();
            if (outcome.at("status") == "copied")
                names.insert(fs::path(outcome.at("name").get<std::string>()).filename().string());
        }
        return names;
    }

    // The relative paths the receipt journal proves, each once, and whether it ended.
    std::pair<std::multiset<std::string>, bool> journal() const
    {
        std::multiset<std::string> proven;
        bool finished = false;
        for (auto const& entry : fs::directory_iterator(dir / "journals")) {
            std::istringstream lines(read_file(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                auto const parsed = Json::parse(line);
                if (parsed.at("kind") == "file")
                    proven.insert(fs::path(parsed.at("relativePath").get<std::string>()).filename().string());
                finished = finished || parsed.at("kind") == "finished";
            }
        }
        return { proven, finished };
    }
};

std::set<std::string> names_of(std::map<std::string, std::string> const& contents)
{
    std::set<std::string> names;
    for (auto const& [name, bytes] : contents)
        names.insert(name);
    return names;
}

// Every file stands whole, was reported copied once and is proven by the finished
// journal.
void expect_everything_copied(VerifiedRun const& copy)
{
    auto const all = names_of(copy.contents);
    EXPECT_EQ(copy.outputs(), all);
    EXPECT_EQ(copy.reported_copied(), all);
    auto const [proven, finished] = copy.journal();
    EXPECT_EQ(proven, std::multiset<std::string>(all.begin(), all.end()));
    EXPECT_TRUE(finished);
}

TEST(VerifiedPipeline, every_file_is_proven_committed_and_reported_once)
{
    VerifiedRun copy(40);
    auto const result = copy.run();
    ASSERT_TRUE(result) << result.error();
    expect_everything_copied(copy);
    // Outcomes come in plan order, as the files were committed.
    std::uint64_t expected_index = 0;
    for (auto const& outcome : copy.harness.outcomes())
        EXPECT_EQ(outcome.at("fileIndex").get<std::uint64_t>(), expected_index++);
}

TEST(VerifiedPipeline, a_failed_proof_stops_the_copy_at_its_file_and_nothing_after_it_is_committed)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    VerifiedRun copy(30);
    // The first flush after the start is a stage's: the folders are flushed only after
    // a file was proven.
    auto const result = copy.run_failing_once("fsync", EIO);
    ASSERT_FALSE(result);
    auto const errors = copy.harness.payloads("transfer-error");
    ASSERT_EQ(errors.size(), 1u);
    auto const failed_index = errors[0].at("fileIndex").get<std::uint64_t>();
    EXPECT_EQ(
        errors[0].at("error"), "Verified Delivery could not commit this file: Input/output error (os error 1117)");

    // Exactly the files before the failed one stand, whole, and were reported.
    std::set<std::string> before;
    for (auto const& outcome : copy.harness.outcomes()) {
        EXPECT_LT(outcome.at("fileIndex").get<std::uint64_t>(), failed_index);
        before.insert(fs::path(outcome.at("name").get<std::string>()).filename().string());
    }
    EXPECT_EQ(before.size(), failed_index);
    EXPECT_EQ(copy.outputs(), before);
    EXPECT_EQ(copy.reported_copied(), before);
    EXPECT_FALSE(copy.journal().second);
}

TEST(VerifiedPipeline, a_name_taken_before_a_commit_starts_that_file_and_those_after_it_again)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    VerifiedRun copy(24);
    auto const result = copy.run_failing_once("renameat2", EEXIST);
    ASSERT_TRUE(result) << result.error();
    expect_everything_copied(copy);
    std::uint64_t total = 0;
    for (auto const& [name, bytes] : copy.contents)
        total += bytes.size();
    auto const progress = copy.harness.payloads("transfer-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().at("bytesCopied"), total) << "the files written again are counted once";
}

TEST(VerifiedPipeline, a_pause_reports_the_files_already_proven_at_once)
{
    VerifiedRun copy(5);
    write_file(copy.dir / "big/big.bin", std::string(2 * 1024 * 1024, 'b'));
    copy.contents["big.bin"] = std::string(2 * 1024 * 1024, 'b');
    auto const frozen = std::chrono::steady_clock::now();
    copy.harness.batch_clock = [frozen] { return frozen; };
    std::atomic<std::size_t> outcomes_sent { 0 };
    std::atomic<bool> paused_once { false };
    copy.harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-file-outcomes")
            outcomes_sent += event.payload.at("outcomes").size();
        // Halfway through the big file, which the cap slows down: the small files were
        // proven long before.
        if (event.name == "transfer-progress" && event.payload.at("currentFile") == "big.bin"
            && event.payload.at("percent").get<double>() >= 50 && event.payload.at("percent").get<double>() < 100
            && !paused_once.exchange(true))
            copy.harness.control.paused = true;
    };
    std::atomic<std::size_t> outcomes_while_paused { 0 };
    std::jthread const resumer([&](std::stop_token stop) {
        while (!copy.harness.control.paused.load() && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        outcomes_while_paused = outcomes_sent.load();
        copy.harness.control.paused = false;
    });
    auto const result = copy.run(4, { copy.dir / "big/big.bin" });
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(paused_once.load());
    EXPECT_EQ(outcomes_while_paused.load(), 5u);
    EXPECT_EQ(copy.outputs(), names_of(copy.contents));
}

TEST(VerifiedPipeline, a_cancel_removes_every_waiting_stage_and_counts_only_committed_files)
{
    VerifiedRun copy(30);
    copy.harness.on_event = [&](test::RecordedEvent const& event) {
        // The cap makes the copy report its progress while files still wait.
        if (event.name == "transfer-progress" && event.payload.at("fileIndex").get<std::uint64_t>() >= 10)
            copy.harness.control.cancelled = true;
    };
    auto const result = copy.run(8);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Transfer cancelled");
    auto const committed = copy.outputs();
    EXPECT_EQ(copy.reported_copied(), committed);
    EXPECT_LT(committed.size(), copy.contents.size());
    auto const cancelled = copy.harness.payloads("transfer-cancelled");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].at("filesCompleted"), committed.size());
    EXPECT_FALSE(copy.journal().second);
}

} // namespace
} // namespace fenk::copy
