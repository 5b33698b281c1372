#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace fenk::copy {

// Where a name conflict waits for the user's answer: the active transfer, the
// pending conflict's token and the answer, behind one lock, with a condition
// variable the engine waits on.
struct ConflictChannel {
    struct Pending {
        std::string transfer_id;
        std::string token;
    };

    std::mutex mutex;
    std::condition_variable answered;
    std::optional<std::string> active_transfer_id;
    std::optional<Pending> pending;
    std::optional<std::string> answer;
};

} // namespace fenk::copy
