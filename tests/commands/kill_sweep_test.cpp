// A copy killed (SIGKILL) at many moments, and the start after it: every file under
// a final name is whole, every file reported copied is there, the receipt journal
// names only files that are in place, every store reads again as it was, and the same
// copy run again asks before it touches anything the killed one left.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "privacy/jpeg_gps.h"
#include "privacy/photo_bytes.h"
#include "testkit/conflict_answers.h"
#include "testkit/host_process.h"
#include "testkit/sha256_hex.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::sha256_hex;
using namespace std::chrono_literals;
using testkit::ConflictAnswers;
using testkit::HostJson;
using testkit::HostProcess;
using testkit::read_file;
using testkit::write_file;

constexpr int copy_call = 100;
constexpr std::string_view gps_packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                        "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                                        "<exif:GPSLatitude>48,51.4N</exif:GPSLatitude>"
                                        "</rdf:Description></rdf:RDF></x:xmpmeta>";

// Both the leading dot and the ending are required, and only the last part of the path counts:
// src/big/.b0.bin.fenk-part is a stage, src/big/b0.bin.fenk-part is not and would be reported as a
// file no source gives.
bool is_stage_name(std::string const& relative)
{
    auto const name = fs::path(relative).filename().string();
    return name.starts_with('.') && name.ends_with(".fenk-part");
}

bool is_event(HostJson const& line, std::string_view name) { return line.value("event", "") == name; }

bool is_copy_answer(HostJson const& line) { return line.contains("id") && line["id"] == copy_call; }

// A cancelled or failed copy counts as ended too, so run() does not go on waiting for an event
// that can no longer come.
bool ends_the_copy(HostJson const& line)
{
    return is_copy_answer(line) || is_event(line, "transfer-complete") || is_event(line, "transfer-error")
        || is_event(line, "transfer-cancelled");
}

// How a row copies: its options, the speed cap in its settings, and whether every
// file replaces an older one at the destination (each conflict answered with
// overwrite).
struct CopyKind {
    bool verified = false;
    bool privacy_guard = false;
    int speed_cap = 0;
    bool replaces = false;
};

// When the host is killed: at the first line that `event` names (the copy's end when
// none comes) and then `share` of the time a whole copy of the row takes; "history"
// kills while the finished copy's history entry is being stored.
struct KillPoint {
    // Becomes part of the data and destination folder names, so two points of one row must not
    // share it.
    std::string name;
    std::string event;
    // A fraction of the measured copy time: 0.3 of a copy that took 200 ms waits 60 ms after the
    // event, and 0 adds no wait.
    double share = 0;
    bool cancel_first = false; // the copy is cancelled then, and killed while it cleans up
};

HostJson overwrite_all(HostJson const&) { return "overwrite"; }

// The source tree, the stores as a first run left them and what each output must
// hold. Built once per row; every kill point gets its own copy of the data folder and
// its own destination.
class KillSweep {
public:
    // The sources and m_expected have to be complete before prepare_stores(), which copies the
    // whole tree once and checks the number of files. Checks here are EXPECT ones, since a
    // constructor cannot use gtest's fatal ASSERT macros.
    explicit KillSweep(CopyKind kind)
        : m_kind(kind)
    {
        std::string const located = privacy::testing::photo_with(privacy::testing::xmp_segment(gps_packet));
        add("small/empty.txt", "");
        // Sizes climb from 7 to 34484 bytes, and the letters start at a different one in each file
        // (a, h, o and so on), so bytes that end up under another file's name do not match.
        for (int i = 0; i < 24; ++i) {
            std::string bytes;
            for (int j = 0; j < i * 1499 + 7; ++j)
                bytes += static_cast<char>('a' + (i * 7 + j) % 26);
            add("small/f" + std::to_string(i) + ".txt", bytes);
        }
        // Three files of 3 MiB or slightly more, each filled with its own letter, so that a kill
        // can land in the middle of one.
        for (int i = 0; i < 3; ++i)
            add("big/b" + std::to_string(i) + ".bin", std::string((3 << 20) + i * 4099, static_cast<char>('A' + i)));
        add("pics/located.jpg", located);
        if (kind.privacy_guard) {
            // With the guard on, the copied photo must differ from its source, so the expected
            // bytes are replaced by the stripped ones. The optional is tested before the variant
            // is looked into, as the call may give nothing.
            auto const cleaned = privacy::strip_gps_from_jpeg(located);
            auto const* removed = cleaned ? std::get_if<privacy::Removed>(&*cleaned) : nullptr;
            EXPECT_TRUE(removed) << "the fixture photo has a location to remove";
            if (removed)
                m_expected["src/pics/located.jpg"] = removed->bytes;
        }
        prepare_stores();
    }

    // One builder for the reference copy, the killed one and the repeat, so their times and
    // results can be compared. The source is the src folder itself, which is why paths at the
    // destination begin with src/.
    HostJson copy_args(fs::path const& destination) const
    {
        return { { "sources", { (m_dir / "src").string() } }, { "destination", destination.string() },
            { "symlinkMode", false }, { "privacyGuard", m_kind.privacy_guard },
            { "verifiedDelivery", m_kind.verified } };
    }

    // One round: fresh data and destination, a copy, the kill, then the checks. The checks run in
    // this order because the last one starts a new host and copies again, which overwrites what
    // the first two look at.
    void run(KillPoint const& point)
    {
        SCOPED_TRACE("killed at " + point.name);
        auto const data = m_dir / ("data-" + point.name);
        auto const destination = m_dir / ("dst-" + point.name);
        fs::copy(m_dir / "data", data, fs::copy_options::recursive);
        place_older_files(destination);

        std::vector<HostJson> before_kill;
        {
            HostProcess host({ .data_dir = data });
            ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("setup"); }));
            // Set up before the copy is sent, since a copy that replaces files asks about each and
            // would stand still without answers.
            ConflictAnswers answers(host, overwrite_all);
            host.send({ { "id", copy_call }, { "invoke", "copy_files" }, { "args", copy_args(destination) } });
            if (point.event == "history") {
                auto const answer = answers.wait(is_copy_answer);
                ASSERT_TRUE(answer);
                ASSERT_EQ((*answer)["ok"], nullptr) << answer->dump();
                auto const id = host.events("transfer-started").back()["payload"]["transferId"];
                // Sent without an id and not waited for: the kill may come before, during or after
                // the write, so the next start may find the entry or not.
                host.send({ { "invoke", "append_transfer_history" },
                    { "args", { { "entry", killed_copy_entry(destination) }, { "nativeTransferId", id } } } });
                std::this_thread::sleep_for(1ms);
            } else {
                // Whichever comes first. A short copy can be over before the named event, and the
                // kill then falls after its end.
                ASSERT_TRUE(answers.wait(
                    [&](HostJson const& line) { return is_event(line, point.event) || ends_the_copy(line); }));
                answers.pass(std::chrono::duration_cast<std::chrono::microseconds>(m_copy_time * point.share));
                if (point.cancel_first) {
                    host.send({ { "invoke", "cancel_transfer" } });
                    answers.pass(2ms);
                }
            }
            // SIGKILL cannot be caught, so the host gets no chance to tidy up or flush. The result
            // of finish() is ignored, as this is no orderly exit, and the lines are taken after it
            // so that reports made just before the kill count too.
            ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
            host.finish();
            before_kill = host.lines();
        }
        check_destination(destination, before_kill);
        check_journal(data, destination, before_kill);
        check_next_start(data, destination, point.event == "history");
    }

private:
    // Id 6 keeps it apart from the entry with id 5 that prepare_stores() saved, and
    // check_next_start() looks for that number. It claims every file as copied, which fits because
    // it is sent after the copy answered without an error.
    HostJson killed_copy_entry(fs::path const& destination) const
    {
        return { { "id", 6 }, { "timestamp", 2 }, { "sources", { (m_dir / "src").string() } },
            { "destination", destination.string() }, { "totalFiles", m_expected.size() },
            { "filesCopied", m_expected.size() }, { "filesSkipped", 0 }, { "filesErrored", 0 }, { "totalBytes", 1 },
            { "elapsedSecs", 0.5 }, { "avgSpeedMbps", 1.0 }, { "receipt", { { "id", 6 }, { "version", 1 } } } };
    }

    // An older version of every file at the destination, for a row that replaces.
    void place_older_files(fs::path const& destination) const
    {
        if (m_kind.replaces)
            for (auto const& [relative, bytes] : m_expected)
                write_file(destination / relative, older_version(relative));
    }

    // The path is part of the text, so each file has its own older version, and none equals the
    // source's bytes.
    static std::string older_version(std::string const& relative) { return "an older " + relative + "\n"; }

    // Records the file under the path it will have at the destination. The same key joined to
    // m_dir leads back to the source.
    void add(std::string const& relative, std::string const& bytes)
    {
        write_file(m_dir / "src" / relative, bytes);
        m_expected["src/" + relative] = bytes;
    }

    // Settings, a saved workflow and a history entry with a failed file, as the
    // program left them before the copy that is killed.
    void prepare_stores()
    {
        // This host leaves the data folder that every kill point starts from, so it has to end in
        // good order before the folder is copied.
        HostProcess host({ .data_dir = m_dir / "data" });
        HostJson const settings { { "conflictStrategy", "ask" }, { "speedCapMbps", m_kind.speed_cap },
            { "autoSanitize", m_kind.privacy_guard }, { "runOnStartup", false }, { "notificationSounds", false },
            { "pinnedDestinations", { (m_dir / "pinned").string() } } };
        EXPECT_EQ(host.call("save_settings", { { "settings", settings } })["ok"], nullptr);
        fs::create_directories(m_dir / "workflow-dest");
        EXPECT_TRUE(host.call("save_workflow",
                            { { "id", nullptr }, { "name", "Backup" },
                                { "destination", (m_dir / "workflow-dest").string() }, { "verifiedDelivery", true } })
                        .contains("ok"));

        // A .jpg that is no JPEG cannot be cleared of a location, so with the guard on its copy
        // fails. That gives the history a failed file for check_next_start() to retry.
        write_file(m_dir / "failing/photo.jpg", "plain text named like a photo");
        fs::create_directories(m_dir / "failed-dest");
        auto const failed = host.call("copy_files",
            { { "sources", { (m_dir / "failing").string() } }, { "destination", (m_dir / "failed-dest").string() },
                { "symlinkMode", false }, { "privacyGuard", true } });
        EXPECT_TRUE(failed.contains("err")) << failed.dump();
        HostJson const entry { { "id", 5 }, { "timestamp", 1 }, { "sources", { (m_dir / "failing").string() } },
            { "destination", (m_dir / "failed-dest").string() }, { "totalFiles", 1 }, { "filesCopied", 0 },
            { "filesSkipped", 0 }, { "filesErrored", 1 }, { "totalBytes", 0 }, { "elapsedSecs", 0.5 },
            { "avgSpeedMbps", 0.0 } };
        // The newest started copy is the failing one only until the reference copy begins, so the
        // entry is tied to it here.
        auto const id = host.events("transfer-started").back()["payload"]["transferId"];
        EXPECT_EQ(
            host.call("append_transfer_history", { { "entry", entry }, { "nativeTransferId", id } })["ok"], nullptr);

        // A whole copy, for the time the kill points share out.
        auto const reference = m_dir / "reference";
        place_older_files(reference);
        ConflictAnswers answers(host, overwrite_all);
        host.send({ { "id", copy_call }, { "invoke", "copy_files" }, { "args", copy_args(reference) } });
        EXPECT_TRUE(answers.wait([](HostJson const& line) { return is_event(line, "transfer-started"); }));
        // Measured from the started event to the complete event, since the kill points with a
        // share count from the started event as well.
        auto const started = std::chrono::steady_clock::now();
        EXPECT_TRUE(answers.wait([](HostJson const& line) { return is_event(line, "transfer-complete"); }));
        m_copy_time = std::chrono::steady_clock::now() - started;
        auto const answer = answers.wait(is_copy_answer);
        EXPECT_TRUE(answer && (*answer)["ok"] == nullptr);
        // Counts all files, hidden ones too, so a stage left behind by a copy that ended well
        // fails here.
        EXPECT_EQ(testkit::tree_of(reference, testkit::TreeEntries::FilesOnly).size(), m_expected.size());

        // Read back through the host and not taken from what was sent, so the comparison after a
        // kill is between two answers of the same command. No entry is sent for the reference
        // copy, hence just one in the history.
        m_settings = host.call("get_settings")["ok"];
        m_workflows = host.call("list_saved_workflows")["ok"];
        m_history = host.call("get_transfer_history")["ok"];
        EXPECT_EQ(m_history.size(), 1u);
        EXPECT_EQ(host.finish(), 0);
    }

    // Every file under a final name holds what its source gives, with its source's
    // modified time, or the older version it replaces; every file reported copied
    // before the kill is there, whole; anything else is a hidden stage.
    void check_destination(fs::path const& destination, std::vector<HostJson> const& before_kill)
    {
        for (auto const& relative : testkit::tree_of(destination, testkit::TreeEntries::FilesOnly)) {
            if (is_stage_name(relative))
                continue;
            // find(), not [], which would add the unknown name to m_expected and spoil the later
            // counts.
            auto const expected = m_expected.find(relative);
            if (expected == m_expected.end()) {
                ADD_FAILURE() << "a file no source gives: " << relative;
                continue;
            }
            auto const bytes = read_file(destination / relative);
            // Either version is right in a replacing row, as the kill may come before this file's
            // turn; a mix of the two is not. In other rows there is no older file to allow for.
            if (m_kind.replaces && bytes == older_version(relative))
                continue;
            EXPECT_TRUE(bytes == expected->second) << "not whole: " << relative;
            EXPECT_EQ(fs::last_write_time(destination / relative), fs::last_write_time(m_dir / relative))
                << "named before it had its source's time: " << relative;
        }
        for (auto const& line : before_kill) {
            if (!is_event(line, "transfer-file-outcomes"))
                continue;
            for (auto const& outcome : line["payload"]["outcomes"]) {
                if (outcome["status"] != "copied")
                    continue;
                std::string const name = outcome["name"];
                auto const path = destination / name;
                // Stricter than the loop above: once a file is reported copied, its older version
                // no longer passes.
                EXPECT_TRUE(fs::is_regular_file(path) && read_file(path) == m_expected[name])
                    << "reported copied, but not there: " << name;
            }
        }
    }

    // The killed copy's receipt journal names a file only once it is in place with
    // those bytes; a line cut by the kill can only be the journal's last.
    void check_journal(fs::path const& data, fs::path const& destination, std::vector<HostJson> const& before_kill)
    {
        std::string transfer_id;
        for (auto const& line : before_kill)
            if (is_event(line, "transfer-started"))
                transfer_id = line["payload"]["transferId"];
        auto const journal = data / "verified-delivery" / (transfer_id + ".jsonl");
        // A kill early enough leaves no started event or no journal, and then there is nothing to
        // check.
        if (!m_kind.verified || transfer_id.empty() || !fs::exists(journal))
            return;
        std::string text = read_file(journal);
        // Drops what follows the last newline: of two closed lines and a cut third, the first two
        // stay, and without a newline the whole text goes. Every line left is closed, so the
        // find() below always succeeds and a line that does not parse is a failure.
        text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        for (std::size_t at = 0; at < text.size();) {
            auto const end = text.find('\n', at);
            auto const line = HostJson::parse(text.substr(at, end - at), nullptr, false);
            at = end + 1;
            ASSERT_FALSE(line.is_discarded()) << journal;
            if (line["kind"] != "file")
                continue;
            std::string const relative = line["relativePath"];
            auto const path = destination / relative;
            ASSERT_TRUE(fs::is_regular_file(path)) << "the journal names a missing file: " << relative;
            auto const bytes = read_file(path);
            EXPECT_EQ(line["byteCount"], bytes.size()) << relative;
            EXPECT_EQ(line["sha256"], sha256_hex(bytes)) << relative;
        }
    }

    // The next start reads every store as it was, copies the same files again into
    // the same destination asking about each file that is there, and retries the
    // earlier copy's failed file.
    void check_next_start(fs::path const& data, fs::path const& destination, bool entry_sent)
    {
        // Taken before the new host starts, as the repeated copy changes the folder. Stages are
        // left out because no question is expected about them.
        std::set<std::string> present;
        for (auto const& relative : testkit::tree_of(destination, testkit::TreeEntries::FilesOnly))
            if (!is_stage_name(relative))
                present.insert(relative);

        HostProcess host({ .data_dir = data });
        EXPECT_EQ(host.call("get_settings")["ok"], m_settings);
        EXPECT_EQ(host.call("list_saved_workflows")["ok"], m_workflows);
        auto const history = host.call("get_transfer_history")["ok"];
        ASSERT_GE(history.size(), m_history.size());
        // With one stored entry and another sent, one or two are right; when none was sent, one is
        // the only answer.
        EXPECT_LE(history.size(), m_history.size() + (entry_sent ? 1 : 0));
        for (std::size_t i = 0; i < m_history.size(); ++i)
            EXPECT_EQ(history[i], m_history[i]);
        if (history.size() > m_history.size()) {
            // The entry was sent without nativeFailed and verifiedDelivery, so both were added by
            // the host.
            auto const& stored = history.back();
            EXPECT_EQ(stored["id"], 6);
            EXPECT_EQ(stored["nativeFailed"]["entries"], HostJson::array());
            if (m_kind.verified) {
                EXPECT_EQ(stored["receipt"]["verifiedDelivery"]["complete"], true) << stored.dump();
            }
        }
        for (auto const& name : testkit::names_in(data))
            EXPECT_EQ(name.find(".unreadable-"), std::string::npos) << "a store did not read: " << name;

        // What the killed copy finished is kept once; the rest is replaced.
        std::size_t conflicts = 0;
        ConflictAnswers answers(host, [&](HostJson const& payload) {
            std::string const name = payload["fileName"];
            bool const whole = read_file(destination / name) == m_expected[name];
            // A file that is not whole is overwritten and, because && stops early, not counted. Of
            // the whole ones the first is overwritten, the second skipped, the third overwritten
            // and so on, so both answers are tried.
            return whole && ++conflicts % 2 == 0 ? "skip" : "overwrite";
        });
        host.send({ { "id", copy_call }, { "invoke", "copy_files" }, { "args", copy_args(destination) } });
        auto const answer = answers.wait(is_copy_answer);
        ASSERT_TRUE(answer) << "the copy after the kill did not end";
        EXPECT_EQ((*answer)["ok"], nullptr) << answer->dump();
        EXPECT_EQ(answers.asked(), present) << "every file the killed copy left was asked about, and only those";
        std::set<std::string> finished;
        for (auto const& relative : testkit::tree_of(destination, testkit::TreeEntries::FilesOnly)) {
            if (is_stage_name(relative))
                continue;
            finished.insert(relative);
            EXPECT_TRUE(read_file(destination / relative) == m_expected[relative]) << "not whole: " << relative;
        }
        EXPECT_EQ(finished.size(), m_expected.size());

        auto const batches = host.call("prepare_retry_failed",
            { { "transferId", "5" }, { "destinationOverride", nullptr }, { "acceptChanged", false } })["ok"];
        ASSERT_EQ(batches.size(), 1u) << batches.dump();
        // Counted after the repeated copy has started its own, so the retry must add exactly one.
        // Its answer is not looked at: the photo is still plain text.
        auto const started = host.events("transfer-started").size();
        host.call("copy_files",
            { { "sources", batches[0]["sources"] }, { "destination", batches[0]["destination"] },
                { "symlinkMode", false }, { "privacyGuard", true }, { "retryBatchId", batches[0]["batchId"] } });
        EXPECT_EQ(host.events("transfer-started").size(), started + 1) << "the retry started its copy";
        EXPECT_EQ(host.finish(), 0);
    }

    testkit::TempDir m_dir;
    CopyKind m_kind;
    // Path below the destination, beginning with src/, to the bytes that must be there.
    std::map<std::string, std::string> m_expected;
    HostJson m_settings;
    HostJson m_workflows;
    HostJson m_history;
    std::chrono::steady_clock::duration m_copy_time {};
};

// Kill points: through the copy (shares of the time a whole copy of the row took), at
// an event, at the copy's end, while its history entry is stored and while a cancel
// cleans up.
KillPoint const at_30_percent { "started+30%", "transfer-started", 0.3 };
KillPoint const at_60_percent { "started+60%", "transfer-started", 0.6 };
KillPoint const at_progress { "progress", "transfer-progress" };
KillPoint const at_outcomes { "outcomes", "transfer-file-outcomes" };
KillPoint const at_end { "end", "transfer-complete" };
KillPoint const at_history { "history", "history" };
// The cancel goes out halfway and the kill follows about 2 ms later, to land in the clean-up.
KillPoint const at_cancel { "cancelled+50%", "transfer-started", 0.5, true };

TEST(KillSweep, a_plain_copy)
{
    KillSweep sweep({});
    for (auto const& point : { at_30_percent, at_60_percent, at_end, at_history })
        sweep.run(point);
}

TEST(KillSweep, a_verified_copy)
{
    KillSweep sweep({ .verified = true });
    for (auto const& point : { at_30_percent, at_cancel, at_end, at_history })
        sweep.run(point);
}

TEST(KillSweep, a_privacy_guard_copy_under_a_speed_cap)
{
    KillSweep sweep({ .privacy_guard = true, .speed_cap = 40 });
    for (auto const& point : { at_30_percent, at_progress, at_outcomes, at_history })
        sweep.run(point);
}

// Has no history point; the cancel instead checks that a file given up on is still either the
// older or the new one.
TEST(KillSweep, a_copy_that_replaces_every_file)
{
    KillSweep sweep({ .replaces = true });
    for (auto const& point : { at_30_percent, at_60_percent, at_cancel, at_end })
        sweep.run(point);
}

// Only the cap varies, so the number read back tells which save it came from.
HostJson settings_with_cap(int cap)
{
    return { { "conflictStrategy", "ask" }, { "speedCapMbps", cap }, { "autoSanitize", false },
        { "runOnStartup", false }, { "notificationSounds", false }, { "pinnedDestinations", { "/pinned" } } };
}

HostJson history_entry(std::uint64_t id)
{
    return { { "id", id }, { "timestamp", 1 }, { "sources", { "/src" } }, { "destination", "/dst" },
        { "totalFiles", 1 }, { "filesCopied", 1 }, { "filesSkipped", 0 }, { "filesErrored", 0 }, { "totalBytes", 1 },
        { "elapsedSecs", 1.0 }, { "avgSpeedMbps", 1.0 } };
}

// A burst of writes to every store, killed at several moments: each store then reads
// as one of the records written, never as a store that did not read, and takes the
// next write.
TEST(KillSweep, stores_written_when_the_kill_comes)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "workflow-dest");
    // Kept from the first save so that the later ones change this workflow; a new one each time
    // would break the count of one.
    std::string workflow_id;
    {
        HostProcess host({ .data_dir = dir / "data" });
        EXPECT_EQ(host.call("save_settings", { { "settings", settings_with_cap(1) } })["ok"], nullptr);
        workflow_id = host.call("save_workflow",
            { { "id", nullptr }, { "name", "Backup 0" }, { "destination", (dir / "workflow-dest").string() },
                { "verifiedDelivery", false } })["ok"]["id"];
        EXPECT_EQ(host.call("append_transfer_history", { { "entry", history_entry(1000) } })["ok"], nullptr);
        EXPECT_EQ(host.finish(), 0);
    }
    constexpr int writes = 30;
    for (auto const delay : { 0ms, 10ms, 40ms }) {
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " ms");
        auto const data = dir / ("data-" + std::to_string(delay.count()));
        fs::copy(dir / "data", data, fs::copy_options::recursive);
        {
            HostProcess host({ .data_dir = data });
            ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("setup"); }));
            // The 120 calls go out without an id, so no answer holds the loop back and the kill
            // can meet writes still waiting. Caps run from 2 to 31 and history ids from 1001 to
            // 1030, after the 1 and 1000 saved before.
            for (int i = 1; i <= writes; ++i) {
                host.send({ { "invoke", "save_settings" }, { "args", { { "settings", settings_with_cap(i + 1) } } } });
                host.send({ { "invoke", "save_workflow" },
                    { "args",
                        { { "id", workflow_id }, { "name", "Backup " + std::to_string(i) },
                            { "destination", (dir / "workflow-dest").string() },
                            { "verifiedDelivery", i % 2 == 0 } } } });
                host.send(
                    { { "invoke", "append_transfer_history" }, { "args", { { "entry", history_entry(1000 + i) } } } });
                host.send({ { "invoke", "set_presentation" },
                    { "args", { { "mode", i % 2 == 0 ? "full" : "compact" }, { "activate", false } } } });
            }
            std::this_thread::sleep_for(delay);
            ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
            host.finish();
        }

        HostProcess host({ .data_dir = data });
        auto const settings = host.call("get_settings")["ok"];
        EXPECT_EQ(settings["conflictStrategy"], "ask") << settings.dump();
        // 1 is the cap saved before the burst and 31 the last one in it, so a value in this range
        // is one that was really sent.
        EXPECT_GE(settings["speedCapMbps"], 1);
        EXPECT_LE(settings["speedCapMbps"], writes + 1);
        auto const workflows = host.call("list_saved_workflows");
        ASSERT_TRUE(workflows.contains("ok")) << workflows.dump();
        ASSERT_EQ(workflows["ok"].size(), 1u);
        EXPECT_TRUE(workflows["ok"][0]["name"].get<std::string>().starts_with("Backup "));
        auto const history = host.call("get_transfer_history")["ok"];
        ASSERT_GE(history.size(), 1u);
        // Ids without a gap from 1000 mean the kill cut the burst off at one point and took
        // nothing from the middle.
        for (std::size_t i = 0; i < history.size(); ++i)
            EXPECT_EQ(history[i]["id"], 1000 + i) << "entries are whole and in order";
        for (auto const& name : testkit::names_in(data))
            EXPECT_EQ(name.find(".unreadable-"), std::string::npos) << "a store did not read: " << name;
        if (fs::exists(data / "window-state.json")) {
            EXPECT_FALSE(HostJson::parse(read_file(data / "window-state.json"), nullptr, false).is_discarded());
        }

        EXPECT_EQ(host.call("save_settings", { { "settings", settings_with_cap(99) } })["ok"], nullptr);
        EXPECT_EQ(host.call("get_settings")["ok"]["speedCapMbps"], 99);
        EXPECT_EQ(host.call("append_transfer_history", { { "entry", history_entry(2000) } })["ok"], nullptr);
        // One more entry, and the last one, means that nothing the kill left at the end of the
        // history ran into the new line.
        auto const after = host.call("get_transfer_history")["ok"];
        ASSERT_EQ(after.size(), history.size() + 1);
        EXPECT_EQ(after.back()["id"], 2000);
        EXPECT_TRUE(host.call("save_workflow",
                            { { "id", workflow_id }, { "name", "Backup after" },
                                { "destination", (dir / "workflow-dest").string() }, { "verifiedDelivery", false } })
                        .contains("ok"));
        EXPECT_EQ(host.finish(), 0);
    }
}

} // namespace
} // namespace fenk
