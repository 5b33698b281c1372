#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "shell/volumes/keyed_probes.h"
#include "shell/volumes/path_info.h"
#include "shell/volumes/query_limits.h"
#include "support/result.h"

namespace fenk::shell {

using DescribePath = std::function<PathInfo(std::string const& path)>;

// Describes lists of paths on bounded probe threads within a time limit. The program
// uses one for the whole process (`process_path_queries`); tests make their own with
// a `describe` that can hang.
class PathQueries {
public:
    explicit PathQueries(DescribePath describe, std::size_t max_threads = path_probe_threads);

    // One entry per path, in order, duplicates included: the description, or
    // "timedOut" where it has not arrived within `limit`. Fails only when no probe
    // thread can be started.
    Result<std::vector<PathInfo>> describe_paths_within(
        std::vector<std::string> const& paths, std::chrono::milliseconds limit);

    std::size_t thread_count() const { return m_probes.thread_count(); }

private:
    KeyedProbes<std::string, PathInfo> m_probes;
};

// The process's queries over `describe_path`.
PathQueries& process_path_queries();

// `describe_paths_within` of the process's queries.
Result<std::vector<PathInfo>> describe_paths_within(
    std::vector<std::string> const& paths, std::chrono::milliseconds limit);

} // namespace fenk::shell
