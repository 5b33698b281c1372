#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/volumes.h"
#include "shell/volumes/keyed_probes.h"
#include "shell/volumes/query_limits.h"
#include "shell/volumes/volume_info.h"
#include "support/result.h"

namespace fenk::shell {

using ListDrives = std::function<Result<std::vector<platform::DriveMount>>()>;
using DescribeDrive = std::function<std::optional<VolumeInfo>(platform::DriveMount const&)>;

// Lists the drives with their space on bounded probe threads within a time limit,
// one probe per mount point at a time. The program uses one for the whole process
// (`process_volume_queries`); tests make their own with fakes.
class VolumeQueries {
public:
    VolumeQueries(ListDrives list, DescribeDrive describe, std::size_t max_threads = volume_probe_threads);

    // The drives that were described within `limit`, in the order of the listing. A
    // drive that does not answer in time, or that `describe` leaves out, is missing.
    // Fails when the drives cannot be listed or no probe thread can be started.
    Result<std::vector<VolumeInfo>> collect_volumes_within(std::chrono::milliseconds limit);

    std::size_t thread_count() const { return m_probes.thread_count(); }

private:
    ListDrives m_list;
    KeyedProbes<platform::DriveMount, std::optional<VolumeInfo>> m_probes;
};

// The process's queries over the platform's drives and `describe_drive`.
VolumeQueries& process_volume_queries();

// The body of list_volumes: the drives described within the query time limit;
// empty when the query itself fails.
std::vector<VolumeInfo> collect_volumes();

} // namespace fenk::shell
