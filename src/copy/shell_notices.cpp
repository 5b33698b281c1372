/*
 * Collects the folders and files a copy creates and turns them into shell notices, sent by an
 * explicit flush or by the destructor. A created folder is announced only once a file is noted
 * somewhere beneath it. Files are kept singly up to a limit; beyond it only their parent folders
 * are remembered. A flush sends the made folders, then the files, then the folder updates, and
 * clears what was noted. Folder maps are keyed by normalized path, so two spellings of one folder
 * count once.
 */
#include "copy/shell_notices.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/shell_notify.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

std::size_t component_count(path const& p)
{
    std::size_t count = 0;
    // A trailing separator yields an empty last component; skipping it makes "/a/b/" count 3 like
    // "/a/b", the root being one of them.
    for (auto const& component : p)
        if (!component.empty())
            ++count;
    return count;
}

// The parent of a path, when it has one.
std::optional<path> parent_of(path const& p)
{
    auto parent = p.parent_path();
    // The parent of "/" is "/" itself; giving nothing there is what ends the walk up the ancestors
    // in note_created_file.
    if (parent.empty() || parent == p)
        return std::nullopt;
    return parent;
}

// Whether `file` names an entry directly inside `folder`, a parent as parent_path gives
// it (no separator at its end).
bool directly_in(std::string_view file, std::string_view folder)
{
    // With folder "/a", "/a/b" passes, while "/a/b/c" fails for its second separator and "/ab" for
    // lacking one. The folder "/" is refused, so files directly in it take the slower way through
    // parent_of.
    return !folder.empty() && folder.back() != '/' && file.size() > folder.size() + 1 && file.starts_with(folder)
        && file[folder.size()] == '/' && file.find('/', folder.size() + 1) == std::string_view::npos;
}

void add_if_absent(std::map<std::string, path>& folders, path const& folder)
{
    // The first spelling noted for a folder is the one kept.
    folders.try_emplace(normalize_path_key(folder), folder);
}

platform::ShellEvent event_of(ShellChangeKind kind)
{
    switch (kind) {
    case ShellChangeKind::Create:
        return platform::ShellEvent::Create;
    case ShellChangeKind::UpdateItem:
        return platform::ShellEvent::UpdateItem;
    case ShellChangeKind::MakeFolder:
        return platform::ShellEvent::MakeFolder;
    case ShellChangeKind::UpdateFolder:
        return platform::ShellEvent::UpdateFolder;
    }
    return platform::ShellEvent::UpdateFolder;
}

} // namespace

std::string normalize_path_key(path const& p)
{
    std::string key = path_bytes(p.lexically_normal());
    // Normalizing keeps a separator at the end: "/a/b/../c/" becomes "/a/c/" and then "/a/c". The
    // size test leaves "/" whole.
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

bool compare_notify_paths(path const& a, path const& b)
{
    auto const count_a = component_count(a);
    auto const count_b = component_count(b);
    // Fewer components come first, so "/z" sorts before "/a/b" and a parent before its children;
    // the text decides only between equal depths.
    if (count_a != count_b)
        return count_a < count_b;
    return normalize_path_key(a) < normalize_path_key(b);
}

std::string describe_shell_change(ShellChange const& change)
{
    auto const text = platform::path_text(change.path);
    auto const parent = platform::path_text(parent_of(change.path).value_or(path()));
    char const* event = "SHCNE_UPDATEDIR";
    switch (change.kind) {
    case ShellChangeKind::Create:
        event = "SHCNE_CREATE";
        break;
    case ShellChangeKind::UpdateItem:
        event = "SHCNE_UPDATEITEM";
        break;
    case ShellChangeKind::MakeFolder:
        event = "SHCNE_MKDIR";
        break;
    case ShellChangeKind::UpdateFolder:
        return fmt::format(
            "event=SHCNE_UPDATEDIR directory={} after_writer_close=true flags=SHCNF_PATHW|SHCNF_FLUSH", text);
    }
    return fmt::format(
        "event={} path={} parent={} after_writer_close=true flags=SHCNF_PATHW|SHCNF_FLUSH", event, text, parent);
}

ShellNotifier::ShellNotifier(path root, std::optional<quickroute::HotkeyDiagnostics> log, Sender sender)
    : m_root(std::move(root))
    , m_log(std::move(log))
    , m_sender(std::move(sender))
{ }

ShellNotifier::~ShellNotifier() { flush_shell_changes(); }

void ShellNotifier::note_created_folder(path const& folder)
{
    add_if_absent(m_created_folders, folder);
    m_folder_noted = true;
}

void ShellNotifier::note_created_file(path const& file, bool existed)
{
    // The root's update is asked for only when a file follows a noted folder; folders without a
    // later file do not cause one.
    if (m_folder_noted) {
        m_folder_noted = false;
        m_root_update = true;
    }
    // Files of one folder follow each other: their folder is recognised by its text,
    // without taking the path apart, and its ancestors are looked up once.
    bool const same_folder = m_last_parent && directly_in(path_bytes(file), *m_last_parent);
    auto const folder = same_folder ? std::nullopt : parent_of(file);
    std::string folder_text = same_folder ? *m_last_parent : folder ? path_bytes(*folder) : std::string();
    // For a further file in the same folder the ancestors are walked again only if more folders
    // were created since, as one of those may lie above it.
    if (!same_folder || m_created_folders.size() != m_last_created_count) {
        auto const own = same_folder ? parent_of(file) : folder;
        for (auto ancestor = own; ancestor; ancestor = parent_of(*ancestor)) {
            auto const key = normalize_path_key(*ancestor);
            auto const created = m_created_folders.find(key);
            if (created != m_created_folders.end())
                m_announced_folders.try_emplace(key, created->second);
        }
        m_last_created_count = m_created_folders.size();
    }
    if (m_parents_only) {
        // The last file's folder is noted already.
        if (!(same_folder && m_last_parent_noted))
            if (auto const own = same_folder ? parent_of(file) : folder)
                add_if_absent(*m_parents_only, *own);
        m_last_parent = std::move(folder_text);
        m_last_parent_noted = true;
        return;
    }
    m_last_parent = std::move(folder_text);
    m_last_parent_noted = false;
    m_files.push_back({ file, existed });
    // The file that passes the limit is already in the list, so its parent is carried over too.
    // From here until the next flush, files add only their folders.
    if (m_files.size() > shell_notice_file_limit) {
        FolderMap parents;
        for (auto const& noted : m_files)
            if (auto const parent = parent_of(noted.path))
                add_if_absent(parents, *parent);
        m_parents_only = std::move(parents);
        m_files.clear();
    }
}

std::vector<ShellChange> ShellNotifier::build_shell_changes() const
{
    FolderMap folders;
    if (m_parents_only) {
        folders = *m_parents_only;
    } else {
        for (auto const& noted : m_files)
            if (auto const parent = parent_of(noted.path))
                add_if_absent(folders, *parent);
    }

    std::vector<path> made;
    for (auto const& [key, folder] : m_announced_folders)
        made.push_back(folder);
    // The map is in text order; sorting by depth announces each folder before those inside it.
    std::ranges::stable_sort(made, compare_notify_paths);
    for (auto const& folder : made)
        if (auto const parent = parent_of(folder))
            add_if_absent(folders, *parent);
    // Assigned rather than added if absent, so the root's own spelling replaces one noted from a
    // file's parent.
    if (m_root_update)
        folders[normalize_path_key(m_root)] = m_root;

    std::vector<ShellChange> changes;
    for (auto const& folder : made)
        changes.push_back({ ShellChangeKind::MakeFolder, folder });
    if (!m_parents_only) {
        for (auto const& noted : m_files)
            changes.push_back({ noted.existed ? ShellChangeKind::UpdateItem : ShellChangeKind::Create, noted.path });
    }
    for (auto const& [key, folder] : folders)
        changes.push_back({ ShellChangeKind::UpdateFolder, folder });
    return changes;
}

void ShellNotifier::flush_shell_changes()
{
    for (auto const& change : build_shell_changes()) {
        auto const text = describe_shell_change(change);
        if (m_sender)
            m_sender(change);
        else
            platform::notify_shell_change(event_of(change.kind), change.path);
        if (m_log)
            quickroute::append_hotkey_diagnostic(*m_log, "shell-notify", "phase=api-call-returned " + text);
    }
    m_files.clear();
    m_parents_only.reset();
    // Without this reset, a next file in the same folder could skip the ancestor walk when as many
    // new folders had been created as before the flush, and they would go unannounced.
    m_last_parent.reset();
    m_created_folders.clear();
    m_announced_folders.clear();
    m_folder_noted = false;
    m_root_update = false;
}

} // namespace fenk::copy
