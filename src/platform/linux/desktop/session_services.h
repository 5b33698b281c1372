#pragma once

// What the desktop session offers over D-Bus: the launcher's progress (the Unity
// LauncherEntry signal), and logind's sleep inhibitor, power-off and suspend.

#include <chrono>
#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

class SessionServices {
public:
    SessionServices();
    ~SessionServices();

    // UI thread.
    Result<void> set_launcher_progress(platform::TaskbarProgress const& progress);
    Result<std::unique_ptr<platform::SleepInhibitor>> inhibit_sleep(std::string const& why);
    Result<void> power_off_after(std::chrono::seconds delay);
    Result<void> suspend();

private:
    Result<GDBusConnection*> session_bus();
    Result<GDBusConnection*> system_bus();

    GDBusConnection* m_session { nullptr };
    GDBusConnection* m_system { nullptr };
};

} // namespace fenk::desktop
