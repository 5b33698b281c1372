/*
 * Compares generated desktop entries with their exact expected bytes. An AutostartProgram goes in
 * and the entry's text comes out, and the later cases cut that text at `Exec=` to concentrate on
 * quoting, since a path has to survive two readers one after the other.
 */
#include <gtest/gtest.h>

#include "platform/linux/autostart_entry.h"

namespace fenk::platform {
namespace {

TEST(AutostartEntry, the_whole_entry)
{
    AutostartProgram const program { .identifier = "com.fenk.app", .name = "Fenk", .executable = "/opt/fenk/fenk" };
    EXPECT_EQ(autostart_entry_name(program.identifier), "com.fenk.app.desktop");
    EXPECT_EQ(autostart_entry_text(program),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Fenk\n"
        "Exec=\"/opt/fenk/fenk\"\n");
}

// Two layers of escaping add up here. A quote in the path becomes `\"` for the argument splitter,
// and the key-file layer doubles that backslash, giving `\\"`. A single backslash therefore ends
// up as four, while a line feed needs only the key-file form `\n`.
TEST(AutostartEntry, exec_quotes_the_path_as_one_argument)
{
    struct Case {
        char const* path;
        char const* exec;
    };
    // Each expected text is what GLib's key-file reader and argument splitter turn
    // back into the path (checked by hand against GLib 2.74).
    Case const cases[] = {
        { "/opt/fenk/fenk", R"("/opt/fenk/fenk")" },
        { "/opt/my apps/fenk", R"("/opt/my apps/fenk")" },
        { "/opt/fe\"nk", R"("/opt/fe\\"nk")" },
        { "/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")" },
        { "/opt/a\\b", R"("/opt/a\\\\b")" },
        { "/opt/100%/%f", R"("/opt/100%%/%%f")" },
        { "/opt/new\nline\ttab\rcr", R"("/opt/new\nline\ttab\rcr")" },
        { "/opt/it's;#<>|&*?()~", R"("/opt/it's;#<>|&*?()~")" },
        { "/opt/\xC3\xA9t\xC3\xA9", "\"/opt/\xC3\xA9t\xC3\xA9\"" },
    };
    for (auto const& c : cases) {
        AutostartProgram const program { .identifier = "com.fenk.app", .name = "Fenk", .executable = c.path };
        auto const text = autostart_entry_text(program);
        // The cut runs to the end of the text, so this also fails if anything follows the Exec
        // line.
        EXPECT_EQ(text.substr(text.find("Exec=")), std::string("Exec=") + c.exec + "\n") << c.path;
    }
}

TEST(AutostartEntry, a_path_that_is_not_utf8_is_written_with_replacement_characters)
{
    AutostartProgram const program { .identifier = "com.fenk.app", .name = "Fenk", .executable = "/opt/f\xFFnk" };
    // The byte 0xFF cannot occur in UTF-8; the three bytes expected in its place encode U+FFFD.
    auto const text = autostart_entry_text(program);
    EXPECT_EQ(text.substr(text.find("Exec=")), "Exec=\"/opt/f\xEF\xBF\xBDnk\"\n");
}

TEST(AutostartEntry, string_values_escape_what_a_key_file_would_change)
{
    // Only the leading space is escaped; the trailing one stays a plain space.
    EXPECT_EQ(desktop_string_value(" lead and trail "), "\\slead and trail ");
    EXPECT_EQ(desktop_string_value("a\\b\nc\td\re"), "a\\\\b\\nc\\td\\re");
}

} // namespace
} // namespace fenk::platform
