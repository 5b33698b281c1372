#pragma once

// One running instance per user: the first start holds a lock and listens on a
// socket; a later start hands its command line over and ends.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/result.h"

namespace fenk::platform {

// The largest hand-over accepted: a command line longer than this is refused. Linux
// starts a program with at most 6 MiB of arguments and environment together, so
// every command line a second launch can have fits.
inline constexpr std::size_t hand_over_size_cap = 8 * 1024 * 1024;

// The first instance's end of the hand-over. Destroying it stops listening and lets
// the next start become the first instance.
class InstanceServer {
public:
    virtual ~InstanceServer() = default;

    // Starts accepting hand-overs on a thread of the server's own, which calls
    // `on_command_line` with each accepted command line (the program path first).
    // A hand-over that is malformed, too large or from another user is refused and
    // logged, and the server goes on.
    virtual void start(std::function<void(std::vector<std::string>)> on_command_line) = 0;

    // The program has begun to end: hand-overs are no longer taken. A later start then
    // waits, while this process still holds the lock, and becomes the first instance
    // once it has ended. Any thread; the lock goes only with the server.
    virtual void stop_taking_hand_overs() = 0;
};

struct Election {
    // Set when this process is the first instance; null when it handed over.
    std::unique_ptr<InstanceServer> server;
};

// The private folder the lock and the socket live in: $XDG_RUNTIME_DIR/{identifier},
// else a private folder under the temporary folder.
std::filesystem::path single_instance_folder(std::string const& identifier);

// Becomes the first instance, or hands `command_line` to the running one. While a
// running instance is ending, waits until it has ended and becomes the first. Fails
// when the folder cannot be made private or the running instance does not answer.
Result<Election> claim_single_instance(
    std::filesystem::path const& folder, std::vector<std::string> const& command_line);

// The bytes of a hand-over (a length prefix, then each argument followed by a NUL
// byte) and their reading, which refuses anything but that form.
std::string encode_hand_over(std::vector<std::string> const& command_line);
Result<std::vector<std::string>> decode_hand_over_payload(std::string_view payload);

} // namespace fenk::platform
