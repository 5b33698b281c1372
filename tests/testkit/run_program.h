#pragma once

#include <string>
#include <vector>

namespace fenk::testkit {

// Runs a program found on PATH with its output thrown away; true when it exits with 0.
bool run_quietly(std::vector<std::string> arguments);

// Whether a program of that name is on PATH.
bool on_path(std::string const& program);

} // namespace fenk::testkit
