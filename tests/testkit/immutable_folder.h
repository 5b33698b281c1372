#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fenk::testkit {

// Sets the immutable attribute on a folder for one test, so that nothing can be
// created, renamed or removed in it, not even by root. Files already in it can still
// be written. Declare it after the TempDir that holds the folder, so that it is
// lifted before the folder is removed.
class ImmutableFolder {
public:
    explicit ImmutableFolder(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
        m_set = std::system(("chattr +i '" + m_folder.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~ImmutableFolder()
    {
        if (m_set)
            (void)std::system(("chattr -i '" + m_folder.string() + "'").c_str());
    }
    ImmutableFolder(ImmutableFolder const&) = delete;
    ImmutableFolder& operator=(ImmutableFolder const&) = delete;

    bool is_set() const { return m_set; }

private:
    std::filesystem::path m_folder;
    bool m_set { false };
};

// The reason a test that needs the attribute gives when it is skipped.
inline constexpr char const* immutable_unavailable
    = "chattr +i is not available here (needs ext4 or the like and CAP_LINUX_IMMUTABLE)";

} // namespace fenk::testkit
