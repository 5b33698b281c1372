#include "ipc/dispatcher.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "support/json_value.h"
#include "support/log.h"

namespace fenk {
namespace {

// Decodes and runs a body. A body that throws still answers: the page gets the text,
// never a promise that hangs.
void run_body(CommandDefinition const& command, App const& app, Invocation const& invocation)
{
    CommandOutcome outcome;
    try {
        CommandCall const call(app, invocation);
        outcome = command.body(call);
    } catch (std::exception const& error) {
        log::error("fenk::ipc", fmt::format("command {} failed unexpectedly: {}", command.name, error.what()));
        outcome = std::unexpected(text_rejection(error.what()));
    }
    invocation.reply(std::move(outcome));
}

} // namespace

void CommandTable::add(std::string name, Runs runs, CommandBody body)
{
    if (m_commands.contains(name))
        throw std::logic_error("command added twice: " + name);
    m_order.push_back(name);
    m_commands.emplace(
        name, std::make_shared<CommandDefinition const>(CommandDefinition { name, runs, std::move(body) }));
}

CommandDefinition const* CommandTable::find(std::string_view name) const { return find_shared(name).get(); }

std::shared_ptr<CommandDefinition const> CommandTable::find_shared(std::string_view name) const
{
    auto const it = m_commands.find(std::string(name));
    return it == m_commands.end() ? nullptr : it->second;
}

std::vector<std::string> CommandTable::names() const { return m_order; }

bool dispatch_command(CommandTable const& table, App const& app, Invocation invocation)
{
    auto const command = table.find_shared(invocation.command);
    if (!command)
        return false;

    if (command->runs == Runs::Ui) {
        run_body(*command, app, invocation);
        return true;
    }

    // The whole call moves into the task; its arguments are decoded there. The task
    // holds its command, which may outlive the table at the program's end.
    auto owned = std::make_shared<Invocation>(std::move(invocation));
    try {
        app.runtime().spawn([command, app, owned] { run_body(*command, app, *owned); });
    } catch (std::exception const& error) {
        // Called from the desktop's event loop: an escaping exception would end the
        // process and leave the page's call unanswered.
        log::error("fenk::ipc", fmt::format("command {} could not be started: {}", command->name, error.what()));
        owned->reply(std::unexpected(
            text_rejection(fmt::format("command {} could not be started: {}", command->name, error.what()))));
    }
    return true;
}

void handle_bridge_call(CommandTable const& table, App const& app, platform::BridgeCall call)
{
    Reply reply = [answer = std::move(call.reply)](CommandOutcome outcome) {
        if (outcome)
            answer({ .ok = true, .json = json_compact(*outcome) });
        else
            answer({ .ok = false, .json = json_compact(outcome.error()) });
    };

    Json payload = Json::object();
    if (!call.bytes_payload && !call.arguments.empty()) {
        auto parsed = parse_json(call.arguments);
        if (!parsed) {
            reply(std::unexpected(
                text_rejection(fmt::format("invalid arguments for command {}: {}", call.command, parsed.error()))));
            return;
        }
        payload = std::move(*parsed);
    }

    Invocation invocation {
        .command = call.command,
        .payload = std::move(payload),
        .bytes_payload = call.bytes_payload,
        .window = std::move(call.window),
        .reply = reply,
    };
    if (!dispatch_command(table, app, std::move(invocation)))
        reply(std::unexpected(text_rejection(fmt::format("Command {} not found", call.command))));
}

} // namespace fenk
