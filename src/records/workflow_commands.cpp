// list_saved_workflows, save_workflow and remove_workflow. The two writers hold one
// lock from reading the list to writing it back, so every change starts from the
// list the one before it wrote; readers need none, since the file is replaced by a
// rename.

#include <atomic>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "ipc/dispatcher.h"
#include "records/history_commands.h"
#include "records/saved_workflows.h"
#include "shell/app_data.h"
#include "support/json_value.h"
#include "support/text.h"

namespace fenk::records {
namespace {

// Guards the whole read, change and write of the list, not just the write: two changes that both
// started from the same list would lose one of them.
std::mutex workflows_lock;
// Starts at 0 in each process, so the time in front of it is what separates ids of different runs.
std::atomic<std::uint64_t> workflow_id_counter { 0 };

CommandOutcome refuse(std::string_view text) { return std::unexpected(text_rejection(text)); }

// "{nanoseconds since 1970}-{counter}": two ids of one process never collide, even
// within one tick of the clock.
std::expected<std::string, std::string> make_workflow_id()
{
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return std::unexpected(std::string("The system clock is set before 1970, so no workflow id can be made."));
    // fetch_add returns the value before the increment, so the first id of a process ends in "-0"
    // and the next in "-1", even if both carry the same time.
    auto const nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return fmt::format("{}-{}", nanoseconds, workflow_id_counter.fetch_add(1));
}

// What the page asks to save: without an id a new workflow is added, with one the workflow of that
// id is overwritten in all its other fields.
struct WorkflowChange {
    std::optional<std::string> id;
    std::string name;
    std::string destination;
    bool verified_delivery { false };
};

// Name and destination are checked before the lock is taken, so a refused request neither waits
// for another writer nor reads the list. Names are not compared with each other: two workflows may
// share one.
std::expected<SavedWorkflow, std::string> save_workflow(App const& app, WorkflowChange const& change)
{
    // A name of white space alone becomes empty here and is refused; otherwise the trimmed form is
    // stored.
    std::string const name(trim_white_space(change.name));
    if (name.empty())
        return std::unexpected(std::string("Enter a workflow name."));
    if (!is_usable_workflow_destination(change.destination))
        return std::unexpected(std::string(workflow_destination_unavailable_text));

    std::lock_guard const lock(workflows_lock);
    auto const path = TRY(shell::app_data_file(app, workflows_file_name));
    auto workflows = TRY(load_saved_workflows(path));
    // Points into the vector, so it is set only after the list has grown, and nothing may be added
    // or removed while it is in use.
    SavedWorkflow* saved = nullptr;
    if (change.id) {
        auto const found = std::ranges::find(workflows, *change.id, &SavedWorkflow::id);
        if (found == workflows.end())
            return std::unexpected(std::string(workflow_gone_text));
        saved = &*found;
    } else {
        auto id = TRY(make_workflow_id());
        saved = &workflows.emplace_back(SavedWorkflow { .id = std::move(id) });
    }
    saved->name = name;
    saved->destination = change.destination;
    saved->verified_delivery = change.verified_delivery;
    // The answer is copied out of the list but returned only once the store succeeded, so the page
    // never gets a workflow that was not written.
    SavedWorkflow const answer = *saved;
    TRY(store_saved_workflows(path, workflows));
    return answer;
}

// An unknown id counts as success and leaves the file untouched, so removing the same workflow
// twice is no error.
std::expected<void, std::string> remove_workflow(App const& app, std::string const& id)
{
    std::lock_guard const lock(workflows_lock);
    auto const path = TRY(shell::app_data_file(app, workflows_file_name));
    auto workflows = TRY(load_saved_workflows(path));
    if (std::erase_if(workflows, [&](SavedWorkflow const& workflow) { return workflow.id == id; }) == 0)
        return {};
    return store_saved_workflows(path, workflows);
}

} // namespace

// An argument that cannot be read returns its own error through TRY, while texts from the
// functions above go through refuse to become rejections.
void register_workflow_commands(CommandTable& table)
{
    table.add("list_saved_workflows", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const path = shell::app_data_file(call.app(), workflows_file_name);
        if (!path)
            return refuse(path.error());
        auto const workflows = load_saved_workflows(*path);
        if (!workflows)
            return refuse(workflows.error());
        // Made an array explicitly, so that having no workflows answers [] and not null.
        Json list = Json::array();
        for (auto const& workflow : *workflows)
            list.push_back(saved_workflow_json(workflow));
        return list;
    });
    table.add("save_workflow", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
        WorkflowChange change;
        // An absent id is what makes this a new workflow; the other three arguments are required.
        change.id = TRY(call.optional_arg<std::string>("id"));
        change.name = TRY(call.arg<std::string>("name"));
        change.destination = TRY(call.arg<std::string>("destination"));
        change.verified_delivery = TRY(call.arg<bool>("verifiedDelivery"));
        auto const saved = save_workflow(call.app(), change);
        if (!saved)
            return refuse(saved.error());
        return saved_workflow_json(*saved);
    });
    table.add("remove_workflow", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
        auto const id = TRY(call.arg<std::string>("id"));
        if (auto removed = remove_workflow(call.app(), id); !removed)
            return refuse(removed.error());
        // Null is the answer both after a removal and when there was nothing to remove.
        return Json(nullptr);
    });
}

} // namespace fenk::records
