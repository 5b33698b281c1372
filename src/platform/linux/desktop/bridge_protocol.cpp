/*
 * Turns a page's JSON text into one typed request, and builds the JSON envelopes that answer it.
 * Parsing goes from cheap to specific: the size cap, the JSON itself, the operation's name, then
 * for that operation the allowed field names before their types. The first problem ends the parse
 * with an InvalidInput error whose text names it. The small helpers return pointers into the
 * parsed message, so their results are copied into the request before it goes away.
 */
#include "platform/linux/desktop/bridge_protocol.h"

#include <cmath>

#include <fmt/format.h>

#include "support/json_value.h"

namespace fenk::desktop {
namespace {

constexpr std::size_t mib = 1024 * 1024;

Error refused(std::string message) { return Error::custom(ErrorKind::InvalidInput, std::move(message)); }

// The kind is a pointer to one of Json's type tests, such as is_string, so one lookup serves all
// types. A missing field and one of the wrong type get the same refusal. The pointer returned
// lives only as long as the message.
Result<Json const*> field(Json const& message, char const* name, bool (Json::*kind)() const noexcept, char const* what)
{
    auto const it = message.find(name);
    if (it == message.end() || !((*it).*kind)())
        return std::unexpected(refused(fmt::format("the field `{}` must be {}", name, what)));
    return &*it;
}

Result<void> only_fields(Json const& message, std::initializer_list<std::string_view> allowed)
{
    for (auto const& [key, value] : message.items()) {
        // The operation's own name is accepted in every message, so callers list just the other
        // fields.
        bool known = key == "op";
        for (auto const name : allowed)
            known = known || key == name;
        if (!known)
            return std::unexpected(refused(fmt::format("the field `{}` is not part of this operation", key)));
    }
    return {};
}

Result<double> logical_length(Json const& message, char const* name)
{
    auto const* value = TRY(field(message, name, &Json::is_number, "a number"));
    double const length = value->get<double>();
    // The finite test is needed for NaN, for which both comparisons are false and which would
    // otherwise pass.
    if (!std::isfinite(length) || length < 1 || length > 100000)
        return std::unexpected(refused(fmt::format("the field `{}` must be a length from 1 to 100000", name)));
    return length;
}

Result<OpenDialogRequest> open_dialog_request(Json const& message)
{
    TRY(only_fields(message, { "options" }));
    auto const* options = TRY(field(message, "options", &Json::is_object, "an object"));
    OpenDialogRequest request;
    // Null counts as not given and leaves the option at its default. A known option of the wrong
    // type, such as "multiple": 1, fails its condition and ends in the same refusal as an unknown
    // one.
    for (auto const& [key, value] : options->items()) {
        if (key == "title" && (value.is_string() || value.is_null()))
            request.title = value.is_string() ? value.get<std::string>() : "";
        else if (key == "directory" && (value.is_boolean() || value.is_null()))
            request.directory = value.is_boolean() && value.get<bool>();
        else if (key == "multiple" && (value.is_boolean() || value.is_null()))
            request.multiple = value.is_boolean() && value.get<bool>();
        else
            return std::unexpected(refused(fmt::format("the dialog option `{}` is not understood", key)));
    }
    return request;
}

} // namespace

// The visitor has one overload for each kind of request, so a new kind in the variant needs its
// own here for the visit to compile. The names must match those that parse_bridge_message accepts.
std::string_view operation_name(BridgeRequest const& request)
{
    struct Name {
        std::string_view operator()(InvokeRequest const&) const { return "invoke"; }
        std::string_view operator()(EmitRequest const&) const { return "emit"; }
        std::string_view operator()(WindowAction action) const
        {
            switch (action) {
            case WindowAction::Minimize:
                return "minimize";
            case WindowAction::ToggleMaximize:
                return "toggleMaximize";
            case WindowAction::Close:
                return "close";
            case WindowAction::StartDragging:
                return "startDragging";
            }
            // Reached only by a value outside the enumeration; the switch has no default, which
            // lets the compiler warn about an action left out.
            return "";
        }
        std::string_view operator()(SetSizeRequest const&) const { return "setSize"; }
        std::string_view operator()(NativeTheme) const { return "setTheme"; }
        std::string_view operator()(OpenDialogRequest const&) const { return "openDialog"; }
        std::string_view operator()(StatRequest const&) const { return "stat"; }
    };
    return std::visit(Name {}, request);
}

Result<BridgeRequest> parse_bridge_message(std::string_view text)
{
    // Checked before parsing, so an oversized message costs no parse.
    if (text.size() > bridge_message_cap)
        return std::unexpected(refused(fmt::format("a message of {} bytes is over the limit", text.size())));
    auto const parsed = parse_json(text);
    if (!parsed)
        return std::unexpected(refused("the message is not JSON: " + parsed.error()));
    Json const& message = *parsed;
    if (!message.is_object())
        return std::unexpected(refused("the message must be an object"));
    auto const* op = TRY(field(message, "op", &Json::is_string, "text"));
    std::string const name = op->get<std::string>();

    if (name == "invoke") {
        TRY(only_fields(message, { "command", "args" }));
        auto const* command = TRY(field(message, "command", &Json::is_string, "text"));
        auto const* args = TRY(field(message, "args", &Json::is_object, "an object"));
        // The whole message is measured, not just the arguments. The size shown is rounded up, so
        // one byte over 32 MiB reads as 33 MiB and never as equal to the limit it broke.
        if (command->get<std::string>() == "copy_files" && text.size() > copy_message_cap)
            return std::unexpected(refused(fmt::format(
                "Too many files for one copy: their list takes {} MiB, and one copy can take at most {} MiB. "
                "Copy them in smaller groups.",
                (text.size() + mib - 1) / mib, copy_message_cap / mib)));
        // The arguments are written out again from the parsed object, so the command receives
        // compact JSON rather than the page's own spacing.
        return InvokeRequest { command->get<std::string>(), json_compact(*args) };
    }
    if (name == "emit") {
        TRY(only_fields(message, { "event", "payload" }));
        auto const* event = TRY(field(message, "event", &Json::is_string, "text"));
        if (event->get<std::string>().empty())
            return std::unexpected(refused("an event needs a name"));
        auto const it = message.find("payload");
        // The payload may be any JSON value; leaving it out is the same as sending null.
        return EmitRequest { event->get<std::string>(), it == message.end() ? "null" : json_compact(*it) };
    }
    if (name == "minimize" || name == "toggleMaximize" || name == "close" || name == "startDragging") {
        // An empty list means that anything beside "op" is refused.
        TRY(only_fields(message, {}));
        if (name == "minimize")
            return WindowAction::Minimize;
        if (name == "toggleMaximize")
            return WindowAction::ToggleMaximize;
        if (name == "close")
            return WindowAction::Close;
        return WindowAction::StartDragging;
    }
    if (name == "setSize") {
        TRY(only_fields(message, { "width", "height" }));
        // A braced list is evaluated from left to right, so when both lengths are bad the refusal
        // names the width.
        return SetSizeRequest { TRY(logical_length(message, "width")), TRY(logical_length(message, "height")) };
    }
    if (name == "setTheme") {
        TRY(only_fields(message, { "theme" }));
        auto const it = message.find("theme");
        // Without a theme, or with null, the window goes back to following the system.
        if (it == message.end() || it->is_null())
            return NativeTheme::System;
        if (it->is_string() && it->get<std::string>() == "light")
            return NativeTheme::Light;
        if (it->is_string() && it->get<std::string>() == "dark")
            return NativeTheme::Dark;
        return std::unexpected(refused("the theme must be null, \"light\" or \"dark\""));
    }
    // The unwrapped request is wrapped again as the variant; a refusal passes through unchanged.
    if (name == "openDialog")
        return TRY(open_dialog_request(message));
    if (name == "stat") {
        TRY(only_fields(message, { "path" }));
        auto const* path = TRY(field(message, "path", &Json::is_string, "text"));
        return StatRequest { path->get<std::string>() };
    }
    return std::unexpected(refused(fmt::format("the operation `{}` is unknown", name)));
}

// The value is pasted in as it stands, so it must already be valid JSON: true gives
// {"ok":true,"value":true}. Doubled braces are how fmt writes a single one.
std::string reply_value(std::string_view value_json) { return fmt::format("{{\"ok\":true,\"value\":{}}}", value_json); }

std::string reply_refusal(std::string_view refusal_json)
{
    return fmt::format("{{\"ok\":false,\"error\":{}}}", refusal_json);
}

// Plain text is first made a JSON string, which escapes its quotes and control characters; passing
// it straight to reply_refusal would break the envelope.
std::string reply_refusal_text(std::string_view text) { return reply_refusal(json_compact(Json(std::string(text)))); }

} // namespace fenk::desktop
