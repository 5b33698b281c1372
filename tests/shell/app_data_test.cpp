/*
 * Checks where the application's data folder is placed and which error text comes back when it
 * cannot be made. A test either points the environment variables at a temporary folder or gives
 * the App an explicit directory, then asks for a path inside it. The environment belongs to the
 * whole process, so changes go through a scoped object that puts the old value back.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "shell/app_data.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

// Sets or clears an environment variable for one test.
class ScopedEnvironment {
public:
    // A null value removes the variable, which is not the same as setting it to an empty text. The
    // name is kept as a pointer and must outlive the object.
    ScopedEnvironment(char const* name, char const* value)
        : m_name(name)
    {
        // The old text is copied before the change, because setenv may invalidate what getenv
        // returned.
        if (char const* old = std::getenv(name))
            m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnvironment() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    char const* m_name;
    // Empty when the variable was not set before; the destructor then unsets it again.
    std::optional<std::string> m_old;
};

class AppDataTest : public ::testing::Test {
protected:
    App app(std::optional<std::filesystem::path> directory = std::nullopt)
    {
        return App(AppConfig { .data_directory = std::move(directory) }, m_desktop, m_runtime);
    }

    testkit::TempDir m_dir;
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
};

TEST_F(AppDataTest, joins_the_identifier_to_the_data_home_and_creates_it)
{
    ScopedEnvironment data_home("XDG_DATA_HOME", m_dir.path().c_str());
    auto const file = app_data_file(app(), "settings.json");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, m_dir.path() / "com.fenk.app" / "settings.json");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() / "com.fenk.app"));
    // The mask leaves out the set-id and sticky bits, so just the nine access bits are compared.
    EXPECT_EQ(std::filesystem::status(m_dir.path() / "com.fenk.app").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all)
        << "the folder holds files that name the user's files";
    // The call makes the folder but merely names the file.
    EXPECT_FALSE(std::filesystem::exists(*file));
    // A second call finds the folder standing.
    EXPECT_TRUE(app_data_file(app(), "history.jsonl"));
}

TEST_F(AppDataTest, falls_back_to_home_and_fails_with_unknown_path_without_either)
{
    // A relative data home is passed over, and the folder is built from HOME instead.
    ScopedEnvironment data_home("XDG_DATA_HOME", "relative/ignored");
    {
        // The inner scope gives HOME back before the next object saves and clears it.
        ScopedEnvironment home("HOME", m_dir.path().c_str());
        EXPECT_EQ(*app_data_directory(app()), m_dir.path() / ".local" / "share" / "com.fenk.app");
    }
    ScopedEnvironment no_home("HOME", nullptr);
    auto const file = app_data_file(app(), "settings.json");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "unknown path");
}

TEST_F(AppDataTest, a_folder_that_cannot_be_made_gives_the_system_text_and_code)
{
    // Here a parent of the data folder is a file; in the next test the data folder's own place is
    // taken.
    testkit::write_file(m_dir / "blocker", "a file where a folder should be");
    auto const file = app_data_file(app(m_dir / "blocker" / "data"), "settings.json");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Not a directory (os error 3)");
}

TEST_F(AppDataTest, a_file_where_the_data_folder_goes_is_named)
{
    testkit::write_file(m_dir / "data", "a file where the data folder should be");
    auto const file = app_data_file(app(m_dir / "data"), "settings.json");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(),
        (m_dir / "data").string() + " is a file, where Fenk keeps its data folder: File exists (os error 183)");
}

} // namespace
} // namespace fenk::shell
