/*
 * Runs the test host as a child process and talks to it in lines of JSON over pipes. Requests go
 * to its standard input; its output is cut into lines, parsed and kept in m_lines for the life of
 * the object. Waiting, calling and listing all search that store and never remove from it, so a
 * line can be found more than once. Output is read only inside these methods, as no thread does it
 * in the background.
 */
#include "testkit/host_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fenk::testkit {
namespace {

std::string host_binary()
{
    char const* path = std::getenv("FENK_TEST_HOST");
    if (!path)
        throw std::runtime_error("FENK_TEST_HOST is not set; run the command tests through ctest");
    return path;
}

// A variable in `extra` replaces the inherited one. The old entry is left out, since with two
// entries of one name the reader might take the first.
std::vector<std::string> environment_with(std::map<std::string, std::string> const& extra)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view const text = *entry;
        auto const name = std::string(text.substr(0, text.find('=')));
        if (!extra.contains(name))
            result.emplace_back(text);
    }
    for (auto const& [name, value] : extra)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the strings themselves, so the vector must outlive their use and stay
// unchanged. The null at the end marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

HostProcess::HostProcess(HostOptions options)
{
    std::vector<std::string> argv { host_binary() };
    if (!options.data_dir.empty()) {
        argv.emplace_back("--data-dir");
        argv.push_back(options.data_dir.string());
    }
    for (auto const& flag : options.host_flags)
        argv.push_back(flag);
    // Divides the host's own flags from the launch arguments, and is sent even when there are
    // none.
    argv.emplace_back("--");
    for (auto const& argument : options.launch_arguments)
        argv.push_back(argument);
    auto environment = environment_with(options.environment);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 below do not
    // inherit the flag. If the child kept the write end of its own input, closing ours would never
    // show it an end of file.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    auto argv_pointers = pointers(argv);
    auto env_pointers = pointers(environment);
    // posix_spawn returns the error number instead of setting errno, hence strerror(failed) below.
    int const failed
        = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, argv_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its copies now. With ours closed, its exit is what ends the output streams.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (failed != 0)
        throw std::runtime_error(std::string("cannot start the test host: ") + std::strerror(failed));
    m_stdin = in_pipe[1];
    m_stdout = out_pipe[0];
    m_stderr = err_pipe[0];
    // read_available drains both pipes until a read finds nothing, which would block forever on an
    // ordinary descriptor.
    fcntl(m_stdout, F_SETFL, O_NONBLOCK);
    fcntl(m_stderr, F_SETFL, O_NONBLOCK);
    // Writing to a host that has exited then fails with EPIPE and becomes an exception in
    // send_text. The setting holds for the whole test process.
    signal(SIGPIPE, SIG_IGN);
}

HostProcess::~HostProcess()
{
    if (m_stdin >= 0)
        close(m_stdin);
    // An exit code means that finish() has reaped the process, so its pid must not be signalled
    // again.
    if (!m_exit_code && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    close(m_stdout);
    close(m_stderr);
}

void HostProcess::send(HostJson const& request) { send_text(request.dump()); }

void HostProcess::send_text(std::string const& text)
{
    std::string const line = text + "\n";
    std::size_t done = 0;
    // A pipe may take only part of a long line, so the loop goes on from the first unwritten byte.
    while (done < line.size()) {
        ssize_t const written = write(m_stdin, line.data() + done, line.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("cannot write to the test host");
        }
        done += static_cast<std::size_t>(written);
    }
}

HostJson HostProcess::call(
    std::string const& command, HostJson args, std::string const& window, std::chrono::milliseconds timeout)
{
    // The number is new for each call, so an older answer still in the store cannot be taken for
    // this one.
    int const id = m_next_id++;
    send({ { "id", id }, { "invoke", command }, { "args", std::move(args) }, { "window", window } });
    auto const answer
        = wait_for([id](HostJson const& line) { return line.contains("id") && line["id"] == id; }, timeout);
    if (!answer)
        throw std::runtime_error("no answer to " + command + "; stderr: " + standard_error());
    return *answer;
}

// Waits up to `wait` for output on either stream, then takes everything there is. Zero only
// collects what has already arrived.
void HostProcess::read_available(std::chrono::milliseconds wait)
{
    pollfd fds[2] = { { m_stdout, POLLIN, 0 }, { m_stderr, POLLIN, 0 } };
    poll(fds, 2, static_cast<int>(wait.count()));
    char buffer[65536];
    for (;;) {
        ssize_t const count = read(m_stderr, buffer, sizeof buffer);
        if (count <= 0)
            break;
        m_error_text.append(buffer, static_cast<std::size_t>(count));
    }
    for (;;) {
        ssize_t const count = read(m_stdout, buffer, sizeof buffer);
        if (count <= 0)
            break;
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
    std::size_t line_end;
    // What follows the last newline stays in m_pending until the rest comes: after {"a":1}, a
    // newline and {"b" one line is parsed and {"b" waits.
    while ((line_end = m_pending.find('\n')) != std::string::npos) {
        std::string const line = m_pending.substr(0, line_end);
        m_pending.erase(0, line_end + 1);
        if (!line.empty())
            m_lines.push_back(HostJson::parse(line));
    }
}

std::optional<HostJson> HostProcess::wait_for(
    std::function<bool(HostJson const&)> const& match, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // Starts at 0, so a line that arrived before this call can match too. Within the call each
    // line is tested once, and the store is searched before the time is checked, even with a
    // timeout of zero.
    std::size_t checked = 0;
    for (;;) {
        for (; checked < m_lines.size(); ++checked) {
            if (match(m_lines[checked]))
                return m_lines[checked];
        }
        auto const now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        read_available(std::min(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), std::chrono::milliseconds(50)));
    }
}

// Closing the input tells the host that no more requests come. A second call returns the stored
// exit code.
int HostProcess::finish(std::chrono::milliseconds timeout)
{
    if (m_stdin >= 0) {
        close(m_stdin);
        m_stdin = -1;
    }
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_exit_code) {
        int status = 0;
        pid_t const done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // A death by signal is given as shells give it: SIGKILL, number 9, becomes 137.
            m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("the test host did not exit; stderr: " + standard_error());
        // Reading here also keeps the pipes from filling up, which would block the host in a write
        // and keep it from exiting.
        read_available(std::chrono::milliseconds(20));
    }
    // Collects what the host wrote between the last read and its exit.
    read_available(std::chrono::milliseconds(0));
    return *m_exit_code;
}

std::vector<HostJson> HostProcess::lines()
{
    read_available(std::chrono::milliseconds(0));
    // Returned as a copy, so later reads do not disturb a caller who is going through it.
    return m_lines;
}

std::vector<HostJson> HostProcess::events(std::string const& event)
{
    // Covers everything since the start, in order of arrival, including lines that a wait has
    // already returned.
    std::vector<HostJson> found;
    for (auto const& line : lines())
        if (line.contains("event") && line["event"] == event)
            found.push_back(line);
    return found;
}

std::vector<HostJson> HostProcess::fakes(std::string const& facility)
{
    std::vector<HostJson> found;
    for (auto const& line : lines())
        if (line.contains("fake") && line["fake"] == facility)
            found.push_back(line);
    return found;
}

std::string HostProcess::standard_error()
{
    read_available(std::chrono::milliseconds(0));
    return m_error_text;
}

} // namespace fenk::testkit
