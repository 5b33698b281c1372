#include "platform/linux/desktop/web_pages.h"

#include <system_error>
#include <thread>

#include <libsoup/soup.h>

#include "platform/linux/desktop/asset_table.h"
#include "platform/linux/desktop/bridge_protocol.h"
#include "platform/linux/desktop/dialogs.h"
#include "platform/linux/desktop/embedded_front_end.h"
#include "platform/linux/desktop/gtk_desktop.h"
#include "platform/linux/desktop/host_window.h"
#include "platform/linux/desktop/openers.h"
#include "platform/linux/desktop/page_grant.h"
#include "support/json_value.h"
#include "support/log.h"

namespace fenk::desktop {
namespace {

constexpr std::string_view log_target = "fenk::desktop::pages";

// The web process's memory mark, in MiB of its own (private) memory: it lets go of
// memory from 40 % of it (64 MiB; a fresh start uses about 50) and presses harder
// from 50 %.
constexpr guint web_process_memory_limit_mib = 160;

void finish_with_error(WebKitURISchemeRequest* request, char const* text)
{
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Serves the embedded front end. WebKitGTK drops the content type it was given once
// headers are set, so Content-Type travels in the headers too; without it scripts
// are refused under nosniff.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer)
{
    char const* path = webkit_uri_scheme_request_get_path(request);
    auto const* asset = find_asset(embedded_assets(), path ? path : "/");
    if (!asset) {
        finish_with_error(request, "Fenk's front end is not part of this build.");
        return;
    }
    auto bytes = asset_bytes(*asset);
    if (!bytes) {
        finish_with_error(request, "Fenk's front end is damaged.");
        return;
    }
    auto* owned = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    auto const size = static_cast<gint64>(g_bytes_get_size(body));
    g_bytes_unref(body);

    GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    std::string const content_type(asset->content_type);
    std::string const policy(embedded_content_security_policy());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", std::string(cache_control(*asset)).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer desktop)
{
    return static_cast<GtkDesktop*>(desktop)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer desktop)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Fenk");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    connect_signal(session, "create-web-view", &on_automation_create_view, desktop);
}

bool is_own_page(char const* uri) { return uri && g_str_has_prefix(uri, "fenk:"); }

// Pages stay on the application's own scheme. A link the user opens in a new window
// goes to the default browser when it is an https page; nothing else leaves.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        if (webkit_navigation_action_is_user_gesture(action) && uri && g_str_has_prefix(uri, "https://"))
            if (auto const opened = open_https_with_default(uri); !opened)
                log::warn(log_target, "could not open a link: " + opened.error().message());
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (!is_own_page(uri) && g_strcmp0(uri, "about:blank") != 0) {
        log::warn(log_target, std::string("a page tried to leave the application: ") + (uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// One answer owed to a page.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply))
        , m_context(JSC_CONTEXT(g_object_ref(context)))
    { }
    ~PendingReply()
    {
        webkit_script_message_reply_unref(m_reply);
        g_object_unref(m_context);
    }
    // UI thread.
    void answer(std::string const& envelope)
    {
        GRef<JSCValue> value(jsc_value_new_string(m_context, envelope.c_str()));
        webkit_script_message_reply_return_value(m_reply, value.get());
    }

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

void set_native_theme(NativeTheme theme)
{
    // GTK 3 has one preference for the whole program; the pages of both windows read
    // it as their colour scheme.
    static std::optional<gboolean> original;
    auto* settings = gtk_settings_get_default();
    if (!settings)
        return;
    gboolean prefer_dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    if (!original)
        original = prefer_dark;
    gboolean const dark = theme == NativeTheme::System ? *original : theme == NativeTheme::Dark;
    // Each page sets it as it starts; setting it, even to the value it has, makes GTK
    // parse its whole theme again.
    if (bool(dark) != bool(prefer_dark))
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

std::string paths_answer(std::vector<std::string> const& paths, bool multiple)
{
    if (paths.empty())
        return reply_value("null");
    if (!multiple)
        return reply_value(json_compact(Json(paths.front())));
    return reply_value(json_compact(Json(paths)));
}

std::string path_metadata_answer(PageGrant const& grant, std::string const& path)
{
    auto const found = stat_within_reach(grant, path);
    if (!found)
        return reply_refusal_text(found.error().message());
    return reply_value(json_compact(Json { { "isDirectory", found->first }, { "isFile", found->second } }));
}

// A path may lie on a mount that stopped answering (a network share, a stick pulled
// out): the look-up waits on a thread of its own, never on the windows' thread. The
// answer goes back to the UI thread without the desktop, which may be gone by then.
void look_up_path_aside(PageGrant grant, std::string path, std::shared_ptr<PendingReply> pending)
{
    try {
        std::thread([grant = std::move(grant), path = std::move(path), pending]() mutable {
            auto* answer = new std::function<void()>(
                [pending = std::move(pending), envelope = path_metadata_answer(grant, path)] {
                    pending->answer(envelope);
                });
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    std::unique_ptr<std::function<void()>> const work(static_cast<std::function<void()>*>(data));
                    (*work)();
                    return G_SOURCE_REMOVE;
                },
                answer, nullptr);
        }).detach();
    } catch (std::system_error const& error) {
        pending->answer(reply_refusal_text(std::string("Fenk could not look at the path: ") + error.what()));
    }
}

void perform_request(
    GtkDesktop& desktop, HostWindow& window, BridgeRequest const& request, std::shared_ptr<PendingReply> const& pending)
{
    auto const done = [&pending] { pending->answer(reply_value("null")); };
    if (auto const* invoke = std::get_if<InvokeRequest>(&request)) {
        platform::BridgeCall call {
            .command = invoke->command,
            .arguments = invoke->arguments,
            .window = window.label(),
            .reply =
                [&desktop, pending](platform::BridgeReply reply) {
                    std::string envelope = reply.ok ? reply_value(reply.json) : reply_refusal(reply.json);
                    desktop.post_to_ui([pending, envelope = std::move(envelope)] { pending->answer(envelope); });
                },
        };
        if (desktop.command_handler())
            desktop.command_handler()(std::move(call));
        else
            pending->answer(reply_refusal_text("Fenk is not ready for commands yet."));
    } else if (auto const* emit = std::get_if<EmitRequest>(&request)) {
        desktop.emit_all(emit->event, parse_json(emit->payload).value_or(Json()));
        done();
    } else if (auto const* action = std::get_if<WindowAction>(&request)) {
        window.perform(*action);
        done();
    } else if (auto const* size = std::get_if<SetSizeRequest>(&request)) {
        window.set_logical_size(size->width, size->height);
        done();
    } else if (auto const* theme = std::get_if<NativeTheme>(&request)) {
        set_native_theme(*theme);
        done();
    } else if (auto const* dialog = std::get_if<OpenDialogRequest>(&request)) {
        bool const multiple = dialog->multiple;
        show_open_dialog(window.gtk_window(), *dialog,
            [pending, multiple](std::vector<std::string> paths) { pending->answer(paths_answer(paths, multiple)); });
    } else if (auto const* stat = std::get_if<StatRequest>(&request)) {
        look_up_path_aside(desktop.grant(), stat->path, pending);
    }
}

struct BridgeBinding {
    GtkDesktop* desktop;
    std::weak_ptr<HostWindow> window;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto const* binding = static_cast<BridgeBinding const*>(data);
    auto const window = binding->window.lock();
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    auto const refuse = [&](std::string const& label, std::string const& why) {
        log::warn(log_target, "refused a message from the " + label + " window: " + why);
        pending->answer(reply_refusal_text(why));
    };
    if (!window || !window->web_view()) {
        refuse("closed", "the window is closed");
        return TRUE;
    }
    // Only the application's own pages may speak to the program; the view's address,
    // not anything in the message, tells where it came from.
    if (!is_own_page(webkit_web_view_get_uri(window->web_view()))) {
        refuse(window->label(), "the page is not one of Fenk's own");
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        refuse(window->label(), "a message must be JSON text");
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    auto const request = parse_bridge_message(text ? text : "");
    g_free(text);
    if (!request) {
        refuse(window->label(), request.error().message());
        return TRUE;
    }
    auto const operation = operation_name(*request);
    if (operation != "invoke" && !binding->desktop->grant().allows(window->label(), operation)) {
        refuse(window->label(), "the operation " + std::string(operation) + " is not granted to this window");
        return TRUE;
    }
    perform_request(*binding->desktop, *window, *request, pending);
    return TRUE;
}

std::string bridge_script(std::string const& label)
{
    Json const config = { { "label", label }, { "platform", "linux" } };
    return "(function (FENK_BRIDGE_CONFIG) {\n" + std::string(embedded_bridge_script()) + "\n})(" + json_compact(config)
        + ");\n";
}

} // namespace

void prepare_web_process_environment()
{
    // Every collection of the pages' script heap is a whole one. With young-only
    // collections, what each copy's views leave behind outlives them and waits for a
    // whole collection that an idle page never reaches: the web process grew by some
    // 1.5 MiB a copy on a quiet machine. The pages' heap is small (a whole collection
    // takes a few milliseconds), and a value set by the user wins.
    g_setenv("JSC_useGenerationalGC", "0", FALSE);
}

WebKitWebContext* create_web_context(GtkDesktop& desktop, WebContextOptions const& options)
{
    WebKitWebsiteDataManager* data = nullptr;
    if (options.website_data)
        data = webkit_website_data_manager_new("base-data-directory", options.website_data->c_str(),
            "base-cache-directory",
            (options.website_cache ? *options.website_cache : *options.website_data / "cache").c_str(), nullptr);
    else
        data = webkit_website_data_manager_new_ephemeral();
    // The program lives in the tray for days: past these marks the web process lets
    // go of its caches, collects its garbage and hands the C heap's free pages back,
    // so that its memory stays near what a fresh start uses however many copies it
    // showed. It is never killed.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, web_process_memory_limit_mib);
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.4);
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
    webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
    webkit_memory_pressure_settings_set_poll_interval(pressure, 5);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(
        WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(data);
    // The least memory. The document browser's model keeps a file no page uses a while,
    // so that each shared file of the bundle is fetched once at start instead of four
    // times, but with it the web process grew by some 2.6 MiB a copy over a long day.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, app_scheme, &on_scheme_request, nullptr, nullptr);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        connect_signal(context, "automation-started", &on_automation_started, &desktop);
    }
    return context;
}

WebKitWebView* create_page_view(
    WebKitWebContext* context, std::string const& label, WebKitWebView* related, bool automation)
{
    auto* content = webkit_user_content_manager_new();
    char const* allow[] = { "fenk://*/*", nullptr };
    std::string const source = bridge_script(label);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "fenk", nullptr);

    WebKitSettings* settings = webkit_settings_new();
    // Compositing costs about 100 MB and slows the first paint, for pages that do
    // not need it.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    GObject* view = nullptr;
    if (related)
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
            "settings", settings, "is-controlled-by-automation", automation, nullptr));
    else
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
            "settings", settings, "is-controlled-by-automation", automation, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    connect_signal(view, "decide-policy", &on_decide_policy, nullptr);
    return WEBKIT_WEB_VIEW(view);
}

void connect_page_bridge(GtkDesktop& desktop, std::shared_ptr<HostWindow> const& window)
{
    auto* content = webkit_web_view_get_user_content_manager(window->web_view());
    auto* binding = new BridgeBinding { &desktop, window };
    g_signal_connect_data(
        content, "script-message-with-reply-received::fenk", reinterpret_cast<GCallback>(&on_script_message), binding,
        [](gpointer data, GClosure*) { delete static_cast<BridgeBinding*>(data); }, GConnectFlags {});
}

} // namespace fenk::desktop
