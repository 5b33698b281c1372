// Saved workflows through the headless test host: the file's bytes, ids, edits and
// removals, an unreadable file, and copies that name a workflow.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
namespace fs = std::filesystem;

constexpr char const* unreadable = "Saved Workflows could not be read.";
constexpr char const* destination_unavailable = "The workflow destination is unavailable. Choose an existing folder.";

struct WorkflowHost {
    testkit::TempDir dir;
    fs::path data = dir / "data";
    fs::path file = data / "saved-workflows.json";
    testkit::HostProcess host { { .data_dir = data } };

    WorkflowHost() { fs::create_directories(dir / "dest"); }

    HostJson save(HostJson id, std::string const& name, std::string const& destination, bool verified = false)
    {
        return host.call("save_workflow",
            { { "id", id }, { "name", name }, { "destination", destination }, { "verifiedDelivery", verified } });
    }
    std::string dest() const { return (dir / "dest").string(); }
};

TEST(SavedWorkflowCommands, saves_edits_and_removes_in_the_files_order)
{
    WorkflowHost fixture;
    auto& host = fixture.host;
    EXPECT_EQ(host.call("list_saved_workflows")["ok"], HostJson::array()) << "no file yet";

    auto const first = fixture.save(nullptr, "  Backup\t", fixture.dest(), true)["ok"];
    auto const first_id = first["id"].get<std::string>();
    EXPECT_TRUE(first_id.ends_with("-0")) << first_id;
    EXPECT_EQ(first,
        (HostJson { { "id", first_id }, { "name", "Backup" }, { "destination", fixture.dest() },
            { "verifiedDelivery", true } }));
    EXPECT_EQ(testkit::read_file(fixture.file), "[" + first.dump() + "]");
    struct stat info { };
    ASSERT_EQ(::stat(fixture.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "it names the user's folders";

    auto const second_id = fixture.save(nullptr, "Photos", fixture.dest())["ok"]["id"].get<std::string>();
    EXPECT_TRUE(second_id.ends_with("-1")) << second_id;
    auto const third_id = fixture.save(HostJson(), "Third", fixture.dest())["ok"]["id"].get<std::string>();
    EXPECT_NE(second_id, third_id);

    fs::create_directories(fixture.dir / "other");
    auto const edited = fixture.save(second_id, "Pictures", (fixture.dir / "other").string(), true)["ok"];
    EXPECT_EQ(edited["id"], second_id);
    auto const listed = host.call("list_saved_workflows")["ok"];
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["id"], first_id);
    EXPECT_EQ(listed[1], edited) << "an edited workflow keeps its place";
    EXPECT_EQ(listed[2]["id"], third_id) << "a new workflow is last";

    auto const before = testkit::read_file(fixture.file);
    EXPECT_EQ(host.call("remove_workflow", { { "id", "no-such-id" } })["ok"], nullptr);
    EXPECT_EQ(testkit::read_file(fixture.file), before) << "nothing removed, nothing written";
    EXPECT_EQ(host.call("remove_workflow", { { "id", second_id } })["ok"], nullptr);
    EXPECT_EQ(fixture.save(second_id, "Again", fixture.dest())["err"], "This Saved Workflow no longer exists.");
    EXPECT_EQ(host.call("list_saved_workflows")["ok"].size(), 2u);
    host.call("remove_workflow", { { "id", first_id } });
    host.call("remove_workflow", { { "id", third_id } });
    EXPECT_EQ(testkit::read_file(fixture.file), "[]");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SavedWorkflowCommands, names_and_destinations_that_are_refused)
{
    WorkflowHost fixture;
    testkit::write_file(fixture.dir / "file.txt", "x");
    fs::create_symlink(fixture.dir / "dest", fixture.dir / "link");
    struct Row {
        std::string name;
        std::string destination;
        std::string error;
    };
    Row const rows[] = {
        { " \u3000 ", fixture.dest(), "Enter a workflow name." },
        { "", fixture.dest(), "Enter a workflow name." },
        { "Relative", "dest", destination_unavailable },
        { "File", (fixture.dir / "file.txt").string(), destination_unavailable },
        { "Missing", (fixture.dir / "missing").string(), destination_unavailable },
        { "Padded", " " + fixture.dest(), destination_unavailable },
    };
    for (auto const& row : rows)
        EXPECT_EQ(fixture.save(nullptr, row.name, row.destination)["err"], row.error) << row.name;
    EXPECT_FALSE(fs::exists(fixture.file));
    EXPECT_EQ(fixture.save(nullptr, "Link", (fixture.dir / "link").string())["ok"]["destination"],
        (fixture.dir / "link").string())
        << "a link to a folder is kept as written";
    EXPECT_TRUE(fixture.host.call("save_workflow", { { "name", "x" }, { "destination", fixture.dest() } })["err"]
                    .get<std::string>()
                    .starts_with("invalid args `verifiedDelivery`"));
    EXPECT_EQ(fixture.host.finish(), 0);
}

// A change whose file the reader would refuse is not written: the workflows saved
// before it still list, and can still be changed.
TEST(SavedWorkflowCommands, a_workflow_too_large_to_read_back_is_refused_and_the_file_kept)
{
    WorkflowHost fixture;
    auto& host = fixture.host;
    auto const first = fixture.save(nullptr, "Backup", fixture.dest())["ok"];
    std::string const kept = testkit::read_file(fixture.file);
    EXPECT_EQ(fixture.save(nullptr, std::string(1024 * 1024, 'n'), fixture.dest()).value("err", HostJson()),
        "This workflow is too large to save: saved-workflows.json holds at most 1048576 bytes.");
    EXPECT_EQ(fixture.save(first["id"], std::string(1024 * 1024, 'n'), fixture.dest()).value("err", HostJson()),
        "This workflow is too large to save: saved-workflows.json holds at most 1048576 bytes.");
    EXPECT_EQ(testkit::read_file(fixture.file), kept);
    EXPECT_EQ(host.call("list_saved_workflows")["ok"], HostJson::array({ first }));
    EXPECT_EQ(host.call("remove_workflow", { { "id", first["id"] } })["ok"], nullptr);
    EXPECT_EQ(host.call("list_saved_workflows")["ok"], HostJson::array());
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(testkit::names_in(fixture.data),
        (std::vector<std::string> { "hotkey-diagnostics.log", "saved-workflows.json" }));
}

TEST(SavedWorkflowCommands, a_file_that_does_not_read_stops_every_command_and_is_never_overwritten)
{
    std::string const workflow = "{\"id\":\"w\",\"name\":\"n\",\"destination\":\"/\",\"verifiedDelivery\":false}";
    std::string const corrupt[] = {
        "",
        "[{\"id\":\"w\",\"name\":\"n\",\"destination\":\"/\"}]",
        "[" + workflow.substr(0, workflow.size() - 1) + ",\"id\":\"x\"}]",
        "[[\"w\",\"n\",\"/\",false]]",
        "{\"id\":\"w\"}",
        "[" + workflow + "] x",
        "\xEF\xBB\xBF[]",
        "[{\"id\":\"w\",\"name\":\"n\xFF\",\"destination\":\"/\",\"verifiedDelivery\":false}]",
        "[{\"id\":\"w\",\"name\":\"n\",\"destination\":\"/\",\"verifiedDelivery\":\"yes\"}]",
    };
    for (auto const& bytes : corrupt) {
        WorkflowHost fixture;
        testkit::write_file(fixture.file, bytes);
        auto& host = fixture.host;
        EXPECT_EQ(host.call("list_saved_workflows")["err"], unreadable) << bytes;
        EXPECT_EQ(fixture.save(nullptr, "New", fixture.dest())["err"], unreadable) << bytes;
        EXPECT_EQ(fixture.save("w", "New", fixture.dest())["err"], unreadable) << bytes;
        EXPECT_EQ(host.call("remove_workflow", { { "id", "w" } })["err"], unreadable) << bytes;
        EXPECT_EQ(host.call("copy_files",
                      { { "sources", HostJson::array() }, { "destination", fixture.dest() }, { "symlinkMode", false },
                          { "privacyGuard", false }, { "workflowId", "w" } })["err"],
            unreadable)
            << bytes;
        EXPECT_EQ(testkit::read_file(fixture.file), bytes);
        for (auto const& name : testkit::names_in(fixture.data))
            EXPECT_FALSE(name.ends_with(".fenk-part")) << "a stage left beside it: " << name;
        EXPECT_EQ(host.finish(), 0);
    }
}

TEST(SavedWorkflowCommands, hand_edited_files_extra_keys_and_repeated_ids)
{
    WorkflowHost fixture;
    auto const dest = fixture.dest();
    testkit::write_file(fixture.file,
        "[{\"id\":\"a\",\"name\":\"First\",\"destination\":\"" + dest
            + "\",\"verifiedDelivery\":false,\"colour\":\"red\"},"
              "{\"id\":\"a\",\"name\":\"Second\",\"destination\":\"/\",\"verifiedDelivery\":true}]");
    auto& host = fixture.host;
    auto const listed = host.call("list_saved_workflows")["ok"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed[0].contains("colour"));

    EXPECT_EQ(fixture.save("a", "Edited", dest)["ok"]["name"], "Edited");
    EXPECT_EQ(testkit::read_file(fixture.file),
        "[{\"id\":\"a\",\"name\":\"Edited\",\"destination\":\"" + dest
            + "\",\"verifiedDelivery\":false},{\"id\":\"a\",\"name\":\"Second\",\"destination\":\"/\","
              "\"verifiedDelivery\":true}]")
        << "the first of the two was edited, and the extra key is gone";
    EXPECT_EQ(host.call("remove_workflow", { { "id", "a" } })["ok"], nullptr);
    EXPECT_EQ(testkit::read_file(fixture.file), "[]") << "both are removed";
    EXPECT_EQ(host.finish(), 0);
}

TEST(SavedWorkflowCommands, a_copy_through_a_workflow_goes_to_its_destination)
{
    WorkflowHost fixture;
    testkit::write_file(fixture.dir / "a.txt", "a");
    fs::create_directories(fixture.dir / "gone");
    auto& host = fixture.host;
    auto const id = fixture.save(nullptr, "Backup", fixture.dest())["ok"]["id"].get<std::string>();
    auto const gone_id = fixture.save(nullptr, "Gone", (fixture.dir / "gone").string())["ok"]["id"].get<std::string>();
    fs::remove(fixture.dir / "gone");
    EXPECT_EQ(host.call("list_saved_workflows")["ok"].size(), 2u) << "a vanished destination is still listed";

    auto copy = [&](HostJson extra) {
        HostJson args { { "sources", { (fixture.dir / "a.txt").string() } },
            { "destination", (fixture.dir / "ignored").string() }, { "symlinkMode", false },
            { "privacyGuard", false } };
        args.update(extra);
        return host.call("copy_files", args);
    };
    EXPECT_EQ(copy({ { "workflowId", gone_id } })["err"], destination_unavailable);
    EXPECT_EQ(copy({ { "workflowId", "nobody" } })["err"], "This Saved Workflow no longer exists.");
    EXPECT_EQ(copy({ { "workflowId", id }, { "retryBatchId", "retry-1-1" } })["err"],
        "Start a new copy for Verified Delivery or a Saved Workflow.");
    EXPECT_TRUE(host.events("transfer-started").empty());

    ASSERT_EQ(copy({ { "workflowId", id } })["ok"], nullptr);
    EXPECT_EQ(testkit::read_file(fixture.dir / "dest" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(fixture.dir / "ignored"));
    EXPECT_EQ(host.events("transfer-started").at(0)["payload"]["workflowDestination"], fixture.dest());
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
