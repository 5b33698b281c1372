#include "records/saved_workflows.h"

#include <array>

#include <fmt/format.h>

#include "copy/staged_output.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/stored_file.h"
#include "records/destination_check.h"
#include "shell/app_data.h"
#include "support/json_value.h"
#include "support/record_fields.h"

namespace fenk::records {
namespace {

constexpr std::array<FieldSpec, 4> workflow_fields { { { "id" }, { "name" }, { "destination" },
    { "verifiedDelivery" } } };

// The file names where the user's folders are: only its owner reads it.
constexpr unsigned workflows_file_mode = 0600;

// A file past this size does not read; a few hundred workflows take a few KiB.
constexpr std::uint64_t workflows_read_limit = 1024 * 1024;

// The file's bytes, read as a stored file (no link, no FIFO, within the size limit);
// nothing when there is no file.
Result<std::optional<std::string>> read_workflows_bytes(std::filesystem::path const& path)
{
    auto bytes = platform::read_stored_file(path, workflows_read_limit);
    if (!bytes) {
        if (bytes.error().kind() == ErrorKind::NotFound)
            return std::optional<std::string> {};
        return std::unexpected(bytes.error());
    }
    return std::optional<std::string>(std::move(*bytes));
}

std::expected<SavedWorkflow, std::string> read_workflow(Json const& value, RecordSource const& source)
{
    if (!value.is_object())
        return std::unexpected(std::string("expected struct SavedWorkflow"));
    auto const fields = TRY(RecordFields::read(value, workflow_fields, "struct SavedWorkflow", source));
    SavedWorkflow workflow;
    workflow.id = TRY(read_text(*fields.get("id")));
    workflow.name = TRY(read_text(*fields.get("name")));
    workflow.destination = TRY(read_text(*fields.get("destination")));
    workflow.verified_delivery = TRY(read_flag(*fields.get("verifiedDelivery")));
    return workflow;
}

// One JSON array of workflow objects; any fault refuses the whole text.
std::expected<std::vector<SavedWorkflow>, std::string> parse_saved_workflows(std::string_view text)
{
    auto const parsed = TRY(parse_json_noting_repeats(text));
    if (!parsed.value.is_array())
        return std::unexpected(std::string("expected a sequence"));
    RecordSource const root { .path = {}, .repeated_keys = parsed.repeated_keys };
    std::vector<SavedWorkflow> workflows;
    for (std::size_t index = 0; index < parsed.value.size(); ++index)
        workflows.push_back(TRY(read_workflow(parsed.value[index], nested_source(root, index))));
    return workflows;
}

} // namespace

Json saved_workflow_json(SavedWorkflow const& workflow)
{
    Json json = Json::object();
    json["id"] = workflow.id;
    json["name"] = workflow.name;
    json["destination"] = workflow.destination;
    json["verifiedDelivery"] = workflow.verified_delivery;
    return json;
}

std::expected<std::vector<SavedWorkflow>, std::string> load_saved_workflows(std::filesystem::path const& path)
{
    auto const bytes = read_workflows_bytes(path);
    if (!bytes)
        return std::unexpected(bytes.error().message());
    if (!*bytes)
        return std::vector<SavedWorkflow> {};
    auto workflows = parse_saved_workflows(**bytes);
    if (!workflows)
        return std::unexpected(std::string(workflows_unreadable_text));
    return std::move(*workflows);
}

std::expected<void, std::string> store_saved_workflows(
    std::filesystem::path const& path, std::vector<SavedWorkflow> const& workflows)
{
    Json list = Json::array();
    for (auto const& workflow : workflows)
        list.push_back(saved_workflow_json(workflow));
    // A file past the read limit would stop every later command, the removal of the
    // workflow that made it so included: such a change is not written.
    auto const text = json_compact(list);
    if (text.size() > workflows_read_limit)
        return std::unexpected(fmt::format("This workflow is too large to save: {} holds at most {} bytes.",
            workflows_file_name, workflows_read_limit));
    if (auto saved = copy::save_through_stage(
            path, text, copy::Replace::Yes, copy::StageOptions { .new_file_mode = workflows_file_mode });
        !saved)
        return std::unexpected(saved.error().message());
    return {};
}

bool is_usable_workflow_destination(std::string_view destination)
{
    if (!is_absolute_path_text(destination))
        return false;
    auto const facts = platform::facts_of_path(platform::path_from_text(destination), platform::Links::Follow);
    return facts && facts->kind == platform::EntryKind::Directory;
}

std::expected<SavedWorkflow, std::string> resolve_saved_workflow(App const& app, std::string_view id)
{
    auto const path = TRY(shell::app_data_file(app, workflows_file_name));
    auto const workflows = TRY(load_saved_workflows(path));
    auto const found = std::ranges::find(workflows, id, &SavedWorkflow::id);
    if (found == workflows.end())
        return std::unexpected(std::string(workflow_gone_text));
    if (!is_usable_workflow_destination(found->destination))
        return std::unexpected(std::string(workflow_destination_unavailable_text));
    return *found;
}

} // namespace fenk::records
