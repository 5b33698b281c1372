/*
 * Passes log records to one process-wide sink, guarded by one mutex that stays locked while the
 * sink runs, so a sink must not log or install another sink itself.
 */
#include "support/log.h"

#include <mutex>

namespace fenk::log {
namespace {

std::mutex& sink_mutex()
{
    static std::mutex mutex;
    return mutex;
}

Sink& current_sink()
{
    static Sink sink;
    return sink;
}

} // namespace

void install_sink(Sink sink)
{
    std::lock_guard lock(sink_mutex());
    current_sink() = std::move(sink);
}

void write(Level level, std::string_view target, std::string_view message)
{
    std::lock_guard lock(sink_mutex());
    if (current_sink())
        current_sink()(Record { level, target, message });
}

std::string_view level_name(Level level)
{
    switch (level) {
    case Level::Error:
        return "error";
    case Level::Warning:
        return "warn";
    case Level::Info:
        return "info";
    }
    // Reached only by a value that is none of the enumerators.
    return "info";
}

} // namespace fenk::log
