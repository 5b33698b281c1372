#include "shell/volumes/volume_commands.h"

#include "ipc/dispatcher.h"
#include "shell/volumes/path_queries.h"
#include "shell/volumes/volume_queries.h"
#include "support/json_value.h"
#include "support/log.h"

namespace fenk::shell {

void register_volume_commands(CommandTable& table)
{
    // Both bodies wait up to the query time limit for the file system, so they run
    // on the blocking pool rather than on a task thread.
    table.add("list_volumes", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto const volumes = call.app().runtime().spawn_blocking([] { return collect_volumes(); }).get();
        Json answer = Json::array();
        for (auto const& volume : volumes)
            answer.push_back(volume_info_json(volume));
        return answer;
    });

    table.add("describe_paths", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        auto paths = TRY(call.arg<std::vector<std::string>>("paths"));
        auto const described
            = call.app()
                  .runtime()
                  .spawn_blocking([paths = std::move(paths)] { return describe_paths_within(paths, query_time_limit); })
                  .get();
        Json answer = Json::array();
        if (!described) {
            // The front end relies on an array; a query that could not run answers none.
            log::warn("fenk::volumes", described.error().message());
            return answer;
        }
        for (auto const& info : *described)
            answer.push_back(path_info_json(info));
        return answer;
    });
}

} // namespace fenk::shell
