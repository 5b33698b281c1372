#pragma once

#include <chrono>
#include <cstddef>

namespace fenk::shell {

// How long list_volumes and describe_paths wait for all their answers together.
inline constexpr std::chrono::milliseconds query_time_limit { 3000 };

// Probe threads of the process. Drives and paths have separate caps, so that many
// paths on a share that hangs cannot take every thread from the drive list (or the
// other way round). One hung key holds one thread; once a cap is reached by hung
// probes, further probes of that kind wait for a thread and answer "timedOut" (paths)
// or are left out (drives) until the share answers again. The path cap leaves room
// for the pinned and recent folders of a whole share that went away; threads start
// only when needed, so a machine without hung shares runs a few.
inline constexpr std::size_t path_probe_threads = 32;
inline constexpr std::size_t volume_probe_threads = 8;

} // namespace fenk::shell
