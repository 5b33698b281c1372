#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fenk::testkit {

using HostJson = nlohmann::ordered_json;

struct HostOptions {
    std::filesystem::path data_dir;
    std::vector<std::string> host_flags; // the host's own options, e.g. --tray-fails
    std::vector<std::string> launch_arguments; // the program's command line after its path
    std::map<std::string, std::string> environment; // added to (or replacing) the test's own
};

// A running headless test host. Requests go in as JSON lines; every line it prints
// is kept, in order, for the test to look at.
class HostProcess {
public:
    explicit HostProcess(HostOptions options);
    ~HostProcess();
    HostProcess(HostProcess const&) = delete;
    HostProcess& operator=(HostProcess const&) = delete;

    // Sends a command call and waits for its answer line ({"id","ok"} or {"id","err"}).
    HostJson call(std::string const& command, HostJson args = HostJson::object(), std::string const& window = "main",
        std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Sends a request line.
    void send(HostJson const& request);
    // Sends `line` as it stands, for requests the JSON library would not write.
    void send_text(std::string const& line);

    // Waits for a printed line that satisfies `match` (looking at every line so far).
    std::optional<HostJson> wait_for(std::function<bool(HostJson const&)> const& match,
        std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Closes standard input and waits for the host to exit; answers its exit code.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Every line printed so far.
    std::vector<HostJson> lines();
    // The lines that are events named `event`, in order.
    std::vector<HostJson> events(std::string const& event);
    // The fake calls recorded for `facility`, in order.
    std::vector<HostJson> fakes(std::string const& facility);
    std::string standard_error();
    // The host's process id, for a test that must kill it.
    int pid() const { return m_pid; }

private:
    void read_available(std::chrono::milliseconds wait);

    int m_pid { -1 };
    int m_stdin { -1 };
    int m_stdout { -1 };
    int m_stderr { -1 };
    int m_next_id { 1 };
    std::string m_pending;
    std::string m_error_text;
    std::vector<HostJson> m_lines;
    std::optional<int> m_exit_code;
};

} // namespace fenk::testkit
