/*
 * Plays the user's part in a copy: it reads the host's lines, answers each new conflict with the
 * chosen action and returns the line the test waits for. The token of a conflict marks it as
 * answered, and that record lasts as long as the object, across calls.
 */
#include "testkit/conflict_answers.h"

#include <algorithm>

namespace fenk::testkit {
namespace {

std::string token_of(HostJson const& line) { return line["payload"]["conflictToken"].get<std::string>(); }

} // namespace

ConflictAnswers::ConflictAnswers(HostProcess& host, std::function<std::string(HostJson const&)> choose)
    : m_host(host)
    , m_choose(std::move(choose))
{ }

bool ConflictAnswers::unanswered(HostJson const& line) const
{
    // The host process keeps its old lines and searches them from the start in each wait, so
    // without the token check the same conflict would be answered again and again.
    return line.value("event", "") == "transfer-conflict" && !m_answered.contains(token_of(line));
}

std::optional<HostJson> ConflictAnswers::wait(
    std::function<bool(HostJson const&)> const& until, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Clamped at zero: once the deadline has passed, lines already received are still
        // searched.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
        auto const line = m_host.wait_for(
            [&](HostJson const& candidate) { return unanswered(candidate) || until(candidate); }, left);
        if (!line || !unanswered(*line))
            return line;
        auto const& payload = (*line)["payload"];
        m_answered.insert(token_of(*line));
        m_asked.insert(payload["fileName"].get<std::string>());
        m_host.send({ { "invoke", "resolve_conflict" },
            { "args",
                { { "transferId", payload["transferId"] }, { "conflictToken", payload["conflictToken"] },
                    { "action", m_choose(payload) } } } });
    }
}

void ConflictAnswers::pass(std::chrono::steady_clock::duration time)
{
    wait([](HostJson const&) { return false; }, std::chrono::steady_clock::now() + time);
}

} // namespace fenk::testkit
