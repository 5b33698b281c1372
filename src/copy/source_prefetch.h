#pragma once

// The copy's helper thread for the system calls of a file that depend on nothing the
// copy decides: it opens the plan's sources a few files ahead, and closes the handles
// the copy is done with. Every decision stays with the copy: an open that failed is
// reported when the copy reaches that file, in plan order, and a file the copy skips
// has its early handle closed unread. At most `depth` sources and 64 handles waiting
// to be closed are held, whatever the number of files.
//
// The copy may also have a small file's bytes written ahead into an unnamed output
// (`WriteAhead`), on two more threads (lanes), nearest files first: nothing gets a
// name there, and the copy decides at the file's turn whether it keeps that output or
// drops it. A file the copy reaches before its bytes were written ahead is written by
// the copy.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "copy/direct_output.h"
#include "copy/plan_item.h"
#include "platform/download_mark.h"
#include "platform/output_files.h"
#include "support/result.h"

namespace fenk::copy {

class SourcePrefetch {
public:
    using PatternOf = std::function<platform::ReadPattern(std::size_t index)>;

    // An open source with its downloaded-from-the-internet mark, read when it was
    // opened (or the error of that reading, which the copy reports at the mark's step),
    // and its bytes when they were written ahead.
    struct Source {
        platform::OpenedSource opened;
        Result<platform::DownloadMark> mark;
        std::optional<DirectOutput> written_ahead;
    };

    // Whether a source's bytes were written ahead; `Later`: not yet possible, worth
    // another try once the copy says that its folders changed.
    enum class Ahead : std::uint8_t { Written, Later, Never };
    using WriteAhead = std::function<Ahead(std::size_t index, Source& source)>;

    // Two lanes write ahead, when there is a WriteAhead: creating an unnamed output
    // takes most of a small file's time and waits on the file system's journal, so a
    // second lane overlaps those waits; a third or fourth only added CPU time.
    static constexpr std::size_t write_ahead_lanes = 2;

    // `WriteAhead` is called from every lane at once, each time for another source.
    SourcePrefetch(Plan const& plan, PatternOf pattern_of, WriteAhead write_ahead = {}, std::size_t depth = 32);
    // Stops the thread and closes every handle it still holds.
    ~SourcePrefetch();
    SourcePrefetch(SourcePrefetch const&) = delete;
    SourcePrefetch& operator=(SourcePrefetch const&) = delete;

    // The source of plan item `index`: the one opened ahead, or, for a file that starts
    // again, one opened now.
    Result<Source> take(std::size_t index);

    // The sources opened ahead whose bytes could not be written yet are tried again.
    void folders_changed();

    // Closes a handle the copy no longer needs. Handles go to the thread in groups, so
    // that the copy does not wake it for every file.
    void dispose(platform::FileHandle handle);

private:
    struct Opened {
        std::size_t index;
        Result<Source> source;
        Ahead ahead { Ahead::Never };
        std::uint64_t tried_at { 0 }; // the folders' generation of the last try
        bool writing { false }; // a lane is writing its bytes
    };

    Result<Source> open(std::size_t index, platform::ReadPattern pattern) const;

    void work();
    void write_ahead_work();
    Opened* waiting_to_write_ahead();
    bool writing_ahead_up_to(std::size_t index) const;

    Plan const& m_plan;
    PatternOf m_pattern_of;
    WriteAhead m_write_ahead;
    std::size_t m_depth;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Opened> m_opened; // in plan order
    std::vector<platform::FileHandle> m_to_close;
    std::vector<platform::FileHandle> m_gathered; // the copy's own, not yet handed over
    bool m_waiting { false }; // the thread sleeps until something changes
    std::size_t m_next { 0 }; // the next index the thread opens
    bool m_opening { false }; // the thread is opening m_next - 1
    std::vector<std::size_t> m_writing_ahead; // the indexes whose bytes are being written ahead
    std::uint64_t m_folders_generation { 0 };
    bool m_stopping { false };
    std::thread m_thread;
    std::vector<std::thread> m_lanes; // when there is a WriteAhead
};

} // namespace fenk::copy
