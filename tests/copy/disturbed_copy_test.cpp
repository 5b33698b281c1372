// Copies whose files and folders another program changes while they run.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::write_file;

std::string patterned(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2'654'435'761u + 1;
    for (auto& byte : bytes) {
        state = state * 1'664'525u + 1'013'904'223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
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
    std::vector<Row> const rows {
        { "renamed_inside_the_destination",
            [](fs::path const& dir) { fs::rename(dir / "dst/src/sub", dir / "dst/src/moved"); },
            "Cannot resolve written file: No such file or directory (os error 2)",
            "Cannot resolve written file: No such file or directory (os error 2)" },
        { "moved_out_of_the_destination", [](fs::path const& dir) { fs::rename(dir / "dst/src/sub", dir / "away"); },
            "Cannot resolve written file: No such file or directory (os error 2)",
            "Cannot resolve written file: No such file or directory (os error 2)" },
        { "replaced_by_an_empty_folder",
            [](fs::path const& dir) {
                fs::rename(dir / "dst/src/sub", dir / "dst/src/moved");
                fs::create_directory(dir / "dst/src/sub");
            },
            "Cannot resolve written file: No such file or directory (os error 2)",
            "Cannot resolve written file: No such file or directory (os error 2)" },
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
            std::vector<std::string> copied;
            for (auto const& outcome : harness.outcomes())
                if (outcome.at("status") == "copied")
                    copied.push_back(outcome.at("name"));
            EXPECT_EQ(copied.size(), harness.written.size());
            for (auto const& name : { "away", "dst" })
                for (auto const& entry : testkit::tree_of(dir / name))
                    EXPECT_FALSE(entry.ends_with(".fenk-part")) << entry;
        }
    }
}

} // namespace
} // namespace fenk::copy
