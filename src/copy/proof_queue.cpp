#include "copy/proof_queue.h"

#include <algorithm>
#include <chrono>
#include <utility>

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

void ProofQueue::work()
{
    std::vector<std::byte> buffer(m_buffer_size);
    WaitWhilePaused const wait = [this] { return wait_while_paused(); };
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto waiting = m_slots.end();
        m_changed.wait(lock, [&] {
            if (m_stopping)
                return true;
            waiting = std::ranges::find_if(m_slots, [](Slot const& slot) { return slot.state == State::Waiting; });
            return !m_dropping && waiting != m_slots.end();
        });
        if (m_stopping)
            return;
        // Slots are only added at the back or taken once proven, so this job stays
        // where it is while it is proven.
        Job& job = *waiting->job;
        waiting->state = State::Proving;
        lock.unlock();
        job.prove(buffer, wait);
        lock.lock();
        for (auto& slot : m_slots)
            if (slot.job.get() == &job)
                slot.state = State::Proven;
        job.proven();
        m_changed.notify_all();
    }
}

} // namespace fenk::copy
