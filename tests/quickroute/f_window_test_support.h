#pragma once

// An application on the recording desktop with the floating F's state, for the tests
// of the F's window work. Work posted to the UI thread runs at once.

#include <string>
#include <vector>

#include "ipc/app.h"
#include "quickroute/f_layout.h"
#include "quickroute/f_position.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::quickroute::testing {

class FWindowFixture {
public:
    FWindowFixture()
        : m_app(AppConfig { .data_directory = m_dir / "data" }, m_desktop, m_runtime)
    {
        m_app.states().add(m_state, "FPositionState");
    }

    App const& app() const { return m_app; }
    FPositionState& state() { return *m_state; }
    testkit::RecordingDesktop& desktop() { return m_desktop; }
    testkit::SimulatedWindow& f_window() { return m_desktop.simulated("quick-route"); }
    testkit::TempDir const& dir() const { return m_dir; }

    // The window calls of the quick-route window, by name only.
    std::vector<std::string> f_calls() const
    {
        std::vector<std::string> names;
        for (auto const& call : m_desktop.window_calls())
            if (call.starts_with("quick-route:"))
                names.push_back(call.substr(12));
        return names;
    }

    // The F's square outline at (x, y), 100 logical pixels wide, with its companion below.
    static FLayout square_f(double x = 0, double y = 0, std::string epoch = "E", std::uint64_t seq = 1)
    {
        FLayout layout;
        layout.x = { { x, y }, { x + 100, y }, { x + 100, y + 100 }, { x, y + 100 } };
        layout.bot = { x + 20, y + 110, 60, 40 };
        layout.epoch = std::move(epoch);
        layout.seq = seq;
        return layout;
    }

private:
    testkit::TempDir m_dir;
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
    std::shared_ptr<FPositionState> m_state { std::make_shared<FPositionState>() };
};

} // namespace fenk::quickroute::testing
