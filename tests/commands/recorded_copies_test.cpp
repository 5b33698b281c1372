// Each kind of copy run through the real command layer, its transfer events checked for
// what the front end's figures rely on: the percent and the bytes counted never go back
// or past the total, a completed copy reports every planned file once and ends with its
// last file at 100 %, its bytes are the bytes written, and a cancelled copy's count of
// finished files is the count it reported.
//
// With FENK_RECORD_COPIES naming a file, the runs are also written there as the front
// end's recordings (ui/src/main-window/recorded-copies.json, read by
// recorded-copies.test.ts): the events, the user's steps where they were taken and the
// destination's files afterwards, with the test's folders renamed to a user's.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "privacy/photo_bytes.h"
#include "testkit/host_process.h"
#include "testkit/immutable_folder.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::HostJson;
using testkit::HostProcess;
using testkit::write_file;

// Plays a list of copies, each in its own folder, against a real host process, and checks what the
// host reported about them. `kinds` describes each copy as data: the files to lay out, the steps
// to play, and the state the destination has to be in. For each entry the test makes that
// destination, lets a `CopyRun` send the copy and the user's commands, and has `finish` merge the
// host's lines and those steps into one sequence. `check_events` then compares this sequence with
// the files that `files_below` finds on disk. The order matters: settings and files must stand
// before the host starts, and the destination is read after the host has finished.
constexpr std::string_view gps_packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                        "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                                        "<exif:GPSLatitude>48,51.4N</exif:GPSLatitude>"
                                        "</rdf:Description></rdf:RDF></x:xmpmeta>";

// Makes file content that is the same on each run but has no short period. The term `i * 7 % 61`
// alone would repeat after 61 bytes; `i / 251` shifts the pattern by one after each 251 bytes.
// With seed 'a', byte 0 is 'a', byte 1 is 'a' + 7 and byte 9 is 'a' + 2, since 63 % 61 is 2.
// Different seeds give files of equal size different bytes.
std::string bytes_of(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 61);
    return bytes;
}

// One copy in progress: the host, the steps the user took and where in the host's
// output they came.
class CopyRun {
public:
    // Writes the settings before a host exists, since `start` launches it on this data folder
    // later. The strategy must be "prompt": `answer` waits for a transfer-conflict event, and that
    // wait depends on conflicts being asked about. `cap` goes into the JSON as a bare number.
    CopyRun(fs::path root, int cap)
        : m_root(std::move(root))
    {
        write_file(m_root / "data/settings.json",
            R"({"conflictStrategy":"prompt","speedCapMbps":)" + std::to_string(cap)
                + R"(,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})");
    }

    fs::path src() const { return m_root / "src"; }
    fs::path dst() const { return m_root / "dst"; }

    // Launches the host and sends the copy without waiting for its answer, so that the scenario
    // can act while the copy runs. It has to come before the other calls that use `m_host`, which
    // is empty until here.
    void start(std::vector<std::string> const& sources, HostJson options = HostJson::object())
    {
        m_host.emplace(testkit::HostOptions { .data_dir = m_root / "data" });
        HostJson list = HostJson::array();
        for (auto const& source : sources)
            list.push_back((src() / source).string());
        HostJson args = { { "sources", list }, { "destination", dst().string() }, { "symlinkMode", false },
            { "privacyGuard", false } };
        // The scenario's options go in last and replace the defaults above: `{ "privacyGuard",
        // true }` overrides the false, while "verifiedDelivery" is a key the defaults don't have.
        for (auto const& [key, value] : options.items())
            args[key] = value;
        // Keeps what the scenario set, without the defaults, for the recording and for the test's
        // look at "symlinkMode".
        m_options = std::move(options);
        // The id 100 is what `finish` waits for to know that the copy has ended.
        m_host->send({ { "id", 100 }, { "invoke", "copy_files" }, { "args", args } });
    }

    // Turns a wait that found nothing into an exception, so a scenario stops there instead of
    // going on to send commands at the wrong moment.
    HostJson wait_for(std::function<bool(HostJson const&)> const& match)
    {
        auto const line = m_host->wait_for(match);
        if (!line)
            throw std::runtime_error("the copy never got there");
        return *line;
    }

    // Counts from the start of the run, not from the last wait: `answer(2, ...)` means the run's
    // second conflict. The count lives in the predicate, so it holds as long as one wait offers
    // each line to it once.
    HostJson wait_for_event(std::string const& name, std::size_t nth = 1)
    {
        std::size_t seen = 0;
        // The name is tested first, so that lines with another name don't raise the count.
        return wait_for([&](HostJson const& line) { return line.value("event", "") == name && ++seen == nth; });
    }

    // Sends a user's command and notes where in the output it belongs. `mark` carries further
    // fields for the recorded step, such as the action of an answer.
    void user(std::string const& step, std::string const& command, HostJson args = HostJson::object(),
        HostJson mark = HostJson::object())
    {
        mark["user"] = step;
        // The mark is set before the call, so that events the command causes come after the step.
        // With 5 lines read so far the mark is 5, and `finish` puts the step ahead of `lines[5]`.
        m_marks.emplace_back(m_host->lines().size(), std::move(mark));
        // Success is an "ok" that holds null. An answer without "ok" yields the string "refused"
        // here, which is not null and fails the check.
        EXPECT_EQ(m_host->call(command, std::move(args)).value("ok", HostJson("refused")), nullptr) << step;
    }

    // Takes the ids from the nth conflict itself, as the host matches an answer to its question by
    // them. The recorded step keeps the action but not the ids.
    void answer(std::size_t nth, std::string const& action)
    {
        auto const conflict = wait_for_event("transfer-conflict", nth)["payload"];
        user("answer", "resolve_conflict",
            { { "transferId", conflict["transferId"] }, { "conflictToken", conflict["conflictToken"] },
                { "action", action } },
            { { "action", action } });
    }

    // Waits for the copy's end; answers its events, each with the user's steps before it.
    HostJson finish()
    {
        // The copy's own answer is awaited before the host is finished, and the lines are taken
        // after that, so the merge below works on a complete list.
        auto const answer = wait_for([](HostJson const& line) { return line.value("id", 0) == 100; });
        EXPECT_EQ(m_host->finish(), 0);
        auto const lines = m_host->lines();
        HostJson steps = HostJson::array();
        std::size_t mark = 0;
        // Merges two sequences that are both in output order. The marks never decrease, because
        // the count of lines only grows, so one index into them is enough. Answers to commands
        // have no "event" and drop out, as do events from outside the transfer family.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            for (; mark < m_marks.size() && m_marks[mark].first <= i; ++mark)
                steps.push_back(m_marks[mark].second);
            auto const name = lines[i].value("event", "");
            if (name.starts_with("transfer-") && name != "transfer-copy-strategy")
                steps.push_back({ { "event", name }, { "payload", lines[i]["payload"] } });
        }
        // Steps taken when no further line followed have a mark equal to the number of lines,
        // which the loop above never reaches.
        for (; mark < m_marks.size(); ++mark)
            steps.push_back(m_marks[mark].second);
        // The sequence closes with how the copy ended: the host's error text as a "refusal", or a
        // null "answer". Neither has an "event", so `check_events` passes over them.
        if (answer.contains("err"))
            steps.push_back({ { "refusal", answer["err"] } });
        else
            steps.push_back({ { "answer", nullptr } });
        return steps;
    }

    HostJson const& options() const { return m_options; }

private:
    fs::path m_root;
    // Empty until `start`, so that the constructor can write the settings and the test can prepare
    // the destination before the process runs.
    std::optional<HostProcess> m_host;
    HostJson m_options = HostJson::object();
    // Each step with the number of output lines that were there when it was taken, in the order
    // taken.
    std::vector<std::pair<std::size_t, HostJson>> m_marks;
};

// One copy to play. The entries in `kinds` fill these fields by position, so a new field belongs
// at the end, with a default.
struct Kind {
    // Also names the run's folder below the temporary directory, so it must be unique and valid as
    // a file name.
    char const* name;
    int cap;
    // Lays out both sides. It runs once the volume is mounted but before the destination is made
    // read-only or locked, so it may still write there.
    std::function<void(fs::path const& src, fs::path const& dst)> files;
    // Must call `start` first; it may return while the copy is still running, since `finish` waits
    // for the end.
    std::function<void(CopyRun&)> copy;
    // Files that stood in the destination before and that the copy left as they were.
    std::vector<std::string> untouched;
    // The destination as a volume of its own: a tmpfs with these options.
    char const* volume = nullptr;
    // Needs `volume` as well: the remount that sets it works on a mount point, and a plain folder
    // isn't one.
    bool read_only = false;
    // A folder of the destination ("" for the destination itself) in which nothing can
    // be made during the copy.
    char const* locked = nullptr;
};

std::vector<Kind> kinds()
{
    // The order of the sources in each entry matters to its steps, as conflicts are answered by
    // number and progress is matched by the file's index.
    return {
        { "answers-then-failure", 0,
            [](fs::path const& src, fs::path const& dst) {
                write_file(src / "a.txt", "new a");
                write_file(src / "b.txt", bytes_of(1000, 'b'));
                write_file(src / "c.txt", "new c");
                write_file(src / "d/e.txt", bytes_of(300, 'e'));
                for (auto const* name : { "a.txt", "b.txt", "c.txt" })
                    write_file(dst / name, "old");
                // The source has a folder `d` where the destination has a file, so `d/e.txt` has
                // no folder to go into, after three conflicts that were answered normally.
                write_file(dst / "d", "a file where a folder goes");
            },
            [](CopyRun& run) {
                run.start({ "a.txt", "b.txt", "c.txt", "d" });
                run.answer(1, "skip");
                run.answer(2, "overwrite");
                // "keep_both" puts the new file under another name, which is why the old `c.txt`
                // is listed as untouched while the overwritten `b.txt` is not.
                run.answer(3, "keep_both");
            },
            { "a.txt", "c.txt", "d" } },
        { "answer-while-paused", 2,
            [](fs::path const& src, fs::path const& dst) {
                write_file(src / "a.bin", bytes_of(1'000'000, 'a'));
                write_file(src / "b.txt", "new");
                write_file(src / "c.bin", bytes_of(1'000'000, 'c'));
                write_file(dst / "b.txt", "old");
            },
            [](CopyRun& run) {
                run.start({ "a.bin", "b.txt", "c.bin" });
                // The pause must find the question already open. `answer(1, ...)` below then looks
                // up this same conflict again, because its count starts from the beginning of the
                // run.
                run.wait_for_event("transfer-conflict");
                run.user("pause", "pause_transfer");
                run.answer(1, "overwrite");
                run.user("resume", "resume_transfer");
            },
            {} },
        { "privacy-guard", 0,
            [](fs::path const& src, fs::path const&) {
                write_file(
                    src / "located.jpg", privacy::testing::photo_with(privacy::testing::xmp_segment(gps_packet)));
                write_file(src / "plain.jpg", privacy::testing::photo_with(""));
                write_file(src / "notes.txt", "notes");
            },
            [](CopyRun& run) {
                // The byte check uses the sizes found in the destination, so a photo written at
                // another size than its source is counted as it was written.
                run.start({ "located.jpg", "notes.txt", "plain.jpg" }, { { "privacyGuard", true } });
            },
            {} },
        { "links", 0,
            [](fs::path const& src, fs::path const& dst) {
                for (auto const* name : { "a.txt", "b.txt", "c.txt" })
                    write_file(src / name, bytes_of(100, name[0]));
                write_file(dst / "b.txt", "old");
            },
            [](CopyRun& run) {
                // Links count as 0 bytes in `files_below`, and a completed copy in this mode is
                // expected to report a total of 0.
                run.start({ "a.txt", "b.txt", "c.txt" }, { { "symlinkMode", true } });
                run.answer(1, "skip");
            },
            { "b.txt" } },
        { "verified", 4,
            [](fs::path const& src, fs::path const&) {
                write_file(src / "a.bin", bytes_of(1'500'000, 'a'));
                write_file(src / "b.bin", bytes_of(1'500'000, 'b'));
                write_file(src / "c.txt", "c");
            },
            [](CopyRun& run) {
                run.start({ "a.bin", "b.bin", "c.txt" }, { { "verifiedDelivery", true } });
            },
            {} },
        { "capped-paused", 2,
            [](fs::path const& src, fs::path const&) {
                write_file(src / "a.bin", bytes_of(1'600'000, 'a'));
                write_file(src / "b.bin", bytes_of(600'000, 'b'));
            },
            [](CopyRun& run) {
                run.start({ "a.bin", "b.bin" });
                // Waits for the second progress event, so there are figures from before the pause
                // to compare the later ones with.
                run.wait_for_event("transfer-progress", 2);
                run.user("pause", "pause_transfer");
                run.user("resume", "resume_transfer");
            },
            {} },
        { "cancelled", 2,
            [](fs::path const& src, fs::path const&) {
                write_file(src / "a.bin", bytes_of(300'000, 'a'));
                write_file(src / "b.bin", bytes_of(2'000'000, 'b'));
            },
            [](CopyRun& run) {
                run.start({ "a.bin", "b.bin" });
                // `fileIndex` starts at 0, so 1 means that the copy has reached `b.bin`. Its
                // 2,000,000 bytes under a cap give the cancel time to land in the middle of the
                // file.
                run.wait_for([](HostJson const& line) {
                    return line.value("event", "") == "transfer-progress" && line["payload"]["fileIndex"] == 1;
                });
                run.user("cancel", "cancel_transfer");
            },
            {} },
        { "empty-files", 0,
            [](fs::path const& src, fs::path const&) {
                // With a total of 0 bytes a percentage can't come from dividing bytes. A completed
                // copy must still end at 100 with `fileIndex` 2, the last of three files.
                for (auto const* name : { "e/0.txt", "e/1.txt", "e/2.txt" })
                    write_file(src / name, "");
            },
            [](CopyRun& run) { run.start({ "e" }); }, {} },
        { "one-empty-file", 0, [](fs::path const& src, fs::path const&) { write_file(src / "e.txt", ""); },
            [](CopyRun& run) { run.start({ "e.txt" }); }, {} },
        { "disk-full", 0,
            [](fs::path const& src, fs::path const&) {
                // The volume holds 2m, which is 2,097,152 bytes. One file of 1,500,000 fits and
                // leaves less than 600,000, so a second can't be written whole.
                for (auto const* name : { "a.bin", "b.bin", "c.bin" })
                    write_file(src / name, bytes_of(1'500'000, name[0]));
            },
            [](CopyRun& run) {
                run.start({ "a.bin", "b.bin", "c.bin" });
            },
            {}, "size=2m" },
        { "read-only", 0, [](fs::path const& src, fs::path const&) { write_file(src / "a.txt", "a"); },
            [](CopyRun& run) { run.start({ "a.txt" }); }, {}, "size=1m", true },
        { "not-permitted", 0,
            [](fs::path const& src, fs::path const& dst) {
                write_file(src / "a.txt", "a");
                write_file(src / "b.txt", "b");
                write_file(dst / "a.txt", "old");
            },
            [](CopyRun& run) {
                run.start({ "a.txt", "b.txt" });
                // The skip makes nothing in the locked destination, so the old `a.txt` stays;
                // `b.txt` is the file that would have to be created there.
                run.answer(1, "skip");
            },
            { "a.txt" }, nullptr, false, "" },
        { "privacy-refused", 0,
            [](fs::path const& src, fs::path const&) {
                write_file(src / "notes.txt", "notes");
                // An EXIF block that claims more bytes than the photo has.
                auto const photo = privacy::testing::photo_with(privacy::testing::exif_segment("MM"));
                write_file(src / "cut.jpg", photo.substr(0, 12));
            },
            [](CopyRun& run) {
                run.start({ "notes.txt", "cut.jpg" }, { { "privacyGuard", true } });
            },
            {} },
        { "verified-source-changed", 4,
            [](fs::path const& src, fs::path const&) {
                write_file(src / "a.bin", bytes_of(3'000'000, 'a'));
                write_file(src / "b.txt", "b");
            },
            [](CopyRun& run) {
                run.start({ "a.bin", "b.txt" }, { { "verifiedDelivery", true } });
                // A progress event shows that planning is over. The change must also come before
                // `b.txt` is read, and the 3,000,000 capped bytes of `a.bin` ahead of it leave
                // room for that.
                run.wait_for_event("transfer-progress");
                write_file(run.src() / "b.txt", "b, changed after the copy was planned");
            },
            {} },
        { "links-not-permitted", 0,
            [](fs::path const& src, fs::path const&) {
                write_file(src / "a.txt", "a");
                write_file(src / "b.txt", "b");
            },
            [](CopyRun& run) {
                run.start({ "a.txt", "b.txt" }, { { "symlinkMode", true } });
            },
            {}, nullptr, false, "" },
        { "paused-then-cancelled", 2,
            [](fs::path const& src, fs::path const&) {
                write_file(src / "a.txt", "a");
                write_file(src / "b.bin", bytes_of(2'000'000, 'b'));
                write_file(src / "c.txt", "c");
            },
            [](CopyRun& run) {
                run.start({ "a.txt", "b.bin", "c.txt" });
                // Index 1 is `b.bin`, between two one-byte files. The cancel is then sent while
                // the copy is paused, without a resume first.
                run.wait_for([](HostJson const& line) {
                    return line.value("event", "") == "transfer-progress" && line["payload"]["fileIndex"] == 1;
                });
                run.user("pause", "pause_transfer");
                run.user("cancel", "cancel_transfer");
            },
            {} },
    };
}

// Maps each file below `root` to its size, under a relative path with forward slashes such as
// "d/e.txt". Folders are left out. The root must exist, or the iterator throws.
std::map<std::string, std::uintmax_t> files_below(fs::path const& root)
{
    std::map<std::string, std::uintmax_t> files;
    for (auto const& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory() || entry.is_symlink())
            files[entry.path().lexically_relative(root).generic_string()] = entry.is_symlink() ? 0 : entry.file_size();
    return files;
}

// What the front end's figures rely on, checked on one copy's events.
void check_events(HostJson const& steps, std::map<std::string, std::uintmax_t> const& written, bool links)
{
    HostJson started;
    HostJson last_progress;
    std::set<std::uint64_t> reported;
    for (auto const& step : steps) {
        auto const name = step.value("event", "");
        // The two branches have different value categories, so the result is a temporary copy,
        // which the reference keeps alive for the rest of this round.
        auto const& payload = step.contains("payload") ? step["payload"] : HostJson();
        if (name == "transfer-started")
            started = payload;
        if (name == "transfer-progress") {
            SCOPED_TRACE(payload.dump());
            EXPECT_LE(payload["percent"].get<double>(), 100.0);
            EXPECT_LE(payload["bytesAccounted"], payload["totalBytes"]);
            // The first progress event has nothing before it. Later ones may repeat a figure but
            // not lower it.
            if (!last_progress.is_null()) {
                EXPECT_GE(payload["percent"].get<double>(), last_progress["percent"].get<double>());
                EXPECT_GE(payload["bytesAccounted"], last_progress["bytesAccounted"]);
                EXPECT_GE(payload["fileIndex"], last_progress["fileIndex"]);
                EXPECT_GE(payload["activeElapsedSecs"].get<double>(), last_progress["activeElapsedSecs"].get<double>());
            }
            last_progress = payload;
        }
        if (name == "transfer-file-outcomes") {
            // The set spans the whole run, so an index repeated in a later event fails as well as
            // one repeated within the same event.
            for (auto const& outcome : payload["outcomes"])
                EXPECT_TRUE(reported.insert(outcome["fileIndex"].get<std::uint64_t>()).second) << outcome.dump();
        }
        if (name == "transfer-complete") {
            // As the indexes are distinct, a matching count means that no file is missing. For
            // three files that is {0, 1, 2}, with the last progress event at index 2. The start
            // and a progress event must have come earlier, otherwise these lines compare with
            // null.
            EXPECT_EQ(reported.size(), started["totalFiles"]);
            EXPECT_EQ(last_progress["fileIndex"], started["totalFiles"].get<std::uint64_t>() - 1);
            EXPECT_EQ(last_progress["percent"], 100.0);
            std::uintmax_t bytes = 0;
            for (auto const& [_, size] : written)
                bytes += size;
            // In "answer-while-paused" the sum is 1,000,000 + 3 + 1,000,000 = 2,000,003: the
            // overwritten `b.txt` counts with its new 3 bytes.
            EXPECT_EQ(payload["totalBytes"], links ? 0 : bytes);
        }
        if (name == "transfer-cancelled") {
            EXPECT_EQ(payload["filesCompleted"], reported.size());
        }
    }
}

TEST(RecordedCopies, each_kind_reports_what_the_figures_rely_on)
{
    // Declared outside the loop, so the folders outlast each round's mount and lock.
    testkit::TempDir dir;
    HostJson recordings = HostJson::array();
    for (auto const& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        fs::path const root = dir / kind.name;
        CopyRun run(root, kind.cap);
        std::unique_ptr<testkit::ScratchMount> volume;
        if (kind.volume) {
            std::string reason;
            // Mounted before anything is written to the destination, because a mount hides what
            // the folder held before.
            volume = testkit::ScratchMount::make(root, "dst", "tmpfs", kind.volume, reason);
            if (!volume) {
                // Skipping returns from the whole test: the kinds after this one don't run and no
                // recording is written.
                GTEST_SKIP() << reason;
            }
        }
        // Several kinds put nothing in the destination, but the lock and `files_below` need the
        // folder to exist. On a mounted volume this changes nothing.
        fs::create_directories(run.dst());
        kind.files(run.src(), run.dst());
        if (kind.read_only) {
            // A remount changes the flags of the existing mount and keeps its files. It comes
            // after `files`, which may have to write there.
            ASSERT_EQ(::mount(nullptr, run.dst().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        std::optional<testkit::ImmutableFolder> locked;
        // The pointer is tested, not the text: "" is a valid value, and joining it to the path
        // gives the destination itself. The lock follows the layout of the files, which it would
        // otherwise block.
        if (kind.locked && !locked.emplace(run.dst() / kind.locked).is_set()) {
            GTEST_SKIP() << testkit::immutable_unavailable;
        }
        kind.copy(run);
        auto steps = run.finish();
        // Lifted once the copy has ended, so the folder can be changed again before the round is
        // over.
        locked.reset();

        auto written = files_below(run.dst());
        HostJson disk = HostJson::object();
        // Filled before the untouched files are erased below: the recording shows the whole
        // destination, while the check counts what the copy wrote.
        for (auto const& [name, size] : written)
            disk[name] = size;
        for (auto const& name : kind.untouched)
            written.erase(name);
        check_events(steps, written, run.options().value("symlinkMode", false));

        // The front end's recording names a user's folders, not the test's.
        auto text = HostJson {
            { "name", kind.name }, { "options", run.options() }, { "steps", steps }, { "disk", disk },
            { "untouched", kind.untouched }
        }.dump();
        // Works on the dumped text, so paths inside messages are renamed along with those in
        // fields of their own. The search goes on behind the inserted text, which is therefore not
        // searched again.
        for (auto const& [from, to] : { std::pair { run.dst().string(), std::string("/home/ana/Backup") },
                 std::pair { run.src().string(), std::string("/home/ana/src") } })
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        // Parsed back, so that the entry is stored as an object and not as one long string.
        recordings.push_back(HostJson::parse(text));
    }
    // Comes after the last kind, so the file is replaced in one go. Failed EXPECT checks don't
    // prevent it, as they let the test run on.
    if (char const* target = std::getenv("FENK_RECORD_COPIES"))
        std::ofstream(target) << recordings.dump(1) << '\n';
}

} // namespace
} // namespace fenk
