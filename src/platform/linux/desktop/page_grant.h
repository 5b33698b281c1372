#pragma once

// The permission grant of the pages: which host operations each window may call and
// which paths the path operations may reach. Program commands are not subject to it.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace fenk::desktop {

// Gives the folder a variable of the grant's patterns stands for ("HOME",
// "XDG_DOCUMENTS_DIR"), or none when the user has no such folder.
using FolderResolver = std::function<std::optional<std::filesystem::path>(std::string_view variable)>;

class PageGrant {
public:
    // Reads the grant's JSON text. Fails on anything but the grant's form.
    static Result<PageGrant> parse(std::string_view json, FolderResolver const& resolve);

    bool allows(std::string_view window, std::string_view operation) const;
    // Whether an absolute path, with its links resolved, lies inside the reach.
    bool reaches(std::filesystem::path const& canonical_path) const;
    std::vector<std::filesystem::path> const& reach_roots() const { return m_roots; }

private:
    std::set<std::string, std::less<>> m_windows;
    std::set<std::string, std::less<>> m_operations;
    std::vector<std::filesystem::path> m_roots;
};

// Answers {isDirectory, isFile} for a path inside the reach, following links. A path
// outside it, relative or missing is refused with a sentence.
Result<std::pair<bool, bool>> stat_within_reach(PageGrant const& grant, std::string const& path);

} // namespace fenk::desktop
