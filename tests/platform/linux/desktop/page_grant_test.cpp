/*
 * Checks which operations a window may call and which paths it may look at. The fixture lays out a
 * small folder tree and parses a grant whose reach points into it, and its tests question that
 * grant by window name, operation and path. The remaining tests parse grants of their own:
 * malformed ones, and the one embedded in the build, which is held against the requests of the
 * bridge.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop/bridge_protocol.h"
#include "platform/linux/desktop/embedded_front_end.h"
#include "platform/linux/desktop/page_grant.h"
#include "testkit/temp_dir.h"

namespace fenk::desktop {
namespace {

class PageGrantTest : public ::testing::Test {
protected:
    PageGrantTest()
    {
        std::filesystem::create_directories(m_dir / "home/docs");
        std::filesystem::create_directories(m_dir / "media/stick");
        std::filesystem::create_directories(m_dir / "etc");
        testkit::write_file(m_dir / "home/docs/a.txt", "a");
        testkit::write_file(m_dir / "etc/secret", "s");
        // The link lies within the reach but leads out of it, so a check of the path's text alone
        // would let it through.
        std::filesystem::create_symlink(m_dir / "etc", m_dir / "home/etc-link");
        // Of the four patterns two can be used: the home folder and the absolute media folder. The
        // music folder has no value in the lookup below, and the last pattern is not absolute.
        std::string const json = R"({"windows":["main","quick-route"],
            "operations":{"window":["close","setSize"],"fileSystem":["stat"]},
            "fileSystemReach":["$HOME/**","$XDG_MUSIC_DIR/**",")"
            + (m_dir / "media").string() + R"(/**","relative/**"]})";
        // Stands in for the user's folder variables, so the result does not depend on the
        // environment the test runs in.
        auto parsed = PageGrant::parse(json, [this](std::string_view variable) -> std::optional<std::filesystem::path> {
            if (variable == "HOME")
                return m_dir / "home";
            return std::nullopt;
        });
        EXPECT_TRUE(parsed) << parsed.error().message();
        m_grant.emplace(std::move(*parsed));
    }

    testkit::TempDir m_dir;
    std::optional<PageGrant> m_grant;
};

TEST_F(PageGrantTest, operations_are_granted_to_the_named_windows_only)
{
    EXPECT_TRUE(m_grant->allows("main", "close"));
    EXPECT_TRUE(m_grant->allows("quick-route", "stat"));
    EXPECT_FALSE(m_grant->allows("main", "openDialog"));
    EXPECT_FALSE(m_grant->allows("other", "close"));
    // Patterns of another form and folders the user lacks reach nothing.
    EXPECT_EQ(m_grant->reach_roots().size(), 2u);
}

TEST_F(PageGrantTest, stat_answers_inside_the_reach_and_refuses_outside_it)
{
    struct Case {
        std::string path;
        bool ok;
        char const* answer_or_refusal;
    };
    auto const home = (m_dir / "home").string();
    // A missing file inside the reach gets the system's own message, while outside it the refusal
    // is the same whether the file exists or not. The media-other row shares its beginning with a
    // granted folder, so the comparison has to be by whole path components.
    Case const cases[] = {
        { home + "/docs", true, "dir" },
        { home + "/docs/a.txt", true, "file" },
        { home, true, "dir" },
        { (m_dir / "media/stick").string(), true, "dir" },
        { home + "/missing", false, "No such file or directory (os error 2)" },
        { home + "/../etc/secret", false, "This path is outside the folders Fenk's windows may look at." },
        { home + "/etc-link/secret", false, "This path is outside the folders Fenk's windows may look at." },
        // Whether something outside exists is not told through a link either.
        { home + "/etc-link/nothing", false, "This path is outside the folders Fenk's windows may look at." },
        { home + "/etc-link/nothing/../secret", false, "This path is outside the folders Fenk's windows may look at." },
        // A NUL ends the path for the system: what lies before it is not the path asked about.
        { home + "/docs" + std::string(1, '\0') + "/../../etc", false, "A path cannot hold a NUL character." },
        { home + std::string(1, '\0'), false, "A path cannot hold a NUL character." },
        { (m_dir / "etc/nothing").string(), false, "This path is outside the folders Fenk's windows may look at." },
        { (m_dir / "media").string() + "-other", false,
            "This path is outside the folders Fenk's windows may look at." },
        { "docs/a.txt", false, "Only absolute paths can be looked at." },
    };
    for (auto const& c : cases) {
        auto const found = stat_within_reach(*m_grant, c.path);
        // Must be an ASSERT, because the lines below read either the value or the error, and only
        // one of them is there.
        ASSERT_EQ(found.has_value(), c.ok) << c.path;
        if (c.ok)
            EXPECT_EQ(found->first ? "dir" : "file", std::string(c.answer_or_refusal)) << c.path;
        else
            EXPECT_EQ(found.error().message(), c.answer_or_refusal) << c.path;
    }
}

TEST(PageGrant, a_grant_of_the_wrong_form_is_refused)
{
    // Knows no variable; these grants are to be refused for their form alone.
    auto const none = [](std::string_view) { return std::optional<std::filesystem::path>(); };
    // In turn: a list where an object is needed, the windows as a bare string, and the operations
    // of a group as a bare string.
    EXPECT_FALSE(PageGrant::parse("[]", none));
    EXPECT_FALSE(PageGrant::parse(R"({"windows":"main","operations":{}})", none));
    EXPECT_FALSE(PageGrant::parse(R"({"windows":["main"],"operations":{"window":"close"}})", none));
}

// The grant comes from the front end's build and the operations from the bridge: a page
// whose operation the built grant lacks would be refused it at run time.
TEST(PageGrant, the_built_grant_gives_both_windows_every_operation_the_bridge_carries)
{
    // Each variable gets the same folder, so patterns that start with one all lead under
    // /home/someone.
    auto const grant = PageGrant::parse(
        embedded_permissions(), [](std::string_view) { return std::optional<std::filesystem::path>("/home/someone"); });
    ASSERT_TRUE(grant) << grant.error().message();
    // Stops the build when the number of request kinds changes, so that the list below is looked
    // at again.
    static_assert(std::variant_size_v<BridgeRequest> == 7, "a new operation of the bridge belongs in this list");
    BridgeRequest const requests[] = { EmitRequest {}, WindowAction::Minimize, WindowAction::ToggleMaximize,
        WindowAction::Close, WindowAction::StartDragging, SetSizeRequest {}, NativeTheme::System, OpenDialogRequest {},
        StatRequest {} };
    for (auto const& request : requests) {
        auto const operation = operation_name(request);
        EXPECT_TRUE(grant->allows("main", operation)) << operation;
        EXPECT_TRUE(grant->allows("quick-route", operation)) << operation;
        // A window the grant does not name gets nothing, even for operations it gives to others.
        EXPECT_FALSE(grant->allows("settings", operation)) << operation;
    }
    // Neither path needs to exist on the machine that runs the test with this result.
    EXPECT_TRUE(grant->reaches("/home/someone/Documents/a.txt"));
    EXPECT_FALSE(grant->reaches("/etc/passwd"));
}

} // namespace
} // namespace fenk::desktop
