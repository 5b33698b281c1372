#pragma once

// The web side of the host: the shared web context that serves the application's own
// scheme, the views of the two windows, and the bridge between their pages and the
// program.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

class GtkDesktop;
class HostWindow;

// The pages' origin: the application's own scheme.
inline constexpr char const* app_scheme = "fenk";
inline constexpr char const* start_address = "fenk://localhost/";

struct WebContextOptions {
    std::optional<std::filesystem::path> website_data;
    std::optional<std::filesystem::path> website_cache;
    bool automation { false };
};

// Settles the script engine's options for the web processes, which read them from
// the environment they inherit: call before any thread starts.
void prepare_web_process_environment();

// One context for both windows, so that they share their local storage.
WebKitWebContext* create_web_context(GtkDesktop& desktop, WebContextOptions const& options);

// A view for the window `label`, with the bridge script injected at document start.
// A view related to another shares its web process.
WebKitWebView* create_page_view(
    WebKitWebContext* context, std::string const& label, WebKitWebView* related, bool automation);

// Routes the messages of the view's page to the program, as the calls of `window`.
void connect_page_bridge(GtkDesktop& desktop, std::shared_ptr<HostWindow> const& window);

} // namespace fenk::desktop
