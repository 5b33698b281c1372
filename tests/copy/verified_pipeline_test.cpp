// Verified files wait for their proof while the next ones are written, and are
// committed in plan order: what the user is told must still be what stands at the
// destination when a proof fails, a name is taken meanwhile, or the copy is paused or
// cancelled with files still waiting.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "copy/copy_loop.h"
#include "copy/engine_harness.h"
#include "testkit/fault_injection.h"
#include "testkit/refusing_threads.h"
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

// A point of the copy that another thread waits for. The wait is bounded only so that
// a copy that never reaches the point fails the test instead of hanging it.
class Milestone {
public:
    void reach()
    {
        {
            std::lock_guard const lock(m_mutex);
            m_reached = true;
        }
        m_changed.notify_all();
    }
    [[nodiscard]] bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_reached; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached { false };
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
// Keeps each file's name by its plan index, as transfer-started lists them.
std::function<void(test::RecordedEvent const&)> remember_names(std::map<std::size_t, std::string>& names)
{
    return [&names](test::RecordedEvent const& event) {
        if (event.name == "transfer-started")
            for (auto const& file : event.payload.at("files"))
                names[file.at("index").get<std::size_t>()]
                    = fs::path(file.at("name").get<std::string>()).filename().string();
    };
}

// Changes the first byte of the file's stage before its flush, as a bad write would.
void alter_stage_of(VerifiedRun const& copy, std::string const& name)
{
    for (auto const& entry : fs::recursive_directory_iterator(copy.dir / "dst"))
        if (entry.path().filename().string().starts_with("." + name + ".")) {
            std::fstream stage(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
            stage.put('#');
        }
}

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

// Every step of a verified file is Verified Delivery's to report, its source's reads
// and its stage's writes included.
TEST(VerifiedPipeline, a_failed_read_or_write_of_a_file_is_reported_by_verified_delivery)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    struct Row {
        char const* call;
        int error_number;
        char const* cause;
    };
    for (auto const row : {
             Row { "read", EIO, "Input/output error (os error 1117)" },
             Row { "write", ENOSPC, "No space left on device (os error 112)" },
         }) {
        SCOPED_TRACE(row.call);
        VerifiedRun copy(0);
        write_file(copy.dir / "src/big.bin", std::string(3 * 1024 * 1024, 'b'));
        // The speed cap holds the copy inside its one file when it first reports its
        // progress: the next read and write are that file's.
        std::optional<testkit::InjectedFault> fault;
        copy.harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-progress" && !fault)
                fault.emplace(row.call, row.error_number, 0, testkit::InjectedFault::Failures::Once);
        };
        auto const result = copy.run(1);
        fault.reset();
        ASSERT_FALSE(result);
        auto const message = std::string("Verified Delivery could not commit this file: ") + row.cause;
        EXPECT_EQ(result.error(), message);
        auto const errors = copy.harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("error"), message);
        EXPECT_TRUE(copy.outputs().empty());
        EXPECT_TRUE(copy.reported_copied().empty());
        EXPECT_FALSE(copy.journal().second);
    }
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
    // The batch's clock stands still: only the pause can send the outcomes.
    auto const frozen = std::chrono::steady_clock::now();
    copy.harness.batch_clock = [frozen] { return frozen; };
    std::atomic<std::size_t> proofs_ended { 0 };
    Milestone small_files_proven;
    copy.harness.at_proof = [&](std::size_t, ProofMoment moment) {
        if (moment == ProofMoment::Ended && ++proofs_ended == 5)
            small_files_proven.reach();
    };
    std::atomic<std::size_t> outcomes_sent { 0 };
    Milestone outcomes_in;
    std::atomic<bool> paused_once { false };
    copy.harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-file-outcomes" && (outcomes_sent += event.payload.at("outcomes").size()) == 5)
            outcomes_in.reach();
        // Inside the big file, which the cap slows down, once the small files are proven.
        if (event.name == "transfer-progress" && event.payload.at("currentFile") == "big.bin"
            && event.payload.at("percent").get<double>() < 100 && !paused_once.exchange(true)) {
            EXPECT_TRUE(small_files_proven.wait()) << "the small files were never proven";
            copy.harness.control.paused = true;
        }
    };
    std::atomic<std::size_t> outcomes_while_paused { 0 };
    std::jthread const resumer([&](std::stop_token stop) {
        while (!copy.harness.control.paused.load() && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stop.stop_requested())
            return;
        (void)outcomes_in.wait(); // bounded; the count below tells a miss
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

// The file index of each planned name, from transfer-started.
std::map<std::string, std::uint64_t> plan_indexes(EngineHarness const& harness)
{
    std::map<std::string, std::uint64_t> indexes;
    auto const started = harness.payloads("transfer-started");
    for (auto const& file : started.at(0).at("files"))
        indexes[fs::path(file.at("name").get<std::string>()).filename().string()]
            = file.at("index").get<std::uint64_t>();
    return indexes;
}

TEST(VerifiedPipeline, a_later_files_failure_keeps_and_reports_every_file_before_it)
{
    struct Row {
        char const* name;
        bool disk_full; // else a file stands where the late file's folder goes
    };
    for (auto const row : { Row { "folder_in_the_way", false }, Row { "disk_full", true } }) {
        SCOPED_TRACE(row.name);
        if (row.disk_full && !testkit::fault_injection_available())
            continue;
        VerifiedRun copy(6);
        write_file(copy.dir / "late/late.bin", std::string(4 * 1024 * 1024, 'z'));
        if (!row.disk_full)
            write_file(copy.dir / "dst/late", "a file, not a folder");
        auto all = names_of(copy.contents);
        std::optional<testkit::InjectedFault> full;
        copy.harness.on_event = [&](test::RecordedEvent const& event) {
            // Halfway through the late file its next write finds the disk full; the
            // files before it wait for their proof or their commit.
            if (row.disk_full && !full && event.name == "transfer-progress"
                && event.payload.at("currentFile") == "late/late.bin")
                full.emplace("write", ENOSPC, 0, testkit::InjectedFault::Failures::Once);
        };
        auto const result = copy.run(8, { copy.dir / "late" });
        ASSERT_FALSE(result);
        auto const late = plan_indexes(copy.harness).at("late.bin");
        auto const errors = copy.harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("fileIndex"), late);
        if (row.disk_full) {
            EXPECT_EQ(errors[0].at("error"),
                "Verified Delivery could not commit this file: No space left on device (os error 112)");
            EXPECT_EQ(errors[0].at("kind"), "disk_full");
            EXPECT_EQ(copy.harness.error_kind, ErrorKind::StorageFull);
        } else {
            auto const error = errors[0].at("error").get<std::string>();
            EXPECT_TRUE(error.starts_with("Cannot create directory: ")) << error;
            EXPECT_TRUE(error.ends_with("/late exists and is not a directory")) << error;
        }
        // Every file before the failing one stands, was reported and is proven.
        EXPECT_EQ(copy.reported_copied(), all);
        if (!row.disk_full) {
            copy.contents["late"] = "a file, not a folder";
            all.insert("late");
        }
        EXPECT_EQ(copy.outputs(), all);
        all.erase("late");
        auto const [proven, finished] = copy.journal();
        EXPECT_EQ(proven, std::multiset<std::string>(all.begin(), all.end()));
        EXPECT_FALSE(finished);
    }
}

TEST(VerifiedPipeline, a_record_that_cannot_be_saved_during_a_pause_ends_the_copy_once_after_the_pause)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    for (bool const cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled while paused" : "resumed");
        VerifiedRun copy(5);
        write_file(copy.dir / "big/big.bin", std::string(2 * 1024 * 1024, 'b'));
        std::atomic<bool> paused_once { false };
        // While paused only the journal is written, and finds the disk full.
        std::optional<testkit::InjectedFault> full;
        copy.harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-progress" && event.payload.at("currentFile") == "big.bin"
                && event.payload.at("percent").get<double>() >= 50 && !paused_once.exchange(true)) {
                full.emplace("write", ENOSPC);
                copy.harness.control.paused = true;
            }
        };
        std::jthread const resumer([&](std::stop_token stop) {
            while (!copy.harness.control.paused.load() && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (stop.stop_requested())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            full.reset();
            if (cancel)
                copy.harness.control.cancelled = true;
            copy.harness.control.paused = false;
        });
        auto const result = copy.run(4, { copy.dir / "big/big.bin" });
        ASSERT_FALSE(result);
        ASSERT_TRUE(paused_once.load());
        auto const errors = copy.harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("error"),
            "File was copied but its verification record could not be saved: No space left on device (os error 112)");
        EXPECT_EQ(copy.harness.names().back(), "transfer-error");
        EXPECT_TRUE(copy.harness.payloads("transfer-cancelled").empty());
        // The files before it were reported; it stays where it was committed; nothing
        // after it was committed.
        auto const failed = errors[0].at("fileIndex").get<std::uint64_t>();
        std::set<std::string> before;
        std::set<std::string> kept;
        for (auto const& [name, index] : plan_indexes(copy.harness)) {
            if (index < failed)
                before.insert(name);
            if (index <= failed)
                kept.insert(name);
        }
        EXPECT_EQ(copy.reported_copied(), before);
        copy.contents["big.bin"] = std::string(2 * 1024 * 1024, 'b');
        EXPECT_EQ(copy.outputs(), kept);
        EXPECT_EQ(copy.journal().first, std::multiset<std::string>(before.begin(), before.end()));
    }
}

TEST(VerifiedPipeline, a_file_skipped_before_an_earlier_one_starts_again_is_not_asked_or_reported_twice)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    // The first file's proof is held until the next one was asked about.
    write_file(dir / "a/big.bin", std::string(1024 * 1024, 'B'));
    write_file(dir / "b/asked.txt", "new");
    write_file(dir / "dst/asked.txt", "old");
    write_file(dir / "c/after.txt", "after");
    EngineHarness harness;
    Milestone asked;
    harness.at_proof = [&](std::size_t index, ProofMoment moment) {
        if (index == 0 && moment == ProofMoment::Begins) {
            EXPECT_TRUE(asked.wait()) << "the second file was never asked about";
        }
    };
    std::optional<testkit::InjectedFault> taken;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name != "transfer-conflict")
            return;
        // The next commit, the big file's, finds its name taken.
        if (!taken)
            taken.emplace("renameat2", EEXIST, 0, testkit::InjectedFault::Failures::Once);
        harness.answer(event.payload, "skip");
        asked.reach();
    };
    auto inputs = harness.inputs({ dir / "a/big.bin", dir / "b/asked.txt", dir / "c/after.txt" }, dir / "dst");
    inputs.verified_folder = dir / "journals";
    auto const result = harness.run(inputs);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(harness.payloads("transfer-conflict").size(), 1u);
    std::map<std::uint64_t, std::string> statuses;
    for (auto const& outcome : harness.outcomes())
        EXPECT_TRUE(statuses.emplace(outcome.at("fileIndex").get<std::uint64_t>(), outcome.at("status")).second)
            << outcome.dump();
    EXPECT_EQ(statuses, (std::map<std::uint64_t, std::string> { { 0, "copied" }, { 1, "skipped" }, { 2, "copied" } }));
    EXPECT_EQ(read_file(dir / "dst/asked.txt"), "old");
    auto const progress = harness.payloads("transfer-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().at("bytesAccounted"), 1024 * 1024 + 3 + 5);
}

// A copy cancelled before it finished any file: nothing stands at the destination and
// `removed` is named as the file it removed.
void expect_cancelled_before_any_file(EngineHarness const& harness, fs::path const& destination, char const* removed)
{
    EXPECT_EQ(harness.error_kind, ErrorKind::Cancelled);
    auto const cancelled = harness.payloads("transfer-cancelled");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].at("filesCompleted"), 0);
    EXPECT_EQ(cancelled[0].at("partialFileCleaned"), removed);
    EXPECT_TRUE(testkit::tree_of(destination).empty());
}

TEST(VerifiedPipeline, a_cancel_while_the_last_file_waits_for_its_proof_names_the_file_it_removed)
{
    testkit::TempDir dir;
    write_file(dir / "src/big.bin", std::string(3 * 1024 * 1024, 'P'));
    EngineHarness harness;
    // Every byte is in the stage once its proof begins; the cancel comes then.
    harness.at_proof = [&](std::size_t, ProofMoment moment) {
        if (moment == ProofMoment::Begins)
            harness.control.cancelled = true;
    };
    auto inputs = harness.inputs({ dir / "src/big.bin" }, dir / "dst");
    inputs.verified_folder = dir / "journals";
    ASSERT_FALSE(harness.run(inputs));
    expect_cancelled_before_any_file(harness, dir / "dst", "big.bin");
}

// The copy stops in the first file still waiting for its proof: the files after it,
// the one being written included, were written ahead of it. That file is the one named
// as removed, the one after the files completed, as the receipt marks it.
TEST(VerifiedPipeline, a_cancel_while_a_later_file_is_written_names_the_first_file_still_waiting)
{
    testkit::TempDir dir;
    write_file(dir / "a/first.bin", std::string(100'000, 'F'));
    write_file(dir / "b/big.bin", std::string(3 * 1024 * 1024, 'B'));
    EngineHarness harness;
    Milestone cancelled_in_big;
    // The first file's proof waits until the copy was cancelled inside the big one.
    harness.at_proof = [&](std::size_t index, ProofMoment moment) {
        if (index == 0 && moment == ProofMoment::Begins) {
            EXPECT_TRUE(cancelled_in_big.wait()) << "the big file never reported its progress";
        }
    };
    // The cap makes the big file report its progress while it is written.
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-progress" && event.payload.at("currentFile") == "big.bin") {
            harness.control.cancelled = true;
            cancelled_in_big.reach();
        }
    };
    auto inputs = harness.inputs({ dir / "a/first.bin", dir / "b/big.bin" }, dir / "dst");
    inputs.verified_folder = dir / "journals";
    inputs.speed_cap_mbps = 1;
    ASSERT_FALSE(harness.run(inputs));
    expect_cancelled_before_any_file(harness, dir / "dst", "first.bin");
}

TEST(VerifiedPipeline, a_bad_read_back_or_a_cancel_among_small_files_keeps_exactly_the_files_before_it)
{
    enum class Upset { StageAltered, Cancelled };
    struct Row {
        char const* name;
        Upset upset;
    };
    for (auto const row : { Row { "a stage that reads back other bytes", Upset::StageAltered },
             Row { "a cancel as a proof begins", Upset::Cancelled } }) {
        SCOPED_TRACE(row.name);
        // Small files, so that several wait for their proof together.
        VerifiedRun copy(40);
        std::size_t const upset_index = 20;
        std::map<std::size_t, std::string> names; // by plan index
        copy.harness.on_event = remember_names(names);
        copy.harness.at_proof = [&](std::size_t index, ProofMoment moment) {
            if (index != upset_index || moment != ProofMoment::Begins)
                return;
            if (row.upset == Upset::Cancelled) {
                copy.harness.control.cancelled = true;
                return;
            }
            alter_stage_of(copy, names.at(index));
        };
        auto const result = copy.run();
        ASSERT_FALSE(result);
        ASSERT_GT(copy.contents.at(names.at(upset_index)).size(), 0u);

        std::set<std::string> before;
        for (auto const& [index, name] : names)
            if (index < upset_index)
                before.insert(name);
        auto const committed = copy.outputs(); // whole, and no stage left
        EXPECT_EQ(copy.reported_copied(), committed);
        auto const [proven, finished] = copy.journal();
        EXPECT_EQ(proven, std::multiset<std::string>(committed.begin(), committed.end()));
        EXPECT_FALSE(finished);
        if (row.upset == Upset::StageAltered) {
            EXPECT_EQ(committed, before);
            auto const errors = copy.harness.payloads("transfer-error");
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].at("fileIndex"), upset_index);
            EXPECT_EQ(errors[0].at("error"),
                "Verified Delivery could not commit this file: Source and staged output do not match");
        } else {
            EXPECT_EQ(result.error(), "Transfer cancelled");
            EXPECT_TRUE(std::ranges::includes(before, committed));
            auto const cancelled = copy.harness.payloads("transfer-cancelled");
            ASSERT_EQ(cancelled.size(), 1u);
            EXPECT_EQ(cancelled[0].at("filesCompleted"), committed.size());
        }
    }
}

// Files committed together are reported one after another; when another program takes
// one of them away meanwhile, that file fails, and the files committed after it, which
// stand under their names and are proven by the journal, are still reported copied.
TEST(VerifiedPipeline, a_file_gone_before_it_is_reported_fails_alone_among_the_files_committed_with_it)
{
    VerifiedRun copy(4);
    std::map<std::size_t, std::string> names; // by plan index
    copy.harness.on_event = remember_names(names);
    // The first file's proof waits until the last one's begins: all four are then
    // committed in one go.
    Milestone last_begun;
    copy.harness.at_proof = [&](std::size_t index, ProofMoment moment) {
        if (moment != ProofMoment::Begins)
            return;
        if (index == 3)
            last_begun.reach();
        if (index == 0) {
            EXPECT_TRUE(last_begun.wait()) << "the last file's proof never began";
        }
    };
    std::optional<std::string> taken;
    copy.harness.on_written = [&](WrittenFile const& file) {
        if (taken || file.path.filename() != names.at(0))
            return;
        taken = names.at(1);
        fs::remove(copy.dir / "dst/src" / *taken);
    };
    auto const result = copy.run();
    ASSERT_FALSE(result);
    ASSERT_TRUE(taken);
    auto const errors = copy.harness.payloads("transfer-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].at("fileIndex"), 1);
    EXPECT_TRUE(errors[0].at("error").get<std::string>().starts_with("Cannot resolve written file: "))
        << errors[0].dump();

    auto const standing = copy.outputs();
    EXPECT_EQ(standing, (std::set<std::string> { names.at(0), names.at(2), names.at(3) }));
    EXPECT_EQ(copy.reported_copied(), standing) << "every file standing under its name is reported copied";
    auto const [proven, finished] = copy.journal();
    EXPECT_EQ(proven, (std::multiset<std::string> { names.at(0), names.at(1), names.at(2), names.at(3) }));
    EXPECT_FALSE(finished);
}

TEST(VerifiedPipeline, proof_threads_that_cannot_start_still_leave_every_file_proven)
{
    struct Row {
        char const* name;
        std::size_t threads_allowed;
        bool stage_altered;
    };
    for (auto const row : {
             Row { "no proof thread", 0, false },
             Row { "no proof thread, one stage reads back other bytes", 0, true },
             Row { "helpers but no lane thread", proof_threads, false },
             Row { "helpers but no lane thread, one stage reads back other bytes", proof_threads, true },
         }) {
        SCOPED_TRACE(row.name);
        VerifiedRun copy(40); // small files, so that they are proven in groups
        copy.harness.start_proof_thread = testkit::starting_only(row.threads_allowed);
        std::size_t const altered_index = 20;
        std::map<std::size_t, std::string> names; // by plan index
        copy.harness.on_event = remember_names(names);
        copy.harness.at_proof = [&](std::size_t index, ProofMoment moment) {
            if (!row.stage_altered || index != altered_index || moment != ProofMoment::Begins)
                return;
            alter_stage_of(copy, names.at(index));
        };
        auto const result = copy.run();
        if (!row.stage_altered) {
            ASSERT_TRUE(result) << result.error();
            expect_everything_copied(copy);
            continue;
        }
        ASSERT_FALSE(result);
        std::set<std::string> before;
        for (auto const& [index, name] : names)
            if (index < altered_index)
                before.insert(name);
        EXPECT_EQ(copy.outputs(), before);
        EXPECT_EQ(copy.reported_copied(), before);
        auto const [proven, finished] = copy.journal();
        EXPECT_EQ(proven, std::multiset<std::string>(before.begin(), before.end()));
        EXPECT_FALSE(finished);
        auto const errors = copy.harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("fileIndex"), altered_index);
        EXPECT_EQ(errors[0].at("error"),
            "Verified Delivery could not commit this file: Source and staged output do not match");
    }
}

TEST(VerifiedPipeline, a_stage_made_ahead_serves_only_its_own_file_whatever_the_answer_to_a_conflict)
{
    struct Row {
        char const* name;
        char const* answer; // to the conflict at f120.bin; none stands there when null
        std::size_t stage_threads;
    };
    for (auto const row : {
             Row { "skipped", "skip", 4 },
             Row { "replaced", "overwrite", 4 },
             Row { "kept both", "keep_both", 4 },
             Row { "no thread makes stages ahead", nullptr, 0 },
         }) {
        SCOPED_TRACE(row.name);
        VerifiedRun copy(40); // small files of one folder, so that stages are made ahead
        copy.harness.start_stage_thread = testkit::starting_only(row.stage_threads);
        std::string const asked = "f120.bin";
        if (row.answer) {
            write_file(copy.dir / "dst/src" / asked, "old");
            copy.harness.on_event = [&](test::RecordedEvent const& event) {
                if (event.name == "transfer-conflict")
                    copy.harness.answer(event.payload, row.answer);
            };
        }
        auto reported = names_of(copy.contents);
        std::string_view const answer = row.answer ? row.answer : "";
        if (answer == "skip") {
            reported.erase(asked);
            copy.contents[asked] = "old";
        } else if (answer == "keep_both") {
            copy.contents["f120 (1).bin"] = copy.contents.at(asked);
            copy.contents[asked] = "old";
        }
        auto const result = copy.run();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(copy.harness.payloads("transfer-conflict").size(), row.answer ? 1u : 0u);
        auto const standing = copy.outputs(); // each whole, and no stage left
        EXPECT_EQ(standing, names_of(copy.contents));
        EXPECT_EQ(copy.reported_copied(), reported);
        // The journal proves what the copy wrote, under the name it was written as.
        auto written = standing;
        if (copy.contents.at(asked) == "old")
            written.erase(asked);
        auto const [proven, finished] = copy.journal();
        EXPECT_EQ(proven, std::multiset<std::string>(written.begin(), written.end()));
        EXPECT_TRUE(finished);
    }
}

} // namespace
} // namespace fenk::copy
