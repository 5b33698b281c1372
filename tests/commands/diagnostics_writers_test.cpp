// hotkey-diagnostics.log with every kind of writer at once: the lines of both pages,
// a copy job's lines (copy strategy, shell notices, profile, event statistics) and a
// settings save, through the headless host.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using namespace std::chrono_literals;
using testkit::HostJson;
using testkit::write_file;

// The detail of a page's line: which page sent it, its number, and padding whose length it
// names, so that a line cut or mixed with another shows.
std::string page_detail(std::string const& window, int number)
{
    std::size_t const length = 20 + static_cast<std::size_t>(number * 53 % 300);
    return window + "#" + std::to_string(number) + ":" + std::string(length, 'p') + ";len=" + std::to_string(length);
}

bool is_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

TEST(DiagnosticsWriters, the_pages_a_copy_and_a_settings_save_keep_whole_lines_none_lost_or_doubled)
{
    testkit::TempDir dir;
    for (int folder = 0; folder < 6; ++folder)
        for (int file = 0; file < 8; ++file)
            write_file(dir / "src" / ("d" + std::to_string(folder)) / ("f" + std::to_string(file) + ".txt"),
                std::string(static_cast<std::size_t>(100 + file * 1000), 'x'));
    // With the cap, the large file keeps the copy going while the pages write.
    write_file(dir / "src/large.bin", std::string(9 * 1024 * 1024, 'L'));
    write_file(dir / "data/settings.json",
        R"({"conflictStrategy":"prompt","speedCapMbps":10,"autoSanitize":false,"runOnStartup":false,)"
        R"("notificationSounds":true})");
    // A log just short of its limit: from the first line on, every append trims it, so
    // an append that met another writer's trim would be lost or cut.
    std::string filler;
    while (filler.size() < 262'144 - 200)
        filler += "1\tfiller\t" + std::string(90, 'f') + "\n";
    write_file(dir / "data/hotkey-diagnostics.log", filler);
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("setup"); }));
    auto const settings = host.call("get_settings")["ok"];
    ASSERT_EQ(settings["speedCapMbps"], 10) << "the cap that keeps the copy going was not read";

    int next_id = 1000;
    std::set<int> answered;
    auto const send = [&](std::string const& command, HostJson args, std::string const& window) {
        host.send({ { "id", next_id }, { "invoke", command }, { "args", std::move(args) }, { "window", window } });
        return next_id++;
    };
    auto const wait_for_answers = [&](std::set<int> ids) {
        return host.wait_for(
            [&](HostJson const& line) {
                if (line.contains("id") && line["id"].is_number_integer()) {
                    answered.insert(line["id"].get<int>());
                    ids.erase(line["id"].get<int>());
                }
                return ids.empty();
            },
            60s);
    };
    int const copy = send("copy_files",
        { { "sources", { (dir / "src").native() } }, { "destination", (dir / "dst").native() },
            { "symlinkMode", false }, { "privacyGuard", false } },
        "main");

    // Both pages write in rounds until the copy has ended, and a round after that.
    std::vector<std::string> const windows = { "main", "quick-route" };
    int sent_each = 0;
    for (int round = 0; round < 80; ++round) {
        bool const copy_ended = answered.contains(copy);
        std::set<int> ids;
        for (int n = 0; n < 10; ++n, ++sent_each)
            for (auto const& window : windows)
                ids.insert(send("record_hotkey_diagnostic",
                    { { "stage", "page" }, { "detail", page_detail(window, sent_each) } }, window));
        if (round == 3)
            ids.insert(send("save_settings", { { "settings", settings } }, "main"));
        ASSERT_TRUE(wait_for_answers(ids)) << host.standard_error();
        if (copy_ended)
            break;
    }
    ASSERT_TRUE(answered.contains(copy)) << "the copy did not end";

    auto const report = host.call("get_hotkey_diagnostics");
    ASSERT_TRUE(report.contains("ok")) << report.dump();
    std::string const contents = report["ok"]["contents"];
    EXPECT_EQ(contents, testkit::read_file(dir / "data/hotkey-diagnostics.log"));
    EXPECT_LE(contents.size(), 262'144U);
    ASSERT_TRUE(contents.ends_with('\n'));

    std::map<std::string, std::vector<int>> page_numbers;
    std::map<std::string, int> stages;
    std::string_view rest = contents;
    while (!rest.empty()) {
        auto const line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() + 1);
        SCOPED_TRACE(std::string(line.substr(0, 80)));
        auto const first_tab = line.find('\t');
        auto const second_tab = line.find('\t', first_tab + 1);
        ASSERT_NE(second_tab, std::string_view::npos);
        ASSERT_TRUE(is_digits(line.substr(0, first_tab)));
        auto const stage = std::string(line.substr(first_tab + 1, second_tab - first_tab - 1));
        auto const detail = line.substr(second_tab + 1);
        ++stages[stage];
        if (stage == "page") {
            auto const hash = detail.find('#');
            auto const colon = detail.find(':');
            auto const len_at = detail.rfind(";len=");
            ASSERT_TRUE(hash != std::string_view::npos && colon != std::string_view::npos
                && len_at != std::string_view::npos && len_at > colon);
            ASSERT_EQ(std::to_string(len_at - colon - 1), detail.substr(len_at + 5));
            page_numbers[std::string(detail.substr(0, hash))].push_back(
                std::stoi(std::string(detail.substr(hash + 1, colon - hash - 1))));
        } else if (stage == "filler") {
            EXPECT_EQ(detail, std::string(90, 'f'));
        } else if (stage == "engine-profile" || stage == "transfer-events" || stage == "copy-strategy") {
            EXPECT_TRUE(HostJson::accept(detail));
        } else if (stage == "shell-notify") {
            EXPECT_TRUE(detail.starts_with("phase=api-call-returned event=")) << detail.substr(0, 40);
        } else {
            EXPECT_TRUE(
                stage == "startup" || stage == "settings" || stage == "configuration" || stage == "settings_save");
        }
    }
    // The trims drop the oldest lines only: each page's kept lines run without a gap or a
    // repeat up to the last one it sent.
    for (auto const& window : windows) {
        auto const& numbers = page_numbers[window];
        ASSERT_FALSE(numbers.empty()) << window;
        std::vector<int> run;
        for (int number = numbers.front(); number < sent_each; ++number)
            run.push_back(number);
        EXPECT_EQ(numbers, run) << window;
    }
    EXPECT_LE(stages["settings_save"], 1);
    EXPECT_EQ(stages["engine-profile"], 1);
    EXPECT_EQ(stages["transfer-events"], 1);
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
