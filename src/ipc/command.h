#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "ipc/app.h"
#include "ipc/json_decode.h"
#include "support/json_value.h"

namespace fenk {

// A command answers one JSON value, or is refused with one: a text, or for the
// folder and retry commands an {kind, message} object.
using CommandOutcome = std::expected<Json, Json>;
using Reply = std::function<void(CommandOutcome)>;

// One call from a page, its arguments read.
struct Invocation {
    std::string command;
    Json payload; // the arguments, an object with camelCase keys
    bool bytes_payload { false }; // the page sent raw bytes, which no command takes
    std::string window; // the label of the web view that sent the call
    Reply reply; // takes exactly one answer
};

// The refusal that carries one error sentence.
Json text_rejection(std::string_view text);

// Decodes a call's arguments for its body. Each accessor answers the value or the
// refusal the page receives; a body decodes its arguments in its declared order and
// stops at the first refusal (TRY).
class CommandCall {
public:
    CommandCall(App app, Invocation const& invocation);

    std::string_view command() const { return m_invocation.command; }
    App const& app() const { return m_app; }

    // The calling window.
    std::expected<std::shared_ptr<platform::Window>, Json> window() const;

    // A required argument.
    template <typename T> std::expected<T, Json> arg(std::string_view key) const
    {
        auto const* value = TRY(lookup(key));
        if (!value)
            return std::unexpected(
                invalid_args(key, fmt::format("command {} missing required key {}", command(), key)));
        return decode<T>(key, *value);
    }

    // An optional argument: absent and null both give no value.
    template <typename T> std::expected<std::optional<T>, Json> optional_arg(std::string_view key) const
    {
        auto const* value = TRY(lookup(key));
        if (!value || value->is_null())
            return std::optional<T> {};
        return std::optional<T> { TRY(decode<T>(key, *value)) };
    }

    // A registered shared state; `key` only names it in the refusal.
    template <typename T> std::expected<std::shared_ptr<T>, Json> state(std::string_view key) const
    {
        auto state = m_app.state<T>();
        if (!state)
            return std::unexpected(missing_state(key));
        return state;
    }

private:
    // The argument's value, null when the key is absent; refused for a bytes payload.
    std::expected<Json const*, Json> lookup(std::string_view key) const;
    Json invalid_args(std::string_view key, std::string const& message) const;
    Json missing_state(std::string_view key) const;

    template <typename T> std::expected<T, Json> decode(std::string_view key, Json const& value) const
    {
        auto decoded = JsonDecoder<T>::decode(value);
        if (!decoded)
            return std::unexpected(invalid_args(key, decoded.error()));
        return std::move(*decoded);
    }

    App m_app;
    Invocation const& m_invocation;
};

} // namespace fenk
