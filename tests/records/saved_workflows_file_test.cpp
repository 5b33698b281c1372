// saved-workflows.json on disk: a write that fails leaves the old file whole.

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "records/saved_workflows.h"
#include "testkit/fault_injection.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

// Breaks the store at one step after another and compares the folder with what it was before.
TEST(SavedWorkflowsFile, a_write_that_fails_leaves_the_old_file_and_no_stage)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    auto const path = dir / "saved-workflows.json";
    std::vector<SavedWorkflow> const old {
        { .id = "1-0", .name = "Old", .destination = "/", .verified_delivery = false }
    };
    ASSERT_TRUE(store_saved_workflows(path, old));
    // These bytes are the yardstick for the loop: after a failure the file must still be equal to
    // them, not merely readable.
    auto const bytes = testkit::read_file(path);
    EXPECT_EQ(bytes, "[{\"id\":\"1-0\",\"name\":\"Old\",\"destination\":\"/\",\"verifiedDelivery\":false}]");

    std::vector<SavedWorkflow> const next {
        { .id = "2-0", .name = "New", .destination = "/", .verified_delivery = true }
    };
    // Filling the stage, flushing it and moving it over the old name are the three steps where a
    // full disk can show itself.
    for (auto const* call : { "write", "fsync", "renameat" }) {
        // Lives for one round, so a single call fails at a time.
        testkit::InjectedFault const fault(call, ENOSPC);
        auto const stored = store_saved_workflows(path, next);
        ASSERT_FALSE(stored) << call;
        // ENOSPC is reported under the Windows number for a full disk, 112.
        EXPECT_NE(stored.error().find("(os error 112)"), std::string::npos) << stored.error();
        EXPECT_EQ(testkit::read_file(path), bytes) << call;
        EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string> { "saved-workflows.json" }) << call;
    }
    EXPECT_EQ(*load_saved_workflows(path), old);
}

} // namespace
} // namespace fenk::records
