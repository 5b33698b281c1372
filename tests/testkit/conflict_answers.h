#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "testkit/host_process.h"

namespace fenk::testkit {

// Drives a copy as the front end does: every conflict is answered as it comes, with
// the action `choose` gives for its payload.
class ConflictAnswers {
public:
    ConflictAnswers(HostProcess& host, std::function<std::string(HostJson const&)> choose);

    // Waits for a line that satisfies `until`, answering conflicts meanwhile; nothing
    // when `deadline` passes first.
    std::optional<HostJson> wait(std::function<bool(HostJson const&)> const& until,
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20));

    // Lets `time` pass, answering conflicts meanwhile.
    void pass(std::chrono::steady_clock::duration time);

    // The output names of the conflicts answered.
    std::set<std::string> const& asked() const { return m_asked; }

private:
    bool unanswered(HostJson const& line) const;

    HostProcess& m_host;
    std::function<std::string(HostJson const&)> m_choose;
    std::set<std::string> m_answered;
    std::set<std::string> m_asked;
};

} // namespace fenk::testkit
