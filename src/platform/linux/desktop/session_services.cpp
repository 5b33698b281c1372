/*
 * Sends the launcher's progress as a D-Bus signal and asks logind to hold off sleep, power off or
 * suspend. Each request first obtains its bus connection, which is opened on first use and then
 * kept. The logind calls do not wait: they return success once the call is under way, and a later
 * failure reaches only the log or, for an inhibitor, its refused flag. The answer callbacks work
 * on data of their own and not on the SessionServices object, so an answer may arrive after that
 * object is gone.
 */
#include "platform/linux/desktop/session_services.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "support/log.h"

namespace fenk::desktop {
namespace {

constexpr std::string_view log_target = "fenk::desktop::session";
constexpr char const* logind_name = "org.freedesktop.login1";
constexpr char const* logind_path = "/org/freedesktop/login1";
constexpr char const* logind_manager = "org.freedesktop.login1.Manager";

// Takes ownership of the error: the message is copied before the error is freed, so callers must
// not touch it afterwards. A null error is accepted.
Error bus_error(std::string_view what, GError* error)
{
    std::string const text = error ? error->message : "unknown failure";
    if (error)
        g_error_free(error);
    return Error::custom(ErrorKind::Unavailable, fmt::format("{}: {}", what, text));
}

// The inhibitor's descriptor arrives after the request returns; whichever comes
// last of the answer and the release closes it.
struct InhibitState {
    // A descriptor of -1 means none is held. This field and `released` are plain, so the inhibitor
    // must be destroyed on the thread that runs the answer callback; only `refused` may be read
    // from another thread.
    int descriptor { -1 };
    bool released { false };
    std::atomic<bool> refused { false };
};

class LogindInhibitor final : public platform::SleepInhibitor {
public:
    explicit LogindInhibitor(std::shared_ptr<InhibitState> state)
        : m_state(std::move(state))
    { }
    ~LogindInhibitor() override
    {
        // Set even when no descriptor has arrived yet, so that an answer still on its way closes
        // its descriptor instead of storing it. Closing the descriptor is what ends the inhibition
        // at logind.
        m_state->released = true;
        if (m_state->descriptor >= 0)
            ::close(std::exchange(m_state->descriptor, -1));
    }
    bool refused() const override { return m_state->refused.load(); }

private:
    std::shared_ptr<InhibitState> m_state;
};

void on_inhibit_answer(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the heap-allocated shared pointer that inhibit_sleep passed along, so each return
    // path below frees it.
    std::unique_ptr<std::shared_ptr<InhibitState>> state(static_cast<std::shared_ptr<InhibitState>*>(data));
    GUnixFDList* descriptors = nullptr;
    GError* error = nullptr;
    GVariant* reply
        = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &descriptors, result, &error);
    // Any failed call ends up here, a timeout as well as a refusal by logind.
    if (!reply) {
        log::warn(log_target, bus_error("logind refused to keep the machine awake", error).message());
        (*state)->refused = true; // the next request asks again
        return;
    }
    gint32 index = -1;
    // The "h" in the reply is an index into the descriptor list sent with it, not a descriptor
    // itself.
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // The list hands out a duplicate that this code must close. Its own copy is closed when the
    // list is released below; left open, it would keep the inhibition alive after the inhibitor is
    // gone.
    int const descriptor = descriptors ? g_unix_fd_list_get(descriptors, index, nullptr) : -1;
    if (descriptors)
        g_object_unref(descriptors);
    if ((*state)->released) {
        if (descriptor >= 0)
            ::close(descriptor);
        return;
    }
    (*state)->descriptor = descriptor;
}

void on_power_answer(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    // The data is a string literal naming the failure, so there is nothing to free.
    if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error))
        g_variant_unref(reply);
    else
        log::warn(log_target, bus_error(static_cast<char const*>(data), error).message());
}

} // namespace

SessionServices::SessionServices() = default;

SessionServices::~SessionServices()
{
    if (m_session)
        g_object_unref(m_session);
    if (m_system)
        g_object_unref(m_system);
}

Result<GDBusConnection*> SessionServices::session_bus()
{
    if (m_session)
        return m_session;
    // Without a session bus GLib would start one of its own that outlives the
    // program; a session without one has no launcher to show progress anyway.
    char const* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty address counts as unset. With XDG_RUNTIME_DIR at /run/user/1000, a file
    // /run/user/1000/bus is enough.
    bool const has_bus
        = (address && *address) || (runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus"));
    if (!has_bus)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop session has no message bus"));
    GError* error = nullptr;
    m_session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // The member stays null on failure, so the next request tries again.
    if (!m_session)
        return std::unexpected(bus_error("the session's message bus cannot be reached", error));
    return m_session;
}

Result<GDBusConnection*> SessionServices::system_bus()
{
    if (m_system)
        return m_system;
    GError* error = nullptr;
    m_system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!m_system)
        return std::unexpected(bus_error("the system's message bus cannot be reached", error));
    return m_system;
}

Result<void> SessionServices::set_launcher_progress(platform::TaskbarProgress const& progress)
{
    auto* bus = TRY(session_bus());
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // With status None the bar is hidden and the fraction is left out. Otherwise a value of 40 is
    // sent as 0.4, and 250 is capped at 100 and sent as 1.0.
    bool const visible = progress.status != platform::ProgressStatus::None;
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
    // The launcher shows a fraction; without a value (and while indeterminate) the
    // bar stays where it was.
    if (visible && progress.value)
        g_variant_builder_add(&properties, "{sv}", "progress",
            g_variant_new_double(static_cast<double>(std::min<std::uint64_t>(*progress.value, 100)) / 100.0));
    g_variant_builder_add(
        &properties, "{sv}", "urgent", g_variant_new_boolean(progress.status == platform::ProgressStatus::Error));
    std::string const uri = "application://" + progress.desktop_file;
    GError* error = nullptr;
    // No destination is named, so the signal goes to whoever listens; success does not mean that a
    // launcher showed it. Building the message also consumes the properties builder.
    if (!g_dbus_connection_emit_signal(bus, nullptr, "/com/fenk/app/launcher", "com.canonical.Unity.LauncherEntry",
            "Update", g_variant_new("(sa{sv})", uri.c_str(), &properties), &error))
        return std::unexpected(bus_error("the launcher could not be told the progress", error));
    return {};
}

// Returns the inhibitor before logind has answered, so success here does not yet mean the machine
// is kept awake; a later failure shows in refused(). Destroying the inhibitor ends the request,
// whether or not the answer has come.
Result<std::unique_ptr<platform::SleepInhibitor>> SessionServices::inhibit_sleep(std::string const& why)
{
    auto* bus = TRY(system_bus());
    auto state = std::make_shared<InhibitState>();
    // The callback gets its own shared pointer to the state, which keeps the state alive if the
    // inhibitor is destroyed first.
    g_dbus_connection_call_with_unix_fd_list(bus, logind_name, logind_path, logind_manager, "Inhibit",
        g_variant_new("(ssss)", "idle:sleep", "Fenk", why.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, on_inhibit_answer, new std::shared_ptr<InhibitState>(state));
    return std::make_unique<LogindInhibitor>(state);
}

Result<void> SessionServices::power_off_after(std::chrono::seconds delay)
{
    auto* bus = TRY(system_bus());
    // logind expects a wall-clock time in microseconds since the epoch, not a delay: 60 seconds
    // adds 60,000,000 to the present time.
    auto const when = static_cast<guint64>(g_get_real_time() + std::chrono::microseconds(delay).count());
    g_dbus_connection_call(bus, logind_name, logind_path, logind_manager, "ScheduleShutdown",
        g_variant_new("(st)", "poweroff", when), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_power_answer,
        const_cast<char*>("logind refused to schedule the shutdown"));
    return {};
}

Result<void> SessionServices::suspend()
{
    auto* bus = TRY(system_bus());
    // FALSE tells logind not to ask the user for authorization interactively.
    g_dbus_connection_call(bus, logind_name, logind_path, logind_manager, "Suspend", g_variant_new("(b)", FALSE),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_power_answer,
        const_cast<char*>("logind refused to suspend the machine"));
    return {};
}

} // namespace fenk::desktop
