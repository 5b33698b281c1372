/*
 * Drives a running host process through get_settings, save_settings and set_f_theme, and compares
 * its answers, the files on disk, the diagnostics log and the emitted events with expected texts.
 * A test plants files in the fixture's temporary folders where it needs them, starts the host on
 * options(), sends commands with call() and ends the process with finish(). The JSON constants at
 * the top are shared references for the answer form and the file form, so a new setting or a
 * changed default has to be carried through them together. The tests pin the order of a save:
 * arguments are checked first, then the autostart entry is handled, then the settings file is
 * written, then a diagnostics line is added. A failure at one step leaves the later ones undone.
 */
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "testkit/host_process.h"
#include "testkit/immutable_folder.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;

// Compared as text with dump(), so key order and the absence of spaces count as much as the
// values. The keys are not in alphabetical order, which means the JSON type has to keep them in
// the order they arrived.
constexpr char const* defaults_answer
    = R"({"conflictStrategy":"prompt","speedCapMbps":0,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true,)"
      R"("keepAwake":false,"completionAction":"nothing","preAllocate":false,"contextMenuEnabled":false,)"
      R"("globalHotkeyEnabled":false,"pinnedDestinations":[],"routingRules":[],"fTheme":"titanium","floatingFEnabled":false})";

// A record with lists, in the positional and object forms the reader takes.
constexpr char const* full_record
    = R"({"conflictStrategy":"keep_both","speedCapMbps":12,"autoSanitize":true,"runOnStartup":false,)"
      R"("notificationSounds":false,"keepAwake":true,"completionAction":"sleep","preAllocate":false,)"
      R"("contextMenuEnabled":true,"globalHotkeyEnabled":true,"pinnedDestinations":["/srv/a \"q\"","C:\\x"],)"
      R"("routingRules":[{"extension":"jpg","destination":"/photos"},["png","/png"]],"fTheme":"spatial","floatingFEnabled":true})";

// What full_record must look like on disk: the same keys in the same order, indented by two
// spaces, with no newline after the last brace. The second routing rule went in as the pair
// ["png","/png"] and is written as an object with named keys.
constexpr char const* full_record_file = R"({
  "conflictStrategy": "keep_both",
  "speedCapMbps": 12,
  "autoSanitize": true,
  "runOnStartup": false,
  "notificationSounds": false,
  "keepAwake": true,
  "completionAction": "sleep",
  "preAllocate": false,
  "contextMenuEnabled": true,
  "globalHotkeyEnabled": true,
  "pinnedDestinations": [
    "/srv/a \"q\"",
    "C:\\x"
  ],
  "routingRules": [
    {
      "extension": "jpg",
      "destination": "/photos"
    },
    {
      "extension": "png",
      "destination": "/png"
    }
  ],
  "fTheme": "spatial",
  "floatingFEnabled": true
})";

// The defaults in file form, apart from fTheme, which is "glass" where the default is "titanium".
// One test compares with it directly, and another edits it into the record it expects.
constexpr char const* glass_defaults_file = R"({
  "conflictStrategy": "prompt",
  "speedCapMbps": 0,
  "autoSanitize": false,
  "runOnStartup": false,
  "notificationSounds": true,
  "keepAwake": false,
  "completionAction": "nothing",
  "preAllocate": false,
  "contextMenuEnabled": false,
  "globalHotkeyEnabled": false,
  "pinnedDestinations": [],
  "routingRules": [],
  "fTheme": "glass",
  "floatingFEnabled": false
})";

// The five required keys, with runOnStartup as given.
HostJson minimal_record(bool run_on_startup = false)
{
    // A braced list of pairs that each begin with a string becomes a JSON object. The remaining
    // settings are left out on purpose, so a save of this record also shows that the reader fills
    // them in.
    return { { "conflictStrategy", "prompt" }, { "speedCapMbps", 0 }, { "autoSanitize", false },
        { "runOnStartup", run_on_startup }, { "notificationSounds", true } };
}

// Every command test gets its own data and configuration folders, so that no save
// touches the autostart folder of the user running the tests.
class SettingsCommands : public ::testing::Test {
public:
    // The paths are worked out from m_dir on each call and nothing is created here. A test can
    // therefore check that a folder or file does not exist after a refused command.
    std::filesystem::path data() const { return m_dir / "data"; }
    std::filesystem::path config() const { return m_dir / "config"; }
    std::filesystem::path settings_file() const { return data() / "settings.json"; }
    std::filesystem::path autostart_entry() const { return config() / "autostart" / "com.fenk.app.desktop"; }

    testkit::HostOptions options() const
    {
        // HOME too: an installed Fenk in the tester's ~/.local would be the program the
        // login entry names.
        return { .data_dir = data(),
            .environment = { { "XDG_CONFIG_HOME", config().string() }, { "HOME", (m_dir / "home").string() } } };
    }

    // The details of the diagnostics lines of one stage, in order.
    std::vector<std::string> diagnostics(std::string_view stage) const
    {
        // A log line holds three fields divided by tabs: a first field, the stage and the detail.
        // A missing log gives an empty list, so a test that expects no line passes whether or not
        // the host created the file.
        std::vector<std::string> details;
        if (!std::filesystem::exists(data() / "hotkey-diagnostics.log"))
            return details;
        std::string const text = testkit::read_file(data() / "hotkey-diagnostics.log");
        std::size_t at = 0;
        while (at < text.size()) {
            auto const end = text.find('\n', at);
            std::string_view const line(text.data() + at, end - at);
            // For "1700\tsettings_save\tpath=/d" the tabs are at 4 and 18, so the stage is the 13
            // characters from 5 and the detail starts at 19. Only the first two tabs divide the
            // line; a later one stays part of the detail.
            auto const first = line.find('\t');
            auto const second = line.find('\t', first + 1);
            if (line.substr(first + 1, second - first - 1) == stage)
                details.emplace_back(line.substr(second + 1));
            at = end + 1;
        }
        return details;
    }

    // The test framework builds a new fixture object for each test, so settings saved by one test
    // are not seen by the next.
    testkit::TempDir m_dir;
};

TEST_F(SettingsCommands, get_settings_answers_the_defaults_without_a_file)
{
    testkit::HostProcess host(options());
    auto const answer = host.call("get_settings");
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    // Reading must not create the file as a side effect, which the next check confirms while the
    // host is still running.
    EXPECT_EQ(answer["ok"].dump(), defaults_answer);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(SettingsCommands, a_saved_record_is_written_in_file_form_and_read_back)
{
    testkit::HostProcess host(options());
    auto const saved = host.call("save_settings", { { "settings", HostJson::parse(full_record) } });
    EXPECT_EQ(saved["ok"], nullptr) << saved.dump();
    // The whole file is compared, so a change in indentation, key order or the escaping of the
    // quotes and the backslash fails here too.
    EXPECT_EQ(testkit::read_file(settings_file()), full_record_file);
    // The exact list of names also shows that the save left no temporary file and no copy beside
    // the settings.
    EXPECT_EQ(testkit::names_in(data()), (std::vector<std::string> { "hotkey-diagnostics.log", "settings.json" }));

    auto const answer = host.call("get_settings");
    auto expected = HostJson::parse(full_record);
    // The answer gives the positional rule back in object form, so the expected record needs that
    // one element rewritten before the texts can match.
    expected["routingRules"][1] = { { "extension", "png" }, { "destination", "/png" } };
    EXPECT_EQ(answer["ok"].dump(), expected.dump());

    EXPECT_EQ(diagnostics("settings_save"),
        std::vector<std::string> { "path=" + settings_file().string() + "; global_hotkey_enabled=true" });
    EXPECT_EQ(host.finish(), 0);
}

// Two things happen to a record on its way through the reader: the unknown key "legacy" is
// dropped, and the keys that the file lacks are filled with defaults. Saving the answer then
// writes the full set of known keys.
TEST_F(SettingsCommands, keys_the_reader_skipped_are_not_written_again)
{
    testkit::write_file(settings_file(),
        R"({"conflictStrategy":"skip","speedCapMbps":7,"autoSanitize":false,)"
        R"("runOnStartup":false,"notificationSounds":true,"legacy":[1,2,3]})");
    testkit::HostProcess host(options());
    auto const read = host.call("get_settings")["ok"];
    EXPECT_EQ(read["conflictStrategy"], "skip");
    EXPECT_EQ(read["speedCapMbps"], 7);
    EXPECT_FALSE(read.contains("legacy"));

    EXPECT_EQ(host.call("save_settings", { { "settings", read } })["ok"], nullptr);
    // Each replacement length is that of the text searched for, quotes included: 8 for "prompt"
    // and 7 for "glass", while "speedCapMbps": 0 takes 14 for the quoted key and 3 for the colon,
    // space and digit. A changed search text needs its length changed with it.
    std::string expected = glass_defaults_file;
    expected.replace(expected.find("\"prompt\""), 8, "\"skip\"");
    expected.replace(expected.find("\"speedCapMbps\": 0"), 17, "\"speedCapMbps\": 7");
    expected.replace(expected.find("\"glass\""), 7, "\"titanium\"");
    EXPECT_EQ(testkit::read_file(settings_file()), expected);
    EXPECT_EQ(diagnostics("settings_save"),
        std::vector<std::string> { "path=" + settings_file().string() + "; global_hotkey_enabled=false" });
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(SettingsCommands, a_bad_settings_argument_is_refused_and_nothing_is_written)
{
    // Both helpers start from a record with runOnStartup true. If a bad record were accepted, the
    // save would create the autostart entry, and the check on the configuration folder below would
    // notice.
    auto with = [](char const* key, HostJson value) {
        auto record = minimal_record(true);
        record[key] = std::move(value);
        return HostJson { { "settings", record } };
    };
    auto without = [](char const* key) {
        auto record = minimal_record(true);
        record.erase(key);
        return HostJson { { "settings", record } };
    };
    struct Case {
        HostJson args;
        std::string refusal;
    };
    std::string const prefix = "invalid args `settings` for command `save_settings`: ";
    // The number cases separate type from range. 10.5 and 1e2 are refused as floating point,
    // although 1e2 equals the whole number 100, while -1 and 4294967296 are integers outside u32,
    // the latter being 2^32, one past the largest value. A record may also be given as a list, but
    // then its length must match: 4 elements are refused where 14 are expected.
    std::vector<Case> const cases = {
        { HostJson::object(), prefix + "command save_settings missing required key settings" },
        { { { "settings", nullptr } }, prefix + "invalid type: null, expected struct AppSettings" },
        { { { "settings", "x" } }, prefix + R"(invalid type: string "x", expected struct AppSettings)" },
        { with("speedCapMbps", 10.5), prefix + "invalid type: floating point `10.5`, expected u32" },
        { with("speedCapMbps", HostJson::parse("1e2")), prefix + "invalid type: floating point `100.0`, expected u32" },
        { with("speedCapMbps", -1), prefix + "invalid value: integer `-1`, expected u32" },
        { with("speedCapMbps", 4294967296ull), prefix + "invalid value: integer `4294967296`, expected u32" },
        { with("keepAwake", nullptr), prefix + "invalid type: null, expected a boolean" },
        { with("routingRules", HostJson::parse(R"([["png"]])")),
            prefix + "invalid length 1, expected struct RoutingRule with 2 elements" },
        { without("notificationSounds"), prefix + "missing field `notificationSounds`" },
        { { { "settings", HostJson::parse(R"(["prompt",0,false,true])") } },
            prefix + "invalid length 4, expected struct AppSettings with 14 elements" },
    };
    // One process serves all the cases, so a refusal must also leave the host able to answer the
    // next command.
    testkit::HostProcess host(options());
    for (auto const& c : cases) {
        auto const answer = host.call("save_settings", c.args);
        // With a null default, a save that wrongly succeeds shows up as a mismatch with the
        // arguments printed, and the loop goes on to the next case.
        EXPECT_EQ(answer.value("err", HostJson()), c.refusal) << c.args.dump();
    }
    EXPECT_EQ(host.finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    // A missing configuration folder shows that the arguments are checked before the autostart
    // step begins.
    EXPECT_FALSE(std::filesystem::exists(config()));
    EXPECT_TRUE(diagnostics("settings_save").empty());
}

// Material names are case-sensitive, so "Glass" is unknown. A save replaces it with the default
// and still succeeds, whereas set_f_theme refuses the same word.
TEST_F(SettingsCommands, an_unknown_material_in_a_save_is_stored_as_titanium_without_an_event)
{
    testkit::HostProcess host(options());
    auto record = minimal_record();
    record["fTheme"] = "Glass";
    EXPECT_EQ(host.call("save_settings", { { "settings", record } })["ok"], nullptr);
    EXPECT_EQ(host.call("get_settings")["ok"]["fTheme"], "titanium");
    EXPECT_NE(testkit::read_file(settings_file()).find("\"fTheme\": \"titanium\""), std::string::npos);
    EXPECT_EQ(host.finish(), 0);
    // Asked once the host has ended, when no further event can arrive. A save does not announce
    // the material, even when it stores a different one from that sent.
    EXPECT_TRUE(host.events("f-theme-changed").empty());
}

// Starting from a record with no default material and many changed fields shows that the command
// rewrites fTheme alone and carries the other settings over from the file.
TEST_F(SettingsCommands, set_f_theme_stores_the_material_and_tells_every_window)
{
    testkit::HostProcess host(options());
    ASSERT_EQ(host.call("save_settings", { { "settings", HostJson::parse(full_record) } })["ok"], nullptr);
    EXPECT_EQ(host.call("set_f_theme", { { "theme", "glass" } })["ok"], "glass");

    std::string expected = full_record_file;
    // 9 is the length of "spatial" with its quotes. The rest of the file has to stay the same byte
    // for byte.
    expected.replace(expected.find("\"spatial\""), 9, "\"glass\"");
    EXPECT_EQ(testkit::read_file(settings_file()), expected);
    auto const events = host.events("f-theme-changed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["target"], "all");
    EXPECT_EQ(events[0]["payload"], "glass");
    EXPECT_EQ(host.finish(), 0);
}

// A string that names no material gets the command's own message, with nothing after the colon for
// an empty one. A number fails earlier, while the arguments are read, and gets the general
// argument text.
TEST_F(SettingsCommands, set_f_theme_refuses_what_is_no_material_and_writes_nothing)
{
    testkit::HostProcess host(options());
    EXPECT_EQ(host.call("set_f_theme", { { "theme", "Glass" } })["err"], "Unknown F material: Glass");
    EXPECT_EQ(host.call("set_f_theme", { { "theme", "" } })["err"], "Unknown F material: ");
    EXPECT_EQ(host.call("set_f_theme", { { "theme", 5 } })["err"],
        "invalid args `theme` for command `set_f_theme`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(host.finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_TRUE(host.events("f-theme-changed").empty());
}

TEST_F(SettingsCommands, set_f_theme_on_an_unreadable_file_writes_the_defaults_and_keeps_the_old_bytes)
{
    // The first three bytes are the UTF-8 byte order mark. The object after them also lacks three
    // of the five required keys.
    std::string const unreadable = "\xEF\xBB\xBF{\"conflictStrategy\":\"skip\",\"speedCapMbps\":9}";
    testkit::write_file(settings_file(), unreadable);
    testkit::HostProcess host(options());
    EXPECT_EQ(host.call("set_f_theme", { { "theme", "glass" } })["ok"], "glass");
    EXPECT_EQ(host.finish(), 0);

    // The values "skip" and 9 are not rescued from the unreadable file: the new one is built from
    // the defaults plus the requested material.
    EXPECT_EQ(testkit::read_file(settings_file()), glass_defaults_file);
    auto const events = host.events("f-theme-changed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["payload"], "glass");

    auto const names = testkit::names_in(data());
    // The checks by index need the names in alphabetical order, where "settings.json" comes before
    // the longer name that begins with it. The end of the copy's name varies, so only its
    // beginning is compared.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "hotkey-diagnostics.log");
    EXPECT_EQ(names[1], "settings.json");
    EXPECT_TRUE(names[2].starts_with("settings.json.unreadable-")) << names[2];
    EXPECT_EQ(testkit::read_file(data() / names[2]), unreadable);
}

// The page saves whole records built on what get_settings answered: the defaults,
// when the file did not read. The file's own content must survive that save.
TEST_F(SettingsCommands, a_save_over_a_file_that_does_not_read_keeps_the_old_bytes)
{
    // The comma before the closing brace makes this invalid JSON, although each member reads well
    // by itself.
    std::string const damaged = R"({"conflictStrategy":"skip","speedCapMbps":9,"pinnedDestinations":["/srv/a"],})";
    testkit::write_file(settings_file(), damaged);
    testkit::HostProcess host(options());
    auto record = host.call("get_settings")["ok"];
    EXPECT_EQ(record.dump(), defaults_answer);
    record["pinnedDestinations"] = HostJson::array({ "/srv/b" });
    EXPECT_EQ(host.call("save_settings", { { "settings", record } })["ok"], nullptr);
    // The next save finds a file that reads, and keeps no second copy.
    EXPECT_EQ(host.call("save_settings", { { "settings", record } })["ok"], nullptr);
    EXPECT_EQ(host.call("get_settings")["ok"]["pinnedDestinations"], HostJson::array({ "/srv/b" }));
    EXPECT_EQ(host.finish(), 0);

    auto const names = testkit::names_in(data());
    // Two saves were made, yet three names are found: the log, the settings and a single copy,
    // made by the first save.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "hotkey-diagnostics.log");
    EXPECT_EQ(names[1], "settings.json");
    EXPECT_TRUE(names[2].starts_with("settings.json.unreadable-")) << names[2];
    EXPECT_EQ(testkit::read_file(data() / names[2]), damaged);
}

TEST_F(SettingsCommands, a_save_over_a_file_past_the_read_limit_is_refused)
{
    // 1024 * 1024 is 1048576, the limit named in the message, so this file is exactly one byte too
    // long.
    std::string const oversized(1024 * 1024 + 1, ' ');
    testkit::write_file(settings_file(), oversized);
    testkit::HostProcess host(options());
    auto const answer = host.call("save_settings", { { "settings", minimal_record() } });
    EXPECT_EQ(answer.value("err", HostJson()), settings_file().string() + " is larger than 1048576 bytes");
    EXPECT_EQ(host.finish(), 0);
    // Compared inside EXPECT_TRUE, so a failure prints the short message and not two texts of a
    // megabyte each.
    EXPECT_TRUE(testkit::read_file(settings_file()) == oversized) << "the file was rewritten";
    EXPECT_TRUE(diagnostics("settings_save").empty());
}

// A record whose file form the reader would refuse is not written: the file keeps
// the settings it held, and they still read.
TEST_F(SettingsCommands, a_record_too_large_to_read_back_is_refused_and_the_file_kept)
{
    testkit::HostProcess host(options());
    auto record = minimal_record();
    record["speedCapMbps"] = 7;
    ASSERT_EQ(host.call("save_settings", { { "settings", record } })["ok"], nullptr);
    std::string const kept = testkit::read_file(settings_file());
    // This one destination is 1048577 bytes long, a slash and 1048576 letters, so it passes the
    // limit before the other keys are counted.
    record["pinnedDestinations"] = HostJson::array({ "/" + std::string(1024 * 1024, 'p') });
    EXPECT_EQ(host.call("save_settings", { { "settings", record } }).value("err", HostJson()),
        "These settings are too large to save: settings.json holds at most 1048576 bytes.");
    EXPECT_EQ(host.call("get_settings")["ok"]["speedCapMbps"], 7);
    // Changing the material starts from the stored record. Had the file become unreadable, the
    // defaults would be written and the 7 looked for below would be lost.
    EXPECT_EQ(host.call("set_f_theme", { { "theme", "glass" } })["ok"], "glass") << "the file still reads";
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(testkit::names_in(data()), (std::vector<std::string> { "hotkey-diagnostics.log", "settings.json" }));
    EXPECT_NE(testkit::read_file(settings_file()).find("\"speedCapMbps\": 7"), std::string::npos) << kept;
}

TEST_F(SettingsCommands, the_autostart_entry_follows_run_on_startup_on_every_save)
{
    // The expected entry holds the host's own path with links resolved, hence canonical(). Without
    // the variable there is no path to compare with, so the test stops here.
    char const* host_binary = std::getenv("FENK_TEST_HOST");
    ASSERT_NE(host_binary, nullptr);
    std::string const entry = "[Desktop Entry]\nType=Application\nName=Fenk\nExec=\""
        + std::filesystem::canonical(host_binary).string() + "\"\n";

    testkit::HostProcess host(options());
    EXPECT_EQ(host.call("save_settings", { { "settings", minimal_record(true) } })["ok"], nullptr);
    EXPECT_EQ(testkit::read_file(autostart_entry()), entry);

    // Written again on every save, changed or not.
    testkit::write_file(autostart_entry(), "stale");
    EXPECT_EQ(host.call("save_settings", { { "settings", minimal_record(true) } })["ok"], nullptr);
    EXPECT_EQ(testkit::read_file(autostart_entry()), entry);
    // The exact list shows that rewriting the entry leaves no temporary file in the autostart
    // folder.
    EXPECT_EQ(testkit::names_in(config() / "autostart"), std::vector<std::string> { "com.fenk.app.desktop" });

    EXPECT_EQ(host.call("save_settings", { { "settings", minimal_record(false) } })["ok"], nullptr);
    EXPECT_FALSE(std::filesystem::exists(autostart_entry()));
    // Nothing to delete is no failure.
    EXPECT_EQ(host.call("save_settings", { { "settings", minimal_record(false) } })["ok"], nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(config() / "autostart"));
    EXPECT_EQ(host.finish(), 0);
    // One line for each of the four saves, including those that changed nothing and those that
    // removed the entry.
    EXPECT_EQ(diagnostics("settings_save").size(), 4u);
}

TEST_F(SettingsCommands, an_autostart_failure_stops_the_save_before_the_file)
{
    struct Case {
        char const* name;
        // The preparation gets the fixture as an argument because the cases are built from lambdas
        // that capture nothing. It uses the path methods from outside, which is why the fixture
        // declares them public.
        std::function<void(SettingsCommands const&)> prepare;
        bool run_on_startup;
        std::optional<std::string> refusal; // none: the save succeeds
    };
    // The first case fails although no entry is wanted, so the configuration folder is opened in
    // either case. The other two plant the same folder under the entry's name: writing the entry
    // is then an error that ends the save, while failing to delete it is not.
    std::vector<Case> const cases = {
        { "the configuration folder is a file", [](auto const& t) { testkit::write_file(t.config(), "x"); }, false,
            "Cannot open startup registry key: Not a directory (os error 3)" },
        { "the entry's name is a folder",
            [](auto const& t) { std::filesystem::create_directories(t.autostart_entry()); }, true,
            "Cannot write registry value: Is a directory (os error 5)" },
        { "an entry that cannot be deleted is ignored",
            [](auto const& t) { std::filesystem::create_directories(t.autostart_entry()); }, false, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one temporary folder. Without this cleaning, the plain file that the
        // first case puts at config() would keep the second from creating folders below it.
        std::filesystem::remove_all(config());
        std::filesystem::remove_all(data());
        c.prepare(*this);
        testkit::HostProcess host(options());
        auto const answer = host.call("save_settings", { { "settings", minimal_record(c.run_on_startup) } });
        EXPECT_EQ(host.finish(), 0);
        if (c.refusal) {
            EXPECT_EQ(answer.value("err", HostJson()), *c.refusal);
            // No settings file and no diagnostics line: the autostart step comes first, so its
            // failure leaves the stored settings and the login entry in agreement.
            EXPECT_FALSE(std::filesystem::exists(settings_file()));
            EXPECT_TRUE(diagnostics("settings_save").empty());
        } else {
            EXPECT_EQ(answer["ok"], nullptr) << answer.dump();
            EXPECT_TRUE(std::filesystem::exists(settings_file()));
            EXPECT_EQ(diagnostics("settings_save").size(), 1u);
        }
    }
}

TEST_F(SettingsCommands, a_file_that_cannot_be_replaced_stays_whole)
{
    testkit::HostProcess host(options());
    // The good record must be saved before the folder is frozen, as a new name could not be added
    // afterwards.
    ASSERT_EQ(host.call("save_settings", { { "settings", HostJson::parse(full_record) } })["ok"], nullptr);
    auto const before = testkit::names_in(data());

    // Kept as a named object so that the folder stays frozen while the commands below run. Where
    // the system does not allow freezing, the test is skipped, since the saves would then succeed.
    testkit::ImmutableFolder const frozen(data());
    if (!frozen.is_set())
        GTEST_SKIP() << testkit::immutable_unavailable;
    auto const answer = host.call("save_settings", { { "settings", minimal_record() } });
    EXPECT_EQ(answer.value("err", HostJson()), "Operation not permitted (os error 5)");
    EXPECT_EQ(host.call("set_f_theme", { { "theme", "glass" } }).value("err", HostJson()),
        "Operation not permitted (os error 5)");
    EXPECT_EQ(host.finish(), 0);

    EXPECT_EQ(testkit::read_file(settings_file()), full_record_file);
    EXPECT_EQ(testkit::names_in(data()), before);
    // The line comes from the first save; the refused one adds none. The refused set_f_theme
    // likewise sends no event, so windows are not told of a material that was not stored.
    EXPECT_EQ(diagnostics("settings_save").size(), 1u);
    EXPECT_TRUE(host.events("f-theme-changed").empty());
}

// Starts the host with a limit on the size of the files it writes, as a disk that
// fills up half-way would: the temporary file is created, its write then fails.
std::unique_ptr<testkit::HostProcess> host_with_file_size_limit(testkit::HostOptions options, rlim_t limit)
{
    // A child process inherits the limits and ignored signals of its parent, so they are set here,
    // in the test process, just before the host starts, and put back afterwards.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit keeps its old value, because raising it again
    // would need special rights.
    rlimit const small { limit, old.rlim_max };
    setrlimit(RLIMIT_FSIZE, &small);
    // Ignored signals stay ignored in the host: the write fails with EFBIG instead.
    auto const old_handler = std::signal(SIGXFSZ, SIG_IGN);
    auto host = std::make_unique<testkit::HostProcess>(std::move(options));
    std::signal(SIGXFSZ, old_handler);
    setrlimit(RLIMIT_FSIZE, &old);
    return host;
}

TEST_F(SettingsCommands, a_write_that_fails_half_way_leaves_the_old_file_and_no_temporary)
{
    // Written before the limit applies, and by the test itself, so the host's first write to the
    // settings is the one that fails.
    testkit::write_file(settings_file(), full_record_file);
    auto const host = host_with_file_size_limit(options(), 64 * 1024);

    auto record = minimal_record();
    record["pinnedDestinations"] = HostJson::array();
    // Each name has 48 characters before its number, so 2000 of them take at least 96000 bytes.
    // That is past the 65536 the host may write, yet far below 1048576, so the save gets past the
    // size check and fails during the write.
    for (int i = 0; i < 2000; ++i)
        record["pinnedDestinations"].push_back("/srv/a-long-enough-folder-name-to-fill-the-file/" + std::to_string(i));
    auto const answer = host->call("save_settings", { { "settings", record } });
    EXPECT_EQ(answer.value("err", HostJson()), "File too large (os error 223)");
    EXPECT_EQ(host->finish(), 0);

    // The old bytes survive because the new record goes to a temporary file first, and the list of
    // names below shows that this file was removed after the failure.
    EXPECT_EQ(testkit::read_file(settings_file()), full_record_file);
    EXPECT_EQ(testkit::names_in(data()), (std::vector<std::string> { "hotkey-diagnostics.log", "settings.json" }));
    EXPECT_TRUE(diagnostics("settings_save").empty());
}

} // namespace
} // namespace fenk
