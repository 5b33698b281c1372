/*
 * Gives a test a folder with a name of its own and helpers to write, read and list files. Errors
 * in set-up are thrown, while clean-up passes over error codes, as it runs in a destructor.
 * Listings are sorted because directory iteration has no fixed order.
 */
#include "testkit/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace fenk::testkit {

TempDir::TempDir()
{
    char const* root = std::getenv("FENK_TEST_TMP");
    std::filesystem::path base = root ? root : std::filesystem::temp_directory_path() / "fenk-tests";
    std::filesystem::create_directories(base);
    std::string pattern = (base / "t-XXXXXX").string();
    // mkdtemp creates the folder and writes its unique ending over the X's, so `pattern` then
    // holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a test folder under " + base.string());
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have left folders without permissions behind.
    std::filesystem::permissions(
        m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // Each folder is opened up before the walk steps into it. Links are left out, since changing
    // permissions would follow them to their target.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            std::filesystem::permissions(
                entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

void write_file(std::filesystem::path const& path, std::string_view bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> names_in(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> tree_of(std::filesystem::path const& root, TreeEntries which)
{
    std::vector<std::string> names;
    // A missing folder gives an empty list here, whereas names_in throws.
    if (!std::filesystem::exists(root))
        return names;
    // With a/b.txt below the root, All gives "a" and "a/b.txt", FilesOnly just "a/b.txt".
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root))
        if (which == TreeEntries::All || !entry.is_directory())
            names.push_back(entry.path().lexically_relative(root).native());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    // An empty file sets the fail bit of `content`, yet str() still gives an empty string.
    content << in.rdbuf();
    return content.str();
}

} // namespace fenk::testkit
