#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/antivirus.h"

namespace fenk::testkit {

// A ClamAV daemon of the test's own: clamd in the foreground with its settings,
// socket and signature database in a new private folder under the temporary folder
// (a Unix socket's path must stay short), so that parallel tests never meet. Its
// database is one signature line; it never updates and never reaches the network.
// It is stopped when the object goes, and dies with the test process.
class ClamDaemon {
public:
    struct Options {
        // The signature matches the EICAR test file; without it the daemon detects
        // nothing Fenk sends, so the self-test fails.
        bool detects_eicar { true };
        // Lines of clamd.conf (limits, logging), ahead of the defaults so that they win.
        std::string extra_settings;
    };

    // Starts the daemon and waits until it answers. On failure `reason` says why
    // (clamd is not installed, it did not start) and the result is empty; callers
    // skip the test with that reason.
    static std::unique_ptr<ClamDaemon> start(Options const& options, std::string& reason);
    static std::unique_ptr<ClamDaemon> start(std::string& reason) { return start(Options {}, reason); }
    ~ClamDaemon();
    ClamDaemon(ClamDaemon const&) = delete;
    ClamDaemon& operator=(ClamDaemon const&) = delete;

    // Kills the daemon at once, leaving its socket behind as a killed daemon does.
    void kill();

    std::filesystem::path const& settings_file() const { return m_settings; }
    std::filesystem::path const& log_file() const { return m_log; }
    platform::AntivirusConfig config() const { return platform::AntivirusConfig { m_settings }; }

private:
    ClamDaemon() = default;

    std::filesystem::path m_folder;
    std::filesystem::path m_settings;
    std::filesystem::path m_log;
    int m_pid { -1 };
};

// A settings file in `folder` whose socket exists but refuses every connection, as
// the socket of a daemon that was killed does.
std::filesystem::path refusing_antivirus_settings(std::filesystem::path const& folder);

// A daemon that takes every connection and never answers, as a hung one does: its
// socket listens, and nobody reads it, until the object goes.
class SilentAntivirus {
public:
    explicit SilentAntivirus(std::filesystem::path const& folder);
    ~SilentAntivirus();
    SilentAntivirus(SilentAntivirus const&) = delete;
    SilentAntivirus& operator=(SilentAntivirus const&) = delete;

    platform::AntivirusConfig config() const { return platform::AntivirusConfig { m_settings }; }

private:
    std::filesystem::path m_settings;
    int m_socket { -1 };
};

// A daemon that answers PING and then takes each scan without ever answering it, as
// one that hangs in the middle of a check does. It counts the scans it was asked for.
class StalledAntivirus {
public:
    explicit StalledAntivirus(std::filesystem::path const& folder);
    ~StalledAntivirus();
    StalledAntivirus(StalledAntivirus const&) = delete;
    StalledAntivirus& operator=(StalledAntivirus const&) = delete;

    platform::AntivirusConfig config() const { return platform::AntivirusConfig { m_settings }; }
    int scans_asked() const { return m_scans.load(); }

private:
    void serve();

    std::filesystem::path m_settings;
    int m_socket { -1 };
    int m_wake[2] { -1, -1 };
    std::atomic<int> m_scans { 0 };
    std::vector<int> m_held;
    std::thread m_thread;
};

} // namespace fenk::testkit
