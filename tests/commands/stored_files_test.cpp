// Stored files a user (or another program) left in odd shapes in the data folder:
// FIFOs, links and oversized files must neither stall the program nor be written
// through, and what does not read is treated as a file that does not read.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/host_process.h"
#include "testkit/immutable_folder.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testkit::HostJson;

bool is_setup_done(HostJson const& line) { return line.contains("setup"); }

HostJson history_entry(std::uint64_t id)
{
    return { { "id", id }, { "timestamp", id / 1000 }, { "sources", { "/src" } }, { "destination", "/dst" },
        { "totalFiles", 1 }, { "filesCopied", 1 }, { "filesSkipped", 0 }, { "filesErrored", 0 }, { "totalBytes", 1 },
        { "elapsedSecs", 1.0 }, { "avgSpeedMbps", 1.0 } };
}

TEST(StoredFiles, fifos_in_place_of_the_stored_files_stall_nothing)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "data");
    for (auto const* name : { "settings.json", "window-state.json", "history.jsonl" })
        ASSERT_EQ(::mkfifo((dir / "data" / name).c_str(), 0600), 0) << name;

    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done, 10s)) << "start-up waited on a FIFO";
    EXPECT_EQ(host.call("get_settings", HostJson::object(), "main", 10s)["ok"]["speedCapMbps"], 0);
    EXPECT_EQ(host.call("get_transfer_history", HostJson::object(), "main", 10s)["ok"], HostJson::array());
    auto const appended
        = host.call("append_transfer_history", { { "entry", history_entry(1700000000000) } }, "main", 10s);
    EXPECT_TRUE(appended.contains("err")) << appended.dump();
    // Commands after them are still served.
    EXPECT_EQ(host.call("get_transfer_history", HostJson::object(), "main", 10s)["ok"], HostJson::array());
    EXPECT_EQ(host.finish(), 0);
}

TEST(StoredFiles, an_oversized_settings_file_reads_as_one_that_does_not_read_and_is_not_rewritten)
{
    testkit::TempDir dir;
    // Valid JSON, but far larger than any settings file: padding after the record.
    std::string const record
        = R"({"conflictStrategy":"skip","speedCapMbps":7,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})";
    std::string const padded = record + std::string(2 * 1024 * 1024, ' ');
    testkit::write_file(dir / "data/settings.json", padded);
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_EQ(host.call("get_settings")["ok"]["speedCapMbps"], 0) << "the defaults";
    EXPECT_TRUE(host.call("set_f_theme", { { "theme", "glass" } }).contains("err"));
    EXPECT_EQ(fs::file_size(dir / "data/settings.json"), padded.size()) << "what did not read is kept";
    EXPECT_EQ(host.finish(), 0);
}

TEST(StoredFiles, a_link_in_place_of_the_history_is_not_appended_through)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "elsewhere.txt", "someone else's file\n");
    fs::create_directories(dir / "data");
    fs::create_symlink(dir / "elsewhere.txt", dir / "data/history.jsonl");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_TRUE(host.call("append_transfer_history", { { "entry", history_entry(1700000000000) } }).contains("err"));
    EXPECT_EQ(testkit::read_file(dir / "elsewhere.txt"), "someone else's file\n");
    EXPECT_EQ(host.finish(), 0);
}

TEST(StoredFiles, the_history_and_the_data_folder_are_their_owners_alone)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_EQ(host.call("append_transfer_history", { { "entry", history_entry(1700000000000) } })["ok"], nullptr);
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(fs::status(dir / "data/history.jsonl").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "data").permissions() & fs::perms::all, fs::perms::owner_all);
}

// What may stand under a stored name instead of what the program keeps there.
enum class Intruder { Folder, File, DanglingLink, Fifo };

char const* intruder_name(Intruder intruder)
{
    switch (intruder) {
    case Intruder::Folder:
        return "a folder";
    case Intruder::File:
        return "a file";
    case Intruder::DanglingLink:
        return "a dangling link";
    case Intruder::Fifo:
        return "a FIFO";
    }
    return "";
}

void plant(Intruder intruder, fs::path const& path, fs::path const& link_target)
{
    switch (intruder) {
    case Intruder::Folder:
        fs::create_directories(path / "inside");
        break;
    case Intruder::File:
        testkit::write_file(path, "not a folder");
        break;
    case Intruder::DanglingLink:
        fs::create_symlink(link_target, path);
        break;
    case Intruder::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    }
}

// The intruder as it was planted: its kind, a folder's content, a file's bytes and a
// link's target, which nothing may have created.
bool still_in_place(Intruder intruder, fs::path const& path, fs::path const& link_target)
{
    switch (intruder) {
    case Intruder::Folder:
        return fs::is_directory(fs::symlink_status(path))
            && testkit::names_in(path) == std::vector<std::string> { "inside" };
    case Intruder::File:
        return fs::is_regular_file(fs::symlink_status(path)) && testkit::read_file(path) == "not a folder";
    case Intruder::DanglingLink:
        return fs::is_symlink(fs::symlink_status(path)) && fs::read_symlink(path) == link_target
            && !fs::exists(fs::symlink_status(link_target));
    case Intruder::Fifo:
        return fs::is_fifo(fs::symlink_status(path));
    }
    return false;
}

// The folders of one run of every store's commands: the data folder, a source file
// and an empty destination.
struct StoreRun {
    testkit::TempDir dir;
    fs::path data = dir / "data";
    fs::path dest = dir / "dest";

    StoreRun()
    {
        fs::create_directories(data);
        fs::create_directories(dest);
        testkit::write_file(dir / "a.txt", "a");
    }

    testkit::HostOptions options() const
    {
        // The settings save writes the autostart entry under the configuration folder.
        return { .data_dir = data,
            .environment = { { "XDG_CONFIG_HOME", (dir / "config").string() }, { "HOME", (dir / "home").string() } } };
    }
};

enum class ClearHistory { Yes, No };

// Runs every command that reads or writes a stored file (the history's clear unless
// told not to), and a drag of the floating F that stores its place. A command whose
// store is in `failing` may be refused, with a text of the program's own; every other
// command must succeed, and the verified copy must complete unless its journal's
// folder is failing.
void run_every_store_command(testkit::HostProcess& host, StoreRun const& run, std::vector<std::string> const& failing,
    ClearHistory clear = ClearHistory::Yes)
{
    auto const may_fail = [&](std::initializer_list<char const*> stores) {
        return std::ranges::any_of(
            stores, [&](char const* name) { return std::ranges::find(failing, name) != failing.end(); });
    };
    // Answers whether the command succeeded.
    auto const call
        = [&](std::string const& command, HostJson args, bool may_be_refused, std::string const& window = "main") {
              auto const answer = host.call(command, std::move(args), window, 10s);
              if (!answer.contains("err"))
                  return true;
              EXPECT_TRUE(may_be_refused) << command << ": " << answer.dump();
              EXPECT_TRUE(answer["err"].is_string()) << command << ": " << answer.dump();
              auto const text = answer["err"].is_string() ? answer["err"].get<std::string>() : std::string();
              EXPECT_FALSE(text.empty()) << command;
              EXPECT_EQ(text.find("exception"), std::string::npos) << command << ": " << text;
              return false;
          };

    call("get_settings", HostJson::object(), false);
    call("save_settings",
        { { "settings",
            { { "conflictStrategy", "skip" }, { "speedCapMbps", 0 }, { "autoSanitize", false },
                { "runOnStartup", false }, { "notificationSounds", true } } } },
        may_fail({ "settings.json" }));
    call("set_f_theme", { { "theme", "glass" } }, may_fail({ "settings.json" }));
    call("get_transfer_history", HostJson::object(), false);
    call("append_transfer_history", { { "entry", history_entry(1700000000000) } }, may_fail({ "history.jsonl" }));
    call("list_saved_workflows", HostJson::object(), may_fail({ "saved-workflows.json" }));
    call("save_workflow",
        { { "id", nullptr }, { "name", "W" }, { "destination", run.dest.string() }, { "verifiedDelivery", false } },
        may_fail({ "saved-workflows.json" }));
    call("remove_workflow", { { "id", "none" } }, may_fail({ "saved-workflows.json" }));
    call("record_hotkey_diagnostic", { { "stage", "test" }, { "detail", "line" } }, false);
    call("get_hotkey_diagnostics", HostJson::object(), may_fail({ "hotkey-diagnostics.log" }));
    // Leaving the full presentation stores the window's geometry.
    call("set_presentation", { { "mode", "compact" }, { "activate", false } }, false);
    call("set_presentation", { { "mode", "full" }, { "activate", false } }, false);

    // A verified copy writes a receipt journal and diagnostics lines.
    auto const destination = run.dest / ("copy-" + std::to_string(host.pid()));
    fs::create_directories(destination);
    bool const copying = call("copy_files",
        { { "sources", { (run.dir / "a.txt").string() } }, { "destination", destination.string() },
            { "symlinkMode", false }, { "privacyGuard", false }, { "verifiedDelivery", true } },
        may_fail({ "verified-delivery" }));
    if (copying) {
        auto const end = host.wait_for(
            [](HostJson const& line) {
                auto const event = line.value("event", "");
                return event == "transfer-complete" || event == "transfer-error" || event == "transfer-cancelled";
            },
            20s);
        ASSERT_TRUE(end) << "the copy never ended";
        if (!may_fail({ "verified-delivery" })) {
            EXPECT_EQ((*end)["event"], "transfer-complete") << end->dump();
        }
    }
    if (clear == ClearHistory::Yes)
        call("clear_transfer_history", HostJson::object(), may_fail({ "history.jsonl", "verified-delivery" }));

    auto const f_position = run.data / "f-position.json";
    auto const stored_place = [&] {
        return fs::is_regular_file(fs::symlink_status(f_position)) ? std::optional(testkit::read_file(f_position))
                                                                   : std::nullopt;
    };
    auto const place_before = stored_place();
    host.send({ { "window_event", { { "label", "quick-route" }, { "kind", "state" }, { "visible", true } } } });
    call("begin_f_drag", HostJson::object(), false, "quick-route");
    host.send({ { "window_event", { { "label", "quick-route" }, { "kind", "move" }, { "x", 400 }, { "y", 220 } } } });
    auto const settled = [&] {
        if (auto const place = stored_place(); place && place != place_before)
            return true;
        return std::ranges::any_of(host.lines(), [](HostJson const& line) {
            return line.contains("log") && line["log"].value("target", "") == "app_lib::f_overlay";
        });
    };
    // The F settles once its window has been still for a moment, on a thread of its own.
    for (int i = 0; i < 500 && !settled(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(settled()) << "the F's place was neither stored nor refused";
}

// What may become of an intruder once every command has run.
enum class Intruded {
    Stays,
    // The two window positions are replaced whole by a rename, which removes a link or
    // a FIFO (never what a link points to) and cannot replace a folder.
    ReplacedByAWrite,
    // Clearing the history deletes whatever is under its name but a folder.
    RemovedByAClear,
};

// Each name the program keeps in its data folder.
struct StoredName {
    char const* name;
    std::vector<Intruder> intruders;
    Intruded afterwards;
};

void PrintTo(StoredName const& stored, std::ostream* out) { *out << stored.name; }

// A test's name made of a stored name.
std::string test_name(std::string_view stored)
{
    std::string name;
    for (char const c : stored)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::vector<Intruder> const in_place_of_a_file { Intruder::Folder, Intruder::DanglingLink, Intruder::Fifo };

class SomethingElseInPlace : public ::testing::TestWithParam<StoredName> { };

// Commands of the other stores must work as ever; those of the blocked one answer (a
// refusal in words, or what a missing file gives) and never write through or over it.
TEST_P(SomethingElseInPlace, blocks_no_start_and_no_other_store)
{
    auto const& stored = GetParam();
    for (auto const intruder : stored.intruders) {
        SCOPED_TRACE(std::string(stored.name) + " is " + intruder_name(intruder));
        StoreRun run;
        auto const blocked = run.data / stored.name;
        auto const link_target = run.dir / "nowhere" / stored.name;
        plant(intruder, blocked, link_target);

        testkit::HostProcess host(run.options());
        ASSERT_TRUE(host.wait_for(is_setup_done, 10s)) << "the start waited on it";
        run_every_store_command(host, run, { stored.name });
        EXPECT_EQ(host.finish(), 0);

        EXPECT_FALSE(fs::exists(fs::symlink_status(link_target))) << "written through";
        if (still_in_place(intruder, blocked, link_target))
            continue;
        switch (stored.afterwards) {
        case Intruded::Stays:
            ADD_FAILURE() << "it was replaced";
            break;
        case Intruded::ReplacedByAWrite:
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(blocked)));
            EXPECT_TRUE(HostJson::accept(testkit::read_file(blocked))) << "written whole";
            break;
        case Intruded::RemovedByAClear:
            EXPECT_FALSE(fs::exists(fs::symlink_status(blocked))) << "replaced";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StoredFiles, SomethingElseInPlace,
    ::testing::Values(StoredName { "settings.json", in_place_of_a_file, Intruded::Stays },
        StoredName { "window-state.json", in_place_of_a_file, Intruded::ReplacedByAWrite },
        StoredName { "history.jsonl", in_place_of_a_file, Intruded::RemovedByAClear },
        StoredName { "saved-workflows.json", in_place_of_a_file, Intruded::Stays },
        StoredName { "hotkey-diagnostics.log", in_place_of_a_file, Intruded::Stays },
        StoredName { "f-position.json", in_place_of_a_file, Intruded::ReplacedByAWrite },
        StoredName {
            "verified-delivery", { Intruder::File, Intruder::DanglingLink, Intruder::Fifo }, Intruded::Stays }),
    [](auto const& case_info) { return test_name(case_info.param.name); });

// What becomes of a damaged store once every command has run.
enum class Afterwards {
    Kept, // the bytes stay as they were
    KeptBeside, // the bytes stay, in place or in a copy beside the file
    AppendedTo, // the file still begins with them
    MayBeReplaced, // a write may replace them whole
};

// A file the program keeps, as the program writes it.
struct KeptFile {
    std::string name;
    std::string good;
    Afterwards afterwards;
};

std::string const journal_id = "1" + std::string(69, '0');

// A whole receipt journal of one verified file.
std::string journal_text()
{
    return R"({"kind":"started","plannedFiles":1,"transferId":")" + journal_id + "\",\"version\":1}\n"
        + R"({"byteCount":1,"kind":"file","relativePath":"a.txt","sha256":")" + std::string(64, 'a')
        + "\",\"verifiedAtUnixMs\":1}\n" + R"({"fullyVerified":true,"kind":"finished"})" + "\n";
}

std::vector<KeptFile> const kept_files {
    { "settings.json",
        R"({"conflictStrategy":"skip","speedCapMbps":7,"autoSanitize":false,"runOnStartup":false,)"
        R"("notificationSounds":true,"pinnedDestinations":["/srv/a"]})",
        Afterwards::KeptBeside },
    { "window-state.json",
        R"({"compact":{"monitor":"Screen-1","dx":5,"dy":6},"full":{"rect":{"x":10,"y":20,"w":800,"h":600}}})",
        Afterwards::MayBeReplaced },
    { "history.jsonl", history_entry(1600000000000).dump() + "\n", Afterwards::AppendedTo },
    { "saved-workflows.json", R"([{"id":"w","name":"n","destination":"/","verifiedDelivery":false}])",
        Afterwards::Kept },
    { "hotkey-diagnostics.log", "1700000000000\tstage\t{\"a\":1,\"b\":2}\n", Afterwards::AppendedTo },
    { "f-position.json", R"({"version":2,"monitor":"Screen-1","dx":1,"dy":2,"x":3,"y":4,"scale":1.0})",
        Afterwards::MayBeReplaced },
    { "verified-delivery/" + journal_id + ".jsonl", journal_text(), Afterwards::Kept },
};

// A way a stored file may be spoilt: by a crash, a full disk, a hand edit or another
// program.
struct Damage {
    char const* name;
    std::function<std::string(std::string const&)> spoil;
};

void PrintTo(Damage const& damage, std::ostream* out) { *out << damage.name; }

class DamagedContent : public ::testing::TestWithParam<Damage> { };

// Every store damaged alike: the start succeeds, every command answers, the stores'
// commands use what a missing file gives or refuse in words, and nothing rewrites
// the damaged bytes from a read that failed.
TEST_P(DamagedContent, is_never_rewritten_from_a_failed_read)
{
    StoreRun run;
    std::map<std::string, std::string> damaged;
    for (auto const& file : kept_files) {
        damaged[file.name] = GetParam().spoil(file.good);
        testkit::write_file(run.data / file.name, damaged[file.name]);
    }

    testkit::HostProcess host(run.options());
    ASSERT_TRUE(host.wait_for(is_setup_done, 10s));
    run_every_store_command(host, run,
        { "settings.json", "history.jsonl", "saved-workflows.json", "hotkey-diagnostics.log", "verified-delivery" },
        ClearHistory::No);
    EXPECT_EQ(host.finish(), 0);

    for (auto const& file : kept_files) {
        SCOPED_TRACE(file.name);
        auto const& bytes = damaged[file.name];
        auto const now = testkit::read_file(run.data / file.name);
        switch (file.afterwards) {
        case Afterwards::Kept:
            EXPECT_TRUE(now == bytes);
            break;
        case Afterwards::KeptBeside:
            EXPECT_TRUE(std::ranges::any_of(testkit::names_in(run.data), [&](std::string const& name) {
                return name.starts_with(file.name) && testkit::read_file(run.data / name) == bytes;
            })) << "the damaged bytes are gone";
            break;
        case Afterwards::AppendedTo:
            // A log past its size bound keeps only its end.
            EXPECT_TRUE(now.starts_with(bytes) || bytes.size() > 256 * 1024);
            break;
        case Afterwards::MayBeReplaced:
            if (now != bytes) {
                EXPECT_TRUE(HostJson::accept(now)) << "written whole";
            }
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StoredFiles, DamagedContent,
    ::testing::Values(Damage { "empty", [](std::string const&) { return std::string(); } },
        Damage { "cut_short", [](std::string const& good) { return good.substr(0, good.size() / 2); } },
        Damage { "garbage", [](std::string const&) { return "\0\x01 not a record \x7f\xfe"s; } },
        Damage { "a_byte_order_mark", [](std::string const& good) { return "\xEF\xBB\xBF" + good; } },
        Damage { "not_utf8",
            [](std::string const& good) {
                auto text = good;
                return text.insert(text.find('"') + 1, "\xC3\x28");
            } },
        Damage { "a_key_given_twice",
            [](std::string const& good) -> std::string {
                // The member before the first comma, again, in its own object.
                auto const comma = good.find(',');
                auto const open = good.rfind('{', comma);
                if (comma == std::string::npos || open == std::string::npos)
                    return "{\"a\":1,\"a\":2}";
                auto text = good;
                return text.insert(open + 1, good.substr(open + 1, comma - open));
            } },
        Damage { "the_wrong_shape",
            [](std::string const& good) {
                return std::string(R"({"unexpected":[1,2,3]})") + (good.ends_with('\n') ? "\n" : "");
            } },
        Damage { "padded_past_any_size_written",
            [](std::string const& good) { return good + std::string(2 * 1024 * 1024, ' '); } }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

// Every byte of every file below `folder`, by its relative path.
std::map<std::string, std::string> files_below(fs::path const& folder)
{
    std::map<std::string, std::string> files;
    for (auto const& relative : testkit::tree_of(folder, testkit::TreeEntries::FilesOnly))
        files[relative] = testkit::read_file(folder / relative);
    return files;
}

// A data folder that takes no new name (a read-only folder, as far as root can be
// given one): every store keeps what it held, and only the files that are appended
// to grow.
TEST(StoredFiles, a_data_folder_that_takes_no_new_name_loses_nothing)
{
    StoreRun run;
    {
        testkit::HostProcess host(run.options());
        run_every_store_command(host, run, {});
        ASSERT_TRUE(host.call("append_transfer_history", { { "entry", history_entry(1700000000001) } }).contains("ok"));
        EXPECT_EQ(host.finish(), 0);
    }
    auto const before = files_below(run.data);
    ASSERT_TRUE(before.contains("f-position.json")) << "every store holds something";

    testkit::ImmutableFolder const frozen(run.data);
    if (!frozen.is_set())
        GTEST_SKIP() << testkit::immutable_unavailable;
    testkit::HostProcess host(run.options());
    ASSERT_TRUE(host.wait_for(is_setup_done, 10s));
    run_every_store_command(host, run, { "settings.json", "saved-workflows.json", "history.jsonl" });
    EXPECT_EQ(host.finish(), 0);

    auto const after = files_below(run.data);
    for (auto const& [name, bytes] : before) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.contains(name));
        if (name == "history.jsonl" || name == "hotkey-diagnostics.log")
            EXPECT_TRUE(after.at(name).starts_with(bytes)) << "appended to only";
        else
            EXPECT_EQ(after.at(name), bytes);
    }
    for (auto const& [name, bytes] : after)
        EXPECT_TRUE(before.contains(name) || name.starts_with("verified-delivery/")) << "left behind: " << name;
}

TEST(TestHost, a_request_it_cannot_read_gets_an_error_line)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "id", 1 }, { "invoke", 5 } });
    host.send({ { "id", 2 }, { "invoke", "get_settings" }, { "window", HostJson::array() } });
    host.send({ { "id", 3 }, { "invoke", "get_settings" }, { "bytes", "yes" } });
    host.send({ { "fake_copy", 1 } });
    host.send_text(
        R"({"id":4,"invoke":"get_settings","args":{"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}}");
    host.send({ { "id", 5 }, { "invoke", "get_settings" } });
    for (int id : { 1, 2, 3 }) {
        auto const line = host.wait_for([id](HostJson const& printed) { return printed.value("id", 0) == id; });
        ASSERT_TRUE(line) << id;
        EXPECT_TRUE(line->contains("error")) << line->dump();
    }
    EXPECT_TRUE(host.wait_for([](HostJson const& printed) { return printed.value("id", 0) == 5; }))
        << "the host is still serving after the deep request";
    std::size_t errors = 0;
    for (auto const& line : host.lines())
        errors += line.contains("error") && !line.contains("id");
    EXPECT_EQ(errors, 2u) << "the control and the deep request";
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
