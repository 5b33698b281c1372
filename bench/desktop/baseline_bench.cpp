// The floor for start-up: a bare GTK program with two windows, the first with one
// web view loading a one-line page from a scheme of its own, the second with a view
// related to the first (it shares the first one's web process), the settings Fenk's
// views use, and nothing else. Measured as the program is (paint_probe.h), so that
// bench/desktop/run-startup-bench can compare the two in the same run.

#include <cstring>
#include <initializer_list>

#include "bench/desktop/paint_probe.h"

namespace {

using namespace fenk;

constexpr char const page[] = "<!doctype html><meta charset=utf-8><title>Baseline</title><p>Baseline page.</p>";

void serve_page(WebKitURISchemeRequest* request, gpointer)
{
    GInputStream* stream = g_memory_input_stream_new_from_data(page, std::strlen(page), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(page)), "text/html");
    g_object_unref(stream);
}

WebKitSettings* view_settings()
{
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

void show_in_window(WebKitWebView* view, int width, int height)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
}

void finish() { gtk_main_quit(); }

} // namespace

int main()
{
    bench::start_clock();
    if (!gtk_init_check(nullptr, nullptr))
        return 1;
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "bare", &serve_page, nullptr, nullptr);

    WebKitSettings* settings = view_settings();
    auto* first
        = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    auto* second = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(first));
    webkit_web_view_set_settings(second, settings);
    g_object_unref(settings);
    for (auto* view : { first, second }) {
        bench::watch_view(view, 2, &finish);
        webkit_web_view_load_uri(view, "bare://localhost/");
    }
    show_in_window(first, 1280, 800);
    show_in_window(second, 480, 380);
    gtk_main();
    return 0;
}
