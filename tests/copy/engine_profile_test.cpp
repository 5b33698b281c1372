// The engine profile's JSON and the event statistics.

#include <thread>

#include <gtest/gtest.h>

#include "copy/engine_profile.h"
#include "quickroute/diagnostics_log.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

using namespace std::chrono_literals;

// The first two rows sit on either side of a half: 1,250,000 ns is 1.25 ms and rounds up to 1.3,
// while one nanosecond less gives 1.2. The doubles are compared exactly, so the rounding must
// produce the same value as the literal.
TEST(EngineProfile, milliseconds_round_half_away_from_zero_to_one_decimal)
{
    EXPECT_EQ(rounded_milliseconds(1'250'000ns), 1.3);
    EXPECT_EQ(rounded_milliseconds(1'249'999ns), 1.2);
    EXPECT_EQ(rounded_milliseconds(50'000ns), 0.1);
    EXPECT_EQ(rounded_milliseconds(49'999ns), 0.0);
    EXPECT_EQ(rounded_milliseconds(0ns), 0.0);
    EXPECT_EQ(rounded_milliseconds(3s), 3000.0);
}

// The two Bytes steps add up to 3.0. otherMs is what the phases and the emit time leave of the
// wall time: 10 - 1.25 - 3 - 0.5 = 5.25, shown as 5.3. Subtracting the rounded figures would give
// 5.2, so this also pins that rounding comes last.
TEST(EngineProfile, json_lists_every_phase_in_key_order_with_the_outcome)
{
    EngineProfile profile;
    add_phase_time(profile, Phase::SourceOpen, 1'250'000ns);
    add_phase_time(profile, Phase::Bytes, 2ms);
    add_phase_time(profile, Phase::Bytes, 1ms);
    profile.emit_time = 500us;
    profile.emits = 4;
    profile.staged_files = 2;
    profile.direct_files = 1;
    // The end time is passed in, so wallMs is exactly 10.0 however long the test takes.
    auto const json = engine_profile_json(profile, "complete", profile.start + 10ms);
    EXPECT_EQ(json_compact(json, KeyOrder::Sorted),
        R"({"bytesMs":3.0,"canonicalizeMs":0.0,"commitMs":0.0,"conflictMs":0.0,"createMs":0.0,)"
        R"("directFiles":1,"emitMs":0.5,"emits":4,"expandMs":0.0,"foldersMs":0.0,"identityMs":0.0,)"
        R"("markMs":0.0,"otherMs":5.3,"outcome":"complete","sourceOpenMs":1.3,"stagedFiles":2,)"
        R"("syncMs":0.0,"wallMs":10.0})");
}

// A phase of 50 ms in a job of 10 ms would leave -40 ms. The remainder stops at zero, and the
// phase keeps its full 50 ms.
TEST(EngineProfile, other_time_is_never_negative)
{
    EngineProfile profile;
    add_phase_time(profile, Phase::Conflict, 50ms);
    auto const json = engine_profile_json(profile, "error", profile.start + 10ms);
    EXPECT_EQ(json["otherMs"].get<double>(), 0.0);
    EXPECT_EQ(json["conflictMs"].get<double>(), 50.0);
}

TEST(EngineProfile, outcome_words_follow_success_and_the_cancel_flag)
{
    // Success wins over the cancel flag: a copy that finished although a cancel was asked for is
    // still complete.
    EXPECT_EQ(engine_outcome(true, true), "complete");
    EXPECT_EQ(engine_outcome(false, true), "cancelled");
    EXPECT_EQ(engine_outcome(false, false), "error");
}

TEST(EngineProfile, a_timed_step_adds_its_time_whether_it_succeeds_or_fails_and_passes_its_result_on)
{
    EngineProfile profile;
    // The sleep gives a lower bound that holds on a slow machine too; an upper bound would not.
    auto const value = time_phase(profile, Phase::Create, [] {
        std::this_thread::sleep_for(2ms);
        return Result<int>(std::unexpected(Error::custom(ErrorKind::Other, "failed")));
    });
    EXPECT_FALSE(value);
    EXPECT_EQ(value.error().message(), "failed");
    EXPECT_GE(profile.phases[static_cast<std::size_t>(Phase::Create)], 2ms);
    // A step that returns nothing can be timed as well. Its length is unknown, so the check asks
    // just for more than zero.
    time_phase(profile, Phase::Mark, [] {});
    EXPECT_GT(profile.phases[static_cast<std::size_t>(Phase::Mark)].count(), 0);
}

TEST(TransferEventStats, count_events_by_name_and_the_outcomes_they_carried)
{
    TransferEventStats stats;
    EXPECT_EQ(summarize_transfer_events(stats), R"({"events":{},"outcomes":0,"total":0})");
    count_transfer_event(stats, "transfer-started", Json::object());
    count_transfer_event(stats, "transfer-progress", Json::object());
    count_transfer_event(stats, "transfer-progress", Json::object());
    Json outcomes = Json::object();
    outcomes["outcomes"] = Json::array({ 1, 2, 3 });
    count_transfer_event(stats, "transfer-file-outcomes", outcomes);
    // An outcomes value that is not an array still counts as an event but adds no outcomes. That
    // is why the summary shows two transfer-file-outcomes events but 3 outcomes, and a total of 1
    // + 2 + 2 + 1 = 6.
    Json not_an_array = Json::object();
    not_an_array["outcomes"] = "x";
    count_transfer_event(stats, "transfer-file-outcomes", not_an_array);
    count_transfer_event(stats, "transfer-complete", Json::object());
    EXPECT_EQ(summarize_transfer_events(stats),
        R"({"events":{"transfer-complete":1,"transfer-file-outcomes":2,"transfer-progress":2,)"
        R"("transfer-started":1},"outcomes":3,"total":6})");
}

TEST(EngineProfile, lines_go_to_the_diagnostics_log_only_when_it_is_present)
{
    testkit::TempDir dir;
    quickroute::HotkeyDiagnostics log { .path = dir / "hotkey-diagnostics.log" };
    EngineProfile profile;
    // With no log given nothing is written, so the file must not exist yet. The two writes after
    // it share one file.
    write_engine_profile(nullptr, profile, "complete");
    EXPECT_FALSE(std::filesystem::exists(log.path));
    write_engine_profile(&log, profile, "cancelled");
    write_transfer_event_stats(&log, TransferEventStats {});
    auto const text = testkit::read_file(log.path);
    // The search stops after the first key because later values, such as wallMs, depend on the
    // real clock.
    EXPECT_NE(text.find("\tengine-profile\t{\"bytesMs\":0.0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"outcome\":\"cancelled\""), std::string::npos);
    EXPECT_NE(text.find("\ttransfer-events\t{\"events\":{},\"outcomes\":0,\"total\":0}\n"), std::string::npos) << text;
}

} // namespace
} // namespace fenk::copy
