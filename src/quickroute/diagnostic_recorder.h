#pragma once

#include <string>

#include "ipc/app.h"
#include "quickroute/diagnostics_log.h"

namespace fenk::quickroute {

// Writes diagnostics lines through whatever HotkeyDiagnostics is registered when it
// is called; does nothing while none is, or once the application is gone. Holds the
// application weakly, so threads that keep it for their whole life (the hotkey
// thread) do not keep the application past the program's end.
class DiagnosticRecorder {
public:
    explicit DiagnosticRecorder(App const& app)
        : m_app(app.weak())
    { }

    void operator()(std::string const& stage, std::string const& detail) const
    {
        auto const app = m_app.lock();
        if (!app)
            return;
        if (auto const diagnostics = app->state<HotkeyDiagnostics>())
            append_hotkey_diagnostic(*diagnostics, stage, detail);
    }

private:
    WeakApp m_app;
};

} // namespace fenk::quickroute
