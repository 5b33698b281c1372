/*
 * Builds the refusal object the front end receives, taking its kind word from the same switch that
 * callers can use alone.
 */
#include "records/action_error.h"

#include "support/json_value.h"

namespace fenk::records {

std::string_view action_error_kind_word(ActionErrorKind kind)
{
    switch (kind) {
    case ActionErrorKind::Unavailable:
        return "unavailable";
    case ActionErrorKind::MissingDestination:
        return "missing_destination";
    case ActionErrorKind::NeedsConfirmation:
        return "needs_confirmation";
    }
    // Only a value outside the enumerators gets here; it reads as unavailable.
    return "unavailable";
}

Json action_error_json(ActionError const& error)
{
    Json json = Json::object();
    json["kind"] = std::string(action_error_kind_word(error.kind));
    json["message"] = error.message;
    return json;
}

} // namespace fenk::records
