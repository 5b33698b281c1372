/*
 * Gives tests an antivirus daemon in four states: a real clamd, a socket that refuses, one that
 * accepts and stays silent, and one that stalls in the middle of a scan. Each writes a settings
 * file with a LocalSocket line, and the code under test finds the daemon through that file. The
 * real one is forked and then polled with PING until it answers. The stalled one runs a thread of
 * its own, which a pipe wakes when it is time to stop.
 */
#include "testkit/clam_daemon.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fenk::testkit {
namespace {

// Covers the whole start, from the fork to the first PONG.
constexpr auto start_patience = std::chrono::seconds(20);

// The signature's text is a run of the EICAR test file's own bytes, in hexadecimal.
std::string signature_line(bool detects_eicar)
{
    std::string_view const matched = detects_eicar ? "EICAR-STANDARD-ANTIVIRUS-TEST-FILE" : "fenk-matches-nothing-here";
    std::string hex;
    // The bytes are taken as unsigned so that the shift cannot give a negative index. "E" is 0x45
    // and becomes "45".
    for (unsigned char const byte : matched) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    // The fields are name, target type, offset and hexadecimal body: 0 stands for any kind of file
    // and * for any offset.
    return "Fenk.Test.Eicar:0:*:" + hex + "\n";
}

// The stream closes on return, so the text is in the file before a daemon or a client opens it.
void write_text(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Tries once, on a connection of its own. A missing socket or a refused connection is normal while
// clamd starts and simply gives false, so the caller can repeat it.
bool answers_ping(std::filesystem::path const& socket_path)
{
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    bool answered = false;
    // Six bytes are the five of "zPING" and the literal's own NUL, which ends a command that
    // begins with z. MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that
    // would end the test.
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0
        && ::send(fd, "zPING", 6, MSG_NOSIGNAL) == 6) {
        // The buffer is zeroed and one byte is held back from recv, so the text ends in a NUL
        // whatever arrives.
        char reply[16] {};
        answered = ::recv(fd, reply, sizeof(reply) - 1, 0) > 0 && std::string_view(reply) == "PONG";
    }
    ::close(fd);
    return answered;
}

// A Unix socket bound to `path`, not listening yet.
int bound_socket(std::filesystem::path const& path)
{
    // The descriptor passes to the caller, who closes it. The socket's file stays in the folder
    // after that.
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address));
    return fd;
}

std::string find_clamd()
{
    for (char const* candidate : { "/usr/sbin/clamd", "/usr/local/sbin/clamd" })
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

} // namespace

std::unique_ptr<ClamDaemon> ClamDaemon::start(Options const& options, std::string& reason)
{
    auto const clamd = find_clamd();
    if (clamd.empty()) {
        reason = "clamd is not installed (package clamav-daemon)";
        return nullptr;
    }
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "fenk-clamd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        reason = std::string("cannot make the daemon's folder: ") + std::strerror(errno);
        return nullptr;
    }
    // From here on the object owns the folder, so a failed return removes it through the
    // destructor. While m_pid is -1 the destructor has no process to stop.
    std::unique_ptr<ClamDaemon> daemon(new ClamDaemon());
    daemon->m_folder = pattern;
    daemon->m_settings = daemon->m_folder / "clamd.conf";
    daemon->m_log = daemon->m_folder / "clamd.log";
    auto const socket_path = daemon->m_folder / "clamd.sock";
    std::filesystem::create_directory(daemon->m_folder / "db");
    write_text(daemon->m_folder / "db" / "fenk.ndb", signature_line(options.detects_eicar));
    // Limits above the check's own (64 MiB a file), so that the daemon checks every
    // file Fenk sends it whole. clamd keeps the first line of an option, so the
    // test's own lines come first.
    write_text(daemon->m_settings,
        options.extra_settings + "LocalSocket " + socket_path.string() + "\n" + "DatabaseDirectory "
            + (daemon->m_folder / "db").string() + "\n" + "TemporaryDirectory " + daemon->m_folder.string() + "\n"
            + "LogFile " + daemon->m_log.string() + "\n"
            + "Foreground yes\nStreamMaxLength 80M\nMaxFileSize 80M\nMaxScanSize 200M\nSelfCheck 0\n");

    // Taken before the fork, so that the child can tell whether its parent is still the same
    // process.
    pid_t const parent = ::getpid();
    pid_t const pid = ::fork();
    if (pid == 0) {
        // Dies with the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If the parent went between
        // the fork and that call, the child has a new parent by now and must leave by itself.
        if (::getppid() != parent)
            ::_exit(127);
        int const quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execl(clamd.c_str(), "clamd", "-c", daemon->m_settings.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) {
        reason = std::string("cannot start clamd: ") + std::strerror(errno);
        return nullptr;
    }
    // Stored before the wait, so that giving up at the deadline also stops the daemon through the
    // destructor.
    daemon->m_pid = pid;
    auto const deadline = std::chrono::steady_clock::now() + start_patience;
    while (!answers_ping(socket_path)) {
        int status = 0;
        // WNOHANG returns 0 while the daemon runs. Once it returns the pid the process is reaped
        // and the number may be used again, so m_pid is cleared and nothing signals it later.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            daemon->m_pid = -1;
            reason = "clamd ended at start; see " + daemon->m_log.string();
            return nullptr;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            reason = "clamd did not answer in time";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return daemon;
}

void ClamDaemon::kill()
{
    // Makes a second call, or one after the daemon has been reaped, do nothing. A pid of 0 or -1
    // must not reach the system call, where it would mean a whole group of processes.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

ClamDaemon::~ClamDaemon()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // SIGTERM gets 500 rounds of 10 ms, about 5 seconds. After that kill() ends the daemon by
        // force, or does nothing if the loop has reaped it.
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill();
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::filesystem::path refusing_antivirus_settings(std::filesystem::path const& folder)
{
    auto const socket_path = folder / "refusing.sock";
    // Bound but never listening: a connection is refused (ECONNREFUSED).
    ::close(bound_socket(socket_path));
    auto const settings = folder / "refusing-clamd.conf";
    write_text(settings, "LocalSocket " + socket_path.string() + "\n");
    return settings;
}

SilentAntivirus::SilentAntivirus(std::filesystem::path const& folder)
    : m_settings(folder / "silent-clamd.conf")
{
    auto const socket_path = folder / "silent.sock";
    // The kernel completes connections to a listening socket without an accept, so a client
    // connects and sends normally and then waits for a reply.
    m_socket = bound_socket(socket_path);
    // Connections wait in the backlog, taken by no one.
    ::listen(m_socket, 16);
    write_text(m_settings, "LocalSocket " + socket_path.string() + "\n");
}

SilentAntivirus::~SilentAntivirus() { ::close(m_socket); }

StalledAntivirus::StalledAntivirus(std::filesystem::path const& folder)
    : m_settings(folder / "stalled-clamd.conf")
{
    auto const socket_path = folder / "stalled.sock";
    m_socket = bound_socket(socket_path);
    ::listen(m_socket, 64);
    ::pipe2(m_wake, O_CLOEXEC);
    write_text(m_settings, "LocalSocket " + socket_path.string() + "\n");
    // Started last, because serve() uses the socket and the pipe at once.
    m_thread = std::thread([this] { serve(); });
}

void StalledAntivirus::serve()
{
    for (;;) {
        // Built anew each round with revents at 0, so a poll interrupted by a signal falls through
        // both checks and starts over.
        pollfd waits[] = { { m_socket, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        // Looked at before the socket, so that waiting connections cannot delay the stop.
        if (waits[1].revents != 0)
            return;
        if (waits[0].revents == 0)
            continue;
        int const client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The command, up to its NUL.
        std::string command;
        char byte = 0;
        // Read one byte at a time, so that nothing after the NUL is taken from the client's
        // stream.
        while (::recv(client, &byte, 1, 0) == 1 && byte != '\0')
            command += byte;
        if (command == "zPING") {
            ::send(client, "PONG", 5, MSG_NOSIGNAL);
            ::close(client);
        } else if (command == "zINSTREAM") {
            // The count is atomic because the test reads it while this thread runs. m_held needs
            // no lock, as the destructor reads it only after the join. Keeping the client open
            // matters: closing it would tell the scanner that the daemon has gone.
            ++m_scans;
            m_held.push_back(client); // its content is never read and never answered
        } else {
            ::close(client);
        }
    }
}

StalledAntivirus::~StalledAntivirus()
{
    // The byte ends the poll, which has no timeout. The join comes before the closes, so the
    // thread never works on a closed descriptor.
    [[maybe_unused]] auto const woken = ::write(m_wake[1], "x", 1);
    m_thread.join();
    for (int const client : m_held)
        ::close(client);
    ::close(m_socket);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

} // namespace fenk::testkit
