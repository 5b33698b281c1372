/*
 * Filters a command line by position and first character only, without checking that what remains
 * names an existing file.
 */
#include "shell/launch_arguments.h"

namespace fenk::shell {

std::vector<std::string> launch_paths(std::vector<std::string> const& command_line)
{
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        if (!command_line[i].starts_with('-'))
            paths.push_back(command_line[i]);
    }
    return paths;
}

} // namespace fenk::shell
