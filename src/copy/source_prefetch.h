#pragma once

// The copy's helper thread for the system calls of a file that depend on nothing the
// copy decides: it opens the plan's sources a few files ahead, and closes the handles
// the copy is done with. Every decision stays with the copy: an open that failed is
// reported when the copy reaches that file, in plan order, and a file the copy skips
// has its early handle closed unread. At most `depth` sources and 64 handles waiting
// to be closed are held, whatever the number of files.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "copy/plan_item.h"
#include "platform/download_mark.h"
#include "platform/output_files.h"
#include "support/result.h"

namespace fenk::copy {

class SourcePrefetch {
public:
    using PatternOf = std::function<platform::ReadPattern(std::size_t index)>;

    SourcePrefetch(Plan const& plan, PatternOf pattern_of, std::size_t depth = 32);
    // Stops the thread and closes every handle it still holds.
    ~SourcePrefetch();
    SourcePrefetch(SourcePrefetch const&) = delete;
    SourcePrefetch& operator=(SourcePrefetch const&) = delete;

    // An open source with its downloaded-from-the-internet mark, read when it was
    // opened (or the error of that reading, which the copy reports at the mark's step).
    struct Source {
        platform::OpenedSource opened;
        Result<platform::DownloadMark> mark;
    };

    // The source of plan item `index`: the one opened ahead, or, for a file that starts
    // again, one opened now.
    Result<Source> take(std::size_t index);

    // Closes a handle the copy no longer needs. Handles go to the thread in groups, so
    // that the copy does not wake it for every file.
    void dispose(platform::FileHandle handle);

private:
    struct Opened {
        std::size_t index;
        Result<Source> source;
    };

    Result<Source> open(std::size_t index, platform::ReadPattern pattern) const;

    void work();

    Plan const& m_plan;
    PatternOf m_pattern_of;
    std::size_t m_depth;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Opened> m_opened; // in plan order
    std::vector<platform::FileHandle> m_to_close;
    std::vector<platform::FileHandle> m_gathered; // the copy's own, not yet handed over
    bool m_waiting { false }; // the thread sleeps until something changes
    std::size_t m_next { 0 }; // the next index the thread opens
    bool m_opening { false }; // the thread is opening m_next - 1
    bool m_stopping { false };
    std::thread m_thread;
};

} // namespace fenk::copy
