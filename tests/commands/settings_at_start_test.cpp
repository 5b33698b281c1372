/*
 * Starts a real host on different states of settings.json and checks what it makes of them. Each
 * case gets its own data folder, waits for the host's setup line and ends the host. Only then does
 * it compare the "settings" line of the diagnostics log, the hotkey and context menu records, and
 * the settings file itself.
 */
#include <optional>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;

// The detail of the first diagnostics line of `stage`.
std::string detail_of(std::filesystem::path const& log, std::string_view stage)
{
    // A stage stands between two tabs, and the detail runs to the end of the line:
    // "\tsettings\tpath=/a\n" gives "path=/a". If the last line has no newline, the huge length
    // that results makes `substr` stop at the end of the text. A missing stage gives "", which
    // can't match an expected detail, as those begin with "path=".
    std::string const text = testkit::read_file(log);
    std::string const marker = "\t" + std::string(stage) + "\t";
    auto const at = text.find(marker);
    if (at == std::string::npos)
        return "";
    auto const start = at + marker.size();
    return text.substr(start, text.find('\n', start) - start);
}

TEST(SettingsAtStart, the_settings_line_tells_a_read_failure_from_a_parse_failure)
{
    // Members without their braces, so a case can add a key or put bytes in front. The hotkey key
    // is not among them, and its absence parses as false.
    constexpr char const* five
        = R"("conflictStrategy":"prompt","speedCapMbps":0,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true)";
    struct Case {
        char const* name;
        std::optional<std::string> file; // none: no settings.json
        std::string detail_after_path;
        bool hotkey_thread;
        bool context_menu;
    };
    // A failed read has no `parsed_enabled` part; a failed parse has `read_ok=true` and the error.
    // In both the hotkey stays off, even where the file asks for it.
    std::vector<Case> const cases = {
        { "no file", std::nullopt, "; read_ok=false; error=No such file or directory (os error 2); enabled=false",
            false, false },
        { "not UTF-8", std::string("{\"conflictStrategy\":\"\xFF\"}"),
            "; read_ok=false; error=stream did not contain valid UTF-8; enabled=false", false, false },
        { "a required key missing", std::string(R"({"conflictStrategy":"prompt","globalHotkeyEnabled":true})"),
            "; read_ok=true; parsed_enabled=Err(missing field `speedCapMbps`); enabled=false", false, false },
        { "a byte order mark", "\xEF\xBB\xBF{" + std::string(five) + R"(,"globalHotkeyEnabled":true})",
            "; read_ok=true; parsed_enabled=Err(a byte order mark is not allowed at the start of the text); "
            "enabled=false",
            false, false },
        { "the hotkey off", "{" + std::string(five) + "}", "; read_ok=true; parsed_enabled=Ok(false); enabled=false",
            false, false },
        { "the hotkey on", "{" + std::string(five) + R"(,"globalHotkeyEnabled":true})",
            "; read_ok=true; parsed_enabled=Ok(true); enabled=true", true, false },
        { "the file manager's entry on", "{" + std::string(five) + R"(,"contextMenuEnabled":true})",
            "; read_ok=true; parsed_enabled=Ok(false); enabled=false", false, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        auto const data = dir / "data";
        if (c.file)
            testkit::write_file(data / "settings.json", *c.file);
        testkit::HostProcess host(
            { .data_dir = data, .environment = { { "XDG_CONFIG_HOME", (dir / "config").string() } } });
        // The setup line must come first, so that the host is not ended before it has started.
        ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("setup"); }));
        EXPECT_EQ(host.finish(), 0);

        EXPECT_EQ(detail_of(data / "hotkey-diagnostics.log", "settings"),
            "path=" + (data / "settings.json").string() + c.detail_after_path);
        EXPECT_EQ(host.fakes("hotkey").size(), c.hotkey_thread ? 1u : 0u);
        EXPECT_EQ(host.fakes("context_menu").size(), c.context_menu ? 1u : 0u);
        // Reading at start never rewrites the file.
        if (c.file) {
            // Compared byte for byte, so even the invalid byte and the byte order mark must
            // survive.
            EXPECT_EQ(testkit::read_file(data / "settings.json"), *c.file);
        }
    }
}

} // namespace
} // namespace fenk
