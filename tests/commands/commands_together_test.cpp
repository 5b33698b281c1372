// Commands that arrive together, as the pages send them without waiting for one
// another: they run side by side on the runtime's pools while a copy runs, each is
// answered exactly once, and no saved record is lost when two writers meet.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "security/antivirus_check.h"
#include "testkit/clam_daemon.h"
#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::HostJson;
using testkit::write_file;

// A real host process gets 38 commands with ids from 1000 up, and every output line is later
// matched back to the id that caused it. The burst brackets each round with a pause and a resume,
// so the capped copy stops and starts while workflow saves, listings and antivirus checks overlap
// it. Only then does the test resume once more, wait for the copy, and group the answers by id. It
// needs a ClamAV daemon and is skipped, with the reason, when none starts.
TEST(CommandsTogether, a_burst_during_a_copy_is_answered_once_each_and_loses_no_saved_workflow)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    testkit::TempDir dir;
    std::map<std::string, std::string> copied;
    for (int i = 0; i < 150; ++i) {
        auto const name = "f" + std::to_string(i) + ".txt";
        // Size and letter both change with the index, so mixed-up files would show: i = 0 gives
        // one 'a', i = 27 gives 2620 bytes of 'b'.
        copied[name] = std::string(static_cast<std::size_t>(1 + i * 97), static_cast<char>('a' + i % 26));
        write_file(dir / "src" / name, copied[name]);
    }
    copied["large.bin"] = std::string(6'000'000, 'L');
    write_file(dir / "src/large.bin", copied["large.bin"]);
    write_file(dir / "sel/clean.txt", "hello");
    // One flagged file next to a clean one must be enough to give the whole folder a threatFound
    // status below.
    write_file(dir / "sel/test.com", security::eicar_test_file());
    fs::create_directories(dir / "dest");
    // A cap makes the copy last while the other commands come.
    write_file(dir / "data/settings.json",
        R"({"conflictStrategy":"prompt","speedCapMbps":20,"autoSanitize":false,"runOnStartup":false,)"
        R"("notificationSounds":true})");
    testkit::HostProcess host(
        { .data_dir = dir / "data", .host_flags = { "--antivirus-settings", daemon->settings_file().native() } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("setup"); }));

    int next_id = 1000;
    std::map<int, std::string> sent;
    auto const send = [&](std::string const& command, HostJson args = HostJson::object()) {
        // The id is recorded before the line goes out, and the lambda returns the id just used, as
        // the increment is postfix.
        sent[next_id] = command;
        host.send({ { "id", next_id }, { "invoke", command }, { "args", std::move(args) }, { "window", "main" } });
        return next_id++;
    };
    int const copy = send("copy_files",
        { { "sources", { (dir / "src").native() } }, { "destination", (dir / "dst").native() },
            { "symlinkMode", false }, { "privacyGuard", false } });
    // This message carries no id, so it is not in the sent map and no answer is expected for it.
    host.send({ { "second_launch", { "fenk", (dir / "sel/clean.txt").native() } } });
    std::vector<int> checks;
    std::set<std::string> workflow_names;
    for (int round = 0; round < 4; ++round) {
        send("pause_transfer");
        for (int n = 0; n < 2; ++n) {
            auto const name = "Workflow " + std::to_string(round) + "-" + std::to_string(n);
            // Eight names are collected in all, from "Workflow 0-0" to "Workflow 3-1", to compare
            // with the saved list.
            workflow_names.insert(name);
            send("save_workflow",
                { { "name", name }, { "destination", (dir / "dest").native() }, { "verifiedDelivery", n == 1 } });
        }
        send("list_saved_workflows");
        send("describe_paths", { { "paths", { (dir / "src").native(), (dir / "dst").native() } } });
        send("get_antivirus_status");
        checks.push_back(send("check_selection_with_antivirus", { { "paths", { (dir / "sel").native() } } }));
        send("get_transfer_history");
        send("resume_transfer");
    }
    send("list_volumes");

    auto const answer_id = [&](HostJson const& line) -> std::optional<int> {
        // Events have no id and the ids of host.call are not in the map, so both are passed over.
        // The integer test comes before get, which would throw on another type.
        if (line.contains("id") && line["id"].is_number_integer() && sent.contains(line["id"].get<int>()))
            return line["id"].get<int>();
        return std::nullopt;
    };
    // Every command but the copy answers; the copy ends once it is resumed for good.
    std::set<int> seen;
    auto const all_but_copy_answered = [&](HostJson const& line) {
        if (auto const id = answer_id(line))
            seen.insert(*id);
        // One answer may be outstanding because a paused copy cannot finish: 37 of the 38 ids are
        // enough. The set counts an id once however often its line is looked at.
        return seen.size() + 1 >= sent.size();
    };
    ASSERT_TRUE(host.wait_for(all_but_copy_answered, 60s)) << host.standard_error();
    // Commands run side by side, so a pause from the burst may take effect after the last resume.
    // This one is sent when the burst has been answered.
    EXPECT_EQ(host.call("resume_transfer")["ok"], nullptr);
    ASSERT_TRUE(host.wait_for([&](HostJson const& line) { return answer_id(line) == copy; }, 60s));
    std::map<int, std::vector<HostJson>> answered;
    for (auto const& line : host.lines())
        if (auto const id = answer_id(line))
            answered[*id].push_back(line);
    for (auto const& [id, command] : sent) {
        SCOPED_TRACE(command);
        // The count is asserted first because at() throws for an id without an answer.
        ASSERT_EQ(answered.count(id), 1u) << "no answer";
        ASSERT_EQ(answered.at(id).size(), 1u) << "answered more than once";
        EXPECT_TRUE(answered.at(id)[0].contains("ok")) << answered.at(id)[0].dump();
    }
    for (auto const check : checks)
        EXPECT_EQ(answered.at(check)[0]["ok"]["status"], "threatFound") << answered.at(check)[0].dump();

    std::set<std::string> listed;
    auto const workflows = host.call("list_saved_workflows");
    for (auto const& workflow : workflows["ok"])
        listed.insert(workflow["name"].get<std::string>());
    // Each save has to keep what the others wrote; a save that overwrote another's record would
    // leave a name out here.
    EXPECT_EQ(listed, workflow_names);
    // The source folder keeps its own name below the destination, hence dst/src.
    for (auto const& [name, bytes] : copied)
        EXPECT_EQ(testkit::read_file(dir / "dst/src" / name), bytes) << name;
    EXPECT_EQ(host.events("transfer-complete").size(), 1u);
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
