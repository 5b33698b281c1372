#pragma once

// Saved workflows: named destination folders with their own Verified Delivery
// choice, kept in saved-workflows.json (one compact JSON array, in order of
// creation), which is replaced whole through the staged-output writer.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/app.h"
#include "support/json.h"

namespace fenk::records {

inline constexpr std::string_view workflows_file_name = "saved-workflows.json";
inline constexpr std::string_view workflows_unreadable_text = "Saved Workflows could not be read.";
inline constexpr std::string_view workflow_gone_text = "This Saved Workflow no longer exists.";
inline constexpr std::string_view workflow_destination_unavailable_text
    = "The workflow destination is unavailable. Choose an existing folder.";

// A named destination with its own Verified Delivery choice.
struct SavedWorkflow {
    std::string id;
    std::string name;
    std::string destination; // as the page sent it: neither trimmed nor normalised
    bool verified_delivery { false };

    bool operator==(SavedWorkflow const&) const = default;
};

// {id, name, destination, verifiedDelivery}.
Json saved_workflow_json(SavedWorkflow const& workflow);

// The workflows of the file at `path`: none when it does not exist; the system's
// error when it cannot be read; "Saved Workflows could not be read." when it is not
// one array of complete workflow objects.
std::expected<std::vector<SavedWorkflow>, std::string> load_saved_workflows(std::filesystem::path const& path);

// Replaces the file at `path` with `workflows`; a failure leaves the old file whole.
std::expected<void, std::string> store_saved_workflows(
    std::filesystem::path const& path, std::vector<SavedWorkflow> const& workflows);

// Whether `destination` is an absolute path of an existing folder, links followed.
bool is_usable_workflow_destination(std::string_view destination);

// The saved workflow `id`, or the text that refuses the copy that named it.
std::expected<SavedWorkflow, std::string> resolve_saved_workflow(App const& app, std::string_view id);

} // namespace fenk::records
