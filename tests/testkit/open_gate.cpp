/*
 * Puts a thread between the kernel and every opening of a file directly in the watched folder. The
 * kernel blocks the opener until an answer is written, so holding means keeping the event's
 * descriptor in a list and not answering yet. That list is shared with waiting tests under a
 * mutex, and the destructor stops the thread before it answers what is left.
 */
#include "testkit/open_gate.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace fenk::testkit {

std::unique_ptr<OpenGate> OpenGate::make(
    std::filesystem::path const& folder, std::function<bool(std::string const& name)> hold, std::string& reason)
{
    // Permission events need the content class. The second set of flags applies to the descriptors
    // that arrive with events.
    int const notify_fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (notify_fd < 0) {
        reason = std::string("fanotify is refused here (") + std::strerror(errno)
            + "); holding a program at an opening needs CAP_SYS_ADMIN";
        return nullptr;
    }
    // Covers files directly in the folder, not those in its subfolders. Openings by the test's own
    // process are held as well.
    if (::fanotify_mark(notify_fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
        reason = "cannot watch " + folder.string() + " (" + std::strerror(errno) + ")";
        ::close(notify_fd);
        return nullptr;
    }
    int const wake_fd = ::eventfd(0, EFD_CLOEXEC);
    if (wake_fd < 0) {
        reason = std::string("eventfd: ") + std::strerror(errno);
        ::close(notify_fd);
        return nullptr;
    }
    return std::unique_ptr<OpenGate>(new OpenGate(notify_fd, wake_fd, std::move(hold)));
}

OpenGate::OpenGate(int notify_fd, int wake_fd, std::function<bool(std::string const&)> hold)
    : m_notify_fd(notify_fd)
    , m_wake_fd(wake_fd)
    , m_hold(std::move(hold))
{
    // Started in the body, when the descriptors and the hold function are already in place for the
    // thread to use.
    m_thread = std::thread([this] { answer_openings(); });
}

OpenGate::~OpenGate()
{
    std::uint64_t const one = 1;
    [[maybe_unused]] auto const written = ::write(m_wake_fd, &one, sizeof one);
    // After the join nothing else adds to the held list, so it is read without the lock.
    m_thread.join();
    for (auto const& [event_fd, path] : m_held)
        allow(event_fd);
    // Closing the group lets through whatever arrived after the thread stopped.
    ::close(m_notify_fd);
    ::close(m_wake_fd);
}

std::optional<std::filesystem::path> OpenGate::wait_until_held(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_held.empty(); }))
        return std::nullopt;
    // The entry stays in the list, so a later call returns the same first path at once.
    return m_held.front().second;
}

// The answer must carry the event's own descriptor number, so it is written before that descriptor
// is closed.
void OpenGate::allow(int event_fd) const
{
    fanotify_response const response { .fd = event_fd, .response = FAN_ALLOW };
    // A program killed while held has gone from the queue: its answer is refused.
    [[maybe_unused]] auto const written = ::write(m_notify_fd, &response, sizeof response);
    ::close(event_fd);
}

void OpenGate::answer_openings()
{
    alignas(fanotify_event_metadata) std::array<char, 4096> buffer {};
    for (;;) {
        std::array<pollfd, 2> waits { { { m_notify_fd, POLLIN, 0 }, { m_wake_fd, POLLIN, 0 } } };
        if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents != 0)
            return;
        // Also reached after an interrupted poll, where both results are still zero.
        if (waits[0].revents == 0)
            continue;
        auto const length = ::read(m_notify_fd, buffer.data(), buffer.size());
        if (length <= 0)
            continue;
        auto const* event = reinterpret_cast<fanotify_event_metadata const*>(buffer.data());
        for (auto left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            // A queue overflow event has no descriptor, and nobody waits for an answer to it.
            if (event->fd < 0)
                continue;
            std::error_code unnamed;
            auto const path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(event->fd), unnamed);
            // Runs on the only thread that answers, so the hold function must not open files in
            // the watched folder. A file whose path cannot be read is let through.
            if (!unnamed && m_hold(path.filename().string())) {
                std::lock_guard lock(m_mutex);
                m_held.emplace_back(event->fd, path);
                m_changed.notify_all();
                continue;
            }
            allow(event->fd);
        }
    }
}

} // namespace fenk::testkit
