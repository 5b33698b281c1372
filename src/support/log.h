#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace fenk::log {

// Tolerated failures are handed to this facade as records with their module as
// target. The program installs no output, so in the product they go nowhere; the
// headless test host installs a sink so that tests can see them.
enum class Level { Error, Warning, Info };

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

using Sink = std::function<void(Record const&)>;

// Replaces the sink; an empty function removes it. Call it before other threads log.
void install_sink(Sink sink);

void write(Level level, std::string_view target, std::string_view message);

inline void warn(std::string_view target, std::string_view message) { write(Level::Warning, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }

std::string_view level_name(Level level);

} // namespace fenk::log
