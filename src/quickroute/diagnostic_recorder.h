#pragma once

#include <string>

#include "ipc/app.h"
#include "quickroute/diagnostics_log.h"

namespace fenk::quickroute {

// Writes diagnostics lines through whatever HotkeyDiagnostics is registered when it
// is called; does nothing while none is. Holds its own application handle, so it can
// be kept by threads and called from any of them.
class DiagnosticRecorder {
public:
    explicit DiagnosticRecorder(App app)
        : m_app(std::move(app))
    { }

    void operator()(std::string const& stage, std::string const& detail) const
    {
        if (auto const diagnostics = m_app.state<HotkeyDiagnostics>())
            append_hotkey_diagnostic(*diagnostics, stage, detail);
    }

private:
    App m_app;
};

} // namespace fenk::quickroute
