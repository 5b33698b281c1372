// A destination on NTFS (through ntfs-3g, which itself stores any name Linux gives it)
// refuses each name that Windows could not open, before anything is written, and
// copies the rest.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "testkit/ntfs_volume.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;

// Runs the copy engine against an NTFS volume made for the test, once for each forbidden name and
// then once for an ordinary one. Each run copies a single file, so a refusal can come only from
// that file's name. All runs share the same destination folder, which must still be empty after
// every refusal.
TEST(NtfsNames, names_windows_cannot_open_are_refused_and_the_rest_copied)
{
    // Declared before the volume, so it is destroyed after it: the volume is made inside this
    // folder.
    testkit::TempDir dir;
    std::string reason;
    auto const ntfs = testkit::NtfsVolume::make(dir.path(), 16, reason);
    if (!ntfs)
        GTEST_SKIP() << reason;

    // The last two break rules about the whole name, not a character: "ends." has a trailing dot,
    // and "aux.txt" is a device name despite its extension.
    for (std::string const name : { "a\\b.txt", "what?.txt", "star*.txt", "pipe|d.txt", "say \"hi\".txt", "<tag>.txt",
             "a:b.txt", "ends.", "aux.txt" }) {
        SCOPED_TRACE(name);
        testkit::write_file(dir / "src" / name, "x");
        // A new harness for each name keeps earlier errors out of the count below.
        EngineHarness harness;
        auto const result = harness.run(harness.inputs({ dir / "src" / name }, ntfs->path() / "dst"));
        ASSERT_FALSE(result);
        EXPECT_EQ(harness.error_kind, ErrorKind::InvalidInput);
        auto const errors = harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("error"),
            "This drive cannot hold the name \"" + name
                + "\" (a character such as : \\ ? * | \" < or >, a device name such as NUL or COM1, or a trailing "
                  "dot or space), so Fenk did not copy it");
        EXPECT_TRUE(testkit::tree_of(ntfs->path() / "dst").empty()) << "nothing is written under a refused name";
        fs::remove(dir / "src" / name);
    }

    // A space inside a name is allowed; only a trailing one is refused.
    testkit::write_file(dir / "src/plain name.txt", "kept");
    EngineHarness harness;
    auto const copied = harness.run(harness.inputs({ dir / "src/plain name.txt" }, ntfs->path() / "dst"));
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(testkit::read_file(ntfs->path() / "dst/plain name.txt"), "kept");
}

} // namespace
} // namespace fenk::copy
