// Every command of the dispatcher's table, called through the headless host with its
// arguments missing, null or of a wrong JSON type: each call gets one answer, a
// refusal in the argument reader's words that names the key and the command, and
// leaves the application-data folder as it was. Optional arguments given as null
// behave as absent ones.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/services.h"
#include "ipc/dispatcher.h"
#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::HostJson;

// What an argument's reader accepts. The kind picks both the sample that good_value gives and the
// samples that wrong_values expects to be refused.
enum class Kind { Text, Flag, Count, Number, Texts, Word, Record };

// One argument of a command. A required one must also be refused when null or left out; an
// optional one is checked for the opposite in the last test.
struct Argument {
    char const* key;
    Kind kind;
    bool required;
};

// The order of `arguments` matters: the refusal test fills in good values from the front, so a
// list in another order than the command decodes would see the wrong key named.
struct CommandArguments {
    char const* name;
    std::vector<Argument> arguments; // in decode order
    // The window label the call is made from; the commands that differ from the default name their
    // own in the table.
    char const* window { "main" };
};

// The argument list of every command, as the pages send them.
std::vector<CommandArguments> const command_arguments {
    { "get_settings", {} },
    { "save_settings", { { "settings", Kind::Record, true } } },
    { "set_f_theme", { { "theme", Kind::Text, true } } },
    { "get_presentation", {} },
    { "set_presentation", { { "mode", Kind::Word, true }, { "activate", Kind::Flag, true } } },
    { "hide_presentation", {} },
    { "dismiss_presentation", {} },
    { "set_compact_height", { { "height", Kind::Number, true } } },
    { "request_attention", {} },
    { "set_taskbar_progress", { { "state", Kind::Word, true }, { "percent", Kind::Count, false } } },
    { "set_keep_awake", { { "enabled", Kind::Flag, true } } },
    { "run_completion_action", { { "action", Kind::Text, true } } },
    { "list_volumes", {} },
    { "describe_paths", { { "paths", Kind::Texts, true } } },
    { "record_hotkey_diagnostic", { { "stage", Kind::Text, true }, { "detail", Kind::Text, true } } },
    { "get_hotkey_diagnostics", {} },
    { "take_pending_send_to_fenk", { { "generation", Kind::Count, false } } },
    { "get_pending_route", {} },
    { "get_pending_route_files", {} },
    { "get_pending_route_source", {} },
    { "show_quick_route", { { "files", Kind::Texts, true }, { "source", Kind::Word, true } } },
    { "hide_quick_route", {} },
    { "show_main_window", {} },
    { "show_f_for_transfer", {} },
    { "update_tray_tooltip", { { "text", Kind::Text, true } } },
    { "get_hotkey_status", {} },
    { "get_hotkey_registration_error", {} },
    { "register_context_menu", {} },
    { "unregister_context_menu", {} },
    { "is_context_menu_registered", {} },
    { "resolve_conflict",
        { { "transferId", Kind::Text, true }, { "conflictToken", Kind::Text, true }, { "action", Kind::Text, true } } },
    { "copy_files",
        { { "sources", Kind::Texts, true }, { "destination", Kind::Text, true }, { "symlinkMode", Kind::Flag, true },
            { "privacyGuard", Kind::Flag, true }, { "retryBatchId", Kind::Text, false },
            { "verifiedDelivery", Kind::Flag, false }, { "workflowId", Kind::Text, false } } },
    { "pause_transfer", {} },
    { "resume_transfer", {} },
    { "cancel_transfer", {} },
    { "get_transfer_history", {} },
    { "append_transfer_history", { { "entry", Kind::Record, true }, { "nativeTransferId", Kind::Text, false } } },
    { "clear_transfer_history", {} },
    { "export_verified_receipt", { { "transferId", Kind::Text, true } } },
    { "open_receipt_folder", { { "transferId", Kind::Text, true } } },
    { "open_destination_folder", { { "path", Kind::Text, true } } },
    { "prepare_retry_failed",
        { { "transferId", Kind::Text, true }, { "destinationOverride", Kind::Text, false },
            { "acceptChanged", Kind::Flag, false } } },
    { "list_saved_workflows", {} },
    { "save_workflow",
        { { "id", Kind::Text, false }, { "name", Kind::Text, true }, { "destination", Kind::Text, true },
            { "verifiedDelivery", Kind::Flag, true } } },
    { "remove_workflow", { { "id", Kind::Text, true } } },
    { "apply_f_region", { { "layout", Kind::Record, true } }, "quick-route" },
    { "clear_f_region", {}, "quick-route" },
    { "place_f_on_pointer_monitor", { { "layout", Kind::Record, false } }, "quick-route" },
    { "begin_f_drag", {}, "quick-route" },
    { "check_transfer_with_antivirus", { { "transferId", Kind::Text, true } } },
    { "check_selection_with_antivirus", { { "paths", Kind::Texts, true } } },
    { "antivirus_probe_available", {} },
    { "get_antivirus_status", {} },
    { "get_vt_scan_entries", {} },
    { "hold_vt_authorization", { { "held", Kind::Flag, true } } },
    { "end_vt_authorization", {} },
    { "open_vt_website", { { "fileId", Kind::Text, true }, { "transferId", Kind::Text, true } } },
    // Refused whatever its optional `path` holds, so no argument is read.
    { "antivirus_probe", {} },
};

// A value the argument's reader accepts, so that a later argument is reached. Paths
// name a folder of the test's own.
HostJson good_value(Argument const& argument, fs::path const& folder)
{
    // A string_view, because comparing the char pointers themselves would compare addresses. Keys
    // are looked at before kinds, since some arguments need more than the right JSON type:
    // "destination" is a Text but gets a folder, not "7".
    std::string_view const key = argument.key;
    if (key == "destination" || key == "destinationOverride" || key == "path")
        return folder.native();
    if (key == "mode")
        return "full";
    if (key == "source")
        return "hotkey";
    // An empty object serves for the other records, but this one is given its fields.
    if (key == "entry")
        return { { "id", 1 }, { "timestamp", 1 }, { "sources", HostJson::array({ folder.native() }) },
            { "destination", folder.native() }, { "totalFiles", 0 }, { "filesCopied", 0 }, { "filesSkipped", 0 },
            { "filesErrored", 0 }, { "totalBytes", 0 }, { "elapsedSecs", 0.5 }, { "avgSpeedMbps", 0.0 } };
    switch (argument.kind) {
    case Kind::Text:
        return "7";
    case Kind::Flag:
        return false;
    case Kind::Count:
        return 1;
    case Kind::Number:
        return 120;
    case Kind::Texts:
        return HostJson::array({ folder.native() });
    case Kind::Word:
        return "none";
    case Kind::Record:
        return HostJson::object();
    }
    // Not reached for the kinds above, which each return.
    return nullptr;
}

// Values of a JSON type the argument's reader never takes.
std::vector<HostJson> wrong_values(Kind kind)
{
    // Null is left out of these lists, because whether it is refused depends on the argument being
    // required and not on its kind. The caller adds it.
    HostJson const text = "7";
    HostJson const list = HostJson::array({ "a" });
    HostJson const object = HostJson::object({ { "a", 1 } });
    switch (kind) {
    case Kind::Text:
        return { 7, true, 1.5, list, object };
    case Kind::Flag:
        // The string "true" and the numbers 1 and 0 check that nothing is converted to a flag.
        return { "true", 1, 0, list, object };
    case Kind::Count:
        // Numbers fail here as well: one negative, one with a fraction and two far outside 64
        // bits. The string "1" checks that digits in quotes are not taken as a count.
        return { -1, 1.5, 1e300, -1e300, "1", true, list };
    case Kind::Number:
        return { "120", true, list, object };
    case Kind::Texts:
        // Besides values that are no list, there are lists with a wrong element: a number, a null
        // and a nested list.
        return { "a", 7, HostJson::array({ 7 }), HostJson::array({ nullptr }), HostJson::array({ list }), object };
    case Kind::Word:
        return { 7, true, list, object };
    case Kind::Record:
        // No array here, unlike the other kinds: RecordFields also reads a record from an array of
        // its values in key order.
        return { 7, "x", true, 1.5 };
    }
    return {};
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> contents_of(fs::path const& folder)
{
    // Keyed by relative name, so comparing two of these maps shows a file added, removed or
    // changed in its bytes, but not one rewritten with the same content.
    std::map<std::string, std::string> contents;
    for (auto const& name : testkit::tree_of(folder, testkit::TreeEntries::All)) {
        auto const path = folder / name;
        // symlink_status does not follow links, so a link is entered under the same mark as a
        // folder and its target is not read.
        contents[name] = fs::is_regular_file(fs::symlink_status(path)) ? testkit::read_file(path) : "(folder)";
    }
    return contents;
}

// The opening shared by the refusals, for example "invalid args `theme` for command `set_f_theme`:
// "; the reason follows it.
std::string refusal_prefix(std::string_view key, std::string_view command)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// Guards the two tests below, which walk the hand-written list: a command missing from it would go
// untested there. Comparing whole sets also catches a listed command that the dispatcher no longer
// offers.
TEST(ArgumentContract, the_table_lists_every_command_the_dispatcher_offers)
{
    CommandTable table;
    app::register_all_commands(table);
    auto const offered = table.names();
    std::set<std::string> listed;
    for (auto const& command : command_arguments)
        EXPECT_TRUE(listed.insert(command.name).second) << command.name << " is listed twice";
    EXPECT_EQ(listed, std::set<std::string>(offered.begin(), offered.end()));
}

// Sends no complete set of good arguments: a call made in the loop has a wrong value, lacks a
// required key or carries a payload that is not an object. Hence each must be refused, and the
// folder must look the same at the end. Commands without arguments are not called, apart from the
// first get_settings.
TEST(ArgumentContract, malformed_arguments_are_refused_by_key_and_change_nothing)
{
    testkit::TempDir dir;
    // Lies beside the data folder under the same root, so the comparison covers both.
    fs::create_directories(dir / "folder");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    // A first call makes sure that start-up has written what it writes.
    ASSERT_TRUE(host.call("get_settings").contains("ok"));
    auto const before = contents_of(dir.path());

    // Counts the calls made in the loop, to be matched with the answers at the end; the
    // get_settings call above is not included.
    int calls = 0;
    for (auto const& command : command_arguments) {
        // Grows by one good value per argument tested. For resolve_conflict, "conflictToken" is
        // tried while "transferId" is already "7" and "action" is still absent, so the refusal has
        // to name the first argument that fails and not a later one.
        HostJson valid = HostJson::object();
        for (auto const& argument : command.arguments) {
            std::vector<HostJson> values = wrong_values(argument.kind);
            // Null is refused only where the argument is required; for an optional one it means
            // absent.
            if (argument.required)
                values.push_back(nullptr);
            for (auto const& value : values) {
                HostJson args = valid;
                args[argument.key] = value;
                // A key no command knows, which must not change which argument is named.
                args["unknownKey"] = HostJson::array({ 1, "two" });
                SCOPED_TRACE(std::string(command.name) + " " + args.dump());
                auto const answer = host.call(command.name, args, command.window);
                ++calls;
                // ASSERT and not EXPECT, as the lines below read "err" as a string.
                ASSERT_TRUE(answer.contains("err")) << answer.dump();
                ASSERT_TRUE(answer["err"].is_string()) << answer.dump();
                // Just the prefix, since the reason after it varies with the value sent.
                EXPECT_TRUE(answer["err"].get<std::string>().starts_with(refusal_prefix(argument.key, command.name)))
                    << answer.dump();
                // The JSON library puts this marker in its own exception texts; finding it would
                // mean that one had leaked into an answer.
                EXPECT_EQ(answer["err"].get<std::string>().find("json.exception"), std::string::npos);
            }
            if (argument.required) {
                // `valid` does not hold this argument yet, so sending it as it is leaves the key
                // out.
                SCOPED_TRACE(std::string(command.name) + " without " + argument.key);
                auto const answer = host.call(command.name, valid, command.window);
                ++calls;
                // The whole message is fixed here: "invalid args `theme` for command
                // `set_f_theme`: command set_f_theme missing required key theme". An answer
                // without "err" yields null and so fails the comparison.
                EXPECT_EQ(answer.value("err", HostJson()),
                    refusal_prefix(argument.key, command.name) + "command " + command.name + " missing required key "
                        + argument.key);
            }
            // Added only now, after the argument's own calls, so that the next one is reached.
            // Optional arguments are filled in as well.
            valid[argument.key] = good_value(argument, dir / "folder");
        }
        // A payload that is not an object holds no key at all.
        if (!command.arguments.empty() && command.arguments.front().required) {
            // Limited to commands whose first argument is required: an optional one would simply
            // count as absent, and the message would name another key or none.
            auto const& first = command.arguments.front();
            // The array holds an object with good values for the whole list, yet its keys must not
            // be found through the array around it.
            for (auto const& payload : { HostJson::array({ valid }), HostJson("text"), HostJson(nullptr) }) {
                SCOPED_TRACE(std::string(command.name) + " " + payload.dump());
                auto const answer = host.call(command.name, payload, command.window);
                ++calls;
                EXPECT_EQ(answer.value("err", HostJson()),
                    refusal_prefix(first.key, command.name) + "command " + command.name + " missing required key "
                        + first.key);
            }
        }
    }
    EXPECT_EQ(contents_of(dir.path()), before);
    EXPECT_EQ(host.finish(), 0) << host.standard_error();

    // One answer for every call, and nothing the host could not read.
    std::map<int, int> answers;
    for (auto const& line : host.lines()) {
        EXPECT_FALSE(line.contains("error")) << line.dump();
        // Lines without an id, or with neither result, are no answers to a call and are passed
        // over.
        if (line.contains("id") && (line.contains("ok") || line.contains("err")))
            ++answers[line["id"].get<int>()];
    }
    // The extra one is the get_settings call at the start. This count shows that no call went
    // unanswered, and the loop below that none was answered twice.
    EXPECT_EQ(static_cast<int>(answers.size()), calls + 1);
    for (auto const& [id, count] : answers)
        EXPECT_EQ(count, 1) << "call " << id;
}

// Null stands for an absent optional argument: the call is never refused for it.
TEST(ArgumentContract, optional_arguments_given_null_or_left_out_are_absent)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "folder");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    for (auto const& command : command_arguments) {
        HostJson valid = HostJson::object();
        // Unlike in the test above, the required arguments are all present from the start, so only
        // the optional one under test can cause an argument refusal.
        for (auto const& argument : command.arguments)
            if (argument.required)
                valid[argument.key] = good_value(argument, dir / "folder");
        for (auto const& argument : command.arguments) {
            if (argument.required)
                continue;
            // The copy itself is not what is looked at here: a source that is missing
            // ends it once its arguments are read.
            HostJson args = valid;
            if (std::string_view(command.name) == "copy_files")
                args["sources"] = HostJson::array({ (dir / "missing").native() });
            // First without the key, then with it set to null in the same arguments:
            // set_taskbar_progress gets only its "state", then also a null "percent".
            for (bool const given_null : { false, true }) {
                if (given_null)
                    args[argument.key] = nullptr;
                SCOPED_TRACE(std::string(command.name) + " " + args.dump());
                auto const answer = host.call(command.name, args, command.window);
                auto const refusal = answer.value("err", HostJson());
                // Success and any other failure are both accepted, since the command may well fail
                // for its own reasons after its arguments are read. Only a refusal of the
                // arguments counts against it.
                if (refusal.is_string()) {
                    EXPECT_FALSE(refusal.get<std::string>().starts_with("invalid args")) << answer.dump();
                }
            }
        }
    }
    EXPECT_EQ(host.finish(), 0) << host.standard_error();
}

} // namespace
} // namespace fenk
