// Every system call a copy makes fails in turn, once, on each of the copy's routes:
// whatever fails, the copy ends with one end event that tells the truth, no partial
// file stands under a final name, no stage is left behind, a file that was there
// before is untouched or replaced as the user answered, and the copy never hangs.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "privacy/photo_bytes.h"
#include "testkit/fault_injection.h"
#include "testkit/refusing_threads.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;
using testkit::write_file;

// What stands at a path: a file's bytes (by their length and hash: one file is
// large), a link's target or a folder.
using Tree = std::map<std::string, std::string>;

std::string file_entry(std::string_view bytes)
{
    return fmt::format("file of {} bytes, hash {:x}", bytes.size(), std::hash<std::string_view>()(bytes));
}

// Link targets are given below `base`, so that two runs' trees compare.
Tree tree_at(fs::path const& root, fs::path const& base)
{
    Tree tree;
    if (!fs::exists(fs::symlink_status(root)))
        return tree;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        auto const relative = entry.path().lexically_relative(root).string();
        if (entry.is_symlink())
            tree[relative] = "link:" + fs::read_symlink(entry.path()).lexically_relative(base).string();
        else if (entry.is_directory())
            tree[relative] = "folder";
        else
            tree[relative] = file_entry(read_file(entry.path()));
    }
    return tree;
}

// A JPEG photo that carries its location in its XMP packet.
std::string located_photo()
{
    constexpr std::string_view packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                        "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                                        "<exif:GPSLatitude>48,51.4N</exif:GPSLatitude>"
                                        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    return privacy::testing::photo_with(privacy::testing::xmp_segment(packet));
}

// One route through the engine: the sources it copies, what stood at the destination
// before, how the conflicts are answered, and the options of the copy.
struct Route {
    char const* name;
    std::map<std::string, std::string> sources; // relative to src/, by content
    std::map<std::string, std::string> existing; // relative to dst/, by content
    std::map<std::string, std::string> answers; // conflict answer by file name
    std::function<void(TransferInputs&, fs::path const& dir)> options;
    std::function<void(EngineHarness&)> engine {};
    // The sweep in the test suite is reduced to these calls (every call the copy makes
    // when empty) and leaves out the looks at entries (statx) where another route
    // sweeps them already; FENK_FULL_FAULT_SWEEP=1 sweeps every call of every route.
    std::set<std::string> reduced_to {};
    bool reduced_without_looks { false };
};

bool full_sweep()
{
    char const* const full = std::getenv("FENK_FULL_FAULT_SWEEP");
    return full && std::string_view(full) == "1";
}

bool swept(Route const& route, std::string const& call)
{
    if (full_sweep())
        return true;
    if (route.reduced_without_looks && call == "statx")
        return false;
    return route.reduced_to.empty() || route.reduced_to.contains(call);
}

// Made when a test runs, not when the tests are listed: one route holds a large file.
std::vector<Route> routes()
{
    return {
        Route {
            .name = "plain",
            // Small files after the first of a folder are written ahead on the helper lanes.
            .sources = { { "a.txt", "alpha" }, { "b.txt", "beta" }, { "empty.txt", "" },
                { "nested/deeper/c.txt", "gamma" }, { "nested/deeper/d.txt", "delta" }, { "replace.txt", "new bytes" },
                { "both.txt", "second" }, { "skip.txt", "unwanted" } },
            .existing = { { "replace.txt", "old" }, { "both.txt", "first" }, { "skip.txt", "kept" } },
            .answers = { { "replace.txt", "overwrite" }, { "both.txt", "keep_both" }, { "skip.txt", "skip" } },
            .options = {},
        },
        Route {
            .name = "capped",
            .sources = { { "a.txt", "alpha" }, { "nested/b.txt", "beta" }, { "replace.txt", "new bytes" } },
            .existing = { { "replace.txt", "old" } },
            .answers = { { "replace.txt", "overwrite" } },
            .options = [](TransferInputs& inputs, fs::path const&) { inputs.speed_cap_mbps = 4096; },
            .reduced_without_looks = true,
        },
        Route {
            .name = "privacy_guard",
            .sources = { { "photo.jpg", located_photo() }, { "clean.JPG", privacy::testing::photo_with("") },
                { "notes.txt", "not a photo" }, { "replace.jpg", located_photo() } },
            .existing = { { "replace.jpg", "old photo" } },
            .answers = { { "replace.jpg", "overwrite" } },
            .options = [](TransferInputs& inputs, fs::path const&) { inputs.privacy_guard = true; },
            .reduced_without_looks = true,
        },
        Route {
            .name = "verified",
            .sources = { { "a.txt", "alpha" }, { "nested/b.txt", "beta" }, { "replace.txt", "new bytes" } },
            .existing = { { "replace.txt", "old" } },
            .answers = { { "replace.txt", "overwrite" } },
            .options = [](TransferInputs& inputs, fs::path const& dir) { inputs.verified_folder = dir / "journals"; },
        },
        Route {
            .name = "verified_without_helper_threads",
            .sources = { { "a.txt", "alpha" }, { "nested/b.txt", "beta" }, { "replace.txt", "new bytes" } },
            .existing = { { "replace.txt", "old" } },
            .answers = { { "replace.txt", "overwrite" } },
            .options = [](TransferInputs& inputs, fs::path const& dir) { inputs.verified_folder = dir / "journals"; },
            .engine =
                [](EngineHarness& harness) {
                    harness.start_proof_thread = testkit::starting_only(0);
                    harness.start_stage_thread = testkit::starting_only(0);
                },
            .reduced_without_looks = true,
        },
        Route {
            .name = "one_hard_disk",
            .sources = { { "large.bin", std::string(8'388'609, 'l') } },
            .existing = {},
            .answers = {},
            .options = {},
            .engine =
                [](EngineHarness& harness) {
                    harness.disks.answer = platform::VolumeDisk { 3, platform::SeekPenalty::Spinning };
                    harness.disks.memory = 200ull << 20; // the smallest bulk buffer
                },
            // Its one large file takes long to copy: the calls of its bulk copy.
            .reduced_to = { "open", "write", "ftruncate" },
        },
        Route {
            .name = "link",
            .sources = { { "a.txt", "alpha" }, { "nested/b.txt", "beta" }, { "replace.txt", "new bytes" } },
            .existing = { { "replace.txt", "old" } },
            .answers = { { "replace.txt", "overwrite" } },
            .options = [](TransferInputs& inputs, fs::path const&) { inputs.symlink_mode = true; },
        },
    };
}

// One run of a route in a fresh folder.
struct RouteRun {
    testkit::TempDir dir;
    EngineHarness harness;
    Route const& route;
    std::optional<std::expected<void, std::string>> result;

    explicit RouteRun(Route const& given)
        : route(given)
    {
        for (auto const& [name, bytes] : route.sources)
            write_file(dir / "src" / name, bytes);
        fs::create_directories(dir / "dst");
        for (auto const& [name, bytes] : route.existing)
            write_file(dir / "dst" / name, bytes);
        harness.end_event_optional = true; // judged by check_promises
        if (route.engine)
            route.engine(harness);
        harness.on_event = [this](test::RecordedEvent const& event) {
            if (event.name != "transfer-conflict")
                return;
            auto const answer = route.answers.find(event.payload.at("fileName").get<std::string>());
            harness.answer(event.payload, answer != route.answers.end() ? answer->second : "skip");
        };
    }

    // Runs the copy on a thread of its own: a copy that does not end within the
    // deadline ends the test program, since its thread cannot be stopped.
    void go(std::string const& label)
    {
        std::vector<fs::path> sources;
        for (auto const& entry : fs::directory_iterator(dir / "src"))
            sources.push_back(entry.path());
        std::sort(sources.begin(), sources.end());
        auto inputs = harness.inputs(sources, dir / "dst");
        if (route.options)
            route.options(inputs, dir.path());
        auto running = std::async(std::launch::async, [&] { return harness.run(inputs); });
        if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            std::fprintf(stderr, "the copy did not end within 30 s: %s\n", label.c_str());
            std::_Exit(3);
        }
        result = running.get();
    }

    Tree destination() const { return tree_at(dir / "dst", dir.path()); }
    Tree source() const { return tree_at(dir / "src", dir.path()); }
};

// The name each file of the plan ends under when the copy succeeds, by the name its
// outcome reports.
std::map<std::string, std::string> final_names(Route const& route)
{
    std::map<std::string, std::string> names;
    for (auto const& [name, bytes] : route.sources) {
        auto const answer = route.answers.find(name);
        if (answer != route.answers.end() && answer->second == "keep_both") {
            auto const path = fs::path(name);
            names[name] = (path.parent_path() / (path.stem().string() + " (1)" + path.extension().string())).string();
        } else {
            names[name] = name;
        }
    }
    return names;
}

// How many files the route's answers skip.
std::size_t skipped_files(Route const& route)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(route.answers, [](auto const& answer) { return answer.second == "skip"; }));
}

struct Reference {
    Tree destination;
    Tree source;
    Json complete;
    Json last_progress;
    std::map<std::string, Json> outcomes; // by name
};

// The promises every run keeps, whatever failed.
void check_promises(RouteRun const& run, Reference const& reference, std::string const& failed_call, int error_number)
{
    auto const& route = run.route;
    auto const& harness = run.harness;
    auto const destination = run.destination();
    auto const names = final_names(route);

    EXPECT_EQ(run.source(), reference.source) << "the sources are never changed";

    // Everything that stands at the destination is what a whole copy leaves there, or
    // what stood there before: no partial file, no stage, nothing else.
    for (auto const& [path, content] : destination) {
        auto const whole = reference.destination.find(path);
        auto const before = route.existing.find(path);
        bool const is_whole = whole != reference.destination.end() && whole->second == content;
        bool const is_before = before != route.existing.end() && content == file_entry(before->second);
        EXPECT_TRUE(is_whole || is_before) << "unexpected entry at the destination: " << path << " (" << content << ")";
    }

    // A file that stood there before and was not to be replaced stays as it was.
    for (auto const& [path, bytes] : route.existing) {
        auto const answer = route.answers.find(path);
        if (answer == route.answers.end() || answer->second != "overwrite") {
            auto const now = destination.find(path);
            EXPECT_TRUE(now != destination.end() && now->second == file_entry(bytes))
                << "an existing file was changed without an answer to replace it: " << path;
        }
    }

    // Each file reported copied stands whole under its final name, once.
    std::set<std::uint64_t> reported;
    std::set<std::uint64_t> reported_copied;
    auto const outcomes = harness.outcomes();
    for (auto const& outcome : outcomes) {
        EXPECT_TRUE(reported.insert(outcome.at("fileIndex").get<std::uint64_t>()).second)
            << "a file reported twice: " << outcome.dump();
        if (outcome.at("status") == "copied")
            reported_copied.insert(outcome.at("fileIndex").get<std::uint64_t>());
        auto const name = outcome.at("name").get<std::string>();
        auto const final_name = names.find(name);
        ASSERT_NE(final_name, names.end()) << outcome.dump();
        auto const now = destination.find(final_name->second);
        if (outcome.at("status") == "copied") {
            EXPECT_TRUE(now != destination.end() && now->second == reference.destination.at(final_name->second))
                << "a file reported copied is not there whole: " << final_name->second;
        }
        // The same status and location outcome as without a fault; only the way it was
        // written may differ (a direct write can fall back to a stage).
        auto const& expected = reference.outcomes.at(name);
        EXPECT_EQ(outcome.at("status"), expected.at("status")) << name;
        EXPECT_EQ(outcome.value("gpsOutcome", Json()), expected.value("gpsOutcome", Json())) << name;
    }

    // Nothing after the file that failed was written: the copy stops at its first failure.
    auto const started = harness.payloads("transfer-started");
    auto const errors_seen = harness.payloads("transfer-error");
    if (!started.empty() && !errors_seen.empty()) {
        auto const failed = errors_seen.front().at("fileIndex").get<std::uint64_t>();
        auto const& planned = started.front().at("files");
        EXPECT_LE(failed, planned.size());
        for (auto const& file : planned) {
            auto const index = file.at("index").get<std::uint64_t>();
            auto const name = file.at("name").get<std::string>();
            if (index < failed)
                continue;
            // A later file may have been asked about while the failed one waited for
            // its commit: skipped as answered, it is reported so; none is copied.
            EXPECT_FALSE(reported_copied.contains(index))
                << "a file at or after the failed one was reported copied: " << name;
            if (index == failed) {
                EXPECT_EQ(errors_seen.front().at("file"), name);
            }
            auto const now = destination.find(names.at(name));
            auto const before = route.existing.find(names.at(name));
            bool const untouched = now == destination.end()
                || (before != route.existing.end() && now->second == file_entry(before->second));
            EXPECT_TRUE(index == failed || untouched) << "a file after the failed one was written: " << name;
        }
    }

    // The end event tells the truth about the copy.
    auto const complete = harness.payloads("transfer-complete");
    auto const errors = harness.payloads("transfer-error");
    ASSERT_TRUE(run.result.has_value());
    if (*run.result) {
        EXPECT_EQ(complete.size(), 1u) << "a copy that succeeded says so";
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(destination, reference.destination) << "a copy reported complete left what a whole copy leaves";
        EXPECT_EQ(reported.size(), route.sources.size()) << "every file of a complete copy has its outcome";
        if (!complete.empty()) {
            EXPECT_EQ(complete.front().at("totalFiles"), reference.complete.at("totalFiles"));
            EXPECT_EQ(complete.front().at("totalBytes"), reference.complete.at("totalBytes"))
                << "a file written again is counted once";
        }
        auto const progress = harness.payloads("transfer-progress");
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().at("bytesAccounted"), reference.last_progress.at("bytesAccounted"));
        EXPECT_EQ(progress.back().at("percent"), reference.last_progress.at("percent"));
    } else {
        auto const& error = run.result->error();
        EXPECT_TRUE(complete.empty()) << "a failed copy is never reported as complete: " << error;
        // Two failures end a copy without an event, with the engine's error alone: the
        // existing entry's facts cannot be read when it is to be asked about, or the
        // receipt journal cannot be finished once every file is in place.
        bool const silent = errors.empty()
            && (failed_call == "statx" || error.starts_with("Cannot finish the verification record: "));
        EXPECT_TRUE(harness.payloads("transfer-started").empty() || errors.size() == 1 || silent)
            << "a copy that started and failed reports its error: " << error;
        // The error of a call that writes is the user's to see. A failed look at an
        // entry shows as its consequence (the source looks changed, the verified stage
        // looks replaced, the name looks free), and in link mode a folder that cannot
        // be made shows as the link that cannot be made in it.
        bool const told_as_consequence = failed_call == "statx"
            || (route.name == std::string_view("link") && (failed_call == "mkdirat" || failed_call == "openat2"));
        if (!errors.empty() && !told_as_consequence) {
            auto const told = errors.front().at("error").get<std::string>();
            EXPECT_NE(told.find(std::strerror(error_number)), std::string::npos)
                << "the error says what failed: " << told;
        }
        // A full disk is told as such, so that the page can say what to do about it.
        if (error_number == ENOSPC) {
            EXPECT_EQ(harness.error_kind, ErrorKind::StorageFull) << error;
            if (!errors.empty()) {
                EXPECT_EQ(errors.front().value("kind", ""), "disk_full") << errors.front().dump();
            }
        }
    }

    // The receipt proves only files that stand whole at the destination, and only a
    // copy that succeeded finishes it.
    if (fs::exists(run.dir / "journals")) {
        bool finished = false;
        std::set<std::string> proven_files;
        for (auto const& entry : fs::directory_iterator(run.dir / "journals")) {
            std::istringstream lines(read_file(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                auto const parsed = Json::parse(line, nullptr, false);
                ASSERT_FALSE(parsed.is_discarded()) << "a torn journal line: " << line;
                if (parsed.at("kind") == "finished")
                    finished = true;
                if (parsed.at("kind") != "file")
                    continue;
                auto const proven = parsed.at("relativePath").get<std::string>();
                proven_files.insert(proven);
                auto const now = destination.find(proven);
                EXPECT_TRUE(now != destination.end() && now->second == reference.destination.at(proven))
                    << "the receipt proves a file that is not there whole: " << proven;
            }
        }
        EXPECT_EQ(finished, run.result->has_value()) << "the receipt is finished exactly when the copy succeeded";
        if (*run.result) {
            EXPECT_EQ(proven_files.size(), route.sources.size() - skipped_files(route))
                << "a complete copy proves every file it wrote";
        }
    }
}

// The platform layer's calls on files and folders.
std::vector<std::string> const file_calls { "open", "openat", "openat2", "read", "write", "copy_file_range",
    "ftruncate", "fsync", "fdatasync", "sync_file_range", "posix_fadvise", "statx", "getdents64", "fstatfs", "fchmod",
    "fchown", "futimens", "fgetxattr", "flistxattr", "fsetxattr", "getxattr", "mkdir", "mkdirat", "rename", "renameat",
    "renameat2", "linkat", "symlinkat", "unlink", "unlinkat" };

// How a call fails: once with an error, or, as a full disk does, from then on. A call
// that names a file also meets the name taken by another program just then.
struct Fault {
    int error_number;
    testkit::InjectedFault::Failures failures;
};

std::vector<Fault> faults_for(std::string const& call)
{
    using enum testkit::InjectedFault::Failures;
    static std::set<std::string> const writes { "write", "copy_file_range", "fsync", "fdatasync", "ftruncate" };
    static std::set<std::string> const namings { "linkat", "renameat", "renameat2", "symlinkat" };
    if (writes.contains(call))
        return { { EIO, Once }, { ENOSPC, Once }, { ENOSPC, Every } };
    if (namings.contains(call))
        return { { EIO, Once }, { EEXIST, Once } };
    return { { EIO, Once } };
}

std::vector<std::string> route_names()
{
    return { "plain", "capped", "privacy_guard", "verified", "verified_without_helper_threads", "one_hard_disk",
        "link" };
}

class FaultSweep : public ::testing::TestWithParam<std::string> { };

TEST_P(FaultSweep, every_failing_call_keeps_the_promises_of_the_copy)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    auto const all = routes();
    auto const found = std::ranges::find_if(all, [](Route const& route) { return route.name == GetParam(); });
    ASSERT_NE(found, all.end());
    auto const& route = *found;
    Reference reference;
    std::map<std::string, unsigned> counts;
    {
        RouteRun clean(route);
        {
            testkit::CallCounter const counter(file_calls);
            clean.go(fmt::format("{} without faults", route.name));
            counts = counter.counts();
        }
        ASSERT_TRUE(*clean.result) << clean.result->error();
        reference = { clean.destination(), clean.source(), clean.harness.payloads("transfer-complete").at(0),
            clean.harness.payloads("transfer-progress").back(), {} };
        for (auto const& outcome : clean.harness.outcomes())
            reference.outcomes[outcome.at("name").get<std::string>()] = outcome;
    }
    for (auto const& [call, count] : counts) {
        if (!swept(route, call))
            continue;
        for (auto const [error_number, failures] : faults_for(call)) {
            // The helper threads make the number of calls vary a little between runs:
            // go on until a run no longer reaches the call.
            for (unsigned index = 0;; ++index) {
                auto const label = fmt::format("{}: {} call {} {} with {}", route.name, call, index,
                    failures == testkit::InjectedFault::Failures::Once ? "fails" : "and every later one fail",
                    error_number == EIO          ? "EIO"
                        : error_number == ENOSPC ? "ENOSPC"
                                                 : "EEXIST");
                SCOPED_TRACE(label);
                RouteRun run(route);
                bool fired = false;
                {
                    testkit::NthCallFault const fault(call, error_number, index, failures);
                    run.go(label);
                    fired = fault.fired();
                }
                if (!fired)
                    break;
                check_promises(run, reference, call, error_number);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, FaultSweep, ::testing::ValuesIn(route_names()),
    [](::testing::TestParamInfo<std::string> const& param) { return param.param; });

} // namespace
} // namespace fenk::copy
