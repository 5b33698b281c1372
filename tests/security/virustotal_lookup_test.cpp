// The VirusTotal look-up: the page of the present content's SHA-256, only for the
// very file the copy wrote.

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "copy/destination_paths.h"
#include "platform/file_identity.h"
#include "security/scan_session.h"
#include "security/virustotal_lookup.h"
#include "testkit/temp_dir.h"

namespace fenk::security {
namespace {

namespace fs = std::filesystem;

// Digest of zero bytes, expected while the second file is still empty. Both digests are spelled in
// lower case because the whole address is compared as text.
constexpr std::string_view empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view abc_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Builds the record a copy would leave for a file: its canonical path with the identity and size
// read from disk at this moment. The file must already exist, since both results are unwrapped
// without a check.
copy::WrittenFile written(fs::path const& path)
{
    auto const canonical = copy::canonical_path(path).value();
    auto const facts = platform::facts_of_path(canonical, platform::Links::DoNotFollow).value();
    return copy::WrittenFile { .path = canonical, .identity = facts.identity, .size = facts.size };
}

class VirusTotalLookup : public ::testing::Test {
protected:
    // Starts a session for the files and answers each one's file id, in order.
    std::vector<std::string> start(std::vector<fs::path> const& paths)
    {
        std::vector<copy::WrittenFile> files;
        for (auto const& path : paths)
            files.push_back(written(path));
        start_scan_session(state, std::move(files));
        // The transfer id exists once the session has started, so it is read after the call above.
        transfer = state.session->transfer_id;
        std::vector<std::string> ids;
        // File ids are rebuilt from the transfer id and the position in the list: the second path
        // of transfer T gets T-file-1. So ids[i] belongs to paths[i].
        for (std::size_t i = 0; i < paths.size(); ++i)
            ids.push_back(fmt::format("{}-file-{}", transfer, i));
        return ids;
    }

    testkit::TempDir dir;
    VtScanSessionState state;
    std::string transfer;
};

TEST_F(VirusTotalLookup, opens_the_page_of_the_present_contents_digest_in_lower_case)
{
    testkit::write_file(dir / "abc.txt", "abc");
    testkit::write_file(dir / "empty", "");
    auto const ids = start({ dir / "abc.txt", dir / "empty" });
    // The digest comes from the bytes on disk at the time of the call. The same id therefore leads
    // to the empty digest first and to the abc digest once the file has been rewritten below.
    EXPECT_EQ(open_virustotal_lookup(state, ids[0], transfer).value(),
        fmt::format("https://www.virustotal.com/gui/file/{}", abc_sha256));
    EXPECT_EQ(open_virustotal_lookup(state, ids[1], transfer).value(),
        fmt::format("https://www.virustotal.com/gui/file/{}", empty_sha256));

    // Changed in place: the same file, so its present content is looked up.
    testkit::write_file(dir / "empty", "abc");
    EXPECT_EQ(open_virustotal_lookup(state, ids[1], transfer).value(),
        fmt::format("https://www.virustotal.com/gui/file/{}", abc_sha256));
}

TEST_F(VirusTotalLookup, a_replaced_file_is_refused_and_leaves_the_session)
{
    testkit::write_file(dir / "a.bin", "abc");
    // Both files hold the same bytes, and the replacement gets them too, so neither path, size nor
    // digest can explain the refusal of the first one.
    testkit::write_file(dir / "b.bin", "abc");
    auto const ids = start({ dir / "a.bin", dir / "b.bin" });
    // ext4 gives the new file the old inode number at once; the birth time differs.
    fs::remove(dir / "a.bin");
    testkit::write_file(dir / "a.bin", "abc");
    EXPECT_EQ(open_virustotal_lookup(state, ids[0], transfer).error(), "Transferred file identity changed");
    // The refusal has a side effect: the replaced file's entry is dropped while the other one
    // stays. Asking again with the same id then gives the message for an unknown file.
    auto const entries = list_scan_entries(state);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].file_id, ids[1]);
    EXPECT_EQ(open_virustotal_lookup(state, ids[0], transfer).error(), "File is not in the active scan session");
}

TEST_F(VirusTotalLookup, refusals_name_what_is_gone)
{
    testkit::write_file(dir / "gone", "x");
    testkit::write_file(dir / "folder-now", "x");
    testkit::write_file(dir / "kept", "x");
    auto const ids = start({ dir / "gone", dir / "folder-now", dir / "kept" });
    fs::remove(dir / "gone");
    fs::remove(dir / "folder-now");
    // The folder also has another identity than the copied file, yet the answer is about its kind,
    // so that message takes precedence.
    fs::create_directory(dir / "folder-now");

    auto const missing = open_virustotal_lookup(state, ids[0], transfer);
    EXPECT_EQ(missing.error(), "Cannot resolve path: No such file or directory (os error 2)");
    EXPECT_EQ(open_virustotal_lookup(state, ids[1], transfer).error(), "Path is not a regular file");
    // The session handed out indexes 0 to 2, so 9 is an unknown file of the right transfer. The
    // next check turns this round: a known file with a wrong transfer id.
    EXPECT_EQ(open_virustotal_lookup(state, transfer + "-file-9", transfer).error(),
        "File is not in the active scan session");
    EXPECT_EQ(open_virustotal_lookup(state, ids[2], "vt-transfer-0").error(),
        "Transfer is no longer active for VirusTotal lookup");

    clear_scan_session(state);
    // With the session cleared, even a file that is still in place is answered as unknown, not as
    // belonging to an ended transfer.
    EXPECT_EQ(open_virustotal_lookup(state, ids[2], transfer).error(), "File is not in the active scan session");
}

} // namespace
} // namespace fenk::security
