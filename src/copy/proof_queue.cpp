#include "copy/proof_queue.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace fenk::copy {
namespace {

constexpr auto pause_step = std::chrono::milliseconds(20);

} // namespace

ProofQueue::ProofQueue(TransferControl const& control, std::size_t threads, std::size_t buffer_size)
    : m_control(control)
    , m_thread_count(std::max<std::size_t>(threads, 1))
    , m_buffer_size(std::max<std::size_t>(buffer_size, 1))
{ }

ProofQueue::~ProofQueue()
{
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
        if (!ready && m_threads.size() < m_thread_count)
            m_threads.emplace_back([this] { work(); });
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
    auto const first_unready
        = std::ranges::find_if(m_slots, [](Slot const& slot) { return slot.state != State::Proven; });
    return static_cast<std::size_t>(first_unready - m_slots.begin());
}

std::unique_ptr<ProofQueue::Job> ProofQueue::take_front(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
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

void ProofQueue::clear()
{
    std::deque<Slot> dropped;
    {
        std::unique_lock lock(m_mutex);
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
    job.proven();
}

void ProofQueue::prepare_group(std::span<Job* const> group, WaitWhilePaused const& wait)
{
    auto const lanes = std::min(group.size(), group_lanes);
    auto const lane = [&](std::size_t first) {
        for (auto i = first; i < group.size(); i += lanes)
            group[i]->prepare(wait);
    };
    std::vector<std::jthread> helpers;
    for (std::size_t first = 1; first < lanes; ++first)
        helpers.emplace_back(lane, first);
    lane(0);
}

void ProofQueue::work()
{
    std::vector<std::byte> buffer(m_buffer_size);
    WaitWhilePaused const wait = [this] { return wait_while_paused(); };
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] {
            return m_stopping || (!m_dropping && std::ranges::any_of(m_slots, [](Slot const& slot) {
                return slot.state == State::Waiting;
            }));
        });
        if (m_stopping)
            return;
        auto const group = take_waiting();
        lock.unlock();
        prepare_group(group, wait);
        // Each job goes back as soon as its own proof ends, so the copy can commit it
        // while the rest of the group is proven.
        for (auto* job : group) {
            job->prove(buffer, wait);
            lock.lock();
            mark_proven(*job);
            lock.unlock();
            m_changed.notify_all();
        }
        lock.lock();
    }
}

} // namespace fenk::copy
