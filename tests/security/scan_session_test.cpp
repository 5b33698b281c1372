// The scan session's ids, its order, its end and the release by the expiry thread.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "security/scan_session.h"

namespace fenk::security {
namespace {

// Checks the session that remembers which files a copy wrote, so that they can be listed and
// looked up later by id. start_scan_session replaces whatever session the state holds and gives
// the new one the next generation, and that number appears in the transfer id and in every file
// id. Listing and path lookup read the same state, and a lookup with an older transfer id fails.
// An idle release needs the matching generation and no hold, while clearing ignores the hold.
copy::WrittenFile written(std::string path, std::uint64_t size = 1, std::uint64_t inode = 1)
{
    return copy::WrittenFile { .path = std::move(path), .identity = { 1, 0, inode }, .size = size };
}

// Keeps the order of the entries, so one comparison checks both the ids and how they are sorted.
std::vector<std::string> ids_of(std::vector<VtScanEntry> const& entries)
{
    std::vector<std::string> ids;
    for (auto const& entry : entries)
        ids.push_back(entry.file_id);
    return ids;
}

TEST(ScanSession, ids_count_positions_and_generations_across_sessions)
{
    VtScanSessionState state;
    start_scan_session(state, { written("/d/a"), written("/"), written("/d/c") });
    auto const first = list_scan_entries(state);
    ASSERT_EQ(first.size(), 2u) << "a path without a last component is left out";
    auto const transfer = first[0].transfer_id;
    ASSERT_TRUE(transfer.starts_with("vt-transfer-"));
    // "vt-transfer-" is 12 characters long and the rest is the generation. It is read from the id
    // because the test relies only on the next session being one higher, not on where the counting
    // starts.
    auto const generation = std::stoull(transfer.substr(12));
    EXPECT_EQ(ids_of(first), (std::vector { transfer + "-file-0", transfer + "-file-2" }))
        << "the left-out file uses up its position";

    start_scan_session(state, {});
    auto const next = fmt::format("vt-transfer-{}", generation + 1);
    EXPECT_TRUE(list_scan_entries(state).empty());
    auto const paths = scan_session_paths(state, next);
    ASSERT_TRUE(paths) << "a copy that wrote nothing still has its session";
    EXPECT_TRUE(paths->empty());
    // The old id fails as soon as a new session starts, even one without files.
    EXPECT_EQ(scan_session_paths(state, transfer).error(), files_no_longer_available);
}

TEST(ScanSession, entries_sort_by_name_then_by_id_as_bytes)
{
    VtScanSessionState state;
    std::vector<copy::WrittenFile> files;
    // Eleven files with the same name take positions 0 to 10, the fewest that give a two-digit id.
    // Each lies in a folder of its own, because files with equal paths would be merged.
    for (int i = 0; i < 11; ++i)
        files.push_back(written(fmt::format("/d/{}/same", i)));
    files.push_back(written("/d/Zed"));
    files.push_back(written("/d/alpha", 42));
    start_scan_session(state, std::move(files));
    auto const entries = list_scan_entries(state);
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries[0].name, "Zed") << "upper case before lower case";
    EXPECT_EQ(entries[1].name, "alpha");
    EXPECT_EQ(entries[1].size, 42u);
    auto const prefix = entries[0].transfer_id + "-file-";
    EXPECT_EQ(entries[2].file_id, prefix + "0");
    EXPECT_EQ(entries[3].file_id, prefix + "1");
    EXPECT_EQ(entries[4].file_id, prefix + "10") << "-file-10 sorts before -file-2";
    EXPECT_EQ(entries[5].file_id, prefix + "2");
}

TEST(ScanSession, paths_sort_by_bytes_and_a_later_file_of_the_same_path_wins)
{
    VtScanSessionState state;
    // The second "/d/b" replaces the first completely: its size of 7 and its position 2 are what
    // remain, so no entry carries the id ending in -file-0.
    start_scan_session(state, { written("/d/b", 1, 1), written("/d/a"), written("/d/b", 7, 2) });
    auto const transfer = list_scan_entries(state)[0].transfer_id;
    EXPECT_EQ(*scan_session_paths(state, transfer), (std::vector<std::string> { "/d/a", "/d/b" }));
    auto const entries = list_scan_entries(state);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].size, 7u);
    EXPECT_EQ(entries[1].file_id, transfer + "-file-2");
}

TEST(ScanSession, the_expiry_releases_only_its_own_unheld_session)
{
    VtScanSessionState state;
    EXPECT_EQ(release_scan_session_if_idle(state, 1), SessionRelease::Gone);
    hold_scan_session(state, true); // no session: nothing happens
    EXPECT_FALSE(state.session);

    start_scan_session(state, { written("/d/a") });
    auto const generation = state.session->generation;
    hold_scan_session(state, true);
    EXPECT_EQ(release_scan_session_if_idle(state, generation), SessionRelease::Held);
    EXPECT_TRUE(state.session);
    // The session is still held at this point, yet the answer is Gone and not Held: a generation
    // that doesn't match outweighs the hold.
    EXPECT_EQ(release_scan_session_if_idle(state, generation - 1), SessionRelease::Gone)
        << "an earlier copy's expiry leaves a later session alone";
    hold_scan_session(state, false);
    EXPECT_EQ(release_scan_session_if_idle(state, generation), SessionRelease::Released);
    EXPECT_FALSE(state.session);

    start_scan_session(state, { written("/d/a") });
    hold_scan_session(state, true);
    clear_scan_session(state);
    EXPECT_FALSE(state.session) << "a new copy or the user ends even a held session";
}

} // namespace
} // namespace fenk::security
