/*
 * Finds a call's window and raw arguments for the typed accessors, and words the refusals that go
 * back to the page as JSON text.
 */
#include "ipc/command.h"

#include "support/json_value.h"

namespace fenk {

Json text_rejection(std::string_view text) { return Json(std::string(text)); }

// The invocation is kept by reference and must outlive this object; the app handle is held by
// value.
CommandCall::CommandCall(App app, Invocation const& invocation)
    : m_app(std::move(app))
    , m_invocation(invocation)
{ }

std::expected<std::shared_ptr<platform::Window>, Json> CommandCall::window() const
{
    auto window = m_app.desktop().window(m_invocation.window);
    if (!window)
        return std::unexpected(
            text_rejection(fmt::format("the calling window `{}` is not a web view window", m_invocation.window)));
    return window;
}

// The pointer leads into the invocation's payload, so nothing is copied before decoding.
std::expected<Json const*, Json> CommandCall::lookup(std::string_view key) const
{
    if (m_invocation.bytes_payload)
        return std::unexpected(invalid_args(key,
            fmt::format(
                "command {} expected a value for key {} but the IPC call used a bytes payload", command(), key)));
    auto const& payload = m_invocation.payload;
    // A payload such as [1] counts as having no keys: arg then refuses, while optional_arg gives
    // no value.
    if (!payload.is_object())
        return nullptr;
    auto const it = payload.find(std::string(key));
    if (it == payload.end())
        return nullptr;
    return &*it;
}

Json CommandCall::invalid_args(std::string_view key, std::string const& message) const
{
    return text_rejection(fmt::format("invalid args `{}` for command `{}`: {}", key, command(), message));
}

Json CommandCall::missing_state(std::string_view key) const
{
    return text_rejection(fmt::format("state not registered for field `{}` on command `{}`", key, command()));
}

} // namespace fenk
