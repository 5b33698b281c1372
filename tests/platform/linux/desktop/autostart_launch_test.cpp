// The login entry as a GLib-based session reads and starts it: whatever the program's
// path holds, the session starts exactly that program, with no argument.

#include <filesystem>
#include <string>

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/linux/autostart_entry.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

namespace fs = std::filesystem;

// Starts the entry as the session does and answers what the started program saw: its
// argument count and its own path, or the reason it did not run.
std::string start_as_the_session_does(fs::path const& entry, fs::path const& report)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info)
        return "GLib refused the entry";
    GPid pid = 0;
    GError* error = nullptr;
    gboolean const started = g_desktop_app_info_launch_uris_as_manager(
        info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid child, gpointer data) { *static_cast<GPid*>(data) = child; }, &pid, &error);
    g_object_unref(info);
    if (!started) {
        std::string reason = error ? error->message : "no reason";
        g_clear_error(&error);
        return "not started: " + reason;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!fs::exists(report))
        return "the program did not run";
    return testkit::read_file(report);
}

TEST(AutostartLaunch, the_session_starts_exactly_the_program_named)
{
    // A percent sign is left out: GLib 2.74 looks for the program before it undoes "%%",
    // so it starts no program whose path holds one.
    char const* const names[] = {
        "fenk",
        "my apps",
        " lead and trail ",
        "fe\"nk",
        "$HOME`id`",
        "a\\b",
        "a\\\"b",
        "x\\$y",
        "it's;#<>|&*?()~",
        "new\nline\ttab\rcr",
        "\xC3\xA9t\xC3\xA9",
    };
    testkit::TempDir const dir;
    int index = 0;
    for (char const* name : names) {
        fs::path const folder = dir / std::to_string(index++);
        fs::path const program = folder / name;
        fs::path const report = folder / "report";
        testkit::write_file(program, "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$0\" > '" + report.string() + "'\n");
        fs::permissions(program, fs::perms::owner_all);
        fs::path const entry = folder / "com.fenk.app.desktop";
        testkit::write_file(
            entry, autostart_entry_text({ .identifier = "com.fenk.app", .name = "Fenk", .executable = program }));

        EXPECT_EQ(start_as_the_session_does(entry, report), "0\n" + program.string()) << testkit::read_file(entry);
    }
}

} // namespace
} // namespace fenk::platform
