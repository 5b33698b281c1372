#pragma once

// Written files wait here for their commit while the copy writes the next ones. A few
// helper threads flush each stage (and read a verified one back), so that the flushes
// of several files meet in one journal commit of the file system and overlap the bytes
// of the next. A helper takes small jobs in groups: every job of the group is flushed
// before any is read back, the flushes on a few threads at once so that they wait for
// the device together (one journal commit and few cache flushes for many files), and
// so do their read-backs. The copy takes the files back in plan
// order, each once its work is done, and commits them itself. A file with nothing left
// to do on a helper (an unnamed direct output) waits here only to keep its place in
// that order. Every thread the queue uses is started once and stays for its life;
// when one cannot start, its work runs on a thread that did (the copy's own thread
// when no helper started), so a refused thread slows the proofs but never stops them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "copy/transfer_control.h"
#include "support/thread_pool.h"

namespace fenk::copy {

class ProofQueue {
public:
    // Waits while the copy is paused; false once it is cancelled or the queue drops
    // its files.
    using WaitWhilePaused = std::function<bool()>;

    class Job {
    public:
        virtual ~Job() = default;
        // Whether the job may share its helper with other small jobs.
        virtual bool joins_groups() const { return false; }
        // On a helper thread: the first step of the job's work, taken for every job of
        // a group before any of them goes on to prove.
        virtual void prepare(WaitWhilePaused const& /*wait_while_paused*/) { }
        // On a helper thread, after prepare, with a read buffer of its own.
        virtual void prove(std::span<std::byte> buffer, WaitWhilePaused const& wait_while_paused) = 0;
        // Once the copy can take it back, under the queue's lock: must not call the queue.
        virtual void proven() { }
    };

    // A helper takes at most this many jobs that join groups at once.
    static constexpr std::size_t largest_group = 16;
    // A group's jobs are prepared on at most this many threads at once.
    static constexpr std::size_t group_lanes = 4;

    // `start_thread` starts each helper and lane thread (std::thread when empty); it
    // throws std::system_error when a thread cannot start.
    ProofQueue(
        TransferControl const& control, std::size_t threads, std::size_t buffer_size, ThreadStarter start_thread = {});
    // Drops every job (see clear) and joins the threads.
    ~ProofQueue();
    ProofQueue(ProofQueue const&) = delete;
    ProofQueue& operator=(ProofQueue const&) = delete;

    // `bytes` count toward bytes(); a `ready` job needs no helper thread.
    void submit(std::unique_ptr<Job> job, std::uint64_t bytes = 0, bool ready = false);
    std::size_t size();
    // The bytes of the jobs not yet taken back.
    std::uint64_t bytes();
    // How many jobs at the front are done, ready to be taken back one after another.
    std::size_t ready_at_front();
    // The oldest job once it is proven, waiting at most `wait` for that; nothing while
    // its proof is still under way, or when the queue is empty. Without a helper
    // thread the caller proves the waiting jobs before it itself.
    std::unique_ptr<Job> take_front(std::chrono::milliseconds wait = {});
    // The oldest job, proven or not (its proof may be under way), or null. Valid
    // until it is taken or dropped.
    Job const* front();
    // Whether a job not yet taken back passes `test`, which runs under the queue's lock
    // and must not call the queue.
    bool any_of(std::function<bool(Job const&)> const& test);
    // Drops every job: a proof under way gives up at its next step, and each job is
    // destroyed (a stage that was never committed is removed) before this returns.
    void clear();

private:
    enum class State : std::uint8_t { Waiting, Proving, Proven };
    struct Slot {
        std::unique_ptr<Job> job;
        State state { State::Waiting };
        std::uint64_t bytes { 0 };
    };

    void work();
    // Prepares and proves one group taken by take_waiting; called without the lock.
    void run_group(std::span<Job* const> group, std::span<std::byte> buffer, WaitWhilePaused const& wait);
    // Starts one more helper unless enough run or one was refused. Under the lock.
    void start_helper();
    // With no helper thread: proves on this thread the groups up to the oldest job.
    void prove_front_here(std::unique_lock<std::mutex>& lock);
    // The jobs a helper takes next, marked as being proven: the oldest waiting job, and
    // with it the next waiting ones when they all join groups. Under the lock.
    std::vector<Job*> take_waiting();
    void mark_proven(Job& job);
    void prepare_group(std::span<Job* const> group, WaitWhilePaused const& wait);
    bool wait_while_paused();

    TransferControl const& m_control;
    std::size_t const m_thread_count;
    std::size_t const m_buffer_size;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Slot> m_slots; // in submission order
    std::uint64_t m_bytes { 0 };
    bool m_dropping { false }; // clear() is waiting for the proofs under way
    bool m_stopping { false };
    ThreadStarter const m_starter;
    std::vector<std::thread> m_threads; // started with the first jobs
    bool m_helper_refused { false }; // a helper could not start: no more are tried
    std::vector<std::byte> m_caller_buffer; // the copy's own proofs, when no helper started
    // The lanes of every helper's groups but its first, which the helper runs itself.
    ThreadPool m_lanes;
};

} // namespace fenk::copy
