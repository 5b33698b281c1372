#pragma once

#include <string>
#include <vector>

namespace fenk::shell {

// The paths a command line hands over: every argument after the program path that
// does not begin with '-', in order, empty ones included.
std::vector<std::string> launch_paths(std::vector<std::string> const& command_line);

} // namespace fenk::shell
