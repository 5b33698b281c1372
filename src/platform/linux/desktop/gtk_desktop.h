/*
 * Offers GTK windows and the desktop's services to the program through the platform::Desktop
 * interface, whose methods hide the change of thread. `run` makes its caller the UI thread and
 * keeps it until the exit; other threads get in through post_to_ui, which does not wait, or
 * call_on_ui, which does. The window map has a mutex and the exit flags are atomic because both
 * are used across threads, while the grant and the session are set up by `run` before its loop
 * starts. The accessors below the template are meant for the UI thread.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/desktop/page_grant.h"
#include "platform/single_instance.h"

// Repeats WebKit's own typedefs, so that including this header does not bring in the toolkit's
// headers.
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace fenk::desktop {

class HostWindow;
class SessionServices;

struct GtkDesktopOptions {
    // Where the pages' local storage and other website data live; none keeps them in
    // memory only.
    std::optional<std::filesystem::path> website_data;
    std::optional<std::filesystem::path> website_cache;
    // Lets WebKitWebDriver drive the windows (the program's --automation).
    bool automation { false };
};

// The desktop of the real program: GTK 3 windows hosting WebKitGTK views that load
// the embedded front end from the application's own scheme.
class GtkDesktop final : public platform::Desktop {
public:
    GtkDesktop(std::vector<std::string> command_line, GtkDesktopOptions options);
    ~GtkDesktop() override;

    void set_command_handler(std::function<void(platform::BridgeCall)> handler) override;
    void set_second_instance_handler(std::function<void(std::vector<std::string>)> handler) override;
    void set_session_end_handler(std::function<void()> handler) override;
    int run(platform::ApplicationContext const& context, std::function<Result<void>()> setup) override;

    std::shared_ptr<platform::Window> window(std::string_view label) override;
    Result<std::optional<platform::Monitor>> primary_monitor() override;
    Result<std::vector<platform::Monitor>> monitors() override;
    Result<std::optional<platform::Monitor>> monitor_at(platform::PhysicalPosition point) override;
    Result<platform::PhysicalPosition> pointer_position() override;
    Result<std::unique_ptr<platform::TrayIcon>> create_tray(platform::TraySpec spec) override;
    void show_message_dialog(platform::MessageDialog dialog, std::function<void(bool)> on_answer) override;
    void show_save_dialog(
        platform::SaveDialog dialog, std::function<void(std::optional<platform::ChosenFile>)> on_answer) override;
    Result<void> open_folder(std::filesystem::path const& folder) override;
    Result<void> open_web_page(std::string const& address) override;
    Result<std::unique_ptr<platform::SleepInhibitor>> inhibit_sleep(std::string const& why) override;
    Result<void> power_off_after(std::chrono::seconds delay) override;
    Result<void> suspend() override;
    void emit_all(std::string_view event, Json const& payload) override;
    void emit_to(std::string_view label, std::string_view event, Json const& payload) override;
    // The work runs on a later turn of the loop, even when posted from the UI thread itself.
    void post_to_ui(std::function<void()> work) override;
    bool on_ui_thread() const override;
    void request_exit(int code) override;
    std::vector<std::string> command_line() const override { return m_command_line; }

    // Runs `work` on the UI thread and waits for its answer; none when the UI thread
    // does not answer in time (the loop has ended). `work` must own what it uses.
    template <typename Work> auto call_on_ui(Work work) -> std::optional<decltype(work())>
    {
        using Answer = decltype(work());
        // On the UI thread the work runs at once. Waiting there would block the very loop that has
        // to run it.
        if (on_ui_thread())
            return work();
        // Shared by the caller and the posted work, because the work may finish after the caller
        // has given up. It also makes the lambda copyable, which std::function requires and a
        // promise alone would prevent.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answer = promise->get_future();
        post_to_ui([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
        // Giving up does not withdraw the work: it may still run later, with its effects but with
        // nobody reading the answer.
        if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
            return std::nullopt;
        return answer.get();
    }

    // For the windows and the bridge, on the UI thread.
    std::function<void(platform::BridgeCall)> const& command_handler() const { return m_command_handler; }
    // Valid from the moment `run` has parsed the grant; there is no check before that.
    PageGrant const& grant() const { return *m_grant; }
    SessionServices& session() { return *m_session; }
    void deliver_to(std::string_view label, std::string const& delivery_json);
    void forget_window(std::string const& label);
    WebKitWebView* main_view() const;

private:
    Result<void> build_windows(platform::ApplicationContext const& context);

    std::vector<std::string> m_command_line;
    GtkDesktopOptions m_options;
    std::string m_identifier;
    // Set once at the start of `run`. Until then it equals no thread's id.
    std::thread::id m_ui_thread;
    std::function<void(platform::BridgeCall)> m_command_handler;
    std::function<void(std::vector<std::string>)> m_second_instance_handler;
    std::function<void()> m_session_end_handler;
    std::unique_ptr<platform::InstanceServer> m_instance_server;
    std::optional<PageGrant> m_grant;
    std::unique_ptr<SessionServices> m_session;
    WebKitWebContext* m_context { nullptr };
    // Guards m_windows. Mutable so that the const main_view can lock it.
    mutable std::mutex m_windows_mutex;
    // The transparent comparison allows a lookup by string_view without building a string.
    std::map<std::string, std::shared_ptr<HostWindow>, std::less<>> m_windows;
    std::atomic<int> m_exit_code { 0 };
    std::atomic<bool> m_quitting { false };
    // Set once gtk_main is over; from then on, new dialogs are answered as cancelled.
    std::atomic<bool> m_loop_ended { false };
};

} // namespace fenk::desktop
