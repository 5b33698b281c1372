// What a copy leaves at the destination besides the bytes, and the paths it refuses:
// the source's modification time, the source folders' permissions, a file where a
// folder should go, and destinations and sources that name no path.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "copy/engine_harness.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::write_file;

// The mask drops the file type bits of st_mode and keeps the permission bits with setuid, setgid
// and sticky, so the result compares directly with an octal mode. A failed stat marks the test as
// failed and still returns, since EXPECT does not stop it.
unsigned mode_of(fs::path const& path)
{
    struct stat info { };
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777u;
}

// The mask can only be read here by setting another, so it is set to 0 and put straight back.
// Between the two calls the whole process creates files with no mask, so call this only while no
// other thread is creating any.
unsigned process_umask()
{
    auto const mask = umask(0);
    umask(mask);
    return mask;
}

TEST(CopyOutputs, every_kind_of_copy_keeps_its_sources_modification_time)
{
    // One way a copy can go: the size, cap and flags of a row steer it there, and the row's name
    // appears in the trace of a failure.
    struct Row {
        char const* name;
        std::size_t size;
        std::uint32_t speed_cap;
        bool verified;
        bool replace;
    };
    Row const rows[] = {
        { "direct", 1000, 0, false, false },
        { "staged", 2 * 1024 * 1024, 0, false, false },
        { "capped", 300'000, 64, false, false },
        { "replacing", 1000, 0, false, true },
        { "verified", 300'000, 0, true, false },
    };
    // A source last changed long ago.
    auto const long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder for each row keeps one row's dst/f.bin from being a conflict for the
        // next.
        testkit::TempDir dir;
        write_file(dir / "src/f.bin", std::string(row.size, 'm'));
        // This has to follow the write, which would otherwise set the time to now.
        fs::last_write_time(dir / "src/f.bin", long_ago);
        fs::create_directories(dir / "dst");
        if (row.replace)
            write_file(dir / "dst/f.bin", "older copy");
        EngineHarness harness;
        // Only the replacing row has a file in the way, so only there is a conflict expected and
        // answered. The handler holds the harness by reference and is used while the run lasts.
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-conflict")
                harness.answer(event.payload, "overwrite");
        };
        auto inputs = harness.inputs({ dir / "src/f.bin" }, dir / "dst");
        inputs.speed_cap_mbps = row.speed_cap;
        if (row.verified)
            inputs.verified_folder = dir / "journals";
        auto const result = harness.run(inputs);
        ASSERT_TRUE(result) << result.error();
        // The comparison is exact: long_ago carries the clock's fraction of a second, so a copy
        // that kept whole seconds alone would show up here.
        EXPECT_EQ(fs::last_write_time(dir / "dst/f.bin"), long_ago);
    }
}

TEST(CopyOutputs, created_folders_take_their_source_folders_permissions)
{
    testkit::TempDir dir;
    write_file(dir / "src/private/inner/a.txt", "a");
    write_file(dir / "src/shared/b.txt", "b");
    // Four different modes, so a folder given its parent's or sibling's permissions is noticed.
    // Each leaves the owner full access, which the copy needs to read the tree.
    fs::permissions(dir / "src", fs::perms(0750));
    fs::permissions(dir / "src/private", fs::perms(0700));
    fs::permissions(dir / "src/private/inner", fs::perms(0710));
    fs::permissions(dir / "src/shared", fs::perms(0755));
    EngineHarness harness;
    auto const result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
    ASSERT_TRUE(result) << result.error();
    auto const mask = process_umask();
    // Expected is the source mode less the umask's bits. With a umask of 027, 0755 becomes 0750
    // and 0710 stays 0710; with 022 all four stay as they are.
    EXPECT_EQ(mode_of(dir / "dst/src"), 0750u & ~mask);
    EXPECT_EQ(mode_of(dir / "dst/src/private"), 0700u & ~mask);
    EXPECT_EQ(mode_of(dir / "dst/src/private/inner"), 0710u & ~mask);
    EXPECT_EQ(mode_of(dir / "dst/src/shared"), 0755u & ~mask);
}

TEST(CopyOutputs, a_file_where_a_folder_of_the_output_goes_is_named_as_such)
{
    struct Row {
        char const* name;
        char const* blocking_file; // below the destination
    };
    // One level above the file, and two.
    for (auto const row : { Row { "parent", "src/sub" }, Row { "grandparent", "src" } }) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "src/sub/f.txt", "f");
        write_file(dir / "dst" / row.blocking_file, "a file");
        EngineHarness harness;
        auto const result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
        ASSERT_FALSE(result);
        auto const errors = harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        // The message is compared with the resolved destination, so the test also holds where the
        // temporary folder is reached through a link.
        auto const blocking = (fs::canonical(dir / "dst") / row.blocking_file).string();
        // The event and the result word the same failure differently: the event says what was
        // attempted, the result leads with the file's output path. Both name the blocking file
        // itself, so in the grandparent row that is dst/src and not dst/src/sub.
        EXPECT_EQ(errors[0].at("error"), "Cannot create directory: " + blocking + " exists and is not a directory");
        EXPECT_EQ(result.error(), "src/sub/f.txt: " + blocking + " exists and is not a directory");
    }
}

TEST(CopyOutputs, an_empty_path_or_one_holding_a_nul_is_refused_before_anything_is_made)
{
    struct Row {
        char const* name;
        std::string source; // below the test folder, or as given when it is not a name
        std::string destination;
        char const* error;
    };
    // The length is given because a string built from the bare literal would end at the NUL and
    // hold just "dst".
    std::string const nul_text("dst\0rest", 8);
    Row const rows[] = {
        { "empty_destination", "src", "", "No path was given" },
        { "nul_in_destination", "src", nul_text, "The path holds a NUL character, which no file name can" },
        { "empty_source", "", "dst", "No path was given" },
        { "nul_in_source", std::string("src\0rest", 8), "dst",
            "The path holds a NUL character, which no file name can" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "src/a.txt", "a");
        EngineHarness harness;
        auto inputs = harness.inputs({}, dir / "unused");
        // The text is joined as a string after the folder's trailing separator, which keeps the
        // NUL in it. An empty row stays empty; joined, it would name the test folder itself, which
        // exists.
        inputs.sources = { row.source.empty() ? std::string() : (dir.path() / "").string() + row.source };
        inputs.destination = row.destination.empty() ? std::string() : (dir.path() / "").string() + row.destination;
        auto const result = harness.run(inputs);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), row.error);
        EXPECT_TRUE(harness.events.empty());
        // A destination cut at its NUL would have created exactly this folder. A source cut the
        // same way would be "src", which exists, and the copy would have gone ahead.
        EXPECT_FALSE(fs::exists(dir / "dst"));
    }
}

} // namespace
} // namespace fenk::copy
