#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/linux/send_to_entry_text.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

// Runs `command` through the shell and answers what it printed.
std::string output_of(std::string const& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (auto const n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

TEST(SendToEntries, the_script_hands_absolute_paths_to_a_program_whose_path_needs_quoting)
{
    testkit::TempDir dir;
    // A stand-in program at an awkward path that prints each argument on a line.
    auto const program = dir / "it's a $HOME `x` \"bin\"" / "fenk";
    testkit::write_file(program, "#!/bin/sh\nfor a do printf '%s\\n' \"$a\"; done\n");
    ::chmod(program.c_str(), 0755);
    auto const script = dir / "Send to Fenk";
    testkit::write_file(script, send_to_script(program.string()));
    ::chmod(script.c_str(), 0755);
    std::filesystem::create_directory(dir / "folder");

    auto const folder = (dir / "folder").string();
    auto const printed = output_of(
        "cd " + shell_quoted(folder) + " && " + shell_quoted(script.string()) + " -rf 'two words' /abs/olute");
    EXPECT_EQ(printed, folder + "/-rf\n" + folder + "/two words\n/abs/olute\n");
}

TEST(SendToEntries, quoting_per_format)
{
    struct Case {
        char const* name;
        std::string got;
        std::string expected;
    };
    std::string const odd = "/opt/it's 100%/fenk";
    // Nemo reads Exec as a key file string before it splits it as a shell would, so
    // the backslashes of the shell word, and any in the path, are doubled there.
    Case const cases[] = {
        { "shell word", shell_quoted(odd), "'/opt/it'\\''s 100%/fenk'" },
        { "nemo exec", nemo_action(odd), "Exec='/opt/it'\\\\''s 100%%/fenk' %F\n" },
        { "nemo exec, backslashes", nemo_action("/opt/a\\sb\\\\c/fenk"), "Exec='/opt/a\\\\sb\\\\\\\\c/fenk' %F\n" },
        { "nemo exec, a line feed", nemo_action("/opt/a\nb/fenk"), "Exec='/opt/a\\nb/fenk' %F\n" },
        { "kde exec", kde_service_menu("/opt/a \"b\"/fenk"), "Exec=\"/opt/a \\\\\"b\\\\\"/fenk\" %F\n" },
    };
    for (auto const& c : cases)
        EXPECT_NE(c.got.find(c.expected), std::string::npos) << c.name << ":\n" << c.got;
}

} // namespace
} // namespace fenk::platform
