/*
 * Carries the program from its start to its exit code: it settles which instance runs, builds the
 * windows, reads the page grant, lets the caller set up, turns the GTK loop and takes everything
 * down again. GTK is used on the thread that called `run`; work from other threads is posted to
 * that thread's loop, and questions wait there for an answer. The map of windows is shared between
 * threads under a mutex, which is released before a window is called or destroyed. Messages for
 * pages are made into JSON text on the caller's thread and handed to the windows on the UI thread.
 */
#include "platform/linux/desktop/gtk_desktop.h"

#include <csignal>
#include <cstdio>

#include <glib-unix.h>

#include "platform/linux/desktop/app_icon.h"
#include "platform/linux/desktop/dialogs.h"
#include "platform/linux/desktop/embedded_front_end.h"
#include "platform/linux/desktop/file_drops.h"
#include "platform/linux/desktop/host_window.h"
#include "platform/linux/desktop/monitors.h"
#include "platform/linux/desktop/openers.h"
#include "platform/linux/desktop/session_services.h"
#include "platform/linux/desktop/tray_indicator.h"
#include "platform/linux/desktop/web_pages.h"
#include "platform/paths.h"
#include "support/json_value.h"
#include "support/log.h"

namespace fenk::desktop {
namespace {

constexpr std::string_view log_target = "fenk::desktop";

// Gives PageGrant::parse the folder behind a variable's name. The names are looked up through
// GLib, not in the environment. An unknown name and a folder the user has not set both give none.
std::optional<std::filesystem::path> user_folder(std::string_view variable)
{
    if (variable == "HOME") {
        char const* home = g_get_home_dir();
        return home ? std::optional(std::filesystem::path(home)) : std::nullopt;
    }
    static constexpr std::pair<std::string_view, GUserDirectory> folders[] = {
        { "XDG_DESKTOP_DIR", G_USER_DIRECTORY_DESKTOP },
        { "XDG_DOCUMENTS_DIR", G_USER_DIRECTORY_DOCUMENTS },
        { "XDG_DOWNLOAD_DIR", G_USER_DIRECTORY_DOWNLOAD },
        { "XDG_PICTURES_DIR", G_USER_DIRECTORY_PICTURES },
        { "XDG_VIDEOS_DIR", G_USER_DIRECTORY_VIDEOS },
        { "XDG_MUSIC_DIR", G_USER_DIRECTORY_MUSIC },
    };
    for (auto const& [name, folder] : folders)
        if (name == variable)
            if (char const* path = g_get_user_special_dir(folder))
                return std::filesystem::path(path);
    return std::nullopt;
}

gboolean run_posted(gpointer data)
{
    // Takes ownership before the call, so the function is freed however the call ends. post_to_ui
    // passes no destroy notifier for that reason.
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
    (*work)();
    return G_SOURCE_REMOVE;
}

// Logout, shutdown and `kill` reach the loop as a signal; the program ends as a quit
// without the question.
gboolean on_session_end_signal(gpointer data)
{
    // `data` points at the desktop's member, not at a copy, so a handler set or cleared after the
    // sources were added is the one that counts.
    auto const& handler = *static_cast<std::function<void()> const*>(data);
    if (handler)
        handler();
    // The source stays for further signals; `run` removes it after the loop.
    return G_SOURCE_CONTINUE;
}

std::string event_delivery(std::string_view event, Json const& payload)
{
    // An event "progress" with the payload 3 becomes an object with kind "event", event "progress"
    // and payload 3. The text is complete when this returns, so the payload need not outlive the
    // call that posts it.
    return json_compact(Json { { "kind", "event" }, { "event", event }, { "payload", payload } });
}

} // namespace

GtkDesktop::GtkDesktop(std::vector<std::string> command_line, GtkDesktopOptions options)
    : m_command_line(std::move(command_line))
    , m_options(std::move(options))
{
    // Done in the constructor, ahead of the first view's load in build_windows, which starts the
    // web process.
    prepare_web_process_environment();
}

// Defined here because the header knows SessionServices by name alone, and a unique_ptr needs the
// whole type to delete it.
GtkDesktop::~GtkDesktop() = default;

void GtkDesktop::set_command_handler(std::function<void(platform::BridgeCall)> handler)
{
    m_command_handler = std::move(handler);
}

void GtkDesktop::set_second_instance_handler(std::function<void(std::vector<std::string>)> handler)
{
    m_second_instance_handler = std::move(handler);
    // Without a handler, a command line handed over would be dropped by the callback in `run`, so
    // the server is told to take no more.
    if (!m_second_instance_handler && m_instance_server)
        m_instance_server->stop_taking_hand_overs();
}

void GtkDesktop::set_session_end_handler(std::function<void()> handler) { m_session_end_handler = std::move(handler); }

// Returns 0 when the command line went to a running copy, 1 when that copy or the display could
// not be reached, 101 when building the windows, the grant or the setup failed, and otherwise the
// code given to request_exit, which starts as 0.
int GtkDesktop::run(platform::ApplicationContext const& context, std::function<Result<void>()> setup)
{
    // Comes before all else, since call_on_ui compares against it. Without it, a question asked
    // during setup would be posted to a loop that is not turning yet and would give up after two
    // seconds.
    m_ui_thread = std::this_thread::get_id();
    m_identifier = context.identifier;

    // One instance per user: a later start hands its command line over and ends
    // before it opens a window.
    auto election
        = platform::claim_single_instance(platform::single_instance_folder(context.identifier), m_command_line);
    if (!election) {
        std::fprintf(stderr, "Fenk could not reach the copy of Fenk that is already running: %s\n",
            election.error().message().c_str());
        return 1;
    }
    // No error and no server means that another copy has the command line.
    if (!election->server)
        return 0;
    m_instance_server = std::move(election->server);
    // A command line that arrives during the start waits as posted work until the loop turns, when
    // windows, grant and session exist. The handler is looked at then, because it may have been
    // cleared in the meantime.
    m_instance_server->start([this](std::vector<std::string> command_line) {
        post_to_ui([this, command_line = std::move(command_line)] {
            if (m_second_instance_handler)
                m_second_instance_handler(command_line);
        });
    });

    // Unlike gtk_init, this returns when there is no display, which leaves room for a message and
    // an exit code.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "Fenk needs a graphical desktop: no display could be opened.\n");
        return 1;
    }
    g_set_application_name(context.product_name.c_str());

    // The windows and their pages come first: the web process starts with the first
    // view's load and works while the rest of the start runs. Pages reach the grant
    // and the session only once the loop runs.
    if (auto const built = build_windows(context); !built) {
        std::fprintf(stderr, "error while setting up the application: %s\n", built.error().message().c_str());
        return 101;
    }
    auto grant = PageGrant::parse(embedded_permissions(), user_folder);
    if (!grant) {
        std::fprintf(stderr, "error while setting up the application: %s\n", grant.error().message().c_str());
        return 101;
    }
    // Both the grant and the session must be in place before the loop runs: `grant()` and
    // `session()` dereference them unchecked.
    m_grant = std::move(*grant);
    m_session = std::make_unique<SessionServices>();

    // GTK holds its own references to the icons, so the list and its images are released here.
    if (GList* icons = draw_app_icon_list()) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    }
    // The caller's setup finds the windows, the grant and the session ready, and runs on the UI
    // thread, so its questions to the desktop are answered directly.
    if (auto const done = setup(); !done) {
        std::fprintf(stderr, "error while setting up the application: %s\n", done.error().message().c_str());
        return 101;
    }
    std::vector<guint> signal_sources;
    // GLib hands these signals over from the main loop instead of inside a signal handler, so the
    // session-end handler may run ordinary code.
    for (int const signal_number : { SIGTERM, SIGINT, SIGHUP })
        signal_sources.push_back(g_unix_signal_add(signal_number, &on_session_end_signal, &m_session_end_handler));
    // A setup that asked for an exit gets it without the loop; the teardown below still runs.
    if (!m_quitting)
        gtk_main();
    for (auto const source : signal_sources)
        g_source_remove(source);

    // Dialogs asked for meanwhile are answered as cancelled rather than shown, and
    // those still open are answered so too: work waiting on them may end.
    m_loop_ended = true;
    // Runs what is already posted without waiting for more. The limit of 1000 rounds keeps a
    // source that is ready again each time from holding up the exit.
    for (int pending = 0; pending < 1000 && g_main_context_iteration(nullptr, FALSE); ++pending) { }
    cancel_open_dialogs();

    // The loop has ended: the windows go first, then the hand-over's socket.
    std::map<std::string, std::shared_ptr<HostWindow>, std::less<>> windows;
    {
        // The windows are destroyed from a copy, outside the lock. Destroying one reaches
        // forget_window through on_destroy, which takes this mutex and erases from m_windows:
        // under the lock it would deadlock, and a loop over the map itself would lose its place.
        std::lock_guard lock(m_windows_mutex);
        windows = m_windows;
    }
    for (auto const& [label, window] : windows)
        if (auto* gtk = window->gtk_window())
            gtk_widget_destroy(GTK_WIDGET(gtk));
    m_instance_server.reset();
    return m_exit_code;
}

// Makes the windows hidden and in the configured order. For each, the load begins first, then the
// window is filled and realized, then HostWindow and the page's handlers are connected, and last
// the window is entered in the map where other threads can find it.
Result<void> GtkDesktop::build_windows(platform::ApplicationContext const& context)
{
    m_context = create_web_context(*this,
        { .website_data = m_options.website_data,
            .website_cache = m_options.website_cache,
            .automation = m_options.automation });
    // Null while the first window is made; the later views are created with the first one at hand.
    WebKitWebView* first_view = nullptr;
    for (auto const& config : context.windows) {
        auto* view = create_page_view(m_context, config.label, first_view, m_options.automation);
        // The load starts the web process, which then starts while the windows are made.
        // Nothing reaches the page's handlers before the loop runs, and they are all
        // connected by then.
        webkit_web_view_load_uri(view, start_address);
        auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_default_size(window, static_cast<int>(config.size.width), static_cast<int>(config.size.height));
        gtk_window_set_keep_above(window, config.has(platform::WindowFlag::AlwaysOnTop));
        gtk_window_set_skip_taskbar_hint(window, config.has(platform::WindowFlag::SkipTaskbar));
        gtk_window_set_skip_pager_hint(window, config.has(platform::WindowFlag::SkipTaskbar));
        if (config.has(platform::WindowFlag::Centred))
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        // Transparent where the desktop composites windows; elsewhere transparent
        // pixels would show black, so the window keeps its opaque background.
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual && gdk_screen_is_composited(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
            gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
            GdkRGBA const clear { 0, 0, 0, 0 };
            webkit_web_view_set_background_color(view, &clear);
        }
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        // Creates the underlying GDK window without showing it, so the window can be asked and
        // changed before HostWindow::show. The view is already marked as shown and appears
        // together with it.
        gtk_widget_realize(GTK_WIDGET(window));

        auto host = HostWindow::adopt(*this, config, window, view);
        connect_page_bridge(*this, host);
        connect_file_drops(*this, host);
        {
            std::lock_guard lock(m_windows_mutex);
            m_windows.emplace(config.label, host);
        }
        if (!first_view)
            first_view = view;
    }
    return {};
}

// The shared pointer may outlive the GTK window. Its methods then report that the window is no
// longer available.
std::shared_ptr<platform::Window> GtkDesktop::window(std::string_view label)
{
    std::lock_guard lock(m_windows_mutex);
    auto const it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

// Null once the main window is destroyed. The view is not referenced for the caller, so it is good
// for immediate use on the UI thread.
WebKitWebView* GtkDesktop::main_view() const
{
    std::lock_guard lock(m_windows_mutex);
    auto const it = m_windows.find("main");
    return it == m_windows.end() ? nullptr : it->second->web_view();
}

void GtkDesktop::forget_window(std::string const& label)
{
    // Declared before the lock and so destroyed after it: if this is the last reference,
    // HostWindow's destructor runs with the mutex free.
    std::shared_ptr<HostWindow> released;
    std::lock_guard lock(m_windows_mutex);
    if (auto const it = m_windows.find(label); it != m_windows.end()) {
        released = it->second;
        m_windows.erase(it);
    }
}

Result<std::optional<platform::Monitor>> GtkDesktop::primary_monitor()
{
    // Two layers of optional: the outer is empty when the UI thread did not answer, which is an
    // error, the inner when there is no monitor to describe, which is a valid answer.
    auto const answer = call_on_ui([]() -> std::optional<platform::Monitor> {
        auto* display = gdk_display_get_default();
        if (!display)
            return std::nullopt;
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        // X servers without RandR's primary output still have a first monitor.
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        return monitor_description(display, monitor);
    });
    if (!answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop did not answer"));
    return *answer;
}

Result<std::vector<platform::Monitor>> GtkDesktop::monitors()
{
    auto const answer = call_on_ui([] { return all_monitors(gdk_display_get_default()); });
    if (!answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop did not answer"));
    return *answer;
}

Result<std::optional<platform::Monitor>> GtkDesktop::monitor_at(platform::PhysicalPosition point)
{
    auto const answer = call_on_ui(
        [point]() -> std::optional<platform::Monitor> { return monitor_at_point(gdk_display_get_default(), point); });
    if (!answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop did not answer"));
    return *answer;
}

Result<platform::PhysicalPosition> GtkDesktop::pointer_position()
{
    auto const answer = call_on_ui([]() -> std::optional<platform::PhysicalPosition> {
        auto* display = gdk_display_get_default();
        if (!display)
            return std::nullopt;
        auto* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        GdkScreen* screen = nullptr;
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, &screen, &x, &y);
        // GDK reports logical pixels. With a root scale of 2, a pointer at 700, 300 is given as
        // 1400, 600. Without a screen the scale counts as 1.
        int const scale = screen ? std::max(gdk_window_get_scale_factor(gdk_screen_get_root_window(screen)), 1) : 1;
        return platform::PhysicalPosition { x * scale, y * scale };
    });
    // No answer in time and no display end in the same error.
    if (!answer || !*answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the pointer's position is not known"));
    return **answer;
}

Result<std::unique_ptr<platform::TrayIcon>> GtkDesktop::create_tray(platform::TraySpec spec)
{
    // The tray host reads the icon from the program's private runtime folder.
    auto const folder = platform::single_instance_folder(m_identifier);
    auto answer = call_on_ui([&spec, folder]() mutable { return create_tray_indicator(std::move(spec), folder); });
    if (!answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop did not answer"));
    // The answer holds a unique_ptr and can be moved out but not copied.
    return std::move(*answer);
}

void GtkDesktop::show_message_dialog(platform::MessageDialog dialog, std::function<void(bool)> on_answer)
{
    // Spares the trip when the loop is known to have ended. The check is repeated in the posted
    // work, because `run` still carries out pending work after the loop, and a dialog opened there
    // would have no loop to answer it.
    if (m_loop_ended) {
        on_answer(false);
        return;
    }
    post_to_ui([this, dialog = std::move(dialog), on_answer = std::move(on_answer)]() mutable {
        if (m_loop_ended)
            on_answer(false);
        else
            show_question(dialog, std::move(on_answer));
    });
}

void GtkDesktop::show_save_dialog(
    platform::SaveDialog dialog, std::function<void(std::optional<platform::ChosenFile>)> on_answer)
{
    if (m_loop_ended) {
        on_answer(std::nullopt);
        return;
    }
    post_to_ui([this, dialog = std::move(dialog), on_answer = std::move(on_answer)]() mutable {
        if (m_loop_ended) {
            on_answer(std::nullopt);
            return;
        }
        // An empty label, or one whose window is gone, leaves the dialog without a parent. The
        // lock covers the lookup and is released before the dialog opens.
        GtkWindow* parent = nullptr;
        if (!dialog.parent.empty()) {
            std::lock_guard lock(m_windows_mutex);
            if (auto const it = m_windows.find(dialog.parent); it != m_windows.end())
                parent = it->second->gtk_window();
        }
        show_save_file_dialog(parent, dialog, std::move(on_answer));
    });
}

Result<void> GtkDesktop::open_folder(std::filesystem::path const& folder) { return open_folder_with_default(folder); }

Result<void> GtkDesktop::open_web_page(std::string const& address) { return open_https_with_default(address); }

Result<std::unique_ptr<platform::SleepInhibitor>> GtkDesktop::inhibit_sleep(std::string const& why)
{
    // The reason is copied into the work, which may still run after this call has given up waiting
    // and its caller's string is gone.
    auto answer = call_on_ui([this, why] { return m_session->inhibit_sleep(why); });
    if (!answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop did not answer"));
    return std::move(*answer);
}

Result<void> GtkDesktop::power_off_after(std::chrono::seconds delay)
{
    auto const answer = call_on_ui([this, delay] { return m_session->power_off_after(delay); });
    if (!answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop did not answer"));
    return *answer;
}

Result<void> GtkDesktop::suspend()
{
    auto const answer = call_on_ui([this] { return m_session->suspend(); });
    if (!answer)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the desktop did not answer"));
    return *answer;
}

// For the UI thread, since it ends in a call to the web view. The window is kept alive by its own
// reference while the message goes out with the mutex released. A message for an unknown label is
// dropped.
void GtkDesktop::deliver_to(std::string_view label, std::string const& delivery_json)
{
    std::shared_ptr<HostWindow> window;
    {
        std::lock_guard lock(m_windows_mutex);
        if (auto const it = m_windows.find(label); it != m_windows.end())
            window = it->second;
    }
    if (window)
        window->deliver(delivery_json);
}

void GtkDesktop::emit_all(std::string_view event, Json const& payload)
{
    post_to_ui([this, delivery = event_delivery(event, payload)] {
        // Gathered when the work runs, so windows destroyed since the posting are not addressed.
        // The labels are copied first because deliver_to takes the same mutex, which is not
        // recursive.
        std::vector<std::string> labels;
        {
            std::lock_guard lock(m_windows_mutex);
            for (auto const& [label, window] : m_windows)
                labels.push_back(label);
        }
        for (auto const& label : labels)
            deliver_to(label, delivery);
    });
}

void GtkDesktop::emit_to(std::string_view label, std::string_view event, Json const& payload)
{
    // The label is copied into a string: the view it came as may be gone when the work runs.
    post_to_ui(
        [this, label = std::string(label), delivery = event_delivery(event, payload)] { deliver_to(label, delivery); });
}

void GtkDesktop::post_to_ui(std::function<void()> work)
{
    // May be called from any thread. At this priority the work goes ahead of GTK's redrawing and
    // of ordinary idle work, and pieces posted one after another run in that order.
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(work)), nullptr);
}

bool GtkDesktop::on_ui_thread() const { return std::this_thread::get_id() == m_ui_thread; }

void GtkDesktop::request_exit(int code)
{
    // The code is stored before the flag, so whoever sees the flag also finds the code. A later
    // call replaces an earlier code.
    m_exit_code = code;
    m_quitting = true;
    post_to_ui([] {
        // If setup asked for the exit, this runs while `run` clears pending work, where no loop is
        // active and there is nothing to quit.
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
}

} // namespace fenk::desktop
