// The proof queue hands jobs back in the order they came, whenever their proofs end;
// its helpers hold during a pause and give up on a cancel or when the queue drops them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "copy/proof_queue.h"
#include "testkit/refusing_threads.h"

namespace fenk::copy {
namespace {

using namespace std::chrono_literals;

struct Flags {
    std::atomic<bool> release { false }; // lets a holding job finish its proof
    std::atomic<int> destroyed { 0 };
};

// A job whose proof either ends at once or holds until released, asking the queue
// between steps whether to go on, as a real proof does between reads.
class FakeJob final : public ProofQueue::Job {
public:
    FakeJob(int number, Flags& flags, bool holds)
        : id(number)
        , m_flags(flags)
        , m_holds(holds)
    { }
    ~FakeJob() override { ++m_flags.destroyed; }

    void prove(std::span<std::byte> buffer, ProofQueue::WaitWhilePaused const& wait_while_paused) override
    {
        buffer_size = buffer.size();
        while (m_holds && !m_flags.release.load()) {
            if (!wait_while_paused()) {
                gave_up = true;
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        went_on = wait_while_paused();
    }

    int const id;
    std::atomic<std::size_t> buffer_size { 0 };
    std::atomic<bool> went_on { false };
    std::atomic<bool> gave_up { false };

private:
    Flags& m_flags;
    bool const m_holds;
};

FakeJob* as_fake(std::unique_ptr<ProofQueue::Job> const& job) { return static_cast<FakeJob*>(job.get()); }

TEST(ProofQueue, jobs_come_back_in_the_order_they_came_whenever_their_proofs_end)
{
    TransferControl control;
    Flags flags;
    ProofQueue queue(control, 2, 64);
    EXPECT_EQ(queue.take_front(), nullptr) << "an empty queue gives nothing";
    queue.submit(std::make_unique<FakeJob>(1, flags, true));
    queue.submit(std::make_unique<FakeJob>(2, flags, false));

    // The second is proven first, but the first is not: nothing comes back yet.
    EXPECT_EQ(queue.take_front(50ms), nullptr);
    EXPECT_EQ(queue.size(), 2u);
    flags.release = true;
    auto const first = queue.take_front(5000ms);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(as_fake(first)->id, 1);
    EXPECT_TRUE(as_fake(first)->went_on);
    EXPECT_EQ(as_fake(first)->buffer_size, 64u);
    auto const second = queue.take_front(5000ms);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(as_fake(second)->id, 2);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(ProofQueue, a_pause_holds_the_proofs_and_a_cancel_ends_them)
{
    TransferControl control;
    Flags flags;
    ProofQueue queue(control, 1, 8);
    control.paused = true;
    queue.submit(std::make_unique<FakeJob>(1, flags, false));
    EXPECT_EQ(queue.take_front(100ms), nullptr) << "a paused proof does not end";
    control.cancelled = true;
    auto const cancelled = queue.take_front(5000ms);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_FALSE(as_fake(cancelled)->went_on);
}

TEST(ProofQueue, clear_drops_every_job_and_waits_for_the_proof_under_way)
{
    TransferControl control;
    Flags flags;
    {
        ProofQueue queue(control, 1, 8);
        auto holding = std::make_unique<FakeJob>(1, flags, true);
        auto const* proving = holding.get();
        queue.submit(std::move(holding));
        queue.submit(std::make_unique<FakeJob>(2, flags, false));
        while (proving->buffer_size == 0) // its proof has begun
            std::this_thread::sleep_for(1ms);
        queue.clear();
        // Both are gone once clear returns: the waiting one never proven, the one under
        // way given up at its next step.
        EXPECT_EQ(flags.destroyed.load(), 2);
        EXPECT_EQ(queue.size(), 0u);

        // The queue goes on with new jobs after a clear.
        queue.submit(std::make_unique<FakeJob>(3, flags, false));
        auto const after = queue.take_front(5000ms);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(as_fake(after)->id, 3);
    }
    EXPECT_EQ(flags.destroyed.load(), 3);
}

// A job that writes each step it takes into a shared log; the first one holds its
// proof until released, so that the jobs behind it wait together.
class LoggingJob final : public ProofQueue::Job {
public:
    LoggingJob(std::string name, bool joins, std::vector<std::string>& log, std::mutex& mutex, Flags& flags)
        : m_name(std::move(name))
        , m_joins(joins)
        , m_log(log)
        , m_mutex(mutex)
        , m_flags(flags)
    { }

    bool joins_groups() const override { return m_joins; }
    void prepare(ProofQueue::WaitWhilePaused const&) override { note("prepare"); }
    void prove(std::span<std::byte>, ProofQueue::WaitWhilePaused const&) override
    {
        note("prove");
        while (m_name == "held" && !m_flags.release.load())
            std::this_thread::sleep_for(1ms);
    }

private:
    void note(std::string_view step)
    {
        std::lock_guard const lock(m_mutex);
        m_log.push_back(m_name + " " + std::string(step));
    }

    std::string const m_name;
    bool const m_joins;
    std::vector<std::string>& m_log;
    std::mutex& m_mutex;
    Flags& m_flags;
};

TEST(ProofQueue, waiting_jobs_that_join_groups_are_all_prepared_before_any_of_them_is_proven)
{
    TransferControl control;
    Flags flags;
    std::vector<std::string> log;
    std::mutex mutex;
    ProofQueue queue(control, 1, 8);
    auto const submit = [&](std::string name, bool joins) {
        queue.submit(std::make_unique<LoggingJob>(std::move(name), joins, log, mutex, flags));
    };
    auto const logged = [&] {
        std::lock_guard const lock(mutex);
        return log.size();
    };
    submit("held", false);
    while (logged() < 2) // the held job is being proven
        std::this_thread::sleep_for(1ms);
    // Behind the held job: more joining jobs than one group takes, a job that does not
    // join, and one more that does.
    std::size_t const joining = ProofQueue::largest_group + 2;
    for (std::size_t i = 0; i < joining; ++i)
        submit("s" + std::to_string(i), true);
    submit("large", false);
    submit("last", true);
    flags.release = true;
    for (std::size_t taken = 0; taken < joining + 3; ++taken)
        ASSERT_NE(queue.take_front(5000ms), nullptr) << taken;

    // A group's jobs are prepared in any order, on several threads; they are proven in
    // order, each after the whole group was prepared.
    std::vector<std::string> expected { "held prepare", "held prove" };
    std::lock_guard const lock(mutex);
    auto actual = log;
    auto const group = [&](std::size_t first, std::size_t end) {
        auto const prepares = static_cast<std::ptrdiff_t>(expected.size());
        for (auto i = first; i < end; ++i)
            expected.push_back("s" + std::to_string(i) + " prepare");
        auto const size = static_cast<std::ptrdiff_t>(end - first);
        if (actual.size() >= expected.size()) {
            std::sort(actual.begin() + prepares, actual.begin() + prepares + size);
            std::sort(expected.begin() + prepares, expected.begin() + prepares + size);
        }
        for (auto i = first; i < end; ++i)
            expected.push_back("s" + std::to_string(i) + " prove");
    };
    group(0, ProofQueue::largest_group);
    group(ProofQueue::largest_group, joining);
    expected.insert(expected.end(), { "large prepare", "large prove", "last prepare", "last prove" });
    EXPECT_EQ(actual, expected);
}

TEST(ProofQueue, a_thread_that_cannot_start_leaves_its_work_to_one_that_did_or_to_the_caller)
{
    struct Row {
        char const* name;
        std::size_t allowed;
    };
    for (auto const row : { Row { "no thread at all", 0 }, Row { "a helper but no lane thread", 1 } }) {
        SCOPED_TRACE(row.name);
        TransferControl control;
        Flags flags;
        std::vector<std::string> log;
        std::mutex mutex;
        std::atomic<std::size_t> refused { 0 };
        {
            ProofQueue queue(control, 1, 8, testkit::starting_only(row.allowed, &refused));
            // Enough joining jobs for more than one group, submitted before any is taken
            // back, so that the groups need their lanes.
            std::size_t const jobs = ProofQueue::largest_group + 5;
            for (std::size_t i = 0; i < jobs; ++i)
                queue.submit(std::make_unique<LoggingJob>("j" + std::to_string(i), true, log, mutex, flags));
            for (std::size_t i = 0; i < jobs; ++i) {
                auto const job = queue.take_front(5000ms);
                ASSERT_NE(job, nullptr) << i;
            }
            EXPECT_EQ(queue.size(), 0u);
        }
        EXPECT_GT(refused.load(), 0u);
        // Every job was prepared once and proven once, after its preparation.
        std::lock_guard const lock(mutex);
        for (std::size_t i = 0; i < ProofQueue::largest_group + 5; ++i) {
            auto const name = "j" + std::to_string(i);
            auto const prepared = std::ranges::find(log, name + " prepare");
            auto const proven = std::ranges::find(log, name + " prove");
            ASSERT_NE(prepared, log.end()) << name;
            ASSERT_NE(proven, log.end()) << name;
            EXPECT_LT(prepared, proven) << name;
            EXPECT_EQ(std::ranges::count(log, name + " prepare"), 1) << name;
            EXPECT_EQ(std::ranges::count(log, name + " prove"), 1) << name;
        }
    }
}

} // namespace
} // namespace fenk::copy
