#pragma once

// Stages created ahead of their file's turn. Creating a file waits while the file
// system commits its journal, which the flushes of the files before it keep forcing;
// a few helper threads create the next files' stages meanwhile, in plan order, so
// that the copy's own thread only reads, hashes and writes. A stage is created ahead
// only for a new name (nothing is replaced) and is used only when its file asks for
// exactly that stage; every other one is removed: when a later file takes its stage,
// when the copy drops them all (cancel, failure, end), or when the queue goes.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>

#include "copy/output_folder.h"
#include "copy/plan_item.h"
#include "copy/staged_output.h"
#include "support/thread_pool.h"

namespace fenk::copy {

class StagesAhead {
public:
    // At most this many stages wait ahead, made on at most this many threads at once
    // (creates that wait for the same journal commit go on together).
    static constexpr std::size_t most_ahead = 32;
    static constexpr std::size_t threads = 4;

    // `start_thread` starts each helper (std::thread when empty); it throws
    // std::system_error when a thread cannot start, and the files then create their
    // own stages.
    StagesAhead(Plan const& plan, StageKind kind, ThreadStarter start_thread = {});
    // Removes every stage still waiting (see clear) and joins the threads.
    ~StagesAhead();
    StagesAhead(StagesAhead const&) = delete;
    StagesAhead& operator=(StagesAhead const&) = delete;

    // Asks for the stages of the files after `index` that go into the same folder
    // (`folder`, the folder `index` is written in), as far as room allows.
    void ask_after(std::size_t index, OutputFolderRef const& folder);

    // The stage made ahead for file `index`, when one was asked for and it is the
    // stage this attempt needs: of `kind`, in `folder`, for `name`, with `mode`, replacing
    // nothing.
    // Waits until it is made. Every stage made for an earlier file is removed;
    // so is this one when it does not fit. Nothing means the caller creates its own.
    std::optional<StagedOutput> take(std::size_t index, OutputFolder const& folder, std::filesystem::path const& name,
        StageKind kind, unsigned mode);

    // Removes every stage made ahead, after the creations under way; nothing more is
    // created until the next ask_after.
    void clear();

private:
    enum class State : std::uint8_t { Waiting, Creating, Made };
    struct Slot {
        std::size_t index { 0 };
        OutputFolderRef folder;
        State state { State::Waiting };
        std::optional<StagedOutput> stage; // when Made and the creation worked
        unsigned mode { 0 };
    };

    // On a helper: creates the oldest waiting stage.
    void create_next();

    Plan const& m_plan;
    StageKind const m_kind;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Slot> m_slots; // in plan order
    std::size_t m_next { 0 }; // the first file not asked for yet
    bool m_refused { false }; // no helper could start: nothing is made ahead
    // Last, so that its threads end before the slots they use.
    ThreadPool m_pool;
};

} // namespace fenk::copy
