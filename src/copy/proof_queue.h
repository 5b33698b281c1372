#pragma once

// Written files wait here for their commit while the copy writes the next ones. A few
// helper threads flush each stage (and read a verified one back), so that the flushes
// of several files meet in one journal commit of the file system and overlap the bytes
// of the next. The copy takes the files back in plan order, each once its work is
// done, and commits them itself. A file with nothing left to do on a helper (an
// unnamed direct output) waits here only to keep its place in that order.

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

namespace fenk::copy {

class ProofQueue {
public:
    // Waits while the copy is paused; false once it is cancelled or the queue drops
    // its files.
    using WaitWhilePaused = std::function<bool()>;

    class Job {
    public:
        virtual ~Job() = default;
        // On a helper thread, with a read buffer of its own.
        virtual void prove(std::span<std::byte> buffer, WaitWhilePaused const& wait_while_paused) = 0;
        // Once the copy can take it back, under the queue's lock: must not call the queue.
        virtual void proven() { }
    };

    ProofQueue(TransferControl const& control, std::size_t threads, std::size_t buffer_size);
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
    // its proof is still under way, or when the queue is empty.
    std::unique_ptr<Job> take_front(std::chrono::milliseconds wait = {});
    // The oldest job, proven or not (its proof may be under way), or null. Valid
    // until it is taken or dropped.
    Job const* front();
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
    std::vector<std::thread> m_threads; // started with the first job
};

} // namespace fenk::copy
