#pragma once

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace fenk::shell::testing {

// Stands in for a file system that does not answer: probes of the keys it holds
// block until it opens. It counts how often each key was probed and how many probes
// ran at once. Probes capture it by shared pointer, because a hung probe may still
// run when the test that made it has ended.
class ProbeGate {
public:
    static std::shared_ptr<ProbeGate> make() { return std::make_shared<ProbeGate>(); }

    void hold(std::string key)
    {
        std::lock_guard lock(m_mutex);
        m_held[std::move(key)] = true;
    }

    // Called by a fake probe: counts the probe and blocks while its key is held.
    void enter(std::string const& key)
    {
        std::unique_lock lock(m_mutex);
        ++m_calls[key];
        m_max_running = std::max(m_max_running, ++m_running);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open || !m_held.contains(key); });
        --m_running;
    }

    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    int calls(std::string const& key)
    {
        std::lock_guard lock(m_mutex);
        auto const it = m_calls.find(key);
        return it == m_calls.end() ? 0 : it->second;
    }

    int max_running()
    {
        std::lock_guard lock(m_mutex);
        return m_max_running;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, bool> m_held;
    std::map<std::string, int> m_calls;
    int m_running { 0 };
    int m_max_running { 0 };
    bool m_open { false };
};

// Opens the gate when the test ends, so that its hung probes return.
struct OpenOnExit {
    std::shared_ptr<ProbeGate> gate;
    ~OpenOnExit() { gate->open(); }
};

} // namespace fenk::shell::testing
