// Saved workflows through the headless test host: the file's bytes, ids, edits and
// removals, an unreadable file, and copies that name a workflow.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/host_process.h"
#include "testkit/immutable_folder.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
namespace fs = std::filesystem;

// The same answer is expected from listing, saving, removing and copying when the file does not
// read, and it is compared as a whole.
constexpr char const* unreadable = "Saved Workflows could not be read.";
// Expected both when a workflow is saved with a bad folder and when a copy finds the saved folder
// gone.
constexpr char const* destination_unavailable = "The workflow destination is unavailable. Choose an existing folder.";

// The members are initialised in this order, each from the ones before it. The host is already
// created when a test writes saved-workflows.json, so those tests rely on the file being read when
// a command comes.
struct WorkflowHost {
    testkit::TempDir dir;
    fs::path data = dir / "data";
    fs::path file = data / "saved-workflows.json";
    testkit::HostProcess host { { .data_dir = data } };

    // Saving refuses a destination that is not an existing folder, so dest has to be there before
    // the first `save`.
    WorkflowHost() { fs::create_directories(dir / "dest"); }

    // A null `id` adds a workflow, and an id from an earlier answer edits that one. The whole
    // answer is returned, so a test can look at either `ok` or `err`.
    HostJson save(HostJson id, std::string const& name, std::string const& destination, bool verified = false)
    {
        return host.call("save_workflow",
            { { "id", id }, { "name", name }, { "destination", destination }, { "verifiedDelivery", verified } });
    }
    std::string dest() const { return (dir / "dest").string(); }
};

// Goes from no file, through three workflows and one edit, to an empty list. Later steps use the
// ids and the order made by earlier ones.
TEST(SavedWorkflowCommands, saves_edits_and_removes_in_the_files_order)
{
    WorkflowHost fixture;
    auto& host = fixture.host;
    EXPECT_EQ(host.call("list_saved_workflows")["ok"], HostJson::array()) << "no file yet";

    auto const first = fixture.save(nullptr, "  Backup\t", fixture.dest(), true)["ok"];
    auto const first_id = first["id"].get<std::string>();
    // Just the end of the id is fixed, -0 for the first workflow and -1 for the second; what
    // stands before it is left open.
    EXPECT_TRUE(first_id.ends_with("-0")) << first_id;
    EXPECT_EQ(first,
        (HostJson { { "id", first_id }, { "name", "Backup" }, { "destination", fixture.dest() },
            { "verifiedDelivery", true } }));
    // Compares bytes, not parsed values: an array with no spaces and no line break at its end,
    // holding the workflow just as it was answered.
    EXPECT_EQ(testkit::read_file(fixture.file), "[" + first.dump() + "]");
    struct stat info { };
    ASSERT_EQ(::stat(fixture.file.c_str(), &info), 0);
    // The mask drops the bits for the kind of file and keeps the permissions: 0600 lets the owner
    // read and write and gives nobody else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "it names the user's folders";

    auto const second_id = fixture.save(nullptr, "Photos", fixture.dest())["ok"]["id"].get<std::string>();
    EXPECT_TRUE(second_id.ends_with("-1")) << second_id;
    // A default `HostJson` is null, the same as the `nullptr` passed before, so this adds a
    // workflow too.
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
    // Removing an unknown id is no error, while saving with one is: the edit of `second_id` after
    // its removal is refused and does not bring the workflow back.
    EXPECT_EQ(host.call("remove_workflow", { { "id", "no-such-id" } })["ok"], nullptr);
    EXPECT_EQ(testkit::read_file(fixture.file), before) << "nothing removed, nothing written";
    EXPECT_EQ(host.call("remove_workflow", { { "id", second_id } })["ok"], nullptr);
    EXPECT_EQ(fixture.save(second_id, "Again", fixture.dest())["err"], "This Saved Workflow no longer exists.");
    EXPECT_EQ(host.call("list_saved_workflows")["ok"].size(), 2u);
    host.call("remove_workflow", { { "id", first_id } });
    host.call("remove_workflow", { { "id", third_id } });
    // Removing the last workflow leaves a file with an empty array; the file itself is not
    // deleted.
    EXPECT_EQ(testkit::read_file(fixture.file), "[]");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SavedWorkflowCommands, names_and_destinations_that_are_refused)
{
    WorkflowHost fixture;
    testkit::write_file(fixture.dir / "file.txt", "x");
    // The link leads to a real folder, so saving accepts it, and the answer has to give the link's
    // own path and not that of dest.
    fs::create_symlink(fixture.dir / "dest", fixture.dir / "link");
    struct Row {
        std::string name;
        std::string destination;
        std::string error;
    };
    // The first name holds spaces and the ideographic space U+3000, which counts as white space,
    // so nothing is left after trimming. A destination is not trimmed: in the last row the space
    // in front makes an absolute path a relative one, which is refused.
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
    // Checked before the first good save, since that one creates the file.
    EXPECT_FALSE(fs::exists(fixture.file));
    EXPECT_EQ(fixture.save(nullptr, "Link", (fixture.dir / "link").string())["ok"]["destination"],
        (fixture.dir / "link").string())
        << "a link to a folder is kept as written";
    // Here `verifiedDelivery` is left out, which `fixture.save` can't do. The command has no
    // default for it and names the argument it misses.
    EXPECT_TRUE(fixture.host.call("save_workflow", { { "name", "x" }, { "destination", fixture.dest() } })["err"]
                    .get<std::string>()
                    .starts_with("invalid args `verifiedDelivery`"));
    EXPECT_EQ(fixture.host.finish(), 0);
}

// Names and folders with odd characters come back as stored, after the program
// starts again too: only white space at the ends of a name goes.
TEST(SavedWorkflowCommands, odd_names_and_folders_read_back_as_stored)
{
    WorkflowHost fixture;
    // The quote, the backslash and the line break have to be escaped in JSON, and the other
    // characters take more than one byte in UTF-8. The line break at the very end also shows that
    // a destination keeps its trailing white space, unlike a name.
    std::string const odd_folder = (fixture.dir / "dest \"q\" \\ \u00FC \U0001F4C1 \n").string();
    fs::create_directories(odd_folder);
    struct Row {
        std::string sent;
        std::string stored;
    };
    // The second row gives its length, since a plain literal would end at the zero byte. U+2028,
    // U+0085, U+00A0 and U+2029 are white space and go from the ends of "Next". The zero width
    // space U+200B and the mark U+FEFF are not, so they stay. "Backup" and "backup" are both kept
    // as workflows of their own.
    Row const rows[] = {
        { "Client \"deliveries\" \\ 2024", "Client \"deliveries\" \\ 2024" },
        { std::string("a\0b", 3), std::string("a\0b", 3) },
        { "\x01tab\tinside\x7F", "\x01tab\tinside\x7F" },
        { "\u2028\u0085Next\u00A0\u2029", "Next" },
        { "\u200Bzero width\u200B", "\u200Bzero width\u200B" },
        { "\uFEFFmarked", "\uFEFFmarked" },
        { "\u00DCn\u00EFc\u00F8d\u00E9 \U0001F4C1 \u202Eright", "\u00DCn\u00EFc\u00F8d\u00E9 \U0001F4C1 \u202Eright" },
        { "Backup", "Backup" },
        { "backup", "backup" },
        { std::string(10'000, 'L'), std::string(10'000, 'L') },
    };
    // Gathers the answers in the order of saving, which is also the order the list has to give.
    HostJson saved = HostJson::array();
    for (auto const& row : rows) {
        auto const answer = fixture.save(nullptr, row.sent, odd_folder)["ok"];
        EXPECT_EQ(answer["name"], row.stored);
        EXPECT_EQ(answer["destination"], odd_folder);
        saved.push_back(answer);
    }
    EXPECT_EQ(fixture.host.call("list_saved_workflows")["ok"], saved);
    EXPECT_EQ(fixture.host.finish(), 0);

    // The first host has finished, so what this one lists can come just from the data folder they
    // share.
    testkit::HostProcess again { { .data_dir = fixture.data } };
    EXPECT_EQ(again.call("list_saved_workflows")["ok"], saved);
    testkit::write_file(fixture.dir / "a.txt", "a");
    // `saved[1]` is the workflow with a zero byte in its name. The request names dest, but the
    // file has to land in the odd folder the workflow holds.
    EXPECT_EQ(again.call("copy_files",
                  { { "sources", { (fixture.dir / "a.txt").string() } }, { "destination", fixture.dest() },
                      { "symlinkMode", false }, { "privacyGuard", false }, { "workflowId", saved[1]["id"] } })["ok"],
        nullptr);
    EXPECT_EQ(testkit::read_file(fs::path(odd_folder) / "a.txt"), "a");
    EXPECT_EQ(again.finish(), 0);
}

// A change whose file the reader would refuse is not written: the workflows saved
// before it still list, and can still be changed.
TEST(SavedWorkflowCommands, a_workflow_too_large_to_read_back_is_refused_and_the_file_kept)
{
    WorkflowHost fixture;
    auto& host = fixture.host;
    auto const first = fixture.save(nullptr, "Backup", fixture.dest())["ok"];
    std::string const kept = testkit::read_file(fixture.file);
    // The name alone is 1024 * 1024 = 1048576 bytes, the whole limit. The brackets, the keys and
    // the workflow already saved push the file over it.
    EXPECT_EQ(fixture.save(nullptr, std::string(1024 * 1024, 'n'), fixture.dest()).value("err", HostJson()),
        "This workflow is too large to save: saved-workflows.json holds at most 1048576 bytes.");
    // The same limit holds for an edit, where the long name would replace a short one and not add
    // an entry.
    EXPECT_EQ(fixture.save(first["id"], std::string(1024 * 1024, 'n'), fixture.dest()).value("err", HostJson()),
        "This workflow is too large to save: saved-workflows.json holds at most 1048576 bytes.");
    EXPECT_EQ(testkit::read_file(fixture.file), kept);
    EXPECT_EQ(host.call("list_saved_workflows")["ok"], HostJson::array({ first }));
    // The refusals have not blocked the file: a change that makes it smaller still goes through.
    EXPECT_EQ(host.call("remove_workflow", { { "id", first["id"] } })["ok"], nullptr);
    EXPECT_EQ(host.call("list_saved_workflows")["ok"], HostJson::array());
    EXPECT_EQ(host.finish(), 0);
    // Listed after the host has ended. Just the log and the workflows file remain, so a refused
    // save left no part file behind.
    EXPECT_EQ(testkit::names_in(fixture.data),
        (std::vector<std::string> { "hotkey-diagnostics.log", "saved-workflows.json" }));
}

TEST(SavedWorkflowCommands, a_file_that_does_not_read_stops_every_command_and_is_never_overwritten)
{
    // One valid workflow, from which some of the broken files below are built, so that a single
    // thing is wrong in each of those.
    std::string const workflow = "{\"id\":\"w\",\"name\":\"n\",\"destination\":\"/\",\"verifiedDelivery\":false}";
    // In order: an empty file, a missing key, the key `id` twice in one object, an array in place
    // of an object, an object in place of the list, text after the list, a byte order mark in
    // front, a byte that is not UTF-8, and a string where a boolean belongs. The third cuts the
    // closing brace off `workflow` and adds a second `id` before closing it again.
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
    // Each file gets its own host and folder, so no state from one broken file can reach the next.
    for (auto const& bytes : corrupt) {
        WorkflowHost fixture;
        testkit::write_file(fixture.file, bytes);
        auto& host = fixture.host;
        EXPECT_EQ(host.call("list_saved_workflows")["err"], unreadable) << bytes;
        EXPECT_EQ(fixture.save(nullptr, "New", fixture.dest())["err"], unreadable) << bytes;
        EXPECT_EQ(fixture.save("w", "New", fixture.dest())["err"], unreadable) << bytes;
        EXPECT_EQ(host.call("remove_workflow", { { "id", "w" } })["err"], unreadable) << bytes;
        // The sources are empty too, but the unreadable file is what the copy reports.
        EXPECT_EQ(host.call("copy_files",
                      { { "sources", HostJson::array() }, { "destination", fixture.dest() }, { "symlinkMode", false },
                          { "privacyGuard", false }, { "workflowId", "w" } })["err"],
            unreadable)
            << bytes;
        // A save that took an unreadable file for an empty list would have replaced these bytes
        // with just the new workflow.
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
    // Two workflows may share an id, while the same key twice within one workflow makes the file
    // unreadable. Keys the program does not know are accepted when reading.
    testkit::write_file(fixture.file,
        "[{\"id\":\"a\",\"name\":\"First\",\"destination\":\"" + dest
            + "\",\"verifiedDelivery\":false,\"colour\":\"red\"},"
              "{\"id\":\"a\",\"name\":\"Second\",\"destination\":\"/\",\"verifiedDelivery\":true}]");
    auto& host = fixture.host;
    auto const listed = host.call("list_saved_workflows")["ok"];
    ASSERT_EQ(listed.size(), 2u);
    // The unknown key is already dropped from the list. In the file it stays until the next change
    // writes the workflows again.
    EXPECT_FALSE(listed[0].contains("colour"));

    // With the id "a" held twice, an edit changes the first match alone; the removal further down
    // takes both.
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
    // The folder has to exist while "Gone" is saved and is removed just after, because saving
    // would refuse a missing one.
    fs::create_directories(fixture.dir / "gone");
    auto& host = fixture.host;
    auto const id = fixture.save(nullptr, "Backup", fixture.dest())["ok"]["id"].get<std::string>();
    auto const gone_id = fixture.save(nullptr, "Gone", (fixture.dir / "gone").string())["ok"]["id"].get<std::string>();
    fs::remove(fixture.dir / "gone");
    // Listing does not look at the folders; a copy does, as the first refusal below shows.
    EXPECT_EQ(host.call("list_saved_workflows")["ok"].size(), 2u) << "a vanished destination is still listed";

    // The base arguments name a folder that does not exist. As it is never created, a file in dest
    // can have got there through the workflow alone.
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
    // The three refusals came before any transfer began. This also makes the event read with
    // `at(0)` below that of the good copy.
    EXPECT_TRUE(host.events("transfer-started").empty());

    ASSERT_EQ(copy({ { "workflowId", id } })["ok"], nullptr);
    EXPECT_EQ(testkit::read_file(fixture.dir / "dest" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(fixture.dir / "ignored"));
    EXPECT_EQ(host.events("transfer-started").at(0)["payload"]["workflowDestination"], fixture.dest());
    EXPECT_EQ(host.finish(), 0);
}

// What a copy meets at a workflow's folder when its turn comes: a folder that
// refuses writing, a folder replaced by a file or a link, a verified workflow on a
// volume that cannot prove its files.
TEST(SavedWorkflowCommands, a_copy_meets_the_workflow_folder_as_it_stands_when_it_starts)
{
    // What is done to the workflow's folder around the save. The links and the tmpfs mount are set
    // up before it, while the other changes, and the removal of the link's target, come after.
    enum class Change { None, Immutable, ReplacedByFile, LinkToFolder, DanglingLink, OnTmpfsVerified };
    struct Row {
        char const* name;
        Change change;
        std::string error; // empty: the copy succeeds; else how the answer begins
        bool started;
    };
    // A folder that has become a file or a dangling link is refused before the transfer starts. An
    // immutable one is still a folder, so the transfer starts and fails at the write. The tmpfs
    // volume is refused before the start because the workflow is a verified one.
    Row const rows[] = {
        { "as_saved", Change::None, "", true },
        { "immutable", Change::Immutable, "Operation not permitted (os error 5)", true },
        { "replaced_by_file", Change::ReplacedByFile, destination_unavailable, false },
        { "link_to_folder", Change::LinkToFolder, "", true },
        { "dangling_link", Change::DanglingLink, destination_unavailable, false },
        { "verified_on_tmpfs", Change::OnTmpfsVerified,
            "Verified Delivery requires a local destination drive formatted as ext4", false },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        WorkflowHost fixture;
        testkit::write_file(fixture.dir / "src/a.txt", "a");
        fs::path folder = fixture.dir / "dest";
        // `folder` is the path the workflow is saved with and `lands` is where its files end up.
        // They differ just for the links, where `folder` is the link and `lands` its target.
        fs::path lands = folder;
        // Declared after the fixture, so the mount is let go before the temporary folder it lies
        // in is removed.
        std::unique_ptr<testkit::ScratchMount> mount;
        bool verified = false;
        switch (row.change) {
        case Change::None:
        case Change::Immutable:
        case Change::ReplacedByFile:
            break;
        case Change::LinkToFolder:
        case Change::DanglingLink:
            fs::create_directories(fixture.dir / "real");
            fs::create_directory_symlink(fixture.dir / "real", fixture.dir / "link");
            folder = fixture.dir / "link";
            lands = fixture.dir / "real";
            break;
        case Change::OnTmpfsVerified: {
            std::string reason;
            mount = testkit::ScratchMount::make(fixture.dir.path(), "tmpfs", "tmpfs", "size=1m", reason);
            // Not every machine lets a test mount a volume. The skip ends the whole test, and this
            // row is the last, so the others have run by then.
            if (!mount)
                GTEST_SKIP() << reason;
            folder = lands = mount->path();
            verified = true;
            break;
        }
        }
        // The folder has to be good at this moment, or the save itself would be refused. That is
        // why the changes that spoil it follow here.
        auto const id = fixture.save(nullptr, "W", folder.string(), verified)["ok"]["id"].get<std::string>();
        std::optional<testkit::ImmutableFolder> frozen;
        if (row.change == Change::Immutable) {
            frozen.emplace(folder);
            if (!frozen->is_set())
                GTEST_SKIP() << testkit::immutable_unavailable;
        }
        if (row.change == Change::ReplacedByFile) {
            fs::remove(folder);
            testkit::write_file(folder, "a file now");
        }
        if (row.change == Change::DanglingLink)
            fs::remove(fixture.dir / "real");

        auto const answer = fixture.host.call("copy_files",
            { { "sources", { (fixture.dir / "src/a.txt").string() } },
                { "destination", (fixture.dir / "ignored").string() }, { "symlinkMode", false },
                { "privacyGuard", false }, { "workflowId", id } });
        auto const started = fixture.host.events("transfer-started");
        EXPECT_EQ(started.size(), row.started ? 1u : 0u);
        if (row.error.empty()) {
            EXPECT_EQ(answer["ok"], nullptr) << answer.dump();
            EXPECT_EQ(testkit::read_file(lands / "a.txt"), "a");
        } else {
            ASSERT_TRUE(answer.contains("err")) << answer.dump();
            EXPECT_TRUE(answer["err"].get<std::string>().starts_with(row.error)) << answer.dump();
            // After a refusal `lands` may be a file or may be gone, and then there is nothing to
            // list. For the immutable folder and the tmpfs volume it has to be empty.
            if (fs::is_directory(lands)) {
                EXPECT_EQ(testkit::names_in(lands), std::vector<std::string> {});
            }
        }
        // Holds for the immutable row alone: the transfer began, so the failure is also reported
        // as an event that names the file.
        if (row.started && !row.error.empty()) {
            EXPECT_EQ(fixture.host.events("transfer-error").at(0)["payload"]["file"], "a.txt");
        }
        if (row.started) {
            // For the link this is the link's own path, as it was saved, and not the folder it
            // leads to.
            EXPECT_EQ(started[0]["payload"]["workflowDestination"], folder.string());
        }
        EXPECT_FALSE(fs::exists(fixture.dir / "ignored"));
        // Lifted before the host is finished and before the temporary folder is cleaned up, since
        // an immutable folder can't be emptied.
        frozen.reset();
        EXPECT_EQ(fixture.host.finish(), 0);
    }
}

// Two workflows asked for at once: the second is refused while the first runs,
// leaves the first alone, and runs into its own folder afterwards.
TEST(SavedWorkflowCommands, a_second_workflow_waits_its_turn_and_keeps_its_own_folder)
{
    WorkflowHost fixture;
    auto& host = fixture.host;
    // The low speed cap together with the 3,000,000 bytes of big.bin keeps the first copy running
    // long enough for the second request to meet it.
    testkit::write_file(fixture.data / "settings.json",
        R"({"conflictStrategy":"prompt","speedCapMbps":1,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})");
    testkit::write_file(fixture.dir / "big/big.bin", std::string(3'000'000, 'b'));
    testkit::write_file(fixture.dir / "small/s.txt", "s");
    fs::create_directories(fixture.dir / "second");
    auto const first = fixture.save(nullptr, "First", fixture.dest())["ok"]["id"].get<std::string>();
    auto const second
        = fixture.save(nullptr, "Second", (fixture.dir / "second").string())["ok"]["id"].get<std::string>();
    // Both requests name dest as their destination. When the second copy lands in its own folder,
    // that must come from its workflow.
    auto copy_args = [&](fs::path const& source, std::string const& workflow) {
        return HostJson { { "sources", { source.string() } }, { "destination", fixture.dest() },
            { "symlinkMode", false }, { "privacyGuard", false }, { "workflowId", workflow } };
    };
    // Sent without waiting, so the second request can be made while this one runs. Its answer is
    // picked up later by the id 100.
    host.send({ { "id", 100 }, { "invoke", "copy_files" }, { "args", copy_args(fixture.dir / "big", first) } });
    // The first progress event shows that the copy is under way. Without this wait the test would
    // not know that the second request meets a running copy.
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-progress"; }));
    EXPECT_EQ(host.call("copy_files", copy_args(fixture.dir / "small", second))["err"],
        "Another copy is already running. This one was not started; queue it or try again when the current copy "
        "finishes.");
    EXPECT_EQ(host.call("cancel_transfer")["ok"], nullptr);
    // The cancel is answered on its own, so the test waits until the first copy has ended too.
    // Asked for sooner, the second copy could be refused again.
    auto const ended = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 100; });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value("err", HostJson()), "Transfer cancelled");

    EXPECT_EQ(host.call("copy_files", copy_args(fixture.dir / "small", second))["ok"], nullptr);
    auto const started = host.events("transfer-started");
    // Two and not three: the refused request printed no transfer-started event, so index 1 belongs
    // to the copy that ran afterwards.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0]["payload"]["workflowDestination"], fixture.dest());
    EXPECT_EQ(started[1]["payload"]["workflowDestination"], (fixture.dir / "second").string());
    EXPECT_EQ(testkit::tree_of(fixture.dir / "second"), (std::vector<std::string> { "small", "small/s.txt" }));
    // Just files are listed here: the cancelled copy must leave no part of big.bin, while a folder
    // it may have created does not count.
    EXPECT_EQ(testkit::tree_of(fixture.dir / "dest", testkit::TreeEntries::FilesOnly), std::vector<std::string> {});
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
