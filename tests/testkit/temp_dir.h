#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::testkit {

// A fresh folder for one test inside the build tree (FENK_TEST_TMP), removed again
// when the test ends. Inside the build tree the file system is a real disk, not a
// tmpfs that may lack what a test needs.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / std::string(name); }

private:
    std::filesystem::path m_path;
};

// Writes `bytes` to `path`, creating parent folders.
void write_file(std::filesystem::path const& path, std::string_view bytes);
// The names of a folder's entries, sorted.
std::vector<std::string> names_in(std::filesystem::path const& folder);
// Every entry below a folder (hidden stage files included) as a path relative to it,
// sorted; nothing for a folder that does not exist. `FilesOnly` leaves folders out.
enum class TreeEntries { All, FilesOnly };
std::vector<std::string> tree_of(std::filesystem::path const& root, TreeEntries which = TreeEntries::All);
// The whole file, or throws.
std::string read_file(std::filesystem::path const& path);

} // namespace fenk::testkit
