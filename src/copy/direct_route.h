#pragma once

// The direct route: a small plain file written into an unnamed output in its target's
// folder and given its name by a link that never replaces. Its bytes may have been
// written ahead, on the prefetch helper's thread, into a folder the copy has already
// written into; the file's own turn keeps them or drops them.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "copy/output_route.h"
#include "copy/source_prefetch.h"
#include "copy/transfer_control.h"

namespace fenk::copy {

// The folder the copy last wrote a direct output into, for the helper thread that
// writes the next files' bytes ahead: only into a folder the copy has resolved and
// written into itself.
class AheadFolder {
public:
    // True when it is another folder than before.
    bool set(std::string relative, OutputFolderRef folder, platform::VolumeFileSystem volume);
    std::optional<std::pair<OutputFolderRef, platform::VolumeFileSystem>> get(std::string_view relative);

private:
    std::mutex m_mutex;
    std::string m_relative;
    OutputFolderRef m_folder;
    platform::VolumeFileSystem m_volume;
};

// Whether earlier files still wait in the commit queue: a direct output then waits
// there for its turn too, so that files are named in plan order.
enum class CommitsWaiting : std::uint8_t { No, Yes };

class DirectRoute {
public:
    // `folders_changed` tells the write-ahead helper that a new folder takes bytes.
    explicit DirectRoute(std::function<void()> folders_changed)
        : m_folders_changed(std::move(folders_changed))
    { }

    // Whether the route takes this attempt at all.
    static bool takes(FileAttempt const& attempt)
    {
        return !attempt.overwrite && attempt.item->plain && attempt.item->size <= direct_output_limit;
    }

    // Nothing when the destination cannot take a direct output: the file is staged.
    std::optional<OutputResult> write(
        RouteContext& context, FileAttempt& attempt, CommitsWaiting waiting, std::optional<GpsOutcome> gps);

    // On the helper thread, for a source opened ahead.
    SourcePrefetch::Ahead write_ahead(
        PlanItem const& item, SourcePrefetch::Source& source, TransferControl const& control);

private:
    std::function<void()> m_folders_changed;
    AheadFolder m_ahead_folder;
    // The volume of the folder the last direct output went to.
    OutputFolderRef m_volume_folder;
    platform::VolumeFileSystem m_volume;
};

} // namespace fenk::copy
