#include "copy/copy_planning.h"

#include <deque>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "copy/destination_paths.h"
#include "copy/transfer_events.h"
#include "platform/file_identity.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "privacy/jpeg_gps.h"
#include "support/json_value.h"
#include "support/path_bytes.h"
#include "support/text.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Windows reports a missing file (2) or a missing folder on the way (3); both mean
// the source is not there.
bool means_missing(Error const& error)
{
    auto const code = error.windows_code();
    return error.kind() == ErrorKind::NotFound || (code && (*code == 2 || *code == 3));
}

class PlanWalker {
public:
    PlanWalker(Verification verification, ExpandedSources& out)
        : m_verification(verification)
        , m_out(out)
    { }

    // A source as the user gave it, under its root name. The folders being walked wait
    // on a stack of their own, not the thread's: a folder may be nested thousands deep.
    Result<void> plan_source(path const& source, std::string const& relative)
    {
        auto const facts = platform::facts_of_path(source, platform::Links::DoNotFollow);
        if (!facts)
            return std::unexpected(facts.error());
        auto canonical = canonical_path(source);
        std::deque<OpenFolder> walking;
        TRY(plan_entry(*facts, path_bytes(last_component(source)), relative,
            canonical ? Result<std::string>(path_bytes(*canonical)) : std::unexpected(canonical.error()),
            EntryPlace { nullptr, &source }, walking));
        while (!walking.empty()) {
            auto& folder = walking.back();
            if (folder.next == folder.entries.size()) {
                walking.pop_back();
                continue;
            }
            auto const& entry = folder.entries[folder.next++];
            std::string const entry_name = path_bytes(entry);
            auto const child = platform::facts_at(folder.handle, entry, platform::Links::DoNotFollow);
            if (!child)
                return std::unexpected(child.error());
            std::string const child_relative
                = folder.relative.empty() ? entry_name : folder.relative + "/" + entry_name;
            TRY(plan_entry(*child, entry_name, child_relative, join(folder.canonical, entry_name),
                EntryPlace { &folder.handle, &entry }, walking));
        }
        return {};
    }

private:
    // A folder whose entries are being planned, depth first in listing order.
    struct OpenFolder {
        platform::FolderHandle handle;
        std::vector<path> entries;
        std::size_t next { 0 };
        std::string canonical;
        std::string relative;
    };

    // One file or folder, its facts read without following a link. The walk below a
    // source goes from open folder to open folder, each entry read relative to its
    // folder; an entry that is not a link has the canonical path of its folder joined
    // with its name.
    // Where an entry is: a name in an open folder, or a path as the user gave it.
    struct EntryPlace {
        platform::FolderHandle const* parent;
        path const* name;

        Result<platform::FolderHandle> open_folder() const
        {
            return parent ? platform::open_folder_for_listing(*parent, *name)
                          : platform::open_folder_for_listing(*name);
        }
    };

    // Plans a file; a folder goes on `walking` for its entries to be planned next.
    Result<void> plan_entry(platform::FileFacts const& facts, std::string const& name, std::string const& relative,
        Result<std::string> canonical, EntryPlace place, std::deque<OpenFolder>& walking)
    {
        if (facts.kind == platform::EntryKind::SymbolicLink) {
            if (m_verification == Verification::On)
                return std::unexpected(
                    Error::custom(ErrorKind::Unsupported, "Verified Delivery does not follow links or reparse points"));
            return {};
        }
        if (facts.kind == platform::EntryKind::Other)
            return {}; // a pipe, socket or device: never opened, never counted

        bool const is_folder = facts.kind == platform::EntryKind::Directory;
        if (is_system_name(name, is_folder)) {
            if (!is_folder)
                ++m_out.skipped_system_files;
            else if (auto folder = place.open_folder(); folder)
                count_left_out_folder(*folder);
            else
                m_out.skipped_incomplete = true;
            return {};
        }

        if (!canonical)
            return std::unexpected(canonical.error());
        if (!m_visited.insert(*canonical).second)
            return {};

        if (!is_folder) {
            m_out.total_bytes
                = m_out.total_bytes > UINT64_MAX - facts.size ? UINT64_MAX : m_out.total_bytes + facts.size;
            m_out.plan.push_back(PlanItem { std::move(*canonical), relative, facts.size });
            return {};
        }
        auto folder = place.open_folder();
        if (!folder)
            return std::unexpected(folder.error());
        auto entries = platform::list_folder(*folder);
        if (!entries)
            return std::unexpected(entries.error());
        walking.push_back(OpenFolder {
            .handle = std::move(*folder),
            .entries = std::move(*entries),
            .canonical = std::move(*canonical),
            .relative = relative,
        });
        return {};
    }

    static std::string join(std::string const& folder, std::string const& name)
    {
        return folder.ends_with('/') ? folder + name : folder + "/" + name;
    }

    // Adds the regular files inside a left-out folder, through all its folders;
    // links are ignored, and a part that cannot be read marks the count incomplete.
    void count_left_out_folder(platform::FolderHandle const& folder)
    {
        auto const entries = platform::list_folder(folder);
        if (!entries) {
            m_out.skipped_incomplete = true;
            return;
        }
        for (auto const& entry : *entries) {
            auto const facts = platform::facts_at(folder, entry, platform::Links::DoNotFollow);
            if (!facts) {
                m_out.skipped_incomplete = true;
                continue;
            }
            if (facts->kind == platform::EntryKind::RegularFile) {
                ++m_out.skipped_system_files;
            } else if (facts->kind == platform::EntryKind::Directory) {
                auto const inner = platform::open_folder_for_listing(folder, entry);
                if (inner)
                    count_left_out_folder(*inner);
                else
                    m_out.skipped_incomplete = true;
            }
        }
    }

    Verification m_verification;
    ExpandedSources& m_out;
    std::unordered_set<std::string> m_visited;
};

} // namespace

path last_component(path const& p)
{
    for (auto it = p.end(); it != p.begin();) {
        --it;
        if (!it->empty() && *it != "/")
            return *it;
        if (*it == "/")
            break;
    }
    return {};
}

bool is_system_name(std::string_view name, bool is_folder)
{
    if (!is_valid_utf8(name))
        return false;
    if (equal_ignoring_ascii_case(name, ".ds_store") || name.starts_with("._"))
        return true;
    return is_folder && equal_ignoring_ascii_case(name, "__macosx");
}

std::optional<std::size_t> find_duplicate_output(Plan const& plan)
{
    std::unordered_set<std::string> seen;
    for (std::size_t index = 0; index < plan.size(); ++index) {
        std::string key = plan[index].relative_output_path;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (!seen.insert(std::move(key)).second)
            return index;
    }
    return std::nullopt;
}

Result<ExpandedSources> expand_sources(
    std::vector<std::string> const& sources, Verification verification, OutcomeBatch& batch)
{
    ExpandedSources out;
    PlanWalker walker(verification, out);
    for (auto const& text : sources) {
        path const source = platform::path_from_text(text);
        std::string const name = platform::path_text(last_component(source));
        auto const planned_so_far = static_cast<std::uint64_t>(out.plan.size());

        auto const facts = platform::facts_of_path(source, platform::Links::Follow);
        if (!facts) {
            // Only a source that is not there is "not found"; a source that cannot be
            // read says why.
            if (means_missing(facts.error())) {
                batch.emit_batched("transfer-error", error_payload(name, "Source not found", planned_so_far));
                return std::unexpected(Error::custom(ErrorKind::NotFound, fmt::format("{}: source not found", name)));
            }
            batch.emit_batched("transfer-error", error_payload(name, facts.error().message(), planned_so_far));
            return std::unexpected(facts.error().with_prefix(fmt::format("{}: ", name)));
        }

        auto const canonical = canonical_path(source);
        std::string const root_name = path_bytes(canonical ? last_component(*canonical) : last_component(source));
        if (auto planned = walker.plan_source(source, root_name); !planned) {
            batch.emit_batched("transfer-error", error_payload(name, planned.error().message(), planned_so_far));
            return std::unexpected(planned.error().with_prefix(fmt::format("{}: ", name)));
        }
    }
    return out;
}

void mark_plain_files(Plan& plan, bool verified, bool privacy_guard, bool speed_capped)
{
    for (auto& item : plan)
        item.plain = !verified && !speed_capped && !(privacy_guard && privacy::is_jpeg_name(item.relative_output_path));
}

} // namespace fenk::copy
