/*
 * Keeps one running instance per folder: an flock on a lock file elects it, and later starts send
 * it their command line over a Unix socket beside that file. claim_single_instance tries the lock,
 * then the socket, round after round until one works, an error comes up or its patience ends. A
 * hand-over is a four-byte length, low byte first, then NUL-ended arguments; the receiver answers
 * with one byte once it has decoded them. The winner gets a SocketServer, which owns the lock and
 * accepts on its own thread.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/linux/syscall.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "support/log.h"

namespace fenk::platform {
namespace {

constexpr std::string_view log_target = "fenk::platform::single_instance";
constexpr char const* lock_name = "instance.lock";
constexpr char const* socket_name = "instance.sock";
// Limits each single send or recv, not a whole exchange, so a silent peer cannot hold up the
// accepting thread for good.
constexpr auto peer_timeout = std::chrono::seconds(2);
// How long a start waits for a running instance that does not take hand-overs: one
// that has just taken the lock and does not listen yet, or one that is ending, which
// may first give a cancelled copy a few seconds to clean up.
constexpr auto hand_over_patience = std::chrono::seconds(15);

// Owns one file descriptor; -1 stands for none, which sys::close ignores. A moved-from object
// holds -1, so the number is closed once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    { }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    // The old descriptor moves into the source and is closed when that dies: assigning an empty
    // Descriptor closes the old one at the end of the statement.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor() { sys::close(m_fd); }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The socket's address, reached through the folder's descriptor: a folder deep in
// a build tree would not fit the 108 bytes of a socket path.
sockaddr_un socket_address(int folder_fd)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // folder_fd must stay open until bind or connect has used this path. With descriptor 7 it is
    // /proc/self/fd/7/instance.sock, 29 bytes, so the copy below fits with its NUL.
    auto const path = fmt::format("/proc/self/fd/{}/{}", folder_fd, socket_name);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void set_timeouts(int fd)
{
    timeval const limit { .tv_sec = peer_timeout.count(), .tv_usec = 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

Result<void> send_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
        // EPIPE, which not_taken knows, instead of a SIGPIPE that would end the process.
        ssize_t const sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_os_error("send"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

// A stream may deliver the bytes in pieces, so this reads on until count is reached. An early end
// is InvalidData, which not_taken counts as a reason to try again.
Result<std::string> receive_exactly(int fd, std::size_t count)
{
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        ssize_t const got = ::recv(fd, bytes.data() + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_os_error("recv"));
        }
        if (got == 0)
            return std::unexpected(Error::custom(ErrorKind::InvalidData, "the peer closed the connection early"));
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// The user at the other end of a connected socket.
Result<uid_t> peer_user(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::unexpected(last_os_error("getsockopt"));
    return credentials.uid;
}

// The sender's user is checked before anything is read, and the length before receive_exactly
// allocates that many bytes.
Result<std::vector<std::string>> receive_hand_over(int fd)
{
    auto const user = TRY(peer_user(fd));
    if (user != ::geteuid())
        return std::unexpected(
            Error::custom(ErrorKind::PermissionDenied, fmt::format("a hand-over from user {} was refused", user)));
    auto const prefix = TRY(receive_exactly(fd, 4));
    std::uint32_t length = 0;
    // Bytes 05 01 00 00 give 0, 0, 1 and then 0x105, which is 261. The cast keeps a byte of 0x80
    // or more from being sign-extended.
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(prefix[static_cast<std::size_t>(i)]);
    if (length > hand_over_size_cap)
        return std::unexpected(
            Error::custom(ErrorKind::InvalidData, fmt::format("a hand-over of {} bytes is over the limit", length)));
    auto const payload = TRY(receive_exactly(fd, length));
    return decode_hand_over_payload(payload);
}

class SocketServer final : public InstanceServer {
public:
    SocketServer(Descriptor lock, Descriptor folder, Descriptor listener)
        : m_lock(std::move(lock))
        , m_folder(std::move(folder))
        , m_listener(std::move(listener))
    { }

    // Must not run inside the handler, where the accepting thread would join itself. A handler
    // still at work delays the end.
    ~SocketServer() override
    {
        // The socket's name goes before the lock does.
        stop_taking_hand_overs();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Call it at most once: assigning to a joinable std::thread ends the process. Starts that
    // connect earlier wait in the listen backlog.
    void start(std::function<void(std::vector<std::string>)> on_command_line) override
    {
        m_thread = std::thread([this, handler = std::move(on_command_line)] { serve(handler); });
    }

    // Later calls do nothing. The lock stays held, so a new start finds neither a free lock nor a
    // listener and waits.
    void stop_taking_hand_overs() override
    {
        std::lock_guard lock(m_listener_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        ::unlinkat(m_folder.get(), socket_name, 0);
        // Wakes the accepting thread, which then closes the listener.
        ::shutdown(m_listener.get(), SHUT_RDWR);
        // A running thread may be in accept on this number, which a close would free for reuse, so
        // that thread closes it; with no thread it is closed here.
        if (!m_thread.joinable())
            m_listener = Descriptor();
    }

private:
    // Serves one connection at a time. The answer goes out before the handler runs, but the next
    // sender waits meanwhile, and its recv gives up after peer_timeout.
    void serve(std::function<void(std::vector<std::string>)> const& handler)
    {
        for (;;) {
            int const fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Closing the listener resets the starts still waiting to be accepted:
                // they try again and wait for this process to end.
                std::lock_guard lock(m_listener_mutex);
                if (m_stopped)
                    m_listener = Descriptor();
                return;
            }
            // Closes the connection at the end of each round. After a refusal the sender thus sees
            // an end without an answer, which it counts as not taken.
            Descriptor connection(fd);
            set_timeouts(fd);
            auto command_line = receive_hand_over(fd);
            if (!command_line) {
                log::warn(
                    log_target, fmt::format("refused a second launch's hand-over: {}", command_line.error().message()));
                continue;
            }
            (void)send_all(fd, "\x01");
            if (handler)
                handler(std::move(*command_line));
        }
    }

    // Members are destroyed from the last to the first, so the lock is released after the listener
    // and the folder are closed.
    Descriptor m_lock;
    Descriptor m_folder;
    std::mutex m_listener_mutex;
    Descriptor m_listener;
    bool m_stopped { false };
    std::thread m_thread;
};

// The caller must hold the lock. On failure the parameters are destroyed, which releases it for
// another start.
Result<std::unique_ptr<InstanceServer>> listen_as_first(Descriptor lock, Descriptor folder)
{
    // Whatever socket is left under the name belongs to an instance that has ended:
    // the lock says no other one runs.
    if (::unlinkat(folder.get(), socket_name, 0) != 0 && errno != ENOENT)
        return std::unexpected(last_os_error("unlink", socket_name));
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0)
        return std::unexpected(last_os_error("socket"));
    auto const address = socket_address(folder.get());
    if (::bind(listener.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
        return std::unexpected(last_os_error("bind", socket_name));
    if (::listen(listener.get(), 16) != 0)
        return std::unexpected(last_os_error("listen"));
    return std::make_unique<SocketServer>(std::move(lock), std::move(folder), std::move(listener));
}

// What became of one try to hand over.
enum class HandOver { Taken, NotTaken };

// The running instance does not take hand-overs when it does not listen (yet, or any
// more), or when it closed the connection without reading it, as an ending one does.
bool not_taken(Error const& error)
{
    int const code = error.native_code();
    return code == ENOENT || code == ECONNREFUSED || code == ECONNRESET || code == EPIPE
        || error.kind() == ErrorKind::InvalidData;
}

// One try on a fresh connection. Taken needs the answer byte, so a command line that was merely
// sent does not count.
Result<HandOver> try_hand_over(int folder_fd, std::vector<std::string> const& command_line)
{
    auto const address = socket_address(folder_fd);
    Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() < 0)
        return std::unexpected(last_os_error("socket"));
    if (::connect(connection.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
        int const failure = errno;
        if (failure == ENOENT || failure == ECONNREFUSED || failure == EINTR)
            return HandOver::NotTaken;
        return std::unexpected(os_error("connect", failure, socket_name));
    }
    set_timeouts(connection.get());
    // Asked before anything is sent, so the command line does not reach another user's process.
    auto const user = TRY(peer_user(connection.get()));
    if (user != ::geteuid())
        return std::unexpected(
            Error::custom(ErrorKind::PermissionDenied, "the running instance belongs to another user"));
    // In a lambda, so that TRY returns here and not_taken can sort the errors of both sending and
    // receiving.
    auto const answer = [&]() -> Result<std::string> {
        TRY(send_all(connection.get(), encode_hand_over(command_line)));
        return receive_exactly(connection.get(), 1);
    }();
    if (!answer)
        return not_taken(answer.error()) ? Result<HandOver>(HandOver::NotTaken) : std::unexpected(answer.error());
    if (*answer != "\x01")
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "the running instance refused the hand-over"));
    return HandOver::Taken;
}

} // namespace

std::filesystem::path single_instance_folder(std::string const& identifier)
{
    return private_temporary_folder(identifier);
}

// The arguments "a" and "bc" give 05 00 00 00, then a, NUL, b, c, NUL: nine bytes. An argument
// must not hold a NUL, which would split it. An empty list gives length 0, which the decoder
// refuses.
std::string encode_hand_over(std::vector<std::string> const& command_line)
{
    std::string payload;
    for (auto const& argument : command_line) {
        payload += argument;
        payload += '\0';
    }
    std::string frame;
    auto const length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i)
        frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    return frame + payload;
}

Result<std::vector<std::string>> decode_hand_over_payload(std::string_view payload)
{
    // With a NUL at the end, the find below cannot miss. An empty argument is a lone NUL and is
    // kept.
    if (payload.empty() || payload.back() != '\0')
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "a hand-over must end its last argument"));
    std::vector<std::string> command_line;
    std::size_t at = 0;
    while (at < payload.size()) {
        auto const end = payload.find('\0', at);
        command_line.emplace_back(payload.substr(at, end - at));
        at = end + 1;
    }
    return command_line;
}

Result<Election> claim_single_instance(
    std::filesystem::path const& folder, std::vector<std::string> const& command_line)
{
    TRY(ensure_private_directory(folder));
    // Lock and socket are both reached through this descriptor, so a renamed path cannot make them
    // come from two folders.
    Descriptor folder_fd(TRY(sys::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)));
    Descriptor lock(TRY(sys::openat(folder_fd.get(), lock_name, O_RDWR | O_CREAT | O_NOFOLLOW, 0600)));
    auto const deadline = std::chrono::steady_clock::now() + hand_over_patience;
    for (;;) {
        // Tried anew in each round, so a waiting start can take over once the holder ends. Without
        // LOCK_NB it would block here and never hand over.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            return Election { TRY(listen_as_first(std::move(lock), std::move(folder_fd))) };
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return std::unexpected(last_os_error("flock", folder / lock_name));
        if (TRY(try_hand_over(folder_fd.get(), command_line)) == HandOver::Taken)
            return Election {};
        // Checked after the try, so at least one is made. Pauses of 20 ms over 15 s allow about
        // 750 rounds at most.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(
                Error::custom(ErrorKind::Unavailable, "the running instance takes no hand-over and does not end"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace fenk::platform
