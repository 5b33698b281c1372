#pragma once

// What a page may send the host through the bridge, read strictly: one JSON object
// naming its operation, with exactly the fields that operation takes. Anything else
// is refused before it reaches a window or a command.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/json.h"
#include "support/result.h"

namespace fenk::desktop {

// The largest message a page may send. What grows with a copy is the list of its
// sources (copy_files, describe_paths when they are staged) and its history entry,
// which names every source twice (in the entry and in its receipt) beside at most
// 1,200 receipt rows. A copy's own message may take a quarter of it, so that every
// copy that starts can be recorded: 100,000 dropped files whose names are as long as
// file systems allow take some 28 MiB.
inline constexpr std::size_t bridge_message_cap = 128 * 1024 * 1024;
inline constexpr std::size_t copy_message_cap = bridge_message_cap / 4;

struct InvokeRequest {
    std::string command;
    std::string arguments; // JSON text of an object
};
struct EmitRequest {
    std::string event;
    std::string payload; // JSON text
};
enum class WindowAction { Minimize, ToggleMaximize, Close, StartDragging };
struct SetSizeRequest {
    double width;
    double height;
};
enum class NativeTheme { System, Light, Dark };
struct OpenDialogRequest {
    std::string title;
    bool directory { false };
    bool multiple { false };
};
struct StatRequest {
    std::string path;
};

using BridgeRequest = std::variant<InvokeRequest, EmitRequest, WindowAction, SetSizeRequest, NativeTheme,
    OpenDialogRequest, StatRequest>;

// The operation's name as the permission grant lists it ("minimize", "setSize", ...).
std::string_view operation_name(BridgeRequest const& request);

// Reads one message. Fails with a sentence that says what was wrong.
Result<BridgeRequest> parse_bridge_message(std::string_view text);

// The reply envelopes the page's script reads.
std::string reply_value(std::string_view value_json);
std::string reply_refusal(std::string_view refusal_json);
std::string reply_refusal_text(std::string_view text);

} // namespace fenk::desktop
