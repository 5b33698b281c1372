#include "copy/destination_tree.h"

#include <cerrno>

#include <fmt/format.h>

#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

Error invalid_input(std::string_view message) { return Error::custom(ErrorKind::InvalidInput, std::string(message)); }

// The names of a relative path; "", "." and ".." and an absolute path refused.
Result<std::vector<path>> names_of(path const& relative)
{
    std::vector<path> names;
    if (relative.is_absolute())
        return std::unexpected(invalid_input(outside_destination_message));
    for (auto const& name : relative) {
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return std::unexpected(invalid_input(outside_destination_message));
        names.push_back(name);
    }
    return names;
}

// The user-facing words for what openat2 refused: the same as for a path checked
// by name.
Error resolution_error(Error const& error)
{
    switch (error.native_code()) {
    case ELOOP:
        return invalid_input(link_in_destination_message);
    case EXDEV:
        return invalid_input(outside_destination_message);
    default:
        return error;
    }
}

} // namespace

DestinationTree::DestinationTree(OutputFolderRef root, platform::VolumeFileSystem volume, std::size_t capacity)
    : m_root(std::move(root))
    , m_root_volume(std::move(volume))
    , m_capacity(capacity == 0 ? 1 : capacity)
{
    m_volumes.emplace(m_root_volume.mount_id, m_root_volume);
}

Result<DestinationTree> DestinationTree::open(path const& canonical_root, std::size_t cache_capacity)
{
    auto root = TRY(open_output_folder(canonical_root));
    auto volume = TRY(platform::volume_file_system(root->handle));
    return DestinationTree(std::move(root), std::move(volume), cache_capacity);
}

Result<path> DestinationTree::relative_output(path const& output) const
{
    return check_destination_name(root(), output, name_rules());
}

OutputFolderRef DestinationTree::cached(std::string const& key)
{
    auto const found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    m_cache.splice(m_cache.begin(), m_cache, found->second);
    return found->second->second;
}

void DestinationTree::remember(std::string key, OutputFolderRef folder)
{
    if (auto const found = m_index.find(key); found != m_index.end()) {
        found->second->second = std::move(folder);
        m_cache.splice(m_cache.begin(), m_cache, found->second);
        return;
    }
    m_cache.emplace_front(key, std::move(folder));
    m_index.emplace(std::move(key), m_cache.begin());
    while (m_cache.size() > m_capacity) {
        m_index.erase(m_cache.back().first);
        m_cache.pop_back();
    }
}

Result<OutputFolderRef> DestinationTree::resolve(
    path const& relative, bool create, std::vector<path>* created, FolderMode const* mode)
{
    std::string const wanted = path_bytes(relative);
    for (auto const& [key, folder] : m_recent)
        if (folder && key == wanted)
            return folder;
    auto resolved = resolve_walk(relative, create, created, mode);
    if (resolved) {
        m_recent[m_recent_next] = CacheEntry { wanted, *resolved };
        m_recent_next = (m_recent_next + 1) % recent_capacity;
    }
    return resolved;
}

Result<OutputFolderRef> DestinationTree::resolve_walk(
    path const& relative, bool create, std::vector<path>* created, FolderMode const* mode)
{
    auto const names = TRY(names_of(relative));

    // The deepest folder on the way that is cached; the root at worst.
    std::size_t known = names.size();
    OutputFolderRef current;
    std::vector<std::string> keys(names.size());
    {
        path prefix;
        for (std::size_t i = 0; i < names.size(); ++i) {
            prefix /= names[i];
            keys[i] = path_bytes(prefix);
        }
    }
    while (known > 0 && !(current = cached(keys[known - 1])))
        --known;
    if (!current)
        current = m_root;

    for (std::size_t i = known; i < names.size(); ++i) {
        auto opened = platform::open_folder_beneath(current->handle, names[i]);
        if (!opened && create && opened.error().native_code() == ENOENT) {
            unsigned const permissions = mode && *mode ? (*mode)(names.size() - 1 - i) : 0777u;
            auto const made = platform::make_folder_at(current->handle, names[i], permissions);
            if (made && created)
                created->push_back(current->path / names[i]);
            // An entry that appeared meanwhile is judged by the open that follows.
            if (!made && made.error().kind() != ErrorKind::AlreadyExists)
                return std::unexpected(made.error());
            opened = platform::open_folder_beneath(current->handle, names[i]);
        }
        if (!opened) {
            if (create && opened.error().native_code() == ENOTDIR)
                return std::unexpected(Error::custom(ErrorKind::AlreadyExists,
                    fmt::format("{} exists and is not a directory", platform::path_text(current->path / names[i]))));
            return std::unexpected(resolution_error(opened.error()));
        }
        auto next = std::make_shared<OutputFolder const>(OutputFolder { std::move(*opened), current->path / names[i] });
        remember(keys[i], next);
        current = std::move(next);
    }
    return current;
}

Result<OutputFolderRef> DestinationTree::folder(path const& relative) { return resolve(relative, false, nullptr); }

Result<std::vector<path>> DestinationTree::create_folders(path const& relative, FolderMode const& mode)
{
    std::vector<path> created;
    TRY(resolve(relative, true, &created, &mode));
    return created;
}

Result<void> DestinationTree::check_no_links(path const& relative)
{
    auto const names = TRY(names_of(relative));
    if (names.empty())
        return {};
    path parent;
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        parent /= names[i];

    auto const folder = resolve(parent, false, nullptr);
    if (!folder) {
        // Nothing below a missing folder, or below a file, exists, so nothing there can
        // be a link; the creation of the folders names a file in the way.
        if (folder.error().native_code() == ENOENT || folder.error().native_code() == ENOTDIR)
            return {};
        return std::unexpected(folder.error());
    }
    auto const facts = platform::facts_at((*folder)->handle, names.back(), platform::Links::DoNotFollow);
    if (!facts)
        return facts.error().native_code() == ENOENT ? Result<void> {} : std::unexpected(facts.error());
    if (facts->kind == platform::EntryKind::SymbolicLink)
        return std::unexpected(invalid_input(link_in_destination_message));
    return {};
}

Result<std::optional<platform::FileFacts>> DestinationTree::existing_entry(path const& relative)
{
    auto const names = TRY(names_of(relative));
    if (names.empty())
        return std::optional(TRY(platform::facts_of(m_root->handle)));
    path parent;
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        parent /= names[i];
    auto const folder = resolve(parent, false, nullptr);
    if (!folder) {
        if (folder.error().native_code() == ENOENT)
            return std::optional<platform::FileFacts> {};
        return std::unexpected(folder.error());
    }
    auto facts = platform::facts_at((*folder)->handle, names.back(), platform::Links::DoNotFollow);
    if (!facts) {
        if (facts.error().native_code() == ENOENT)
            return std::optional<platform::FileFacts> {};
        return std::unexpected(facts.error());
    }
    return std::optional(std::move(*facts));
}

Result<platform::VolumeFileSystem> DestinationTree::volume_of(OutputFolder const& folder)
{
    auto const facts = TRY(platform::facts_of(folder.handle));
    if (facts.mount_id != 0) {
        if (auto const found = m_volumes.find(facts.mount_id); found != m_volumes.end())
            return found->second;
    }
    auto volume = TRY(platform::volume_file_system(folder.handle));
    if (volume.mount_id != 0)
        m_volumes.emplace(volume.mount_id, volume);
    return volume;
}

} // namespace fenk::copy
