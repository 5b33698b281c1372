// The front end lists every command its pages call (ui/src/host/bridge-names.ts); the
// program's dispatcher has its table. They must agree: a name only one side knows is
// a call that fails at run time.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/services.h"
#include "ipc/dispatcher.h"

namespace fenk::app {
namespace {

// Commands the pages call whose subsystems are not built yet. Each group leaves
// this list when its subsystem registers its commands; the test below refuses a
// name that is on the list and in the table at once.
std::set<std::string> const not_built_yet {};

std::filesystem::path const names_file = std::filesystem::path(FENK_SOURCE_DIR) / "ui/src/host/bridge-names.ts";

std::set<std::string> front_end_commands()
{
    std::ifstream in(names_file);
    std::stringstream text;
    text << in.rdbuf();
    std::string const source = text.str();
    auto const start = source.find("COMMAND_NAMES = [");
    auto const end = source.find("] as const", start);
    std::set<std::string> names;
    if (start == std::string::npos || end == std::string::npos)
        return names;
    std::string const list = source.substr(start, end - start);
    std::regex const quoted("'([a-z_0-9]+)'");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(BridgeNames, the_front_ends_commands_match_the_dispatchers_table)
{
    if (!std::filesystem::exists(names_file))
        GTEST_SKIP() << "the front end's list of commands is not part of this checkout";
    auto const front_end = front_end_commands();
    ASSERT_FALSE(front_end.empty()) << "no COMMAND_NAMES list found in " << names_file;

    CommandTable table;
    register_all_commands(table);
    auto const names = table.names();
    std::set<std::string> const native(names.begin(), names.end());

    for (auto const& name : native)
        EXPECT_TRUE(front_end.contains(name)) << "the program offers " << name << ", which the front end does not list";
    for (auto const& name : front_end)
        EXPECT_TRUE(native.contains(name) || not_built_yet.contains(name))
            << "the front end calls " << name << ", which the program does not offer";
    for (auto const& name : not_built_yet) {
        EXPECT_FALSE(native.contains(name)) << name << " is built now: take it off the list of commands not built yet";
        EXPECT_TRUE(front_end.contains(name)) << name << " is no longer called by the front end";
    }
}

} // namespace
} // namespace fenk::app
