#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ipc/command.h"

namespace fenk {

enum class Runs {
    Ui, // on the UI thread, answered before the next call is dispatched
    Async, // as a task on the runtime; decodes its arguments there
};

using CommandBody = std::function<CommandOutcome(CommandCall const&)>;

struct CommandDefinition {
    std::string name;
    Runs runs;
    CommandBody body;
};

// Every command the pages may call, by exact name.
class CommandTable {
public:
    // Adds a command; a name added twice is a programming error and throws.
    void add(std::string name, Runs runs, CommandBody body);
    CommandDefinition const* find(std::string_view name) const;
    // The same, shared: a task in flight keeps its command alive after the table.
    std::shared_ptr<CommandDefinition const> find_shared(std::string_view name) const;
    // The names in the order they were added.
    std::vector<std::string> names() const;

private:
    std::unordered_map<std::string, std::shared_ptr<CommandDefinition const>> m_commands;
    std::vector<std::string> m_order;
};

// Runs one call: a UI command at once on this (the UI) thread, an async one as a
// task. Returns false, without answering, when no command has this exact name. An
// async call that no thread can be started for is answered with the refusal.
bool dispatch_command(CommandTable const& table, App const& app, Invocation invocation);

// The bridge's side: reads the call's arguments, dispatches it and refuses an
// unknown name with "Command {} not found". Every call is answered exactly once.
void handle_bridge_call(CommandTable const& table, App const& app, platform::BridgeCall call);

} // namespace fenk
