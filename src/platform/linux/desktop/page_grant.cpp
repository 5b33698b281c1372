#include "platform/linux/desktop/page_grant.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "platform/os_error.h"
#include "support/json_value.h"

namespace fenk::desktop {
namespace {

Error malformed(std::string_view what)
{
    return Error::custom(ErrorKind::InvalidData, fmt::format("the permission grant {}", what));
}

// "$NAME/rest/**" or "/abs/**": the folder the pattern covers with everything below
// it. Patterns of other forms are not used by the grant and reach nothing.
std::optional<std::filesystem::path> pattern_root(std::string const& pattern, FolderResolver const& resolve)
{
    if (!pattern.ends_with("/**"))
        return std::nullopt;
    std::string body = pattern.substr(0, pattern.size() - 3);
    if (body.starts_with('$')) {
        auto const slash = body.find('/');
        auto const variable = body.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        auto const folder = resolve(variable);
        if (!folder || folder->empty() || !folder->is_absolute())
            return std::nullopt;
        body = folder->string() + (slash == std::string::npos ? "" : body.substr(slash));
    }
    if (!body.starts_with('/'))
        return std::nullopt;
    std::error_code ignored;
    // A root that is itself reached through a link (a home on another disk) is
    // compared by its target, as the paths asked about are.
    auto canonical = std::filesystem::weakly_canonical(body, ignored);
    return canonical.empty() ? std::filesystem::path(body).lexically_normal() : canonical;
}

bool lies_within(std::filesystem::path const& path, std::filesystem::path const& root)
{
    auto const relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

Result<PageGrant> PageGrant::parse(std::string_view json, FolderResolver const& resolve)
{
    auto const parsed = parse_json(json);
    if (!parsed || !parsed->is_object())
        return std::unexpected(malformed("is not a JSON object"));
    PageGrant grant;
    auto const windows = parsed->find("windows");
    auto const operations = parsed->find("operations");
    auto const reach = parsed->find("fileSystemReach");
    if (windows == parsed->end() || !windows->is_array() || operations == parsed->end() || !operations->is_object())
        return std::unexpected(malformed("lacks its windows or operations"));
    for (auto const& window : *windows) {
        if (!window.is_string())
            return std::unexpected(malformed("names a window that is no text"));
        grant.m_windows.insert(window.get<std::string>());
    }
    for (auto const& [kind, names] : operations->items()) {
        if (!names.is_array())
            return std::unexpected(malformed("lists operations that are no list"));
        for (auto const& name : names) {
            if (!name.is_string())
                return std::unexpected(malformed("names an operation that is no text"));
            grant.m_operations.insert(name.get<std::string>());
        }
    }
    if (reach != parsed->end() && reach->is_array())
        for (auto const& pattern : *reach)
            if (pattern.is_string())
                if (auto const root = pattern_root(pattern.get<std::string>(), resolve))
                    grant.m_roots.push_back(*root);
    return grant;
}

bool PageGrant::allows(std::string_view window, std::string_view operation) const
{
    return m_windows.contains(window) && m_operations.contains(operation);
}

bool PageGrant::reaches(std::filesystem::path const& canonical_path) const
{
    for (auto const& root : m_roots)
        if (lies_within(canonical_path, root))
            return true;
    return false;
}

Result<std::pair<bool, bool>> stat_within_reach(PageGrant const& grant, std::string const& path)
{
    // The system reads a path up to its first NUL: what it would look at is not what
    // was asked about.
    if (path.find('\0') != std::string::npos)
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "A path cannot hold a NUL character."));
    std::filesystem::path const asked(path);
    if (!asked.is_absolute())
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "Only absolute paths can be looked at."));
    auto const outside = [] {
        return std::unexpected(
            Error::custom(ErrorKind::PermissionDenied, "This path is outside the folders Fenk's windows may look at."));
    };
    std::error_code error;
    auto const canonical = std::filesystem::canonical(asked, error);
    if (error) {
        // Whether something is missing is told only inside the reach: the part of the
        // path that exists is compared with its links resolved, so a link in the home
        // folder tells nothing of the folder it points to.
        std::error_code unresolved;
        auto resolved = std::filesystem::weakly_canonical(asked, unresolved);
        if (unresolved)
            resolved = asked.lexically_normal();
        if (!grant.reaches(resolved))
            return outside();
        return std::unexpected(platform::os_error("stat", error.value(), asked));
    }
    if (!grant.reaches(canonical))
        return outside();
    struct stat info { };
    if (::stat(canonical.c_str(), &info) != 0)
        return std::unexpected(platform::last_os_error("stat", canonical));
    return std::pair { S_ISDIR(info.st_mode), S_ISREG(info.st_mode) };
}

} // namespace fenk::desktop
