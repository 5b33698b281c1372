// The receipt export's save dialog and the floating F, which would cover it.

#include <thread>

#include <gtest/gtest.h>

#include "records/receipt_export.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

using namespace std::chrono_literals;

// Seventy digits beginning with 1, the only form the journal's path rule accepts.
std::string const id = "1" + std::string(69, '7');

// A journal of a copy that went through: one file planned, one file recorded, and a finished line
// that says fully verified.
std::string complete_journal()
{
    return "{\"kind\":\"started\",\"version\":1,\"transferId\":\"" + id
        + "\",\"plannedFiles\":1}\n"
          "{\"kind\":\"file\",\"relativePath\":\"a.txt\",\"byteCount\":5,\"sha256\":\""
        + std::string(64, 'c')
        + "\",\"verifiedAtUnixMs\":1700000000000}\n{\"kind\":\"finished\",\"fullyVerified\":true}\n";
}

// The calls in order, by name, from the F's first step down on.
std::vector<std::string> names_of(std::vector<std::pair<std::string, Json>> const& calls)
{
    std::vector<std::string> names;
    for (auto const& [call, arguments] : calls)
        names.push_back(call);
    return names;
}

TEST(ReceiptExportDialog, the_f_steps_below_the_dialog_and_returns_before_the_file_is_written)
{
    // Both answers to the dialog must leave the F as it was, so the whole run is repeated on a
    // fresh folder and desktop.
    for (bool const cancel : { true, false }) {
        testkit::TempDir dir;
        testkit::write_file(dir / "journals" / (id + ".jsonl"), complete_journal());
        testkit::RecordingDesktop desktop;
        Runtime runtime;
        App const app(AppConfig { .data_directory = dir / "data" }, desktop, runtime);
        auto& f = desktop.simulated("quick-route");
        f.change([](auto& s) {
            s.visible = true;
            s.focused = true;
            s.always_on_top = true;
        });

        std::optional<std::expected<bool, std::string>> exported;
        // The export waits for the dialog's answer, so it runs on a second thread while this one
        // plays the user. The result is read only after the join, which makes sharing it without a
        // lock sound.
        std::thread exporting([&] { exported = export_receipt_to_file(app, "quick-route", dir / "journals", id); });
        std::function<void(std::optional<platform::ChosenFile>)> answer;
        // The dialog opens at some moment on the other thread, so the test asks every 10 ms, for
        // about two seconds at most.
        for (int i = 0; i < 200 && !answer; ++i) {
            answer = desktop.take_save_dialog_answer();
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(answer);
        EXPECT_FALSE(f.state().always_on_top) << "below the dialog while it is open";
        // The F must step down before the dialog opens; in the other order it would cover the
        // dialog for a moment.
        EXPECT_EQ(
            names_of(desktop.calls()), (std::vector<std::string> { "quick-route:set_always_on_top", "save_dialog" }));
        // From here on the list shows only what happens after the answer.
        desktop.clear_calls();
        if (cancel)
            answer(std::nullopt);
        else
            answer(platform::ChosenFile(dir / "receipt.json"));
        exporting.join();

        // Three outcomes are told apart: no result, an error with its text, and a bool. Cancelling
        // is no error; it gives false.
        ASSERT_TRUE(exported && *exported) << (exported ? exported->error() : "no answer");
        EXPECT_EQ(**exported, !cancel);
        // The F is put back on top, shown and focused in this order, after a cancel just as after
        // a save.
        EXPECT_EQ(names_of(desktop.calls()),
            (std::vector<std::string> { "quick-route:set_always_on_top", "quick-route:show", "quick-route:focus" }));
        auto const after = f.state();
        EXPECT_TRUE(after.always_on_top && after.visible && after.focused);
        EXPECT_EQ(std::filesystem::exists(dir / "receipt.json"), !cancel);
    }
}

} // namespace
} // namespace fenk::records
