// Whether the process behind the window in front runs a file manager, read from what
// /proc names its executable.

#include <csignal>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/file_manager_process.h"
#include "testkit/temp_dir.h"

extern char** environ;

namespace fenk::platform {
namespace {

std::filesystem::path sleep_program()
{
    for (char const* candidate : { "/usr/bin/sleep", "/bin/sleep" })
        if (std::filesystem::exists(candidate))
            return candidate;
    return {};
}

// A program running under a chosen name, ended with the test.
class RunningProgram {
public:
    explicit RunningProgram(std::filesystem::path const& path)
    {
        std::string program = path.string();
        std::string seconds = "30";
        char* argv[] = { program.data(), seconds.data(), nullptr };
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            m_pid = -1;
            return;
        }
        // Until the child has replaced its image, /proc names this test's program.
        auto const exe = "/proc/" + std::to_string(m_pid) + "/exe";
        std::error_code error;
        for (int i = 0; i < 1000 && std::filesystem::read_symlink(exe, error) != path; ++i)
            ::usleep(2000);
    }
    ~RunningProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    RunningProgram(RunningProgram const&) = delete;
    RunningProgram& operator=(RunningProgram const&) = delete;

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid { -1 };
};

TEST(FileManagerProcess, a_file_manager_is_known_by_its_executable_even_after_an_update_replaced_it)
{
    auto const sleep = sleep_program();
    if (sleep.empty())
        GTEST_SKIP() << "no sleep program to run under another name";
    struct Case {
        char const* name;
        bool removed; // the file was replaced or removed while the program runs
        bool file_manager;
    };
    Case const cases[] = {
        { "nautilus", false, true },
        { "Thunar", false, true },
        { "pcmanfm-qt", false, true },
        { "nautilus", true, true },
        { "gedit", false, false },
        { "gedit", true, false },
        // A program that is still there keeps its whole name.
        { "nautilus (deleted)", false, false },
    };
    for (auto const& row : cases) {
        testkit::TempDir dir;
        auto const path = dir / row.name;
        std::filesystem::copy_file(sleep, path);
        RunningProgram running(path);
        ASSERT_GT(running.pid(), 0) << row.name;
        if (row.removed)
            std::filesystem::remove(path);

        auto const image = process_image(static_cast<std::uint32_t>(running.pid()));
        auto const expected_path = path.string() + (row.removed ? " (deleted)" : "");
        EXPECT_EQ(image.path, expected_path) << row.name << (row.removed ? ", removed" : "");
        EXPECT_EQ(image.file_manager, row.file_manager) << row.name << (row.removed ? ", removed" : "");
    }
    EXPECT_EQ(process_image(0).path, "") << "no such process";
}

} // namespace
} // namespace fenk::platform
