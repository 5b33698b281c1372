#pragma once

// The refusal of the folder and retry commands: a kind the front end branches on and
// a sentence it shows. The command layer sends it as {kind, message}.

#include <string>
#include <string_view>

#include "support/json.h"

namespace fenk::records {

enum class ActionErrorKind { Unavailable, MissingDestination, NeedsConfirmation };

struct ActionError {
    ActionErrorKind kind { ActionErrorKind::Unavailable };
    std::string message;

    bool operator==(ActionError const&) const = default;
};

inline ActionError unavailable(std::string message) { return { ActionErrorKind::Unavailable, std::move(message) }; }
inline ActionError missing_destination(std::string message)
{
    return { ActionErrorKind::MissingDestination, std::move(message) };
}

// "unavailable", "missing_destination", "needs_confirmation".
std::string_view action_error_kind_word(ActionErrorKind kind);

// {kind, message}, in that order.
Json action_error_json(ActionError const& error);

} // namespace fenk::records
