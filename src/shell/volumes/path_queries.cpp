#include "shell/volumes/path_queries.h"

#include "shell/volumes/describe_path.h"

namespace fenk::shell {

PathQueries::PathQueries(DescribePath describe, std::size_t max_threads)
    : m_probes("path probe", max_threads, std::move(describe), [](std::string const& path) { return path; })
{ }

Result<std::vector<PathInfo>> PathQueries::describe_paths_within(
    std::vector<std::string> const& paths, std::chrono::milliseconds limit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    auto answers = TRY(m_probes.ask(paths, deadline));
    std::vector<PathInfo> described;
    described.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        described.push_back(answers[i] ? std::move(*answers[i]) : timed_out_path_info(paths[i]));
    return described;
}

PathQueries& process_path_queries()
{
    // Never destroyed: a probe thread stuck in a file system that does not answer
    // must not hold up the process's exit.
    static auto* queries = new PathQueries(describe_path);
    return *queries;
}

Result<std::vector<PathInfo>> describe_paths_within(
    std::vector<std::string> const& paths, std::chrono::milliseconds limit)
{
    return process_path_queries().describe_paths_within(paths, limit);
}

} // namespace fenk::shell
