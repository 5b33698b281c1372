#include "host/fake_desktop.h"

#include <cstdio>
#include <iostream>

#include "support/json_value.h"

namespace fenk::test_host {
namespace {

std::mutex& output_mutex()
{
    static std::mutex mutex;
    return mutex;
}

void print_fake(Json line) { print_line(line); }

class FakeWindow final : public platform::Window {
public:
    explicit FakeWindow(std::string label)
        : m_label(std::move(label))
    {
    }

    std::string const& label() const override { return m_label; }
    Result<void> show() override
    {
        m_visible = true;
        record("show");
        return {};
    }
    Result<void> hide() override
    {
        m_visible = false;
        record("hide");
        return {};
    }
    Result<void> focus() override
    {
        record("focus");
        return {};
    }
    bool is_visible() const override { return m_visible; }
    Result<void> set_effects(std::vector<platform::WindowEffect> const& effects) override
    {
        Json names = Json::array();
        for (auto const effect : effects)
            names.push_back(effect == platform::WindowEffect::Mica      ? "mica"
                                : effect == platform::WindowEffect::Acrylic ? "acrylic"
                                                                        : "blur");
        print_fake({ { "fake", "window" }, { "label", m_label }, { "call", "set_effects" }, { "effects", names } });
        return {};
    }

private:
    void record(std::string_view call) const
    {
        print_fake({ { "fake", "window" }, { "label", m_label }, { "call", call } });
    }

    std::string m_label;
    bool m_visible { false };
};

class FakeTray final : public platform::TrayIcon {
public:
    Result<void> set_tooltip(std::string const& text) override
    {
        print_fake({ { "fake", "tray" }, { "call", "set_tooltip" }, { "tooltip", text } });
        return {};
    }
};

} // namespace

void print_line(Json const& line)
{
    std::string const text = json_compact(line);
    std::lock_guard lock(output_mutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

FakeDesktop::FakeDesktop(std::vector<std::string> command_line, FakeOptions options)
    : m_command_line(std::move(command_line))
    , m_options(options)
{
}

void FakeDesktop::set_command_handler(std::function<void(platform::BridgeCall)> handler)
{
    m_command_handler = std::move(handler);
}

void FakeDesktop::set_second_instance_handler(std::function<void(std::vector<std::string>)> handler)
{
    m_second_instance_handler = std::move(handler);
}

std::shared_ptr<platform::Window> FakeDesktop::window(std::string_view label)
{
    auto const it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

Result<std::unique_ptr<platform::TrayIcon>> FakeDesktop::create_tray(platform::TraySpec spec)
{
    Json items = Json::array();
    for (auto const& item : spec.items)
        items.push_back({ { "id", item.id }, { "text", item.text } });
    print_fake({ { "fake", "tray" }, { "call", "create" }, { "items", items }, { "tooltip", spec.tooltip } });
    if (m_options.tray_fails)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the tray is not available"));
    m_tray = std::move(spec);
    return std::make_unique<FakeTray>();
}

void FakeDesktop::emit_all(std::string_view event, Json const& payload)
{
    print_line({ { "event", event }, { "target", "all" }, { "payload", payload } });
}

void FakeDesktop::emit_to(std::string_view label, std::string_view event, Json const& payload)
{
    print_line({ { "event", event }, { "target", label }, { "payload", payload } });
}

void FakeDesktop::post_to_ui(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

bool FakeDesktop::on_ui_thread() const { return std::this_thread::get_id() == m_ui_thread; }

void FakeDesktop::request_exit(int code)
{
    {
        std::lock_guard lock(m_mutex);
        m_exit_code = code;
    }
    m_wake.notify_one();
}

void FakeDesktop::second_launch(std::vector<std::string> command_line)
{
    if (m_second_instance_handler)
        m_second_instance_handler(std::move(command_line));
}

void FakeDesktop::choose_tray_item(std::string const& id)
{
    if (m_tray.on_menu)
        m_tray.on_menu(id);
}

void FakeDesktop::read_standard_input()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        post_to_ui([this, line] {
            if (m_request_handler)
                m_request_handler(line);
        });
    }
    {
        std::lock_guard lock(m_mutex);
        m_input_ended = true;
    }
    m_wake.notify_one();
}

int FakeDesktop::run(platform::ApplicationContext const& context, std::function<Result<void>()> setup)
{
    m_ui_thread = std::this_thread::get_id();
    for (auto const& config : context.windows)
        m_windows.emplace(config.label, std::make_shared<FakeWindow>(config.label));

    if (auto const done = setup(); !done) {
        std::fprintf(stderr, "error while setting up the application: %s\n", done.error().message().c_str());
        return 101;
    }
    print_line({ { "setup", "done" } });

    std::thread reader([this] { read_standard_input(); });
    reader.detach(); // it may sit in a read of standard input when the loop ends

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] {
            return !m_queue.empty() || m_exit_code || (m_input_ended && m_pending_calls == 0);
        });
        if (m_exit_code)
            return *m_exit_code;
        if (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (m_input_ended && m_pending_calls == 0)
            return 0;
    }
}

} // namespace fenk::test_host
