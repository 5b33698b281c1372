#include <atomic>
#include <charconv>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quickroute/diagnostics_log.h"
#include "testkit/immutable_folder.h"
#include "testkit/temp_dir.h"

namespace fenk::quickroute {
namespace {

constexpr std::size_t limit = 262'144;

class DiagnosticsLogTest : public ::testing::Test {
protected:
    HotkeyDiagnostics log() const { return HotkeyDiagnostics { .path = m_dir / "data" / "hotkey-diagnostics.log" }; }
    std::string content() const { return testkit::read_file(log().path); }
    void prefill(std::string const& bytes) const { testkit::write_file(log().path, bytes); }

    testkit::TempDir m_dir;
};

// A run of lines, each "line-NNNNNN\n" padded to `width` bytes.
std::string lines_of(std::size_t count, std::size_t width)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = "line-" + std::to_string(i);
        line.resize(width - 1, '.');
        text += line + '\n';
    }
    return text;
}

TEST_F(DiagnosticsLogTest, first_append_creates_the_folder_and_writes_three_fields)
{
    append_hotkey_diagnostic(log(), "stage", "detail with\ttab\nand line feed");
    auto const text = content();
    auto const first_tab = text.find('\t');
    ASSERT_NE(first_tab, std::string::npos);
    EXPECT_TRUE(std::all_of(text.begin(), text.begin() + static_cast<long>(first_tab), ::isdigit));
    EXPECT_EQ(text.substr(first_tab), "\tstage\tdetail with\ttab\nand line feed\n");
}

TEST_F(DiagnosticsLogTest, line_time_is_zero_before_1970)
{
    auto const before = std::chrono::system_clock::time_point(std::chrono::milliseconds(-5000));
    EXPECT_EQ(diagnostic_line(before, "s", "d"), "0\ts\td\n");
    auto const after = std::chrono::system_clock::time_point(std::chrono::microseconds(1'234'567'891));
    EXPECT_EQ(diagnostic_line(after, "s", "d"), "1234567\ts\td\n");
}

TEST_F(DiagnosticsLogTest, a_file_of_exactly_the_limit_is_left_alone_one_byte_more_is_trimmed)
{
    // The appended line is measured first, so the prefill leaves room for it exactly.
    std::string const probe = diagnostic_line(std::chrono::system_clock::now(), "s", "d");
    std::string prefill_text = std::string(limit - probe.size() - 1, 'x');
    prefill_text += '\n';
    prefill(prefill_text);
    append_hotkey_diagnostic(log(), "s", "d");
    ASSERT_EQ(content().size(), limit);

    append_hotkey_diagnostic(log(), "s", "d");
    // The oldest line was cut; only whole lines that began within the last limit remain.
    auto const text = content();
    EXPECT_LT(text.size(), limit);
    EXPECT_EQ(text.front() != 'x', true);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(DiagnosticsLogTest, trim_keeps_lines_that_begin_after_the_cut_offset)
{
    // 262,144 bytes of 64-byte lines, then a 46-byte append: the cut falls at offset
    // 46, inside line 0, which is dropped; line 1 (offset 64) is the first kept.
    prefill(lines_of(limit / 64, 64));
    std::string detail(46 - std::string("\ts\t\n").size() - 13, 'd'); // 13-digit time
    append_hotkey_diagnostic(log(), "s", detail);
    auto const text = content();
    EXPECT_TRUE(text.starts_with("line-1.")) << text.substr(0, 20);
    EXPECT_EQ(text.size(), limit + 46 - 64);
}

TEST_F(DiagnosticsLogTest, a_line_that_begins_exactly_at_the_cut_offset_is_dropped_too)
{
    // Cut offset 64: line 1 begins exactly there and its line feed is the first found.
    prefill(lines_of(limit / 64, 64));
    std::string detail(64 - std::string("\ts\t\n").size() - 13, 'd');
    append_hotkey_diagnostic(log(), "s", detail);
    EXPECT_TRUE(content().starts_with("line-2.")) << content().substr(0, 20);
}

TEST_F(DiagnosticsLogTest, a_tail_without_line_feed_is_kept_whole_from_the_middle_of_a_line)
{
    // One huge detail: the last limit bytes hold no line start, so they stay as they
    // are rather than leaving an empty log.
    prefill("older line\n");
    std::string const huge(limit, 'b');
    append_hotkey_diagnostic(log(), "s", huge);
    auto const text = content();
    ASSERT_EQ(text.size(), limit);
    EXPECT_EQ(text, std::string(limit - 1, 'b') + "\n");

    // The report reads such a file the same way.
    EXPECT_EQ(read_hotkey_diagnostics(log())->contents, text);
}

TEST_F(DiagnosticsLogTest, kept_tail_rule)
{
    EXPECT_EQ(kept_tail("partial\nwhole\n"), "whole\n");
    EXPECT_EQ(kept_tail("\nwhole\n"), "whole\n");
    EXPECT_EQ(kept_tail("no line feed"), "no line feed");
    // The only line feed ends the tail: one line cut at its start, kept whole.
    EXPECT_EQ(kept_tail("middle of a line\n"), "middle of a line\n");
    EXPECT_EQ(kept_tail(""), "");
}

TEST_F(DiagnosticsLogTest, report_returns_a_small_file_whole_and_a_large_one_from_its_first_whole_line)
{
    prefill("first\nsecond\n");
    auto const small = read_hotkey_diagnostics(log());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->contents, "first\nsecond\n");
    EXPECT_EQ(small->path, log().path.string());

    // Written past the limit by another program: the report applies the same cut.
    prefill("head-that-is-cut\n" + lines_of(limit / 64, 64));
    auto const large = read_hotkey_diagnostics(log());
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->contents.starts_with("line-1.")) << large->contents.substr(0, 20);
    EXPECT_EQ(large->contents.size(), limit - 64);
}

TEST_F(DiagnosticsLogTest, report_replaces_invalid_utf8_and_fails_with_code_2_when_missing)
{
    auto const missing = read_hotkey_diagnostics(log());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");

    prefill("bad \xff byte\n");
    EXPECT_EQ(read_hotkey_diagnostics(log())->contents, "bad \xEF\xBF\xBD byte\n");
}

TEST_F(DiagnosticsLogTest, a_link_in_place_of_the_log_is_not_followed)
{
    auto const target = m_dir / "elsewhere";
    testkit::write_file(target, "untouched");
    std::filesystem::create_directories(log().path.parent_path());
    std::filesystem::create_symlink(target, log().path);
    append_hotkey_diagnostic(log(), "s", "d");
    EXPECT_EQ(testkit::read_file(target), "untouched");
    EXPECT_FALSE(read_hotkey_diagnostics(log()));
}

TEST_F(DiagnosticsLogTest, the_private_fallback_folder_is_made_for_its_owner_only)
{
    auto diagnostics = log();
    diagnostics.in_private_folder = true;
    append_hotkey_diagnostic(diagnostics, "s", "d");
    auto const status = std::filesystem::status(diagnostics.path.parent_path());
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    // A folder that others may enter is not used.
    std::filesystem::permissions(diagnostics.path.parent_path(), std::filesystem::perms::all);
    std::filesystem::remove(diagnostics.path);
    append_hotkey_diagnostic(diagnostics, "s", "d");
    EXPECT_FALSE(std::filesystem::exists(diagnostics.path));
}

// The lines of a log text, each without its line feed; the text must end with one.
std::vector<std::string_view> lines_in(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        if (end == std::string_view::npos)
            break;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A line of stage "w{writer}" and a `writer_detail`: "{ms}\tw{writer}\t{seq}:{padding};len={n}", whole when
// its padding has the length it names. Answers the writer and sequence, or -1 for a
// line that is not whole.
std::pair<int, int> parse_writer_line(std::string_view line)
{
    auto const stage_at = line.find("\tw");
    auto const detail_at = line.find('\t', stage_at + 1);
    auto const colon = line.find(':', detail_at);
    auto const len_at = line.rfind(";len=");
    if (stage_at == std::string_view::npos || detail_at == std::string_view::npos || colon == std::string_view::npos
        || len_at == std::string_view::npos || len_at < colon)
        return { -1, -1 };
    int writer = -1, seq = -1;
    std::size_t length = 0;
    std::from_chars(line.data() + stage_at + 2, line.data() + detail_at, writer);
    std::from_chars(line.data() + detail_at + 1, line.data() + colon, seq);
    std::from_chars(line.data() + len_at + 5, line.data() + line.size(), length);
    if (len_at - colon - 1 != length)
        return { -1, -1 };
    return { writer, seq };
}

std::string writer_detail(int seq)
{
    std::size_t const length = 40 + static_cast<std::size_t>(seq * 37 % 700);
    return std::to_string(seq) + ":" + std::string(length, 'p') + ";len=" + std::to_string(length);
}

TEST_F(DiagnosticsLogTest, writers_on_several_threads_keep_whole_lines_in_order_within_the_limit)
{
    // Four writers through copies of one handle (as the copy job, the hotkey thread and
    // the commands hold them) and a reader, over several times the limit: every line
    // the file or a report holds is whole, each writer's lines keep their order, and
    // the newest line of all is kept.
    constexpr int writers = 4;
    constexpr int lines_each = 250;
    HotkeyDiagnostics const shared = log();
    std::atomic<int> running { writers };
    std::vector<std::string> reader_faults;
    std::thread reader([&] {
        while (running.load() > 0) {
            auto const report = read_hotkey_diagnostics(shared);
            if (!report)
                continue;
            if (report->contents.size() > limit)
                reader_faults.push_back("a report of " + std::to_string(report->contents.size()) + " bytes");
            if (!report->contents.empty() && report->contents.back() != '\n')
                reader_faults.push_back("a report ending inside a line");
            for (auto const line : lines_in(report->contents))
                if (parse_writer_line(line).first < 0)
                    reader_faults.push_back("a broken line in a report: " + std::string(line.substr(0, 60)));
        }
    });
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back([&, writer, handle = shared] {
            for (int seq = 0; seq < lines_each; ++seq)
                append_hotkey_diagnostic(handle, "w" + std::to_string(writer), writer_detail(seq));
            running.fetch_sub(1);
        });
    for (auto& thread : threads)
        thread.join();
    reader.join();
    EXPECT_EQ(reader_faults, std::vector<std::string> {});

    auto const text = content();
    EXPECT_LE(text.size(), limit);
    ASSERT_EQ(text.back(), '\n');
    std::map<int, int> last_seq;
    for (auto const line : lines_in(text)) {
        auto const [writer, seq] = parse_writer_line(line);
        ASSERT_GE(writer, 0) << "broken line: " << line.substr(0, 60);
        if (last_seq.contains(writer)) {
            EXPECT_GT(seq, last_seq[writer]) << "writer " << writer;
        }
        last_seq[writer] = seq;
    }
    EXPECT_EQ(parse_writer_line(lines_in(text).back()).second, lines_each - 1);
}

// The folder of the log in each state it may be found in: nothing is ever thrown or
// written outside the log, and the report says what the system said.
TEST_F(DiagnosticsLogTest, folder_states_never_stop_the_writer_and_the_report_names_the_cause)
{
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const& folder)> arrange;
        bool written; // the line reaches the log
        char const* report_error; // when nothing is written
    };
    std::vector<Case> const cases = {
        { "missing twice over", [](auto const&) {}, true, "" },
        { "a file in place of the folder", [](auto const& folder) { testkit::write_file(folder, "not a folder"); },
            false, "Not a directory (os error 3)" },
        { "a folder in place of the log",
            [](auto const& folder) { std::filesystem::create_directories(folder / "hotkey-diagnostics.log"); }, false,
            "Is a directory (os error 5)" },
        { "a dangling link in place of the log",
            [](auto const& folder) {
                std::filesystem::create_directories(folder);
                std::filesystem::create_symlink(folder / "gone", folder / "hotkey-diagnostics.log");
            },
            false, "Too many levels of symbolic links (os error 1921)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        auto const folder = dir / "deeper" / "data";
        c.arrange(folder);
        HotkeyDiagnostics const handle { .path = folder / "hotkey-diagnostics.log" };
        append_hotkey_diagnostic(handle, "s", "d");
        append_hotkey_diagnostic(handle, "s", "e");
        auto const report = read_hotkey_diagnostics(handle);
        if (c.written) {
            ASSERT_TRUE(report);
            EXPECT_EQ(lines_in(report->contents).size(), 2U);
        } else {
            ASSERT_FALSE(report);
            EXPECT_EQ(report.error().message(), c.report_error);
            EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
        }
        // A file found in the folder's place is left as it was.
        if (std::filesystem::is_regular_file(folder)) {
            EXPECT_EQ(testkit::read_file(folder), "not a folder");
        }
    }
}

TEST_F(DiagnosticsLogTest, a_folder_that_takes_no_new_file_keeps_an_existing_log_going)
{
    // A folder nothing can be created in (immutable, which stops root too): without a
    // log nothing is written; a log already there is still appended to and trimmed.
    auto const folder = log().path.parent_path();
    std::filesystem::create_directories(folder);
    {
        testkit::ImmutableFolder frozen(folder);
        if (!frozen.is_set())
            GTEST_SKIP() << testkit::immutable_unavailable;
        append_hotkey_diagnostic(log(), "s", "d");
        EXPECT_FALSE(std::filesystem::exists(log().path));
    }
    prefill(lines_of(limit / 64, 64));
    testkit::ImmutableFolder frozen(folder);
    append_hotkey_diagnostic(log(), "s", "newest");
    auto const text = content();
    EXPECT_LE(text.size(), limit);
    EXPECT_TRUE(text.starts_with("line-1.")) << text.substr(0, 20);
    EXPECT_TRUE(text.ends_with("\ts\tnewest\n"));
    EXPECT_EQ(testkit::names_in(folder), std::vector<std::string> { "hotkey-diagnostics.log" });
}

} // namespace
} // namespace fenk::quickroute
