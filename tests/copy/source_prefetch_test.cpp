// The sources opened ahead of the copy: each handed out at its file's turn, skipped
// ones closed, a file that starts again opened anew, and never more than a few held.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
        plan.push_back({ path_bytes(path), path.filename().native(), static_cast<std::uint64_t>(i) });
    }
    fs::remove(plan[5].source()); // gone before it is opened: its error comes at its turn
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

// Both lanes write at once, each another source, nearest first; the copy's take of a
// file a lane is still writing waits until that write is done.
TEST(SourcePrefetch, lanes_write_different_sources_at_once_and_a_take_waits_for_the_write)
{
    testkit::TempDir dir;
    Plan plan;
    for (int i = 0; i < 6; ++i) {
        auto const path = dir / ("f" + std::to_string(i));
        testkit::write_file(path, "x");
        plan.push_back({ path, path.filename().native(), 1 });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> writing;
    std::vector<std::size_t> done;
    std::vector<std::size_t> started; // every call, in order
    bool released = false;
    auto write_ahead = [&](std::size_t index, SourcePrefetch::Source&) {
        std::unique_lock lock(mutex);
        started.push_back(index);
        writing.push_back(index);
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        std::erase(writing, index);
        done.push_back(index);
        return SourcePrefetch::Ahead::Written;
    };
    SourcePrefetch prefetch(
        plan, [](std::size_t) { return platform::ReadPattern::Sequential; }, write_ahead, 4);
    {
        std::unique_lock lock(mutex);
        // No assertion returns before the lanes are released: they would never stop.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return writing.size() == 2; }));
        std::sort(writing.begin(), writing.end());
        EXPECT_EQ(writing, (std::vector<std::size_t> { 0, 1 }));
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard const lock(mutex);
        released = true;
        changed.notify_all();
    });
    auto const taken = prefetch.take(1);
    {
        std::lock_guard const lock(mutex);
        EXPECT_TRUE(std::ranges::find(done, 1u) != done.end()) << "taken while a lane still wrote it";
    }
    releaser.join();
    ASSERT_TRUE(taken);
    for (std::size_t index = 2; index < plan.size(); ++index)
        ASSERT_TRUE(prefetch.take(index));
    std::lock_guard const lock(mutex);
    auto sorted = started;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "a source written twice";
}

} // namespace
} // namespace fenk::copy
