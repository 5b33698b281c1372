/*
 * Runs each job's proof on a helper thread, or on the thread calling take_front when no helper
 * started, and hands jobs back strictly from the front. A slot goes from Waiting through Proving
 * to Proven, or enters as Proven. The mutex guards the slots, the byte count and the flags, while
 * preparing and proving run without it; one condition variable wakes helpers, taker and clear
 * alike. A slot in Proving is never removed, which keeps the raw job pointers of a group valid.
 */
#include "copy/proof_queue.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/log.h"

namespace fenk::copy {
namespace {

constexpr auto pause_step = std::chrono::milliseconds(20);

ThreadStarter or_std_thread(ThreadStarter start)
{
    if (start)
        return start;
    return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

} // namespace

// Zero threads or a zero buffer size counts as one. Two helpers ask for 2 * (4 - 1) = 6 lane
// threads, as each helper runs one lane of its group itself.
ProofQueue::ProofQueue(
    TransferControl const& control, std::size_t threads, std::size_t buffer_size, ThreadStarter start_thread)
    : m_control(control)
    , m_thread_count(std::max<std::size_t>(threads, 1))
    , m_buffer_size(std::max<std::size_t>(buffer_size, 1))
    , m_starter(or_std_thread(std::move(start_thread)))
    , m_lanes("proof lanes", m_thread_count * (group_lanes - 1), m_starter)
{ }

ProofQueue::~ProofQueue()
{
    // Must come before the stop flag: it waits for the proofs under way, so the helpers hold no
    // job when they are told to end.
    clear();
    {
        std::lock_guard const lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void ProofQueue::submit(std::unique_ptr<Job> job, std::uint64_t bytes, bool ready)
{
    {
        std::lock_guard const lock(m_mutex);
        m_slots.push_back(Slot { std::move(job), ready ? State::Proven : State::Waiting, bytes });
        m_bytes += bytes;
        if (!ready)
            start_helper();
    }
    m_changed.notify_all();
}

std::size_t ProofQueue::size()
{
    std::lock_guard const lock(m_mutex);
    return m_slots.size();
}

std::uint64_t ProofQueue::bytes()
{
    std::lock_guard const lock(m_mutex);
    return m_bytes;
}

std::size_t ProofQueue::ready_at_front()
{
    std::lock_guard const lock(m_mutex);
    // Counting stops at the first job not proven: Proven, Proven, Waiting, Proven gives 2, since
    // the last cannot be taken before the third.
    auto const first_unready
        = std::ranges::find_if(m_slots, [](Slot const& slot) { return slot.state != State::Proven; });
    return static_cast<std::size_t>(first_unready - m_slots.begin());
}

void ProofQueue::start_helper()
{
    if (m_helper_refused || m_threads.size() >= m_thread_count)
        return;
    // Room is made before the thread starts: if the vector had to grow afterwards and failed, a
    // running thread's object would be destroyed, which ends the program.
    m_threads.reserve(m_threads.size() + 1);
    try {
        m_threads.push_back(m_starter([this] { work(); }));
    } catch (std::system_error const&) {
        m_helper_refused = true;
        log::warn("copy",
            m_threads.empty() ? "no proof helper could start; the copy proves its files itself"
                              : "a proof helper could not start; fewer prove the files");
    }
}

std::unique_ptr<ProofQueue::Job> ProofQueue::take_front(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    // This work is not bound by `wait`: even a call with a zero wait returns only after the front
    // job's group is proven.
    if (m_threads.empty())
        prove_front_here(lock);
    auto const front_proven = [this] { return !m_slots.empty() && m_slots.front().state == State::Proven; };
    if (wait.count() > 0)
        m_changed.wait_for(lock, wait, [&] { return m_slots.empty() || front_proven(); });
    if (!front_proven())
        return nullptr;
    auto job = std::move(m_slots.front().job);
    m_bytes -= m_slots.front().bytes;
    m_slots.pop_front();
    return job;
}

ProofQueue::Job const* ProofQueue::front()
{
    std::lock_guard const lock(m_mutex);
    return m_slots.empty() ? nullptr : m_slots.front().job.get();
}

bool ProofQueue::any_of(std::function<bool(Job const&)> const& test)
{
    std::lock_guard const lock(m_mutex);
    return std::ranges::any_of(m_slots, [&](Slot const& slot) { return slot.job && test(*slot.job); });
}

void ProofQueue::clear()
{
    std::deque<Slot> dropped;
    {
        std::unique_lock lock(m_mutex);
        // While this is set, helpers take no new group and wait_while_paused answers false, so a
        // proof that asks can give up early. One that does not ask is waited for until its end.
        m_dropping = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] {
            return std::ranges::none_of(m_slots, [](Slot const& slot) { return slot.state == State::Proving; });
        });
        dropped = std::exchange(m_slots, {});
        m_bytes = 0;
        m_dropping = false;
    }
    // Destroyed here, outside the lock: each removes its own stage.
    dropped.clear();
}

bool ProofQueue::wait_while_paused()
{
    for (;;) {
        {
            std::lock_guard const lock(m_mutex);
            if (m_dropping || m_stopping)
                return false;
        }
        // Cancel is tested before pause, so a job that is paused and then cancelled leaves the
        // loop within about one 20 ms step.
        if (m_control.cancelled.load())
            return false;
        if (!m_control.paused.load())
            return true;
        std::this_thread::sleep_for(pause_step);
    }
}

std::vector<ProofQueue::Job*> ProofQueue::take_waiting()
{
    std::vector<Job*> taken;
    // Slots already proving or proven are passed over. With waiting jobs small, small, large,
    // small, the first call takes two, the next takes the large one alone and a third takes the
    // last; 17 small ones split into 16 and 1.
    for (auto& slot : m_slots) {
        if (slot.state != State::Waiting)
            continue;
        if (!taken.empty() && !slot.job->joins_groups())
            break;
        slot.state = State::Proving;
        taken.push_back(slot.job.get());
        if (!taken.front()->joins_groups() || taken.size() == largest_group)
            break;
    }
    return taken;
}

void ProofQueue::mark_proven(Job& job)
{
    // Slots are only added at the back or taken once proven, so a job being proven
    // stays where it is.
    for (auto& slot : m_slots)
        if (slot.job.get() == &job)
            slot.state = State::Proven;
    // Called under the same lock that set the state, so the job cannot be taken back and destroyed
    // before this returns.
    job.proven();
}

void ProofQueue::prepare_group(std::span<Job* const> group, WaitWhilePaused const& wait)
{
    auto const lanes = std::min(group.size(), group_lanes);
    // Lanes stride through the group: ten jobs on four lanes give 0, 4, 8 to the first, 1, 5, 9 to
    // the second, 2, 6 to the third and 3, 7 to the last. A single job uses no lane thread.
    auto const lane = [group, lanes, &wait](std::size_t first) {
        for (auto i = first; i < group.size(); i += lanes)
            group[i]->prepare(wait);
    };
    std::vector<std::future<void>> elsewhere;
    std::vector<std::size_t> here { 0 };
    for (std::size_t first = 1; first < lanes; ++first) {
        try {
            elsewhere.push_back(m_lanes.submit([&lane, first] { lane(first); }));
        } catch (std::system_error const&) {
            here.push_back(first); // no lane thread could start
        }
    }
    for (auto const first : here)
        lane(first);
    // Every lane ends before any outcome is looked at: they all use this frame.
    for (auto& other : elsewhere)
        other.wait();
    for (auto& other : elsewhere)
        other.get();
}

void ProofQueue::run_group(std::span<Job* const> group, std::span<std::byte> buffer, WaitWhilePaused const& wait)
{
    prepare_group(group, wait);
    // Each job goes back as soon as its own proof ends, so the copy can commit it
    // while the rest of the group is proven.
    for (auto* job : group) {
        job->prove(buffer, wait);
        {
            std::lock_guard const lock(m_mutex);
            // The job must not be touched after this: once the lock is released, the copy may take
            // it and destroy it.
            mark_proven(*job);
        }
        m_changed.notify_all();
    }
}

void ProofQueue::prove_front_here(std::unique_lock<std::mutex>& lock)
{
    WaitWhilePaused const wait = [this] { return wait_while_paused(); };
    while (!m_slots.empty() && m_slots.front().state == State::Waiting) {
        auto const group = take_waiting();
        // Released because run_group locks the same mutex to mark jobs and to check for a drop;
        // held again on return, as take_front expects.
        lock.unlock();
        m_caller_buffer.resize(m_buffer_size);
        run_group(group, m_caller_buffer, wait);
        lock.lock();
    }
}

void ProofQueue::work()
{
    std::vector<std::byte> buffer(m_buffer_size);
    WaitWhilePaused const wait = [this] { return wait_while_paused(); };
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] {
            // Stopping is tested apart from dropping, so a helper can end even with nothing
            // waiting. During a drop, waiting jobs do not count, as clear() is about to remove
            // them.
            return m_stopping || (!m_dropping && std::ranges::any_of(m_slots, [](Slot const& slot) {
                return slot.state == State::Waiting;
            }));
        });
        if (m_stopping)
            return;
        auto const group = take_waiting();
        lock.unlock();
        run_group(group, buffer, wait);
        lock.lock();
    }
}

} // namespace fenk::copy
