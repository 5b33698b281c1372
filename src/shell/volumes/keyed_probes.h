#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/volumes/probe_workers.h"
#include "support/result.h"

namespace fenk::shell {

// Asks a probe about many requests at once on a bounded set of threads and waits
// for the answers against one common deadline.
//
// Requests are keyed (by path, by mount point). At most one probe per key is in
// flight: a request whose key is already being probed, for this call or an earlier
// one whose deadline has passed, joins that probe instead of starting another. So a
// share that hangs costs one thread per hung key, however often it is asked about,
// and a call never waits past its own deadline for it. A probe still queued when
// every caller has given up on it is dropped unrun.
template <typename Request, typename Answer> class KeyedProbes {
public:
    using Clock = std::chrono::steady_clock;
    using Probe = std::function<Answer(Request const&)>;
    using KeyOf = std::function<std::string(Request const&)>;

    KeyedProbes(std::string name, std::size_t max_threads, Probe probe, KeyOf key_of)
        : m_table(std::make_shared<Table>())
        , m_key_of(std::move(key_of))
        , m_workers(std::move(name), max_threads)
    {
        m_table->probe = std::move(probe);
    }

    // One slot per request, in order: the probe's answer, or nothing where none came
    // by `deadline`. Fails only when no thread can be started for a new probe.
    Result<std::vector<std::optional<Answer>>> ask(std::vector<Request> const& requests, Clock::time_point deadline)
    {
        std::vector<std::shared_ptr<Flight>> slots(requests.size());
        std::vector<std::shared_ptr<Flight>> awaited; // distinct flights of this call
        std::vector<std::pair<std::size_t, std::shared_ptr<Flight>>> to_start;
        {
            std::lock_guard lock(m_table->mutex);
            std::unordered_map<std::string, std::shared_ptr<Flight>> by_key;
            for (std::size_t i = 0; i < requests.size(); ++i) {
                auto key = m_key_of(requests[i]);
                if (auto const mine = by_key.find(key); mine != by_key.end()) {
                    slots[i] = mine->second;
                    continue;
                }
                auto& flight = m_table->in_flight[key];
                if (!flight) {
                    flight = std::make_shared<Flight>();
                    flight->key = key;
                    to_start.emplace_back(i, flight);
                }
                ++flight->waiters;
                slots[i] = flight;
                awaited.push_back(flight);
                by_key.emplace(std::move(key), flight);
            }
        }

        // Every probe is started before any answer is awaited.
        for (std::size_t n = 0; n < to_start.size(); ++n) {
            auto const& [index, flight] = to_start[n];
            auto posted = m_workers.post(
                [table = m_table, request = requests[index], flight = flight] { run(table, request, flight); });
            if (!posted) {
                abandon(awaited, std::span(to_start).subspan(n));
                return std::unexpected(posted.error());
            }
        }

        std::vector<std::optional<Answer>> answers(requests.size());
        std::unique_lock lock(m_table->mutex);
        // A finished flight stays finished, so each wake-up resumes where the last
        // stopped: a long list is scanned once, not once per answer.
        std::size_t first_unfinished = 0;
        m_table->finished.wait_until(lock, deadline, [&] {
            while (first_unfinished < awaited.size() && awaited[first_unfinished]->finished)
                ++first_unfinished;
            return first_unfinished == awaited.size();
        });
        // An answer that is there by now is taken, even once the deadline has passed.
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i]->finished && slots[i]->answer)
                answers[i] = *slots[i]->answer;
        for (auto const& flight : awaited)
            --flight->waiters;
        return answers;
    }

    // The probe threads alive now; never more than the cap.
    std::size_t thread_count() const { return m_workers.thread_count(); }

private:
    struct Flight {
        std::string key;
        std::optional<Answer> answer;
        bool finished { false };
        std::size_t waiters { 0 }; // calls still waiting for this answer
    };

    struct Table {
        std::mutex mutex;
        std::condition_variable finished;
        std::unordered_map<std::string, std::shared_ptr<Flight>> in_flight;
        Probe probe;
    };

    // Runs on a probe thread. Holds the table itself, not the owner, which may be
    // gone by the time a hung probe returns.
    static void run(std::shared_ptr<Table> const& table, Request const& request, std::shared_ptr<Flight> const& flight)
    {
        {
            std::lock_guard lock(table->mutex);
            if (flight->waiters == 0) {
                // Every caller has given up while this waited for a thread; nothing is
                // cached between calls, so the answer would be thrown away.
                finish(*table, *flight);
                return;
            }
        }
        std::optional<Answer> answer;
        try {
            answer = table->probe(request);
        } catch (...) {
            // A probe that throws (out of memory) answers nothing, like one that hangs.
        }
        {
            std::lock_guard lock(table->mutex);
            flight->answer = std::move(answer);
            finish(*table, *flight);
        }
        table->finished.notify_all();
    }

    // Called with the table locked: the flight leaves the table, so the next request
    // for its key starts a fresh probe.
    static void finish(Table& table, Flight& flight)
    {
        flight.finished = true;
        auto const it = table.in_flight.find(flight.key);
        if (it != table.in_flight.end() && it->second.get() == &flight)
            table.in_flight.erase(it);
    }

    // Undoes a call whose probes could not all be started.
    void abandon(std::vector<std::shared_ptr<Flight>> const& awaited,
        std::span<std::pair<std::size_t, std::shared_ptr<Flight>> const> not_started)
    {
        {
            std::lock_guard lock(m_table->mutex);
            for (auto const& flight : awaited)
                --flight->waiters;
            // A later call may have joined one of these meanwhile; it stops waiting now
            // and reports no answer for it.
            for (auto const& [index, flight] : not_started)
                finish(*m_table, *flight);
        }
        m_table->finished.notify_all();
    }

    std::shared_ptr<Table> m_table;
    KeyOf m_key_of;
    ProbeWorkers m_workers;
};

} // namespace fenk::shell
