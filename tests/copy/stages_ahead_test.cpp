// Stages made ahead of their files: a file gets only the stage made for exactly it,
// and no other stage outlives the file it was made for or the copy.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "copy/stages_ahead.h"
#include "copy_test_support.h"
#include "testkit/refusing_threads.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::entries_of;

// Six files for the folder "out", then one for another folder; sources of mode 0640.
struct AheadFixture {
    testkit::TempDir dir;
    Plan plan;
    OutputFolderRef out;

    AheadFixture()
    {
        for (int i = 0; i < 6; ++i)
            add("out/f" + std::to_string(i) + ".txt");
        add("other/g.txt");
        fs::create_directories(dir / "dst/out");
        out = test::folder_ref(dir / "dst/out");
    }

    void add(std::string const& relative)
    {
        auto const source = dir / ("src/" + std::to_string(plan.size()));
        testkit::write_file(source, "bytes");
        ::chmod(source.c_str(), 0640);
        plan.push_back(PlanItem {
            .source_bytes = path_bytes(source), .relative_output_path = relative, .size = 5, .plain = false });
    }

    std::optional<StagedOutput> take(StagesAhead& ahead, std::size_t index, std::string const& name,
        unsigned mode = 0640, StageKind kind = StageKind::Verified)
    {
        return ahead.take(index, *out, name, kind, mode);
    }
};

TEST(StagesAhead, a_file_gets_only_the_stage_made_for_it_and_every_other_one_is_removed)
{
    AheadFixture fixture;
    StagesAhead ahead(fixture.plan, StageKind::Verified);
    ahead.ask_after(0, fixture.out);

    auto first = fixture.take(ahead, 1, "f1.txt");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->target_name(), "f1.txt");
    EXPECT_TRUE(first->verified());
    EXPECT_TRUE(first->handle().is_open());

    struct Row {
        char const* case_name;
        std::size_t index;
        std::string name;
        unsigned mode;
        StageKind kind;
    };
    // Taken in plan order; file 2 is never asked for (skipped), and each of the
    // others asks for a stage unlike the one made for it.
    for (auto const& row : {
             Row { "renamed by keep both", 3, "f3 (1).txt", 0640, StageKind::Verified },
             Row { "its source's mode changed", 4, "f4.txt", 0600, StageKind::Verified },
             Row { "another kind of stage", 5, "f5.txt", 0640, StageKind::Plain },
         }) {
        SCOPED_TRACE(row.case_name);
        EXPECT_FALSE(fixture.take(ahead, row.index, row.name, row.mode, row.kind));
    }
    // Only the stage taken stands; none was made for the file of the other folder.
    EXPECT_EQ(entries_of(fixture.dir / "dst/out"), (std::vector<std::string> { first->stage_name().native() }));
    EXPECT_FALSE(fixture.take(ahead, 6, "g.txt"));
    EXPECT_FALSE(fs::exists(fixture.dir / "dst/other"));
}

TEST(StagesAhead, stages_still_waiting_are_removed_when_the_copy_drops_them_or_ends)
{
    for (bool const cleared : { true, false }) {
        SCOPED_TRACE(cleared ? "dropped" : "ended");
        AheadFixture fixture;
        {
            StagesAhead ahead(fixture.plan, StageKind::Verified);
            ahead.ask_after(0, fixture.out);
            auto kept = fixture.take(ahead, 1, "f1.txt");
            ASSERT_TRUE(kept);
            if (cleared) {
                ahead.clear();
                EXPECT_EQ(
                    entries_of(fixture.dir / "dst/out"), (std::vector<std::string> { kept->stage_name().native() }));
                EXPECT_FALSE(fixture.take(ahead, 2, "f2.txt"));
            }
        }
        EXPECT_TRUE(entries_of(fixture.dir / "dst/out").empty());
    }
}

TEST(StagesAhead, without_a_thread_nothing_is_made_ahead)
{
    AheadFixture fixture;
    std::atomic<std::size_t> refused { 0 };
    StagesAhead ahead(fixture.plan, StageKind::Verified, testkit::starting_only(0, &refused));
    ahead.ask_after(0, fixture.out);
    EXPECT_GT(refused.load(), 0u);
    EXPECT_FALSE(fixture.take(ahead, 1, "f1.txt"));
    ahead.ask_after(1, fixture.out);
    EXPECT_FALSE(fixture.take(ahead, 2, "f2.txt"));
    EXPECT_TRUE(entries_of(fixture.dir / "dst/out").empty());
}

} // namespace
} // namespace fenk::copy
