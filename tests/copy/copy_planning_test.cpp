// Planning: what a copy's sources expand to, what is left out, and the refusals
// before any file is written.

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/copy_planning.h"
#include "copy/engine_harness.h"
#include "copy/outcome_batch.h"
#include "support/json.h"
#include "testkit/fault_injection.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::write_file;

// Reads the names from the first transfer-started event and sorts them, because folder listings
// come in no fixed order. A run that never started gives an empty list, so a comparison fails
// plainly instead of throwing.
std::vector<std::string> planned_names(EngineHarness const& harness)
{
    std::vector<std::string> names;
    auto const started = harness.payloads("transfer-started");
    if (started.empty())
        return names;
    for (auto const& file : started[0].at("files"))
        names.push_back(file.at("name"));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CopyPlanning, system_files_are_left_out_and_counted_links_pipes_and_repeats_are_left_out_unseen)
{
    // The two spellings of .DS_Store must be separate files for the count below, so the temporary
    // folder has to be on a file system that tells case apart.
    testkit::TempDir dir;
    write_file(dir / "src/keep.txt", "k");
    write_file(dir / "src/.DS_Store", "x");
    write_file(dir / "src/.ds_STORE", "x");
    write_file(dir / "src/._IMG_1.jpg", "x");
    write_file(dir / "src/_", "one character names stay");
    write_file(dir / "src/__MACOSX/a", "x");
    write_file(dir / "src/__MACOSX/b", "x");
    write_file(dir / "src/__MACOSX/deeper/c", "x");
    // The name marks a system folder only; as a plain file it belongs in the plan.
    write_file(dir / "src/sub/__MACOSX", "a file of that name is copied");
    fs::create_directories(dir / "src/empty");
    fs::create_symlink(dir / "src/keep.txt", dir / "src/link.txt");
    fs::create_directory_symlink(dir / "src/sub", dir / "src/linked-folder");
    // Opening a pipe for reading waits until something writes to it, so a copy that took this for
    // a file would hang.
    ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0600), 0);

    EngineHarness harness;
    // The folder and a file inside it: the file is planned once.
    auto const result = harness.run(harness.inputs({ dir / "src", dir / "src/keep.txt" }, dir / "dst"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(planned_names(harness), (std::vector<std::string> { "src/_", "src/keep.txt", "src/sub/__MACOSX" }));
    auto const started = harness.payloads("transfer-started").at(0);
    // Files are counted, not folders: .DS_Store, .ds_STORE, ._IMG_1.jpg, and a, b and deeper/c
    // below __MACOSX make 6. The links, the pipe and the repeated keep.txt add nothing.
    EXPECT_EQ(started.at("skippedSystemFiles"), 6);
    // The lengths of the three planned texts: "k", then the 24 characters in src/_ and the 29 in
    // src/sub/__MACOSX. A second keep.txt would make it 55.
    EXPECT_EQ(started.at("totalBytes"), 1 + 24 + 29);
    EXPECT_EQ(started.at("completionMode"), "no_flush");
    EXPECT_EQ(started.at("transferId"), "7");
    // Folders come into being for the files in them, so an empty source folder leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(dir / "dst/src/empty"));
    EXPECT_FALSE(fs::exists(dir / "dst/src/pipe"));
    EXPECT_FALSE(fs::exists(dir / "dst/src/link.txt"));
}

TEST(CopyPlanning, a_left_out_folder_that_cannot_be_read_withholds_the_count)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    write_file(dir / "src/__MACOSX/x", "x");
    EngineHarness harness;
    // Declared outside the block so that the result outlives the injected fault; the checks after
    // it then read files with the fault gone.
    std::expected<void, std::string> result;
    {
        // The source folder's listing takes two reads (its entries, then the end); the
        // left-out folder's fails.
        testkit::InjectedFault const unreadable("getdents64", EIO, 2);
        result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
    }
    ASSERT_TRUE(result) << result.error();
    // The count is null, not 0 or a partial number, since how many files the unreadable folder
    // holds is unknown. The copy itself still succeeds, because nothing in that folder was to be
    // copied.
    EXPECT_EQ(harness.payloads("transfer-started").at(0).at("skippedSystemFiles"), nullptr);
    EXPECT_EQ(testkit::read_file(dir / "dst/src/a.txt"), "a");
}

TEST(CopyPlanning, refusals_before_anything_is_written)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    write_file(dir / "a-file", "not a folder");
    write_file(dir / "src/.DS_Store", "x");
    fs::create_directories(dir / "empty");
    // One refused request with its expected text and kind. error_event tells whether a
    // transfer-error event is expected too, and verified comes last with a default so that most
    // rows can omit it.
    struct Row {
        char const* name;
        std::vector<fs::path> sources;
        fs::path destination;
        bool symlink_mode;
        bool privacy_guard;
        std::string text;
        ErrorKind kind;
        bool error_event;
        bool verified { false };
    };
    // The rows share one source tree, which works because a refused copy leaves it as it was. In
    // missing_source the good file comes first, so the row also shows that nothing is copied
    // before all sources are checked.
    Row const rows[] = {
        { "verified_links", { dir / "src/a.txt" }, dir / "dst", true, false,
            "Verified Delivery requires a regular byte copy with Privacy Guard off", ErrorKind::InvalidInput, false,
            true },
        { "into_itself", { dir / "src" }, dir / "src/inner", false, false,
            "Cannot copy the folder 'src' into itself or one of its own folders.", ErrorKind::InvalidInput, false },
        { "links_and_gps", { dir / "src/a.txt" }, dir / "dst", true, true,
            "GPS removal cannot be applied to links. Copy the files, or turn off GPS removal.", ErrorKind::InvalidInput,
            false },
        { "missing_source", { dir / "src/a.txt", dir / "nowhere" }, dir / "dst", false, false,
            "nowhere: source not found", ErrorKind::NotFound, true },
        { "under_a_file", { dir / "src/a.txt" }, dir / "a-file/dst", false, false,
            "Cannot create destination: " + (dir / "a-file").native() + " exists and is not a directory",
            ErrorKind::AlreadyExists, false },
        { "only_system_files", { dir / "src/.DS_Store" }, dir / "dst", false, false, "No valid files to transfer",
            ErrorKind::InvalidInput, false },
        { "empty_folder", { dir / "empty" }, dir / "dst", false, false, "No valid files to transfer",
            ErrorKind::InvalidInput, false },
        { "no_destination", { dir / "src/a.txt" }, "", false, false, "No path was given", ErrorKind::InvalidInput,
            false },
        { "nul_in_destination", { dir / "src/a.txt" }, fs::path(std::string("dst\0x", 5)), false, false,
            "The path holds a NUL character, which no file name can", ErrorKind::InvalidInput, false },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new harness for each row, so the events and error kind of an earlier row cannot
        // satisfy a later one.
        EngineHarness harness;
        auto inputs = harness.inputs(row.sources, row.destination);
        inputs.symlink_mode = row.symlink_mode;
        inputs.privacy_guard = row.privacy_guard;
        if (row.verified)
            inputs.verified_folder = dir / "journals";
        auto const result = harness.run(inputs);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), row.text);
        EXPECT_EQ(harness.error_kind, row.kind);
        EXPECT_TRUE(harness.payloads("transfer-started").empty());
        EXPECT_FALSE(fs::exists(dir / "dst/a.txt"));
        if (row.error_event) {
            ASSERT_EQ(harness.names(), (std::vector<std::string> { "transfer-error" }));
            // Comparing the whole text also catches an extra field. The index counts from 0 among
            // the sources given: "nowhere" is the second, hence 1.
            EXPECT_EQ(json_compact(harness.payloads("transfer-error")[0]),
                R"({"error":"Source not found","file":"nowhere","fileIndex":1})");
        } else {
            EXPECT_TRUE(harness.events.empty());
        }
    }
}

TEST(CopyPlanning, a_source_that_cannot_be_read_says_why_instead_of_not_found)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    // The link's target is its own name, so following it never ends. The entry itself does exist,
    // which is why "not found" would be the wrong answer.
    fs::create_symlink("loop", dir / "loop");
    EngineHarness harness;
    auto const result = harness.run(harness.inputs({ dir / "loop" }, dir / "dst"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "loop: Too many levels of symbolic links (os error 1921)");
    auto const errors = harness.payloads("transfer-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].at("error"), "Too many levels of symbolic links (os error 1921)");
}

TEST(CopyPlanning, a_destination_given_relative_is_made_absolute_and_created)
{
    testkit::TempDir dir;
    write_file(dir / "a.txt", "a");
    // The current folder belongs to the whole process. It is put back right after the run and
    // before the first ASSERT, which would return early and leave later tests inside a folder that
    // is about to be removed.
    auto const previous = fs::current_path();
    fs::current_path(dir.path());
    EngineHarness harness;
    // Neither "new" nor "new/deeper" exists yet, so both levels have to be made.
    auto const result = harness.run(harness.inputs({ dir / "a.txt" }, "new/deeper"));
    fs::current_path(previous);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testkit::read_file(dir / "new/deeper/a.txt"), "a");
}

TEST(CopyPlanning, names_that_are_not_utf8_are_copied_under_their_own_bytes)
{
    testkit::TempDir dir;
    std::string const name = "caf\xE9.txt"; // Latin-1, not UTF-8
    write_file(dir / "src" / name, "bytes");
    // The "._" prefix alone would make this a system file; the invalid byte after it is what keeps
    // it in the copy.
    write_file(dir / "src" / "._\xFF", "never left out: not UTF-8");
    EngineHarness harness;
    auto const result = harness.run(harness.inputs({ dir / "src" }, dir / "dst"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testkit::read_file(dir / "dst/src" / name), "bytes");
    EXPECT_TRUE(fs::exists(dir / "dst/src" / "._\xFF"));
    // The event shows each invalid byte as U+FFFD, whose UTF-8 form is EF BF BD, while the files
    // on disk keep their raw bytes. Names from events are therefore for display and may not lead
    // back to a file.
    EXPECT_EQ(planned_names(harness), (std::vector<std::string> { "src/._\xEF\xBF\xBD", "src/caf\xEF\xBF\xBD.txt" }));
}

TEST(CopyPlanning, system_names_and_duplicate_outputs)
{
    // The second argument says whether the name is a folder's. Case is ignored, "__MACOSX" counts
    // for folders only, "._" needs to be just a prefix, and ".DS_Store" must match as a whole, so
    // ".ds_store2" is an ordinary file.
    EXPECT_TRUE(is_system_name(".DS_Store", false));
    EXPECT_TRUE(is_system_name("._x", true));
    EXPECT_TRUE(is_system_name("__MacOSX", true));
    EXPECT_FALSE(is_system_name("__MACOSX", false));
    EXPECT_FALSE(is_system_name(".ds_store2", false));
    EXPECT_FALSE(is_system_name("_", false));

    // Outputs that differ only in case count as the same. The result is the index of the later of
    // the two: entry 2 repeats entry 0, and entry 1 shares just the folder.
    Plan const plan { { "/a", "Docs/Report.txt", 1 }, { "/b", "docs/x", 1 }, { "/c", "docs/report.TXT", 1 } };
    EXPECT_EQ(find_duplicate_output(plan), 2u);
    EXPECT_FALSE(find_duplicate_output(Plan { { "/a", "a", 1 }, { "/b", "b", 1 } }));

    // The trailing slash is ignored, unlike in path::filename(), which would give an empty name
    // here. The root has no last component and does give an empty one.
    EXPECT_EQ(last_component("/a/b/").native(), "b");
    EXPECT_EQ(last_component("/").native(), "");
}

// A chain of folders `d/d/d/...` below `root`, made and removed through open folders:
// its paths are longer than any path the system takes whole.
class NestedFolders {
public:
    // Each level is made and opened relative to the one above, so no call sees a long path. Every
    // folder stays open: a depth of 5000 takes 5001 descriptors, which the process's limit must
    // allow.
    NestedFolders(fs::path const& root, int depth)
    {
        m_folders.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A failed open leaves -1 as the last entry and ends the loop. A failed mkdirat is not
        // checked by itself; it shows when the open after it finds no folder.
        for (int level = 0; level < depth && m_folders.back() >= 0; ++level) {
            ::mkdirat(m_folders.back(), "d", 0755);
            m_folders.push_back(::openat(m_folders.back(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }
    // Works from the deepest level up, as a folder must be empty before it can be removed: first
    // the leaf, then each "d" through its parent's descriptor, which is still open. In a chain
    // that broke off, calls on the -1 entry just fail and the levels that were made are still
    // removed.
    ~NestedFolders()
    {
        ::unlinkat(m_folders.back(), "leaf.txt", 0);
        for (auto level = m_folders.size() - 1; level > 0; --level) {
            ::close(m_folders[level]);
            ::unlinkat(m_folders[level - 1], "d", AT_REMOVEDIR);
        }
        ::close(m_folders.front());
    }
    // The constructor stops at its first failure, so the last descriptor alone tells whether the
    // whole chain is there.
    bool made() const { return m_folders.back() >= 0; }
    // True only if the file opened, one write took all the text and the close succeeded. The close
    // stands first in the condition so that it runs even after a short write. The destructor
    // removes the file by this same name.
    bool write_leaf(std::string_view text) const
    {
        int const file = ::openat(m_folders.back(), "leaf.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        bool const written = file >= 0 && ::write(file, text.data(), text.size()) == ssize_t(text.size());
        return ::close(file) == 0 && written;
    }

private:
    // One descriptor for each level, with the root at index 0. The constructor always adds the
    // root's entry, even a failed one, so back() and size() - 1 are valid.
    std::vector<int> m_folders;
};

// A runaway script can leave folders nested thousands deep; copying one must not take
// the program down.
TEST(CopyPlanning, a_folder_nested_thousands_deep_is_planned)
{
    testkit::TempDir dir;
    fs::create_directory(dir / "src");
    // Declared after dir and so destroyed before it: the chain is gone by the time the temporary
    // folder is cleaned up.
    NestedFolders const nested(dir / "src", 5000);
    ASSERT_TRUE(nested.made());
    ASSERT_TRUE(nested.write_leaf("leaf"));

    // Planning is called directly, without the engine or a destination, and the batch's events are
    // dropped.
    OutcomeBatch batch("1", [](std::string_view, Json) {});
    auto const expanded = expand_sources({ (dir / "src").string() }, Verification::Off, batch);
    ASSERT_TRUE(expanded) << expanded.error().message();
    ASSERT_EQ(expanded->plan.size(), 1u);
    std::string expected = "src";
    for (int level = 0; level < 5000; ++level)
        expected += "/d";
    // The expected path is 3 + 5000 * 2 + 9 = 10012 characters, more than the 4096 of Linux's
    // PATH_MAX, so the plan must hold paths that no single system call would accept.
    EXPECT_EQ(expanded->plan[0].relative_output_path, expected + "/leaf.txt");
    EXPECT_EQ(expanded->plan[0].size, 4u);
}

} // namespace
} // namespace fenk::copy
