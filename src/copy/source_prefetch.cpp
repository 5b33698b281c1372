/*
 * Opens the plan's sources in order on one thread, lets the lanes write their bytes ahead, and
 * closes used handles in the background. One mutex guards the queue of opened entries, the close
 * queue and the counters; one condition variable serves the thread, the lanes and the copy alike,
 * hence notify_all throughout. An entry goes from work(), perhaps through a lane, to take(), which
 * removes it from the front. Opening, writing and closing on these threads run with the mutex
 * released. dispose() is for a single calling thread, since m_gathered is touched without the
 * lock.
 */
#include "copy/source_prefetch.h"

#include <algorithm>
#include <utility>

namespace fenk::copy {
namespace {

constexpr std::size_t close_queue_limit = 64;
constexpr std::size_t close_group = 16;

} // namespace

SourcePrefetch::SourcePrefetch(Plan const& plan, PatternOf pattern_of, WriteAhead write_ahead, std::size_t depth)
    : m_plan(plan)
    , m_pattern_of(std::move(pattern_of))
    , m_write_ahead(std::move(write_ahead))
    , m_depth(depth == 0 ? 1 : depth)
    , m_thread([this] { work(); })
{
    // m_thread already runs from the initialiser list, so whatever work() uses has to be declared
    // before it in the class.
    if (m_write_ahead)
        for (std::size_t lane = 0; lane < write_ahead_lanes; ++lane)
            m_lanes.emplace_back([this] { write_ahead_work(); });
}

SourcePrefetch::~SourcePrefetch()
{
    m_gathered.clear();
    {
        // Set under the lock, so that a thread between testing its wait condition and falling
        // asleep cannot miss the wake-up. A lane in the middle of a write finishes it before its
        // join returns.
        std::lock_guard const lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    for (auto& lane : m_lanes)
        lane.join();
}

void SourcePrefetch::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_waiting = true;
        m_changed.wait(lock, [this] {
            return m_stopping || !m_to_close.empty() || (m_opened.size() < m_depth && m_next < m_plan.size());
        });
        m_waiting = false;
        if (m_stopping)
            return;
        if (!m_to_close.empty()) {
            // Taking the whole queue at once gives dispose() its room back before the closing
            // starts.
            auto closing = std::exchange(m_to_close, {});
            lock.unlock();
            closing.clear();
            lock.lock();
            continue;
        }
        std::size_t const index = m_next++;
        m_opening = true;
        auto const pattern = m_pattern_of(index);
        lock.unlock();
        auto source = open(index, pattern);
        lock.lock();
        m_opening = false;
        bool const worth_writing = source && m_write_ahead;
        m_opened.push_back(Opened { index, std::move(source), worth_writing ? Ahead::Later : Ahead::Never, 0 });
        if (worth_writing)
            m_opened.back().tried_at = m_folders_generation - 1; // not tried yet
        m_changed.notify_all();
    }
}

void SourcePrefetch::write_ahead_work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || waiting_to_write_ahead(); });
        if (m_stopping)
            return;
        // The entry stays where it is: take() waits for it, and for the entries before
        // it, while its bytes are being written.
        auto* waiting = waiting_to_write_ahead();
        if (!waiting)
            continue;
        // Recorded before the write, so a folder change during it is not lost: tried at generation
        // 3 and ending as Later, the entry is picked again once the generation is 4.
        waiting->tried_at = m_folders_generation;
        waiting->writing = true;
        m_writing_ahead.push_back(waiting->index);
        // The pointer stays valid while unlocked: adding or removing at a deque's ends leaves
        // references to the other elements intact.
        lock.unlock();
        auto const ahead = m_write_ahead(waiting->index, *waiting->source);
        lock.lock();
        waiting->ahead = ahead;
        waiting->writing = false;
        std::erase(m_writing_ahead, waiting->index);
        m_changed.notify_all();
    }
}

SourcePrefetch::Opened* SourcePrefetch::waiting_to_write_ahead()
{
    for (auto& opened : m_opened)
        if (opened.ahead == Ahead::Later && !opened.writing && opened.tried_at != m_folders_generation && opened.source)
            return &opened;
    return nullptr;
}

bool SourcePrefetch::writing_ahead_up_to(std::size_t index) const
{
    return std::ranges::any_of(m_writing_ahead, [index](std::size_t writing) { return writing <= index; });
}

void SourcePrefetch::folders_changed()
{
    {
        std::lock_guard const lock(m_mutex);
        ++m_folders_generation;
    }
    m_changed.notify_all();
}

Result<SourcePrefetch::Source> SourcePrefetch::open(std::size_t index, platform::ReadPattern pattern) const
{
    auto opened = TRY(platform::open_source(m_plan[index].source(), pattern));
    auto mark = platform::read_download_mark(opened.handle);
    return Source { std::move(opened), std::move(mark), std::nullopt };
}

Result<SourcePrefetch::Source> SourcePrefetch::take(std::size_t index)
{
    // Declared before the lock, so that on every return it is destroyed after the mutex is
    // released.
    std::vector<Opened> passed; // files the copy went past (skipped), closed outside the lock
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (writing_ahead_up_to(index)) {
            m_changed.wait(lock);
            continue;
        }
        while (!m_opened.empty() && m_opened.front().index < index) {
            passed.push_back(std::move(m_opened.front()));
            m_opened.pop_front();
        }
        if (!m_opened.empty() && m_opened.front().index == index) {
            auto source = std::move(m_opened.front().source);
            m_opened.pop_front();
            // Woken when half the sources are taken, the thread refills them in one go.
            if (m_waiting && m_opened.size() <= m_depth / 2)
                m_changed.notify_all();
            return source;
        }
        // With m_next at 6, item 5 is either still being opened, which is worth waiting for, or
        // was already taken. An index at or past m_next waits for the thread to get there, so it
        // must lie within the plan.
        bool const being_opened = m_opening && index + 1 == m_next;
        if ((index < m_next && !being_opened) || m_stopping)
            break; // taken before: the file starts again
        m_changed.notify_all();
        m_changed.wait(lock);
    }
    m_changed.notify_all();
    lock.unlock();
    return open(index, m_pattern_of(index));
}

void SourcePrefetch::dispose(platform::FileHandle handle)
{
    if (!handle.is_open())
        return;
    m_gathered.push_back(std::move(handle));
    if (m_gathered.size() < close_group)
        return;
    {
        std::lock_guard const lock(m_mutex);
        // Handles arrive in groups of 16: with 48 queued the sum is 64 and the group fits, with 64
        // queued it would be 80 and the caller closes them itself.
        if (m_to_close.size() + m_gathered.size() <= close_queue_limit && !m_stopping) {
            for (auto& gathered : m_gathered)
                m_to_close.push_back(std::move(gathered));
            m_gathered.clear();
            m_changed.notify_all();
            return;
        }
    }
    m_gathered.clear(); // the thread is behind: close them here
}

} // namespace fenk::copy
