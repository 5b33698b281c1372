/*
 * Stands in for the desktop by writing each request into lists that a test reads back, without
 * touching the real system. Window calls and the desktop's own calls meet in one list, so their
 * relative order is kept; events go into a second list. One mutex guards the lists, windows,
 * dialog answers and exit code, and another guards the simulated screen shared with the windows.
 * Dialogs stay open until the test takes the stored answer function and calls it.
 */
#include "testkit/recording_desktop.h"

#include <stdexcept>

namespace fenk::testkit {
namespace {

// Accepts any tooltip and keeps none of them.
class RecordingTray final : public platform::TrayIcon {
public:
    Result<void> set_tooltip(std::string const&) override { return {}; }
};

// Reports its release from the destructor, so the moment the owner drops it becomes visible in the
// calls. The callback points back at the desktop, which must therefore outlive it.
class RecordingInhibitor final : public platform::SleepInhibitor {
public:
    RecordingInhibitor(std::function<void()> on_release, bool refused)
        : m_on_release(std::move(on_release))
        , m_refused(refused)
    { }
    ~RecordingInhibitor() override { m_on_release(); }
    bool refused() const override { return m_refused; }

private:
    std::function<void()> m_on_release;
    bool m_refused;
};

} // namespace

RecordingDesktop::RecordingDesktop()
{
    for (auto const* label : { "main", "quick-route" }) {
        // The label is copied into the callback and becomes the prefix of each recorded call, as
        // in "main:" or "quick-route:". The callback also holds this desktop's address, so a
        // window must not make calls after the desktop is gone.
        m_windows.push_back(std::make_shared<SimulatedWindow>(label, m_screen, m_screen_mutex,
            [this, name = std::string(label)](
                std::string const& call, Json const& arguments) { record(name + ":" + call, arguments); }));
    }
}

// There is no event loop: setup runs once and the method returns. If setup succeeds, an exit code
// of 3 requested meanwhile is returned as 3 and no request gives 0; a failed setup gives 101. No
// lock is held during setup, so it may use the desktop freely.
int RecordingDesktop::run(platform::ApplicationContext const&, std::function<Result<void>()> setup)
{
    auto const done = setup();
    return done ? exit_code().value_or(0) : 101;
}

// An unknown or removed label gives null. The shared pointer keeps a window alive for its holder
// even after it is removed here.
std::shared_ptr<platform::Window> RecordingDesktop::window(std::string_view label)
{
    std::lock_guard lock(m_mutex);
    for (auto const& window : m_windows)
        if (window->label() == label)
            return window;
    return nullptr;
}

// The reference does not keep the window alive, so it should not be used after remove_window
// unless someone else still shares the window.
SimulatedWindow& RecordingDesktop::simulated(std::string const& label)
{
    std::lock_guard lock(m_mutex);
    for (auto const& window : m_windows)
        if (window->label() == label)
            return *window;
    throw std::logic_error("no window " + label);
}

void RecordingDesktop::remove_window(std::string const& label)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_windows, [&](auto const& window) { return window->label() == label; });
}

Result<std::optional<platform::Monitor>> RecordingDesktop::primary_monitor()
{
    if (monitors_fail)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "no display"));
    std::lock_guard lock(m_screen_mutex);
    // Having no monitors is a success with an empty value, distinct from the error above;
    // otherwise the first in the list counts as primary.
    if (m_screen.monitors.empty())
        return std::nullopt;
    return m_screen.monitors.front();
}

Result<std::vector<platform::Monitor>> RecordingDesktop::monitors()
{
    if (monitors_fail)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "no display"));
    std::lock_guard lock(m_screen_mutex);
    return m_screen.monitors;
}

Result<std::optional<platform::Monitor>> RecordingDesktop::monitor_at(platform::PhysicalPosition point)
{
    if (monitors_fail)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "no display"));
    std::lock_guard lock(m_screen_mutex);
    return m_screen.monitor_at(point);
}

// Not affected by monitors_fail, so a test can have a pointer without readable monitors.
Result<platform::PhysicalPosition> RecordingDesktop::pointer_position()
{
    std::lock_guard lock(m_screen_mutex);
    return m_screen.pointer;
}

Result<std::unique_ptr<platform::TrayIcon>> RecordingDesktop::create_tray(platform::TraySpec)
{
    if (tray_fails)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "no tray here"));
    return std::make_unique<RecordingTray>();
}

void RecordingDesktop::show_message_dialog(platform::MessageDialog dialog, std::function<void(bool)> on_answer)
{
    // record takes m_mutex itself and the mutex is not recursive, so the lock below must come
    // after this call.
    record("dialog",
        { { "title", dialog.title }, { "message", dialog.message }, { "confirm", dialog.confirm_label },
            { "cancel", dialog.cancel_label } });
    std::lock_guard lock(m_mutex);
    m_dialog_answer = std::move(on_answer);
}

// Hands the answer over once: a second call gives an empty function, which must not be called. The
// test calls it after the lock is released, so the answer may use the desktop again.
std::function<void(bool)> RecordingDesktop::take_dialog_answer()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_dialog_answer, nullptr);
}

void RecordingDesktop::show_save_dialog(
    platform::SaveDialog dialog, std::function<void(std::optional<platform::ChosenFile>)> on_answer)
{
    record("save_dialog",
        { { "title", dialog.title }, { "fileName", dialog.file_name }, { "filterName", dialog.filter_name },
            { "extensions", dialog.extensions }, { "parent", dialog.parent } });
    std::lock_guard lock(m_mutex);
    // A newer save dialog replaces an answer that was never taken. It is stored apart from the
    // message dialog's answer, so both can be pending together.
    m_save_dialog_answer = std::move(on_answer);
}

std::function<void(std::optional<platform::ChosenFile>)> RecordingDesktop::take_save_dialog_answer()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_save_dialog_answer, nullptr);
}

Result<void> RecordingDesktop::open_folder(std::filesystem::path const& folder)
{
    record("open_folder", { { "path", folder.string() } });
    return {};
}

Result<void> RecordingDesktop::open_web_page(std::string const& address)
{
    record("open_web_page", { { "address", address } });
    return {};
}

Result<std::unique_ptr<platform::SleepInhibitor>> RecordingDesktop::inhibit_sleep(std::string const& why)
{
    record("inhibit", { { "why", why } });
    // A refused request still yields an object, which reports the refusal through refused() and
    // records "release" when destroyed, just like a granted one.
    return std::make_unique<RecordingInhibitor>([this] { record("release", {}); }, inhibit_refused);
}

Result<void> RecordingDesktop::power_off_after(std::chrono::seconds delay)
{
    // The delay is recorded as a number of seconds, so one minute appears as 60.
    record("power_off", { { "delaySeconds", delay.count() } });
    return {};
}

Result<void> RecordingDesktop::suspend()
{
    record("suspend", {});
    return {};
}

// Stores one entry with the target "all", however many windows exist.
void RecordingDesktop::emit_all(std::string_view event, Json const& payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({ "all", std::string(event), payload });
}

// The label is not checked against the windows, so events to a removed window are kept too.
void RecordingDesktop::emit_to(std::string_view label, std::string_view event, Json const& payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({ std::string(label), std::string(event), payload });
}

// Only notes the code; the last request wins, and run reads it once setup is done.
void RecordingDesktop::request_exit(int code)
{
    std::lock_guard lock(m_mutex);
    m_exit_code = code;
}

std::optional<int> RecordingDesktop::exit_code() const
{
    std::lock_guard lock(m_mutex);
    return m_exit_code;
}

std::vector<RecordingDesktop::Event> RecordingDesktop::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingDesktop::window_calls() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (auto const& [name, arguments] : m_calls)
        if (name.find(':') != std::string::npos)
            names.push_back(name);
    return names;
}

std::vector<std::pair<std::string, Json>> RecordingDesktop::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Leaves pending dialog answers, the windows and the exit code as they are.
void RecordingDesktop::clear_calls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_events.clear();
}

// Must be called without m_mutex held. Calls from several threads are listed in the order they get
// the lock.
void RecordingDesktop::record(std::string call, Json arguments)
{
    std::lock_guard lock(m_mutex);
    m_calls.emplace_back(std::move(call), std::move(arguments));
}

} // namespace fenk::testkit
