// Plain staged files are flushed on helper threads while the next files are written,
// and committed in plan order: a file is reported only once it stands under its name,
// and a failure, a name taken meanwhile or a cancel leaves the destination matching
// what the copy reported.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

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

// Small files (written directly) between files just over the direct limit (staged).
std::map<std::string, std::string> write_sources(fs::path const& folder)
{
    std::map<std::string, std::string> contents;
    for (int i = 0; i < 16; ++i) {
        auto const name = "f" + std::to_string(100 + i) + ".bin";
        auto const size = i % 2 == 0 ? 1'048'577 + i * 4096 : 1000 + i;
        std::string bytes(static_cast<std::size_t>(size), static_cast<char>('a' + i));
        write_file(folder / name, bytes);
        contents[name] = std::move(bytes);
    }
    return contents;
}

std::map<std::string, std::uint64_t> plan_indexes(EngineHarness const& harness)
{
    std::map<std::string, std::uint64_t> indexes;
    auto const started = harness.payloads("transfer-started");
    for (auto const& file : started.at(0).at("files"))
        indexes[fs::path(file.at("name").get<std::string>()).filename().string()]
            = file.at("index").get<std::uint64_t>();
    return indexes;
}

TEST(CommitQueue, what_stands_at_the_destination_is_what_was_reported_however_the_copy_ends)
{
    enum class End { Complete, FlushFails, NameTaken, Cancelled };
    struct Row {
        char const* name;
        End end;
        char const* call; // the system call that fails once after the start
        int error_number;
    };
    for (auto const row : {
             Row { "complete", End::Complete, nullptr, 0 },
             Row { "a stage's flush fails", End::FlushFails, "fsync", EIO },
             Row { "a name is taken before a rename", End::NameTaken, "renameat2", EEXIST },
             Row { "cancelled", End::Cancelled, nullptr, 0 },
         }) {
        SCOPED_TRACE(row.name);
        if (row.call && !testkit::fault_injection_available())
            continue;
        testkit::TempDir dir;
        auto const contents = write_sources(dir / "src");
        EngineHarness harness;
        std::optional<testkit::InjectedFault> fault;
        harness.on_event = [&](test::RecordedEvent const& event) {
            // The first flush after the start is a stage's: folders are flushed only
            // after a commit.
            if (row.call && event.name == "transfer-started")
                fault.emplace(row.call, row.error_number, 0, testkit::InjectedFault::Failures::Once);
            if (row.end == End::Cancelled && event.name == "transfer-progress"
                && event.payload.at("fileIndex").get<std::uint64_t>() >= 8)
                harness.control.cancelled = true;
        };
        auto inputs = harness.inputs({ dir / "src" }, dir / "dst");
        // The cap spreads the copy over a second, so that it reports its progress while
        // files still wait.
        if (row.end == End::Cancelled)
            inputs.speed_cap_mbps = 8;
        auto const result = harness.run(inputs);
        fault.reset();

        std::set<std::string> standing;
        for (auto const& name : testkit::tree_of(dir / "dst", testkit::TreeEntries::FilesOnly)) {
            auto const base = fs::path(name).filename().string();
            EXPECT_NE(base.front(), '.') << "a stage was left: " << name;
            EXPECT_TRUE(read_file(dir / "dst" / name) == contents.at(base)) << name;
            standing.insert(base);
        }
        std::set<std::string> reported;
        std::uint64_t next_index = 0;
        for (auto const& outcome : harness.outcomes()) {
            EXPECT_EQ(outcome.at("status"), "copied");
            EXPECT_EQ(outcome.at("fileIndex").get<std::uint64_t>(), next_index++) << "outcomes in plan order";
            reported.insert(fs::path(outcome.at("name").get<std::string>()).filename().string());
        }
        EXPECT_EQ(standing, reported);

        auto const indexes = plan_indexes(harness);
        switch (row.end) {
        case End::Complete:
        case End::NameTaken: {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(reported.size(), contents.size());
            std::uint64_t total = 0;
            for (auto const& [name, bytes] : contents)
                total += bytes.size();
            EXPECT_EQ(harness.payloads("transfer-progress").back().at("bytesCopied"), total)
                << "a file written again is counted once";
            EXPECT_EQ(harness.profile.staged_files, 8u);
            EXPECT_EQ(harness.profile.direct_files, 8u);
            break;
        }
        case End::FlushFails: {
            ASSERT_FALSE(result);
            auto const errors = harness.payloads("transfer-error");
            ASSERT_EQ(errors.size(), 1u);
            auto const failed = errors[0].at("fileIndex").get<std::uint64_t>();
            // Exactly the files before the failed one stand.
            for (auto const& [name, index] : indexes)
                EXPECT_EQ(standing.contains(name), index < failed) << name;
            break;
        }
        case End::Cancelled: {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "Transfer cancelled");
            EXPECT_LT(reported.size(), contents.size());
            auto const cancelled = harness.payloads("transfer-cancelled");
            ASSERT_EQ(cancelled.size(), 1u);
            EXPECT_EQ(cancelled[0].at("filesCompleted"), reported.size());
            break;
        }
        }
    }
}

} // namespace
} // namespace fenk::copy
