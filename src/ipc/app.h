#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/runtime.h"
#include "ipc/state_registry.h"
#include "platform/antivirus.h"
#include "platform/desktop.h"
#include "support/json.h"

namespace fenk {

struct AppConfig {
    std::string identifier { "com.fenk.app" };
    std::string version { "1.0.0" };
    // The application-data directory itself, in place of the user's data folder
    // joined with the identifier. Tests set it.
    std::optional<std::filesystem::path> data_directory;
    // Where the installed antivirus is found; the system's own unless tests say.
    platform::AntivirusConfig antivirus;
};

class WeakApp;

// The cheap, copyable handle to the running application: its windows, shared states,
// events, UI thread and runtime. Every copy refers to the same application.
class App {
public:
    App(AppConfig config, platform::Desktop& desktop, Runtime& runtime);

    AppConfig const& config() const { return m_shared->config; }
    StateRegistry& states() const { return m_shared->states; }
    platform::Desktop& desktop() const { return *m_shared->desktop; }
    Runtime& runtime() const { return *m_shared->runtime; }

    template <typename T> std::shared_ptr<T> state() const { return states().get<T>(); }

    // A handle that does not keep the application alive, for callbacks that the
    // application's own states hold.
    WeakApp weak() const;

    void emit_all(std::string_view event, Json const& payload) const { desktop().emit_all(event, payload); }
    void emit_to(std::string_view label, std::string_view event, Json const& payload) const
    {
        desktop().emit_to(label, event, payload);
    }

private:
    friend class WeakApp;
    struct Shared {
        AppConfig config;
        StateRegistry states;
        platform::Desktop* desktop { nullptr };
        Runtime* runtime { nullptr };
    };
    explicit App(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    { }

    std::shared_ptr<Shared> m_shared;
};

class WeakApp {
public:
    std::optional<App> lock() const
    {
        if (auto shared = m_shared.lock())
            return App(std::move(shared));
        return std::nullopt;
    }

private:
    friend class App;
    explicit WeakApp(std::weak_ptr<App::Shared> shared)
        : m_shared(std::move(shared))
    { }

    std::weak_ptr<App::Shared> m_shared;
};

inline WeakApp App::weak() const { return WeakApp(m_shared); }

} // namespace fenk
