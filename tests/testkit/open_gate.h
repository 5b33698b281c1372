#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fenk::testkit {

// Holds every opening of chosen files in one folder until the gate goes (fanotify
// permission events, which need CAP_SYS_ADMIN), so that a test can stop a program at
// the moment it opens one: a source the copy reaches, a stage a store is written
// through. Every other opening in that folder passes at once. A program killed while
// held dies at once; whatever the gate still holds is let through when it goes.
class OpenGate {
public:
    // Watches the files directly inside `folder`; `hold` decides by a file's name.
    // Nothing, with `reason` said, where the system refuses fanotify.
    static std::unique_ptr<OpenGate> make(
        std::filesystem::path const& folder, std::function<bool(std::string const& name)> hold, std::string& reason);
    ~OpenGate();
    OpenGate(OpenGate const&) = delete;
    OpenGate& operator=(OpenGate const&) = delete;

    // Waits until an opening is held; the full path of its file.
    std::optional<std::filesystem::path> wait_until_held(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    OpenGate(int notify_fd, int wake_fd, std::function<bool(std::string const&)> hold);
    void answer_openings();
    void allow(int event_fd) const;

    int m_notify_fd { -1 };
    int m_wake_fd { -1 };
    std::function<bool(std::string const&)> m_hold;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int, std::filesystem::path>> m_held;
    std::thread m_thread;
};

} // namespace fenk::testkit
