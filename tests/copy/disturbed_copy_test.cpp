// Copies whose files and folders another program changes while they run.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "copy/copy_test_support.h"
#include "copy/engine_harness.h"
#include "privacy/photo_bytes.h"
#include "testkit/loop_volume.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::patterned;
using testkit::write_file;

// How many files the copy reported as copied.
std::size_t reported_copied(EngineHarness const& harness)
{
    return static_cast<std::size_t>(std::ranges::count_if(
        harness.outcomes(), [](Json const& outcome) { return outcome.at("status") == "copied"; }));
}

// The folder a copy writes into goes away while the copy runs: the copy stops at the
// first file it would report where that file is not, and nothing it reports as copied
// or hands on as written names a path that does not reach the file.
TEST(DisturbedCopy, a_destination_folder_that_goes_away_stops_the_copy_at_the_next_file)
{
    struct Row {
        char const* name;
        std::function<void(fs::path const& dir)> act;
        char const* plain_error;
        char const* verified_error;
    };
    char const* const not_there = "Cannot resolve written file: No such file or directory (os error 2)";
    std::vector<Row> const rows {
        { "renamed_inside_the_destination",
            [](fs::path const& dir) { fs::rename(dir / "dst/src/sub", dir / "dst/src/moved"); }, not_there, not_there },
        { "moved_out_of_the_destination", [](fs::path const& dir) { fs::rename(dir / "dst/src/sub", dir / "away"); },
            not_there, not_there },
        { "replaced_by_an_empty_folder",
            [](fs::path const& dir) {
                fs::rename(dir / "dst/src/sub", dir / "dst/src/moved");
                fs::create_directory(dir / "dst/src/sub");
            },
            not_there, not_there },
        { "removed", [](fs::path const& dir) { fs::remove_all(dir / "dst"); },
            "Could not save the copy; the existing file was left unchanged: No such file or directory (os error 2)",
            "Verified Delivery could not commit this file: the verified stage was replaced by another file" },
    };
    for (bool const verified : { false, true }) {
        for (auto const& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (verified ? ", verified" : ""));
            testkit::TempDir dir;
            for (int i = 0; i < 4; ++i)
                write_file(
                    dir / "src/sub" / ("f" + std::to_string(i) + ".bin"), patterned(i % 2 ? 9'000'000 : 300'000, i));
            EngineHarness harness;
            // Plain: as the first large file begins, after a small one was written.
            // Verified: as the first file's proof begins, before any file is named.
            std::optional<std::size_t> written_before;
            harness.on_event = [&](test::RecordedEvent const& event) {
                if (!verified && event.name == "transfer-copy-strategy" && !written_before) {
                    written_before = harness.written.size();
                    row.act(dir.path());
                }
            };
            bool acted = false;
            harness.at_proof = [&](std::size_t index, ProofMoment moment) {
                if (verified && index == 0 && moment == ProofMoment::Begins && !acted) {
                    acted = true;
                    row.act(dir.path());
                }
            };
            auto inputs = harness.inputs({ dir / "src" }, dir / "dst");
            if (verified) {
                inputs.verified_folder = dir / "journals";
                written_before = 0;
            }
            auto const result = harness.run(inputs);
            EXPECT_FALSE(result);
            auto const errors = harness.payloads("transfer-error");
            EXPECT_EQ(errors.size(), 1u);
            if (!errors.empty()) {
                EXPECT_EQ(errors[0].at("error"), verified ? row.verified_error : row.plain_error);
            }

            // Only the files named before the folder went were reported and handed on.
            ASSERT_TRUE(written_before);
            EXPECT_EQ(harness.written.size(), *written_before);
            EXPECT_EQ(reported_copied(harness), harness.written.size());
            for (auto const& name : { "away", "dst" })
                for (auto const& entry : testkit::tree_of(dir / name))
                    EXPECT_FALSE(entry.ends_with(".fenk-part")) << entry;
        }
    }
}

// The drive a copy writes to is unplugged while the copy runs (detached at once, as
// `umount -l` does, so the copy's open folders still work): the copy stops at the
// first file it would report where the file no longer is, and nothing half written is
// left under any name on the folder the mount point shows afterwards.
TEST(DisturbedCopy, a_drive_unmounted_while_the_copy_runs_stops_the_copy_at_the_next_file)
{
    for (char const* const type : { "tmpfs", "ext4" }) {
        SCOPED_TRACE(type);
        testkit::TempDir dir;
        for (int i = 0; i < 4; ++i)
            write_file(dir / "src" / ("f" + std::to_string(i) + ".bin"), patterned(i % 2 ? 9'000'000 : 300'000, i));
        std::string reason;
        std::unique_ptr<testkit::ScratchMount> memory;
        std::unique_ptr<testkit::LoopVolume> disk;
        if (std::string_view(type) == "tmpfs")
            memory = testkit::ScratchMount::make(dir.path(), "drive", "tmpfs", "size=64m", reason);
        else
            disk = testkit::LoopVolume::make(dir.path(), type, reason);
        if (!memory && !disk)
            GTEST_SKIP() << reason; // the rows that ran before stand
        fs::path const drive = memory ? memory->path() : disk->path();

        EngineHarness harness;
        std::optional<std::size_t> written_before;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-copy-strategy" && !written_before) {
                written_before = harness.written.size();
                EXPECT_EQ(::umount2(drive.c_str(), MNT_DETACH), 0);
            }
        };
        auto const result = harness.run(harness.inputs({ dir / "src" }, drive / "dst"));
        EXPECT_FALSE(result);
        auto const errors = harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("error"), "Cannot resolve written file: No such file or directory (os error 2)");

        ASSERT_TRUE(written_before);
        EXPECT_EQ(harness.written.size(), *written_before);
        EXPECT_EQ(reported_copied(harness), harness.written.size());
        EXPECT_EQ(testkit::tree_of(drive), std::vector<std::string> {});
    }
}

// A drive mounted read-only: the copy fails at once in the system's words, and
// nothing is reported copied.
TEST(DisturbedCopy, a_read_only_drive_refuses_the_copy)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    write_file(dir / "src/b.bin", patterned(3'000'000, 1));
    std::string reason;
    auto const drive = testkit::ScratchMount::make(dir.path(), "drive", "tmpfs", "size=8m", reason);
    if (!drive)
        GTEST_SKIP() << reason;
    fs::create_directory(drive->path() / "dst");
    ASSERT_EQ(::mount(nullptr, drive->path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    // Into a folder that is there, the first file fails; a folder still to be made
    // cannot be, and the copy does not start.
    {
        EngineHarness harness;
        auto const result
            = harness.run(harness.inputs({ dir / "src/a.txt", dir / "src/b.bin" }, drive->path() / "dst"));
        EXPECT_FALSE(result);
        auto const errors = harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("error"), "Read-only file system (os error 19)");
        EXPECT_EQ(errors[0].at("file"), "a.txt");
        EXPECT_EQ(harness.outcomes(), std::vector<Json> {});
        EXPECT_EQ(harness.written.size(), 0u);
    }
    {
        EngineHarness harness;
        auto const result = harness.run(harness.inputs({ dir / "src/a.txt" }, drive->path() / "new"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot create destination: Read-only file system (os error 19)");
        EXPECT_EQ(harness.written.size(), 0u);
    }
    EXPECT_EQ(testkit::tree_of(drive->path()), std::vector<std::string> { "dst" });
}

// How the source of the second file changes, and what it holds afterwards.
struct SourceChange {
    char const* name;
    std::function<void(fs::path const& file, std::string& bytes)> act;
    // The change keeps the file's size and its identity: nothing tells it apart but
    // its bytes and its modified time.
    bool same_size_same_file;
};

std::vector<SourceChange> const source_changes {
    { "grown",
        [](fs::path const& file, std::string& bytes) {
            std::ofstream(file, std::ios::binary | std::ios::app) << "grown";
            bytes += "grown";
        },
        false },
    { "truncated",
        [](fs::path const& file, std::string& bytes) {
            fs::resize_file(file, bytes.size() / 2);
            bytes.resize(bytes.size() / 2);
        },
        false },
    { "rewritten_in_place",
        [](fs::path const& file, std::string& bytes) {
            std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(100);
            out << "rewritten";
            bytes.replace(100, 9, "rewritten");
        },
        true },
    { "deleted", [](fs::path const& file, std::string&) { fs::remove(file); }, false },
    { "replaced_by_another_file",
        [](fs::path const& file, std::string& bytes) {
            auto other = bytes;
            other.replace(0, 7, "another");
            write_file(file.parent_path() / "other.tmp", other);
            fs::rename(file.parent_path() / "other.tmp", file);
            bytes = other;
        },
        false },
};

// The ways a copy reads and writes a file.
struct ReadRoute {
    char const* name;
    char const* file; // the changed file's name
    std::function<void(TransferInputs&, fs::path const& dir)> choose;
};

std::vector<ReadRoute> const read_routes {
    { "plain", "b.bin", [](TransferInputs&, fs::path const&) {} },
    { "speed_cap", "b.bin", [](TransferInputs& inputs, fs::path const&) { inputs.speed_cap_mbps = 300; } },
    { "verified", "b.bin",
        [](TransferInputs& inputs, fs::path const& dir) { inputs.verified_folder = dir / "journals"; } },
    { "privacy_guard", "b.jpg", [](TransferInputs& inputs, fs::path const&) { inputs.privacy_guard = true; } },
};

// A photo of about 2 MB without location data, which Privacy Guard copies as it is.
std::string plain_photo()
{
    using namespace privacy::testing;
    std::string comments;
    for (int i = 0; i < 35; ++i)
        comments += segment(0xFE, patterned(60'000, 40 + i));
    return photo_with(comments);
}

// A source that another program changes after the copy planned it: the copy either
// writes what it read, whole, under the file's name, or fails that file and leaves
// nothing under its name. What it reports as copied is always what stands there.
TEST(DisturbedCopy, a_source_changed_after_planning_is_copied_whole_as_read_or_refused)
{
    // After planning, or for a verified copy also once its bytes were read, as its
    // proof begins.
    for (bool const once_read : { false, true })
        for (auto const& route : read_routes) {
            if (once_read && std::string_view(route.name) != "verified")
                continue;
            for (auto const& change : source_changes) {
                SCOPED_TRACE(std::string(route.name) + ", " + change.name + (once_read ? ", once read" : ""));
                testkit::TempDir dir;
                std::string const first = patterned(200'000, 1);
                std::string before
                    = std::string(route.file).ends_with(".jpg") ? plain_photo() : patterned(3'000'000, 2);
                write_file(dir / "src/a.bin", first);
                write_file(dir / "src" / route.file, before);
                std::string after = before;
                EngineHarness harness;
                harness.on_event = [&](test::RecordedEvent const& event) {
                    if (!once_read && event.name == "transfer-started")
                        change.act(dir / "src" / route.file, after);
                };
                harness.at_proof = [&](std::size_t index, ProofMoment moment) {
                    if (once_read && index == 1 && moment == ProofMoment::Begins)
                        change.act(dir / "src" / route.file, after);
                };
                auto inputs = harness.inputs({ dir / "src/a.bin", dir / "src" / route.file }, dir / "dst");
                route.choose(inputs, dir.path());
                auto const result = harness.run(inputs);

                std::map<std::string, std::string> reported;
                for (auto const& outcome : harness.outcomes())
                    reported[outcome.at("name")] = outcome.at("status");
                EXPECT_EQ(reported["a.bin"], "copied");
                EXPECT_EQ(testkit::read_file(dir / "dst/a.bin"), first);
                auto const target = dir / "dst" / route.file;
                if (result) {
                    EXPECT_EQ(reported[route.file], "copied");
                    auto const copied = testkit::read_file(target);
                    EXPECT_TRUE(copied == before || copied == after) << copied.size() << " bytes";
                } else {
                    EXPECT_FALSE(reported.contains(route.file));
                    EXPECT_FALSE(fs::exists(target));
                }
                // A change that leaves size and file alone is caught by Verified Delivery;
                // any other change is caught or copied whole.
                if (change.same_size_same_file && std::string_view(route.name) == "verified") {
                    EXPECT_FALSE(result);
                }
                for (auto const& entry : testkit::tree_of(dir / "dst"))
                    EXPECT_FALSE(entry.ends_with(".fenk-part")) << entry;
            }
        }
}

} // namespace
} // namespace fenk::copy
