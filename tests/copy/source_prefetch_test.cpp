// The sources opened ahead of the copy: each handed out at its file's turn, skipped
// ones closed, a file that starts again opened anew, and never more than a few held.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "copy/source_prefetch.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;

std::size_t open_descriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(SourcePrefetch, hands_out_each_source_at_its_turn_and_holds_only_a_few)
{
    testkit::TempDir dir;
    Plan plan;
    for (int i = 0; i < 40; ++i) {
        auto const path = dir / ("f" + std::to_string(i));
        testkit::write_file(path, std::string(static_cast<std::size_t>(i), 'x'));
        plan.push_back({ path, path.filename().native(), static_cast<std::uint64_t>(i) });
    }
    fs::remove(plan[5].source); // gone before it is opened: its error comes at its turn
    auto const before = open_descriptors();
    {
        SourcePrefetch prefetch(
            plan, [](std::size_t) { return platform::ReadPattern::Sequential; }, {}, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(open_descriptors(), before + 4);

        for (std::size_t index : { 0u, 1u, 2u }) {
            auto source = prefetch.take(index);
            ASSERT_TRUE(source);
            EXPECT_EQ(source->opened.facts.size, index);
            prefetch.dispose(std::move(source->opened.handle));
        }
        // Taken again, as a file that starts again: opened anew.
        auto again = prefetch.take(1);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->opened.facts.size, 1u);

        auto const missing = prefetch.take(5); // 3 and 4 were skipped
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
        for (std::size_t index = 6; index < plan.size(); index += 3) {
            auto source = prefetch.take(index);
            ASSERT_TRUE(source);
            EXPECT_EQ(source->opened.facts.size, index);
        }
    }
    EXPECT_EQ(open_descriptors(), before);
}

} // namespace
} // namespace fenk::copy
