/*
 * Stands in for a desktop by printing one JSON line to standard output for the calls it records,
 * and by taking its requests as lines from standard input. A detached reader thread turns each
 * non-empty line into a task, and the loop in run works through the tasks one at a time on the
 * thread that called it. The queue, the exit code and the end of input share one mutex, while the
 * dialogs, the screen and the output have their own. Dialog callbacks are kept until a request
 * answers them or the exit cancels them. Handlers are called with no lock held, so they may post
 * work or open another dialog.
 */
#include "host/fake_desktop.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include "support/json_value.h"

namespace fenk::test_host {
namespace {

// One mutex serves both print_line and print_event, so their lines cannot mix. As a local static
// it is built on first use, whichever thread prints first.
std::mutex& output_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// One fake line: {"fake": facility, "call": call, ...the call's arguments}.
void print_fake(std::string_view facility, std::string_view call, Json const& arguments, Json extra = Json::object())
{
    // Later writes win when keys clash: the extras come first, then the call name, then the
    // arguments. Arguments that are not an object, such as null, add nothing to the line.
    Json line = { { "fake", facility } };
    for (auto const& [key, value] : extra.items())
        line[key] = value;
    line["call"] = call;
    if (arguments.is_object())
        for (auto const& [key, value] : arguments.items())
            line[key] = value;
    print_line(line);
}

class FakeTray final : public platform::TrayIcon {
public:
    Result<void> set_tooltip(std::string const& text) override
    {
        print_fake("tray", "set_tooltip", { { "tooltip", text } });
        return {};
    }
};

class FakeInhibitor final : public platform::SleepInhibitor {
public:
    // The release is printed on destruction, so the output shows how long the owner kept the
    // inhibitor.
    ~FakeInhibitor() override { print_fake("power", "release", Json::object()); }
};

// Set by a termination signal; the loop looks at it between its tasks.
volatile std::sig_atomic_t session_end_signal = 0;

// Does no more than store a number, since a signal handler may not lock a mutex or notify a
// condition variable. If two signals arrive before the loop looks, the later one replaces the
// earlier.
extern "C" void note_session_end(int signal_number) { session_end_signal = signal_number; }

} // namespace

// The text is built before the lock is taken, to keep the lock short. Text, newline and flush then
// go out under it, so a reader on a pipe gets whole lines without delay.
void print_line(Json const& line)
{
    std::string const text = json_compact(line);
    std::lock_guard lock(output_mutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

FakeDesktop::FakeDesktop(std::vector<std::string> command_line, FakeOptions options)
    : m_command_line(std::move(command_line))
    , m_options(options)
{ }

void FakeDesktop::set_command_handler(std::function<void(platform::BridgeCall)> handler)
{
    m_command_handler = std::move(handler);
}

void FakeDesktop::set_second_instance_handler(std::function<void(std::vector<std::string>)> handler)
{
    m_second_instance_handler = std::move(handler);
}

void FakeDesktop::set_session_end_handler(std::function<void()> handler)
{
    // The handler is stored before the signals are redirected. From then on these three no longer
    // end the process by default; the loop in run has to act on them.
    m_session_end_handler = std::move(handler);
    for (int const signal_number : { SIGTERM, SIGINT, SIGHUP })
        std::signal(signal_number, note_session_end);
}

// Both callbacks are swapped for empty ones under the lock and called after it, so each is
// answered at most once. A message dialog gets false and a save dialog gets no file, which frees a
// thread waiting for that answer.
void FakeDesktop::cancel_open_dialogs()
{
    std::function<void(bool)> message_answer;
    std::function<void(std::optional<platform::ChosenFile>)> save_answer;
    {
        std::lock_guard lock(m_dialog_mutex);
        message_answer = std::exchange(m_dialog_answer, nullptr);
        save_answer = std::exchange(m_save_dialog_answer, nullptr);
    }
    if (message_answer) {
        print_fake("dialog", "cancelled_at_exit", Json::object());
        message_answer(false);
    }
    if (save_answer) {
        print_fake("dialog", "cancelled_at_exit", Json::object());
        save_answer(std::nullopt);
    }
}

std::shared_ptr<platform::Window> FakeDesktop::window(std::string_view label)
{
    auto const it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

// Gives a borrowed pointer to the same object that window shares out; m_windows keeps it alive. An
// unknown label gives null.
testkit::SimulatedWindow* FakeDesktop::simulated(std::string_view label)
{
    auto const it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

// The first monitor in the list counts as the primary one. An empty list is a successful answer
// with no monitor, not an error.
Result<std::optional<platform::Monitor>> FakeDesktop::primary_monitor()
{
    std::lock_guard lock(m_screen_mutex);
    if (m_screen.monitors.empty())
        return std::nullopt;
    return m_screen.monitors.front();
}

Result<std::vector<platform::Monitor>> FakeDesktop::monitors()
{
    std::lock_guard lock(m_screen_mutex);
    return m_screen.monitors;
}

Result<std::optional<platform::Monitor>> FakeDesktop::monitor_at(platform::PhysicalPosition point)
{
    std::lock_guard lock(m_screen_mutex);
    return m_screen.monitor_at(point);
}

Result<platform::PhysicalPosition> FakeDesktop::pointer_position()
{
    std::lock_guard lock(m_screen_mutex);
    return m_screen.pointer;
}

Result<std::unique_ptr<platform::TrayIcon>> FakeDesktop::create_tray(platform::TraySpec spec)
{
    Json items = Json::array();
    for (auto const& item : spec.items)
        items.push_back({ { "id", item.id }, { "text", item.text } });
    // Printed before the failure option is looked at, so a refused attempt is recorded too. The
    // spec with its callbacks is kept only on success.
    print_fake("tray", "create", { { "items", items }, { "tooltip", spec.tooltip } });
    if (m_options.tray_fails)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the tray is not available"));
    m_tray = std::move(spec);
    return std::make_unique<FakeTray>();
}

void FakeDesktop::show_message_dialog(platform::MessageDialog dialog, std::function<void(bool)> on_answer)
{
    // Indexed by the numeric value of dialog.kind, so the order must match that enum, and a new
    // kind needs an entry here.
    static constexpr char const* kinds[] = { "info", "warning", "error" };
    print_fake("dialog", "message",
        { { "title", dialog.title }, { "message", dialog.message }, { "kind", kinds[static_cast<int>(dialog.kind)] },
            { "confirm", dialog.confirm_label }, { "cancel", dialog.cancel_label } });
    std::lock_guard lock(m_dialog_mutex);
    m_dialog_answer = std::move(on_answer);
}

// Called from the blocking pool (a receipt export waits there for the answer).
void FakeDesktop::show_save_dialog(
    platform::SaveDialog dialog, std::function<void(std::optional<platform::ChosenFile>)> on_answer)
{
    {
        // The callback is in place before the line is printed. This runs off the UI thread, so
        // whoever reads the line may answer at once and will find the dialog open.
        std::lock_guard lock(m_dialog_mutex);
        m_save_dialog_answer = std::move(on_answer);
    }
    print_fake("dialog", "save",
        { { "title", dialog.title }, { "fileName", dialog.file_name }, { "filterName", dialog.filter_name },
            { "extensions", dialog.extensions }, { "parent", dialog.parent } });
}

bool FakeDesktop::answer_dialog(Json const& answer)
{
    std::function<void(bool)> message_answer;
    std::function<void(std::optional<platform::ChosenFile>)> save_answer;
    {
        std::lock_guard lock(m_dialog_mutex);
        if (m_save_dialog_answer)
            save_answer = std::exchange(m_save_dialog_answer, nullptr);
        else
            message_answer = std::exchange(m_dialog_answer, nullptr);
    }
    if (save_answer) {
        if (!answer.is_string()) {
            save_answer(std::nullopt);
            return true;
        }
        auto const text = answer.get<std::string>();
        if (text.starts_with("file:") || text.find("://") != std::string::npos)
            save_answer(platform::ChosenFile(platform::FileUrl { text }));
        else
            save_answer(platform::ChosenFile(std::filesystem::path(text)));
        return true;
    }
    if (!message_answer)
        return false;
    message_answer(answer.is_boolean() && answer.get<bool>());
    return true;
}

Result<void> FakeDesktop::open_folder(std::filesystem::path const& folder)
{
    print_fake("opener", "open_folder", { { "path", folder.string() } });
    return {};
}

Result<void> FakeDesktop::open_web_page(std::string const& address)
{
    print_fake("opener", "open_web_page", { { "address", address } });
    return {};
}

Result<std::unique_ptr<platform::SleepInhibitor>> FakeDesktop::inhibit_sleep(std::string const& why)
{
    print_fake("power", "inhibit", { { "why", why } });
    return std::make_unique<FakeInhibitor>();
}

Result<void> FakeDesktop::power_off_after(std::chrono::seconds delay)
{
    print_fake("power", "power_off", { { "delaySeconds", delay.count() } });
    return {};
}

Result<void> FakeDesktop::suspend()
{
    print_fake("power", "suspend", Json::object());
    return {};
}

namespace {

// The event's line, written around the payload's text: a copy of a payload listing
// every planned file would cost the copy more than its broadcast does in the program.
void print_event(std::string_view event, std::string_view target, Json const& payload)
{
    std::string text = json_compact(Json { { "event", event }, { "target", target } });
    // Drops the closing brace so that the payload can be added as the last member:
    // {"event":"tick","target":"all"} with payload 1 becomes
    // {"event":"tick","target":"all","payload":1}.
    text.pop_back();
    text += ",\"payload\":";
    text += json_compact(payload);
    text += '}';
    std::lock_guard lock(output_mutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void FakeDesktop::emit_all(std::string_view event, Json const& payload) { print_event(event, "all", payload); }

void FakeDesktop::emit_to(std::string_view label, std::string_view event, Json const& payload)
{
    print_event(event, label, payload);
}

// May be called from any thread and returns without waiting. Tasks run in the order posted, and
// those posted during setup wait until the loop starts.
void FakeDesktop::post_to_ui(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

// The thread id is recorded at the start of run, so the answer has meaning only from then on.
bool FakeDesktop::on_ui_thread() const { return std::this_thread::get_id() == m_ui_thread; }

// Takes effect between tasks: the running task finishes, but those still queued are dropped. A
// second request made before the loop looks replaces the first code.
void FakeDesktop::request_exit(int code)
{
    {
        std::lock_guard lock(m_mutex);
        m_exit_code = code;
    }
    m_wake.notify_one();
}

void FakeDesktop::second_launch(std::vector<std::string> command_line)
{
    // Without a handler the program is ending: the start waits for it and runs on its own.
    if (m_second_instance_handler)
        m_second_instance_handler(std::move(command_line));
    else
        print_line({ { "fake", "second_launch" }, { "call", "not_taken" } });
}

void FakeDesktop::choose_tray_item(std::string const& id)
{
    // The callback comes from the spec kept by create_tray, so a choice made before a tray exists
    // does nothing.
    if (m_tray.on_menu)
        m_tray.on_menu(id);
}

void FakeDesktop::activate_tray()
{
    if (m_tray.on_activate)
        m_tray.on_activate();
}

void FakeDesktop::read_standard_input()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        // The line is copied into the task because the next read overwrites it. The handler is
        // looked up when the task runs, on the UI thread.
        post_to_ui([this, line] {
            if (m_request_handler)
                m_request_handler(line);
        });
    }
    {
        std::lock_guard lock(m_mutex);
        // Set after the last line has been posted, so once the loop sees the flag with an empty
        // queue, no request is left unread.
        m_input_ended = true;
    }
    m_wake.notify_one();
}

// Returns 101 when setup fails, the requested code after request_exit, or 0 once the input has
// ended with no task queued and no call pending.
int FakeDesktop::run(platform::ApplicationContext const& context, std::function<Result<void>()> setup)
{
    m_ui_thread = std::this_thread::get_id();
    // The windows are made before setup runs, so setup can already find them by label.
    for (auto const& config : context.windows) {
        // Only calls that change something are recorded; questions are not.
        auto recorder = [label = config.label](std::string const& call, Json const& arguments) {
            print_fake("window", call, arguments, { { "label", label } });
        };
        // Every window works on the same screen state and mutex as the monitor and pointer queries
        // above.
        auto window = std::make_shared<testkit::SimulatedWindow>(config.label, m_screen, m_screen_mutex, recorder);
        window->change([&](auto& state) { state.always_on_top = config.has(platform::WindowFlag::AlwaysOnTop); });
        // Each window starts at its configured size (scale 1).
        window->change([&config](auto& state) {
            state.size
                = { static_cast<std::uint32_t>(config.size.width), static_cast<std::uint32_t>(config.size.height) };
        });
        m_windows.emplace(config.label, std::move(window));
    }

    if (auto const done = setup(); !done) {
        std::fprintf(stderr, "error while setting up the application: %s\n", done.error().message().c_str());
        return 101;
    }
    print_line({ { "setup", "done" } });

    // Started only after setup, so no request is handled before it and the "setup" line comes
    // ahead of their output.
    std::thread reader([this] { read_standard_input(); });
    reader.detach(); // it may sit in a read of standard input when the loop ends

    std::unique_lock lock(m_mutex);
    for (;;) {
        // A signal cannot wake this wait, so it times out every 20 ms and an idle loop still
        // notices one soon. The result is ignored because each condition is checked again below.
        m_wake.wait_for(lock, std::chrono::milliseconds(20),
            [this] { return !m_queue.empty() || m_exit_code || (m_input_ended && m_pending_calls == 0); });
        if (int const signal_number = session_end_signal) {
            // Cleared before the handler runs, so a signal that arrives meanwhile is kept for the
            // next turn.
            session_end_signal = 0;
            print_line({ { "signal", signal_number } });
            if (m_session_end_handler) {
                lock.unlock();
                m_session_end_handler();
                lock.lock();
            }
            // Starts over so that an exit requested by the handler is seen before another task
            // runs.
            continue;
        }
        if (m_exit_code) {
            int const code = *m_exit_code;
            print_line({ { "exit", code } });
            lock.unlock();
            // Needs m_mutex released, because the callbacks may post work, which takes it.
            cancel_open_dialogs();
            return code;
        }
        if (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            // The task runs unlocked so that it and other threads can post more. With three tasks
            // queued, if the first asks to exit, the other two do not run.
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        // Reached only with an empty queue. A pending call keeps the loop going after the input
        // ends, so its result can still be delivered.
        if (m_input_ended && m_pending_calls == 0)
            return 0;
    }
}

} // namespace fenk::test_host
