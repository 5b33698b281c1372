/*
 * Lists the drives, asks the keyed probes to describe them by one shared deadline and keeps the
 * answers that came. collect_volumes runs this on the single process-wide instance and turns a
 * failure into a logged warning and an empty list.
 */
#include "shell/volumes/volume_queries.h"

#include "shell/volumes/describe_drive.h"
#include "support/log.h"

namespace fenk::shell {

VolumeQueries::VolumeQueries(ListDrives list, DescribeDrive describe, std::size_t max_threads)
    : m_list(std::move(list))
    , m_probes("volume probe", max_threads, std::move(describe),
          [](platform::DriveMount const& drive) { return drive.root; })
{ }

Result<std::vector<VolumeInfo>> VolumeQueries::collect_volumes_within(std::chrono::milliseconds limit)
{
    // Taken before the listing, so the time m_list needs counts against the limit.
    auto const deadline = std::chrono::steady_clock::now() + limit;
    auto const drives = TRY(m_list());
    auto answers = TRY(m_probes.ask(drives, deadline));
    std::vector<VolumeInfo> volumes;
    // The outer optional is empty when no answer came in time, the inner one when the drive was
    // left out.
    for (auto& answer : answers)
        if (answer && *answer)
            volumes.push_back(std::move(**answer));
    return volumes;
}

VolumeQueries& process_volume_queries()
{
    // Never destroyed: a probe thread stuck on a share that does not answer must not
    // hold up the process's exit.
    static auto* queries = new VolumeQueries(platform::list_drive_mounts, describe_drive);
    return *queries;
}

std::vector<VolumeInfo> collect_volumes()
{
    auto volumes = process_volume_queries().collect_volumes_within(query_time_limit);
    if (!volumes) {
        log::warn("fenk::volumes", volumes.error().message());
        return {};
    }
    return std::move(*volumes);
}

} // namespace fenk::shell
