#include <chrono>

#include <gtest/gtest.h>

#include "shell/volumes/path_queries.h"
#include "shell/volumes/probe_gate.h"

namespace fenk::shell {
namespace {

using namespace std::chrono_literals;
using testing::OpenOnExit;
using testing::ProbeGate;

// Short enough that a test does not wait long, long enough for a loaded machine to
// answer every probe that does not hang.
constexpr auto limit = 300ms;
// How far past its deadline an answer may come and still count as on time.
constexpr auto slack = 2s;

// A describe function for the seam: every path is a file of its own name's length,
// unless the gate holds it.
DescribePath fake_describe(std::shared_ptr<ProbeGate> gate)
{
    return [gate](std::string const& path) {
        gate->enter(path);
        return PathInfo { .path = path, .exists = true, .size = path.size(), .state = PathState::Ok };
    };
}

auto elapsed_since(std::chrono::steady_clock::time_point start) { return std::chrono::steady_clock::now() - start; }

TEST(PathQueries, answers_one_entry_per_path_in_order_with_duplicates)
{
    auto gate = ProbeGate::make();
    PathQueries queries(fake_describe(gate));
    auto const described = queries.describe_paths_within({ "/a", "/bb", "/a", "/ccc" }, 5s);
    ASSERT_TRUE(described);
    ASSERT_EQ(described->size(), 4u);
    std::vector<std::string> paths;
    for (auto const& info : *described) {
        paths.push_back(info.path);
        EXPECT_EQ(info.state, PathState::Ok) << info.path;
        EXPECT_EQ(info.size, info.path.size()) << info.path;
    }
    EXPECT_EQ(paths, (std::vector<std::string> { "/a", "/bb", "/a", "/ccc" }));
    // The duplicate shares the one probe of its path.
    EXPECT_EQ(gate->calls("/a"), 1);
}

TEST(PathQueries, an_empty_list_answers_at_once)
{
    auto gate = ProbeGate::make();
    PathQueries queries(fake_describe(gate));
    auto const start = std::chrono::steady_clock::now();
    auto const described = queries.describe_paths_within({}, 30s);
    ASSERT_TRUE(described);
    EXPECT_TRUE(described->empty());
    EXPECT_LT(elapsed_since(start), slack);
}

TEST(PathQueries, a_hung_path_times_out_while_the_others_answer_and_is_never_probed_twice)
{
    auto gate = ProbeGate::make();
    OpenOnExit const release { gate };
    gate->hold("/net/hung");
    PathQueries queries(fake_describe(gate));

    auto start = std::chrono::steady_clock::now();
    auto const first = queries.describe_paths_within({ "/a", "/net/hung", "/bb" }, limit);
    EXPECT_LT(elapsed_since(start), limit + slack);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 3u);
    EXPECT_EQ((*first)[0].state, PathState::Ok);
    EXPECT_EQ((*first)[1].path, "/net/hung");
    EXPECT_EQ((*first)[1].state, PathState::TimedOut);
    EXPECT_FALSE((*first)[1].exists);
    EXPECT_FALSE((*first)[1].is_dir);
    EXPECT_EQ((*first)[1].size, std::nullopt);
    EXPECT_EQ((*first)[2].state, PathState::Ok);

    // Asked again while its probe still hangs: the call joins that probe, waits only
    // for its own deadline, and the path is still probed once.
    start = std::chrono::steady_clock::now();
    auto const second = queries.describe_paths_within({ "/net/hung", "/dddd" }, limit);
    EXPECT_LT(elapsed_since(start), limit + slack);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0].state, PathState::TimedOut);
    EXPECT_EQ((*second)[1].state, PathState::Ok);
    EXPECT_EQ(gate->calls("/net/hung"), 1);

    // Once the share answers again, so does the path.
    gate->open();
    auto const third = queries.describe_paths_within({ "/net/hung" }, 10s);
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)[0].state, PathState::Ok);
}

TEST(PathQueries, many_hung_paths_hold_no_more_threads_than_the_cap)
{
    constexpr std::size_t cap = 4;
    auto gate = ProbeGate::make();
    OpenOnExit const release { gate };
    std::vector<std::string> hung;
    for (int i = 0; i < 20; ++i) {
        hung.push_back("/net/share/" + std::to_string(i));
        gate->hold(hung.back());
    }
    PathQueries queries(fake_describe(gate), cap);

    for (int round = 0; round < 2; ++round) {
        auto const described = queries.describe_paths_within(hung, limit);
        ASSERT_TRUE(described);
        ASSERT_EQ(described->size(), hung.size());
        for (auto const& info : *described)
            EXPECT_EQ(info.state, PathState::TimedOut) << info.path;
        EXPECT_LE(queries.thread_count(), cap);
    }
    EXPECT_LE(gate->max_running(), static_cast<int>(cap));

    // When the share answers, the probes that waited for a thread while nobody waited
    // for their answer any more are dropped, not run.
    gate->open();
    auto const after = queries.describe_paths_within({ "/fresh" }, 10s);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)[0].state, PathState::Ok);
    int probed = 0;
    for (auto const& path : hung)
        probed += gate->calls(path);
    EXPECT_EQ(probed, static_cast<int>(cap));
    EXPECT_LE(queries.thread_count(), cap);
}

} // namespace
} // namespace fenk::shell
