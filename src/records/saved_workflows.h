#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ipc/app.h"

namespace fenk::records {

// A named destination with its own Verified Delivery choice.
struct SavedWorkflow {
    std::string id;
    std::string name;
    std::string destination;
    bool verified_delivery { false };
};

// The saved workflow `id`, or the text that refuses the copy that named it.
std::expected<SavedWorkflow, std::string> resolve_saved_workflow(App const& app, std::string_view id);

} // namespace fenk::records
