#include "testkit/recording_desktop.h"

namespace fenk::testkit {

class RecordingWindow final : public platform::Window {
public:
    RecordingWindow(RecordingDesktop& desktop, std::string label)
        : m_desktop(desktop)
        , m_label(std::move(label))
    {
    }

    std::string const& label() const override { return m_label; }
    Result<void> show() override
    {
        m_visible = true;
        return record("show");
    }
    Result<void> hide() override
    {
        m_visible = false;
        return record("hide");
    }
    Result<void> focus() override { return record("focus"); }
    bool is_visible() const override { return m_visible; }
    Result<void> set_effects(std::vector<platform::WindowEffect> const&) override { return record("set_effects"); }

private:
    Result<void> record(std::string const& call)
    {
        m_desktop.record_window_call(m_label + ":" + call);
        return {};
    }

    RecordingDesktop& m_desktop;
    std::string m_label;
    bool m_visible { false };
};

namespace {

class RecordingTray final : public platform::TrayIcon {
public:
    Result<void> set_tooltip(std::string const&) override { return {}; }
};

} // namespace

RecordingDesktop::RecordingDesktop()
{
    m_windows.push_back(std::make_shared<RecordingWindow>(*this, "main"));
    m_windows.push_back(std::make_shared<RecordingWindow>(*this, "quick-route"));
}

int RecordingDesktop::run(platform::ApplicationContext const&, std::function<Result<void>()> setup)
{
    auto const done = setup();
    return done ? m_exit_code.value_or(0) : 101;
}

std::shared_ptr<platform::Window> RecordingDesktop::window(std::string_view label)
{
    std::lock_guard lock(m_mutex);
    for (auto const& window : m_windows)
        if (window->label() == label)
            return window;
    return nullptr;
}

void RecordingDesktop::remove_window(std::string const& label)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_windows, [&](auto const& window) { return window->label() == label; });
}

Result<std::unique_ptr<platform::TrayIcon>> RecordingDesktop::create_tray(platform::TraySpec)
{
    if (tray_fails)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "no tray here"));
    return std::make_unique<RecordingTray>();
}

void RecordingDesktop::emit_all(std::string_view event, Json const& payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({ "all", std::string(event), payload });
}

void RecordingDesktop::emit_to(std::string_view label, std::string_view event, Json const& payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({ std::string(label), std::string(event), payload });
}

std::vector<RecordingDesktop::Event> RecordingDesktop::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingDesktop::window_calls() const
{
    std::lock_guard lock(m_mutex);
    return m_window_calls;
}

void RecordingDesktop::record_window_call(std::string call)
{
    std::lock_guard lock(m_mutex);
    m_window_calls.push_back(std::move(call));
}

} // namespace fenk::testkit
